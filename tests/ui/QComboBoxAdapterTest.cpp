/*
 * Tests QComboBoxAdapter over an editable QComboBox. On its own, the adapter keeps added items in
 * case-insensitive sorted order and finds only whole texts, ignoring case. Wired to a
 * HistoryCombo, it loads the stored history and selection, and saves edited text back to the
 * store.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include "HistoryCombo.h"
#include "QComboBoxAdapter.h"
#include "SettingsStore.h"
#include "StringSetting.h"
#include "TestApp.h"

namespace {

TEST(QComboBoxAdapter, KeepsItemsSortedAndMatchesIgnoringCase) {
    TestApp();
    QComboBox box;
    box.setEditable(true);
    QComboBoxAdapter adapter(box);
    for (const char* text : {"delta", "Alpha", "charlie", "bravo"}) {
        adapter.Add(text);
    }
    EXPECT_EQ(adapter.Count(), 4);
    // "Alpha" sorts first despite its capital, so the order ignores case.
    EXPECT_EQ(adapter.ItemText(0), "Alpha");
    EXPECT_EQ(adapter.ItemText(3), "delta");
    EXPECT_EQ(adapter.FindExact("CHARLIE"), 2);
    EXPECT_EQ(adapter.FindExact("charl"), -1);
    adapter.Select(1);
    EXPECT_EQ(adapter.CurrentText(), "bravo");
    adapter.Clear();
    EXPECT_EQ(adapter.Count(), 0);
}

TEST(QComboBoxAdapter, DrivesAHistoryCombo) {
    TestApp();
    SettingsStore store;
    // Items are stored under numbered names ("0", "1") and the selection under "Sel", all in one
    // section of a store private to the test.
    StringSetting("SubnetIPList1", "0", "", &store).Set("203.0.113.0");
    StringSetting("SubnetIPList1", "1", "", &store).Set("198.51.100.0");
    StringSetting("SubnetIPList1", "Sel", "", &store).Set("203.0.113.0");
    QComboBox box;
    box.setEditable(true);
    QComboBoxAdapter adapter(box);
    HistoryCombo combo(&adapter, "SubnetIPList1", "Sel", 10, &store);
    ASSERT_TRUE(combo.Load(true, true));
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.currentText(), "203.0.113.0");

    box.setEditText("198.51.100.128");
    // Saving records the edited text as the selection and as a history item, so the box grows from
    // two items to three.
    EXPECT_TRUE(combo.Save());
    EXPECT_EQ(StringSetting("SubnetIPList1", "Sel", "", &store).Get(), "198.51.100.128");
    EXPECT_EQ(StringSetting("SubnetIPList1", "1", "", &store).Get(), "198.51.100.128");
    EXPECT_EQ(box.count(), 3);
}

}  // namespace
