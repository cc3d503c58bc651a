/*
 * Checks that ConnectionPrinter sends each job to the redirector connection it was built with, and
 * turns the redirector's answer into a PrinterShare result plus a reason text. The fixture's
 * ScopedPlatform fake holds one printer connection and one folder connection. Each case clears the
 * fake's job and error queues before printing, so answers do not carry over between cases. The
 * second test drives the same path through CDlgPrintText: its print goes on until Printing() turns
 * false, and the test then reads the message boxes it raised.
 */
#include "ConnectionPrinter.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <cerrno>

#include "CDlgPrintText.h"
#include "ScopedPlatform.h"
#include "TestApp.h"

namespace {

// A printer and a folder connected through the redirector; the job goes to the
// connection named at construction, whatever printer name the caller shows.
class ConnectionPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform_.shares.connections = {
            {"LP", "\\\\labsmb\\raw", "alice", ShareService::Kind::Printer},
            {"DOCS", "\\\\labsmb\\docs", "alice", ShareService::Kind::Folder},
        };
    }

    ScopedPlatform platform_;
};

TEST_F(ConnectionPrinterTest, EachAnswerOfTheRedirectorBecomesAResultWithItsReason) {
    const struct {
        const char* name;
        QString local;
        Error refusal;  // what the redirector answers before it looks at its connections
        PrinterShare::Result result;
        Error reason;
    } cases[] = {
        {"printed", "LP", {}, PrinterShare::Result::Printed, {}},
        {"any case of the name", "lp", {}, PrinterShare::Result::Printed, {}},
        {"folder connection",
         "DOCS",
         {},
         PrinterShare::Result::NotOpened,
         Error::Documented(ShareService::kErrorBadDeviceType)},
        {"no such connection",
         "LPT9",
         {},
         PrinterShare::Result::NotOpened,
         Error::Documented(ShareService::kErrorNotConnected)},
        {"server refuses the job", "LP", Error::System(EACCES), PrinterShare::Result::NotOpened, Error::System(EACCES)},
        {"job broken off", "LP", Error::System(EIO), PrinterShare::Result::NotOpened, Error::System(EIO)},
        {"no redirector", "LP", Error::System(ECONNREFUSED), PrinterShare::Result::NotOpened,
         Error::System(ECONNREFUSED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform_.shares.jobs.clear();
        platform_.shares.printErrors.clear();
        // Only a refusal that tests true is queued. The other cases let the fake answer from its
        // connections: bad device type for DOCS, not connected for LPT9.
        if (c.refusal) {
            platform_.shares.printErrors.push_back(c.refusal);
        }
        ConnectionPrinter printer(c.local);
        // Seeded with a value no case expects, so a call that left the reason untouched would fail
        // the check below.
        QString reason = "stale";
        // The printer name passed names no connection, yet the job still goes to c.local.
        EXPECT_EQ(printer.PrintWithReason("\\\\elsewhere\\other", "Tx: 4\r\n", reason), c.result);
        EXPECT_EQ(reason, c.reason.Text());
        // The fake records the job text in every case, refused ones included, so exactly one entry
        // is expected.
        ASSERT_EQ(platform_.shares.jobs.size(), 1u);
        EXPECT_EQ(platform_.shares.jobs[0], "Tx: 4\r\n");
        // The call carries the local name as it was given, so "lp" reaches the redirector in lower
        // case.
        EXPECT_EQ(platform_.shares.calls.last(), "print " + c.local);
        EXPECT_EQ(platform_.printers.jobs.size(), 0);  // never as a guest
    }
}

// The Print Text dialog opened on a connection prints through it, not as a guest, and a
// refusal tells the user why.
TEST_F(ConnectionPrinterTest, PrintTextDialogPrintsThroughTheConnectionAndShowsWhyItFailed) {
    TestApp();
    const struct {
        const char* local;
        QStringList messages;
    } cases[] = {
        {"LP", {}},
        {"DOCS", {"Can not open the printer!\nThe network resource type is not correct."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        platform_.ui.boxes.clear();
        platform_.shares.jobs.clear();
        CDlgPrintText dialog("\\\\labsmb\\raw", nullptr, std::make_shared<ConnectionPrinter>(c.local));
        dialog.TextBox().setPlainText("line 1\nline 2");
        dialog.Print();
        // Print goes on after it returns, so this waits up to 20 seconds for it to finish before
        // checking what it sent.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Printing(); }, 20000));
        ASSERT_EQ(platform_.shares.jobs.size(), 1u);
        // The dialog's line breaks reach the job as CR LF.
        EXPECT_EQ(platform_.shares.jobs[0], "line 1\r\nline 2");
        EXPECT_EQ(platform_.printers.jobs.size(), 0);
        QStringList messages;
        for (const auto& box : platform_.ui.boxes) {
            messages.append(box.text);
        }
        EXPECT_EQ(messages, c.messages);
    }
}

}  // namespace
