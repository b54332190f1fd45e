#include "widgets/UserPointer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace quorvane::test {

QPoint centreInWindow(const QWidget* control) {
    return control->mapTo(control->window(), control->rect().center());
}

QString describeWidget(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char(' ') + widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    return text;
}

namespace {

// Whether the window's hit test at `at` (window coordinates) lands on the control or inside it.
testing::AssertionResult landsOn(const QWidget* control, QPoint at) {
    const QWidget* hit = control->window()->childAt(at);
    if (hit == control || (hit && control->isAncestorOf(hit)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << describeWidget(control).toStdString() << " at (" << at.x() << ", " << at.y()
           << ") of its window: the pointer lands on " << describeWidget(hit).toStdString();
}

// The pointer moves to `at` (window coordinates) and presses the left button there.
void pressAt(QWidget* window, QPoint at) {
    QTest::mouseMove(window->windowHandle(), at);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
}

} // namespace

testing::AssertionResult reachesByPointer(const QWidget* control) {
    if (!control)
        return testing::AssertionFailure() << "no control";
    const QWidget* window = control->window();
    if (!window->isVisible() || !window->windowHandle())
        return testing::AssertionFailure()
               << describeWidget(control).toStdString() << ": its window is not shown";
    if (!control->isVisible())
        return testing::AssertionFailure() << describeWidget(control).toStdString() << " is hidden";
    return landsOn(control, centreInWindow(control));
}

testing::AssertionResult moveAsUser(QWidget* control) {
    testing::AssertionResult reached = reachesByPointer(control);
    if (!reached)
        return reached;
    // The window system tells the window the pointer entered it (the window sends the enter to
    // the widget there), then where it moved.
    QWindow* window = control->window()->windowHandle();
    const QPointF at = centreInWindow(control);
    QEnterEvent enter(at, at, window->mapToGlobal(at));
    QSpontaneKeyEvent::setSpontaneous(&enter);
    qApp->notify(window, &enter);
    QTest::mouseMove(window, at.toPoint());
    return testing::AssertionSuccess();
}

testing::AssertionResult pressAsUser(QWidget* control) {
    testing::AssertionResult reached = reachesByPointer(control);
    if (!reached)
        return reached;
    pressAt(control->window(), centreInWindow(control));
    return testing::AssertionSuccess();
}

void releaseAt(QWidget* window, QPoint inWindow) {
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, inWindow);
}

testing::AssertionResult clickAsUser(QWidget* control) {
    // Read before the press, which may hide or delete the control.
    QPointer<QWidget> window = control ? control->window() : nullptr;
    const QPoint at = control ? centreInWindow(control) : QPoint();
    testing::AssertionResult pressed = pressAsUser(control);
    if (!pressed)
        return pressed;
    if (window && window->windowHandle())
        releaseAt(window, at);
    return testing::AssertionSuccess();
}

testing::AssertionResult clickAsUserAt(QWidget* control, QPoint inControl) {
    testing::AssertionResult reached = reachesByPointer(control);
    if (!reached)
        return reached;
    QWidget* window = control->window();
    const QPoint at = control->mapTo(window, inControl);
    if (testing::AssertionResult there = landsOn(control, at); !there)
        return there;
    pressAt(window, at);
    releaseAt(window, at);
    return testing::AssertionSuccess();
}

testing::AssertionResult wheelAsUser(QWidget* over, int notches) {
    testing::AssertionResult reached = reachesByPointer(over);
    if (!reached)
        return reached;
    // What the window does with a turn of the wheel from the window system: the widget its hit
    // test finds gets it, marked as the window system's, and hands it on to its parents while
    // none takes it. (A turn sent to the window from here would not carry that mark.)
    QWidget* window = over->window();
    const QPoint at = centreInWindow(over);
    QWidget* hit = window->childAt(at);
    const QPointF local = hit->mapFrom(window, QPointF(at));
    QWheelEvent wheel(local, window->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(hit, &wheel);
    return testing::AssertionSuccess();
}

} // namespace quorvane::test
