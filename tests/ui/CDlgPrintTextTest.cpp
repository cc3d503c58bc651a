#include "CDlgPrintText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

#include "FullDisk.h"
#include "PlatformInfo.h"
#include "ScopedPlatform.h"
#include "StallWatch.h"
#include "TestApp.h"
#include "TextFile.h"

namespace {

const QString kPrinter = "\\\\labsmb\\raw";
const QString kWideText = QString::fromUtf8("Tx: 4 Rx: 4\r\nΓειά 你好 \xF0\x9F\x96\xA8\r\n");
// The same in the text box, which keeps a line break as one character.
const QString kShownText = QString(kWideText).replace("\r\n", "\n");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class CDlgPrintTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        QApplication::clipboard()->setText(kWideText);
    }
    void TearDown() override { PlatformInfo::Current() = PlatformInfo(); }

    QStringList Messages() const {
        QStringList texts;
        for (const auto& box : platform_.ui.boxes) {
            texts.append(box.text);
        }
        return texts;
    }

    ScopedPlatform platform_;
    QTemporaryDir dir_;
};

TEST_F(CDlgPrintTextTest, OpensWithThePrinterTheClipboardAndTheCommandBar) {
    CDlgPrintText dialog(kPrinter);
    EXPECT_EQ(dialog.findChild<QLineEdit*>()->text(), kPrinter);
    EXPECT_TRUE(dialog.findChild<QLineEdit*>()->isReadOnly());
    EXPECT_EQ(dialog.TextBox().toPlainText(), kShownText);
    QStringList buttons;
    for (const QAction* action : dialog.CommandBar().actions()) {
        buttons.append(action->isSeparator() ? "|" : action->text());
    }
    EXPECT_EQ(buttons,
              QStringList({"Print", "Undo", "Cut", "Paste", "Copy", "Select All", "|", "Save", "Open", "New"}));
}

// The printer gets the text in UTF-8; a printer that cannot be opened and a job that
// failed part-way are reported, and the text stays.
TEST_F(CDlgPrintTextTest, PrintSendsTheTextAndReportsAPrinterThatCannotBeOpenedOrAJobCutShort) {
    const struct {
        PrinterShare::Result result;
        QStringList messages;
    } cases[] = {
        {PrinterShare::Result::Printed, {}},
        {PrinterShare::Result::NotOpened, {"Can not open the printer!"}},
        {PrinterShare::Result::WriteFailed,
         {"The print job was not completed: the printer share did not take the whole job."}},
    };
    for (const auto& c : cases) {
        ScopedPlatform platform;
        platform.printers.result = c.result;
        CDlgPrintText dialog(kPrinter);
        dialog.CommandBar().actions()[0]->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Printing(); }, 5000));
        ASSERT_EQ(platform.printers.jobs.size(), 1);
        EXPECT_EQ(platform.printers.jobs[0].printer, kPrinter);
        EXPECT_EQ(platform.printers.jobs[0].bytes, kWideText.toUtf8());
        EXPECT_EQ(platform.ui.waitDepth, 0);
        ASSERT_EQ(platform.ui.boxes.size(), c.messages.size());
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(platform.ui.boxes[0].text, c.messages[0]);
            EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Error);
        }
        EXPECT_EQ(dialog.TextBox().toPlainText(), kShownText);
    }
}

// A job held by a dead server leaves the window ticking under the wait cursor, and Stop
// gives it up at once: nothing is reported of it, then or when it ends.
TEST_F(CDlgPrintTextTest, APrinterThatHoldsTheJobNeitherStallsTheWindowNorOutlivesStop) {
    ScopedPlatform platform;
    HeldCall held;
    platform.printers.onPrint = [&held] { held.Hold(); };
    platform.printers.result = PrinterShare::Result::NotOpened;
    CDlgPrintText dialog(kPrinter);
    QAction* print = dialog.CommandBar().actions()[0];
    StallWatch watch;
    // Triggered from the event loop, so that a Print which blocked would stall the watch.
    QTimer::singleShot(0, &dialog, [&] { print->trigger(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.Calls() == 1; }, 5000));
    EXPECT_TRUE(dialog.Printing());
    EXPECT_EQ(print->text(), "Stop");
    EXPECT_EQ(platform.ui.waitDepth, 1);
    QTest::qWait(2000);
    EXPECT_LT(watch.LongestMs(), 200);

    print->trigger();
    EXPECT_FALSE(dialog.Printing());
    EXPECT_EQ(print->text(), "Print");
    EXPECT_EQ(platform.ui.waitDepth, 0);
    held.Release();
    QTest::qWait(100);
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
    EXPECT_EQ(held.Calls(), 1);
}

// A job given up by Stop goes on through the share the dialog was opened with: the share
// lives until that job is done, however soon the dialog and its opener let go of it, and
// what the job ends with is reported to nobody.
TEST_F(CDlgPrintTextTest, AShareGivenToTheDialogLivesUntilItsAbandonedJobEnds) {
    ScopedPlatform platform;
    HeldCall held;
    auto share = std::make_shared<FakePrinterShare>();
    share->onPrint = [&held] { held.Hold(); };
    share->result = PrinterShare::Result::NotOpened;
    const std::weak_ptr<FakePrinterShare> alive = share;
    {
        CDlgPrintText dialog(kPrinter, nullptr, std::move(share));
        dialog.Print();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.Calls() == 1; }, 5000));
        dialog.Print();  // Stop
        EXPECT_FALSE(dialog.Printing());
    }
    EXPECT_FALSE(alive.expired());
    held.Release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.expired(); }, 20000));
    EXPECT_TRUE(platform.printers.jobs.isEmpty());  // never the platform's guest share
    QCoreApplication::processEvents();              // what the job posted before it let go of the share
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
}

// What Save writes Open gives back; Open puts it in place of the selection as one step
// that Undo takes back, and New clears the box in a way Undo takes back too.
TEST_F(CDlgPrintTextTest, SaveThenOpenGivesBackTheTextAsAnUndoableChange) {
    const QString path = dir_.filePath("saved.txt");
    CDlgPrintText dialog(kPrinter);
    ASSERT_TRUE(dialog.SaveTo(path));
    EXPECT_EQ(ReadAll(path), TextFileBytes(kWideText));

    dialog.New();
    EXPECT_EQ(dialog.TextBox().toPlainText(), "");
    dialog.TextBox().undo();
    EXPECT_EQ(dialog.TextBox().toPlainText(), kShownText);

    dialog.New();
    dialog.TextBox().setPlainText("before [x] after");
    QTextCursor cursor = dialog.TextBox().textCursor();
    cursor.setPosition(7);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    dialog.TextBox().setTextCursor(cursor);
    ASSERT_TRUE(dialog.OpenFrom(path));
    EXPECT_EQ(dialog.TextBox().toPlainText(), "before " + kShownText + " after");
    dialog.TextBox().undo();
    EXPECT_EQ(dialog.TextBox().toPlainText(), "before [x] after");

    QFile empty(dir_.filePath("empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(dialog.OpenFrom(empty.fileName()));
    EXPECT_EQ(dialog.TextBox().toPlainText(), "before [x] after");
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(CDlgPrintTextTest, FailedSaveAndOpenAreReportedAndChangeNothing) {
    const QString path = dir_.filePath("old.txt");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    CDlgPrintText dialog(kPrinter);
    bool saved = true;
    {
        FullDisk full;
        saved = dialog.SaveTo(path);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(dialog.SaveTo(dir_.filePath("no-such-folder/new.txt")));
    EXPECT_FALSE(dialog.OpenFrom(dir_.filePath("missing.txt")));
    EXPECT_EQ(Messages(), QStringList({"Can not create file!", "Can not create file!", "Can not open the file!"}));
    for (const auto& box : platform_.ui.boxes) {
        EXPECT_EQ(box.icon, UiServices::Icon::Error);
    }
    EXPECT_EQ(ReadAll(path), "old contents");
    EXPECT_EQ(dialog.TextBox().toPlainText(), kShownText);
}

// On a handheld shell the box ends 2 pixels above a keyboard that would cover it and gets
// its height back when the keyboard goes; a desktop keeps the box as it is.
TEST_F(CDlgPrintTextTest, TextBoxEndsAboveTheOnScreenKeyboardOnAHandheld) {
    for (const int code : {0, 22}) {
        PlatformInfo::Current().code = code;
        CDlgPrintText dialog(kPrinter);
        dialog.resize(480, 560);
        dialog.show();
        QApplication::processEvents();
        QPlainTextEdit& box = dialog.TextBox();
        const int top = box.mapTo(&dialog, QPoint(0, 0)).y();
        const int fullHeight = box.height();
        ASSERT_GT(fullHeight, 200);

        dialog.FitAboveKeyboard(QRect(0, top + 150, 480, 560 - top - 150));
        EXPECT_EQ(box.height(), IsHandheldShell() ? 148 : fullHeight) << code;
        dialog.FitAboveKeyboard(QRect(0, 555, 480, 5));  // below the box: nothing to do
        EXPECT_EQ(box.height(), fullHeight) << code;
        dialog.FitAboveKeyboard(QRect(0, top + 150, 480, 560 - top - 150));
        dialog.FitAboveKeyboard(QRect());
        EXPECT_EQ(box.height(), fullHeight) << code;
    }
}

}  // namespace
