#pragma once

namespace quorvane {

// Code built for the x86-64 baseline (SSE) runs many times slower while the upper halves of
// the vector registers are marked in use, and a new thread starts with the state of the thread
// that made it. Threads that run long SSE work (whisper) call this before it.
// Marks the upper halves unused on the calling thread; does nothing on processors without
// AVX or of another architecture. Cannot fail.
void clearUpperVectorState();

} // namespace quorvane
