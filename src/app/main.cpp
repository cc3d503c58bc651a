// corvinet: the commands (`corvinet ping ...`), without widgets, so that a command starts
// as fast and small as the system's own tools. Without a command it becomes the window.
#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cerrno>
#include <cstring>

#include "CommandLine.h"
#include "CompanionProgram.h"
#include "LinuxServices.h"
#include "OpenFileLimit.h"
#include "ScanIpRunner.h"

namespace {

int RunWindow(char* argv[]) {
    const QByteArray window = FindCompanionProgram("corvinet-window").toLocal8Bit();
    if (window.isEmpty()) {
        QTextStream(stderr) << "corvinet: the window program corvinet-window is not installed\n";
        return 1;
    }
    execv(window.constData(), argv);
    QTextStream(stderr) << "corvinet: " << window << ": " << strerror(errno) << "\n";
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        return RunWindow(argv);
    }
    InstallLinuxServices();
    RaiseOpenFileLimit(ScanIpRunner::kOpenFiles);
    // Qt's own event loop: the commands need no GLib integration, and its loop costs a
    // traced hop or a scanned address more than the work itself.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCommandLine(QCoreApplication::arguments().mid(1), out, err);
}
