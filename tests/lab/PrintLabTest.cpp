#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "ExitCode.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "LinuxPrinterShare.h"
#include "PrintCommand.h"
#include "PrintText.h"
#include "TextFile.h"

namespace {

// Text that a byte-per-character job would garble: Latin-1, Greek, CJK, a character
// outside the basic plane, both line breaks.
const QString kText = QString::fromUtf8("Caf\xC3\xA9 198.51.100.70\r\nΓειά 你好 \xF0\x9F\x96\xA8\n");

// smbd on "print" (198.51.100.70, tests/lab/parts/print.sh) with the guest printer share
// "raw"; its print command moves every job into the lab's print/jobs folder.
class PrintLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        jobs_ = QDir(lab_.File("print/jobs"));
        ASSERT_TRUE(jobs_.exists()) << "the lab has no print server (smbd missing?)";
        Platform::Current().printers = &printers_;
        // The lab starts smbd without waiting for it.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QTcpSocket socket;
            socket.connectToHost("198.51.100.70", 445);
            if (socket.waitForConnected(500)) {
                break;
            }
            ASSERT_LT(waited.elapsed(), 15000) << "smbd does not listen on 198.51.100.70:445";
            QThread::msleep(100);
        }
    }

    // The next job to arrive in the spool folder, within a few seconds.
    QByteArray NextJob() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            const QStringList files = jobs_.entryList(QDir::Files);
            if (!files.isEmpty()) {
                QFile file(jobs_.filePath(files[0]));
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                file.remove();
                EXPECT_EQ(files.size(), 1) << "more than one job arrived";
                return bytes;
            }
            QThread::msleep(50);
        }
        ADD_FAILURE() << "no job arrived";
        return {};
    }

    LabEnvironment lab_;
    LabPlatform platform_;
    LinuxPrinterShare printers_;
    QDir jobs_;
};

TEST_F(PrintLab, APrintedTextArrivesAsItsUtf8Bytes) {
    for (const char* printer : {"\\\\labsmb\\raw", "smb://198.51.100.70/raw"}) {
        ASSERT_EQ(PrintText(printer, kText), PrinterShare::Result::Printed) << printer;
        EXPECT_EQ(NextJob(), kText.toUtf8()) << printer;
    }

    // The command reads a saved (UTF-16LE) file and sends the same bytes.
    QTemporaryDir dir;
    const QString file = dir.filePath("saved.txt");
    ASSERT_TRUE(SaveTextFile(file, kText));
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(RunPrintCommand({"\\\\labsmb\\raw", file}, outStream, errStream), kExitOk) << err.toStdString();
    EXPECT_EQ(NextJob(), kText.toUtf8());
}

// A share that is not there, a file share in place of a printer and a server that is not
// there all fail as "not opened", each within a bounded time.
TEST_F(PrintLab, APrinterThatCannotBeOpenedFailsInBoundedTime) {
    const struct {
        const char* printer;
        qint64 withinMs;
    } cases[] = {
        {"\\\\labsmb\\nosuchprinter", 5000},
        {"smb://198.51.100.70/IPC$", 5000},
        {"\\\\198.51.100.79\\raw", 25000},
    };
    for (const auto& c : cases) {
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(PrintText(c.printer, kText), PrinterShare::Result::NotOpened) << c.printer;
        EXPECT_LT(took.elapsed(), c.withinMs) << c.printer;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("job.txt");
    ASSERT_TRUE(SaveTextFile(file, kText));
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(RunPrintCommand({"\\\\labsmb\\nosuchprinter", file}, outStream, errStream), kExitFailed);
    errStream.flush();
    EXPECT_EQ(err, "Can not open the printer!\n");
    EXPECT_TRUE(jobs_.entryList(QDir::Files).isEmpty());
}

}  // namespace
