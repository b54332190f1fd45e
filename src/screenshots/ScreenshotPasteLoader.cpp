/*
 * Decodes a screenshot at full size on a background worker, then posts the picture and its
 * clipboard item back to the main queue. A shared generation counter goes up with each load() and
 * in the destructor. Each posted result holds only a weak pointer to that counter, so a result is
 * dropped when a newer load has started or the loader is gone. loading_ stays true until the
 * newest result is delivered.
 */
#include "screenshots/ScreenshotPasteLoader.h"

#include "platform/MainQueue.h"
#include "screenshots/RecentImageThumbnailView.h"
#include "screenshots/ScreenshotDiscovery.h"

namespace quorvane {
namespace {

constexpr double kWaitForWorkSeconds = 5.0;

} // namespace

ScreenshotPasteLoader::ScreenshotPasteLoader(MainQueue& queue)
    : queue_(queue) {}

ScreenshotPasteLoader::~ScreenshotPasteLoader() {
    // Bumping the counter before waiting makes any result that is still in flight fail its
    // generation check.
    ++*generation_;
    work_->finish(kWaitForWorkSeconds);
}

void ScreenshotPasteLoader::load(const RecentDesktopImage& image,
                                 std::function<void(Loaded)> done) {
    const int generation = ++*generation_;
    loading_ = true;
    // The weak pointer stops failing to lock only while the loader lives, so the posted closure
    // touches loading only while it is still valid.
    const std::weak_ptr<int> current = generation_;
    MainQueue* queue = &queue_;
    bool* loading = &loading_;
    work_->start([image, done = std::move(done), current, generation, queue,
                  loading](const ProcessCancellation&) {
        Loaded loaded;
        loaded.picture = ScreenshotDiscovery::decodeImage(image.nativePath(), 0);
        if (loaded.picture.isNull())
            loaded.picture = image.image; // gone or damaged now: the picture we have
        loaded.item = RecentImageThumbnailView::makePasteboardItem(
            {image.url, loaded.picture, image.sortDate, image.path});
        queue->post([done, current, generation, loading, loaded = std::move(loaded)]() mutable {
            // The loader is gone, or a later load replaced this one.
            const std::shared_ptr<int> now = current.lock();
            if (!now || *now != generation)
                return;
            *loading = false;
            done(std::move(loaded));
        });
    });
}

} // namespace quorvane
