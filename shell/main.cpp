// kestrune: the configuration program. One copy runs per user; a second start brings the running
// window to the front and ends.
#include <QApplication>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <QString>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "buildinfo.h"
#include "controls/registercontrols.h"
#include "platform/debugout.h"
#include "platform/hidbackend.h"
#include "platform/linux/hidrawbackend.h"
#include "platform/paths.h"
#include "platform/x11/x11capture.h"
#include "shell/devicehook.h"
#include "shell/instanceserver.h"
#include "shell/mainwnd.h"
#include "shell/mainwnddeviceside.h"
#include "shell/windowcapture.h"
#include "sim/emulator.h"
#include "ui/keyboardaccess.h"
#include "ui/resourcemanager.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Fonts the skin names, in the order they are registered.
const char* const kPrivateFonts[] = {
    "Simplified_Chinese.ttf",    "Sentry-Regular.otf",         "NotoSansThai-Regular.ttf",
    "NotoSansCJKtc-Regular.otf", "Alibaba-PuHuiTi-Medium.ttf", "Alibaba-PuHuiTi-Regular.ttf",
};

// How long a start waits for a running copy to answer, or for one that is ending to go (it takes
// about 0.2 s, but many seconds on a machine that is very busy).
constexpr int kHandOverWaitMs = 10000;

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: kestrune [--simulate LIST] [--debug]\n\n"
                 "--simulate LIST  use emulated devices instead of real ones (comma-separated:\n"
                 "                 keyboard,mouse,mousepad,headset, ...); also KESTRUNE_SIMULATE\n"
                 "                 they keep their memory over restarts in\n"
                 "                 $XDG_STATE_HOME/Kestrune/emulated-devices (remove it for factory state)\n"
                 "--debug          diagnostics on standard error; also KESTRUNE_DEBUG=1\n");
}

bool haveDisplay()
{
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(var); v && *v) return true;
    return false;
}

// SIGTERM (logout, a service manager, a test) and SIGINT end the program the way closing it from
// the tray does: the event loop ends and every worker is stopped before the process goes.
int g_quitPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_quitPipe[1], &byte, 1);
}

void quitOnSignals(QApplication& app, CInstanceServer& server)
{
    if (::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, &server] {
        notifier->setEnabled(false);
        debugOut("quit requested by a signal");
        // A start from now on waits for this copy to end instead of handing over to it.
        server.stopListening();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void loadPrivateFonts()
{
    const auto folder = programDataFolder() / "Font";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        // The usual case: the skin's families are drawn with the system's fonts (Noto CJK for
        // Chinese, see CResourceManager::GetFont); a "Font" folder only adds fonts of one's own.
        debugOut("no private fonts in " + folder.string() + "; the system's fonts stand in");
        return;
    }
    for (const char* file : kPrivateFonts) {
        const QString path = QString::fromStdString((folder / file).string());
        // A missing font is fine: the skin falls back to what the system substitutes.
        if (QFontDatabase::addApplicationFont(path) < 0) debugOut(std::string("font not loaded: ") + file);
    }
}
// Start-up makes tens of thousands of small objects (the widgets of the device pages). Each first
// touch of a new 4 KiB heap page is a trap into the kernel, and on a virtual machine that trap
// costs more than the work done on the page. The heap takes its room in one step and asks for
// large pages where the system gives them on request (transparent huge pages, "madvise" mode):
// a few dozen faults instead of thousands. Room not touched costs no memory; where large pages
// are off nothing changes. Blocks up to 32 MiB come from that heap too, as they would once
// malloc's own threshold has risen (it rises to the largest block given back, at most 32 MiB).
void prepareHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr int kRoom = 64 << 20;  // what four device pages take, with some to spare
    constexpr int kLargestHeapBlock = 32 << 20;
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) != 1 || mallopt(M_TOP_PAD, kRoom) != 1) return;
    auto* const before = static_cast<char*>(sbrk(0));
    // Blocks until the heap has to grow: it then grows by kRoom.
    void* blocks[16] = {};
    for (void*& block : blocks) {
        block = malloc(64 * 1024);
        if (static_cast<char*>(sbrk(0)) != before) break;
    }
    auto* const end = static_cast<char*>(sbrk(0));
    for (void* block : blocks) free(block);
    if (before == reinterpret_cast<char*>(-1) || end == reinterpret_cast<char*>(-1) || end <= before) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
    if (start < reinterpret_cast<uintptr_t>(end))
        ::madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(end) - start, MADV_HUGEPAGE);
#endif
}
}  // namespace

int main(int argc, char** argv)
{
    prepareHeap();
    // A write to a pipe nobody reads any more (standard error of a launcher that has gone, or of
    // `kestrune --debug | grep -m1 ...`) must fail as a write, not end the program without a word.
    // A handler that does nothing rather than SIG_IGN: programs started from here get the default.
    struct sigaction ignorePipe {};
    ignorePipe.sa_handler = [](int) {};
    sigemptyset(&ignorePipe.sa_mask);
    ignorePipe.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &ignorePipe, nullptr);
    std::string simulate;
    if (const char* env = std::getenv("KESTRUNE_SIMULATE"); env && *env) simulate = env;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--simulate" && i + 1 < argc) {
            simulate = argv[++i];
        } else if (a == "--debug") {
            setDebugOutputEnabled(true);
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("kestrune %s\n", KESTRUNE_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "kestrune: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    debugOut("program data: " + programDataFolder().string());
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "kestrune: no display to show the window on; run it on a desktop, under xvfb-run, "
                     "or use kestrunectl for the devices from a terminal\n");
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Ties the window to its desktop entry (icon and name in docks; the app id on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kestrune.Configurator"));
    QApplication::setQuitOnLastWindowClosed(false);
    CInstanceServer server;
    quitOnSignals(app, server);
    switch (server.claim()) {
        case CInstanceServer::Claim::AnotherRunning:
            // Hands over to the running copy; one that is ending is waited for, never handed over to.
            switch (server.handOver(kHandOverWaitMs)) {
                case CInstanceServer::Handover::Activated:
                    std::fprintf(stderr, "kestrune: already running; its window was brought to the front\n");
                    return 0;
                case CInstanceServer::Handover::TookOver:
                    debugOut("the previous copy has ended; this one runs");
                    break;
                case CInstanceServer::Handover::NotAnswering:
                    std::fprintf(stderr,
                                 "kestrune: another copy of the program holds %s.lock but did not answer or end "
                                 "within %d s; not started (end it, or try again when it has gone)\n",
                                 server.socketPath().toStdString().c_str(), kHandOverWaitMs / 1000);
                    return 1;
                case CInstanceServer::Handover::Failed:
                    debugOut("single-instance lock unavailable: " + server.errorText().toStdString());
                    break;
            }
            break;
        case CInstanceServer::Claim::Failed:
            // Runs on as the only copy; other programs cannot reach it.
            debugOut("single-instance socket unavailable: " + server.errorText().toStdString());
            break;
        case CInstanceServer::Claim::Owner:
            break;
    }

    loadPrivateFonts();
    auto& resources = CResourceManager::GetInstance();
    resources.SetResourcePath(QString::fromStdString((programDataFolder() / "skin").string()));
    resources.LoadResourceList();
    app.setStyleSheet(resources.StyleSheet());
    registerKestruneControls();
    CKeyboardAccess::install();

    std::shared_ptr<HidBackend> backend;
    std::shared_ptr<sim::CEmulator> emulator;
    if (!simulate.empty()) {
        std::string error;
        // Like real devices, the emulated ones keep what they were given over a restart.
        emulator = sim::createEmulatorFromList(simulate, &error, stateFolder() / "emulated-devices");
        if (!emulator) {
            std::fprintf(stderr, "kestrune: %s\n", error.empty() ? "invalid --simulate list" : error.c_str());
            return 2;
        }
        if (!emulator->startControlServer({}, &error)) debugOut("emulator control unavailable: " + error);
        backend = sim::asBackend(emulator);
    } else {
        backend = createHidrawBackend();
    }
    setHidBackend(backend);

    const bool reportShown = std::getenv("KESTRUNE_REPORT_SHOWN") != nullptr;
    int code = 0;
    {
        // The input hook outlives the window, which ends any capture when it shuts down.
        CDeviceHook hook(createDesktopInputCapture());
        auto deviceSide = std::make_unique<CMainWndDeviceSide>(backend);
        CMainWndDeviceSide* devices = deviceSide.get();
        // Macro recording captures the desktop's keys and buttons; without an X display there is
        // nothing to capture with and the macro section says so.
        devices->setMacroCapture([]() -> std::unique_ptr<IInputCapture> {
            if (!x11DisplayAvailable()) return nullptr;
            return createX11InputCapture();
        });
        CMainWnd window(std::move(deviceSide));
        devices->attachWindow(&window);
        window.setInstanceServer(&server);
        window.setInputHook(&hook);
        hook.onInput = [&window](int mode, const CapturedInput& input) { window.hookInput(mode, input); };
        window.onFirstExpose = [reportShown] {
            debugOut("window shown");
            if (reportShown) {
                std::fprintf(stderr, "kestrune: window shown\n");
                std::fflush(stderr);
            }
        };
        if (!window.Create(QStringLiteral("Kestrune"), false, QSize(800, 572))) {
            std::fprintf(stderr, "kestrune: the skin could not be loaded from %s\n",
                         resources.GetResourcePath().toStdString().c_str());
            return 1;
        }
        window.applyScale();
        window.show();
        code = app.exec();
        server.stopListening();
        window.shutdown();
    }
    if (emulator) {
        emulator->stopControlServer();
        emulator->saveMemoryNow();
    }
    (void)code;
    return 0;
}
