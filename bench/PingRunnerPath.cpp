// The Ping page's path without the page: PingRunner's worker sends the echoes and its
// ticks run on the event loop, as they do under the page. Prints every echo's line as
// the command does, for bench/ping-compare to read the round trips from.
//
//   ping_runner_path ADDRESS COUNT
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "LinuxIcmpEcho.h"
#include "LinuxShell.h"
#include "PingRunner.h"
#include "Platform.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const uint32_t count = args.size() == 3 ? args[2].toUInt(&ok) : 0;
    if (!ok || count == 0) {
        std::fprintf(stderr, "usage: ping_runner_path ADDRESS COUNT\n");
        return 2;
    }
    // Without look-ups the run needs only these two services.
    LinuxIcmpEcho icmp;
    LinuxShell shell;
    Platform::Current().icmp = &icmp;
    Platform::Current().shell = &shell;

    PingRunner runner;
    QTextStream out(stdout);
    uint32_t printed = 0;
    QObject::connect(&runner, &PingRunner::Changed, [&] {
        if (runner.Engine().tx != printed) {
            printed = runner.Engine().tx;
            QLatin1String line = runner.Engine().LastLines();
            line.chop(2);  // "\r\n"
            out << line << '\n';
        }
    });
    QObject::connect(&runner, &PingRunner::Stopped, &app, &QCoreApplication::quit);
    runner.StartPing(args[1], false, {.timeoutSeconds = 1, .count = count});
    app.exec();
    out << PingText::StatisticsLine(runner.Engine().shown) << '\n';
    return runner.Engine().rx > 0 ? 0 : 1;
}
