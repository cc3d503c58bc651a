#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "NicVendorTable.h"

// Every allocation of the process is counted, so the benchmark shows that a lookup
// allocates nothing ("allocs/lookup" must stay 0).
namespace {
std::atomic<long> allocations{0};
}

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using Macs = std::vector<std::array<uint8_t, 6>>;

// MACs of which about half have a known OUI, so both outcomes of the search are timed.
Macs OuiMacs() {
    std::mt19937 random(4022);
    auto entries = NicVendorTable::Entries();
    Macs macs(4096);
    for (size_t i = 0; i < macs.size(); ++i) {
        if (i % 2 == 0) {
            const auto& e = entries[random() % entries.size()];
            macs[i] = {e.oui[0], e.oui[1], e.oui[2], 0x12, 0x34, 0x56};
        } else {
            macs[i] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0, 0, 1};
        }
    }
    return macs;
}

// MACs in OUIs split into smaller blocks, where the lookup searches the OUI's blocks
// too; most fall inside a block.
Macs SplitOuiMacs() {
    std::mt19937 random(4022);
    std::vector<NicVendorTable::Entry> split;
    for (const auto& e : NicVendorTable::Entries()) {
        if (e.blockCount > 0) {
            split.push_back(e);
        }
    }
    Macs macs(4096);
    for (auto& mac : macs) {
        const auto& e = split[random() % split.size()];
        const uint32_t rest = random() & 0xFFFFFF;
        mac = {e.oui[0], e.oui[1], e.oui[2], uint8_t(rest >> 16), uint8_t(rest >> 8), uint8_t(rest)};
    }
    return macs;
}

void BM_NicVendorLookup(benchmark::State& state, Macs (*make)()) {
    const Macs macs = make();
    size_t i = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        const char* name = NicVendorTable().Lookup(macs[i++ % macs.size()].data());
        benchmark::DoNotOptimize(name);
    }
    state.counters["allocs/lookup"] =
        benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_NicVendorLookup, ouis, OuiMacs);
BENCHMARK_CAPTURE(BM_NicVendorLookup, split_ouis, SplitOuiMacs);

}  // namespace
