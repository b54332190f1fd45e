#pragma once

#include "mainwindow/PermissionStatus.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace quorvane {

// The main window's symbols, drawn as vectors.
enum class MainSymbol { microphone, waveform, hand, keyboard, cursorClick, clipboard };

// The symbol of a permission's row, in every window that shows one: microphone, waveform (speech),
// raised hand (accessibility), keyboard (hotkeys).
MainSymbol permissionSymbol(PermissionKind kind);

// One symbol, tinted, fitted into the view. Symbol, tint and weight are plain data.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(MainSymbol symbol, const QColor& tint, QFont::Weight weight,
               QWidget* parent = nullptr);

    MainSymbol symbol() const { return symbol_; }
    QColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainSymbol symbol_;
    QColor tint_;
    QFont::Weight weight_;
};

} // namespace quorvane
