#pragma once

#include <QByteArray>
#include <QString>

// A printer share of an SMB server: a print job is opened on it, written and closed.
class PrinterShare {
  public:
    enum class Result { Printed, NotOpened, WriteFailed };

    virtual ~PrinterShare() = default;

    // Sends `job` as one print job to `printer`, "\\server\printer" or
    // "smb://server/printer", as a guest (no user name, no password). NotOpened when the
    // name is not a printer share's or the job could not be opened there; WriteFailed when
    // the job was opened but not every byte reached the server (the job is closed in the
    // state reached). Blocks the calling thread for a bounded time; safe on any thread.
    virtual Result Print(const QString& printer, const QByteArray& job) = 0;
    // As Print; where the share can tell why a job failed, `reason` gets it in the words
    // the user is shown (the system's text or a documented one), else it is left empty.
    virtual Result PrintWithReason(const QString& printer, const QByteArray& job, QString& reason) {
        reason.clear();
        return Print(printer, job);
    }
};
