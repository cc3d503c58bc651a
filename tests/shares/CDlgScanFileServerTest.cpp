/*
 * Tests the server-scan dialog against a fake platform and a fake probe: which adapter it picks,
 * how it fills the address range, how a scan runs and stops, and how chosen servers reach the
 * group cache. The fixture builds three adapters and puts the cache file in a temporary folder.
 * Open gives each dialog a fresh fake probe, and tests play a scan's course by feeding that probe
 * findings and a finish. Checks read the dialog's widgets by object name and the fake platform's
 * recorded message boxes and wait depth.
 */
#include "CDlgScanFileServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "FakeScanProbe.h"
#include "HistoryChanged.h"
#include "PageMessage.h"
#include "ScopedPlatform.h"
#include "ServerGroupCache.h"
#include "SettingsStore.h"
#include "TestApp.h"

namespace {

// The current address is also the adapter's only listed address; an empty address and mask, as
// lab9 gets, give an adapter with no usable address.
AdapterInfo Adapter(const char* name, const char* address, const char* mask) {
    AdapterInfo a;
    a.name = name;
    a.type = AdapterInfo::kTypeEthernet;
    a.mac = {0x00, 0x0C, 0x29, 0x4C, 0x41, 0x30};
    a.currentAddress = {address, mask};
    a.addressList = {a.currentAddress};
    return a;
}

ScanFinding Finding(const char* ip, const QString& name, const QString& group) {
    ScanFinding f;
    // inet_addr yields network byte order, so tests compare range ends through ntohl; an empty
    // name stands for an answer that names no host.
    f.address = inet_addr(ip);
    f.name = name;
    f.group = group;
    return f;
}

// The dialog on the fake platform with a fake probe, its cache in a folder of its own.
class CDlgScanFileServerTest : public ::testing::Test {
  protected:
    // cache can take a path from dir in the initializer list only because dir is declared before
    // it, and members are built in declaration order.
    CDlgScanFileServerTest() : cache(dir.filePath("Server.txt")) {
        TestApp();
        // Stored check-box, range and time-out values from an earlier test would otherwise be read
        // back when the dialog opens.
        SettingsStore::Instance().Clear();
        SetHistoryChangedHook([](const QString&) {});
        platform.ipHelper.adapters = {Adapter("ppp0", "198.51.100.200", "255.255.255.255"),
                                      Adapter("lab1", "203.0.113.10", "255.255.255.128"), Adapter("lab9", "", "")};
    }
    ~CDlgScanFileServerTest() override {
        // The dialog goes first, so anything it does on destruction still finds the hook and
        // settings in place.
        dialog.reset();
        SetHistoryChangedHook({});
        SettingsStore::Instance().Clear();
    }

    // Opens the dialog; its scan starts when it shows.
    void Open() {
        auto fake = std::make_unique<FakeScanProbe>(ScanProbe::Kind::Netbios);
        // The raw pointer stays valid only while dialog owns the probe, and each Open replaces
        // both.
        probe = fake.get();
        dialog = std::make_unique<CDlgScanFileServer>(cache, nullptr, std::move(fake));
        dialog->show();
    }
    // Opens the dialog and lets its scan find LABSMB1, LABSMB2 and a host whose answer
    // named nobody, then end.
    void ScanTwoServers() {
        Open();
        // An ASSERT in a void helper returns only from the helper, so the test that called it goes
        // on.
        ASSERT_TRUE(dialog->Scanning());
        // Reports come out of address order and include a nameless answer, which the tests expect
        // to produce no row.
        probe->Report(Finding("203.0.113.75", "LABSMB2", "OTHERGROUP"));
        probe->Report(Finding("203.0.113.22", "", ""));
        probe->Report(Finding("203.0.113.74", "LABSMB1", "LABGROUP"));
        probe->Finish();
        ASSERT_FALSE(dialog->Scanning());
    }

    template <class T>
    T* Find(const char* name) {
        // A missing widget records a failure and returns null, so the caller's use of it fails in
        // turn.
        T* w = dialog->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QTreeWidget* List() { return Find<QTreeWidget>("servers"); }
    QStringList Names() {
        QStringList names;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            names << List()->topLevelItem(i)->text(0);
        }
        return names;
    }
    QStringList Boxes() {
        QStringList texts;
        for (const auto& box : platform.ui.boxes) {
            texts << box.text;
        }
        return texts;
    }

    // Declaration order fixes construction order: dir, then the platform, then the cache that
    // needs dir's path.
    QTemporaryDir dir;
    ScopedPlatform platform;
    ServerGroupCache cache;
    FakeScanProbe* probe = nullptr;
    std::unique_ptr<CDlgScanFileServer> dialog;
};

TEST_F(CDlgScanFileServerTest, OpensOnTheFirstAdapterNotPppAndScansItsSubnetAtOnce) {
    Open();
    // The combo shows "name-address"; the adapter with no address shows its name alone.
    EXPECT_EQ(Find<QComboBox>("network")->currentText(), "lab1-203.0.113.10");
    EXPECT_EQ(Find<QComboBox>("network")->itemText(2), "lab9");
    EXPECT_EQ(Find<QComboBox>("first")->currentText(), "203.0.113.1");
    EXPECT_EQ(Find<QComboBox>("last")->currentText(), "203.0.113.127");

    ASSERT_EQ(probe->beganAt.size(), 1u);
    // The range runs from .1 to .127 of lab1's /25 subnet, and the scan starts at the adapter's
    // own .10.
    EXPECT_EQ(probe->request.range.First(), ntohl(inet_addr("203.0.113.1")));
    EXPECT_EQ(probe->request.range.Last(), ntohl(inet_addr("203.0.113.127")));
    EXPECT_EQ(probe->request.range.Start(), ntohl(inet_addr("203.0.113.10")));
    EXPECT_EQ(probe->request.timeoutSeconds, 15);
    EXPECT_TRUE(dialog->Scanning());
    EXPECT_EQ(Button("scan")->text(), "Stop");
    EXPECT_FALSE(Button("ok")->isEnabled());
    EXPECT_FALSE(Button("cancel")->isEnabled());
    // The dialog holds one level of the platform's wait state for as long as the scan runs.
    EXPECT_EQ(platform.ui.waitDepth, 1);

    // The progress shows at the next tick of its one-second timer.
    probe->progress = 40;
    // Polls for up to five seconds, since the label only changes on a timer tick.
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>("percent")->text(), QString("40%"), 5000);
    EXPECT_EQ(Find<QProgressBar>("progress")->value(), 40);
}

TEST_F(CDlgScanFileServerTest, AnswersWithANameBecomeRowsAndTheEndSelectsThemAll) {
    ScanTwoServers();
    // Rows keep report order, each name gets a double-backslash prefix, and the nameless .22
    // answer is dropped.
    EXPECT_EQ(Names(), QStringList({"\\\\LABSMB2", "\\\\LABSMB1"}));
    EXPECT_EQ(List()->topLevelItem(1)->text(1), "LABGROUP");
    EXPECT_EQ(List()->topLevelItem(1)->text(2), "203.0.113.74");
    // The first heading carries the row count.
    EXPECT_EQ(List()->headerItem()->text(0), "Name - 2");
    EXPECT_EQ(List()->selectedItems().size(), 2);
    EXPECT_EQ(Button("scan")->text(), "Scan");
    EXPECT_TRUE(Button("ok")->isEnabled());
    EXPECT_TRUE(Button("cancel")->isEnabled());
    EXPECT_EQ(platform.ui.waitDepth, 0);
    EXPECT_EQ(Find<QLabel>("percent")->text(), "0%");
    EXPECT_EQ(probe->ends, 1);

    // Sorting by address puts .74 first; a second tap reverses.
    List()->sortItems(2, Qt::AscendingOrder);
    // Column 2 holds the address, and .74 sorts before .75.
    EXPECT_EQ(Names(), QStringList({"\\\\LABSMB1", "\\\\LABSMB2"}));
}

TEST_F(CDlgScanFileServerTest, OkStoresTheChosenServersAndSavesTheFile) {
    // A stale group for LABSMB2 is stored first, so the test can see it replaced.
    ASSERT_TRUE(cache.Set("\\\\LABSMB2", "STALE"));
    ScanTwoServers();
    List()->clearSelection();
    List()->topLevelItem(0)->setSelected(true);  // LABSMB2
    Button("ok")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->ChosenServer(), "\\\\LABSMB2");
    // Only the selected server is stored, with the group its answer gave; the unselected LABSMB1
    // is left out.
    EXPECT_EQ(cache.Groups(), (std::map<QString, QString>{{"\\\\LABSMB2", "OTHERGROUP"}}));
    // A second cache loaded from the same path shows that the file was written, not just memory.
    ServerGroupCache saved(cache.Path());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.Groups(), cache.Groups());
}

TEST_F(CDlgScanFileServerTest, ClearCachedNameWithNothingChosenEmptiesTheCacheButNotTheFile) {
    ASSERT_TRUE(cache.Set("\\\\OLD", "G"));
    ASSERT_FALSE(cache.Save());
    ScanTwoServers();
    Find<QCheckBox>("clearCached")->setChecked(true);
    List()->clearSelection();
    Button("ok")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(cache.Groups().empty());
    EXPECT_EQ(dialog->ChosenServer(), "");
    ServerGroupCache saved(cache.Path());
    ASSERT_TRUE(saved.Load());
    // The in-memory cache is emptied, but the file still holds the one entry saved before the
    // scan.
    EXPECT_EQ(saved.Groups().size(), 1u);
    // The box's state is kept for the next time.
    dialog.reset();
    Open();
    EXPECT_TRUE(Find<QCheckBox>("clearCached")->isChecked());
}

TEST_F(CDlgScanFileServerTest, StopKeepsWhatWasFoundAndOkWaitsForTheScanToEnd) {
    Open();
    probe->Report(Finding("203.0.113.74", "LABSMB1", "LABGROUP"));
    dialog->accept();  // OK is ignored while the scan runs
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(cache.Groups().empty());
    // While a scan runs, the scan button works as Stop.
    Button("scan")->click();
    EXPECT_FALSE(dialog->Scanning());
    EXPECT_EQ(probe->ends, 1);
    EXPECT_EQ(Names(), QStringList({"\\\\LABSMB1"}));
    EXPECT_EQ(List()->selectedItems().size(), 1);
    EXPECT_EQ(platform.ui.waitDepth, 0);

    // Scan again: the list starts over.
    Button("scan")->click();
    EXPECT_TRUE(dialog->Scanning());
    EXPECT_EQ(probe->beganAt.size(), 2u);
    // Starting a new scan clears the previous rows before any answer arrives.
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    // Escape while scanning ends the scan and closes without touching the cache.
    dialog->reject();
    EXPECT_FALSE(dialog->Scanning());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(platform.ui.waitDepth, 0);
    EXPECT_TRUE(cache.Groups().empty());
}

TEST_F(CDlgScanFileServerTest, BadRangeTimeoutOrAdapterStartsNothing) {
    // The first scan leaves two rows and one begun scan; every case below must leave both
    // unchanged.
    ScanTwoServers();
    const struct {
        const char* first;
        const char* last;
        int timeout;
        QString message;
    } kCases[] = {
        {"203.0.113.1", "203.0.113.300", 15, ServerScanEngine::kInvalidAddress},
        {"203.0.113.9", "203.0.113.1", 15, ServerScanEngine::kInvalidAddress},
        {"", "203.0.113.1", 15, ServerScanEngine::kInvalidAddress},
        {"203.0.113.1", "203.0.113.9", 3001, "Please enter an integer between 0 and 3000."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message.toStdString());
        // Clearing the recorded boxes lets each case see only its own message.
        platform.ui.boxes.clear();
        Find<QComboBox>("first")->setEditText(c.first);
        Find<QComboBox>("last")->setEditText(c.last);
        Find<QSpinBox>("timeout")->setValue(c.timeout);
        Button("scan")->click();
        EXPECT_FALSE(dialog->Scanning());
        EXPECT_EQ(Boxes(), QStringList{c.message});
        EXPECT_EQ(probe->beganAt.size(), 1u);
        EXPECT_EQ(List()->topLevelItemCount(), 2);  // the last scan's rows stay
    }

    // Choosing the adapter without an address says so.
    platform.ui.boxes.clear();
    Find<QComboBox>("network")->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, since that signal fires only on user choice,
    // so the test emits it.
    emit Find<QComboBox>("network")->activated(2);
    EXPECT_EQ(Boxes(), QStringList{ServerScanEngine::kNoAddress});

    // A time-out of 0 to 3000 is taken, and kept with the ranges for the next time.
    Find<QComboBox>("first")->setEditText("203.0.113.70");
    Find<QComboBox>("last")->setEditText("203.0.113.79");
    Find<QSpinBox>("timeout")->setValue(3000);
    Button("scan")->click();
    ASSERT_TRUE(dialog->Scanning());
    EXPECT_EQ(probe->request.timeoutSeconds, 3000);
    // .70 to .79, both ends included, is 10 addresses.
    EXPECT_EQ(probe->request.range.Count(), 10u);
    probe->Finish();
    dialog.reset();
    // Opening again starts a scan at once, so its request shows the kept time-out.
    Open();
    EXPECT_EQ(probe->request.timeoutSeconds, 3000);
    EXPECT_GE(Find<QComboBox>("first")->findText("203.0.113.70"), 0);
    EXPECT_GE(Find<QComboBox>("last")->findText("203.0.113.79"), 0);
}

TEST_F(CDlgScanFileServerTest, WithoutAnyAdapterTheScanSaysSo) {
    // With no adapters, no range can be derived, so no scan begins and a box says why.
    platform.ipHelper.adapters.clear();
    Open();
    EXPECT_FALSE(dialog->Scanning());
    EXPECT_EQ(Boxes(), QStringList{ServerScanEngine::kNoAddress});
    EXPECT_TRUE(probe->beganAt.empty());
}

}  // namespace
