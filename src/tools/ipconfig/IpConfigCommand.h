#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet ipconfig [--json]`, `--release NAME`, `--renew NAME`: the adapters with
// the fields the IP Config page shows, and DHCP release and renew, through the
// platform's IP helper (the Linux one when none is installed).
int RunIpConfigCommand(const QStringList& args, QTextStream& out, QTextStream& err);
