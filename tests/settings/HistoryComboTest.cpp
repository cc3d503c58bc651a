/*
 * Tests HistoryCombo, which links a combo box to a shared list of strings in the settings store.
 * The list lives in the section HostNameIPList under keys "0", "1" and on up, and each box has its
 * own key for its current text. Load fills the box from the store and Save writes the box back.
 * The fixture gives each test a fresh store and a fake sorted box, plus helpers that set and read
 * single keys.
 */
#include <gtest/gtest.h>

#include "FakeHistoryComboBox.h"
#include "HistoryCombo.h"
#include "SettingsStore.h"
#include "StringSetting.h"

namespace {

class HistoryComboTest : public ::testing::Test {
  protected:
    void Store(const QString& key, const QString& text) { StringSetting("HostNameIPList", key, "", &store_).Set(text); }
    QString Stored(const QString& key) { return StringSetting("HostNameIPList", key, "<none>", &store_).Get(); }
    HistoryCombo Combo(int maxCount) { return HistoryCombo(&box_, "HostNameIPList", "PingSel", maxCount, &store_); }

    SettingsStore store_;
    FakeHistoryComboBox box_;
};

TEST_F(HistoryComboTest, LoadAddsEachTextOnceAndSelectsTheCurrentOne) {
    Store("0", "beta");
    Store("1", "alpha");
    // Skipped when loading, because the box already holds "beta" when case is ignored.
    Store("2", "BETA");  // the box already has it, ignoring case
    Store("PingSel", "gamma");
    HistoryCombo combo = Combo(10);
    EXPECT_TRUE(combo.Load(true, true));
    EXPECT_EQ(box_.items, QStringList({"alpha", "beta", "gamma"}));
    EXPECT_EQ(box_.CurrentText(), "gamma");

    // "ALPHA" matches an existing item, so that item is selected instead of a new one being added.
    // Because reset rebuilds the box, "gamma" is gone: it had only been the current text, never a
    // stored list item.
    Store("PingSel", "ALPHA");
    EXPECT_TRUE(combo.Load(true, true));
    EXPECT_EQ(box_.items, QStringList({"alpha", "beta"}));
    EXPECT_EQ(box_.selected, 0);
}

TEST_F(HistoryComboTest, LoadStopsAtTheFirstGapAndAtTheMaximum) {
    // Key "3" is missing, so loading stops there and "host4" is never read; a maximum of 2 stops
    // it even sooner.
    for (const char* key : {"0", "1", "2", "4"}) {
        Store(key, QString("host") + key);
    }
    HistoryCombo combo = Combo(2);
    EXPECT_TRUE(combo.Load(true, false));
    EXPECT_EQ(box_.items, QStringList({"host0", "host1"}));
    EXPECT_EQ(box_.selected, -1);  // nothing selected without withCurrent

    EXPECT_TRUE(Combo(10).Load(true, true));
    EXPECT_EQ(box_.items, QStringList({"host0", "host1", "host2"}));
    // With no stored current text, withCurrent selects the first item.
    EXPECT_EQ(box_.selected, 0);  // no current text: the first item
}

TEST_F(HistoryComboTest, LoadWithoutResetKeepsTheBoxAndReportsAnEmptyList) {
    box_.Add("kept");
    // Returns false because the stored list is empty. Without reset, the box keeps "kept", and
    // withCurrent then selects it as the first item.
    EXPECT_FALSE(Combo(10).Load(false, true));
    EXPECT_EQ(box_.items, QStringList({"kept"}));
    EXPECT_EQ(box_.selected, 0);
}

TEST_F(HistoryComboTest, SaveStoresTheTypedTextAndTheSortedItems) {
    box_.Add("delta");
    box_.Add("bravo");
    box_.typed = "Charlie";
    HistoryCombo combo = Combo(10);
    // The typed text is added to the box in sorted place, and the list is stored in box order:
    // bravo, Charlie, delta.
    EXPECT_TRUE(combo.Save());
    EXPECT_EQ(Stored("PingSel"), "Charlie");
    EXPECT_EQ(Stored("0"), "bravo");
    EXPECT_EQ(Stored("1"), "Charlie");
    EXPECT_EQ(Stored("2"), "delta");
    // Returns false when neither the current text nor the list differs from the last save.
    EXPECT_FALSE(combo.Save());  // nothing changed

    box_.typed = "CHARLIE";  // already listed, ignoring case: only the current text changes
    EXPECT_TRUE(combo.Save());
    EXPECT_EQ(box_.Count(), 3);
    EXPECT_EQ(Stored("PingSel"), "CHARLIE");
    EXPECT_EQ(Stored("1"), "Charlie");
}

TEST_F(HistoryComboTest, SaveKeepsAtMostTheMaximumAndCutsLongText) {
    for (const char* item : {"a", "b", "c", "d"}) {
        box_.Add(item);
    }
    box_.typed = QString(300, 'z');
    EXPECT_TRUE(Combo(3).Save());
    // The current text is cut to 260 units. Only the first 3 items in sorted order are stored, so
    // keys "3" and "4" stay absent.
    EXPECT_EQ(Stored("PingSel"), QString(260, 'z'));
    EXPECT_EQ(Stored("2"), "c");
    EXPECT_EQ(Stored("3"), "<none>");
    EXPECT_EQ(Stored("4"), "<none>");
}

TEST_F(HistoryComboTest, TwoBoxesShareOneList) {
    FakeHistoryComboBox trace;
    HistoryCombo ping = Combo(20);
    // Shares the HistoryCombo list section with ping, but keeps its own key for its current text.
    HistoryCombo route(&trace, "HostNameIPList", "TRSelect", 20, &store_);
    box_.typed = "198.51.100.7";
    ASSERT_TRUE(ping.Save());
    // Loading without reset or current text adds the shared items and leaves TRSelect unwritten.
    EXPECT_TRUE(route.Load(false, false));  // what a page does on the history-changed event
    EXPECT_EQ(trace.items, QStringList({"198.51.100.7"}));
    EXPECT_EQ(Stored("TRSelect"), "<none>");
}

TEST(HistoryCombo, WithoutABoxDoesNothing) {
    SettingsStore store;
    // With no box, Load and Save both return false.
    HistoryCombo combo(nullptr, "L", "Sel", 5, &store);
    EXPECT_FALSE(combo.Load(true, true));
    EXPECT_FALSE(combo.Save());
}

}  // namespace
