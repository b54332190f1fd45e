/*
 * Shows the user's replacement file as editable rows of heard and written fields, and saves
 * through UserWordsFile after each finished edit or removal. rebuild turns the file's pairs into
 * rows and records them in saved_, so save writes only when the trimmed pairs differ from what was
 * last written. After a write, save repaints the problem marking of each nonblank row from the
 * file's parsed pairs, in order. showStatus runs after every change: it resizes the row list and
 * picks the line underneath, which is a save or read error, the unused lines, an empty-list hint,
 * or where the file is kept. Activating the window reloads the file when it changed on disk.
 */
#include "preferences/UserWordsEditor.h"

#include "platform/Workspace.h"
#include "preferences/UserWordsFile.h"
#include "ui/Colors.h"
#include "ui/DarkControls.h"
#include "ui/MainButton.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvane {

namespace c = ui::colors;

namespace {

// At most this many unused-line problems are listed; for example, 6 problems show the first 4 and
// then "and 2 more".
constexpr int kShownProblems = 4;

// The muted look shared by Open File and each row's Remove button.
MainButton::Look quietLook() {
    return {c::white(0.06), c::white(0.1), 8, ui::FontStyle::system(12, QFont::DemiBold),
            c::white(0.72)};
}

// The path with the home folder as "~".
QString shortPath(const QString& path) {
    const QString home = QDir::homePath();
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size())
                                                    : path;
}

} // namespace

UserWordsEditor::UserWordsEditor(UserWordsFile& file, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , file_(file)
    , workspace_(workspace) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 4, 0);
    rowsLayout_->setSpacing(6);
    // The stretch always stays last, and addRow inserts before it, so the rows pack at the top of
    // the list.
    rowsLayout_->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turned it on
    rowsScroll_ = scroll;
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    add_ = new MainButton(
        QStringLiteral("Add"),
        {c::accent(), Qt::transparent, 8, ui::FontStyle::system(12, QFont::DemiBold), Qt::white},
        this);
    add_->setFixedSize(72, 28);
    openFile_ = new MainButton(QStringLiteral("Open File"), quietLook(), this);
    openFile_->setFixedSize(92, 28);
    buttons->addWidget(add_);
    buttons->addWidget(openFile_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(ui::FontStyle::system(11, QFont::Normal).toFont());
    column->addWidget(status_);

    // Each lambda checks a guarded pointer, so a click that arrives after the editor is gone does
    // nothing.
    QPointer<UserWordsEditor> self(this);
    connect(add_, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        // The blank row is not written until one of its edits finishes; focus goes to its heard
        // field, and addRow has just appended that row last.
        self->addRow({}, {}, {});
        self->rows_.last().heard->setFocus();
        self->showStatus();
    });
    connect(openFile_, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        QString error;
        // A file to open: the list as it is (a new one starts with a note on the format).
        if (!self->file_.save(self->pairs(), &error)) {
            self->showStatus(error);
            return;
        }
        // Recording what was written keeps the next finished edit from saving the same pairs
        // again; a failed save shows the error and opens nothing.
        self->saved_ = self->pairs();
        self->workspace_.openURL(QUrl::fromLocalFile(self->file_.path()));
    });
    // The file is refreshed before the first rebuild, so the first rows come from the file as it
    // is on disk now.
    file_.refresh();
    rebuild();
}

bool UserWordsEditor::event(QEvent* event) {
    // reloadIfChanged reads the file only when its stamp changed, so activating the window is
    // cheap when nothing happened.
    if (event->type() == QEvent::WindowActivate)
        reloadIfChanged();
    return QWidget::event(event);
}

void UserWordsEditor::reloadIfChanged() {
    if (file_.refresh())
        rebuild();
}

void UserWordsEditor::rebuild() {
    // Every row widget is deleted before the list is cleared; one row is then made for each parsed
    // pair, with its problem marked.
    for (const Row& row : rows_)
        delete row.widget;
    rows_.clear();
    for (const auto& pair : file_.list().pairs())
        addRow(pair.heard, pair.written, pair.problem);
    // saved_ now matches the shown rows, so save writes nothing until some row differs.
    saved_ = pairs();
    showStatus();
}

void UserWordsEditor::addRow(const QString& heard, const QString& written, const QString& problem) {
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    Row row{widget, new QLineEdit(heard, widget), new QLineEdit(written, widget),
            new MainButton(QStringLiteral("Remove"), quietLook(), widget)};
    row.heard->setPlaceholderText(QStringLiteral("what is heard"));
    row.written->setPlaceholderText(QStringLiteral("what to write"));
    for (QLineEdit* field : {row.heard, row.written}) {
        field->setFont(ui::FontStyle::system(12.5, QFont::Normal).toFont());
        ui::makeDarkLineEdit(field);
        // A nonempty problem marks both fields and puts the reason in their tooltip.
        ui::setDarkLineEditProblem(field, !problem.isEmpty());
        field->setToolTip(problem);
        field->setFixedHeight(28);
    }
    row.remove->setFixedSize(76, 28);
    auto* arrow = new QLabel(QStringLiteral("\u2192"), widget);
    ui::setLabelWhite(arrow, 110.0 / 255);
    line->addWidget(row.heard, 1);
    line->addWidget(arrow);
    line->addWidget(row.written, 1);
    line->addWidget(row.remove);
    // count() - 1 is the position of the trailing stretch, so the new row lands just above it.
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, widget);
    widget->show(); // at once, not when the event loop next turns
    rows_.append(row);

    QPointer<UserWordsEditor> self(this);
    // editingFinished fires on Return or when focus leaves the field; save itself skips writing
    // when nothing changed.
    for (QLineEdit* field : {row.heard, row.written})
        connect(field, &QLineEdit::editingFinished, this, [self] {
            if (self)
                self->save();
        });
    // The row's widget is captured rather than an index, because indexes shift as rows are
    // removed.
    connect(row.remove, &QAbstractButton::clicked, this, [self, widget] {
        if (self)
            self->removeRow(widget);
    });
}

void UserWordsEditor::removeRow(QWidget* widget) {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_[i].widget != widget)
            continue;
        // The row leaves rows_ before save, so the pairs written no longer include it.
        rows_.removeAt(i);
        widget->hide(); // out of the layout now, deleted once its click is over
        widget->deleteLater();
        save();
        return;
    }
}

QList<std::pair<QString, QString>> UserWordsEditor::pairs() const {
    QList<std::pair<QString, QString>> out;
    for (const Row& row : rows_)
        out.append({row.heard->text().trimmed(), row.written->text().trimmed()});
    return out;
}

void UserWordsEditor::save() {
    const QList<std::pair<QString, QString>> now = pairs();
    // When the pairs equal what was last written, nothing is written and only the status is
    // refreshed.
    if (now == saved_) {
        showStatus();
        return;
    }
    QString error;
    if (!file_.save(now, &error)) {
        // saved_ keeps its old value, so the next finished edit tries the write again.
        showStatus(error);
        return;
    }
    saved_ = now;
    // Rows keep their place and focus; only their look follows what the file says now.
    const QList<text::ReplacementList::Pair>& filed = file_.list().pairs();
    // Rows whose two fields are both blank take no filed pair; the other rows take filed pairs in
    // order, and rows past the end of the filed list are cleared. For example, rows A, blank, B
    // pair with filed[0] and filed[1].
    qsizetype next = 0;
    for (const Row& row : rows_) {
        if (row.heard->text().trimmed().isEmpty() && row.written->text().trimmed().isEmpty())
            continue;
        const QString problem = next < filed.size() ? filed[next++].problem : QString();
        for (QLineEdit* field : {row.heard, row.written}) {
            ui::setDarkLineEditProblem(field, !problem.isEmpty());
            field->setToolTip(problem);
        }
    }
    showStatus();
}

void UserWordsEditor::fitRows() {
    // As tall as the rows, up to six of them; none takes no room.
    QWidget* list = rowsScroll_->widget();
    // Activating the layout first makes sizeHint reflect rows that were just added or removed.
    list->layout()->activate();
    rowsScroll_->setVisible(!rows_.isEmpty());
    // 6 * 34 leaves room for six rows of height 28 with 6 between them before the list scrolls;
    // with no rows the area is hidden.
    rowsScroll_->setFixedHeight(std::min(list->sizeHint().height(), 6 * 34));
}

void UserWordsEditor::showStatus(const QString& error) {
    fitRows();
    QString textShown;
    QColor color = c::white(0.42);
    // An error from this save takes precedence over the stored read error; either one shows in red
    // after "Not saved:".
    if (!error.isEmpty() || !file_.readError().isEmpty()) {
        textShown = QStringLiteral("Not saved: ") + (error.isEmpty() ? file_.readError() : error);
        color = c::systemRed();
    } else if (const QStringList problems = file_.list().problems(); !problems.isEmpty()) {
        QStringList shown = problems.mid(0, kShownProblems);
        if (problems.size() > kShownProblems)
            shown << QStringLiteral("and %1 more").arg(problems.size() - kShownProblems);
        textShown = QStringLiteral("Not used, kept in %1:\n").arg(shortPath(file_.path())) +
                    shown.join(QLatin1Char('\n'));
        color = c::systemOrange();
    } else if (rows_.isEmpty()) {
        textShown = QStringLiteral("No replacements yet: Add one, or write them in ") +
                    shortPath(file_.path()) + QStringLiteral(", one \"heard => written\" a line.");
    } else {
        textShown = QStringLiteral("Kept in ") + shortPath(file_.path());
    }
    status_->setText(textShown);
    // The colour goes into the palette's WindowText role, which the label uses for its text.
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, color);
    status_->setPalette(palette);
}

QString UserWordsEditor::statusText() const {
    return status_->text();
}

} // namespace quorvane
