#pragma once

#include "platform/KeyEvents.h"

#include <QObject>

namespace quorvane {

// The local key monitor: key presses that reach this process's own windows, seen through an
// application-wide event filter before any widget. Works on every Qt platform.
class QtLocalKeyMonitor final : public QObject, public KeyMonitor {
public:
    explicit QtLocalKeyMonitor(KeyEvents::LocalHandler onKeyDown);
    ~QtLocalKeyMonitor() override;

    // The key and modifiers of a Qt key press.
    static KeyDown translate(int qtKey, Qt::KeyboardModifiers modifiers, bool isRepeat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyEvents::LocalHandler onKeyDown_;
};

} // namespace quorvane
