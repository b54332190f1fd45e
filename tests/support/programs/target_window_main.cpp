// A small text window for the input tests, run as its own process. It reports on stdout:
//   ready <window id> <pid>      once it is shown and has the keyboard focus
//   key <Qt key> <modifiers>     for every key press that reaches it
//   text <contents>              whenever its text changes
//   clipboard <text>|(none)      in answer to "clipboard?" on stdin
//   formats <type> <type> ...    in answer to "formats?": the clipboard's types now
//   pasted-formats <type> ...    in answer to "pasted-formats?": the clipboard's types when the
//                                text last changed (what a paste found there)
// and obeys "set-clipboard <text>" and "clear" on stdin. "--app-id NAME" gives its Wayland
// window that app id instead of the program's name, and ends its title with it.
#include "TargetProgram.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

using quorvane::test::say;

class KeyReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            say(QStringLiteral("key %1 %2").arg(key->key()).arg(int(key->modifiers())));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane-target"));
    QString title = QStringLiteral("Quorvane input test target");
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--app-id"));
        at > 0 && at + 1 < arguments.size()) {
        QGuiApplication::setDesktopFileName(arguments[at + 1]);
        title += QLatin1Char(' ') + arguments[at + 1];
    }
    QLineEdit edit;
    edit.setWindowTitle(title);
    edit.resize(400, 40);
    KeyReporter reporter;
    edit.installEventFilter(&reporter);
    auto clipboardFormats = [] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats().join(QLatin1Char(' ')) : QString();
    };
    QString pastedFormats;
    QObject::connect(&edit, &QLineEdit::textChanged, [&](const QString& text) {
        pastedFormats = clipboardFormats();
        say(QStringLiteral("text ") + text);
    });

    quorvane::test::readCommandsFromStdin(app, [&](const QString& command) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (command == QLatin1String("formats?")) {
            say(QStringLiteral("formats ") + clipboardFormats());
        } else if (command == QLatin1String("pasted-formats?")) {
            say(QStringLiteral("pasted-formats ") + pastedFormats);
        } else if (command == QLatin1String("clipboard?")) {
            const QMimeData* data = clipboard->mimeData();
            say(QStringLiteral("clipboard ") +
                (data && data->hasText() ? data->text() : QStringLiteral("(none)")));
        } else if (command.startsWith(QLatin1String("set-clipboard "))) {
            clipboard->setText(command.mid(14));
            say(QStringLiteral("clipboard-set"));
        } else if (command == QLatin1String("clear")) {
            edit.clear();
            say(QStringLiteral("cleared"));
        }
    });

    edit.show();
    edit.activateWindow();
    quorvane::test::sayReadyWhenFocused(app, edit);
    return app.exec();
}
