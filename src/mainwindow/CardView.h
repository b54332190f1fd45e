#pragma once

#include <QColor>
#include <QWidget>

namespace quorvane {

// A rounded card of the main window: fill, border, a soft shadow below it and, when
// emphasized, an accent wash from the top-left corner. Its look is plain data.
class CardView : public QWidget {
    Q_OBJECT
public:
    CardView(bool emphasized, QWidget* parent = nullptr);

    bool isEmphasized() const { return emphasized_; }
    QColor fillColor() const { return fill_; }
    QColor borderColor() const { return border_; }
    double cornerRadius() const { return 20; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool emphasized_;
    QColor fill_;
    QColor border_;
};

} // namespace quorvane
