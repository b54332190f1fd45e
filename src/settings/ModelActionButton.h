#pragma once

#include <QColor>
#include <QPushButton>

namespace quorvane {

// The action button of a model row: a title in white on a rounded, tinted background,
// clickable although the panel never becomes active. Its identifier is the model's id.
class ModelActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit ModelActionButton(QWidget* parent = nullptr);

    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& id) { identifier_ = id; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QString identifier_;
};

} // namespace quorvane
