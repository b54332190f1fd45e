// A window that takes pasted pictures, run as its own process by the screenshot tests. It
// reports on stdout:
//   ready <window id> <pid>          once it is shown and has the keyboard focus
//   key <Qt key> <modifiers>         for every key press that reaches it
//   pasted <types> <width>x<height>  for every Ctrl+V: the clipboard's MIME types (comma
//                                    separated) and the size of the picture it took (0x0: none)
//   dropped <types> <width>x<height> for every drop on it: the dragged MIME types and the size
//                                    of the picture it took (0x0: none); it accepts copies
//   targets <types>                  in answer to "targets?" on stdin: what the clipboard offers
#include "TargetProgram.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

using quorvane::test::say;

QString offeredTypes() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->formats().join(QLatin1Char(',')) : QString();
}

// As a chat program does: the PNG picture if there is one.
QImage pictureIn(const QMimeData* data) {
    QImage image;
    if (data && data->hasFormat(QStringLiteral("image/png")))
        image.loadFromData(data->data(QStringLiteral("image/png")), "PNG");
    return image;
}

class ImageWindow : public QWidget {
protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls() || event->mimeData()->hasFormat("image/png")) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    void dropEvent(QDropEvent* event) override {
        const QImage image = pictureIn(event->mimeData());
        say(QStringLiteral("dropped %1 %2x%3")
                .arg(event->mimeData()->formats().join(QLatin1Char(',')))
                .arg(image.width())
                .arg(image.height()));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void keyPressEvent(QKeyEvent* key) override {
        say(QStringLiteral("key %1 %2").arg(key->key()).arg(int(key->modifiers())));
        if (key->key() != Qt::Key_V || key->modifiers() != Qt::ControlModifier)
            return;
        const QImage image = pictureIn(QGuiApplication::clipboard()->mimeData());
        say(QStringLiteral("pasted %1 %2x%3")
                .arg(offeredTypes())
                .arg(image.width())
                .arg(image.height()));
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane-image-target"));
    ImageWindow window;
    window.setWindowTitle(QStringLiteral("Quorvane image paste target"));
    window.setFocusPolicy(Qt::StrongFocus);
    window.setAcceptDrops(true);
    window.resize(400, 300);

    quorvane::test::readCommandsFromStdin(app, [](const QString& command) {
        if (command == QLatin1String("targets?"))
            say(QStringLiteral("targets ") + offeredTypes());
    });

    window.show();
    window.activateWindow();
    window.setFocus();
    quorvane::test::sayReadyWhenFocused(app, window);
    return app.exec();
}
