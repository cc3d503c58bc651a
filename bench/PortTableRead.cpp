// bench/ports-compare's program: what the Port Monitor does with the system's sockets.
//
//   port_table_read table          one read of the TCP tables (IPv4 and IPv6), as
//                                  `ss -tan` reads them; prints the number of rows
//   port_table_read page [ROUNDS]  the page's whole Refresh (every table read, rows
//                                  sorted, the list filled), ROUNDS times; prints the
//                                  rows and the median milliseconds of a refresh
#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CDlgPortMonitor.h"
#include "EventHub.h"
#include "LinuxSocketTable.h"
#include "Platform.h"
#include "PortMonitorEngine.h"
#include "QtUiServices.h"
#include "ToolPageTable.h"

int main(int argc, char** argv) {
    LinuxSocketTable sockets;
    Platform::Current().sockets = &sockets;
    if (argc >= 2 && std::strcmp(argv[1], "table") == 0) {
        PortMonitorEngine engine;
        engine.Refresh(true, false);
        std::printf("%zu\n", engine.Rows().size());
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[1], "page") != 0) {
        std::fprintf(stderr, "usage: port_table_read table | page [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5;
    QApplication app(argc, argv);
    QtUiServices ui;
    Platform::Current().ui = &ui;
    EventHub hub;
    ToolPageTable table;
    CDlgPortMonitor page(table, hub);
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        page.Refresh();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%zu %.1f\n", page.Engine().Rows().size(), ms[ms.size() / 2]);
    return 0;
}
