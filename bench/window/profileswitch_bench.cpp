// Switching profiles on a keyboard through the main window (offscreen), the way the window does it
// when its 400 ms choice timer fires: the profile panel loads the chosen profile into the device,
// the page shows it, and the worker writes settings, macros and the key map while the window keeps
// turning its event loop. The emulated keyboard answers every frame after 1 ms.
//   measured_over_ideal  from the timer's call to the end of the transfer, against frames x 1 ms +
//                        10 ms per EndTransfer (goal <= 1.10)
//   ui_gap_max_ms        the longest time between two turns of the UI thread's event loop while
//                        the switch runs, seen by a 1 ms timer (so at most 1 ms above the true
//                        gap; goal <= 16 ms)
//   ui_gap_cpu_ms        the UI thread's own CPU time within that longest gap: on a busy machine
//                        the rest of the gap is time the thread waited for a processor
//   ui_busy_ms           the switch's own work on the UI thread before the worker takes over
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "bench/devicerig.h"
#include "bench/window/windowbench.h"
#include "shell/devicemanager.h"
#include "shell/deviceoption.h"
#include "shell/mainwnd.h"
#include "shell/mainwnddeviceside.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/deviceprofileui.h"
#include "shell/panels/profilepanel.h"
#include "tests/shelldevices/eventwait.h"
#include "tests/shelldevices/offscreenskin.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's window over the emulator with one keyboard that has read itself and taken its
// profile.
struct WindowRig {
    std::shared_ptr<sim::CEmulator> emu = std::make_shared<sim::CEmulator>();
    CMainWndDeviceSide* side = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    CTalvaneUSBDevice* keyboard = nullptr;
    std::shared_ptr<sim::CEmulatedDevice> device;

    WindowRig()
    {
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        auto owned = std::make_unique<CMainWndDeviceSide>(emu);
        side = owned.get();
        wnd = std::make_unique<CMainWnd>(std::move(owned));
        side->attachWindow(wnd.get());
        wnd->endProgram = [] {};
        wnd->askUser = [](const QString&, int) { return 1; };
        wnd->tellUser = [](const QString&) {};
        if (!wnd->Create(QStringLiteral("Kestrune"))) return;
        wnd->show();
        if (!waitFor([this] { return side->manager() != nullptr; })) return;
        device = emu->device(emu->plug("keyboard"));
        CDeviceManager* manager = side->manager();
        waitFor([&] {
            for (int i = 0; i < manager->entryCount(); ++i) {
                CTalvaneUSBDevice* dev = manager->entry(i) ? manager->entry(i)->boundDevice() : nullptr;
                if (dev && dev->kind() == KIND_KEYBOARD && dev->profileDataObject() &&
                    !dev->profileDataObject()->getProfilePath().empty())
                    keyboard = dev;
            }
            return keyboard != nullptr;
        });
        if (!keyboard) return;
        manager->showEntry(manager->entryIndexOf(keyboard), true, true);
        waitFor([] { return false; }, 300);  // the page settles (first light frames, power)
        sim::FaultSettings f;
        f.latencyMs = bench::kLatencyMs;
        device->setFaults(f);
    }
    bool ready() const { return keyboard && device; }
};

void BM_WindowKeyboardProfileSwitch(benchmark::State& state)
{
    WindowRig rig;
    if (!rig.ready()) {
        state.SkipWithError("the keyboard did not arrive in the window");
        return;
    }
    CProfilePanel* profiles = rig.side->profilePanel();
    auto* combo = qobject_cast<QComboBox*>(rig.side->manager()->pageOf(rig.keyboard)->find("device_profile_combo"));
    if (!combo || combo->count() < 3) {
        state.SkipWithError("no profile combo with three profiles");
        return;
    }
    double measured = 0, ideal = 0, uiBusy = 0, gapMax = 0, gapMaxCpu = 0;
    size_t frames = 0;
    int position = combo->currentIndex();
    for (auto _ : state) {
        position = (position + 1) % 3;
        {
            // The user's choice; the bench calls what the 400 ms timer calls instead of waiting.
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(position);
        }
        rig.device->clearFrames();
        QEventLoop loop;
        Clock::time_point start, end, lastTurn;
        double gap = 0, gapCpu = 0, lastCpu = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            const double cpu = threadCpuMs();
            const double g = std::chrono::duration<double, std::milli>(now - lastTurn).count();
            if (g > gap) gap = g, gapCpu = cpu - lastCpu;
            lastTurn = now;
            lastCpu = cpu;
        });
        auto done = QObject::connect(&profiles->transfer(), &CDeviceTransfer::finished, [&](int) {
            end = Clock::now();
            loop.quit();
        });
        QTimer::singleShot(0, [&] {
            start = lastTurn = Clock::now();
            lastCpu = threadCpuMs();
            ticker.start();
            rig.side->applyChosenProfile();
            uiBusy += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!profiles->transfer().busy()) {
                end = Clock::now();
                loop.quit();
            }
        });
        loop.exec();
        ticker.stop();
        QObject::disconnect(done);
        // The loop's last turn up to the end of the transfer counts as well.
        if (const double g = std::chrono::duration<double, std::milli>(end - lastTurn).count(); g > gap)
            gap = g, gapCpu = threadCpuMs() - lastCpu;
        measured += std::chrono::duration<double, std::milli>(end - start).count();
        ideal += bench::idealMs(*rig.device, &frames);
        if (gap > gapMax) gapMax = gap, gapMaxCpu = gapCpu;
    }
    const double n = double(state.iterations());
    state.counters["frames"] = double(frames);
    state.counters["ideal_ms"] = ideal / n;
    state.counters["measured_ms"] = measured / n;
    state.counters["measured_over_ideal"] = ideal > 0 ? measured / ideal : 0;
    state.counters["ui_busy_ms"] = uiBusy / n;
    state.counters["ui_gap_max_ms"] = gapMax;
    state.counters["ui_gap_cpu_ms"] = gapMaxCpu;
}
BENCHMARK(BM_WindowKeyboardProfileSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

// One QApplication (offscreen unless a platform is named), the skin of the source tree and a
// private user folder, so the bench never touches the user's profiles.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KESTRUNE_DATA_DIR")) qputenv("KESTRUNE_DATA_DIR", KESTRUNE_BUILD_DATA_DIR);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_STATE_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    loadSourceSkinAndControls(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
