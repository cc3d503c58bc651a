#pragma once

#include <QString>

#include "Error.h"
#include "PrinterShare.h"

// A printer share reached through one of the redirector's connections: the job goes out
// with that connection's login (only the redirector holds its password), not as a guest.
// Safe on any thread; it keeps nothing but the connection's name.
class ConnectionPrinter : public PrinterShare {
  public:
    // `local`: the local name of the printer connection.
    explicit ConnectionPrinter(QString local) : local_(std::move(local)) {}

    const QString& Local() const { return local_; }

    // `printer` names the printer in the dialog only: the job goes to the share this
    // connection holds, whatever the name says.
    Result Print(const QString& printer, const QByteArray& job) override;
    Result PrintWithReason(const QString& printer, const QByteArray& job, QString& reason) override;

    // The redirector's answer to a print as a PrinterShare result. Printed only without an
    // error. Every error is NotOpened: no such connection (kErrorNotConnected), a folder
    // connection (kErrorBadDeviceType) and a job the server would not open are, and the
    // server's errno does not tell a job refused at its opening from one that failed while
    // it was written, so the error's own text (the reason) is what tells the user which.
    static Result ResultOf(const Error& error);

  private:
    QString local_;
};
