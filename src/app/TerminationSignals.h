#pragma once

class QObject;

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, `kill`, Ctrl+C in the terminal
// that started the program) into a quit of the event loop, so the program ends through
// its normal shutdown and keeps the settings changed in memory. The system's request to
// close the program is the same as a close of the main window.
// Call once, from the user-interface thread, with an object of that thread.
void QuitOnTerminationSignals(QObject* context);
