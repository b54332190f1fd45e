/*
 * Builds the fixed-size main window and fills it with blocks: a background glow, the header with
 * icon and version badge, a ready card showing the dictation keys, the workflow steps,
 * system-access rows with Grant buttons, the speech-model controls and a status bar. Each block is
 * a BlockView placed at a fixed frame and recorded with track, in build order, together with its
 * resting frame. Buttons and the model popup reach the controller's callbacks or member functions
 * through a QPointer, so a click after the controller is gone does nothing. eventFilter turns a
 * left press on the window's background into a system move.
 */
#include "mainwindow/MainWindowController.h"

#include "mainwindow/BlockView.h"
#include "mainwindow/CardView.h"
#include "mainwindow/GradientView.h"
#include "mainwindow/KeyCapView.h"
#include "mainwindow/LoginSwitch.h"
#include "mainwindow/SymbolView.h"
#include "platform/ProgramVersion.h"
#include "platform/Screens.h"
#include "platform/Words.h"
#include "ui/AppWindow.h"
#include "ui/Colors.h"
#include "ui/DarkControls.h"
#include "ui/MainButton.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quorvane {

namespace c = ui::colors;

namespace {

const QColor kBackground = ui::rgb(0.055, 0.055, 0.07);
const QColor kTextDim = c::white(0.48);

// Places any widget at the given frame and returns it with its own type, so creating, placing and
// further setup can chain in one expression.
template <typename View> View* placed(View* view, const Rect& frame) {
    ui::placeView(view, frame);
    return view;
}

// Creates, styles and places a label in one call, and returns it so callers can still set
// alignment.
ui::TextLabel* label(QWidget* parent, const Rect& frame, const QString& text, double size,
                     QFont::Weight weight, const QColor& color) {
    auto* l = new ui::TextLabel(parent);
    l->setText(text);
    l->setFontStyle(ui::FontStyle::system(size, weight));
    l->setColor(color);
    return placed(l, frame);
}

// A border is set only when its colour has some alpha. The default transparent border leaves the
// box unoutlined, as with the 1-high divider in addBackground.
ui::RoundedBackground* roundedBox(QWidget* parent, const Rect& frame, double radius,
                                  const QColor& fill, const QColor& border = Qt::transparent) {
    auto* box = new ui::RoundedBackground(parent);
    box->setCornerRadius(radius);
    box->setFillColor(fill);
    if (border.alpha() > 0) {
        box->setBorderWidth(1);
        box->setBorderColor(border);
    }
    return placed(box, frame);
}

// Key caps are always 30 high at y 0 of their parent; only x and width vary.
void keyCap(QWidget* parent, const QString& text, double x, double width) {
    placed(new KeyCapView(text, parent), {x, 0, width, 30});
}

// A section heading in capitals.
void heading(QWidget* parent, const Rect& frame, const QString& text) {
    label(parent, frame, text.toUpper(), 11, QFont::DemiBold, c::white(0.36));
}

} // namespace

// setupWindow must run before setupUI, which fills the window it creates and ends with a first
// refreshPermissions.
MainWindowController::MainWindowController(Services services, const ui::Animator& animator,
                                           const STTModel& selectedModel, HotkeyNames hotkeys,
                                           QObject* parent)
    : QObject(parent)
    , s_(services)
    , animator_(animator)
    , selectedModel_(selectedModel)
    , hotkeys_(std::move(hotkeys)) {
    setupWindow();
    setupUI();
    startPermissionRefresh();
}

// Pending timers are cancelled before the window and its views are deleted, so none can fire
// afterwards.
MainWindowController::~MainWindowController() {
    refreshTimer_.cancel();
    for (TimerHandle& t : entranceTimers_)
        t.cancel();
    delete window_.data();
}

// Embeds the toggle hotkey's label; with "Ctrl+Shift+Space" this reads "Ready - press
// Ctrl+Shift+Space to dictate".
QString MainWindowController::idleStatusText() const {
    return QStringLiteral("Ready - press ") + hotkeys_.toggle + QStringLiteral(" to dictate");
}

QString MainWindowController::readyStatusText() const {
    return QStringLiteral("Ready - press ") + hotkeys_.toggle +
           QStringLiteral(" to start dictating");
}

void MainWindowController::setupWindow() {
    // The filter: dragging the background moves the window.
    window_ = ui::makeAppWindow(QStringLiteral("quorvane-main-window"), W, H, kBackground,
                                s_.screens, this);
}

// Every top-level section sits in a BlockView so its opacity can be faded as one unit.
BlockView* MainWindowController::block(QWidget* parent, const Rect& frame) {
    auto* view = new BlockView(parent);
    return placed(view, frame);
}

// Records the view in animation order and stores its frame as placed now. restingFrame later
// returns that frame as the view's resting position.
void MainWindowController::track(BlockView* view) {
    animatedViews_.append(view);
    animationFrames_.insert(view, ui::viewFrame(view));
}

// A view that was never passed to track yields a default-constructed Rect.
Rect MainWindowController::restingFrame(const QWidget* view) const {
    return animationFrames_.value(view);
}

// refreshPermissions runs last because the rows it works on are only filled by buildAccessCard.
void MainWindowController::setupUI() {
    QWidget* content = window_;
    addBackground(content);
    buildHeader(content);
    buildReadyCard(content);
    buildWorkflowCard(content);
    buildAccessCard(content);
    buildModelCard(content);
    buildStatusBar(content);
    refreshPermissions();
}

void MainWindowController::addBackground(QWidget* content) {
    // An accent glow fades through a dark translucent tint to nothing. It runs from near the
    // top-left to near the bottom-right, in unit coordinates with y up.
    const QGradientStops stops = {
        {0, c::accent(0.2)}, {0.46, ui::rgb(0.12, 0.1, 0.18, 0.35)}, {1, Qt::transparent}};
    placed(new GradientView(stops, {0.15, 1}, {0.85, 0}, 0, content), {0, 390, W, 260});
    // A 1-high divider line across the content width.
    roundedBox(content, {pad, 522, 704, 1}, 0, c::white(0.065));
}

void MainWindowController::buildHeader(QWidget* content) {
    BlockView* header = block(content, {pad, 542, 704, 68});
    track(header);
    // The app icon: an accent gradient tile with the microphone.
    auto* icon = placed(new GradientView({{0, c::accent()}, {1, c::accentLight()}}, {0.1, 0.05},
                                         {1, 1}, 14, header),
                        {0, 10, 46, 46});
    placed(new SymbolView(MainSymbol::microphone, Qt::white, QFont::Bold, icon), {13, 13, 22, 22});
    label(header, {62, 35, 240, 32}, QStringLiteral("Quorvane"), 28, QFont::Bold, Qt::white);
    label(header, {64, 14, 430, 18}, QStringLiteral("Private dictation, screenshots, zero cloud."),
          13, QFont::Medium, kTextDim);
    // The version badge, its right edge at the block's.
    const QString version = QLatin1Char('v') + programVersion();
    // The badge width is estimated at 8 per character plus 20 of padding. A 6-character version
    // string gives 68, so the badge starts at x 636.
    const double badgeW = 8 * version.size() + 20;
    auto* badge =
        roundedBox(header, {704 - badgeW, 34, badgeW, 24}, 12, c::accent(0.18), c::accent(0.36));
    label(badge, {0, 4, badgeW, 16}, version, 11, QFont::DemiBold, c::accentLight())
        ->setAlignment(Qt::AlignHCenter);
}

void MainWindowController::buildReadyCard(QWidget* content) {
    BlockView* holder = block(content, {pad, 398, 704, 112});
    track(holder);
    auto* card = placed(new CardView(true, holder), {0, 0, 704, 112});
    label(card, {26, 80, 412, 16}, QStringLiteral("READY"), 11, QFont::DemiBold,
          c::accentLight(0.92));
    label(card, {26, 48, 412, 30},
          QStringLiteral("Press ") + hotkeys_.toggle + QStringLiteral(" to dictate."), 23,
          QFont::Bold, Qt::white);
    label(card, {26, 25, 412, 18},
          QStringLiteral("Speak naturally. Press again to paste. Press ") + hotkeys_.screenshot +
              QStringLiteral(" for the latest screenshot."),
          13, QFont::Normal, c::white(0.5));
    auto* box = roundedBox(card, {452, 18, 226, 76}, 16, c::white(0.045), c::white(0.075));
    // One cap a key of the dictation hotkey, joined by "+", centred in the box.
    const QStringList parts = hotkeys_.toggle.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    QList<double> widths;
    double keysW = 0;
    for (const QString& part : parts) {
        // Space is wide: 88 in a two-key chord and 60 with more keys. Other caps get 8 per
        // character plus 8, with a minimum of 30. For "Ctrl+Shift+Space" that gives widths of 40,
        // 48 and 60.
        const double w = part == QLatin1String("Space") ? (parts.size() > 2 ? 60 : 88)
                                                        : std::max(30.0, 8.0 * part.size() + 8);
        widths << w;
        // Every key but the first also adds a 30 gap for the "+". For "Ctrl+Shift+Space" the total
        // is 40 + 78 + 90 = 208.
        keysW += w + (widths.size() > 1 ? 30 : 0);
    }
    // Centres the key row in the 226-wide box; for example, 208 wide gives x 9, and "Super+Space"
    // (48 + 118 = 166) gives x 30.
    auto* keys = placed(new QWidget(box), {(226 - keysW) / 2, 42, keysW, 30});
    double x = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // The "+" is drawn inside the 30 gap before each cap but the first, and x then skips
            // past the gap.
            label(keys, {x + 10, 7, 14, 16}, QStringLiteral("+"), 12, QFont::DemiBold,
                  c::white(0.38))
                ->setAlignment(Qt::AlignHCenter);
            x += 30;
        }
        keyCap(keys, parts[i], x, widths[i]);
        x += widths[i];
    }
    showPillButton_ = placed(new MainButton(QStringLiteral("Show Floating Pill"),
                                            {c::accent(), Qt::transparent, 12,
                                             ui::FontStyle::system(13, QFont::DemiBold), Qt::white},
                                            box),
                             {20, 8, 186, 34});
    // The QPointer lets a late click find the controller gone and do nothing. A callback that was
    // never set is skipped as well.
    QPointer<MainWindowController> self(this);
    connect(showPillButton_, &QAbstractButton::clicked, this, [self] {
        if (self && self->onShowFloatingPill)
            self->onShowFloatingPill();
    });
}

void MainWindowController::buildWorkflowCard(QWidget* content) {
    BlockView* holder = block(content, {pad, 204, 360, 184});
    track(holder);
    auto* card = placed(new CardView(false, holder), {0, 0, 360, 184});
    heading(card, {24, 146, 312, 16}, QStringLiteral("Workflow"));
    struct Step {
        const char* number;
        MainSymbol symbol;
        QString title;
        QString line;
    };
    const QString hotkey = hotkeys_.toggle;
    const Step steps[] = {
        {"1", MainSymbol::cursorClick, QStringLiteral("Click where text should go"),
         QStringLiteral("Put your cursor in any app, chat, browser, or doc.")},
        {"2", MainSymbol::microphone,
         QStringLiteral("Press ") + hotkey + QStringLiteral(" and speak"),
         QStringLiteral("Talk naturally. Quorvane listens until you press again.")},
        {"3", MainSymbol::clipboard,
         QStringLiteral("Press ") + hotkey + QStringLiteral(" again to paste"),
         QStringLiteral("Your transcript lands in the focused text field.")},
    };
    // One y per step, 40 apart, matching the three entries of steps and the loop count.
    const double ys[] = {98, 58, 18};
    for (int i = 0; i < 3; ++i) {
        auto* row = roundedBox(card, {16, ys[i], 328, 34}, 10, c::white(0.026));
        auto* cap = placed(new QWidget(row), {8, 2, 26, 30});
        // The step number is drawn as a key cap.
        keyCap(cap, QString::fromLatin1(steps[i].number), 0, 26);
        placed(new SymbolView(steps[i].symbol, c::accentLight(0.88), QFont::DemiBold, row),
               {46, 9, 15, 15});
        label(row, {70, 17, 256, 16}, steps[i].title, 12, QFont::DemiBold, c::white(0.9));
        label(row, {70, 4, 256, 14}, steps[i].line, 9.8, QFont::Normal, c::white(0.38));
    }
}

void MainWindowController::buildAccessCard(QWidget* content) {
    BlockView* holder = block(content, {404, 204, 328, 184});
    track(holder);
    auto* card = placed(new CardView(false, holder), {0, 0, 328, 184});
    heading(card, {24, 146, 280, 16}, QStringLiteral("System Access"));
    // ys, rows_ and actions are all indexed by int(kind). Each kind's value therefore selects its
    // row position, its widgets and its button's action.
    const double ys[] = {112, 78, 44, 10};
    QPointer<MainWindowController> self(this);
    // Pointers to member functions in permission-kind order: the Grant button of kind i calls
    // actions[i].
    const std::array<void (MainWindowController::*)(), 4> actions = {
        &MainWindowController::requestMicrophoneAccess, &MainWindowController::requestSpeechAccess,
        &MainWindowController::requestAccessibilityAccess, &MainWindowController::fixHotkeysAccess};
    for (PermissionKind kind : allPermissionKinds) {
        const int i = int(kind);
        auto* row = placed(new QWidget(card), {18, ys[i], 292, 30});
        PermissionRow& r = rows_[size_t(i)];
        r.symbol =
            placed(new SymbolView(permissionSymbol(kind), c::white(0.46), QFont::Medium, row),
                   {0, 7, 15, 15});
        r.symbol->setAccessibleDescription(permissionName(kind));
        label(row, {26, 5, 120, 18}, permissionName(kind), 12.5, QFont::Medium, c::white(0.72));
        // Starts as a grey dot with a "..." label, as placeholders until the permissions are
        // refreshed.
        r.dot = roundedBox(row, {154, 11, 8, 8}, 4, c::systemGray());
        r.label = label(row, {166, 5, 56, 18}, QStringLiteral("..."), 11.5, QFont::DemiBold,
                        c::white(0.48));
        r.label->setAlignment(Qt::AlignRight);
        r.button =
            placed(new MainButton(QStringLiteral("Grant"),
                                  {c::accent(0.18), c::accent(0.3), 9,
                                   ui::FontStyle::system(10.5, QFont::DemiBold), c::accentLight()},
                                  row),
                   {234, 3, 58, 24});
        const auto action = actions[size_t(i)];
        // The captured member pointer is called on the controller only while the QPointer still
        // points at it.
        connect(r.button, &QAbstractButton::clicked, this, [self, action] {
            if (self)
                (self.data()->*action)();
        });
    }
}

void MainWindowController::buildModelCard(QWidget* content) {
    BlockView* holder = block(content, {pad, 66, 704, 126});
    track(holder);
    auto* card = placed(new CardView(false, holder), {0, 0, 704, 126});
    heading(card, {24, 92, 656, 16}, QStringLiteral("Speech Model"));
    label(card, {24, 67, 120, 18}, QStringLiteral("Active model"), 12.5, QFont::DemiBold,
          c::white(0.76));

    modelPopup_ = placed(new QComboBox(card), {24, 31, 412, 34});
    modelPopup_->setFont(ui::FontStyle::system(13.5, QFont::Medium).toFont());
    ui::makeDarkComboBox(modelPopup_, 12, 12);
    QPointer<MainWindowController> self(this);
    // QComboBox::activated is emitted only for a choice the user makes. Filling the list or
    // changing the index in code, as reloadModelPopup below may do, does not call modelChanged.
    connect(modelPopup_, QOverload<int>::of(&QComboBox::activated), this, [self] {
        if (self)
            self->modelChanged();
    });
    reloadModelPopup();

    manageModelsButton_ =
        placed(new MainButton(QStringLiteral("Manage"),
                              {c::white(0.06), c::white(0.1), 10,
                               ui::FontStyle::system(12, QFont::DemiBold), c::white(0.72)},
                              card),
               {450, 33, 92, 30});
    connect(manageModelsButton_, &QAbstractButton::clicked, this, [self] {
        if (self && self->onManageModels)
            self->onManageModels();
    });
    testModelButton_ =
        placed(new MainButton(QStringLiteral("Test Model"),
                              {c::accent(), Qt::transparent, 12,
                               ui::FontStyle::system(13, QFont::DemiBold), Qt::white},
                              card),
               {552, 33, 116, 34});
    connect(testModelButton_, &QAbstractButton::clicked, this, [self] {
        if (self && self->onTestSelectedModel)
            self->onTestSelectedModel();
    });
    modelTestStatusLabel_ =
        label(card, {24, 11, 656, 16},
              QStringLiteral("Choose the model here. Manage downloads local models; Test Model "
                             "verifies runtime, files, and transcription."),
              11.2, QFont::Normal, c::white(0.38));
    label(card, {528, 92, 112, 16}, QStringLiteral("Launch at login"), 11, QFont::Medium,
          c::white(0.42));
    launchAtLoginToggle_ = placed(new LoginSwitch(card), {640, 87, 42, 24});
    // The switch starts from launchAtLoginEnabled_. Because it is checkable, its checked state has
    // already flipped when clicked reaches launchAtLoginChanged.
    launchAtLoginToggle_->setChecked(launchAtLoginEnabled_);
    connect(launchAtLoginToggle_, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->launchAtLoginChanged();
    });
}

void MainWindowController::buildStatusBar(QWidget* content) {
    BlockView* bar = block(content, {pad, 24, 704, 26});
    track(bar);
    // A green dot beside the status text, which starts as the idle text.
    roundedBox(bar, {0, 10, 8, 8}, 4, c::systemGreen());
    statusLabel_ =
        label(bar, {18, 3, 686, 20}, idleStatusText(), 12.5, QFont::Medium, c::white(0.42));
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    // windowHandle() is null until the native window exists, so presses before that fall through
    // to the default handling.
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    // Presses nothing else took reach the window itself: the background moves the window.
    if (watched == window_ && event->type() == QEvent::MouseButtonPress && handle &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The press is handed to the window system, which moves the window itself. The event is
        // consumed so no other handler sees it.
        handle->startSystemMove();
        return true;
    }
    // Other events, and events for other watched objects, get the default handling.
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
