#include "platform/linux/qt/QtLocalKeyMonitor.h"

#include "platform/linux/qt/QtKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace quorvane {

QtLocalKeyMonitor::QtLocalKeyMonitor(KeyEvents::LocalHandler onKeyDown)
    : onKeyDown_(std::move(onKeyDown)) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QtLocalKeyMonitor::~QtLocalKeyMonitor() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

KeyDown QtLocalKeyMonitor::translate(int qtKey, Qt::KeyboardModifiers modifiers, bool isRepeat) {
    return {keyOfQtKey(qtKey), modifiersOf(modifiers), isRepeat};
}

bool QtLocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key press visits the window first and then each widget on its way; looking at the
    // window's delivery sees it once, before any widget.
    if (event->type() != QEvent::KeyPress || !onKeyDown_ || !qobject_cast<QWindow*>(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return onKeyDown_(translate(key->key(), key->modifiers(), key->isAutoRepeat()));
}

} // namespace quorvane
