// The Route Edit list's refresh over a routing table of 10,000 routes: the engine alone
// (route table, address table and adapters read once each, rows made and sorted) and
// the page (the same plus the list filled). Each must stay well under a second.
//
// It adds its routes to the kernel, so it runs only inside the network lab, where they
// vanish with the lab's namespace:
//   tests/lab/lab.sh run build-bench/bench/routeedit_refresh_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <net/if.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "CDlgRouteEdit.h"
#include "CommandId.h"
#include "EventHub.h"
#include "LinuxIpHelper.h"
#include "Platform.h"
#include "QtUiServices.h"
#include "RouteEditEngine.h"
#include "ToolPageTable.h"

namespace {

constexpr int kRoutes = 10000;

// Host routes in 198.51.100.128/26 onto the lab's second link: 64 destinations, each
// with as many metrics as it takes to reach kRoutes.
bool AddRoutes(IpHelper& ip, uint32_t index) {
    for (int i = 0; i < kRoutes; ++i) {
        IpHelper::RouteRow r;
        r.destination = htonl((198u << 24 | 51u << 16 | 100u << 8 | 128u) + uint32_t(i % 64));
        r.mask = 0xFFFFFFFF;
        r.interfaceIndex = index;
        r.metric[0] = uint32_t(i / 64 + 1);
        if (Error e = ip.CreateRoute(r)) {
            std::fprintf(stderr, "route %d: %s\n", i, qPrintable(e.Text()));
            return false;
        }
    }
    return true;
}

void EngineRefresh(benchmark::State& state) {
    RouteEditEngine engine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.Refresh());
    }
    state.counters["rows"] = double(engine.Rows().size());
}
BENCHMARK(EngineRefresh)->Unit(benchmark::kMillisecond);

void PageRefresh(benchmark::State& state) {
    EventHub hub;
    ToolPageTable table;
    table.RegisterPage(kCmdRouteEdit, QIcon(), "Route Edit", ToolPageTable::kHideBar | ToolPageTable::kShowBar,
                       nullptr);
    CDlgRouteEdit page(table, hub);
    for (auto _ : state) {
        page.Refresh();
    }
    state.counters["rows"] = double(page.Engine().Rows().size());
}
BENCHMARK(PageRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const unsigned lab1 = if_nametoindex("lab1");
    if (qEnvironmentVariable("CORVINET_LAB").isEmpty() || lab1 == 0) {
        std::fprintf(stderr, "routeedit_refresh_bench: run it inside the lab (tests/lab/lab.sh run ...)\n");
        return 1;
    }
    QTemporaryDir home;
    qputenv("CORVINET_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LinuxIpHelper ip;
    QtUiServices ui;
    Platform::Current().ipHelper = &ip;
    Platform::Current().ui = &ui;
    if (!AddRoutes(ip, lab1)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
