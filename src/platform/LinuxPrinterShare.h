#pragma once

#include "PrinterShare.h"

// Print jobs through Samba's client library (libsmbclient), logged in as a guest.
class LinuxPrinterShare : public PrinterShare {
  public:
    // How long the client waits for a server's answer; connecting to a host that is not
    // there ends when the network gives up on it (the library's own bound).
    static constexpr int kTimeoutMs = 10000;

    Result Print(const QString& printer, const QByteArray& job) override;

    // The library's URL for a printer's name: "\\server\printer" and "smb://server/printer"
    // both become "smb://server/printer" (names percent-encoded); empty for any other name.
    static QByteArray SmbUrl(const QString& printer);
};
