/*
 * Tests WriteAndOpenReport, which takes a file name and a page-building callback. It writes the
 * page into the program folder named by CORVINET_HOME and asks the shell to open it. The fake
 * platform records what is opened, the message boxes, the wait-cursor depth and the registry
 * values. The fixture points CORVINET_HOME at a temporary folder and restores it afterwards, and
 * it resets the blank-page setting. The tests cover a golden page, blank-page ordering,
 * overwriting, unwritable folders and repair of the stored maximum report size.
 */
#include "WriteAndOpenReport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <optional>

#include "Report.h"
#include "ScopedPlatform.h"

namespace {

// The fake registry path of the value that holds the maximum report size.
const QString kMaxSizeValue =
    FakeRegistry::Path(Registry::Root::LocalMachine, "Software\\Tarn\\Corvinet\\Setting", "Max IP Report Size");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Each test writes into a program folder of its own.
class WriteAndOpenReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Saved so that TearDown can restore the variable for tests that run later in the same
        // process.
        savedHome_ = qgetenv("CORVINET_HOME");
        SetHome(dir_.filePath("home"));
        SetBlankPageFirst(false);  // a desktop, as the program starts
    }
    void TearDown() override {
        qputenv("CORVINET_HOME", savedHome_);
        // The blank-page setting outlives a test, so it is reset here as well; otherwise a
        // handheld case would leak into the next test.
        SetBlankPageFirst(false);
    }

    // Keeps home_ and the environment variable in step; HomeFile builds the expected paths from
    // home_.
    void SetHome(const QString& home) {
        home_ = home;
        qputenv("CORVINET_HOME", home.toUtf8());
    }
    QString HomeFile(const QString& name) const { return home_ + "/" + name; }

    QTemporaryDir dir_;
    QByteArray savedHome_;
    QString home_;
    // Installs the fake platform for the whole test; its recorded calls are what the assertions
    // inspect.
    ScopedPlatform platform_;
};

TEST_F(WriteAndOpenReportTest, GoldenReport) {
    int waitDepthWhileBuilding = -1;
    const bool written = WriteAndOpenReport("ScanReport.html", [&](QString& text) {
        // Recorded inside the callback: 1 means the page is built under exactly one wait scope,
        // and the later check of 0 means that scope was closed.
        waitDepthWhileBuilding = platform_.ui.waitDepth;
        ReportBegin(text, "Scan Network Report", QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3)));
        text += "1/1<HR SIZE=\"1\">";
        // The angle brackets check escaping in the golden file, and the umlaut checks UTF-8
        // output.
        ReportPair(text, "Host Name", QString::fromUtf8("Müller-PC <dev>"));
        ReportSection(text, "IP Statistics");
        ReportCounter(text, "Datagrams received", 1234, false);
        ReportCounter(text, "Received header errors", 3, true);
        ReportCounter(text, "Interface index", 26, false, "0x%X");
        ReportLine(text, "TCP port open list:");
        text += "<HR SIZE=\"1\">";
        ReportEnd(text);
    });

    EXPECT_TRUE(written);
    // Compared byte for byte with the golden page in the folder named by CORVINET_REPORT_GOLDEN.
    EXPECT_EQ(ReadAll(HomeFile("ScanReport.html")), ReadAll(CORVINET_REPORT_GOLDEN "/ScanReport.html"));
    EXPECT_EQ(platform_.shell.opened, QStringList({HomeFile("ScanReport.html")}));
    EXPECT_EQ(waitDepthWhileBuilding, 1);
    EXPECT_EQ(platform_.ui.waitDepth, 0);
    EXPECT_TRUE(platform_.ui.boxes.isEmpty());
}

struct BlankPageCase {
    const char* name;
    bool handheld;
    QStringList opened;  // in the program folder, in this order
};

void PrintTo(const BlankPageCase& c, std::ostream* out) {
    *out << c.name;
}

class BlankPageTest : public WriteAndOpenReportTest, public ::testing::WithParamInterface<BlankPageCase> {};

// A handheld's browser comes up with the blank page while the report is built; a
// desktop's would keep it as a stray tab.
TEST_P(BlankPageTest, OnlyAHandheldOpensTheBlankPageFirst) {
    // On a handheld, empty.html is opened before the report, so the expected list has two entries
    // in that order. On a desktop only the report is opened, and no empty.html is created.
    SetBlankPageFirst(GetParam().handheld);
    ASSERT_TRUE(WriteAndOpenReport("IPReport.html", [](QString& text) { ReportEnd(text); }));
    QStringList expected;
    for (const QString& name : GetParam().opened) {
        expected << HomeFile(name);
    }
    EXPECT_EQ(platform_.shell.opened, expected);
    EXPECT_EQ(QFile::exists(HomeFile("empty.html")), GetParam().handheld);
}

INSTANTIATE_TEST_SUITE_P(Shells, BlankPageTest,
                         ::testing::Values(BlankPageCase{"Desktop", false, {"IPReport.html"}},
                                           BlankPageCase{"Handheld", true, {"empty.html", "IPReport.html"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteAndOpenReportTest, SecondRunReplacesTheFile) {
    // The blank page is made to exist with stale content, to check that it is rewritten rather
    // than kept.
    SetBlankPageFirst(true);
    QDir().mkpath(home_);
    QFile blank(HomeFile("empty.html"));
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
    blank.write("left over from an earlier run");
    blank.close();

    ASSERT_TRUE(WriteAndOpenReport("IPReport.html", [](QString& text) { ReportLine(text, "a long first report"); }));
    ASSERT_TRUE(WriteAndOpenReport("IPReport.html", [](QString& text) { ReportLine(text, "short"); }));

    // The second, shorter report must replace the first completely, with no tail of the longer
    // text left behind.
    EXPECT_EQ(ReadAll(HomeFile("IPReport.html")), "<P>&nbsp;short</P>");
    // The blank page is rewritten to zero bytes.
    EXPECT_EQ(ReadAll(HomeFile("empty.html")), QByteArray());
    EXPECT_EQ(platform_.shell.opened.count(HomeFile("IPReport.html")), 2);
}

struct UnwritableCase {
    const char* name;
    // Makes the report impossible to write; returns the errno the box must explain.
    std::function<int(const QString& scratch, QString& home)> spoil;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnwritableReportTest : public WriteAndOpenReportTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableReportTest, ShowsTheSystemErrorAndOpensOnlyTheBlankPage) {
    SetBlankPageFirst(true);
    QString home = home_;
    // spoil may point home somewhere else, and returns the errno whose strerror text the box must
    // show.
    const int expectedError = GetParam().spoil(dir_.path(), home);
    SetHome(home);
    bool built = false;

    EXPECT_FALSE(WriteAndOpenReport("ScanReport.html", [&](QString& text) {
        built = true;
        ReportEnd(text);
    }));

    ASSERT_EQ(platform_.ui.boxes.size(), 1);
    // The box text is the system message for that errno, decoded from the local 8-bit encoding.
    EXPECT_EQ(platform_.ui.boxes[0].text, QString::fromLocal8Bit(std::strerror(expectedError)));
    EXPECT_EQ(platform_.ui.boxes[0].icon, UiServices::Icon::Error);
    // The blank page is still opened, because it comes before the report is written. The failed
    // report itself is never opened.
    EXPECT_EQ(platform_.shell.opened, QStringList{HomeFile("empty.html")});
    EXPECT_FALSE(built) << "the page is built only once its file exists";
    EXPECT_EQ(platform_.ui.waitDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableReportTest,
                         ::testing::Values(
                             // Something that cannot be deleted is in the report's place.
                             UnwritableCase{"FolderInTheWay",
                                            [](const QString&, QString& home) {
                                                // A folder that has content in it stands where the
                                                // report file should go, so the write meets EISDIR.
                                                QDir().mkpath(home + "/ScanReport.html/inside");
                                                return EISDIR;
                                            }},
                             // The program folder cannot exist: its parent is a file. (A read-only folder would
                             // not stop a test running as root.)
                             UnwritableCase{"FolderUnwritable",
                                            [](const QString& scratch, QString& home) {
                                                // A plain file named blocker is created, so a home
                                                // folder under it cannot be made and the attempt
                                                // ends in ENOTDIR.
                                                QFile blocker(scratch + "/blocker");
                                                blocker.open(QIODevice::WriteOnly);
                                                home = scratch + "/blocker/home";
                                                return ENOTDIR;
                                            }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MaxSizeCase {
    // stored is nullopt when no value is put into the registry; after is nullopt when the value
    // must still be absent after the run.
    std::optional<uint32_t> stored;
    std::optional<uint32_t> after;
};

void PrintTo(const MaxSizeCase& c, std::ostream* out) {
    *out << (c.stored ? std::to_string(*c.stored) : "none");
}

class MaxReportSizeTest : public WriteAndOpenReportTest, public ::testing::WithParamInterface<MaxSizeCase> {};

// Stored values below 50 are raised to 50 and written back: 0→50 and 49→50. Values of 50 or more
// stay as they are, as with 200. When nothing was stored, nothing is written.
TEST_P(MaxReportSizeTest, ValueBelowFiftyIsRaisedAndWrittenBack) {
    if (GetParam().stored) {
        platform_.registry.values.insert(kMaxSizeValue, QVariant::fromValue(*GetParam().stored));
    }
    ASSERT_TRUE(WriteAndOpenReport("IPReport.html", [](QString& text) { ReportEnd(text); }));
    const QVariant after = platform_.registry.values.value(kMaxSizeValue);
    if (GetParam().after) {
        EXPECT_EQ(after, QVariant::fromValue(*GetParam().after));
    } else {
        EXPECT_FALSE(after.isValid()) << "the default is not written";
    }
}

INSTANTIATE_TEST_SUITE_P(Values, MaxReportSizeTest,
                         ::testing::Values(MaxSizeCase{std::nullopt, std::nullopt}, MaxSizeCase{0, 50u},
                                           MaxSizeCase{49, 50u}, MaxSizeCase{50, 50u}, MaxSizeCase{200, 200u}));

}  // namespace
