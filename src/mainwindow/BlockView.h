#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;

namespace quorvane {

// A plain container whose opacity covers everything inside it (the entrance animation fades
// whole blocks). At full opacity nothing extra is drawn.
class BlockView : public QWidget {
    Q_OBJECT
public:
    explicit BlockView(QWidget* parent = nullptr);

    double viewAlpha() const { return alpha_; }
    void setViewAlpha(double alpha);

private:
    double alpha_ = 1;
    QGraphicsOpacityEffect* effect_ = nullptr;
};

} // namespace quorvane
