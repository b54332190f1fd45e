// The screenshot picker next to the pill, in each of its states.
#include "ScreenshotPickerGallery.h"

#include "FakeMainQueue.h"
#include "FakePaths.h"
#include "models/ModelPreferences.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/linux/qt/QtScreens.h"
#include "screenshots/RecentImagePickerWindowController.h"
#include "ui/FloatingPanel.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <future>

namespace quorvane {
namespace {

// A made-up screenshot: a window on a coloured desktop, in a colour of its own.
QImage fakeScreenshot(int i) {
    // The hue moves 47 degrees per index and wraps at 360 (i=0 gives 0, i=1 gives 47, i=8 gives
    // 16), and the drawn window shifts 20 px right per index, so neighbouring items look
    // different.
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient desktop(0, 0, 1920, 1080);
    desktop.setColorAt(0, QColor::fromHsv((i * 47) % 360, 140, 170));
    desktop.setColorAt(1, QColor::fromHsv((i * 47 + 90) % 360, 120, 90));
    painter.fillRect(image.rect(), desktop);
    painter.setBrush(QColor(245, 245, 245));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(260 + i * 20, 160, 1300, 760), 24, 24);
    painter.setBrush(QColor(60, 60, 70));
    painter.drawRect(QRectF(260 + i * 20, 160, 1300, 60));
    painter.end();
    // Kept to its aspect ratio, the 1920x1080 image shrinks to 220 wide and about 124 high.
    return image.scaled(220, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

RecentImagePickerWindowController::Items fakeItems(int n) {
    RecentImagePickerWindowController::Items items;
    for (int i = 0; i < n; ++i)
        items.push_back({QUrl::fromLocalFile(QStringLiteral("/tmp/Screenshot %1.png").arg(i)),
                         fakeScreenshot(i), qint64(1000 - i)});
    return items;
}

} // namespace

bool renderScreenshotPickerGallery(const GallerySave& save) {
    QtScreens screens;
    test::FakeMainQueue queue;
    test::FakePaths paths;
    const ui::Animator animator(ui::Animator::Instant);
    PillWindowController pill(queue, screens, animator, ModelPreferences::defaultModel());
    pill.show();
    pill.setScreenshotPickerOpen(true);
    bool ok = true;

    // Each shot gets a new picker whose scan callback returns count items. With holdFirstScan set,
    // the callback blocks on a shared future that is only released after the save, so the picker
    // is captured while it is still refreshing.
    auto render = [&](const QString& name, int count, bool holdFirstScan, int pages) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        RecentImagePickerWindowController picker(
            queue, screens, paths, animator,
            [count, holdFirstScan, released](const QStringList&, const ProcessCancellation&) {
                if (holdFirstScan)
                    released.wait();
                return fakeItems(count);
            });
        if (!holdFirstScan)
            queue.pumpUntil([&] { return !picker.isRefreshing(); });
        picker.open(pill.screenshotButtonScreenFrame(), std::nullopt);
        if (!holdFirstScan) {
            // open() starts another refresh, and pages are turned only after it ends, so with
            // seven items one advance reaches the second page for picker-4.
            queue.pumpUntil([&] { return !picker.isRefreshing(); });
            for (int i = 0; i < pages; ++i)
                picker.advancePage();
        }
        // The alpha is forced to 1 because the save draws each panel at its own alpha, so a panel
        // caught mid-fade would come out faint.
        picker.panel()->setAlpha(1);
        QApplication::processEvents();
        ok &= save(name, {pill.window(), picker.panel()});
        // Released after the save so a held scan can return; without it that scan would wait
        // forever.
        release.set_value();
    };
    // Zero items with the scan held gives the loading state; the same count without holding gives
    // the empty state.
    render(QStringLiteral("picker-1-loading.png"), 0, true, 0);
    render(QStringLiteral("picker-2-empty.png"), 0, false, 0);
    render(QStringLiteral("picker-3-latest-first-page.png"), 7, false, 0);
    render(QStringLiteral("picker-4-second-page.png"), 7, false, 1);
    render(QStringLiteral("picker-5-two-screenshots.png"), 2, false, 0);
    return ok;
}

} // namespace quorvane
