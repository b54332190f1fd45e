#pragma once

#include "ui/FontStyle.h"

#include <QWidget>

namespace quorvane {

// A key cap: a small rounded key with its name centred in the monospaced font.
class KeyCapView : public QWidget {
    Q_OBJECT
public:
    explicit KeyCapView(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    ui::FontStyle fontStyle() const { return ui::FontStyle::system(12, QFont::DemiBold); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace quorvane
