/*
 * Sends a job to the printer share held by the redirector connection named `local_`, through the
 * platform's share service, and turns the returned Error into a PrinterShare result.
 */
#include "ConnectionPrinter.h"

#include "Platform.h"
#include "ShareService.h"

// The reason text is computed and dropped.
PrinterShare::Result ConnectionPrinter::Print(const QString& printer, const QByteArray& job) {
    QString reason;
    return PrintWithReason(printer, job, reason);
}

PrinterShare::Result ConnectionPrinter::PrintWithReason(const QString&, const QByteArray& job, QString& reason) {
    const Error error = Platform::Shares().Print(local_, job);
    reason = error.Text();
    return ResultOf(error);
}

PrinterShare::Result ConnectionPrinter::ResultOf(const Error& error) {
    return error ? Result::NotOpened : Result::Printed;
}
