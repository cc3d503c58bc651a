/*
 * Builds the bar-and-percentage row that scan dialogs show, and updates both widgets together.
 * AddProgressRow must run first, since ShowPercent uses the pointers it fills.
 */
#include "ProgressRow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>

ProgressRow AddProgressRow(QBoxLayout& layout, QWidget* parent) {
    ProgressRow row;
    row.bar = new QProgressBar(parent);
    row.bar->setObjectName("progress");
    // The range 0..100 lets ShowPercent pass its percentage straight to setValue.
    row.bar->setRange(0, 100);
    row.bar->setTextVisible(false);
    row.percent = new QLabel("0%", parent);
    row.percent->setObjectName("percent");
    auto* line = new QHBoxLayout;
    line->addWidget(row.bar, 1);
    line->addWidget(row.percent);
    layout.addLayout(line);
    return row;
}

void ShowPercent(const ProgressRow& row, int percent) {
    row.bar->setValue(percent);
    row.percent->setText(QString("%1%").arg(percent));
}
