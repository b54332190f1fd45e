#include "input/TextInjector.h"

#include "platform/KeyEvents.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"

namespace quorvane {

void TextInjector::inject(const QString& text, const std::optional<RunningApplication>& targetApp,
                          const Services& services) {
    const std::optional<QString> savedClipboard = services.pasteboard.string();

    if (targetApp)
        services.workspace.activate(*targetApp);

    MainQueue* queue = &services.mainQueue;
    Pasteboard* pasteboard = &services.pasteboard;
    KeyEvents* keyEvents = &services.keyEvents;
    queue->after(pasteboardDelay, [=] {
        pasteboard->clear();
        pasteboard->setString(text);
        queue->after(keystrokeDelay, [=] {
            keyEvents->postKeyPair(KeyCode::v, KeyFlag::command);
            queue->after(restoreDelay, [=] {
                if (!savedClipboard)
                    return;
                pasteboard->clear();
                pasteboard->setString(*savedClipboard);
            });
        });
    });
}

} // namespace quorvane
