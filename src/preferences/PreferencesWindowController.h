#pragma once

#include "ui/WindowActivation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quorvane {

class LoginSwitch;
class Screens;
class Workspace;

// The Preferences window: an ordinary window (it takes the focus) of sections, each a card of
// rows. Features add their rows after it is made; the window grows to fit them. A row is a
// title with a line or two of explanation and a control on the right, or a wide row whose
// content fills the card's width under its title. Closing only hides it. Nothing here waits
// for anything: the window never holds up dictation.
class PreferencesWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int W = 600;
    static constexpr int pad = 24;

    // What the window reads and asks; every service must outlive the controller.
    struct Services {
        Workspace& workspace;
        const Screens& screens;
    };

    explicit PreferencesWindowController(Services services, QObject* parent = nullptr);
    ~PreferencesWindowController() override;

    // Adds a row at the end of the section titled `section` (the section is added below the
    // others the first time it is named): `title` in bold, `detail` under it (may be empty),
    // `control` on the right. The window takes `control`. Returns the row.
    QWidget* addRow(const QString& section, const QString& title, const QString& detail,
                    QWidget* control);
    // A row whose `content` fills the card's width under its title and detail (lists,
    // editors). The window takes `content`. Returns the row.
    QWidget* addWideRow(const QString& section, const QString& title, const QString& detail,
                        QWidget* content);
    // A row with an on/off switch set to `on`; `onChange` gets every state the user sets.
    // Returns the switch.
    LoginSwitch* addSwitchRow(const QString& section, const QString& title, const QString& detail,
                              bool on, std::function<void(bool)> onChange);

    // Shows the window (un-minimized) and brings it forward.
    void show();
    bool isVisible() const;
    // Called on every show, before the window appears: a feature refreshes what it shows.
    std::function<void()> onWillShow;

    QWidget* window() const { return window_; }
    // The section titles, in order.
    QStringList sectionTitles() const;
    // The rows' titles in `section`, in order; empty for an unknown section.
    QStringList rowTitles(const QString& section) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Section {
        QString title;
        QWidget* card = nullptr;
        QVBoxLayout* rows = nullptr;
        QStringList rowTitles;
    };
    Section& section(const QString& title);
    QWidget* makeRow(Section& section, const QString& title);
    void fitToContent();

    Services s_;
    QPointer<QWidget> window_;
    QPointer<QWidget> content_; // inside the window's scroll area
    QVBoxLayout* sectionsLayout_ = nullptr;
    QList<Section> sections_;
    ui::WindowActivation activation_{s_.workspace}; // brings the window to the front
    bool placed_ = false;
};

} // namespace quorvane
