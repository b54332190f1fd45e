#pragma once

#include <QWidget>
#include <functional>

class QRadioButton;

namespace quorvane {

// The Preferences window's choice of how the dictation hotkey acts: "Press to start and stop"
// or "Hold to talk". Where holding cannot work (the desktop reports no key release) "Hold to
// talk" is disabled and "Press to start and stop" stays chosen.
class DictationKeysChoice : public QWidget {
    Q_OBJECT
public:
    DictationKeysChoice(bool hold, bool holdAvailable, QWidget* parent = nullptr);

    // Every choice the user makes: true for "Hold to talk".
    std::function<void(bool hold)> onChange;

    bool hold() const;
    QRadioButton* pressButton() const { return press_; }
    QRadioButton* holdButton() const { return hold_; }

private:
    QRadioButton* press_;
    QRadioButton* hold_;
};

} // namespace quorvane
