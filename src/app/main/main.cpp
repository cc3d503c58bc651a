/*
 * Command-line entry point: the arguments after the program name go to RunCommandLine; with none,
 * it says no window exists and returns the usage code.
 */
#include <QCoreApplication>
#include <QTextStream>

#include "CommandLine.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        err << "corvinet: the window is not built yet; run 'corvinet --help' for the commands\n";
        return kExitUsage;
    }
    return RunCommandLine(args, out, err);
}
