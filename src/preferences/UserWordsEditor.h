#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quorvane {

class MainButton;
class UserWordsFile;
class Workspace;

// The editor of the user's replacements: a row per pair (heard, written, Remove), "Add" and
// "Open File" (the file in the desktop's text editor), and a line saying which lines of the
// file are not used and why. Each finished edit and each removal saves the file at once;
// lines the editor does not show (notes, unreadable lines) stay in the file.
class UserWordsEditor : public QWidget {
    Q_OBJECT
public:
    // Both must outlive the editor.
    UserWordsEditor(UserWordsFile& file, Workspace& workspace, QWidget* parent = nullptr);

    // Shows the file's pairs again when it changed since the editor last read it.
    void reloadIfChanged();

    int rowCount() const { return int(rows_.size()); }
    QLineEdit* heardField(int row) const { return rows_[row].heard; }
    QLineEdit* writtenField(int row) const { return rows_[row].written; }
    MainButton* removeButton(int row) const { return rows_[row].remove; }
    MainButton* addButton() const { return add_; }
    MainButton* openFileButton() const { return openFile_; }
    // The line under the rows: where the file is, what is not used, or why saving failed.
    QString statusText() const;

protected:
    // Coming back to the window (from a text editor, say) shows the file as it is now; a
    // field being edited was saved when the window lost the focus.
    bool event(QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QLineEdit* heard = nullptr;
        QLineEdit* written = nullptr;
        MainButton* remove = nullptr;
    };
    void rebuild();
    void addRow(const QString& heard, const QString& written, const QString& problem);
    void removeRow(QWidget* row);
    void save();
    QList<std::pair<QString, QString>> pairs() const;
    void showStatus(const QString& error = {});
    void fitRows();

    UserWordsFile& file_;
    Workspace& workspace_;
    QList<Row> rows_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QScrollArea* rowsScroll_ = nullptr;
    MainButton* add_ = nullptr;
    MainButton* openFile_ = nullptr;
    QLabel* status_ = nullptr;
    QList<std::pair<QString, QString>> saved_;
};

} // namespace quorvane
