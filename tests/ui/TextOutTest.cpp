/*
 * Tests the text-copy helpers. CopyControlText and CopyFocusedText put what a control shows on the
 * real clipboard, and warn when there is nothing to copy. ListViewAsText renders a list view's
 * rows as tab-separated lines, each ended by CRLF. The copy test tries each kind of control twice,
 * once passed directly and once found through focus. A fresh ScopedPlatform records beeps and
 * message boxes for every case.
 */
#include "TextOut.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <functional>
#include <memory>

#include "ScopedPlatform.h"
#include "TestApp.h"

namespace {

// A three-column list as the pages show theirs: address, name, MAC.
std::unique_ptr<QStandardItemModel> HostModel() {
    // The caller owns the model. Views in the tests only borrow it, so it must outlive them.
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    model->setHorizontalHeaderLabels({"IP", "Name", "MAC"});
    const char* const rows[][3] = {{"198.51.100.20", "host1", "00-00-0C-4C-41-20"},
                                   {"198.51.100.21", "LABPC1", "00-0C-29-4C-41-21"},
                                   {"203.0.113.22", "LABPC2", "08-00-09-4C-41-22"}};
    for (const auto& row : rows) {
        model->appendRow({new QStandardItem(row[0]), new QStandardItem(row[1]), new QStandardItem(row[2])});
    }
    return model;
}

// Cells are joined by tabs and every line, the last included, ends in CRLF.
const QString kAllRows =
    "198.51.100.20\thost1\t00-00-0C-4C-41-20\r\n"
    "198.51.100.21\tLABPC1\t00-0C-29-4C-41-21\r\n"
    "203.0.113.22\tLABPC2\t08-00-09-4C-41-22\r\n";

// "Copy Text" over the kinds of control, each focused as the user leaves it; reads the
// real clipboard, which starts with a marker that must survive when nothing is copied.
TEST(CopyText, CopiesWhatTheFocusedControlShows) {
    TestApp();
    const auto model = HostModel();
    const QString kept = "clipboard before";
    const struct {
        const char* what;
        std::function<QWidget*()> make;
        QString copied;  // empty: nothing is copied, the message is shown
    } cases[] = {
        {"line edit, selection",
         [] {
             auto* e = new QLineEdit("ping 203.0.113.22");
             // Selects 12 characters from index 5, which is exactly the address.
             e->setSelection(5, 12);
             return e;
         },
         "203.0.113.22"},
        {"line edit, no selection", [] { return new QLineEdit("host1"); }, "host1"},
        {"empty line edit", [] { return new QLineEdit; }, ""},
        {"password",
         [] {
             // A password field is never copied, even though it holds text.
             auto* e = new QLineEdit("secret");
             e->setEchoMode(QLineEdit::Password);
             return e;
         },
         ""},
        {"text box, no selection", [] { return new QPlainTextEdit("Reply from 198.51.100.20\nTx: 4 Rx: 4"); },
         "Reply from 198.51.100.20\nTx: 4 Rx: 4"},
        {"text box, selection",
         [] {
             auto* e = new QPlainTextEdit("line one\nline two");
             QTextCursor c = e->textCursor();
             c.setPosition(5);
             // Positions 5 to 13 of "line one\nline two" span "one", the line break and "line".
             c.setPosition(13, QTextCursor::KeepAnchor);
             e->setTextCursor(c);
             return e;
         },
         "one\nline"},
        {"editable combo box, selection",
         [] {
             auto* c = new QComboBox;
             c->setEditable(true);
             c->setEditText("198.51.100.99");
             c->lineEdit()->setSelection(0, 6);
             return c;
         },
         "198.51"},
        {"editable combo box, no selection",
         [] {
             auto* c = new QComboBox;
             c->setEditable(true);
             c->setEditText("host1.lab");
             c->lineEdit()->deselect();
             return c;
         },
         "host1.lab"},
        {"spin box",
         [] {
             auto* s = new QSpinBox;
             s->setRange(1, 65535);
             // A spin box copies its value as text.
             s->setValue(1472);
             return s;
         },
         "1472"},
        {"drop-down list",
         [] {
             auto* c = new QComboBox;
             c->addItems({"Lab DHCP adapter", "Lab static adapter"});
             // A drop-down that cannot be edited copies its current item's text.
             c->setCurrentIndex(1);
             return c;
         },
         "Lab static adapter"},
        {"list, no selection",
         [&] {
             // A list with no selection copies every row.
             auto* v = new QTableView;
             v->setModel(model.get());
             return v;
         },
         kAllRows},
        {"list, two selected rows picked bottom first",
         [&] {
             auto* v = new QTableView;
             v->setModel(model.get());
             v->setSelectionBehavior(QAbstractItemView::SelectRows);
             v->setSelectionMode(QAbstractItemView::MultiSelection);
             // Selected bottom row first, yet the rows come out in the order shown.
             v->selectRow(2);
             v->selectRow(0);
             return v;
         },
         "198.51.100.20\thost1\t00-00-0C-4C-41-20\r\n203.0.113.22\tLABPC2\t08-00-09-4C-41-22\r\n"},
        {"button", [] { return new QPushButton("Scan IP"); }, ""},
        {"nothing focused", [] { return nullptr; }, ""},
    };
    // ScopedPlatform is created per case, so the beep and box counts start at zero each time.
    for (const auto& c : cases) {
        ScopedPlatform platform;
        QApplication::clipboard()->setText(kept);
        std::unique_ptr<QWidget> control(c.make());
        // CopyControlText answers whether it copied, which is the same as whether any text is
        // expected.
        EXPECT_EQ(CopyControlText(control.get()), !c.copied.isEmpty()) << c.what;
        // The marker goes back before the focus path, so a focus path that copied nothing leaves
        // it in place.
        QApplication::clipboard()->setText(kept);
        if (control) {
            control->show();
            control->activateWindow();
            control->setFocus();
            // Making the control the active window gives it focus, which is where CopyFocusedText
            // looks.
            QApplication::setActiveWindow(control.get());
        }
        CopyFocusedText();
        // Nothing copied means the clipboard is untouched, there is no beep and exactly one
        // warning box. A copy means one beep and no box.
        if (c.copied.isEmpty()) {
            EXPECT_EQ(QApplication::clipboard()->text(), kept) << c.what;
            EXPECT_EQ(platform.ui.beeps, 0) << c.what;
            ASSERT_EQ(platform.ui.boxes.size(), 1) << c.what;
            EXPECT_EQ(platform.ui.boxes[0].text, "Please select the text to copy!");
            EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Warning);
        } else {
            EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << c.what;
            EXPECT_EQ(platform.ui.beeps, 1) << c.what;
            EXPECT_TRUE(platform.ui.boxes.isEmpty()) << c.what;
        }
    }
}

// The copy follows what the user sees: columns in their shown order without hidden ones,
// rows in the order a sorted view shows them, and only the header's columns.
TEST(ListViewAsText, FollowsTheShownColumnsAndRowOrder) {
    TestApp();
    const auto sorted = HostModel();
    QTreeView tree;
    tree.setModel(sorted.get());
    tree.setSortingEnabled(true);
    // Sorted descending by address, MAC moved in front and Name hidden, so each line reads MAC
    // then address, highest address first.
    tree.sortByColumn(0, Qt::DescendingOrder);
    tree.header()->moveSection(2, 0);
    tree.header()->hideSection(1);
    EXPECT_EQ(ListViewAsText(tree, false),
              "08-00-09-4C-41-22\t203.0.113.22\r\n00-0C-29-4C-41-21\t198.51.100.21\r\n"
              "00-00-0C-4C-41-20\t198.51.100.20\r\n");

    const auto model = HostModel();
    QTableView table;
    table.setModel(model.get());
    // With false only the selected row is copied; with true every row is copied.
    table.selectRow(1);
    EXPECT_EQ(ListViewAsText(table, false), "198.51.100.21\tLABPC1\t00-0C-29-4C-41-21\r\n");
    EXPECT_EQ(ListViewAsText(table, true), kAllRows);

    // An empty model gives an empty string, not a stray line ending.
    const QStandardItemModel empty(0, 3);
    table.setModel(const_cast<QStandardItemModel*>(&empty));
    EXPECT_EQ(ListViewAsText(table, true), "");
}

}  // namespace
