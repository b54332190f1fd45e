#pragma once

#include <QAbstractButton>

namespace quorvane {

// An on/off switch: a rounded track, accent-filled when on, with a round knob.
class LoginSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit LoginSwitch(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvane
