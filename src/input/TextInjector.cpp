#include "input/TextInjector.h"

#include "input/PasteKeystroke.h"
#include "platform/KeyEvents.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"

namespace quorvane {

TextInjector::Delivery TextInjector::inject(const QString& text,
                                            const std::optional<RunningApplication>& targetApp,
                                            const Services& services) {
    if (targetApp)
        services.workspace.activate(*targetApp);

    if (!services.keyEvents.mayPostKeys()) {
        // Nothing could press the paste key: the user pastes, so what was there before is gone.
        services.pasteboard.clear();
        services.pasteboard.setConcealedString(text);
        // Where posting only needs setting up (a portal session the user agrees to once), the
        // next paste may press the key.
        services.keyEvents.preparePosting();
        return Delivery::copiedOnly;
    }

    const std::optional<QString> savedClipboard = services.pasteboard.string();
    const PasteKeystroke keystroke = PasteKeystroke::forApplication(targetApp);
    MainQueue* queue = &services.mainQueue;
    Pasteboard* pasteboard = &services.pasteboard;
    KeyEvents* keyEvents = &services.keyEvents;
    queue->after(pasteboardDelay, [=] {
        // Clipboard managers are asked to keep the transcript out of their history; the
        // restored clipboard below is the user's own again and carries no such hint.
        pasteboard->clear();
        pasteboard->setConcealedString(text);
        // The primary selection is the user's latest selection, not a store; it is not restored.
        if (keystroke.usesPrimarySelection)
            pasteboard->setPrimaryString(text);
        queue->after(keystrokeDelay, [=] {
            keyEvents->postKeyPair(keystroke.key, keystroke.modifiers);
            queue->after(restoreDelay, [=] {
                if (!savedClipboard)
                    return;
                pasteboard->clear();
                pasteboard->setString(*savedClipboard);
            });
        });
    });
    return Delivery::pasting;
}

} // namespace quorvane
