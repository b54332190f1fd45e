#pragma once

#include <QColor>
#include <QPushButton>

namespace quorvane {

// The copy button of one history row: a small rounded button with the copy
// symbol in a tint colour. A click works although the panel is never active.
class HistoryRowButton : public QPushButton {
    Q_OBJECT
public:
    explicit HistoryRowButton(QWidget* parent = nullptr);

    QColor contentTint() const { return tint_; }
    void setContentTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_ = Qt::white;
};

} // namespace quorvane
