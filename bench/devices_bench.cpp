// Device object transfers against the emulator at 1 ms reply latency: a keyboard's full load and
// a full profile apply, a mouse's full apply. Counters: frames sent, the ideal time (frames x
// latency + the 10 ms pause before each EndTransfer) and the ratio measured / ideal.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <filesystem>

#include "devicelink/commands.h"
#include "devices/devicetool.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"
#include "sim/emulator.h"

namespace {
constexpr int kLatencyMs = 1;
constexpr int kEndTransferPauseMs = 10;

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

std::filesystem::path profileFile(const char* name)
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

// Measured time against the ideal: every frame costs one reply latency, every EndTransfer a pause.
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
        const auto sent = rig.device->commandFrames();
        const size_t ends = rig.device->commandFrames(CMD_END_TRANSFER).size();
        frames = sent.size();
        ideal += double(frames * kLatencyMs + ends * kEndTransferPauseMs);
        measured += std::chrono::duration<double, std::milli>(elapsed).count();
    }
    state.counters["frames"] = double(frames);
    state.counters["ideal_ms"] = ideal / double(state.iterations());
    state.counters["measured_ms"] = measured / double(state.iterations());
    state.counters["ratio"] = ideal > 0 ? measured / ideal : 0;
}

void BM_KeyboardLoadFromDevice(benchmark::State& state)
{
    Rig rig("keyboard");
    auto* kb = static_cast<CTalvaneKeyboardDevice*>(rig.object.get());
    measure(state, rig, [&] {
        kb->loadFromDevice();
        kb->stopLightingThread();
    });
}
BENCHMARK(BM_KeyboardLoadFromDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_KeyboardApplyProfile(benchmark::State& state)
{
    Rig rig("keyboard");
    const auto file = profileFile("Ardent");
    rig.object->setDataFolder(file.parent_path());
    measure(state, rig, [&] { applyProfileFile(*rig.object, file, 1, 0, 0, {}); });
}
BENCHMARK(BM_KeyboardApplyProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MouseApplyProfile(benchmark::State& state)
{
    Rig rig("mouse");
    const auto file = profileFile("Mouse");
    rig.object->setDataFolder(file.parent_path());
    measure(state, rig, [&] { applyProfileFile(*rig.object, file, 1, 1920, 1080, {}); });
}
BENCHMARK(BM_MouseApplyProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}  // namespace
