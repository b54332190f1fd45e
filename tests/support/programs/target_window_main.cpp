// A small text window for the input tests, run as its own process. It reports on stdout:
//   ready <window id> <pid>      once it is shown and has the keyboard focus
//   key <Qt key> <modifiers>     for every key press that reaches it
//   text <contents>              whenever its text changes
//   clipboard <text>|(none)      in answer to "clipboard?" on stdin
// and obeys "set-clipboard <text>" and "clear" on stdin.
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

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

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
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("Quorvane input test target"));
    edit.resize(400, 40);
    KeyReporter reporter;
    edit.installEventFilter(&reporter);
    QObject::connect(&edit, &QLineEdit::textChanged,
                     [](const QString& text) { say(QStringLiteral("text ") + text); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (command == QLatin1String("clipboard?")) {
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
        }
    });

    edit.show();
    edit.activateWindow();
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (edit.hasFocus() && edit.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready %1 %2")
                    .arg(edit.winId())
                    .arg(QCoreApplication::applicationPid()));
        }
    });
    poll->start(20);
    return app.exec();
}
