#pragma once

#include <QString>
#include <span>

class QAbstractItemModel;
class QTreeView;

// Sets the heading of `column` to the title alone when the model has no rows, else to
// "title - rows". Works on the model behind any list view (QTreeWidget, QTableWidget,
// QStandardItemModel), so the tools call it after filling their result lists.
void SetColumnCaptionWithCount(QAbstractItemModel& model, const QString& title, int column);

// Gives column c of `list` the width widths[c], but never less than its heading needs:
// a heading cut short ("RTT(r") tells the user nothing.
void SetListColumnWidths(QTreeView& list, std::span<const int> widths);
