#pragma once

#include "Shell.h"

// The desktop's services through xdg-open and started processes; Qt Core only, so it
// also serves the command line.
class LinuxShell : public Shell {
  public:
    bool OpenDocument(const QString& path) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
    bool PlaySound(const QString& file) override;
    bool KeepAwake() override;
    bool RequestReboot() override;
};
