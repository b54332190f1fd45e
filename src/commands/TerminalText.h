#pragma once

#include <QByteArray>
#include <QString>

namespace quorvane {

// Text from the user or the system made safe to write to a terminal: control characters
// never reach it raw.
namespace TerminalText {

// True for the characters written escaped: controls, format characters and the line and
// paragraph separators.
bool isControl(char32_t c);
// text with every control or format character (ESC, newline, U+202E, ...) written as
// \xNN (below U+0080) or \u{NNNN}.
QString printable(const QString& text);
// A file name as the bytes the system knows it by: valid UTF-8 is shown as text (made
// printable), every other byte as \xNN.
QString fileName(const QByteArray& bytes);

} // namespace TerminalText
} // namespace quorvane
