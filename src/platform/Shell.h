#pragma once

#include <QString>
#include <QStringList>

// What the desktop does for the program: open documents and folders in the application
// the user chose for them, start programs, play sounds, keep the machine awake, restart
// it. Each call returns at once; false when the request could not be handed over (what
// the started application does afterwards is not seen).
class Shell {
  public:
    virtual ~Shell() = default;

    // Opens a document or folder as a double click would: an HTML page in the browser.
    virtual bool OpenDocument(const QString& path) = 0;
    // Shows the folder at `path` in the user's file manager (its own window on that
    // folder rather than whatever application the desktop associates with folders).
    virtual bool OpenFolder(const QString& path) = 0;
    // Starts `program` with `arguments`, each passed as it is (no shell in between).
    virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
    // Plays a sound file without waiting for its end.
    virtual bool PlaySound(const QString& file) = 0;
    // Tells the system that the user is busy, so it does not blank or suspend for a
    // while (callers repeat it on every tick of long work); AllowSleep ends that when
    // the work ends. The system answers after the call has returned: false from the
    // call after a refusal (no inhibitor service, no right to inhibit), or at once when
    // nothing can be asked. The machine may then sleep; the work itself goes on.
    [[nodiscard]] virtual bool KeepAwake() = 0;
    virtual void AllowSleep() = 0;
    // Asks the system to restart the machine.
    virtual bool RequestReboot() = 0;
};
