#include "platform/linux/UnfilteredKeyEvents.h"

#include "platform/linux/QtLocalKeyMonitor.h"

#include <QCoreApplication>

namespace quorvane {

UnfilteredKeyEvents::UnfilteredKeyEvents(QString keysOwner)
    : keysOwner_(std::move(keysOwner)) {}

KeyEvents::FilterResult UnfilteredKeyEvents::installFilter(const std::vector<KeyChord>& chords,
                                                           FilterHandler, DisabledHandler,
                                                           ReleaseHandler) {
    FilterResult result;
    for (const KeyChord& chord : chords)
        result.problems << QStringLiteral("Key %1 (flags 0x%2) is the %3's to bind: bind it to "
                                          "`quorvane toggle` or `quorvane paste-screenshot` there")
                               .arg(chord.keyCode)
                               .arg(chord.requiredFlags, 0, 16)
                               .arg(keysOwner_);
    return result;
}

std::unique_ptr<KeyMonitor> UnfilteredKeyEvents::addGlobalMonitor(GlobalHandler) {
    return nullptr;
}

std::unique_ptr<KeyMonitor> UnfilteredKeyEvents::addLocalMonitor(LocalHandler onKeyDown) {
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QtLocalKeyMonitor>(std::move(onKeyDown));
}

} // namespace quorvane
