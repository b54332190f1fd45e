/*
 * Provides key events for a Plasma session on Wayland by passing each request to a helper.
 * Shortcut filters go to KGlobalAccelFilter over the stored bus, and posted keys go to the
 * optional KWinFakeInput. Key watching inside our own windows goes to a QtLocalKeyMonitor, and no
 * global monitor is ever made. isKdeWaylandSession is a separate environment check.
 */
#include "platform/linux/kde/KdeKeyEvents.h"

#include "platform/linux/kde/KGlobalAccelFilter.h"
#include "platform/linux/kde/KWinFakeInput.h"
#include "platform/linux/qt/QtLocalKeyMonitor.h"

#include <QCoreApplication>

namespace quorvane {

KdeKeyEvents::KdeKeyEvents(QDBusConnection bus, std::unique_ptr<KWinFakeInput> fakeInput)
    : bus_(std::move(bus))
    , fakeInput_(std::move(fakeInput)) {}

KdeKeyEvents::~KdeKeyEvents() = default;

bool KdeKeyEvents::mayFilterAndPostKeys() const {
    // Filtering and posting are offered together, and only when a fake-input object was passed in.
    return fakeInput_ != nullptr;
}

void KdeKeyEvents::requestFilterAccess() {
    // KWin asks no one: it reads the program's desktop entry when the program connects.
}

KeyEvents::FilterResult KdeKeyEvents::installFilter(const std::vector<NamedChord>& chords,
                                                    FilterHandler onKeyDown,
                                                    DisabledHandler onDisabled,
                                                    ReleaseHandler onReleased) {
    return KGlobalAccelFilter::install(bus_, chords, std::move(onKeyDown), std::move(onDisabled),
                                       std::move(onReleased));
}

std::unique_ptr<KeyMonitor> KdeKeyEvents::addGlobalMonitor(GlobalHandler) {
    return nullptr;
}

std::unique_ptr<KeyMonitor> KdeKeyEvents::addLocalMonitor(LocalHandler onKeyDown) {
    // A QtLocalKeyMonitor needs a running Qt application; without one the caller gets null.
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QtLocalKeyMonitor>(std::move(onKeyDown));
}

bool KdeKeyEvents::postKeyPair(int key, Modifiers modifiers) {
    // Short-circuits to false when fakeInput_ is null, so nothing is posted.
    return fakeInput_ && fakeInput_->postKeyPair(key, modifiers);
}

bool isKdeWaylandSession() {
    const QByteArray desktops = qgetenv("XDG_CURRENT_DESKTOP");
    // Both conditions must hold. XDG_CURRENT_DESKTOP is a colon-separated list matched
    // case-insensitively, so "ubuntu:kde" matches on its second element.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    for (const QByteArray& desktop : desktops.split(':'))
        if (desktop.compare("KDE", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace quorvane
