/*
 * Tests ServerScanEngine, which turns scan findings into server rows, applies the rows chosen in
 * the scan dialog to the ServerGroupCache, and prints rows as tab-separated lines or as JSON. The
 * cache tests run each case against a fresh Server.txt in a temporary folder and seed it through
 * Set before Apply. The last test runs the scan command with each pair of range texts and checks
 * the result against IpRange's own verdict, so the command and the dialog accept the same forms.
 */
#include "ServerScanEngine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>

#include "IpRange.h"
#include "ServerGroupCache.h"
#include "ShareScanCommand.h"

namespace {

// Builds a row with the address in network byte order, as inet_addr returns it; the default
// address is used where the test does not care about it.
ServerScanRow Row(const QString& name, const QString& group, const char* ip = "203.0.113.74") {
    return {name, group, inet_addr(ip)};
}

TEST(ServerScanEngine, AnAnswerWithoutAComputerNameMakesNoRow) {
    ScanFinding nameless;
    nameless.address = inet_addr("203.0.113.9");
    nameless.group = "LABGROUP";
    // A finding that has an address and a group but no name is dropped.
    EXPECT_FALSE(ServerScanEngine::RowOf(nameless));

    ScanFinding named = nameless;
    named.name = "LabSmb1";
    const std::optional<ServerScanRow> row = ServerScanEngine::RowOf(named);
    ASSERT_TRUE(row);
    // RowOf puts two backslashes before the name and keeps its letter case.
    EXPECT_EQ(row->name, "\\\\LabSmb1");
    EXPECT_EQ(row->group, "LABGROUP");
    // AddressText turns the stored address back into dotted form.
    EXPECT_EQ(ServerScanEngine::AddressText(*row), "203.0.113.9");
}

// OK in the dialog: the chosen rows go into the cache by their upper-case names.
TEST(ServerScanEngine, ChosenRowsGoIntoTheCache) {
    using Groups = std::map<QString, QString>;
    // Each case seeds the cache, applies the chosen rows, then checks the stored groups, whether
    // Apply asks for a save, and the single name it returns. Cache keys are the upper-cased names,
    // so "\\labsmb1" replaces the group of "\\LABSMB1". An empty group on a row keeps a known
    // group rather than clearing it.
    const struct {
        const char* what;
        Groups before;
        std::vector<ServerScanRow> chosen;
        bool clear;
        Groups after;
        bool save;
        QString result;
    } kCases[] = {
        {"a new server with its group",
         {},
         {Row("\\\\LabSmb1", "LABGROUP")},
         false,
         {{"\\\\LABSMB1", "LABGROUP"}},
         true,
         "\\\\LabSmb1"},
        {"a row without group keeps the known one",
         {{"\\\\LABSMB1", "LABGROUP"}},
         {Row("\\\\LABSMB1", "")},
         false,
         {{"\\\\LABSMB1", "LABGROUP"}},
         true,
         "\\\\LABSMB1"},
        {"a new server without group is known with none",
         {},
         {Row("\\\\pc7", "")},
         false,
         {{"\\\\PC7", ""}},
         true,
         "\\\\pc7"},
        {"a row's group replaces the known one",
         {{"\\\\LABSMB1", "OLD"}, {"\\\\OTHER", "X"}},
         {Row("\\\\labsmb1", "LABGROUP")},
         false,
         {{"\\\\LABSMB1", "LABGROUP"}, {"\\\\OTHER", "X"}},
         true,
         "\\\\labsmb1"},
        {"two rows: both stored, no single result",
         {{"\\\\OTHER", "X"}},
         {Row("\\\\LABSMB1", "LABGROUP"), Row("\\\\LABSMB2", "OTHERGROUP", "203.0.113.75")},
         false,
         {{"\\\\LABSMB1", "LABGROUP"}, {"\\\\LABSMB2", "OTHERGROUP"}, {"\\\\OTHER", "X"}},
         true,
         ""},
        {"clear with rows keeps only the rows",
         {{"\\\\OTHER", "X"}},
         {Row("\\\\LABSMB1", "LABGROUP")},
         true,
         {{"\\\\LABSMB1", "LABGROUP"}},
         true,
         "\\\\LabSmb1"},
        {"clear without rows empties the cache and saves nothing", {{"\\\\OTHER", "X"}}, {}, true, {}, false, ""},
        {"nothing chosen changes nothing", {{"\\\\OTHER", "X"}}, {}, false, {{"\\\\OTHER", "X"}}, false, ""},
        // "Server.txt" could not carry these; the other rows still go in.
        {"names and groups the file cannot carry are left out",
         {},
         {Row("\\\\BAD|NAME", "G"), Row("\\\\GOOD", "BAD|GROUP"), Row("\\\\LINE\nBREAK", "")},
         false,
         {{"\\\\GOOD", ""}},
         true,
         ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ServerGroupCache cache(dir.filePath("Server.txt"));
        for (const auto& [key, group] : c.before) {
            ASSERT_TRUE(cache.Set(key, group));
        }
        // Apply changes only the cache; outcome.save tells the caller whether Server.txt needs
        // writing, and is false when nothing was chosen.
        const ServerScanEngine::Outcome outcome = ServerScanEngine::Apply(cache, c.chosen, c.clear);
        EXPECT_EQ(cache.Groups(), c.after);
        EXPECT_EQ(outcome.save, c.save);
        // With one chosen row the outcome is that row's name as given, not upper-cased. With no
        // row or several rows it is the table's result, which is empty in every such case.
        if (c.chosen.size() == 1) {
            EXPECT_EQ(outcome.chosen, c.chosen.front().name);
        } else {
            EXPECT_EQ(outcome.chosen, c.result);
        }
    }
}

TEST(ServerScanEngine, CommandLinesAreTabSeparatedAndPrintableJsonKeepsTheText) {
    const std::vector<ServerScanRow> rows = {Row("\\\\LABSMB1", "LABGROUP"),
                                             Row("\\\\EVIL\x1b[2J", "G\tX", "203.0.113.22")};
    const QString lines = ServerScanEngine::Lines(rows);
    // Control characters in a field are written as \xNN escapes, so the tab inside "G\tX" becomes
    // \x09 and cannot add a column.
    EXPECT_EQ(lines, "\\\\LABSMB1\tLABGROUP\t203.0.113.74\n\\\\EVIL\\x1b[2J\tG\\x09X\t203.0.113.22\n");

    // JSON keeps the raw text, escape and tab included, because the JSON encoding itself carries
    // them.
    const QJsonArray json = QJsonDocument::fromJson(ServerScanEngine::Json(rows)).array();
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[1].toObject()["name"].toString(), "\\\\EVIL\x1b[2J");
    EXPECT_EQ(json[1].toObject()["group"].toString(), "G\tX");
    EXPECT_EQ(json[1].toObject()["ip"].toString(), "203.0.113.22");
}

// The command takes the range texts as the dialog's boxes do: what IpRange refuses is a
// usage error, anything else is swept. The accepted forms here are all loopback, swept
// with no wait.
TEST(ServerScanEngine, TheCommandTakesTheRangeFormsTheBoxesTake) {
    const std::pair<QString, QString> forms[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.0.0.1", "127.0.0.3"},
        {"127.0.0.3", "127.0.0.1"},
        {"0.0.0.0", "127.0.0.1"},
        {"255.255.255.255", "255.255.255.255"},
        {"127.0.0.1", "127.0.0.256"},
        {"127.0.0", "127.0.0.1"},
        {"127.0.0.1", "localhost"},
        {"127.0.0.01", "127.0.0.2"},
        {"", "127.0.0.1"},
    };
    for (const auto& [first, last] : forms) {
        QString o;
        QString e;
        QTextStream out(&o);
        QTextStream err(&e);
        // Exit status 2 marks a usage error. An accepted range may still end with another status,
        // so the test only requires it not to be 2.
        const int status = RunShareScanCommand({"scan", first, last, "-w", "0"}, out, err);
        err.flush();
        // IpRange decides which pairs are valid, so the test holds no verdicts of its own and
        // follows IpRange's rules.
        const bool accepted = IpRange().SetFromTexts(first, last);
        const std::string what = (first + " " + last).toStdString();
        if (accepted) {
            EXPECT_NE(status, 2) << what << ": " << e.toStdString();
        } else {
            EXPECT_EQ(status, 2) << what;
            // A refused pair must also say why, with the engine's invalid-address text on the
            // error stream.
            EXPECT_TRUE(e.contains(ServerScanEngine::kInvalidAddress)) << what << ": " << e.toStdString();
        }
    }
}

}  // namespace
