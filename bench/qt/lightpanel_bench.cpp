// The light panel on the real device pages (offscreen Qt) against emulated devices.
//
//   slider  Dragging the keyboard's brightness slider: for each value change, the time the window
//           spends on it, the time until the keyboard receives the settings frame (goal <= 20 ms)
//           and the time until the page's preview shows the new level (goal: within one preview
//           period).
// KESTRUNE_BENCH_PARTS=1 adds where the window's time per change goes.
//
//   sync    Lighting in step with four emulated devices (keyboard, mouse, mouse pad, headset):
//           share of one core of the whole process (goal <= 2 %) and wake-ups of the
//           synchronised-lighting thread per step (goal <= 1.2), from /proc/self/task/TID/schedstat.
//
// Usage: kestrune_lightpanel_bench [slider|sync|all] [SECONDS for sync, default 20]
// KESTRUNE_BENCH_NO_SYNC=1 measures the same four devices without lighting in step (the baseline).
// Run it niced on a shared machine and say the load with the figures.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/devicekeybutton.h"
#include "devices/devicehost.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "shell/devicemanager.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/lightcontrol.h"
#include "shell/panels/lighthandlers.h"
#include "sim/emulator.h"
#include "tests/shelldevices/offscreenskin.h"
#include "ui/dialogbuilder.h"
#include "ui/notify.h"
#include "ui/paintmanager.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Keeps the event loop turning while it polls, so the window goes on working during the wait. The
// condition is tested once more at the end, so one that comes true right at the deadline still
// counts; as it may be called again after succeeding, it must have no side effects.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return condition();
}

void pump(int ms)
{
    // A condition that is never true turns the wait into running the event loop for the full time.
    waitFor([] { return false; }, ms);
}

// Takes a copy because it sorts. The rank is rounded to the nearest value without interpolation:
// for 80 values and p = 0.95, 0.95 x 79 + 0.5 = 75.55 picks index 75, and p = 1 picks the largest.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The thread IDs of this process whose name is `name`.
std::vector<std::string> threadsNamed(const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        // The kernel keeps at most 15 characters of a thread's name here, so a longer name would
        // never match.
        std::ifstream comm(e.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n == name) out.push_back(e.path().filename().string());
    }
    return out;
}

// Times a thread was put on a CPU (third field of schedstat): its wake-ups.
uint64_t runCount(const std::string& tid)
{
    std::ifstream in("/proc/self/task/" + tid + "/schedstat");
    // A thread that has ended leaves nothing to read, and the count stays 0.
    uint64_t run = 0, wait = 0, slices = 0;
    in >> run >> wait >> slices;
    return slices;
}

// CPU ticks of every thread of this process, summed by thread name.
std::map<std::string, long> ticksByThread()
{
    std::map<std::string, long> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name stands in brackets and may itself hold spaces or brackets, so it is taken from
        // the first opening to the last closing one. A thread that ended since the listing gives
        // an empty line and is skipped.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // Skipping the bracket and the space after it leaves the line at field 3, which is why the
        // count below starts at 3; fields 14 and 15 are user and system time.
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atol(field.c_str());
            if (i == 15) stime = std::atol(field.c_str());
        }
        std::string name = line.substr(open + 1, close - open - 1);
        // Several lighting workers share this name, so the thread ID is added to keep them apart.
        // Threads with other names are summed under one entry.
        if (name == "kst-lighting") name += "/" + e.path().filename().string();
        out[name] += utime + stime;
    }
    return out;
}

// User plus system time of all threads together, so the emulator's work is part of it.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The window, the emulator and the device manager that one benchmark needs. The order of the
// members matters: they are destroyed in reverse, so the manager goes first, while the emulator,
// the widgets and the paint manager it was built on still exist.
struct Fixture {
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> root;
    std::shared_ptr<sim::CEmulator> emu = std::make_shared<sim::CEmulator>();
    std::unique_ptr<CDeviceManager> manager;
    std::string syncThread;  // the synchronised-lighting worker

    bool build()
    {
        CDialogBuilder builder;
        root.reset(builder.Create("main.xml", &pm));
        if (!root) return false;
        pm.SetRoot(root.get());
        manager = std::make_unique<CDeviceManager>(pm, emu);
        if (!manager->initialise(false)) return false;
        // Before any device arrives, the only lighting worker is the one of lighting in step.
        auto lighting = threadsNamed("kst-lighting");
        // With no worker or more than one there is no telling which is meant, so the name stays
        // empty and syncBench refuses to run.
        if (lighting.size() == 1) syncThread = lighting.front();
        return true;
    }
    // Hands the manager a message as if the named control on the device's page had sent it.
    // Returns false when that page has no light panel.
    bool notify(CTalvaneUSBDevice* dev, const QString& type, const QString& name, qintptr wParam = 0)
    {
        CLightControlUI* panel = CLightPanelHandlers::panelOf(manager->pageOf(dev));
        if (!panel) return false;
        TNotifyUI msg{type, name, panel->part(name), wParam, 0};
        return manager->handleNotify(msg);
    }
};

// Plugs in a keyboard, opens its lighting page and then changes the brightness 80 times, taking
// three times from the same start for each change. Returns 0 on success and 1 when something
// needed is absent.
int sliderBench(Fixture& f)
{
    const int id = f.emu->plug("keyboard");
    f.manager->scanNow();
    // The device opens while the event loop runs, so the wait has to process events; an empty list
    // is tested first because front() needs an element.
    if (!waitFor([&] { return !f.manager->keyboards().empty() && f.manager->keyboards().front()->commandLinkOpen(); },
                 5000)) {
        std::fprintf(stderr, "the keyboard did not open\n");
        return 1;
    }
    CTalvaneKeyboardDevice* kb = f.manager->keyboards().front();
    pump(1500);  // the activation reads the keyboard and gives it its profile
    f.manager->showEntry(f.manager->entryIndexOf(kb), true, true);
    // The lighting section, whose picture shows the preview (as its tab "deng_Op_tab" does).
    TNotifyUI tab{UiNotify::kSelectChanged, QStringLiteral("deng_Op_tab"), nullptr, 1, 0};
    f.manager->handleNotify(tab);
    CLightControlUI* panel = CLightPanelHandlers::panelOf(f.manager->pageOf(kb));
    auto* slider = panel ? qobject_cast<QSlider*>(panel->part("deng_light_slider")) : nullptr;
    if (!slider) {
        std::fprintf(stderr, "no brightness slider on the keyboard page\n");
        return 1;
    }
    // Steady: the preview's lights follow the brightness.
    LightSetting l = kb->lightingRecord();
    l.mode = 1;
    l.red = 255;
    // With pure red and a steady effect, brightness is the only thing that can alter the lamp
    // during the run.
    l.green = l.blue = 0;
    applyLightingRecord(*kb, l);
    panel->showLighting(kb->lightingRecord());
    pump(500);
    CDeviceKeyButtonUI* lamp = nullptr;
    // Any lit lamp will do, as the effect treats them alike. If none is found the pointer stays
    // null, and every change is counted as not seen instead of ending the run.
    for (auto* b : f.manager->pageOf(kb)->root()->findChildren<CDeviceKeyButtonUI*>())
        if (b->objectName().startsWith(QLatin1String("light_")) && b->isLit() && b->lightColour() != 0) {
            lamp = b;
            break;
        }
    auto device = f.emu->device(id);
    if (std::getenv("KESTRUNE_BENCH_PARTS")) {
        // Where the window's time per change goes.
        auto time = [](const char* what, const std::function<void()>& fn) {
            std::vector<double> v;
            // Forty runs of each step; the highest percentile, 1, is the maximum. The steps are
            // called one by one on the present lighting record, so the level does not change here.
            for (int i = 0; i < 40; ++i) {
                const auto a = Clock::now();
                fn();
                v.push_back(msBetween(a, Clock::now()));
            }
            std::printf("  part %-28s median %.2f ms, max %.2f ms\n", what, percentile(v, 0.5), percentile(v, 1));
        };
        time("setLightingRecordValue", [&] { kb->setLightingRecordValue(kb->lightingRecord()); });
        time("storeLightingInProfile", [&] { kb->storeLightingInProfile(kb->lightingRecord()); });
        time("saveCurrentProfile", [&] { kb->saveCurrentProfile(); });
        time("refreshLightingPreview", [&] { kb->refreshLightingPreview(); });
        time("showLighting (panel)", [&] { panel->showLighting(kb->lightingRecord()); });
    }
    std::vector<double> uiMs, frameMs, previewMs;
    int previewMissed = 0;
    // Neighbouring positions differ, also from the last 10 to the first 0 of the next round, so
    // after the first one each message is a real change.
    const int positions[] = {0, 10, 20, 30, 39, 30, 20, 10};
    for (int round = 0; round < 10; ++round) {
        for (int position : positions) {
            const int levelBefore = lamp ? lamp->lightLevel() : -1;
            const quint32 colourBefore = lamp ? lamp->lightColour() : 0;
            // Frames pile up over the whole run, so a new one is recognised by the count growing
            // past this value.
            const size_t framesBefore = device->commandFrames(0x06).size();
            const auto t0 = Clock::now();
            // With its signals blocked the slider announces nothing itself, so the change reaches
            // the manager once, through the message sent below, and the timing covers a single
            // handling.
            slider->blockSignals(true);
            slider->setValue(position);
            slider->blockSignals(false);
            TNotifyUI msg{UiNotify::kValueChanged, QStringLiteral("deng_light_slider"), slider, position, 0};
            f.manager->handleNotify(msg);
            const auto t1 = Clock::now();
            uiMs.push_back(msBetween(t0, t1));
            if (!waitFor([&] { return device->commandFrames(0x06).size() > framesBefore; }, 2000)) {
                std::fprintf(stderr, "no settings frame after a value change\n");
                return 1;
            }
            // Uses the time the emulator noted for the frame, so the polling interval of waitFor
            // does not inflate the figure.
            frameMs.push_back(msBetween(t0, device->commandFrames(0x06).back().time));
            // Colour or level may show the change, so either one ends the wait. Unlike the frame
            // time, this one is read after polling, and the lamp is looked at only once the
            // settings frame has arrived, so it can come out slightly late but never early.
            if (lamp &&
                waitFor([&] { return lamp->lightLevel() != levelBefore || lamp->lightColour() != colourBefore; }, 1000))
                previewMs.push_back(msBetween(t0, Clock::now()));
            else
                ++previewMissed;
            // Lets the work that follows a change die down, so that it does not fall into the time
            // of the next one.
            pump(120);
        }
    }
    const int period = previewFramePeriodMs();
    std::printf("slider: %zu value changes of the brightness slider on the keyboard page\n", uiMs.size());
    std::printf("  window busy per change:     median %.2f ms, p95 %.2f ms, max %.2f ms\n", percentile(uiMs, 0.5),
                percentile(uiMs, 0.95), percentile(uiMs, 1));
    std::printf("  change -> settings frame:   median %.2f ms, p95 %.2f ms, max %.2f ms (goal <= 20)\n",
                percentile(frameMs, 0.5), percentile(frameMs, 0.95), percentile(frameMs, 1));
    std::printf(
        "  change -> preview shows it: median %.2f ms, p95 %.2f ms, max %.2f ms (goal <= one preview period, "
        "%d ms)%s\n",
        percentile(previewMs, 0.5), percentile(previewMs, 0.95), percentile(previewMs, 1), period,
        previewMissed ? (" " + std::to_string(previewMissed) + " changes not seen").c_str() : "");
    return 0;
}

// Brings up four devices, puts the keyboard's effect in step with the others and then compares
// counters taken before and after a quiet period. It needs the worker's thread ID that
// Fixture::build found.
int syncBench(Fixture& f, int seconds)
{
    if (f.syncThread.empty()) {
        std::fprintf(stderr, "the synchronised-lighting worker was not found\n");
        return 1;
    }
    for (const char* name : {"keyboard", "mouse", "mousepad", "headset"}) {
        f.emu->plug(name);
        f.manager->scanNow();
    }
    if (!waitFor(
            [&] {
                // Each open link adds 1, so the sum reaches 4 only when all four devices are
                // ready.
                int open = 0;
                for (auto* d : f.manager->keyboards()) open += d->commandLinkOpen();
                for (auto* d : f.manager->mice()) open += d->commandLinkOpen();
                for (auto* d : f.manager->mousePads()) open += d->commandLinkOpen();
                for (auto* d : f.manager->headsets()) open += d->commandLinkOpen();
                return open == 4;
            },
            8000)) {
        std::fprintf(stderr, "not every device opened\n");
        return 1;
    }
    pump(2500);  // every device reads itself and takes its profile
    CTalvaneKeyboardDevice* kb = f.manager->keyboards().front();
    f.manager->showEntry(f.manager->entryIndexOf(kb), true, true);
    // Breathing (the effect with a step on every tick) at the fastest speed, kept in step.
    LightSetting l = kb->lightingRecord();
    l.mode = 46;
    l.speed = 3;
    l.brightness = 4;
    applyLightingRecord(*kb, l);
    // The presence of the variable is what counts; setting it to 0 also leaves the lighting out of
    // step.
    if (!std::getenv("KESTRUNE_BENCH_NO_SYNC")) f.notify(kb, UiNotify::kClick, QStringLiteral("deng_same_mode"));
    SyncLighting& sync = f.manager->lightHandlers().syncLighting();
    // Start-up of the synchronised lighting should not be measured, so it gets 2 s to settle
    // before the first counters are read.
    pump(2000);

    // The process CPU is read last here and first after the run, so the work of walking /proc
    // stays out of the whole-process share.
    const auto threads0 = ticksByThread();
    const uint64_t steps0 = sync.steps();
    const uint64_t wakes0 = runCount(f.syncThread);
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    {
        // The event loop as the program runs it: asleep until something is due.
        QEventLoop loop;
        // A timer ends the loop. Using pump() here would wake the main thread every millisecond or
        // so and add its own polling to the CPU share.
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double wall = msBetween(t0, Clock::now()) / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const uint64_t steps = sync.steps() - steps0;
    const uint64_t wakes = runCount(f.syncThread) - wakes0;
    const auto threads1 = ticksByThread();
    const double hz = double(sysconf(_SC_CLK_TCK));
    std::string perThread;
    for (const auto& [name, ticks] : threads1) {
        const auto before = threads0.find(name);
        // A thread name that appeared during the run has no earlier value and counts from 0.
        const long d = ticks - (before == threads0.end() ? 0 : before->second);
        // Ticks become seconds, then a share of the run: 30 ticks at 100 per second over 20 s are
        // 1.5 %, cut to four characters as "1.50". Threads that used no tick are left out.
        if (d > 0) perThread += "  " + name + " " + std::to_string(double(d) / hz / wall * 100.0).substr(0, 4) + " %";
    }
    // Counted after the run from the devices' own flags, so the report says how many really took
    // part.
    int taking = 0;
    for (auto* d : f.manager->keyboards()) taking += d->isSynchronised();
    for (auto* d : f.manager->mice()) taking += d->isSynchronised();
    for (auto* d : f.manager->mousePads()) taking += d->isSynchronised();
    for (auto* d : f.manager->headsets()) taking += d->isSynchronised();
    std::printf("sync: %d devices in step, breathing at speed 3, %.1f s\n", taking, wall);
    std::printf("  whole process: %.2f %% of one core (goal <= 2; offscreen pages, every device's threads)\n",
                cpu / wall * 100.0);
    std::printf("  by thread (the synchronised-lighting worker is kst-lighting/%s):%s\n", f.syncThread.c_str(),
                perThread.c_str());
    // At 110 wake-ups for 100 steps the ratio is 1.1. Without any step it is printed as 0 to avoid
    // dividing by zero.
    std::printf("  sync worker: %llu steps (%.1f/s), %llu wake-ups (schedstat): %.3f wake-ups per step (goal <= 1.2)\n",
                (unsigned long long)steps, double(steps) / wall, (unsigned long long)wakes,
                steps ? double(wakes) / double(steps) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is created, so this has to come first. A
    // platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Data, configuration and state go to a folder that is deleted at the end, so the run neither
    // reads nor changes the user's own profiles. It is created before the application and
    // therefore outlives it.
    QTemporaryDir home;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) qputenv(var, home.path().toUtf8());
    const std::string what = argc > 1 ? argv[1] : "all";
    // Text that is not a number reads as 0 and is raised to 1 second.
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    if (what != "slider" && what != "sync" && what != "all") {
        std::fprintf(stderr, "usage: %s [slider|sync|all] [SECONDS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    loadSourceSkinAndControls(app);

    int result = 0;
    if (what == "slider" || what == "all") {
        // The block ends the first fixture before the second is built. Were its lighting worker
        // still running, the search in build() would find more than one and the sync benchmark
        // would refuse to run.
        Fixture f;
        if (!f.build()) return 1;
        result |= sliderBench(f);
    }
    if (what == "sync" || what == "all") {
        Fixture f;
        if (!f.build()) return 1;
        result |= syncBench(f, seconds);
    }
    // The results are combined, so with "all" a failed slider run does not stop the sync run but
    // still shows in the exit status.
    return result;
}
