// Runs one TCP port scan in a process of its own, with the open-file limits a test sets
// up, and prints what it saw:
//
//   tcp_scan_child [--soft N] [--raise] [--hold N] --ports TEXT --timeout S
//                  (--range FIRST LAST | --queue ADDRESS...)
//
// --soft lowers the soft descriptor limit first (a fresh system's 1024), --raise then
// raises it as the program does at start-up, --hold keeps N more descriptors open (the
// program's own and the other probes'). Prints "open ADDRESS PORT" per open port, then
// "end ISSUED DONE PEAK-IN-FLIGHT PEAK-DESCRIPTORS LIMIT"; exits 0 when the run ended by
// itself, 1 when it did not end within the timeout and a minute.
#include <arpa/inet.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "OpenFileLimit.h"
#include "ScanIpRunner.h"
#include "TcpPortProbe.h"
#include "WorkerThread.h"

namespace {

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count - 3;  // ".", ".." and the folder's own
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    ScanProbe::Request request;
    std::vector<uint32_t> queue;
    int hold = 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--soft") {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = next().toULong();
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                perror("setrlimit");
                return 2;
            }
        } else if (a == "--raise") {
            RaiseOpenFileLimit(ScanIpRunner::kOpenFiles);
        } else if (a == "--hold") {
            hold = next().toInt();
        } else if (a == "--ports") {
            request.portRange = next();
        } else if (a == "--timeout") {
            request.timeoutSeconds = next().toInt();
        } else if (a == "--range") {
            const QString first = next();
            const QString last = next();
            request.range = IpRange::FromAdapter(*IpRange::ParseText(first), 0xFFFFFFFF);
            if (!request.range.SetFromTexts(first, last)) {
                return 2;
            }
        } else if (a == "--queue") {
            while (i + 1 < args.size() && !args[i + 1].startsWith("--")) {
                queue.push_back(inet_addr(next().toLatin1().constData()));
            }
        }
    }
    // UndefinedBehaviorSanitizer checks a thread's state when the thread ends, and the
    // first such check reads memory through a pipe: out of descriptors, it would report
    // the end of the sending thread as undefined behaviour. One thread ended now, while
    // descriptors are free, lets the later ends hit its cache.
    {
        WorkerThread warmUp;
        warmUp.Start([](WorkerRun&) {}, nullptr, false);
        warmUp.Stop(1000);
    }
    std::vector<int> held;
    for (int i = 0; i < hold; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            perror("socket");
            return 2;
        }
        held.push_back(fd);
    }

    TcpPortProbe probe;
    uint64_t peakInFlight = 0;
    int peakDescriptors = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        peakInFlight = std::max(peakInFlight, probe.Issued() - probe.Done());
        peakDescriptors = std::max(peakDescriptors, OpenDescriptors());
    });
    QObject::connect(&probe, &ScanProbe::OpenPort, [](uint32_t address, uint16_t port) {
        printf("open %s %u\n", inet_ntoa(in_addr{address}), unsigned(port));
    });
    bool finished = false;
    QObject::connect(&probe, &ScanProbe::Finished, [&] {
        finished = true;
        app.quit();
    });
    for (uint32_t address : queue) {
        probe.Prioritise(address);
    }
    if (!probe.Begin(request)) {
        return 2;
    }
    sample.start(10);
    QTimer::singleShot((request.timeoutSeconds + 60) * 1000, &app, &QCoreApplication::quit);
    app.exec();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    printf("end %llu %llu %llu %d %llu\n", (unsigned long long)probe.Issued(), (unsigned long long)probe.Done(),
           (unsigned long long)peakInFlight, peakDescriptors, (unsigned long long)limit.rlim_cur);
    probe.End();
    for (int fd : held) {
        close(fd);
    }
    return finished ? 0 : 1;
}
