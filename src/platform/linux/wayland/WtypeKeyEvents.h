#pragma once

#include "platform/linux/UnfilteredKeyEvents.h"

namespace quorvane {

class ProcessRunner;

// Keys on wlroots compositors: posted through Debian's wtype (the compositor's virtual-keyboard
// protocol). Global shortcuts are the compositor's own key bindings, which run
// `quorvane toggle`; nothing here filters or watches other applications' keys.
class WtypeKeyEvents final : public UnfilteredKeyEvents {
public:
    // runner runs wtype and must outlive this; wtypeProgram is its absolute path (empty: no
    // keys can be posted). offersVirtualKeyboard: the compositor offers the protocol wtype uses.
    WtypeKeyEvents(ProcessRunner& runner, QString wtypeProgram, bool offersVirtualKeyboard);

    // The arguments that post the key with exactly these modifiers; empty for a key the
    // program does not know.
    static QStringList arguments(int key, Modifiers modifiers);
    // The pause before the first key: a fresh virtual keyboard's first key is lost without it.
    static constexpr int leadingPauseMs = 150;

    HotkeyRoute hotkeyRoute() const override { return HotkeyRoute::compositorBindings; }
    bool mayFilterAndPostKeys() const override;
    void requestFilterAccess() override;
    bool postKeyPair(int key, Modifiers modifiers) override;

private:
    ProcessRunner& runner_;
    QString wtype_;
    bool offersVirtualKeyboard_;
};

} // namespace quorvane
