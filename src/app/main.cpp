#include <QApplication>
#include <QTextStream>

#include "AppShell.h"
#include "CommandLine.h"
#include "EventHub.h"
#include "FileRegistry.h"
#include "LinuxArpResolver.h"
#include "LinuxIcmpEcho.h"
#include "LinuxIpHelper.h"
#include "LinuxShell.h"
#include "MainWindow.h"
#include "Platform.h"
#include "PlatformInfo.h"
#include "ProgramFolder.h"
#include "QtUiServices.h"
#include "SettingsStore.h"
#include "TerminationSignals.h"

namespace {

int RunWindow(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Hiding the window (Escape, the close button) must not end the program.
    app.setQuitOnLastWindowClosed(false);
    QtUiServices ui;
    Platform::Current().ui = &ui;
    InitPlatformInfo();

    AppShell shell(SettingsStore::Instance(), EventHub::Instance());
    switch (shell.StartUp()) {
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

}  // namespace

int main(int argc, char* argv[]) {
    // The Linux services, for the window and the commands alike; message boxes need the
    // QApplication and come with the window.
    FileRegistry registry(ProgramFile("Registry.json"));
    LinuxShell shell;
    LinuxIpHelper ipHelper;
    LinuxIcmpEcho icmp;
    LinuxArpResolver arp;
    Platform& platform = Platform::Current();
    platform.registry = &registry;
    platform.shell = &shell;
    platform.ipHelper = &ipHelper;
    platform.icmp = &icmp;
    platform.arp = &arp;
    if (argc < 2) {
        return RunWindow(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCommandLine(QCoreApplication::arguments().mid(1), out, err);
}
