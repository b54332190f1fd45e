/*
 * Shared scaffolding for the main-window tests: a gtest printer for QString, a colour comparison
 * that allows a small error, and a fixture that owns every fake service and builds a
 * MainWindowController over them. The fakes are members declared before the controller, and make()
 * builds storage and the window from them, so a test that changes a fake and wants construction to
 * see the change calls make() again. Each controller callback only appends to a vector or bumps a
 * counter, which the tests then read. click() shows the window if needed and then clicks where the
 * control is drawn, so the control has to be reachable on screen.
 */
#pragma once

#include "FakeAuthorization.h"
#include "FakeKeyEvents.h"
#include "FakeMainQueue.h"
#include "FakePaths.h"
#include "FakeScreens.h"
#include "FakeSpeechRecognizer.h"
#include "FakeWorkspace.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "ui/Animator.h"
#include "ui/MainButton.h"
#include "ui/TextLabel.h"
#include "widgets/UserPointer.h"

#include <QColor>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Defined inside Qt's namespace so that gtest finds it by argument-dependent lookup and prints
// QString values as quoted text in failure messages, not as raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quorvane::test {

// Colours compared channel by channel, to a 16-bit step.
inline ::testing::AssertionResult sameColor(const QColor& actual, const QColor& expected) {
    // d is the largest difference over the four channels, each in 0..1; for example red 0.500
    // against 0.501 with the other channels equal gives d = 0.001.
    const double d = std::max({std::abs(actual.redF() - expected.redF()),
                               std::abs(actual.greenF() - expected.greenF()),
                               std::abs(actual.blueF() - expected.blueF()),
                               std::abs(actual.alphaF() - expected.alphaF())});
    // The 0.002 bound lets through the rounding of a colour stored at 8 or 16 bits per channel:
    // 0.500 against 0.501 passes and 0.500 against 0.503 fails.
    if (d < 0.002)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rgba(" << actual.redF() << ", " << actual.greenF() << ", " << actual.blueF() << ", "
           << actual.alphaF() << ") is not rgba(" << expected.redF() << ", " << expected.greenF()
           << ", " << expected.blueF() << ", " << expected.alphaF() << ")";
}

// A main window on one 1440 x 900 screen, with instant animations and virtual time, the
// built-in English recognizer present, and every permission granted unless a test says not.
class MainWindowFixture : public ::testing::Test {
protected:
    // Added in the constructor, ahead of SetUp, so every make() call, including the first, builds
    // storage over a factory that already has en-US.
    MainWindowFixture() { recognizers.add("en-US"); }

    void SetUp() override { make(); }

    void make() {
        // The old controller is destroyed first because it was built over the old storage, which
        // the next line replaces.
        window.reset();
        storage = std::make_unique<ModelStorage>(paths, &recognizers);
        window = std::make_unique<MainWindowController>(
            MainWindowController::Services{queue, workspace, authorization, keyEvents, screens,
                                           *storage},
            animator, ModelPreferences::defaultModel());
        // The hooks are set after construction, so anything the controller reports while it is
        // being built does not reach these vectors.
        window->onModelChange = [this](const STTModel& m) { changes.push_back(m.id()); };
        window->onLaunchAtLoginChange = [this](bool on) { loginChanges.push_back(on); };
        window->onShowFloatingPill = [this] { ++pillRequests; };
        window->onTestSelectedModel = [this] { ++testRequests; };
    }

    // Clicks a control where it shows in the window, as the user does; shows the window first.
    ::testing::AssertionResult click(QWidget* control) {
        // clickAsUser goes by where the control shows on screen, which needs a visible window.
        if (!window->window()->isVisible())
            window->window()->show();
        return clickAsUser(control);
    }

    QString status() const { return window->statusLabel()->text(); }
    QColor statusColor() const { return window->statusLabel()->color(); }

    FakeMainQueue queue;
    FakeWorkspace workspace;
    FakeAuthorization authorization;
    FakeKeyEvents keyEvents;
    FakeScreens screens = FakeScreens::single(1440, 900);
    FakePaths paths;
    FakeSpeechRecognizerFactory recognizers;
    std::unique_ptr<ModelStorage> storage;
    ui::Animator animator{ui::Animator::Instant};
    std::unique_ptr<MainWindowController> window;
    std::vector<QString> changes;
    std::vector<bool> loginChanges;
    int pillRequests = 0, testRequests = 0;
};

} // namespace quorvane::test
