#include "ColumnCaption.h"

#include <QAbstractItemModel>

void SetColumnCaptionWithCount(QAbstractItemModel& model, const QString& title, int column) {
    const int rows = model.rowCount();
    const QString caption = rows == 0 ? title : QString("%1 - %2").arg(title).arg(rows);
    model.setHeaderData(column, Qt::Horizontal, caption, Qt::DisplayRole);
}
