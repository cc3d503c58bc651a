/*
 * Helpers that put a row count into a list heading and keep columns at least as wide as their
 * headings.
 */
#include "ColumnCaption.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

void SetColumnCaptionWithCount(QAbstractItemModel& model, const QString& title, int column) {
    const int rows = model.rowCount();
    // For example, the title Hops with 12 rows gives "Hops - 12".
    const QString caption = rows == 0 ? title : QString("%1 - %2").arg(title).arg(rows);
    model.setHeaderData(column, Qt::Horizontal, caption, Qt::DisplayRole);
}

void SetListColumnWidths(QTreeView& list, std::span<const int> widths) {
    for (size_t c = 0; c < widths.size(); ++c) {
        const int column = int(c);
        // sectionSizeHint is the width the heading's own text asks for.
        list.setColumnWidth(column, std::max(widths[c], list.header()->sectionSizeHint(column)));
    }
}
