/*
 * On x86 processors with AVX, clears the upper vector register halves on the calling thread with
 * vzeroupper; elsewhere it does nothing.
 */
#include "platform/VectorState.h"

namespace quorvane {

#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx"))) void clearWithAvx() {
    __builtin_ia32_vzeroupper();
}
} // namespace

void clearUpperVectorState() {
    // The processor check runs once, on the first call, and its answer is reused by every thread.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        clearWithAvx();
}
#else
void clearUpperVectorState() {}
#endif

} // namespace quorvane
