#pragma once
// What the device benchmarks share: an emulated device at 1 ms reply latency with its device
// object, a copy of a default profile to apply, and the ideal time of a transfer (every command
// frame costs one reply latency, every EndTransfer the 10 ms pause before it).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <filesystem>

#include "devicelink/commands.h"
#include "devices/devicetool.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"
#include "sim/emulator.h"

namespace bench {
inline constexpr int kLatencyMs = 1;
inline constexpr int kEndTransferPauseMs = 10;

struct Rig {
    std::shared_ptr<sim::CEmulator> emulator;
    std::shared_ptr<HidBackend> backend;
    std::shared_ptr<sim::CEmulatedDevice> device;
    std::unique_ptr<CTalvaneUSBDevice> object;
    explicit Rig(const char* list)
    {
        // A real device's reply wakes the reader through its interrupt; the emulator's arrives on
        // a timer, which the kernel may delay by up to the timer slack (50 us by default). Ask for
        // exact wake-ups so the figure measures our transfers, not the kernel's timer coalescing.
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        std::string error;
        emulator = sim::createEmulatorFromList(list, &error);
        backend = sim::asBackend(emulator);
        device = emulator->device(1);
        sim::FaultSettings f;
        f.latencyMs = kLatencyMs;
        device->setFaults(f);
        object = createDeviceObject(findDevices(*backend).at(0), backend);
    }
    FoundDevice found() { return findDevices(*backend).at(0); }
};

inline std::filesystem::path profileFile(const char* name)
{
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kestrune_devices_bench";
    std::filesystem::create_directories(folder);
    const auto file = folder / (std::string(name) + ".Json");
    writeJsonFile(file, readJsonFile(defaultDataFolder() / (std::string(name) + ".Json")));
    for (int g = 0; g < 4; ++g) {
        const std::string shoot = "ShootData_" + std::to_string(g) + ".Shoot";
        std::error_code ec;
        std::filesystem::copy_file(defaultDataFolder() / shoot, folder / shoot,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return file;
}

// The ideal time of what the device received since its frames were cleared, and the number of
// command frames.
inline double idealMs(const sim::CEmulatedDevice& device, size_t* frames = nullptr)
{
    const size_t sent = device.commandFrames().size();
    const size_t ends = device.commandFrames(CMD_END_TRANSFER).size();
    if (frames) *frames = sent;
    return double(sent * kLatencyMs + ends * kEndTransferPauseMs);
}

// Measured time against the ideal.
template <class Work>
void measure(benchmark::State& state, Rig& rig, Work&& work)
{
    double ideal = 0, measured = 0;
    size_t frames = 0;
    for (auto _ : state) {
        rig.device->clearFrames();
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ideal += idealMs(*rig.device, &frames);
        measured += std::chrono::duration<double, std::milli>(elapsed).count();
    }
    state.counters["frames"] = double(frames);
    state.counters["ideal_ms"] = ideal / double(state.iterations());
    state.counters["measured_ms"] = measured / double(state.iterations());
    state.counters["ratio"] = ideal > 0 ? measured / ideal : 0;
}
}  // namespace bench
