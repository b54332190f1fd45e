// The screenshot picker on virtual time: showing and hiding, paging, the latest badge, where
// the panel goes, the automatic paste of the newest and what cancels it, and scan generations.
// Scans are the test's own lists, handed over from the picker's background thread.
#include "FakeMainQueue.h"
#include "FakePaths.h"
#include "FakeScreens.h"
#include "screenshots/CarouselArrowButton.h"
#include "screenshots/RecentImagePickerWindowController.h"
#include "screenshots/RecentImageThumbnailView.h"
#include "ui/FloatingPanel.h"

#include "widgets/UserPointer.h"
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Item i is named "<prefix> <i>.png" under /tmp, and its third field is 1000 - i, so the field
// falls as i grows. Index 0 is the one the tests treat as newest.
RecentImagePickerWindowController::Items makeItems(int n, const QString& prefix = "Screenshot") {
    RecentImagePickerWindowController::Items items;
    for (int i = 0; i < n; ++i) {
        QImage image(220, 124, QImage::Format_RGB32);
        // Hues step by 40 degrees and wrap at 360, so neighbouring items differ in colour.
        image.fill(QColor::fromHsv((i * 40) % 360, 160, 200));
        items.push_back({QUrl::fromLocalFile(QString("/tmp/%1 %2.png").arg(prefix).arg(i)), image,
                         qint64(1000 - i)});
    }
    return items;
}

class PickerTest : public testing::Test {
protected:
    // Makes the picker; its first scan finds `n` screenshots.
    RecentImagePickerWindowController& make(int n) {
        // nextItems is set before construction because the first scan starts there.
        nextItems = makeItems(n);
        picker = std::make_unique<RecentImagePickerWindowController>(
            queue, screens, paths, ui::Animator(ui::Animator::Instant),
            [this](const QStringList&, const ProcessCancellation&) {
                ++scans;
                std::lock_guard guard(mutex);
                return nextItems;
            });
        picker->onImageSelected = [this](const RecentDesktopImage& item,
                                         const std::optional<RunningApplication>& app) {
            selected.push_back(item.url.fileName());
            selectedFor.push_back(app);
        };
        picker->onVisibilityChanged = [this](bool visible) { visibility.push_back(visible); };
        // Waiting here lets make() return with the first scan already stored.
        land();
        return *picker;
    }
    // Lets the scan under way land at the current virtual instant.
    void land() {
        // pumpUntil drives the fake main queue until no refresh is running. An ASSERT inside a
        // helper only returns from the helper, not from the test.
        ASSERT_TRUE(queue.pumpUntil([&] { return !picker->isRefreshing(); }));
    }
    void findNext(int n, const QString& prefix = "Screenshot") {
        std::lock_guard guard(mutex);
        nextItems = makeItems(n, prefix);
    }
    QStringList shown() const {
        QStringList names;
        for (auto* view : picker->thumbnails())
            names << view->item().url.fileName();
        return names;
    }
    // The anchor's centre x is 500 + 13 = 513, which the placement test uses.
    Rect anchor{500, 40, 26, 26};
    RunningApplication chat{4242, "chat", "Chat", 77};

    test::FakeMainQueue queue;
    test::FakeScreens screens = test::FakeScreens::single();
    test::FakePaths paths;
    std::mutex mutex;
    RecentImagePickerWindowController::Items nextItems;
    std::atomic<int> scans{0};
    // The picker is declared after the queue, screens, paths, mutex and nextItems, so
    // reverse-order destruction removes it before them.
    std::unique_ptr<RecentImagePickerWindowController> picker;
    QStringList selected;
    std::vector<std::optional<RunningApplication>> selectedFor;
    std::vector<bool> visibility;
};

} // namespace

TEST_F(PickerTest, ToggleShowsThenHidesAndReportsBoth) {
    auto& p = make(2);
    EXPECT_TRUE(p.hasLoadedCache()) << "the first scan runs at construction";
    // toggle returns whether the picker is visible afterwards.
    EXPECT_TRUE(p.toggle(anchor, chat));
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.panel()->isVisible());
    EXPECT_EQ(p.headerText(), "Drag and drop images to the AI chat");
    // Opening shows the stored scan at once, without waiting for the refresh it starts.
    EXPECT_EQ(shown(), (QStringList{"Screenshot 0.png", "Screenshot 1.png"}))
        << "the last scan shows at once";
    EXPECT_FALSE(p.toggle(anchor, chat));
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.panel()->isVisible());
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
    EXPECT_EQ(p.targetApp(), std::nullopt) << "closing forgets the target";
}

TEST_F(PickerTest, PagesOfThreeWrapAroundAndOnlyTheNewestWearsTheBadge) {
    // Seven items in pages of three give page starts 0, 3 and 6; advancing from 6 wraps to 0.
    auto& p = make(7);
    p.open(anchor, chat);
    land();
    ASSERT_NE(p.arrow(), nullptr);
    EXPECT_EQ(p.pageStart(), 0);
    EXPECT_EQ(shown().size(), 3);
    EXPECT_TRUE(p.thumbnails()[0]->isLatest());
    EXPECT_FALSE(p.thumbnails()[1]->isLatest());
    // Hovering the arrow advances as a click does.
    ASSERT_TRUE(test::moveAsUser(p.arrow())); // hovering pages on
    EXPECT_EQ(p.pageStart(), 3);
    EXPECT_EQ(shown(), (QStringList{"Screenshot 3.png", "Screenshot 4.png", "Screenshot 5.png"}));
    EXPECT_FALSE(p.thumbnails()[0]->isLatest());
    ASSERT_TRUE(test::clickAsUser(p.arrow()));
    EXPECT_EQ(p.pageStart(), 6);
    // The last page holds only the seventh item.
    EXPECT_EQ(shown(), QStringList{"Screenshot 6.png"});
    p.advancePage();
    EXPECT_EQ(p.pageStart(), 0);
    // The badge belongs to item 0 of the whole list, so it is seen only on the page starting at 0.
    EXPECT_TRUE(p.thumbnails()[0]->isLatest()) << "the badge is back after wrapping";

    // After a rescan to three items, one page needs no arrow and advancing leaves the start at 0.
    findNext(3);
    p.open(anchor, chat);
    land();
    EXPECT_EQ(p.arrow(), nullptr) << "one page needs no arrow";
    p.advancePage();
    EXPECT_EQ(p.pageStart(), 0);
}

TEST_F(PickerTest, ASlideInProgressIgnoresFurtherAdvances) {
    ui::Animator animator(ui::Animator::Instant);
    int slides = 0;
    int startsSeenDuringSlide = -1;
    // Runs inside the slide, before it finishes: a hover or click arriving mid-slide.
    animator.onInstantAnimation = [&](const QByteArray& key, double seconds, ui::Easing,
                                      const std::function<void(double)>& step) {
        if (key != "pageSlide")
            return;
        ++slides;
        EXPECT_DOUBLE_EQ(seconds, 0.18);
        step(0.5);
        EXPECT_TRUE(picker->isAnimatingPage());
        picker->advancePage();
        startsSeenDuringSlide = picker->pageStart();
    };
    // The picker is built directly here because the hooked animator has to be passed at
    // construction, and make() always uses a plain instant one.
    picker = std::make_unique<RecentImagePickerWindowController>(
        queue, screens, paths, animator,
        [](const QStringList&, const ProcessCancellation&) { return makeItems(7); });
    land();
    picker->open(anchor, chat);
    land();
    picker->advancePage();
    EXPECT_EQ(slides, 1) << "the advance during the slide started none";
    // The first advance already set the start from 0 to 3 before its slide ran. The nested call
    // left it at 3 and started no second slide.
    EXPECT_EQ(startsSeenDuringSlide, 3);
    EXPECT_FALSE(picker->isAnimatingPage());
    EXPECT_EQ(shown().front(), "Screenshot 3.png");
}

TEST_F(PickerTest, AScanLandingOnALaterPageGoesBackToTheFirst) {
    auto& p = make(7);
    p.open(anchor, chat);
    land();
    p.advancePage();
    ASSERT_EQ(p.pageStart(), 3);
    findNext(7, "Fresh");
    p.open(anchor, chat);
    // Opening starts a rescan even when a cache exists.
    EXPECT_TRUE(p.isRefreshing());
    land();
    // A scan that lands on a later page resets the start to 0.
    EXPECT_EQ(p.pageStart(), 0);
    EXPECT_EQ(shown().front(), "Fresh 0.png");
}

TEST_F(PickerTest, OnlyTheScanRequestedLastIsStored) {
    // The third scan waits for the test, so the second's result arrives while it runs.
    std::promise<void> release;
    // The shared_future is copied into the lambda so the scanner thread can wait on it. Call 1, at
    // construction, returns one "Initial" item; call 2, the first open, returns two "First" items;
    // call 3, the second open, returns three "Second" items after the release.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    picker = std::make_unique<RecentImagePickerWindowController>(
        queue, screens, paths, ui::Animator(ui::Animator::Instant),
        [&, released](const QStringList&, const ProcessCancellation&) {
            const int call = ++calls;
            if (call == 3)
                released.wait();
            return makeItems(call, call == 2 ? "First" : call == 3 ? "Second" : "Initial");
        });
    land();
    picker->open(anchor, chat); // refresh 1
    // qWaitFor spins in real time, up to 5000 ms, because the scan runs on another thread and only
    // posts its result to the fake queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.scheduledCount() > 0; }, 5000))
        << "refresh 1 never posted its result";
    picker->open(anchor, chat); // refresh 2, held
    // Call 2's result is delivered while call 3 is still outstanding, so it belongs to a
    // superseded generation.
    queue.runPending();         // refresh 1's result arrives late
    EXPECT_EQ(shown(), QStringList{"Initial 0.png"}) << "a superseded result is dropped";
    EXPECT_EQ(picker->cachedItems().size(), 1u);
    EXPECT_TRUE(picker->isRefreshing());
    release.set_value();
    land();
    EXPECT_EQ(shown(), (QStringList{"Second 0.png", "Second 1.png", "Second 2.png"}));
    // The scanner lambda holds calls, a local, by reference, while picker is a fixture member that
    // would otherwise outlive it.
    picker.reset(); // before `calls` goes
}

TEST_F(PickerTest, PanelSitsAboveTheAnchorOrBelowAtTheTopAndKeepsFourPointsFromTheEdges) {
    auto& p = make(1);
    p.open(anchor, chat);
    // The panel is 342 wide and centred on the anchor: 513 - 171 = 342. Its y is the anchor's top
    // plus an 8-point gap, 40 + 26 + 8 = 74, which puts it above the anchor in y-up coordinates.
    EXPECT_EQ(p.panel()->frame(), (Rect{513 - 171, 74, 342, 126}));
    p.updatePosition({700, 800, 26, 26}); // near the top of the visible 875
    // Placed above, the panel would start at 834 and reach past the visible top of 875. So it goes
    // below: 800 - 126 - 8 = 666.
    EXPECT_EQ(p.panel()->frame(), (Rect{713 - 171, 800 - 126 - 8, 342, 126}));
    p.updatePosition({2, 40, 26, 26});
    // The centred x would be 15 - 171, which is negative, so it is clamped to the 4-point margin.
    EXPECT_EQ(p.panel()->frame().x, 4);
    p.updatePosition({1430, 40, 26, 26});
    // Worked: 1440 - 342 - 4 = 1094.
    EXPECT_EQ(p.panel()->frame().x, 1440 - 342 - 4);
    // With no screens, the fallback screen is 1440 x 900. Above would pass 900, so the panel goes
    // below at 880 - 126 - 8 = 746.
    screens.list.clear();
    p.updatePosition({1430, 880, 26, 26});
    EXPECT_EQ(p.panel()->frame(), (Rect{1440 - 342 - 4, 880 - 134, 342, 126}))
        << "with no screen at all, 1440 x 900 at the origin";
}

TEST_F(PickerTest, PasteLatestHandsOverTheNewestAfter072SecondsAndClosesLater) {
    auto& p = make(4);
    p.openAndPasteLatest(anchor, chat);
    land();
    // Time is virtual. 0.71 s after the scan lands is still before the 0.72 s paste.
    queue.advance(0.71);
    EXPECT_TRUE(selected.isEmpty());
    queue.advance(0.01);
    EXPECT_EQ(selected, QStringList{"Screenshot 0.png"});
    EXPECT_EQ(selectedFor.front(), chat);
    // The panel stays open until 1.35 s after the paste.
    queue.advance(1.34);
    EXPECT_TRUE(p.isVisible());
    queue.advance(0.02); // 1.35 s after the paste
    EXPECT_FALSE(p.isVisible());
    // Ten more seconds bring no second paste.
    queue.advance(10);
    EXPECT_EQ(selected.size(), 1);
}

TEST_F(PickerTest, PasteLatestWithNothingFoundSaysSoAndClosesAfterTwoSeconds) {
    auto& p = make(0);
    // An empty scan still counts as loaded.
    EXPECT_TRUE(p.hasLoadedCache()) << "an empty scan is a stored scan";
    p.openAndPasteLatest(anchor, chat);
    land();
    EXPECT_EQ(p.message(), "No recent screenshots found on Desktop");
    // With nothing found, the message stays up for 2 s.
    queue.advance(1.99);
    EXPECT_TRUE(p.isVisible());
    queue.advance(0.01);
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(PickerTest, BeforeTheFirstScanLandsThePanelSaysItIsLoading) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The scanner blocks until released, so the first scan has not landed when open runs.
    picker = std::make_unique<RecentImagePickerWindowController>(
        queue, screens, paths, ui::Animator(ui::Animator::Instant),
        [released](const QStringList&, const ProcessCancellation&) {
            released.wait();
            return makeItems(2);
        });
    picker->open(anchor, chat);
    EXPECT_EQ(picker->message(), "Loading recent Desktop images...");
    EXPECT_TRUE(picker->thumbnails().isEmpty());
    release.set_value();
    land();
    // The loading message is cleared once the scan lands.
    EXPECT_EQ(picker->message(), "");
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(PickerTest, AClickBeforeTheAutomaticPasteWinsAndOpenDropsThePendingPaste) {
    auto& p = make(4);
    p.openAndPasteLatest(anchor, chat);
    land();
    queue.advance(0.3);
    auto* second = p.thumbnails()[1];
    // onClick is called directly, with the view's own item, as a click on the view does.
    second->onClick(second->item());
    EXPECT_EQ(selected, QStringList{"Screenshot 1.png"});
    // The target is still chat, although closing forgets the target.
    EXPECT_EQ(selectedFor.front(), chat) << "the target read before closing";
    EXPECT_FALSE(p.isVisible());
    queue.advance(5);
    EXPECT_EQ(selected.size(), 1) << "the automatic paste never happens";

    p.openAndPasteLatest(anchor, chat);
    land();
    queue.advance(0.5);
    // A plain open during the pending paste cancels both the paste and the later automatic close.
    p.open(anchor, chat);
    land();
    queue.advance(5);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_TRUE(p.isVisible()) << "browsing stays open";
}

TEST_F(PickerTest, ACompletedDragClosesThePanel) {
    auto& p = make(2);
    p.open(anchor, chat);
    land();
    // A completed drag closes the panel without selecting anything.
    p.thumbnails()[0]->onDragCompleted();
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(selected.isEmpty());
}
