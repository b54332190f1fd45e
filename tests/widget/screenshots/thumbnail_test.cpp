// One thumbnail: click and drag by the pointer, what a drag and a paste carry, and the look
// of the newest one.
#include "screenshots/CarouselArrowButton.h"
#include "screenshots/RecentImageThumbnailView.h"
#include "ui/Colors.h"

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Every item gets the same 220 x 124 green picture and a third field of 5.
RecentDesktopImage itemAt(const QString& path) {
    QImage thumb(220, 124, QImage::Format_RGB32);
    thumb.fill(Qt::green);
    return {QUrl::fromLocalFile(path), thumb, 5};
}

// The view's runDrag is replaced so that no real drag loop runs. The hook takes ownership of the
// mime data and returns whichever dropAction the test set.
struct Thumb {
    explicit Thumb(const RecentDesktopImage& item, bool latest = false)
        : view(item, latest, ui::Animator(ui::Animator::Instant)) {
        // The 78-point width makes the release at x 90 fall outside the view.
        view.resize(78, 64);
        view.onClick = [this](const RecentDesktopImage& i) { clicks << i.url.fileName(); };
        view.onDragCompleted = [this] { ++completedDrags; };
        view.runDrag = [this](QMimeData* data) {
            dragged.reset(data);
            return dropAction;
        };
        view.show();
    }
    void press(QPoint at) { QTest::mousePress(&view, Qt::LeftButton, {}, at); }
    // The move is built by hand so that the event reports the left button as held.
    void move(QPoint to) {
        QMouseEvent event(QEvent::MouseMove, QPointF(to), view.mapToGlobal(QPointF(to)),
                          Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
    }
    void release(QPoint at) { QTest::mouseRelease(&view, Qt::LeftButton, {}, at); }

    RecentImageThumbnailView view;
    QStringList clicks;
    int completedDrags = 0;
    Qt::DropAction dropAction = Qt::CopyAction;
    std::unique_ptr<QMimeData> dragged;
};

} // namespace

TEST(ScreenshotThumbnail, ClicksAreAPressAndReleaseInsideThatMovedAtMostFourPoints) {
    Thumb t(itemAt("/tmp/Screenshot a.png"));
    t.press({20, 20});
    t.release({20, 20});
    EXPECT_EQ(t.clicks, QStringList{"Screenshot a.png"});

    t.press({20, 20});
    // A 3-point move still ends as a click.
    t.move({23, 20});
    t.release({23, 20});
    EXPECT_EQ(t.clicks.size(), 2) << "3 points is still a click";
    EXPECT_EQ(t.dragged, nullptr);

    t.press({20, 20});
    // Movement from (20, 20) is 24 - 20 = 4 here and 25 - 20 = 5 at the next move. Only the move
    // past 4 starts the drag.
    t.move({20, 24}); // exactly 4: not yet a drag
    EXPECT_EQ(t.dragged, nullptr);
    t.move({20, 25});
    ASSERT_NE(t.dragged, nullptr) << "5 points starts a drag";
    t.move({40, 40});
    // A drag that ends with CopyAction counts as one completed drag.
    t.release({40, 40});
    EXPECT_EQ(t.clicks.size(), 2) << "a drag is no click";
    EXPECT_EQ(t.completedDrags, 1);

    t.press({20, 20});
    t.release({90, 20}); // outside the 78-point width
    EXPECT_EQ(t.clicks.size(), 2);

    t.dragged.reset();
    // IgnoreAction means the drop was refused, so completedDrags stays at 1.
    t.dropAction = Qt::IgnoreAction; // dropped where nothing takes it
    t.press({20, 20});
    t.move({30, 30});
    ASSERT_NE(t.dragged, nullptr);
    t.release({30, 30});
    EXPECT_EQ(t.completedDrags, 1);
}

TEST(ScreenshotThumbnail, WhatADragCarriesFollowsTheFileType) {
    // The temporary directory and its files are removed when dir is destroyed.
    QTemporaryDir dir;
    const QString png = dir.path() + "/Screen Shot.png";
    // The file is 640 x 360 so that its bytes cannot be confused with the 220 x 124 record
    // picture.
    QImage big(640, 360, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(png, "PNG"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = file.readAll();

    const PasteboardItem item = RecentImageThumbnailView::makePasteboardItem(itemAt(png));
    EXPECT_EQ(item.fileURL, QUrl::fromLocalFile(png));
    // The expected encoding leaves / and : unescaped, so only the space becomes %20.
    EXPECT_EQ(item.fileURL->toEncoded(),
              QUrl::toPercentEncoding("file://" + dir.path() + "/Screen Shot.png", "/:"));
    EXPECT_EQ(item.text, png);
    EXPECT_EQ(item.dataByType.keys(), QStringList{"image/png"});
    // For a PNG file, the item carries the file's bytes exactly.
    EXPECT_EQ(item.dataByType.value("image/png"), pngBytes) << "the file's own bytes";

    const QString jpg = dir.path() + "/Screenshot b.jpg";
    ASSERT_TRUE(big.save(jpg, "JPG"));
    const PasteboardItem jpeg = RecentImageThumbnailView::makePasteboardItem(itemAt(jpg));
    // A JPEG file gives its own bytes under image/jpeg, plus a PNG made from the record's picture.
    EXPECT_EQ(jpeg.dataByType.keys(), (QStringList{"image/jpeg", "image/png"}));
    QImage fromPng;
    ASSERT_TRUE(fromPng.loadFromData(jpeg.dataByType.value("image/png"), "PNG"));
    // The 220 x 124 size shows this PNG was made from the record's picture, not from the 640 x 360
    // file.
    EXPECT_EQ(fromPng.size(), QSize(220, 124)) << "the record's picture as PNG";

    // A file gone since the scan: no file bytes, the rest still there.
    const PasteboardItem gone =
        RecentImageThumbnailView::makePasteboardItem(itemAt(dir.path() + "/Screenshot gone.png"));
    EXPECT_TRUE(gone.fileURL.has_value());
    EXPECT_TRUE(gone.text.has_value());
    EXPECT_EQ(gone.dataByType.keys(), QStringList{"image/png"});
    // For a missing file, the PNG entry is made from the record's picture instead.
    EXPECT_NE(gone.dataByType.value("image/png"), pngBytes);

    // makeMimeData hands back an owning pointer, which the unique_ptr frees.
    std::unique_ptr<QMimeData> mime(RecentImageThumbnailView::makeMimeData(item));
    EXPECT_TRUE(mime->hasFormat("text/uri-list"));
    EXPECT_EQ(mime->text(), png);
    EXPECT_EQ(mime->data("image/png"), pngBytes);

    Thumb t(itemAt(png));
    // The tooltip names the file by its file name.
    EXPECT_EQ(t.view.toolTip(),
              "Click to paste Screen Shot.png. Drag and drop images to the AI chat.");
}

TEST(ScreenshotThumbnail, OnlyTheLatestHasTheBadgeTheAccentAndTheGlow) {
    Thumb latest(itemAt("/tmp/Screenshot 1.png"), true);
    Thumb other(itemAt("/tmp/Screenshot 2.png"), false);
    EXPECT_TRUE(latest.view.hasBadge());
    EXPECT_FALSE(other.view.hasBadge());
    EXPECT_EQ(latest.view.backgroundColor(), ui::colors::accent(0.13));
    EXPECT_EQ(latest.view.borderColor(), ui::colors::accent(0.48)) << "after the pulse";
    EXPECT_EQ(latest.view.shadowOpacity(), 1);
    EXPECT_EQ(other.view.backgroundColor(), ui::colors::white(0.06));
    EXPECT_EQ(other.view.borderColor(), ui::colors::white(0.10));
    EXPECT_EQ(other.view.shadowOpacity(), 0);
    EXPECT_FALSE(other.view.isPulsing());
}

TEST(ScreenshotThumbnail, TheLatestBorderPulsesTwiceOverThreeAndAHalfSeconds) {
    ui::Animator animator(ui::Animator::Instant);
    QList<QByteArray> keys;
    double seconds = 0;
    animator.onInstantAnimation = [&](const QByteArray& key, double s, ui::Easing,
                                      const std::function<void(double)>&) {
        keys << key;
        seconds = s;
    };
    // Constructing the view starts the pulse through the hooked animator, but only for the latest
    // item.
    RecentImageThumbnailView latest(itemAt("/tmp/Screenshot 1.png"), true, animator);
    EXPECT_EQ(keys, QList<QByteArray>{"latestScreenshotPulse"});
    EXPECT_DOUBLE_EQ(seconds, 3.4);
    RecentImageThumbnailView other(itemAt("/tmp/Screenshot 2.png"), false, animator);
    EXPECT_EQ(keys.size(), 1) << "only the latest pulses";

    // Out to 0.34 and back to 0.78, twice.
    const double expected[] = {0.78, 0.56, 0.34, 0.56, 0.78, 0.56, 0.34, 0.56, 0.78};
    // The nine samples are at t = i/8. The alpha falls linearly from 0.78 to 0.34 by t = 0.25 and
    // is back at 0.78 by t = 0.5, so 1/8 gives the midpoint 0.56.
    for (int i = 0; i <= 8; ++i)
        EXPECT_NEAR(RecentImageThumbnailView::pulseBorderColor(i / 8.0).alphaF(), expected[i], 0.01)
            << "at " << i / 8.0;
}

TEST(CarouselArrow, HoverAndClickReportAndAReleaseOutsideDoesNot) {
    CarouselArrowButton arrow;
    arrow.resize(28, 28);
    int hovers = 0, clicks = 0;
    arrow.onHover = [&] { ++hovers; };
    arrow.onClick = [&] { ++clicks; };
    arrow.show();
    // The entry event's local, scene and global points are all (5, 5).
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&arrow, &enter);
    EXPECT_EQ(hovers, 1);
    EXPECT_EQ(arrow.backgroundColor(), ui::colors::accent(0.42));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&arrow, &leave);
    // Leaving drops the background from accent 0.42 back to 0.22.
    EXPECT_EQ(arrow.backgroundColor(), ui::colors::accent(0.22));
    QApplication::sendEvent(&arrow, &enter);
    EXPECT_EQ(hovers, 2) << "each entry counts";
    QTest::mouseClick(&arrow, Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&arrow, Qt::LeftButton, {}, QPoint(14, 14));
    // The release at x 40 lies outside the 28-point arrow, so no click is reported.
    QTest::mouseRelease(&arrow, Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(arrow.toolTip(), "Next 3 screenshots");
}
