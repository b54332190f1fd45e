#pragma once

#include "platform/BackgroundWork.h"
#include "platform/MainQueue.h"
#include "platform/Words.h"
#include "ui/WindowActivation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

namespace quorvane {

class Authorization;
class KeyEvents;
class MainButton;
class Screens;
class SymbolView;
class UserDefaults;
class Workspace;
namespace ui {
class Animator;
class RoundedBackground;
} // namespace ui

// One chevron of the move page's arrow; its opacity is plain data.
class ChevronView : public QWidget {
    Q_OBJECT
public:
    explicit ChevronView(QWidget* parent = nullptr);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_ = 0;
};

// The first-run window: an optional "Move to Applications" page (install for this user), a
// welcome page, the permissions page with its live rows, and the how-to page, with a row of
// dots. Closing it by any means stores "onboardingComplete" and calls onComplete once.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr double W = 520;
    static constexpr double H = 600;
    static constexpr double pad = 44;
    static constexpr double fadeDuration = 0.3;
    static constexpr double permissionPollInterval = 1.0;
    static constexpr double chevronInterval = 0.18;
    static constexpr double relaunchQuitDelay = 0.6;

    // Installs the running program for this user; blocking, called off the main thread; false
    // with the reason in `error`.
    using Install = std::function<bool(QString* error)>;

    // What the window reads and asks; every service must outlive the controller.
    struct Services {
        MainQueue& queue;
        UserDefaults& userDefaults;
        Authorization& authorization;
        KeyEvents& keyEvents;
        Workspace& workspace;
        const Screens& screens;
        Install install;             // the move page's copy
        QString installedExecutable; // what "Relaunch Quorvane" starts
        QString installParent;       // opened in the file manager when the copy fails
        HotkeyNames hotkeys;         // the hotkeys the how-to page names
    };

    // Builds the window hidden with its pages and shows page 0 without animation.
    OnboardingWindowController(Services services, const ui::Animator& animator,
                               bool needsMoveToApps, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    std::function<void()> onComplete; // at most once, when the window closes
    std::function<void()> onQuit;     // "Relaunch Quorvane": quit this copy

    // Brings the window forward with the focus.
    void show();
    // Shows page `index` (fading over 0.3 s when animated); an index out of range does nothing.
    void showPage(int index, bool animated);

    // Button actions.
    void nextPage();
    void skipMoveToApps();
    void finish();
    void grantMic();
    void grantSpeech();
    void grantAccess();
    void doMoveToApplications();
    void relaunchFromApplications();
    // Reads the three permissions and restyles their rows.
    void refreshPermissions();

    // Views and state, for the application and for tests.
    QWidget* window() const { return window_; }
    const QList<QWidget*>& pages() const { return pages_; }
    const QList<ui::RoundedBackground*>& pageDots() const { return pageDots_; }
    int currentPage() const { return currentPage_; }
    bool needsMoveToApps() const { return needsMoveToApps_; }
    int permissionsPageIndex() const { return needsMoveToApps_ ? 2 : 1; }
    bool isPermissionPollRunning() const { return permTimer_.isActive(); }
    bool isChevronAnimationRunning() const { return moveArrowTimer_.isActive(); }
    const QList<ChevronView*>& chevrons() const { return moveArrowLayers_; }
    QLabel* moveStatusLabel() const { return moveStatusLabel_; }
    MainButton* moveButton() const { return moveButton_; }
    MainButton* relaunchButton() const { return relaunchButton_; }
    MainButton* notNowButton() const { return notNowButton_; }
    // The button that leads on from a page: "Move to Applications" (then "Relaunch Quorvane"),
    // "Get Started", "Continue", "Start Using Quorvane". It has the focus while its page shows.
    MainButton* mainButton(int page) const;
    bool isMovingToApplications() const { return isMovingToApplications_; }
    // One permission row's views (0 microphone, 1 speech, 2 accessibility).
    struct PermissionRow {
        SymbolView* symbol = nullptr;
        ui::RoundedBackground* dot = nullptr;
        MainButton* button = nullptr;
    };
    const PermissionRow& permissionRow(int index) const { return rows_[index]; }
    // The chevron opacity at tick t for chevron i: a wave travelling left to right.
    static double chevronOpacity(int tick, int index);

private:
    void buildWindow();
    void buildMoveToAppsPage();
    void buildWelcomePage();
    void buildPermissionsPage();
    void buildHowToPage();
    void buildDots();
    QWidget* addPage();
    MainButton* accentButton(QWidget* page, const QString& title, double width, double x, double y,
                             void (OnboardingWindowController::*action)());
    void recolorDots();
    void focusMainButton();
    void setPageAlpha(QWidget* page, double alpha);
    void startArrowAnimation();
    void stopArrowAnimation();
    void startPermissionChecking();
    void stopPermissionChecking();
    void showMoveSuccess();
    void showMoveFailure(const QString& reason);
    void windowWillClose();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Services s_;
    const ui::Animator& animator_;
    QPointer<QWidget> window_;
    QWidget* content_ = nullptr;
    QList<QWidget*> pages_;
    QList<ui::RoundedBackground*> pageDots_;
    int currentPage_ = 0;
    bool needsMoveToApps_ = false;
    PermissionRow rows_[3];
    TimerHandle permTimer_;
    QList<ChevronView*> moveArrowLayers_;
    TimerHandle moveArrowTimer_;
    int chevronTick_ = 0;
    QLabel* moveStatusLabel_ = nullptr;
    MainButton* moveButton_ = nullptr;
    MainButton* relaunchButton_ = nullptr;
    MainButton* notNowButton_ = nullptr;
    QList<MainButton*> pageButtons_; // by page; the move page's is moveButton_
    bool isMovingToApplications_ = false;
    ui::WindowActivation activation_{s_.workspace}; // brings the window to the front
    TimerHandle quitTimer_;
    BackgroundWork work_;
};

} // namespace quorvane
