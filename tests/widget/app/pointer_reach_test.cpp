// Every enabled control of every window and panel, reached the way a user reaches it: the
// window's own hit test at the control's centre must land on the control (or inside it).
// A view laid over a control, or a parent that hides its children from the pointer, fails here.
#include "FakeAppServices.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "onboarding/OnboardingWindowController.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillButton.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "screenshots/CarouselArrowButton.h"
#include "screenshots/RecentImagePickerWindowController.h"
#include "screenshots/RecentImageThumbnailView.h"
#include "settings/ModelSettingsWindowController.h"
#include "ui/Animator.h"
#include "ui/FloatingPanel.h"
#include "widgets/UserPointer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QScrollArea>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

bool isControl(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<PillButton*>(w) || qobject_cast<CarouselArrowButton*>(w) ||
           qobject_cast<RecentImageThumbnailView*>(w);
}

// The enabled controls of `window` on its shown pages.
QList<QWidget*> enabledControls(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (isControl(w) && w->isEnabled() && w->isVisibleTo(window))
            controls << w;
    return controls;
}

// Scrolls a control of a scrolled list into view, as the user would before clicking it.
void scrollTo(QWidget* control) {
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
        if (auto* list = qobject_cast<QScrollArea*>(up))
            list->ensureWidgetVisible(control);
}

class PointerReach : public testing::Test, protected test::FakeAppServices {
protected:
    PointerReach() {
        // Nothing granted yet: every permission row offers its button.
        authorization.microphone = AuthorizationStatus::notDetermined;
        authorization.speech = AuthorizationStatus::notDetermined;
        keyEvents.mayFilter = false;
        storage = std::make_unique<ModelStorage>(paths, &recognizers);
    }
    // Checks every enabled control of the window; returns how many there were.
    int checkAll(const char* window, QWidget* top) {
        SCOPED_TRACE(window);
        EXPECT_TRUE(top->isVisible()) << window << " is not shown";
        const QList<QWidget*> controls = enabledControls(top);
        for (QWidget* control : controls) {
            scrollTo(control);
            EXPECT_TRUE(test::reachesByPointer(control)) << window;
        }
        return int(controls.size());
    }

    std::unique_ptr<ModelStorage> storage;
    ui::Animator animator{ui::Animator::Instant};
};

} // namespace

TEST_F(PointerReach, EveryEnabledControlOfEveryWindowIsWhereThePointerLands) {
    struct Row {
        const char* window;
        int atLeast; // the controls the window has at the least, so an empty list fails
        std::function<int()> check;
    };
    const std::vector<Row> rows = {
        {"main window", 8,
         [&] {
             MainWindowController main(
                 {queue, workspace, authorization, keyEvents, screens, *storage}, animator,
                 ModelPreferences::defaultModel());
             main.show();
             // Show Floating Pill, the four permission buttons, the model pop-up, Manage, Test
             // Model and the login switch.
             return checkAll("main window", main.window());
         }},
        {"onboarding, page by page", 8,
         [&] {
             OnboardingWindowController onboarding(
                 {queue, defaults, authorization, keyEvents, workspace, screens,
                  [](QString*) { return true; }, "/home/u/.local/bin/quorvane", "/home/u/.local"},
                 animator, true);
             onboarding.show();
             int n = 0;
             for (int page = 0; page < onboarding.pages().size(); ++page) {
                 onboarding.showPage(page, false);
                 n += checkAll("onboarding", onboarding.window());
             }
             return n;
         }},
        {"pill", 4,
         [&] {
             PillWindowController pill(queue, screens, animator, ModelPreferences::defaultModel());
             pill.show();
             return checkAll("pill", pill.window());
         }},
        {"history", 3,
         [&] {
             HistoryWindowController history(queue, screens, pasteboard);
             for (const char* text : {"first", "second", "third"})
                 history.finalizeLive(text);
             history.updatePosition({600, 40, 290, 44});
             history.open();
             return checkAll("history", history.panel());
         }},
        {"screenshot picker", 4,
         [&] {
             RecentImagePickerWindowController picker(
                 queue, screens, paths, animator,
                 [](const QStringList&, const ProcessCancellation&) {
                     RecentImagePickerWindowController::Items items;
                     for (int i = 0; i < 5; ++i) {
                         QImage image(220, 124, QImage::Format_RGB32);
                         image.fill(QColor::fromHsv(i * 50, 160, 200));
                         items.push_back(
                             {QUrl::fromLocalFile(QString("/tmp/Screenshot %1.png").arg(i)), image,
                              qint64(100 - i)});
                     }
                     return items;
                 });
             EXPECT_TRUE(queue.pumpUntil([&] { return !picker.isRefreshing(); }));
             picker.open({600, 40, 26, 26}, std::nullopt);
             EXPECT_TRUE(queue.pumpUntil([&] { return !picker.isRefreshing(); }));
             return checkAll("screenshot picker", picker.panel());
         }},
        {"model settings panel", 8, // the eight Whisper models' "Download"
         [&] {
             ModelSettingsWindowController models({queue, screens, downloader, runner, *storage},
                                                  animator, ModelPreferences::defaultModel());
             models.open({600, 300, 80, 24}, ModelPreferences::defaultModel());
             return checkAll("model settings panel", models.panel());
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.window);
        EXPECT_GE(r.check(), r.atLeast) << r.window;
    }
}
