// Frames per second through the emulator at zero reply latency: write one command frame, read its
// reply, through the HidBackend interface as the device link does.
#include <benchmark/benchmark.h>

#include <array>

#include "sim/emulator.h"

namespace {

std::array<uint8_t, 64> readFrame(uint16_t address)
{
    std::array<uint8_t, 64> f{};
    f[0] = 4;
    f[3] = 0x08;  // read key map
    f[4] = 56;
    f[5] = static_cast<uint8_t>(address);
    f[6] = static_cast<uint8_t>(address >> 8);
    unsigned sum = 0;
    for (int i = 3; i < 64; ++i) sum += f[i];
    f[1] = static_cast<uint8_t>(sum);
    f[2] = static_cast<uint8_t>(sum >> 8);
    return f;
}

std::string pathWithUsagePage(sim::CEmulator& e, uint16_t page)
{
    for (const auto& r : e.enumerate())
        if (r.usagePage == page) return r.path;
    return {};
}

// state.range(0): extra handles open on the same node (each receives every reply, as on hidraw).
void BM_EmulatorFrameRoundTrip(benchmark::State& state)
{
    sim::CEmulator e;
    e.plug("keyboard");
    HidOpenOptions o;
    o.write = true;
    auto link = e.open(pathWithUsagePage(e, 0xFF1C), o);
    std::vector<std::unique_ptr<HidConnection>> listeners;
    for (int i = 0; i < state.range(0); ++i) listeners.push_back(e.open(pathWithUsagePage(e, 0x000C), o));
    auto frame = readFrame(378);
    uint8_t reply[64];
    uint8_t drain[64];
    for (auto _ : state) {
        link->write(frame.data(), frame.size(), 1000);
        benchmark::DoNotOptimize(link->read(reply, sizeof reply, 1000));
        state.PauseTiming();
        for (auto& l : listeners) l->read(drain, sizeof drain, 0);
        state.ResumeTiming();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatorFrameRoundTrip)->Arg(0)->Arg(1);

}  // namespace
