#pragma once

#include "ui/FontStyle.h"

#include <QAbstractButton>
#include <QColor>

namespace quorvane {

// A borderless, layer-drawn button of the main window: a rounded fill with a border and a
// tinted title. Its look is plain data; a disabled button is drawn a little fainter.
class MainButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor border; // none when transparent
        double cornerRadius = 0;
        ui::FontStyle font;
        QColor tint;
    };

    MainButton(const QString& title, const Look& look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setLook(const Look& look);
    ui::FontStyle fontStyle() const { return look_.font; }
    // Whether Return and Enter press the button while it has the focus, as Space always does
    // (the main button of a page).
    bool activatesOnReturn() const { return activatesOnReturn_; }
    void setActivatesOnReturn(bool activates) { activatesOnReturn_ = activates; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Look look_;
    bool activatesOnReturn_ = false;
};

} // namespace quorvane
