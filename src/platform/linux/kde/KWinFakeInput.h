#pragma once

#include "platform/Keys.h"

#include <memory>

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

namespace quorvane {

// Synthetic keys through KWin's fake-input protocol, on a Wayland connection of its own.
// KWin offers the protocol only to programs whose desktop entry asks for it
// (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input), in version 4 or later for keys.
class KWinFakeInput {
public:
    // Connects to the compositor of WAYLAND_DISPLAY (or `socket` when given); null when there
    // is none or it does not offer fake-input with keys to this program.
    static std::unique_ptr<KWinFakeInput> connect(const char* socket = nullptr);
    ~KWinFakeInput();
    KWinFakeInput(const KWinFakeInput&) = delete;
    KWinFakeInput& operator=(const KWinFakeInput&) = delete;

    // Presses the modifiers, then the key, and releases them all in reverse order; false when
    // the program does not know the key or the connection failed. Keys the user holds on a
    // real keyboard stay held.
    bool postKeyPair(int key, Modifiers modifiers);
    // The two halves of postKeyPair, for a key held a while: the modifiers then the key go
    // down; the key then the modifiers go up. False as for postKeyPair.
    bool pressKeys(int key, Modifiers modifiers);
    bool releaseKeys(int key, Modifiers modifiers);

private:
    KWinFakeInput() = default;
    enum class Keys { press, release, pair };
    bool send(int key, Modifiers modifiers, Keys what);
    struct DisplayDeleter {
        void operator()(wl_display* display) const;
    };
    struct RegistryDeleter {
        void operator()(wl_registry* registry) const;
    };
    struct FakeInputDeleter {
        void operator()(org_kde_kwin_fake_input* fakeInput) const;
    };
    std::unique_ptr<wl_display, DisplayDeleter> display_;
    std::unique_ptr<wl_registry, RegistryDeleter> registry_;
    std::unique_ptr<org_kde_kwin_fake_input, FakeInputDeleter> fakeInput_;
};

} // namespace quorvane
