// Macros: recording 4000 captured events into an action list (the core's share of each row), and
// writing the largest macro set the keyboard's macro memory takes at 1 ms reply latency, measured
// against the ideal time (frames x latency + the 10 ms pause before EndTransfer).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <filesystem>

#include "devicelink/commands.h"
#include "devices/devicefactory.h"
#include "devices/keyboarddevice.h"
#include "macro/macroblob.h"
#include "macro/macrolibrary.h"
#include "sim/emulator.h"

namespace {

// Feeds the recorder from memory, so no capture from the system is included in the time.
void BM_MacroRecord4000Events(benchmark::State& state)
{
    for (auto _ : state) {
        MacroActionList list;
        // Room for all the events is reserved up front, which keeps repeated growth of the list
        // out of the figure.
        list.rows.reserve(size_t(MacroLimits::MaxEvents));
        CMacroRecorder recorder;
        recorder.start(MacroRecordKind::Append, MacroDelayMode::Recorded);
        for (int i = 0; i < MacroLimits::MaxEvents; ++i) {
            CapturedInput in;
            // Even events press a key and odd ones release it. Both halves of a pair share i / 2
            // and so the scan code: events 0 and 1 use 0x10, events 2 and 3 use 0x11, and event 20
            // starts again at 0x10.
            in.kind = i % 2 ? CapturedKind::KeyUp : CapturedKind::KeyDown;
            in.scanCode = uint8_t(0x10 + (i / 2) % 10);
            in.timeMs = uint64_t(i) * 7;
            recorder.feed(in, list, 0);
        }
        benchmark::DoNotOptimize(list.rows.data());
    }
    // Counts events and not lists, so the library reports events per second.
    state.SetItemsProcessed(state.iterations() * MacroLimits::MaxEvents);
}
BENCHMARK(BM_MacroRecord4000Events)->Unit(benchmark::kMicrosecond);

void BM_MacroWriteLargestSet(benchmark::State& state)
{
    constexpr int kLatencyMs = 1, kEndTransferPauseMs = 10;
    // Asks for 1 ns of timer slack, so that the emulated 1 ms latency is not stretched by the
    // kernel grouping wake-ups.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::string error;
    auto emulator = sim::createEmulatorFromList("keyboard", &error);
    auto backend = sim::asBackend(emulator);
    auto device = emulator->device(1);
    auto object = createDeviceObject(findDevices(*backend).at(0), backend);
    auto* kb = static_cast<CTalvaneKeyboardDevice*>(object.get());
    // Loading comes before the latency is set, so set-up is quick, and it must come before
    // deviceInfo() is used for the capacity below. The lighting thread is then stopped so that its
    // frames do not mix with the macro transfer.
    kb->loadFromDevice();
    kb->stopLightingThread();
    sim::FaultSettings f;
    f.latencyMs = kLatencyMs;
    device->setFaults(f);

    // 50 macros sharing the macro memory to its last byte.
    const size_t capacity = size_t(kb->deviceInfo()[6]) * 128;
    // Each macro costs 6 bytes besides its events and each event 4, so 50 macros take 300 bytes
    // before the first event.
    const size_t events = (capacity - kMacroBlobHeaderSize - 6 * size_t(MacroLimits::MaxMacros)) / 4;
    const auto folder = std::filesystem::temp_directory_path() / "kestrune_macro_bench";
    // Leftovers of an interrupted run would add records to the library, so the folder starts
    // empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<int> numbers;
    for (int m = 0; m < MacroLimits::MaxMacros; ++m) {
        auto entry = addMacroRecord(folder, "m" + std::to_string(m));
        // The remainder is spread one event at a time over the first macros: 1973 events give 39
        // each, and the first 23 macros get one more.
        std::vector<MacroAction> rows(events / MacroLimits::MaxMacros + (size_t(m) < events % 50 ? 1 : 0));
        for (size_t i = 0; i < rows.size(); ++i) rows[i].event = MacroEvent{i % 2 == 0, 4, MacroEventType::Key, 10};
        if (entry) saveMacroActions(folder, *entry, rows);
        numbers.push_back(m);
    }
    kb->setDataFolder(folder);

    double ideal = 0, measured = 0, best = 0, files = 0;
    size_t frames = 0;
    int result = 0;
    for (auto _ : state) {
        // The emulator collects frames until told to forget them, so each write has to start from
        // an empty list.
        device->clearFrames();
        const auto start = std::chrono::steady_clock::now();
        result = kb->writeMacros(numbers);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        frames = device->commandFrames().size();
        // With 30 frames of which one is an EndTransfer, the ideal is 30 x 1 + 1 x 10 = 40 ms.
        const double once =
            double(frames * kLatencyMs + device->commandFrames(CMD_END_TRANSFER).size() * kEndTransferPauseMs);
        const double took = std::chrono::duration<double, std::milli>(elapsed).count();
        ideal += once;
        measured += took;
        // On a shared machine the least disturbed write shows the transfer's own cost best.
        if (best == 0 || took / once < best) best = took / once;
        // Between the device information read and BeginTransfer the macro files are read.
        const auto sent = device->commandFrames();
        // A gap needs two frames. The first frame's reply latency is taken off, so 3.5 ms between
        // them counts as 2.5 ms of file reading.
        if (sent.size() > 1)
            files += std::chrono::duration<double, std::milli>(sent[1].time - sent[0].time).count() - kLatencyMs;
    }
    // The result and the frame count are those of the last iteration, while the times below are
    // averaged over all of them.
    state.counters["result"] = result;
    state.counters["bytes"] = double(capacity);
    state.counters["frames"] = double(frames);
    state.counters["ideal_ms"] = ideal / double(state.iterations());
    state.counters["measured_ms"] = measured / double(state.iterations());
    state.counters["ratio"] = ideal > 0 ? measured / ideal : 0;
    state.counters["ratio_best"] = best;
    state.counters["files_ms"] = files / double(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MacroWriteLargestSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
