// Device-link throughput and transfer time, each against an in-process echo device (EchoRig) and
// against the device emulator (EmulatorRig):
//   BM_TransactZeroLatency      transactions per second with a device that answers at once
//                               (goal >= 200,000/s: the link's own cost per frame)
//   BM_KeyboardReadAt1ms        the keyboard's full read (device info, default key map, three key
//                               maps, LED index table, default Fn map, Fn map) in wired mode
//   BM_KeyMapWriteAt1ms         one key-map write transfer
// The 1 ms benches report measured / ideal, ideal = frames x 1 ms + the 10 ms pause before each
// EndTransfer (goal <= 1.05).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "sim/emulator.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<uint8_t> kCommandDescriptor = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04,
                                                 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F,
                                                 0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0xC0};

// Echoes every frame (status 0) after a fixed latency; counts frames.
struct EchoDevice {
    std::chrono::nanoseconds latency{0};
    uint8_t pending[64];
    bool hasPending = false;
    Clock::time_point readyAt;
    long frames = 0;
};

class EchoConnection final : public HidConnection {
public:
    explicit EchoConnection(std::shared_ptr<EchoDevice> d) : m_dev(std::move(d)) {}
    uint16_t vendorId() const override { return 0x05AC; }
    uint16_t productId() const override { return 0x024F; }
    uint16_t versionNumber() const override { return 0x0100; }
    bool reportDescriptor(std::vector<uint8_t>& out) const override
    {
        out = kCommandDescriptor;
        return true;
    }
    int write(const uint8_t* data, size_t length, int) override
    {
        std::memcpy(m_dev->pending, data, std::min<size_t>(length, 64));
        m_dev->hasPending = true;
        m_dev->readyAt = Clock::now() + m_dev->latency;
        ++m_dev->frames;
        return static_cast<int>(length);
    }
    int read(uint8_t* buffer, size_t length, int) override
    {
        if (!m_dev->hasPending) return 0;
        if (m_dev->latency.count() > 0) std::this_thread::sleep_until(m_dev->readyAt);
        m_dev->hasPending = false;
        size_t n = std::min<size_t>(length, 64);
        std::memcpy(buffer, m_dev->pending, n);
        return static_cast<int>(n);
    }
    void cancel() override {}

private:
    std::shared_ptr<EchoDevice> m_dev;
};

class EchoBackend final : public HidBackend {
public:
    explicit EchoBackend(std::shared_ptr<EchoDevice> d) : m_dev(std::move(d)) {}
    std::vector<HidDeviceRecord> enumerate() override { return {}; }
    std::unique_ptr<HidConnection> open(const std::string&, const HidOpenOptions&) override
    {
        return std::make_unique<EchoConnection>(m_dev);
    }
    bool waitForChange(int) override { return false; }
    void interruptWait() override {}

private:
    std::shared_ptr<EchoDevice> m_dev;
};

// A link on the in-process echo device.
struct EchoRig {
    std::shared_ptr<EchoDevice> device = std::make_shared<EchoDevice>();
    DeviceLink link{std::make_shared<EchoBackend>(device)};
    explicit EchoRig(std::chrono::nanoseconds latency)
    {
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);  // wake-ups (the 10 ms pause too) as asked, not 50 us late
        device->latency = latency;
        link.wiredInterface().open("bench#vid_05ac&pid_024f&mi_01", true, true, true, false);
        link.setConnectionMode(1);
        link.setKeyMapLength(378);
        link.setOpen(true);
    }
    size_t frames() const { return static_cast<size_t>(device->frames); }
};

// A link on the emulated keyboard, by cable.
struct EmulatorRig {
    std::shared_ptr<sim::CEmulator> emulator = sim::createEmulatorFromList("keyboard", nullptr);
    std::shared_ptr<sim::CEmulatedDevice> device = emulator->findDevice("keyboard");
    DeviceLink link{sim::asBackend(emulator)};
    explicit EmulatorRig(std::chrono::nanoseconds latency)
    {
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        sim::FaultSettings faults;
        faults.latencyMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(latency).count());
        device->setFaults(faults);
        for (const auto& p : device->paths())
            if (p.find("&col04") != std::string::npos) link.wiredInterface().open(p, true, true, true, false);
        link.setConnectionMode(1);
        link.setKeyMapLength(378);
        link.setOpen(true);
    }
    size_t frames() const { return device->frameCount(); }
};

template <typename Rig>
void BM_TransactZeroLatency(benchmark::State& state)
{
    Rig rig(std::chrono::nanoseconds(0));
    uint8_t frame[kFrameSize];
    buildFrame(frame, CMD_READ_SETTINGS, 44, 0, nullptr, 0);
    uint8_t reply[kFrameSize];
    uint32_t got = 0;
    for (auto _ : state) benchmark::DoNotOptimize(rig.link.transact(frame, kFrameSize, reply, kFrameSize, &got));
    state.counters["transactions_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransactZeroLatency<EchoRig>)->UseRealTime();
BENCHMARK(BM_TransactZeroLatency<EmulatorRig>)->UseRealTime();

// Times one transfer per iteration at 1 ms reply latency and reports frames per transfer and
// measured / ideal.
template <typename Rig, typename Transfer>
void timeTransfers(benchmark::State& state, Transfer transfer)
{
    Rig rig(std::chrono::milliseconds(1));
    Clock::duration total{};
    size_t frames = 0;
    for (auto _ : state) {
        size_t before = rig.frames();
        auto t0 = Clock::now();
        transfer(rig.link);
        total += Clock::now() - t0;
        frames += rig.frames() - before;
    }
    // One EndTransfer, hence one pause, per transfer.
    auto iterations = static_cast<double>(state.iterations());
    double ideal = static_cast<double>(frames) * 1e-3 + iterations * kEndTransferPauseMs * 1e-3;
    state.counters["frames"] = static_cast<double>(frames) / iterations;
    state.counters["measured_over_ideal"] = std::chrono::duration<double>(total).count() / ideal;
}

template <typename Rig>
void BM_KeyboardReadAt1ms(benchmark::State& state)
{
    std::vector<uint8_t> buf(512);
    timeTransfers<Rig>(state, [&](DeviceLink& link) {
        BeginTransfer(link);
        ReadDeviceInfo(link, buf.data());
        ReadDefaultKeyMap(link, buf.data());
        for (int p = 0; p < 3; ++p) ReadKeyMap(link, p, buf.data());
        ReadLedIndexTable(link, buf.data());
        ReadDefaultFnMap(link, buf.data());
        ReadFnMap(link, 0, buf.data());
        EndTransfer(link);
    });
}
BENCHMARK(BM_KeyboardReadAt1ms<EchoRig>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyboardReadAt1ms<EmulatorRig>)->Unit(benchmark::kMillisecond)->UseRealTime();

template <typename Rig>
void BM_KeyMapWriteAt1ms(benchmark::State& state)
{
    std::vector<uint8_t> map(378, 0x02);
    timeTransfers<Rig>(state, [&](DeviceLink& link) {
        BeginTransfer(link);
        WriteKeyMap(link, 1, map.data());
        EndTransfer(link);
    });
}
BENCHMARK(BM_KeyMapWriteAt1ms<EchoRig>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyMapWriteAt1ms<EmulatorRig>)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
