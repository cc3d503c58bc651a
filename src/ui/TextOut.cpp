/*
 * Copies what the focused control shows to the clipboard as plain text. CopyFocusedText asks
 * CopyControlText, which picks a route by the control's kind. Line edits, text boxes and combo
 * boxes copy their selection or their whole text. Item views go through ListViewAsText, which
 * walks the view's rows and shown columns with ShownColumns and RowHidden. The boolean each route
 * returns decides whether CopyFocusedText beeps or warns.
 */
#include "TextOut.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <set>

#include "PageMessage.h"
#include "Platform.h"

namespace {

// The model columns in the order the view shows them; a view without a header has one.
QList<int> ShownColumns(const QAbstractItemView& view) {
    const QHeaderView* header = nullptr;
    if (const auto* table = qobject_cast<const QTableView*>(&view)) {
        header = table->horizontalHeader();
    } else if (const auto* tree = qobject_cast<const QTreeView*>(&view)) {
        header = tree->header();
    }
    if (header == nullptr) {
        const auto* list = qobject_cast<const QListView*>(&view);
        // A list view shows one model column, its modelColumn; any other view without a header
        // falls back to column 0.
        return {list != nullptr ? list->modelColumn() : 0};
    }
    QList<int> columns;
    // Walks visual positions so the columns come out in the order the user sees after moving
    // sections, and logicalIndex maps each one back to its model column; for example, if logical
    // column 2 was dragged first, the list starts with 2.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) {
            columns.append(logical);
        }
    }
    return columns;
}

bool RowHidden(const QAbstractItemView& view, int row) {
    if (const auto* table = qobject_cast<const QTableView*>(&view)) {
        return table->isRowHidden(row);
    }
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) {
        // A tree hides rows per parent, so the view's root is given as the parent of the rows
        // ListViewAsText walks.
        return tree->isRowHidden(row, view.rootIndex());
    }
    if (const auto* list = qobject_cast<const QListView*>(&view)) {
        return list->isRowHidden(row);
    }
    return false;
}

// The selection, else the whole text; Qt's own copy keeps a text box's line breaks as
// they are shown.
template <class Edit>
bool CopyEditText(Edit& edit) {
    // With a selection, the widget's own copy runs and true is returned without checking the
    // clipboard.
    if (edit.textCursor().hasSelection()) {
        edit.copy();
        return true;
    }
    return CopyTextToClipboard(edit.toPlainText());
}

bool CopyLineEditText(const QLineEdit& edit) {
    // A password box shows dots, not its text.
    if (edit.echoMode() != QLineEdit::Normal) {
        return false;
    }
    return CopyTextToClipboard(edit.hasSelectedText() ? edit.selectedText() : edit.text());
}

}  // namespace

bool CopyTextToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // An empty text returns false, so an empty field or a view with no rows counts as nothing
    // copied.
    if (text.isEmpty() || clipboard == nullptr) {
        return false;
    }
    clipboard->setText(text);
    return true;
}

QString ListViewAsText(const QAbstractItemView& view, bool allRows) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return {};
    }
    const QModelIndex root = view.rootIndex();
    // A std::set removes duplicates, since selectedIndexes gives one index per selected cell, and
    // it yields the rows in ascending model order.
    std::set<int> rows;
    if (!allRows && view.selectionModel() != nullptr) {
        for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
            // Only direct children of the root are rows of this view; indexes under other parents
            // in a tree are ignored.
            if (index.parent() == root) {
                rows.insert(index.row());
            }
        }
    }
    // No selected rows here, or allRows, means every row under the root.
    if (rows.empty()) {
        for (int row = 0; row < model->rowCount(root); ++row) {
            rows.insert(row);
        }
    }
    const QList<int> columns = ShownColumns(view);
    QString text;
    for (const int row : rows) {
        // Hidden rows are skipped even when they are selected.
        if (RowHidden(view, row)) {
            continue;
        }
        QStringList cells;
        for (const int column : columns) {
            cells.append(model->index(row, column, root).data().toString());
        }
        // For example, two rows with Name and Host shown give "a\tb\r\nc\td\r\n".
        text += cells.join('\t') + "\r\n";
    }
    return text;
}

bool CopyControlText(QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A combo box that is not editable has no line edit, so its current item text is copied
        // whole.
        if (combo->lineEdit() == nullptr) {
            return CopyTextToClipboard(combo->currentText());
        }
        control = combo->lineEdit();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        // Its value as its up-down edit shows it; the edit is not reachable otherwise.
        control = spin->findChild<QLineEdit*>();
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(control)) {
        return CopyLineEditText(*line);
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        return CopyEditText(*box);
    }
    if (auto* box = qobject_cast<QTextEdit*>(control)) {
        return CopyEditText(*box);
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(control)) {
        return CopyTextToClipboard(ListViewAsText(*view, false));
    }
    return false;
}

void CopyFocusedText() {
    if (CopyControlText(QApplication::focusWidget())) {
        // Success shows only as a beep; the same warning covers an empty text, no focus widget, a
        // password box and a control of another kind.
        Platform::Ui().Beep();
    } else {
        PageMessage("Please select the text to copy!", UiServices::Icon::Warning);
    }
}
