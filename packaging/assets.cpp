// Makes the files an install needs from the program's own code: the icon (SVG and PNG
// renders of the same drawing), the manual page and the launcher entry.
//   quorvane-assets icons DIR             DIR/quorvane.svg, DIR/NxN/quorvane.png
//   quorvane-assets man VERSION FILE      the manual page quorvane(1)
//   quorvane-assets desktop-entry EXECUTABLE FILE
//   quorvane-assets command-texts FILE   what the `quorvane` command prints without Qt
#include "commands/CommandLine.h"
#include "commands/HelpText.h"
#include "commands/TerminalText.h"
#include "models/ModelCatalog.h"
#include "platform/DesktopEntry.h"
#include "ui/AppIcon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

using namespace quorvane;

namespace {

const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

bool write(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "quorvane-assets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool icons(const QString& dir) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "quorvane-assets: cannot create %s\n", qPrintable(dir));
        return false;
    }
    if (!write(dir + QStringLiteral("/quorvane.svg"), ui::appIconSvg()))
        return false;
    for (const int side : kIconSizes) {
        const QString folder = dir + QStringLiteral("/%1x%1").arg(side);
        const QString path = folder + QStringLiteral("/quorvane.png");
        if (!QDir().mkpath(folder) || !ui::renderAppIcon(side).save(path, "PNG")) {
            std::fprintf(stderr, "quorvane-assets: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

// bytes as a C++ string literal, one source line per line of text.
QByteArray literal(const QByteArray& bytes) {
    QByteArray out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, c);
        else if (c == '\n')
            out += "\\n\"\n    \"";
        else if (byte < 0x20 || byte >= 0x7F)
            out += '\\' + QByteArray::number(byte, 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out + '"';
}

// src/command/CommandTexts.h's data: the help, the version line, the characters
// TerminalText escapes (as ranges) and the model ids, from the code that prints them.
QByteArray commandTexts() {
    QByteArray out = "// Made by quorvane-assets command-texts from the program's own code.\n"
                     "#include \"command/CommandTexts.h\"\n\n"
                     "namespace quorvane::command {\n\n";
    out += "const std::string_view helpText =\n    " + literal(CommandLine::usage().toUtf8()) +
           ";\n\n";
    out += "const std::string_view versionText = " + literal(CommandLine::versionText().toUtf8()) +
           ";\n\n";
    out += "namespace {\nconstexpr CodePointRange kControls[] = {\n";
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!TerminalText::isControl(c))
            continue;
        char32_t last = c;
        while (last < 0x10FFFF && TerminalText::isControl(last + 1))
            ++last;
        out += QByteArray("    {0x") + QByteArray::number(uint(c), 16) + ", 0x" +
               QByteArray::number(uint(last), 16) + "},\n";
        c = last;
    }
    out += "};\nconstexpr std::string_view kModelIds[] = {\n";
    for (const STTModel& model : availableModels())
        out += "    " + literal(model.id().toUtf8()) + ",\n";
    out += "};\n} // namespace\n\n"
           "const std::span<const CodePointRange> controlCharacters = kControls;\n"
           "const std::span<const std::string_view> modelIds = kModelIds;\n\n"
           "} // namespace quorvane::command\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString what = args.value(0);
    if (what == QLatin1String("icons") && args.size() == 2)
        return icons(args.at(1)) ? 0 : 1;
    if (what == QLatin1String("man") && args.size() == 3)
        return write(args.at(2), manualPage(args.at(1))) ? 0 : 1;
    if (what == QLatin1String("desktop-entry") && args.size() == 3)
        return write(args.at(2),
                     DesktopEntry{args.at(1), QStringLiteral("quorvane")}.text().toUtf8())
                   ? 0
                   : 1;
    if (what == QLatin1String("command-texts") && args.size() == 2)
        return write(args.at(1), commandTexts()) ? 0 : 1;
    std::fprintf(stderr, "usage: quorvane-assets icons DIR | man VERSION FILE | desktop-entry "
                         "EXECUTABLE FILE | command-texts FILE\n");
    return 2;
}
