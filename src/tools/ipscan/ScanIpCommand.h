#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet scan [FIRST LAST | --adapter NAME] ...`: the IP Scan probes with the page's
// pacing; one line per host found, as the list shows it. Needs a QCoreApplication.
int RunScanCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// `corvinet ports-scan HOST... [--ports RANGE]`: the page's "Scan Port" over named hosts;
// one line per host with open ports. Needs a QCoreApplication.
int RunPortScanCommand(const QStringList& args, QTextStream& out, QTextStream& err);
