// corvinet-window: the window with the eight pages. `corvinet` without a command runs it;
// the package keeps it beside corvinet-helper, out of the users' PATH.
#include <unistd.h>

#include <QApplication>
#include <QTextStream>

#include "AppShell.h"
#include "EventHub.h"
#include "FileManagerActions.h"
#include "LinuxServices.h"
#include "MainWindow.h"
#include "OpenFileLimit.h"
#include "PlatformInfo.h"
#include "ProgramFolder.h"
#include "ScanIpRunner.h"
#include "SettingsStore.h"
#include "TerminationSignals.h"
#include "WriteAndOpenReport.h"

int main(int argc, char* argv[]) {
    if (geteuid() == 0) {
        // The window does nothing that needs root; the few route and socket changes go
        // through corvinet-helper, which holds the one right they need.
        QTextStream(stderr) << "corvinet: running the window as root is not needed\n";
    }
    QApplication::setApplicationName("corvinet");
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName("net.corvinet.Corvinet");
    QApplication app(argc, argv);
    // Hiding the window (on a handheld shell: Escape, the close button) must not end the
    // program; it ends through MainWindow::Closed.
    app.setQuitOnLastWindowClosed(false);
    InstallLinuxWindowServices();
    RaiseOpenFileLimit(ScanIpRunner::kOpenFiles);
    InitPlatformInfo();
    SetBlankPageFirst(IsHandheldShell());

    AppShell shell(SettingsStore::Instance(), EventHub::Instance());
    // `corvinet share browse --window`, from a file manager's action.
    const bool browse = QApplication::arguments().contains(QLatin1String(FileManagerActions::kWindowOption));
    switch (shell.StartUp(browse ? AppShell::Launch::BrowseShares : AppShell::Launch::Window)) {
        case AppShell::Start::AlreadyRunning:
            return 0;
        case AppShell::Start::Unreachable:
            QTextStream(stderr) << "corvinet: another instance holds " << ProgramFile("Corvinet.lock")
                                << " but does not answer\n";
            return 1;
        case AppShell::Start::Running:
            break;
    }
    QObject::connect(shell.Window(), &MainWindow::Closed, &app, &QCoreApplication::quit);
    QuitOnTerminationSignals(&app);
    int result = app.exec();
    shell.ShutDown();
    return result;
}
