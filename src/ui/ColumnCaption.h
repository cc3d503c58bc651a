#pragma once

#include <QString>

class QAbstractItemModel;

// Sets the heading of `column` to the title alone when the model has no rows, else to
// "title - rows". Works on the model behind any list view (QTreeWidget, QTableWidget,
// QStandardItemModel), so the tools call it after filling their result lists.
void SetColumnCaptionWithCount(QAbstractItemModel& model, const QString& title, int column);
