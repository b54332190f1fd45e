#pragma once

#include "platform/BackgroundWork.h"
#include "platform/Pasteboard.h"
#include "screenshots/RecentDesktopImage.h"

#include <QImage>
#include <functional>
#include <memory>

namespace quorvane {

class MainQueue;

// Reads a screenshot for a paste on a thread of its own, so a huge or slow file never holds
// up the main thread: the full picture (for the preview, and the PNG for programs that need
// one) and the clipboard item, whose copy of the file's own bytes is left out above
// ScreenshotDiscovery::maxPastedFileBytes.
class ScreenshotPasteLoader {
public:
    struct Loaded {
        QImage picture; // the full picture, or the thumbnail when the file no longer decodes
        PasteboardItem item;
    };

    explicit ScreenshotPasteLoader(MainQueue& queue);
    // Drops a load under way (its result is never delivered) and waits for its thread.
    ~ScreenshotPasteLoader();
    ScreenshotPasteLoader(const ScreenshotPasteLoader&) = delete;
    ScreenshotPasteLoader& operator=(const ScreenshotPasteLoader&) = delete;

    // Starts reading image's file; done runs on the main queue with the result, unless a
    // later load() or the loader's end came first.
    void load(const RecentDesktopImage& image, std::function<void(Loaded)> done);
    // True from load() until its result has been delivered or dropped.
    bool isLoading() const { return loading_; }

private:
    MainQueue& queue_;
    std::unique_ptr<BackgroundWork> work_ = std::make_unique<BackgroundWork>();
    std::shared_ptr<int> generation_ = std::make_shared<int>(0); // the main thread's only
    bool loading_ = false;
};

} // namespace quorvane
