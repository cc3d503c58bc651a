#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "ExitCode.h"
#include "ShareCommand.h"
#include "ShareLabFixture.h"

namespace {

// `corvinet share browse` against the file servers of tests/lab/parts/shares.sh, through
// corvinet-redir started as the programs start it, with this test's own runtime,
// configuration, home and program folders.
class BrowseSharesLab : public ShareLab {
  protected:
    int Run(const QStringList& args) {
        out_.clear();
        err_.clear();
        QTextStream o(&out_), e(&err_);
        const int status = RunShareCommand(args, o, e);
        o.flush();
        e.flush();
        return status;
    }

    QString out_, err_;
};

// What a server shares, as the Browse Shares list shows it: the folders and printers by
// their UNC names, the one the share list holds marked, the hidden and IPC shares left out.
TEST_F(BrowseSharesLab, AServersFoldersAndPrintersWithoutItsHiddenShares) {
    QFile map(QDir(home_.filePath("program")).filePath("map.txt"));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("Alice|\\\\LABSMB1\\alice|2|0|\n");
    map.close();

    ASSERT_EQ(Run({"browse", "\\\\labsmb1", "--json"}), kExitOk) << err_.toStdString();
    std::map<QString, std::pair<QString, bool>> rows;  // name: type, listed
    for (const QJsonValue& row : QJsonDocument::fromJson(out_.toUtf8()).array()) {
        const QJsonObject o = row.toObject();
        rows[o["name"].toString()] = {o["type"].toString(), o["listed"].toBool()};
    }
    const std::map<QString, std::pair<QString, bool>> expected = {
        {"\\\\labsmb1\\alice", {"folder", true}},        {"\\\\labsmb1\\public", {"folder", false}},
        {"\\\\labsmb1\\bob", {"folder", false}},         {"\\\\labsmb1\\print", {"printer", false}},
        {"\\\\labsmb1\\aliceprint", {"printer", false}},
    };
    EXPECT_EQ(rows, expected) << out_.toStdString();

    // A server that does not answer is the redirector's error, and no rows.
    EXPECT_EQ(Run({"browse", "//203.0.113.79"}), kExitFailed);
    EXPECT_TRUE(out_.isEmpty());
    EXPECT_TRUE(err_.startsWith("corvinet share: \\\\203.0.113.79: ")) << err_.toStdString();
}

}  // namespace
