#include "platform/linux/UnfilteredKeyEvents.h"

#include "platform/linux/qt/QtLocalKeyMonitor.h"

#include <QCoreApplication>

namespace quorvane {

UnfilteredKeyEvents::UnfilteredKeyEvents(QString keysOwner)
    : keysOwner_(std::move(keysOwner)) {}

KeyEvents::FilterResult UnfilteredKeyEvents::installFilter(const std::vector<NamedChord>& chords,
                                                           FilterHandler, DisabledHandler,
                                                           ReleaseHandler) {
    FilterResult result;
    for (const NamedChord& named : chords)
        result.problems << QStringLiteral("%1 is the %2's to bind: bind it to "
                                          "`quorvane toggle` or `quorvane paste-screenshot` there")
                               .arg(chordText(named.chord), keysOwner_);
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
