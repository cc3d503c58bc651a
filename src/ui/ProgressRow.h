#pragma once

class QBoxLayout;
class QLabel;
class QProgressBar;
class QWidget;

// A scan's progress as its dialogs show it: a bar without text of its own, and the
// percentage beside it ("progress" and "percent" by object name, for tests).
struct ProgressRow {
    QProgressBar* bar = nullptr;
    QLabel* percent = nullptr;
};

// Adds the row, at 0%, to the end of `layout`; its widgets are children of `parent`.
ProgressRow AddProgressRow(QBoxLayout& layout, QWidget* parent);
// Shows `percent` on the bar and in the label.
void ShowPercent(const ProgressRow& row, int percent);
