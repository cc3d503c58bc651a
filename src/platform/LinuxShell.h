#pragma once

#include <memory>

#include "IdleInhibitor.h"
#include "Shell.h"

// The desktop's services through xdg-open and started processes, the file manager and
// logind's idle inhibitor through D-Bus; Qt Core only, so it also serves the command line.
class LinuxShell : public Shell {
  public:
    // `inhibitBus`: the bus where logind answers; the system bus when empty.
    // `sessionBus`: the bus where the file manager answers; the session bus when empty.
    explicit LinuxShell(QString inhibitBus = {}, QString sessionBus = {});
    ~LinuxShell() override;

    bool OpenDocument(const QString& path) override;
    // Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowFolders). The
    // answer comes through the calling thread's event loop: where nobody on the bus offers
    // that service, or the file manager answers with an error, the folder goes to xdg-open
    // then. False only when there is no session bus and xdg-open cannot be started.
    bool OpenFolder(const QString& path) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
    bool PlaySound(const QString& file) override;
    bool KeepAwake() override;
    void AllowSleep() override;
    bool RequestReboot() override;

  private:
    QString inhibitBus_;
    QString sessionBus_;
    QString sessionConnection_;                 // the connection's name once made, for a `sessionBus` only
    std::unique_ptr<IdleInhibitor> inhibitor_;  // made on first use
};
