/*
 * Watches key presses anywhere in this application through an event filter on the application
 * object. Each press becomes a KeyDown holding a key code, modifier flags and the repeat state,
 * and is passed to the handler. A true answer from the handler consumes the event. The filter is
 * installed and removed with the monitor's lifetime.
 */
#include "platform/linux/QtLocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace quorvane {

namespace {

// Maps a fixed set of letter, digit and control keys to codes; any other key gives -1.
int keyCodeOf(int qtKey) {
    static const QHash<int, int> codes = {
        {Qt::Key_A, 0},       {Qt::Key_S, 1},    {Qt::Key_D, 2},      {Qt::Key_F, 3},
        {Qt::Key_H, 4},       {Qt::Key_G, 5},    {Qt::Key_Z, 6},      {Qt::Key_X, 7},
        {Qt::Key_C, 8},       {Qt::Key_V, 9},    {Qt::Key_B, 11},     {Qt::Key_Q, 12},
        {Qt::Key_W, 13},      {Qt::Key_E, 14},   {Qt::Key_R, 15},     {Qt::Key_Y, 16},
        {Qt::Key_T, 17},      {Qt::Key_1, 18},   {Qt::Key_2, 19},     {Qt::Key_3, 20},
        {Qt::Key_4, 21},      {Qt::Key_6, 22},   {Qt::Key_5, 23},     {Qt::Key_9, 25},
        {Qt::Key_7, 26},      {Qt::Key_8, 28},   {Qt::Key_0, 29},     {Qt::Key_O, 31},
        {Qt::Key_U, 32},      {Qt::Key_I, 34},   {Qt::Key_P, 35},     {Qt::Key_Return, 36},
        {Qt::Key_L, 37},      {Qt::Key_J, 38},   {Qt::Key_K, 40},     {Qt::Key_N, 45},
        {Qt::Key_M, 46},      {Qt::Key_Tab, 48}, {Qt::Key_Space, 49}, {Qt::Key_Backspace, 51},
        {Qt::Key_Escape, 53},
    };
    return codes.value(qtKey, -1);
}

} // namespace

QtLocalKeyMonitor::QtLocalKeyMonitor(KeyEvents::LocalHandler onKeyDown)
    : onKeyDown_(std::move(onKeyDown)) {
    // Without an application object, no filter is installed and the handler is never called.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QtLocalKeyMonitor::~QtLocalKeyMonitor() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// Each Qt modifier sets one flag: Control to control, Shift to shift, Alt to option, Meta to fn.
// Ctrl+Shift+V yields code 9 with the control and shift flags.
KeyDown QtLocalKeyMonitor::translate(int qtKey, Qt::KeyboardModifiers modifiers, bool isRepeat) {
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= KeyFlag::control;
    if (modifiers & Qt::ShiftModifier)
        flags |= KeyFlag::shift;
    if (modifiers & Qt::AltModifier)
        flags |= KeyFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= KeyFlag::fn;
    return {keyCodeOf(qtKey), flags, isRepeat};
}

bool QtLocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key press visits the window first and then each widget on its way; looking at the
    // window's delivery sees it once, before any widget.
    if (event->type() != QEvent::KeyPress || !onKeyDown_ || !qobject_cast<QWindow*>(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The handler's answer becomes the filter's result, so true stops any further delivery of this
    // press.
    return onKeyDown_(translate(key->key(), key->modifiers(), key->isAutoRepeat()));
}

} // namespace quorvane
