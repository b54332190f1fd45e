/*
 * Makes text fit to show on a terminal. printable replaces control and format characters and line
 * or paragraph separators with visible escapes. fileName decodes raw bytes as UTF-8 one sequence
 * at a time, escaping every byte that does not start a complete valid sequence.
 */
#include "app/TerminalText.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>

namespace quorvane::TerminalText {
namespace {

bool isControl(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString hex(uint value, int width) {
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

QString escaped(char32_t c) {
    if (c < 0x80)
        return QStringLiteral("\\x") + hex(c, 2);
    return QStringLiteral("\\u{") + hex(c, 4) + QLatin1Char('}');
}

// Bytes in the UTF-8 sequence that `lead` starts; 0 when it cannot start one.
int sequenceLength(unsigned char lead) {
    // 0x80–0xC1 and 0xF5 upward can never lead a sequence, so they give 0 and the caller escapes
    // that byte.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

QString printable(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (isControl(c))
            result += escaped(c);
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

QString fileName(const QByteArray& bytes) {
    QString result;
    for (qsizetype i = 0; i < bytes.size();) {
        const int n = sequenceLength(static_cast<unsigned char>(bytes[i]));
        const QByteArrayView sequence(bytes.constData() + i,
                                      std::min<qsizetype>(n, bytes.size() - i));
        // A sequence cut off at the end, or one that fails validation, escapes only its lead byte
        // and resumes at the next byte, so the bytes that follow are tried again. Example: bytes
        // 61 FF 62 give "a\xFFb".
        if (n > 0 && sequence.size() == n && sequence.isValidUtf8()) {
            result += printable(QString::fromUtf8(sequence));
            i += n;
        } else {
            result += QStringLiteral("\\x") + hex(static_cast<unsigned char>(bytes[i]), 2);
            ++i;
        }
    }
    return result;
}

} // namespace quorvane::TerminalText
