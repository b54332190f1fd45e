/*
 * Sends synthetic key presses to KWin through its fake-input Wayland protocol, on a connection of
 * its own. connect opens the display and waits one round trip for the registry to announce the
 * fake-input global. It then binds version 4, sends the authenticate request and waits again. The
 * three public key methods share send, which presses modifiers then the key, releases them in
 * reverse, and ends with a round trip. The unique_ptr deleters tie each Wayland object to its
 * destroy call.
 */
#include "platform/linux/kde/KWinFakeInput.h"

#include "platform/KeyEvents.h"

#include <fake-input-client-protocol.h>
#include <wayland-client.h>

#include <QtDebug>
#include <cstring>
#include <vector>

namespace quorvane {

namespace {

// Fake-input keys are Linux input event codes, as the program's keys are; the modifiers are
// pressed with their left keys.
constexpr std::pair<Modifier, uint32_t> kModifierKeys[] = {
    {Modifier::ctrl, KEY_LEFTCTRL},
    {Modifier::shift, KEY_LEFTSHIFT},
    {Modifier::alt, KEY_LEFTALT},
    {Modifier::super, KEY_LEFTMETA},
};
// The minimum accepted and also the version bound, even when the compositor offers a newer one.
constexpr uint32_t kKeysSince = 4;
constexpr uint32_t kReleased = 0;
constexpr uint32_t kPressed = 1;

const wl_registry_listener kRegistryListener = {
    [](void* self, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        // data is the {name, version} pair that connect passed; a later matching global overwrites
        // an earlier one.
        auto* input = static_cast<std::pair<uint32_t, uint32_t>*>(self);
        (void)registry;
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
            input->first = name;
            input->second = version;
        }
    },
    [](void*, wl_registry*, uint32_t) {},
};

} // namespace

void KWinFakeInput::DisplayDeleter::operator()(wl_display* display) const {
    wl_display_disconnect(display);
}
void KWinFakeInput::RegistryDeleter::operator()(wl_registry* registry) const {
    wl_registry_destroy(registry);
}
void KWinFakeInput::FakeInputDeleter::operator()(org_kde_kwin_fake_input* fakeInput) const {
    org_kde_kwin_fake_input_destroy(fakeInput);
}

std::unique_ptr<KWinFakeInput> KWinFakeInput::connect(const char* socket) {
    std::unique_ptr<KWinFakeInput> input(new KWinFakeInput);
    // A null socket lets libwayland choose from WAYLAND_DISPLAY.
    input->display_.reset(wl_display_connect(socket));
    if (!input->display_)
        return nullptr;
    input->registry_.reset(wl_display_get_registry(input->display_.get()));
    std::pair<uint32_t, uint32_t> offered{0, 0}; // global name, version
    wl_registry_add_listener(input->registry_.get(), &kRegistryListener, &offered);
    // The round trip makes the compositor send its globals, so offered is filled in before the
    // test below.
    if (wl_display_roundtrip(input->display_.get()) < 0)
        return nullptr;
    // Name 0 means no fake-input global was announced; a version below 4 has no keyboard_key
    // request.
    if (offered.first == 0 || offered.second < kKeysSince) {
        qWarning("Wayland compositor offers no fake-input with keys (global %u, version %u)",
                 offered.first, offered.second);
        return nullptr;
    }
    input->fakeInput_.reset(static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
        input->registry_.get(), offered.first, &org_kde_kwin_fake_input_interface, kKeysSince)));
    // The program name and the reason are passed for the compositor to use when granting access.
    org_kde_kwin_fake_input_authenticate(input->fakeInput_.get(), "Quorvane",
                                         "Pastes dictated text into the focused window");
    // The second round trip makes sure the bind and authenticate requests reached the compositor,
    // and a connection failure surfaces here.
    if (wl_display_roundtrip(input->display_.get()) < 0)
        return nullptr;
    return input;
}

KWinFakeInput::~KWinFakeInput() {
    // The bound object goes before its registry and the connection.
    fakeInput_.reset();
    registry_.reset();
    // Flushes the destroy requests still queued; the display is then disconnected by display_'s
    // deleter when the member is destroyed.
    if (display_)
        wl_display_flush(display_.get());
}

bool KWinFakeInput::postKeyPair(int key, Modifiers modifiers) {
    return send(key, modifiers, Keys::pair);
}

bool KWinFakeInput::pressKeys(int key, Modifiers modifiers) {
    return send(key, modifiers, Keys::press);
}

bool KWinFakeInput::releaseKeys(int key, Modifiers modifiers) {
    return send(key, modifiers, Keys::release);
}

bool KWinFakeInput::send(int key, Modifiers modifiers, Keys what) {
    // A key that keyName does not know is refused before anything is sent.
    if (!keyName(key))
        return false;
    std::vector<uint32_t> keys;
    for (const auto& [modifier, code] : kModifierKeys)
        if (modifiers.testFlag(modifier))
            keys.push_back(code);
    // Example: ctrl+shift with KEY_V gives {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_V}; a pair presses
    // them in that order and releases V, then shift, then ctrl.
    keys.push_back(uint32_t(key));
    if (what != Keys::release)
        for (uint32_t code : keys)
            org_kde_kwin_fake_input_keyboard_key(fakeInput_.get(), code, kPressed);
    if (what != Keys::press)
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            org_kde_kwin_fake_input_keyboard_key(fakeInput_.get(), *it, kReleased);
    // A round trip: the compositor has handled the keys when this returns.
    if (wl_display_roundtrip(display_.get()) < 0) {
        qWarning("Fake-input keys %s were not delivered: the Wayland connection failed",
                 qPrintable(chordText({key, modifiers})));
        return false;
    }
    return true;
}

} // namespace quorvane
