/*
 * Checks the file-server scan against the lab's NetBIOS hosts, both through the scan dialog and
 * through the `corvinet share scan` command. The fixture skips without a lab or without nmbd,
 * waits until every expected host's name service answers, and clears the settings store before and
 * after each test. The dialog test reads the rows the scan left in the tree, holds them to
 * kLabServers, then accepts and reloads Server.txt from disk. The command test runs the program as
 * root and as an unprivileged user, compares it with nbtscan when that is installed, and reads the
 * Server.txt it wrote.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <utility>

#include "CDlgScanFileServer.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "ServerGroupCache.h"
#include "ServerScanEngine.h"
#include "SettingsStore.h"
#include "WaitForNameServer.h"

namespace {

using Servers = std::map<QString, std::pair<QString, QString>>;  // address -> name, group

// The NetBIOS hosts of lab1's subnet and what their nmbd calls them (tests/lab/lab.sh,
// tests/lab/parts/shares.sh): the truth the scans are held to.
const Servers kLabServers = {
    {"203.0.113.22", {"\\\\LABPC2", "OTHERGROUP"}},
    {"203.0.113.74", {"\\\\LABSMB1", "LABGROUP"}},
    {"203.0.113.75", {"\\\\LABSMB2", "OTHERGROUP"}},
};

AdapterInfo Lab1() {
    AdapterInfo a;
    a.name = "lab1";
    a.type = AdapterInfo::kTypeEthernet;
    a.currentAddress = {"203.0.113.10", "255.255.255.128"};
    // The adapter carries only its current address, so the dialog has one subnet to scan.
    a.addressList = {a.currentAddress};
    return a;
}

class ShareScanLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        if (QStandardPaths::findExecutable("nmbd").isEmpty()) {
            GTEST_SKIP() << "Samba's nmbd is not installed";
        }
        // A scan started before a host's name server answers would miss that host, so each address
        // is waited for first.
        for (const auto& [ip, server] : kLabServers) {
            ASSERT_TRUE(WaitForNameServer(inet_addr(ip.toLatin1().constData()))) << ip.toStdString();
        }
        // Settings written by one test, such as the scan timeout, would otherwise carry into the
        // next.
        SettingsStore::Instance().Clear();
    }
    void TearDown() override { SettingsStore::Instance().Clear(); }

    // Each expected server is there with its name and group; nothing else claims an
    // expected server's address.
    static void ExpectTheLabServers(const Servers& found) {
        for (const auto& [ip, server] : kLabServers) {
            // An ASSERT in this void helper returns from the helper only: the remaining addresses
            // go unchecked, but the calling test goes on.
            ASSERT_TRUE(found.count(ip)) << ip.toStdString();
            EXPECT_EQ(found.at(ip), server) << ip.toStdString();
        }
    }

    // `corvinet share scan` over 203.0.113.1-254, as root or as nobody, with
    // its own program folder; its JSON rows by address.
    Servers RunCommand(const QString& home, bool unprivileged) {
        QProcess scan;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVINET_HOME", home);
        scan.setProcessEnvironment(env);
        const QStringList args = {"share", "scan", "203.0.113.1", "203.0.113.254", "-w", "2", "--json"};
        if (unprivileged) {
            // setpriv drops to uid and gid 65534 with no supplementary groups and no inheritable
            // capabilities, then runs the program with the same arguments.
            scan.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                                              CORVINET_PROGRAM} +
                                      args);
        } else {
            scan.start(CORVINET_PROGRAM, args);
        }
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value; a timeout still parses whatever output arrived.
        EXPECT_TRUE(scan.waitForFinished(90000));
        EXPECT_EQ(scan.exitCode(), 0) << scan.readAllStandardError().toStdString();
        Servers found;
        // Keys missing from a row read as empty strings; a repeated address is reported, and its
        // last row wins.
        for (const QJsonValue row : QJsonDocument::fromJson(scan.readAllStandardOutput()).array()) {
            const QString ip = row["ip"].toString();
            EXPECT_FALSE(found.count(ip)) << "listed twice: " << ip.toStdString();
            found[ip] = {row["name"].toString(), row["group"].toString()};
        }
        return found;
    }

    LabEnvironment lab;
    LabPlatform platform;
};

TEST_F(ShareScanLab, TheDialogListsTheFileServersWithTheirGroupsAndOkStoresThem) {
    platform.ipHelper.adapters = {Lab1()};
    // A 2 s scan timeout keeps the dialog's scan well inside the 60 s wait below.
    ServerScanSettings::Timeout.Set(2);
    QTemporaryDir dir;
    ServerGroupCache cache(dir.filePath("Server.txt"));
    // A stale group for LABSMB1 proves that accepting the dialog overwrites an entry already in
    // the cache.
    ASSERT_TRUE(cache.Set("\\\\LABSMB1", "STALE"));
    CDlgScanFileServer dialog(cache);
    dialog.show();  // the scan of lab1's subnet starts
    // The scan must already be running once show() returns.
    ASSERT_TRUE(dialog.Scanning());
    // QTRY keeps processing events while it polls, so the scan can make progress and finish.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Scanning(), 60000);

    auto* list = dialog.findChild<QTreeWidget*>("servers");
    ASSERT_NE(list, nullptr);
    Servers found;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        // Every row is expected to be selected, so accepting the dialog stores all of them.
        EXPECT_TRUE(item->isSelected());
        // Column 0 holds the name, 1 the group and 2 the address.
        found[item->text(2)] = {item->text(0), item->text(1)};
    }
    ExpectTheLabServers(found);
    EXPECT_EQ(platform.ui.waitDepth, 0);

    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A fresh cache on the same path makes Load read the file on disk rather than the dialog's
    // cache in memory.
    ServerGroupCache saved(cache.Path());
    ASSERT_TRUE(saved.Load());
    for (const auto& [ip, server] : kLabServers) {
        EXPECT_EQ(saved.Group(server.first), server.second) << server.first.toStdString();
    }
}

// nbtscan is the peer: every computer it hears is listed, under the same name.
TEST_F(ShareScanLab, TheCommandFindsWhatNbtscanFindsAsRootAndAsAnOrdinaryUser) {
    std::map<QString, QString> peer;  // address -> name
    // Without nbtscan, peer stays empty and only kLabServers is checked below.
    if (!QStandardPaths::findExecutable("nbtscan").isEmpty()) {
        QProcess nbtscan;
        // Quiet, tab-separated output over the /24: one "address<TAB>name" line per host that
        // answers.
        nbtscan.start("nbtscan", {"-q", "-s", "\t", "203.0.113.0/24"});
        ASSERT_TRUE(nbtscan.waitForFinished(60000));
        for (const QString& line : QString::fromLocal8Bit(nbtscan.readAllStandardOutput()).split('\n')) {
            const QStringList fields = line.split('\t');
            // Lines without a name, such as blank ones, are skipped.
            if (fields.size() >= 2 && !fields[1].trimmed().isEmpty()) {
                peer[fields[0].trimmed()] = fields[1].trimmed();
            }
        }
        for (const auto& [ip, server] : kLabServers) {
            EXPECT_TRUE(peer.count(ip)) << "nbtscan did not hear " << ip.toStdString();
        }
    }
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE(unprivileged ? "unprivileged" : "root");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // The unprivileged run must be able to write Server.txt into a folder that root created.
        ASSERT_EQ(chmod(home.path().toLocal8Bit().constData(), 0777), 0);
        const Servers found = RunCommand(home.path(), unprivileged);
        ExpectTheLabServers(found);
        for (const auto& [ip, name] : peer) {
            ASSERT_TRUE(found.count(ip)) << "nbtscan finds " << ip.toStdString() << ", we do not";
            // mid(2) strips the leading "\\" of "\\LABSMB1"; the names are compared in upper case.
            EXPECT_EQ(found.at(ip).first.mid(2).toUpper(), name.toUpper()) << ip.toStdString();
        }
        // Every server found went into the program folder's Server.txt.
        ServerGroupCache saved(home.path() + "/Server.txt");
        ASSERT_TRUE(saved.Load());
        for (const auto& [ip, server] : found) {
            // The cache is looked up by the upper-case name.
            EXPECT_EQ(saved.Group(server.first.toUpper()), server.second) << server.first.toStdString();
        }
    }
}

}  // namespace
