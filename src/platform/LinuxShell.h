#pragma once

#include <memory>

#include "IdleInhibitor.h"
#include "Shell.h"

// The desktop's services through xdg-open and started processes, logind's idle
// inhibitor through D-Bus; Qt Core only, so it also serves the command line.
class LinuxShell : public Shell {
  public:
    // `inhibitBus`: the bus where logind answers; the system bus when empty.
    explicit LinuxShell(QString inhibitBus = {}) : inhibitBus_(std::move(inhibitBus)) {}

    bool OpenDocument(const QString& path) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
    bool PlaySound(const QString& file) override;
    bool KeepAwake() override;
    void AllowSleep() override;
    bool RequestReboot() override;

  private:
    QString inhibitBus_;
    std::unique_ptr<IdleInhibitor> inhibitor_;  // made on first use
};
