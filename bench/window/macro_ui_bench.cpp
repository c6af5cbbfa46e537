// Recording a macro of 4000 events into the keyboard page's macro editor (offscreen main window over
// the emulator): the real recorder and the real action list, fed the way the capture feeds them
// (from its own thread, one queued call per event).
//   BM_MacroRecordPaced    events every `pace` microseconds from a capture thread while the window
//                          turns its event loop:
//     ui_gap_max_ms        the longest time between two turns of the UI thread's event loop, seen
//                          by a 1 ms timer (so at most 1 ms above the true gap; goal <= 16 ms)
//     rows                 rows in the action list at the end (4000 expected)
//   BM_MacroRecordRowCost  the same 4000 events handed to the editor directly on the UI thread:
//     row_us_mean, row_us_max  the UI thread's cost of one event that adds a row (goal <= 100 us),
//                          wall clock; row_cpu_us_mean the same in the thread's CPU time; the
//                          repaint of the list afterwards in paint_ms
#include <benchmark/benchmark.h>

#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bench/window/windowbench.h"
#include "controls/registercontrols.h"
#include "devices/keyboarddevice.h"
#include "macro/macrofiles.h"
#include "shell/devicemanager.h"
#include "shell/deviceoption.h"
#include "shell/mainwnd.h"
#include "shell/mainwnddeviceside.h"
#include "shell/panels/deviceprofileui.h"
#include "shell/panels/macroactionlist.h"
#include "shell/panels/macrocontrol.h"
#include "shell/panels/macropanels.h"
#include "sim/emulator.h"
#include "tests/shelldevices/eventwait.h"
#include "ui/resourcemanager.h"

namespace {

using Clock = std::chrono::steady_clock;

// A capture whose events the bench hands to the sink.
struct BenchCapture : IInputCapture {
    Sink sink;
    std::atomic<bool> on{false};
    bool start(bool, bool, bool, Sink s, std::string*) override
    {
        sink = std::move(s);
        return on = true;
    }
    void stop() override { on = false; }
    bool running() const override { return on; }
    bool global() const override { return true; }
};

// Event i of the recording: keys pressed and released in turn (ten different keys, so that no
// press repeats the one before it), one millisecond apart.
CapturedInput eventNumber(int i)
{
    CapturedInput in;
    in.kind = i % 2 ? CapturedKind::KeyUp : CapturedKind::KeyDown;
    in.scanCode = uint8_t(0x10 + (i / 2) % 10);
    in.timeMs = uint64_t(i);
    return in;
}

// The program's window with one emulated keyboard whose page is up.
struct Rig {
    std::shared_ptr<sim::CEmulator> emu = std::make_shared<sim::CEmulator>();
    CMainWndDeviceSide* side = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    CMacroControlUI* panel = nullptr;
    BenchCapture* capture = nullptr;

    bool open()
    {
        auto owned = std::make_unique<CMainWndDeviceSide>(emu);
        side = owned.get();
        side->setMacroCapture([this]() -> std::unique_ptr<IInputCapture> {
            auto c = std::make_unique<BenchCapture>();
            capture = c.get();
            return c;
        });
        wnd = std::make_unique<CMainWnd>(std::move(owned));
        side->attachWindow(wnd.get());
        wnd->endProgram = [] {};
        wnd->askUser = [](const QString&, int) { return 1; };
        wnd->tellUser = [](const QString&) {};
        if (!wnd->Create(QStringLiteral("Kestrune"))) return false;
        wnd->show();
        if (!waitFor([this] { return side->manager() != nullptr; })) return false;
        emu->plug("keyboard");
        CDeviceManager* manager = side->manager();
        if (!waitFor([&] { return manager->currentDevice() != nullptr; })) return false;
        auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(manager->currentDevice());
        if (!kb || !waitFor([&] { return kb->model().has_value(); })) return false;
        panel = side->macroPanels()->panelOf(kb);
        return panel != nullptr;
    }
    QWidget* control(const char* name) { return panel->root()->findChild<QWidget*>(QString::fromLatin1(name)); }
    void notify(const QString& type, const char* name)
    {
        TNotifyUI msg{type, QString::fromLatin1(name), control(name), 0, 0};
        wnd->Notify(msg);
    }
    // A new macro named on page 0, its recording started (appending, measured delays).
    bool startRecording()
    {
        panel->editor().stopRecording();
        notify(UiNotify::kClick, "add_macro_list_btn");
        auto* name = qobject_cast<QLineEdit*>(control("macrobuilt_edit_macroname"));
        if (!name) return false;
        name->setText(QStringLiteral("Bench"));
        notify(UiNotify::kReturn, "macrobuilt_edit_macroname");
        notify(UiNotify::kClick, "macro_starredio_btn");
        QCoreApplication::processEvents();
        return capture && capture->on && panel->editor().recording();
    }
    int rows() { return qobject_cast<CMacroActionListUI*>(control("macro_action_list"))->rowCount(); }
};

// One window for every bench (null when it did not come up); kept until the process ends.
Rig* rig()
{
    static Rig* r = [] {
        auto* made = new Rig;
        if (!made->open()) {
            delete made;
            return static_cast<Rig*>(nullptr);
        }
        return made;
    }();
    return r;
}

void BM_MacroRecordPaced(benchmark::State& state)
{
    const auto pace = std::chrono::microseconds(state.range(0));
    if (!rig()) {
        state.SkipWithError("the window or the keyboard did not come up");
        return;
    }
    Rig& r = *rig();
    double gapMax = 0, seconds = 0;
    int rows = 0;
    for (auto _ : state) {
        if (!r.startRecording()) {
            state.SkipWithError("the recording did not start");
            return;
        }
        Clock::time_point last = Clock::now();
        double gap = 0;
        QTimer beat;
        beat.setInterval(1);
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        beat.start();
        std::atomic<bool> fed{false};
        const auto start = Clock::now();
        BenchCapture* capture = r.capture;
        std::thread feeder([&] {
            auto next = Clock::now();
            for (int i = 0; i < MacroLimits::MaxEvents; ++i) {
                capture->sink(eventNumber(i));
                next += pace;
                std::this_thread::sleep_until(next);
            }
            fed = true;
        });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (fed && r.rows() >= MacroLimits::MaxEvents) loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        last = Clock::now();
        loop.exec();
        feeder.join();
        beat.stop();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        gapMax = std::max(gapMax, gap);
        rows = r.rows();
        r.panel->editor().stopRecording();
        r.notify(UiNotify::kClick, "reset_macro_list_btn");
    }
    state.counters["ui_gap_max_ms"] = gapMax;
    state.counters["rows"] = rows;
    state.counters["events_per_s"] = seconds > 0 ? double(MacroLimits::MaxEvents) * state.iterations() / seconds : 0;
}
BENCHMARK(BM_MacroRecordPaced)->Arg(1000)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MacroRecordRowCost(benchmark::State& state)
{
    if (!rig()) {
        state.SkipWithError("the window or the keyboard did not come up");
        return;
    }
    Rig& r = *rig();
    double total = 0, worst = 0, paint = 0, cpu = 0;
    int rows = 0;
    for (auto _ : state) {
        if (!r.startRecording()) {
            state.SkipWithError("the recording did not start");
            return;
        }
        CMacroBuiltSetupUI& editor = r.panel->editor();
        const double cpu0 = threadCpuMs();
        for (int i = 0; i < MacroLimits::MaxEvents; ++i) {
            const auto t0 = Clock::now();
            editor.captured(eventNumber(i));
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            total += us;
            worst = std::max(worst, us);
        }
        cpu += threadCpuMs() - cpu0;
        const auto t0 = Clock::now();
        QCoreApplication::processEvents();
        paint += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        rows = r.rows();
        editor.stopRecording();
        r.notify(UiNotify::kClick, "reset_macro_list_btn");
    }
    const double n = double(state.iterations());
    state.counters["row_us_mean"] = total / (n * MacroLimits::MaxEvents);
    state.counters["row_us_max"] = worst;
    state.counters["row_cpu_us_mean"] = 1000 * cpu / (n * MacroLimits::MaxEvents);
    state.counters["paint_ms"] = paint / n;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_MacroRecordRowCost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
