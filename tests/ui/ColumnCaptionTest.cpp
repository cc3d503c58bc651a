/*
 * Checks that SetColumnCaptionWithCount leaves the bare title while the tree is empty, and once
 * rows exist gives the chosen column the title, a dash and the row count while column 0 keeps its
 * plain title.
 */
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "ColumnCaption.h"
#include "TestApp.h"

TEST(ColumnCaption, TitleAloneWhenEmptyElseWithTheCount) {
    TestApp();
    QTreeWidget tree;
    tree.setColumnCount(2);
    SetColumnCaptionWithCount(*tree.model(), "Host", 0);
    EXPECT_EQ(tree.headerItem()->text(0), "Host");
    for (int i = 0; i < 3; ++i) {
        new QTreeWidgetItem(&tree, QStringList({"a", "b"}));
    }
    SetColumnCaptionWithCount(*tree.model(), "Host", 1);
    EXPECT_EQ(tree.headerItem()->text(1), "Host - 3");
    EXPECT_EQ(tree.headerItem()->text(0), "Host");
}
