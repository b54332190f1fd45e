#pragma once

#include <QString>

namespace quorvane::ui {

// Counting and cutting text by user-perceived characters (grapheme clusters),
// so an emoji or an accented letter counts once.
int characterCount(const QString& text);
// The first n characters of text (all of it when it is shorter).
QString characterPrefix(const QString& text, int n);

} // namespace quorvane::ui
