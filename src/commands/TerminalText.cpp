/*
 * Turns text and raw file-name bytes into strings a terminal shows literally. Each code point goes
 * through appendPrintable, which keeps it or, when isControl says so, writes it as a hex escape
 * built by appendHex. fileName first splits the bytes into UTF-8 sequences with sequenceLength, so
 * bytes that form no valid character are escaped one at a time rather than replaced.
 */
#include "commands/TerminalText.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>

namespace quorvane::TerminalText {
namespace {

// value in upper-case hex digits, at least width of them. Appended in place: names and
// arguments are shown character by character.
void appendHex(QString& out, char32_t value, int width) {
    // Counts the significant hex digits, never fewer than one: 0 gives 1 and 0x202E gives 4. With
    // width 2, 0x1B is written 1B and 0x7 is written 07.
    int digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0)
        ++digits;
    for (int i = std::max(digits, width) - 1; i >= 0; --i)
        out += QLatin1Char("0123456789ABCDEF"[(value >> (4 * i)) & 0xF]);
}

void appendEscaped(QString& out, char32_t c) {
    if (c < 0x80) {
        out += QLatin1String("\\x");
        appendHex(out, c, 2);
        return;
    }
    out += QLatin1String("\\u{");
    appendHex(out, c, 4);
    out += QLatin1Char('}');
}

void appendPrintable(QString& out, char32_t c) {
    if (isControl(c))
        appendEscaped(out, c);
    else
        out += QStringView(QChar::fromUcs4(c));
}

// Bytes in the UTF-8 sequence that `lead` starts; 0 when it cannot start one.
int sequenceLength(unsigned char lead) {
    // Continuation bytes, the overlong leads C0 and C1, and every lead from F5 up start no
    // sequence, so they return 0.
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

QString printable(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        appendPrintable(result, c);
    return result;
}

QString fileName(const QByteArray& bytes) {
    QString result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int n = sequenceLength(lead);
        const QByteArrayView sequence(bytes.constData() + i,
                                      std::min<qsizetype>(n, bytes.size() - i));
        if (n == 1) {
            appendPrintable(result, lead);
            ++i;
        } else if (n > 0 && sequence.size() == n && sequence.isValidUtf8()) {
            for (const char32_t c : QString::fromUtf8(sequence).toUcs4())
                appendPrintable(result, c);
            i += n;
        } else {
            // When the lead is invalid, or its sequence is cut short or malformed, only the lead
            // is escaped and only one byte is consumed, so the next byte is judged afresh. For
            // example, C3 28 gives \xC3 followed by (.
            result += QLatin1String("\\x");
            appendHex(result, lead, 2);
            ++i;
        }
    }
    return result;
}

} // namespace quorvane::TerminalText
