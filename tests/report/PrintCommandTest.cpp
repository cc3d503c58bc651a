/*
 * Runs the print command against the fake platform and checks three things: its exit code, its
 * error text and the jobs the fake printer share records. CommandRun gathers what one run returns.
 * The helper below it routes both text streams into that struct. Each test writes its input files
 * into a temporary folder first, then runs the command once for each file or case.
 */
#include "PrintCommand.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ExitCode.h"
#include "ScopedPlatform.h"
#include "TextFile.h"

namespace {

// Holds the exit code and everything the command wrote to its output and error streams.
struct CommandRun {
    int code;
    QString out;
    QString err;
};

// The streams write into run.out and run.err, and are flushed before returning so that any
// buffered text has reached those strings when they are compared.
CommandRun PrintCommand(const QStringList& args) {
    CommandRun run{};
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = RunPrintCommand(args, out, err);
    out.flush();
    err.flush();
    return run;
}

// Files as they come: Latin-1 bytes, a saved (UTF-16LE) file, a UTF-8 file. Whatever the
// file's encoding, the printer gets the text's UTF-8 bytes.
TEST(PrintCommand, SendsTheFilesTextAsUtf8ToThePrinter) {
    ScopedPlatform platform;
    QTemporaryDir dir;
    // Text with non-ASCII letters and a CRLF line end, so the conversion can be seen in the job
    // bytes.
    const QString text = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray job;
    } files[] = {
        {"latin1.txt", QByteArray("\xE9t\xE9\r\n"), QByteArray("\xC3\xA9t\xC3\xA9\r\n")},
        {"saved.txt", TextFileBytes(text), text.toUtf8()},
        {"utf8.txt", text.toUtf8(), text.toUtf8()},
    };
    for (const auto& f : files) {
        QFile file(dir.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();
        // Cleared for each file, so that jobs[0] is the job from this run and the size check
        // counts only this file.
        platform.printers.jobs.clear();
        const CommandRun run = PrintCommand({"\\\\labsmb\\raw", file.fileName()});
        // The error text is streamed with the failure so that a failing case shows why the command
        // refused.
        EXPECT_EQ(run.code, kExitOk) << f.name << run.err.toStdString();
        ASSERT_EQ(platform.printers.jobs.size(), 1) << f.name;
        EXPECT_EQ(platform.printers.jobs[0].printer, "\\\\labsmb\\raw");
        EXPECT_EQ(platform.printers.jobs[0].bytes, f.job) << f.name;
    }
}

TEST(PrintCommand, FailuresExitWithOneAndUsageErrorsWithTwo) {
    QTemporaryDir dir;
    const QString file = dir.filePath("job.txt");
    QFile write(file);
    ASSERT_TRUE(write.open(QIODevice::WriteOnly));
    write.write("text");
    write.close();
    const struct {
        QStringList args;
        PrinterShare::Result printer;
        int code;
        const char* err;
        int jobs;
    } cases[] = {
        {{"smb://labsmb/none", file}, PrinterShare::Result::NotOpened, kExitFailed, "Can not open the printer!\n", 1},
        {{"smb://labsmb/raw", file}, PrinterShare::Result::WriteFailed, kExitFailed, "whole job", 1},
        {{"smb://labsmb/raw", dir.filePath("missing.txt")},
         PrinterShare::Result::Printed,
         kExitFailed,
         "Can not open the file!\n",
         0},
        {{}, PrinterShare::Result::Printed, kExitUsage, "takes a printer", 0},
        {{"smb://labsmb/raw", file, "extra"}, PrinterShare::Result::Printed, kExitUsage, "takes a printer", 0},
    };
    // A fresh ScopedPlatform for each case starts the job list empty, and the share result is set
    // before the run. The jobs column is 1 when the command reached the share, even if the share
    // then failed. It is 0 when a missing file or bad arguments stopped the command first.
    for (const auto& c : cases) {
        ScopedPlatform platform;
        platform.printers.result = c.printer;
        const CommandRun run = PrintCommand(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(run.code, c.code) << what;
        // contains() is used, so each case only names a fragment that the error text must hold,
        // not the whole message.
        EXPECT_TRUE(run.err.contains(c.err)) << what << ": " << run.err.toStdString();
        EXPECT_EQ(platform.printers.jobs.size(), c.jobs) << what;
    }
}

}  // namespace
