#pragma once

#include "models/STTModel.h"
#include "platform/Geometry.h"
#include "ui/Animator.h"
#include "ui/FloatingPanel.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QScrollArea;
class QWidget;

namespace quorvane {

class Downloader;
class MainQueue;
class ModelActionButton;
class ModelDownloadManager;
class ModelStorage;
class ProcessRunner;
class Screens;
namespace ui {
class RoundedBackground;
class TextLabel;
} // namespace ui

// What the action button of a model row shows and does.
struct ModelAction {
    enum class Kind { none, download, select };
    QString title;
    Kind kind = Kind::none; // none: disabled
    QColor background;
    QString tooltip; // only for a missing runtime
};

// The views of one model row, for tests and renderings.
struct ModelRowViews {
    QString modelID;
    ui::RoundedBackground* row = nullptr;
    ui::TextLabel* name = nullptr;
    ui::TextLabel* summary = nullptr;
    ui::TextLabel* footprint = nullptr;
    QList<ui::RoundedBackground*> speedDots;    // 5
    QList<ui::RoundedBackground*> accuracyDots; // 5
    ModelActionButton* action = nullptr;
    ui::RoundedBackground* progressBar = nullptr; // only while this model downloads
};

// The model settings panel: the quick choices with their ratings, footprint and one action
// each (use, download, or why neither), the model in use and the runtimes in a header, and
// the last download message in the footer. It floats next to the control that opened it
// and never takes focus. Choosing reports through onModelSelected; the owner answers with
// setSelectedModel(). Downloads run in its ModelDownloadManager; the panel follows them.
class ModelSettingsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr double panelW = 412;
    static constexpr double panelH = 448;
    static constexpr double hPad = 16;
    static constexpr double rowH = 62;
    static constexpr double rowPitch = 70;
    static constexpr double documentW = 366;
    static constexpr double listH = 357;

    struct Services {
        MainQueue& queue;
        const Screens& screens;
        Downloader& downloader;
        ProcessRunner& processes;
        const ModelStorage& storage; // must outlive the controller, as the others
    };
    ModelSettingsWindowController(Services services, ui::Animator animator,
                                  const STTModel& selectedModel, QObject* parent = nullptr);
    // Cancels a running download (nothing is left behind) and closes the panel.
    ~ModelSettingsWindowController() override;

    void open(const Rect& anchorFrame, const STTModel& selectedModel);
    void close();
    // Closes an open panel (false), else opens it (true).
    bool toggle(const Rect& anchorFrame, const STTModel& selectedModel);
    void setSelectedModel(const STTModel& model);
    // Beside the anchor: above it when there is room, else below; inside the visible frame.
    void updatePosition(const Rect& anchorFrame);
    bool isVisible() const { return isVisible_; }

    std::function<void(const STTModel& model)> onModelSelected;

    // The button actions; id is the model's id.
    void selectPressed(const QString& id);
    void downloadPressed(const QString& id);

    ModelDownloadManager& downloads() { return *downloads_; }
    const STTModel& selectedModel() const { return selectedModel_; }
    const Rect& anchorFrame() const { return anchorFrame_; }

    // The button of a row, by the first rule that holds.
    static ModelAction actionFor(const STTModel& model, const STTModel& selected,
                                 const std::optional<STTModel>& downloading, double progress,
                                 const ModelStorage& storage);
    // "Whisper ready / Parakeet missing / Voxtral missing", and whether all three are found.
    static QString runtimeLine(const ModelStorage& storage, bool* allFound = nullptr);
    static const QString& footerNote();

    ui::FloatingPanel* panel() const { return panel_; }
    ui::RoundedBackground* bgView() const { return bgView_; }
    ui::TextLabel* titleLabel() const { return title_; }
    ui::TextLabel* currentModelLabel() const { return currentModel_; }
    ui::TextLabel* runtimeLabel() const { return runtime_; }
    ui::TextLabel* footerLabel() const { return footer_; }
    QScrollArea* modelList() const { return list_; }
    QWidget* documentView() const { return document_; }
    const QList<ModelRowViews>& rowViews() const { return rows_; }
    // Brings the content up to date now (normally on every change); the rows and their buttons
    // stay the same widgets.
    void rebuild();

private:
    void buildPanel();
    void modelRow(const STTModel& model, const Rect& frame);
    // What changes with the selection, the files and a download: colours, texts, the action.
    void styleRow(ModelRowViews& views, const STTModel& model);
    QList<ui::RoundedBackground*> metric(QWidget* row, const QString& title, int value, double y);
    ModelActionButton* actionButton(QWidget* row, const STTModel& model, const Rect& frame);

    Services s_;
    ui::Animator animator_;
    QPointer<ui::FloatingPanel> panel_;
    ui::RoundedBackground* bgView_ = nullptr;
    Rect anchorFrame_;
    STTModel selectedModel_;
    std::unique_ptr<ModelDownloadManager> downloads_;
    bool isVisible_ = false;

    ui::TextLabel* title_ = nullptr;
    ui::TextLabel* currentModel_ = nullptr;
    ui::TextLabel* runtime_ = nullptr;
    ui::TextLabel* footer_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* document_ = nullptr;
    QList<ModelRowViews> rows_;
};

} // namespace quorvane
