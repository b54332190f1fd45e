/*
 * Builds and drives the floating panel that lists the quick model choices, one row per model. Each
 * row shows the name, summary, footprint, speed and accuracy dots, and an action button.
 * buildPanel makes the fixed views once. rebuild restyles everything from the selected model, the
 * runtimes found in storage and the download manager's state; it runs on open, on setSelectedModel
 * while visible, and on every download change. actionFor decides each button's label, colour and
 * kind, and a click recomputes that action before routing to downloadPressed or selectPressed.
 */
#include "settings/ModelSettingsWindowController.h"

#include "downloads/ModelDownloadManager.h"
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "platform/Screens.h"
#include "settings/ModelActionButton.h"
#include "ui/Colors.h"
#include "ui/DarkControls.h"
#include "ui/FloatingPanel.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace quorvane {
namespace {

// The label is created tail-truncated, already shown, and owned by parent.
ui::TextLabel* label(QWidget* parent, const Rect& frame, double size, QFont::Weight weight,
                     const QColor& color, const QString& text = QString()) {
    auto* l = new ui::TextLabel(parent);
    ui::placeView(l, frame);
    l->setFontStyle(ui::FontStyle::system(size, weight));
    l->setColor(color);
    l->setTruncation(ui::TextLabel::Truncation::tail);
    l->setText(text);
    l->show();
    return l;
}

// The box is created already shown, with the given corner radius and fill, and owned by parent.
ui::RoundedBackground* box(QWidget* parent, const Rect& frame, double radius, const QColor& fill) {
    auto* v = new ui::RoundedBackground(parent);
    ui::placeView(v, frame);
    v->setCornerRadius(radius);
    v->setFillColor(fill);
    v->show();
    return v;
}

} // namespace

ModelSettingsWindowController::ModelSettingsWindowController(Services services,
                                                             ui::Animator animator,
                                                             const STTModel& selectedModel,
                                                             QObject* parent)
    : QObject(parent)
    , s_(services)
    , animator_(std::move(animator))
    , selectedModel_(selectedModel)
    , downloads_(std::make_unique<ModelDownloadManager>(s_.queue, s_.downloader, s_.processes,
                                                        s_.storage)) {
    buildPanel();
    QPointer<ModelSettingsWindowController> self(this);
    // The QPointer makes a change reported after the controller is gone do nothing.
    downloads_->onChanged = [self] {
        if (self)
            self->rebuild();
    };
}

ModelSettingsWindowController::~ModelSettingsWindowController() {
    // The callback is cleared first so the manager's teardown cannot call rebuild on a controller
    // that is being destroyed.
    downloads_->onChanged = nullptr;
    downloads_.reset(); // cancels and cleans up a running download
    // The panel is made without a parent, so it is deleted here; if it is already gone, the
    // QPointer yields null and the delete does nothing.
    delete panel_.data();
}

// The footer shows this note whenever the download manager has no status message.
const QString& ModelSettingsWindowController::footerNote() {
    static const QString note = QStringLiteral(
        "Disk is exact when installed; RAM is runtime estimate and varies by audio length.");
    return note;
}

void ModelSettingsWindowController::buildPanel() {
    panel_ = new ui::FloatingPanel({0, 0, panelW, panelH});
    panel_->setWindowTitle(QStringLiteral("Quorvane models"));
    bgView_ = new ui::RoundedBackground;
    bgView_->setCornerRadius(14);
    bgView_->setFillColor(ui::colors::panelDark(0.98));
    bgView_->setBorderWidth(1);
    bgView_->setBorderColor(ui::colors::accent(0.28));
    panel_->setContentView(bgView_);

    // The header labels sit at the largest y values and the footer at y 13, with the list band
    // starting at y 42 between them.
    title_ = label(bgView_, {16, 414, 150, 18}, 13, QFont::DemiBold, ui::colors::white(0.86),
                   QStringLiteral("Speech Model"));
    currentModel_ =
        label(bgView_, {226, 414, 170, 18}, 11.5, QFont::Medium, ui::colors::accentLight(0.9));
    currentModel_->setAlignment(Qt::AlignHCenter);
    runtime_ = label(bgView_, {16, 393, 380, 16}, 11, QFont::Normal, ui::colors::white(0.38));

    list_ = new QScrollArea(bgView_);
    ui::placeView(list_, {16, 42, 380, listH});
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setFocusPolicy(Qt::NoFocus);
    // No background of its own: the rows sit on the panel. A thin scroller, like an overlay.
    ui::makeThinScrollBars(list_);
    document_ = new QWidget;
    list_->setWidget(document_);
    document_->setAutoFillBackground(false); // after setWidget, which turns it on
    list_->show();
    runtime_->raise(); // its line reaches 6 points into the list's top

    footer_ = label(bgView_, {16, 13, 380, 16}, 11, QFont::Normal, ui::colors::white(0.34));
}

// The rows are rebuilt before the panel is shown, so stale rows never appear. The panel then fades
// from alpha 0 to 1 over 0.12 s, and each step checks the QPointer so a panel deleted mid-fade is
// left alone.
void ModelSettingsWindowController::open(const Rect& anchorFrame, const STTModel& selectedModel) {
    anchorFrame_ = anchorFrame;
    selectedModel_ = selectedModel;
    rebuild();
    updatePosition(anchorFrame);
    isVisible_ = true;
    panel_->setAlpha(0);
    panel_->orderFront();
    QPointer<ui::FloatingPanel> panel(panel_);
    animator_.animate(panel_, "alpha", 0.12, ui::Easing::easeInEaseOut, [panel](double t) {
        if (panel)
            panel->setAlpha(t);
    });
}

void ModelSettingsWindowController::close() {
    isVisible_ = false;
    // Stopping the fade keeps later steps from setting the alpha of a hidden panel.
    animator_.stop(panel_, "alpha");
    panel_->orderOut();
}

// Returns whether the panel is visible afterwards.
bool ModelSettingsWindowController::toggle(const Rect& anchorFrame, const STTModel& selectedModel) {
    if (isVisible_) {
        close();
        return false;
    }
    open(anchorFrame, selectedModel);
    return true;
}

void ModelSettingsWindowController::setSelectedModel(const STTModel& model) {
    selectedModel_ = model;
    if (isVisible_)
        rebuild();
}

// The screen is the first one whose frame meets the anchor, then the main screen, then the first
// one listed; with none at all, a 1440×900 area at the origin is used.
void ModelSettingsWindowController::updatePosition(const Rect& anchor) {
    anchorFrame_ = anchor;
    std::optional<ScreenInfo> screen;
    const std::vector<ScreenInfo> all = s_.screens.screens();
    for (const ScreenInfo& candidate : all) {
        if (candidate.frame.intersects(anchor)) {
            screen = candidate;
            break;
        }
    }
    if (!screen)
        screen = s_.screens.mainScreen();
    if (!screen && !all.empty())
        screen = all.front();
    const Rect visible = screen ? screen->visibleFrame : Rect{0, 0, 1440, 900};

    // When the bounds cross, the lower one wins.
    double x = anchor.midX() - panelW / 2;
    x = std::min(x, visible.maxX() - panelW - 4);
    x = std::max(x, visible.minX() + 4);
    // The panel goes 8 past the anchor's maxY, or flips to 8 before its minY when that would cross
    // the visible maxY less 4.
    double y = anchor.maxY() + 8;
    if (y + panelH > visible.maxY() - 4)
        y = anchor.minY() - panelH - 8;
    y = std::min(y, visible.maxY() - panelH - 4);
    y = std::max(y, visible.minY() + 4);
    panel_->setFrame({x, y, panelW, panelH});
}

// allFound may be null. The line reads like "Whisper ready / Parakeet missing / Voxtral ready".
QString ModelSettingsWindowController::runtimeLine(const ModelStorage& storage, bool* allFound) {
    const bool whisper = WhisperRuntime::isAvailable(storage);
    const bool parakeet = ParakeetRuntime::executableURL(storage).has_value();
    const bool voxtral = VoxtralRuntime::executableURL(storage).has_value();
    if (allFound)
        *allFound = whisper && parakeet && voxtral;
    auto part = [](const char* name, bool found) {
        return QLatin1String(name) +
               (found ? QStringLiteral(" ready") : QStringLiteral(" missing"));
    };
    return part("Whisper", whisper) + QStringLiteral(" / ") + part("Parakeet", parakeet) +
           QStringLiteral(" / ") + part("Voxtral", voxtral);
}

// The first matching case wins. The model being downloaded shows its percentage, truncated, so
// progress 0.374 gives "37%". Next comes the selected model. A model that needs a download gets
// "Download", except an external-downloader model whose runtime is absent. Installed models with
// their runtime get "Use" when available and "Unavailable" when not. Anything else gets "Runtime",
// with the install hint as its tooltip. Only the download and select kinds enable the button.
ModelAction ModelSettingsWindowController::actionFor(const STTModel& model,
                                                     const STTModel& selected,
                                                     const std::optional<STTModel>& downloading,
                                                     double progress, const ModelStorage& storage) {
    using Kind = ModelAction::Kind;
    if (downloading && *downloading == model)
        return {QString::number(int(progress * 100)) + QLatin1Char('%'),
                Kind::none,
                ui::colors::accent(0.42),
                {}};
    if (model == selected)
        return {QStringLiteral("Selected"), Kind::none, ui::colors::accent(0.36), {}};
    const bool needsDownload = model.needsDownload(storage);
    const bool runtime = model.isRuntimeAvailable(storage);
    if (needsDownload && (!model.isExternalDownloaderModel() || runtime))
        return {QStringLiteral("Download"), Kind::download, ui::colors::accent(), {}};
    if (!needsDownload && runtime && model.isAvailable(storage))
        return {QStringLiteral("Use"), Kind::select, ui::colors::accent(), {}};
    if (!needsDownload && runtime)
        return {QStringLiteral("Unavailable"), Kind::none, ui::colors::white(0.08), {}};
    return {QStringLiteral("Runtime"), Kind::none, ui::colors::systemYellow(0.3),
            model.runtimeInstallHint()};
}

void ModelSettingsWindowController::rebuild() {
    currentModel_->setText(QStringLiteral("Using ") + selectedModel_.shortName());
    bool allFound = false;
    runtime_->setText(runtimeLine(s_.storage, &allFound));
    runtime_->setColor(allFound ? ui::colors::white(0.38) : ui::colors::systemYellow());
    runtime_->setToolTip(WhisperRuntime::installHint() + QStringLiteral(". ") +
                         ParakeetRuntime::installHint() + QStringLiteral(". ") +
                         VoxtralRuntime::installHint() + QStringLiteral("."));

    // The rows are made once and then restyled in place: a download's progress restyles them
    // many times a second, and a button made anew would lose a press the user began on the old.
    const QList<STTModel>& models = quickModelChoices();
    // Rows are remade only when the model count changes. Old rows are hidden at once but deleted
    // through deleteLater, so a row whose button is still delivering a signal is not destroyed
    // under it.
    if (rows_.size() != models.size()) {
        for (const ModelRowViews& row : rows_) {
            row.row->hide();
            row.row->deleteLater();
        }
        rows_.clear();
        // Subtracting 8 drops the gap after the last row, and the listH floor keeps a short list
        // starting at the top of the visible band.
        const double documentH = std::max(rowPitch * double(models.size()) - 8, listH);
        document_->setFixedSize(int(documentW), int(documentH));
        for (int i = 0; i < models.size(); ++i)
            modelRow(models[i], {0, documentH - rowH - rowPitch * i, documentW, rowH});
    }
    // Indexing rows_ by model position holds because modelRow appends rows in model order.
    for (int i = 0; i < models.size(); ++i)
        styleRow(rows_[i], models[i]);

    const std::optional<QString>& message = downloads_->statusMessage();
    // A status message from the download manager replaces the note and turns the footer yellow.
    footer_->setText(message.value_or(footerNote()));
    footer_->setColor(message ? ui::colors::systemYellow() : ui::colors::white(0.34));
}

void ModelSettingsWindowController::modelRow(const STTModel& model, const Rect& frame) {
    ModelRowViews views;
    // The button click later looks the model up again by this id, not by the row's position.
    views.modelID = model.id();
    views.row = box(document_, frame, 10, ui::colors::white(0.045));
    views.row->setBorderWidth(1);
    const double w = frame.width;
    views.name = label(views.row, {12, 39, 138, 17}, 12.5, QFont::DemiBold, ui::colors::white(0.9),
                       model.shortName());
    views.summary = label(views.row, {12, 23, 150, 15}, 10.5, QFont::Normal,
                          ui::colors::white(0.38), model.summary());
    views.footprint = label(views.row, {12, 7, w - 104, 15}, 10.5, QFont::Medium,
                            ui::colors::white(0.5), QString());
    // The speed and accuracy dots sit at y 39 and 23, level with the name and summary lines.
    views.speedDots = metric(views.row, QStringLiteral("Speed"), model.speedRank(), 39);
    views.accuracyDots = metric(views.row, QStringLiteral("Accuracy"), model.accuracyRank(), 23);
    views.action = actionButton(views.row, model, {w - 84, 19, 72, 24});
    rows_.append(views);
}

void ModelSettingsWindowController::styleRow(ModelRowViews& views, const STTModel& model) {
    // The selected row gets an accent fill and border; every other row gets a faint white one.
    const bool selected = model == selectedModel_;
    views.row->setFillColor(selected ? ui::colors::accent(0.18) : ui::colors::white(0.045));
    views.row->setBorderColor(selected ? ui::colors::accent(0.42) : ui::colors::white(0.07));
    views.row->setToolTip(model.tooltipText(s_.storage) +
                          QStringLiteral(" Lower WER means fewer word mistakes."));
    views.footprint->setText(model.footprintText(s_.storage));

    const ModelAction action = actionFor(model, selectedModel_, downloads_->downloadingModel(),
                                         downloads_->downloadProgress(), s_.storage);
    ModelActionButton* button = views.action;
    button->setText(action.title);
    button->setBackgroundColor(action.background);
    button->setEnabled(action.kind != ModelAction::Kind::none);
    button->setToolTip(action.tooltip);

    const auto& downloading = downloads_->downloadingModel();
    if (downloading && *downloading == model) {
        const double w = ui::viewFrame(views.row).width;
        // The bar spans (rowWidth − 24) × progress, with at least 4 so it shows at 0%; a 380-wide
        // row at 0.5 gives 178.
        const Rect bar{12, 0, std::max((w - 24) * downloads_->downloadProgress(), 4.0), 2};
        if (!views.progressBar)
            views.progressBar = box(views.row, bar, 1, ui::colors::accentLight());
        else
            ui::placeView(views.progressBar, bar);
    } else if (views.progressBar) {
        // The bar is removed once this row's model is no longer downloading.
        delete views.progressBar;
        views.progressBar = nullptr;
    }
}

QList<ui::RoundedBackground*>
ModelSettingsWindowController::metric(QWidget* row, const QString& title, int value, double y) {
    auto* view = new QWidget(row);
    ui::placeView(view, {170, y, 118, 12});
    view->show();
    label(view, {0, -1, 46, 12}, 9.5, QFont::Medium, ui::colors::white(0.34), title);
    QList<ui::RoundedBackground*> dots;
    for (int k = 1; k <= 5; ++k) {
        dots.append(box(view, {52.0 + 10 * (k - 1), 3, 6, 6}, 3,
                        value >= k ? ui::colors::accentLight(0.92) : ui::colors::white(0.12)));
    }
    return dots;
}

ModelActionButton* ModelSettingsWindowController::actionButton(QWidget* row, const STTModel& model,
                                                               const Rect& frame) {
    auto* button = new ModelActionButton(row);
    ui::placeView(button, frame);
    button->setIdentifier(model.id());
    // What a click does is read when it lands: the row may have changed since it was made.
    QPointer<ModelSettingsWindowController> self(this);
    // Recomputing the action at click time makes a press on a stale label (for example "Download"
    // after the model became selected) follow the current state instead.
    connect(button, &QPushButton::clicked, this, [self, model] {
        if (!self)
            return;
        const ModelAction action =
            actionFor(model, self->selectedModel_, self->downloads_->downloadingModel(),
                      self->downloads_->downloadProgress(), self->s_.storage);
        if (action.kind == ModelAction::Kind::download)
            self->downloadPressed(model.id());
        else if (action.kind == ModelAction::Kind::select)
            self->selectPressed(model.id());
    });
    button->show();
    return button;
}

void ModelSettingsWindowController::selectPressed(const QString& id) {
    const std::optional<STTModel> model = ModelPreferences::modelFor(id);
    // An empty or unknown id is ignored. Any stale download status is cleared before the choice is
    // reported.
    if (id.isEmpty() || !model)
        return;
    downloads_->clearStatusMessage();
    if (onModelSelected)
        onModelSelected(*model);
}

void ModelSettingsWindowController::downloadPressed(const QString& id) {
    // Only one download runs at a time, so a press while the manager is busy is ignored.
    if (downloads_->isBusy())
        return;
    const std::optional<STTModel> model = ModelPreferences::modelFor(id);
    if (id.isEmpty() || !model)
        return;
    downloads_->start(*model);
}

} // namespace quorvane
