/*
 * Implements KeyEvents for sessions without global key filtering. Installing a filter binds
 * nothing and turns each chord into a problem text. Global monitors are never made, and only keys
 * sent to the program's own windows are watched, through Qt.
 */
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
    for (const NamedChord& named : chords) {
        // For example, owner "compositor" and subcommand "toggle" give "<chord> is the
        // compositor's to bind: bind it to `quorvane toggle` there".
        QString problem =
            QStringLiteral("%1 is the %2's to bind").arg(chordText(named.chord), keysOwner_);
        if (!named.subcommand.isEmpty())
            problem += QStringLiteral(": bind it to `quorvane %1` there").arg(named.subcommand);
        result.problems << problem;
    }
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
