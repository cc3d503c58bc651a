// The IP report of a machine with 10,000 routes and 10,000 neighbours: the text of the
// whole report built from tables already read. It must stay well under a second.
//   build-bench/bench/ipconfig_report_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <QDateTime>

#include "IpConfigEngine.h"
#include "IpConfigText.h"

namespace {

constexpr int kRows = 10000;

// Addresses in 198.51.100.0/24 and 203.0.113.0/24 only, as everywhere in our tests.
uint32_t LabAddress(int i) {
    const uint32_t base = i % 2 ? (198u << 24 | 51u << 16 | 100u << 8) : (203u << 24 | 113u << 8);
    return htonl(base + uint32_t(i / 2 % 254 + 1));
}

IpReportData TenThousandEach() {
    IpReportData data;
    data.hostName = "bench";
    for (int i = 0; i < kRows; ++i) {
        IpHelper::RouteRow route;
        route.destination = LabAddress(i);
        route.mask = 0xFFFFFFFF;
        route.gateway = LabAddress(i + 1);
        route.interfaceIndex = uint32_t(i % 4 + 1);
        route.type = 4;
        route.protocol = 3;
        route.metric[0] = uint32_t(i / 254 + 1);
        data.routes.push_back(route);

        IpHelper::NeighbourRow neighbour;
        neighbour.interfaceIndex = uint32_t(i % 4 + 1);
        neighbour.address = LabAddress(i);
        neighbour.mac = {0x00, 0x0C, 0x29, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
        neighbour.type = 3;
        data.neighbours.push_back(neighbour);
    }
    for (int i = 0; i < 4; ++i) {
        data.addresses.push_back({LabAddress(i), uint32_t(i + 1), htonl(0xFFFFFF80), 1, 65535});
    }
    return data;
}

void ReportOfTenThousandRoutesAndNeighbours(benchmark::State& state) {
    const IpReportData data = TenThousandEach();
    const QDateTime now = QDateTime::currentDateTime();
    qsizetype size = 0;
    for (auto _ : state) {
        QString text;
        IpConfigText::Report(text, data, now);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["characters"] = double(size);
}
BENCHMARK(ReportOfTenThousandRoutesAndNeighbours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
