// Lighting engine costs: render time per frame of every keyboard effect, host-driven streaming
// load, and how often the lighting and synchronised-lighting threads wake.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "lighting/lightingengine.h"
#include "lighting/synclighting.h"
#include "sim/emulator.h"

namespace {

// ---- render cost per frame

void BM_KeyboardEffectFrame(benchmark::State& state)
{
    LightingEngine engine(LightingForm::Keyboard);
    std::array<LedRecord, 126> leds{};
    // All of the engine's settings are fixed before the loop, so an iteration times rendering and
    // an occasional key event, not set-up. The two benchmark arguments are the effect number and
    // whether it runs multicoloured.
    IntensityBuffer ib;
    engine.setting.mode = uint8_t(state.range(0));
    engine.setting.brightness = 4;
    engine.setting.speed = 2;
    engine.setting.direction = 1;
    engine.setting.multiColor = uint8_t(state.range(1));
    engine.setting.red = 200;
    engine.audio.audioMode = 2;
    engine.customColours.assign(126, 0xFF204080u);
    engine.steps = {LedEffectStep{2, 4, 1, 1, 1, 9, 9, 9, 500, 0}, LedEffectStep{4, 4, 1, 1, 0, 9, 9, 9, 500, 0}};
    engine.reset(ib);
    // The clock handed to the engine is simulated: it moves on by 2 each frame however long
    // rendering took, so every run renders the same sequence of moments.
    uint64_t now = 0;
    int key = 0;
    for (auto _ : state) {
        // The clock passes a multiple of 64 once in 32 frames, so a key arrives on the first frame
        // and every 32nd after it. Steps of 37 modulo 126 give 37, 74, 111, 22 and so on; as the
        // two numbers share no factor, all 126 keys come up before one repeats.
        if ((now & 63) == 0) engine.keyEvent(ib, key = (key + 37) % 126, 1);  // reactive effects get keys
        engine.renderFrame(leds.data(), 126, ib, now += 2);
        benchmark::DoNotOptimize(leds.data());
    }
    state.SetLabel("effect " + std::to_string(state.range(0)) + (state.range(1) ? " multicolour" : ""));
}
BENCHMARK(BM_KeyboardEffectFrame)
    ->ArgsProduct({{1,  3,  4,  5,  6,  7,  8,  9,  10, 12, 17, 18, 19, 21, 22,
                    23, 25, 26, 27, 29, 30, 35, 41, 42, 43, 44, 45, 46, 47, 48},
                   {0, 1}});

// ---- threads against a device stand-in

class BenchHost : public ILightingHost {
public:
    // The count must not exceed 126, the fixed size of the records array; sendLightFrame indexes
    // records up to the count without a check. The settings are written here, before a
    // LightingThread is started on the host.
    BenchHost(LightingForm f, int leds, uint8_t mode, uint8_t speed) : form(f), count(leds)
    {
        setting.mode = mode;
        setting.speed = speed;
        setting.brightness = 4;
        setting.multiColor = 1;
        setting.direction = 1;
    }
    LightingForm lightingForm() const override { return form; }
    std::string modelName() const override { return "Ardent"; }
    bool modelHasLed(int led) const override { return led < count; }
    int ledCount() const override { return count; }
    LedRecord* ledRecords() override { return records.data(); }
    IntensityBuffer& intensityBuffer() override { return buffer; }
    std::mutex& ledLock() override { return lock; }
    bool commandLinkOpen() const override { return open; }
    bool previewPaused() const override { return false; }
    LightSetting lightSetting() const override { return setting; }
    AudioLightSetting audioLightSetting() const override { return {}; }
    // The revision stays at 1 because the settings do not change while a thread runs.
    uint32_t lightingRevision() const override { return 1; }
    std::vector<CustomColour> customColours() const override { return {}; }
    std::vector<LightSetting> lightList() const override { return {}; }
    std::vector<LedEffectStep> effectSteps() const override { return {}; }
    void previewFrameReady() override {}
    // Builds the frame the keyboard sends: each component scaled by its alpha.
    int sendLightFrame() override
    {
        // The clock has to be taken here because pthread_self() must name the lighting thread, and
        // this method is what that thread calls. The exchange lets only the first frame take it;
        // later frames skip the call.
        if (!haveThreadClock.exchange(true)) pthread_getcpuclockid(pthread_self(), &threadClock);
        // The lock covers the whole loop, so a frame is built from one consistent state of the
        // records.
        std::lock_guard l(lock);
        for (int i = 0; i < count; ++i) {
            // Three bytes per LED: with 126 LEDs the last one goes to offsets 375 to 377, well
            // inside the 512-byte frame.
            putScaledLed(records[size_t(i)], &frame[size_t(3 * i)]);
        }
        // Nothing else reads the frame in the plain host, so without this the compiler could drop
        // the scaling work that belongs in the measured cost.
        benchmark::DoNotOptimize(frame.data());
        return 1;
    }
    // This must agree with the 5.0 in runStream, which works out the number of frames due from the
    // same period.
    int lightFramePeriodMs() const override { return 5; }

    LightingForm form;
    int count;
    // Set this before the threads start; it is a plain bool that they read through commandLinkOpen
    // without a lock.
    bool open = true;
    LightSetting setting;
    std::array<LedRecord, 126> records{};
    std::array<uint8_t, 512> frame{};
    std::atomic<bool> haveThreadClock{false};
    clockid_t threadClock{};  // CPU clock of the lighting thread, taken on its first frame
    IntensityBuffer buffer;
    std::mutex lock;
};

// A snapshot of the whole process. Only the difference between two snapshots means anything, as
// both figures count from the start of the process.
struct Usage {
    double cpuSeconds;
    long voluntarySwitches;
};
// RUSAGE_SELF sums all threads, so the benchmark's own main thread is included. User and system
// time are added: 1.2 s of user and 0.3 s of system time give 1.5.
Usage usageNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            u.ru_nvcsw};
}

// CPU seconds of the host's lighting thread so far (read before the thread is stopped).
double threadCpuSeconds(const BenchHost& host)
{
    timespec t{};
    // A host that has sent no frame has no clock yet and reports 0. A clock that can no longer be
    // read, as after its thread has ended, also gives 0 rather than an error.
    if (!host.haveThreadClock || clock_gettime(host.threadClock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// An unset variable, text that is not a number, zero and negative values all lead to the fallback:
// "3" gives 3, "abc" and "-3" give the default.
int secondsFromEnv(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

// Streams host's effect for the given seconds on a lighting thread and reports the thread's and
// the process's CPU share, frames sent / frames due (one every 5 ms) and, when asked, wake-ups per
// frame rendered.
void runStream(benchmark::State& state, BenchHost& host, int seconds, const char* processCpuCounter, bool countWakeups)
{
    LightingThread thread(host);
    // The first snapshot comes before start() and the last after stop(), so the process figures
    // include starting and joining the thread. The host must outlive this call, since the thread
    // works on it by reference.
    const Usage before = usageNow();
    const auto start = std::chrono::steady_clock::now();
    thread.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // The thread's CPU clock exists only as long as the thread does, so this line has to stay
    // ahead of stop().
    const double threadCpu = threadCpuSeconds(host);
    thread.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = usageNow();
    // The benchmarks that call this are registered with UseManualTime, so the time reported for an
    // iteration is the one set here.
    state.SetIterationTime(wall);
    state.counters["thread_cpu_percent"] = 100.0 * threadCpu / wall;
    state.counters[processCpuCounter] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
    // Over 10 s, 10 x 1000 / 5 = 2000 frames are due; 1900 sent would give 0.95.
    state.counters["sent_per_due"] = double(thread.framesSent()) / (wall * 1000.0 / 5.0);
    state.counters["frames_sent"] = double(thread.framesSent());
    // The switches are those of the whole process, so the figure suits only a host that brings no
    // other busy threads with it. The lower limit of 1 avoids a division by zero when no frame was
    // rendered.
    if (countWakeups)
        state.counters["wakeups_per_frame"] = double(after.voluntarySwitches - before.voluntarySwitches) /
                                              double(std::max<uint64_t>(1, thread.framesRendered()));
}

// Host-driven effect 30 streamed every 5 ms: CPU share of one core and frames sent / frames due.
// KESTRUNE_BENCH_STREAM_SECONDS sets the length (default 10 s).
void BM_HostDrivenStreaming(benchmark::State& state)
{
    const int seconds = secondsFromEnv("KESTRUNE_BENCH_STREAM_SECONDS", 10);
    for (auto _ : state) {
        BenchHost host(LightingForm::Keyboard, 126, 30, 2);
        runStream(state, host, seconds, "cpu_percent", true);
    }
}
// One iteration already lasts for the configured number of seconds, so the library is kept from
// repeating it to gather more samples.
BENCHMARK(BM_HostDrivenStreaming)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same stream sent as light-frame commands to the emulated keyboard over its command
// interface (the emulator answers without latency).
class EmulatedKeyboardHost : public BenchHost {
public:
    // The link is only referenced, so it must outlive the host and the lighting thread that sends
    // through it.
    explicit EmulatedKeyboardHost(DeviceLink& link) : BenchHost(LightingForm::Keyboard, 126, 30, 2), m_link(link) {}
    int sendLightFrame() override
    {
        // The base method has to run first: it fills the frame that is sent next and takes the
        // thread's CPU clock. Without it the keyboard would get zeros and the thread's CPU share
        // would read 0.
        BenchHost::sendLightFrame();
        return WriteLightFrame(m_link, frame.data(), 3 * 126);
    }

private:
    DeviceLink& m_link;
};

void BM_HostDrivenStreamingToEmulator(benchmark::State& state)
{
    const int seconds = secondsFromEnv("KESTRUNE_BENCH_STREAM_SECONDS", 10);
    std::string error;
    auto emulator = sim::createEmulatorFromList("keyboard", &error);
    if (!emulator) return state.SkipWithError(error.c_str());
    auto backend = sim::asBackend(emulator);
    std::string path;
    // The loop does not stop at a match, so if several collections have this usage page the last
    // one is used. With no match the path stays empty and the benchmark is skipped below.
    for (const HidDeviceRecord& r : backend->enumerate())
        if (r.usagePage == 0xFF1C) path = r.path;  // the vendor (command) collection
    DeviceLink link(backend);
    if (path.empty() || !link.wiredInterface().open(path, true, true, true, false))
        return state.SkipWithError("cannot open the emulated keyboard");
    // The link is set up and switched to software lighting once, ahead of the loop, so these steps
    // are not part of the measured stream.
    link.setConnectionMode(1);
    link.setOpen(true);
    EnableSoftwareLighting(link);
    for (auto _ : state) {
        // The host lives inside the iteration and runStream stops its thread before returning, so
        // no thread can still be using the link when it is closed after the loop.
        EmulatedKeyboardHost host(link);
        // The process's CPU includes the emulator's own work of answering every frame.
        runStream(state, host, seconds, "cpu_percent_with_emulator", false);
    }
    link.setOpen(false);
    link.wiredInterface().close();
}
BENCHMARK(BM_HostDrivenStreamingToEmulator)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The floor under the streaming figure: an empty thread waking every 5 ms on this machine.
void BM_EmptyWakeLoopBaseline(benchmark::State& state)
{
    const int seconds = secondsFromEnv("KESTRUNE_BENCH_STREAM_SECONDS", 10);
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        bool stop = false;
        std::thread t([&] {
            // The thread holds the mutex except while it waits, so each test of the stop flag is
            // made under the lock.
            std::unique_lock l(m);
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                // The deadline moves on from the previous deadline and not from the present time,
                // so late wake-ups do not add up: the loop keeps to 200 wake-ups a second.
                next += std::chrono::milliseconds(5);
                cv.wait_until(l, next, [&] { return stop; });
            }
        });
        const Usage before = usageNow();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const Usage after = usageNow();
        {
            // Setting the flag under the mutex closes the gap between the waiter's test of it and
            // its going to sleep, where a notification would otherwise be lost.
            std::lock_guard l(m);
            stop = true;
        }
        cv.notify_all();
        // The thread uses the mutex, the condition variable and the flag by reference, so it must
        // be joined before they go out of scope.
        t.join();
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
    }
}
BENCHMARK(BM_EmptyWakeLoopBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A synchronised-lighting device that does no work of its own: writes and previews are empty, so
// what is counted comes from the threads and not from the device.
class BenchSyncDevice : public ISyncLightingDevice {
public:
    BenchSyncDevice(int k, bool takesPart) : kind(k), sync(takesPart) {}
    int deviceKind() const override { return kind; }
    bool transportOpen() const override { return true; }
    bool syncFlag() const override { return sync; }
    void setSyncFlag(bool on) override { sync = on; }
    LightSetting lightingRecord() const override
    {
        LightSetting s;
        s.mode = 2;
        s.speed = 3;
        s.brightness = 4;
        return s;
    }
    void setLightingRecord(const LightSetting&) override {}
    void showOnLightPanel(const LightSetting&) override {}
    void saveCurrentProfile() override {}
    void refreshLightingPreview() override {}
    int writeSettings() override { return 1; }
    int ledCount() const override { return 15; }
    // The index must lie between 0 and 14, the range that ledCount announces; it is not checked.
    void setLedRecord(int index, uint32_t packed) override { leds[size_t(index)] = packed; }
    int kind;
    bool sync;
    std::array<uint32_t, 15> leds{};
};

// Three devices animating their previews with the synchronised lighting running: voluntary
// context switches of the whole process per frame rendered (frames + sync steps).
// KESTRUNE_BENCH_PREVIEW_SECONDS sets the length (default 10 s).
void BM_AnimatingPreviewsWakeUps(benchmark::State& state)
{
    const int seconds = secondsFromEnv("KESTRUNE_BENCH_PREVIEW_SECONDS", 10);
    for (auto _ : state) {
        BenchHost keyboard(LightingForm::Keyboard, 126, 19, 0), mouse(LightingForm::Mouse, 3, 2, 2),
            pad(LightingForm::MousePad, 15, 1, 4);
        LightingThread t1(keyboard), t2(mouse), t3(pad);
        // Declared before the SyncLighting that keeps a pointer to it, so it is destroyed after
        // it.
        BenchSyncDevice mouseSync(2, false);
        SyncLighting sync;
        sync.addDevice(&mouseSync);
        sync.captureAndApply(&mouseSync);
        // This snapshot precedes all four starts and its partner follows all four stops, so the
        // cost of starting and joining the threads is spread over the frames.
        const Usage before = usageNow();
        const auto start = std::chrono::steady_clock::now();
        t1.start();
        t2.start();
        t3.start();
        sync.start();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        sync.stop();
        t1.stop();
        t2.stop();
        t3.stop();
        const Usage after = usageNow();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read after the threads have stopped, so the counts are final. A sync step weighs as much
        // as a rendered frame: 5000 frames and 1000 steps make 6000.
        const double frames = double(t1.framesRendered() + t2.framesRendered() + t3.framesRendered() + sync.steps());
        state.SetIterationTime(wall);
        state.counters["frames"] = frames;
        state.counters["wakeups_per_frame"] = double(after.voluntarySwitches - before.voluntarySwitches) / frames;
        state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
    }
}
BENCHMARK(BM_AnimatingPreviewsWakeUps)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// No device open: wake-ups per second of each lighting thread and of the sync thread.
void BM_IdleThreadsWakeUps(benchmark::State& state)
{
    const int seconds = secondsFromEnv("KESTRUNE_BENCH_IDLE_SECONDS", 5);
    for (auto _ : state) {
        BenchHost keyboard(LightingForm::Keyboard, 126, 19, 0), mouse(LightingForm::Mouse, 3, 2, 2);
        // Closed before the threads are even created, so they never see an open link and only
        // their idle waiting is measured.
        keyboard.open = mouse.open = false;
        LightingThread t1(keyboard), t2(mouse);
        BenchSyncDevice idle(2, false);
        SyncLighting sync;
        sync.addDevice(&idle);
        const Usage before = usageNow();
        t1.start();
        t2.start();
        sync.start();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // Read while the threads still run, so a wake-up caused by stop() is not counted. The
        // result is the mean of the two threads: 10 and 20 wake-ups in 5 s give 3 per second.
        const double perLightingThread = double(t1.wakeUps() + t2.wakeUps()) / 2.0 / seconds;
        const double syncPerSecond = double(sync.wakeUps()) / seconds;
        sync.stop();
        t1.stop();
        t2.stop();
        const Usage after = usageNow();
        state.SetIterationTime(seconds);
        state.counters["lighting_wakeups_per_s"] = perLightingThread;
        state.counters["sync_wakeups_per_s"] = syncPerSecond;
        // Covers the whole process, including the main thread's own sleep and joins, so it is not
        // simply the sum of the two rates above.
        state.counters["process_switches_per_s"] = double(after.voluntarySwitches - before.voluntarySwitches) / seconds;
    }
}
BENCHMARK(BM_IdleThreadsWakeUps)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
