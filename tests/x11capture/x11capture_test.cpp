// The X11 capture against a real X server of its own (Xvfb), with xdotool typing and clicking
// into another program's window while the capture runs. Skipped when Xvfb or xdotool is missing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11capture.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// Runs the capture against one private Xvfb server that the whole suite shares. Each test opens
// its own client connection, whose focused window shows which keys get past the capture, and whose
// trial keyboard grab shows whether the capture holds one. xdotool sends the input, and Received
// queues what the capture delivers through its sink. Tests wait for a number of queued events
// before they judge the window or the grab, as delivery does not happen within the xdotool call.
bool haveProgram(const char* name)
{
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The count includes ".", ".." and the descriptor opendir itself uses, so three open files give 6.
// Only the difference between two calls means anything.
int openFdCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Events the capture delivered, waited for with a generous bound.
struct Received {
    // Guards events, which the sink may fill from another thread than the test's.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CapturedInput> events;

    // The returned function keeps a bare pointer to this object, which must therefore exist for as
    // long as the capture can still call it.
    IInputCapture::Sink sink()
    {
        return [this](const CapturedInput& in) {
            std::lock_guard lock(mutex);
            events.push_back(in);
            changed.notify_all();
        };
    }
    // Counts what has queued up since the last take(), not since the start. More than count events
    // may be there on return; false means that five seconds went by with too few.
    bool waitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
    }
    // Leaves the queue empty, so the next waitFor() counts from zero again.
    std::vector<CapturedInput> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
};

class X11CaptureTest : public ::testing::Test {
protected:
    // Whatever goes wrong here leaves s_display empty, and that makes SetUp skip each test.
    static void SetUpTestSuite()
    {
        if (!haveProgram("Xvfb") || !haveProgram("xdotool")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        s_server = fork();
        if (s_server == 0) {
            close(fds[0]);
            // A descriptor from pipe() stays open across exec, so its number is still valid inside
            // Xvfb.
            std::string fd = std::to_string(fds[1]);
            // -noreset: a client connecting as the last one leaves would be refused.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "800x600x24", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit keeps the child from running the exit handlers
            // and flushing the output buffers it copied from the test program.
            _exit(127);
        }
        // With this copy of the write end open, the read below would never see the end of the pipe
        // if Xvfb quit without writing a number.
        close(fds[1]);
        // The display number and a line break, once the server accepts clients (the server
        // writes them separately and dies if the pipe closes in between).
        std::string number;
        // Reading "99" and a line break makes s_display ":99"; a pipe closed early ends the loop
        // too.
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) s_display = ":" + number;
    }
    static void TearDownTestSuite()
    {
        // After a failed fork s_server is -1, and kill(-1) would signal every process this user
        // may signal.
        if (s_server > 0) {
            kill(s_server, SIGTERM);
            waitpid(s_server, nullptr, 0);
        }
        s_server = -1;
    }

    void SetUp() override
    {
        if (s_display.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        m_dpy = XOpenDisplay(s_display.c_str());
        ASSERT_NE(m_dpy, nullptr);
        // Another program's window with the input focus.
        m_window = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 400, 300, 0, 0, 0);
        // Selected before the window is mapped, or the MapNotify awaited below could be missed.
        XSelectInput(m_dpy, m_window, KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask);
        XMapWindow(m_dpy, m_window);
        XEvent ev;
        do XWindowEvent(m_dpy, m_window, StructureNotifyMask, &ev);
        while (ev.type != MapNotify);
        // The X server refuses the focus to a window that is not viewable yet, hence the wait
        // above.
        XSetInputFocus(m_dpy, m_window, RevertToParent, CurrentTime);
        // xdotool uses a connection of its own, so the focus has to be in effect at the server
        // before it types.
        XSync(m_dpy, False);
    }
    void TearDown() override
    {
        // Still null when SetUp skipped the test, since TearDown runs even then.
        if (m_dpy) XCloseDisplay(m_dpy);
    }

    void xdotool(const std::string& args)
    {
        std::string cmd = "DISPLAY=" + s_display + " xdotool " + args;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Key presses that reached the other window so far.
    int windowKeyPresses()
    {
        // The round trip brings in the events the server has already sent. Each is removed as it
        // is counted, so the next call counts only newer ones.
        XSync(m_dpy, False);
        int n = 0;
        XEvent ev;
        while (XCheckWindowEvent(m_dpy, m_window, KeyPressMask, &ev)) ++n;
        return n;
    }
    bool capsLocked()
    {
        unsigned state = 0;
        // Bit 0 is the first keyboard indicator, Caps Lock in the usual keymap.
        XkbGetIndicatorState(m_dpy, XkbUseCoreKbd, &state);
        return state & 1;
    }
    // True when this client could grab the keyboard (nobody else holds it); released again.
    bool keyboardFree()
    {
        int status = XGrabKeyboard(m_dpy, DefaultRootWindow(m_dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) XUngrabKeyboard(m_dpy, CurrentTime);
        // Makes sure the server has handled the release before another client tries to grab.
        XSync(m_dpy, False);
        return status == GrabSuccess;
    }

    static inline pid_t s_server = -1;
    static inline std::string s_display;
    Display* m_dpy = nullptr;
    Window m_window = 0;
};

TEST_F(X11CaptureTest, ConsumingCaptureSeesKeysThatNoOtherWindowReceivesExceptTheLocks)
{
    auto capture = createX11InputCapture(s_display);
    Received got;
    std::string error;
    ASSERT_TRUE(capture->start(true, false, true, got.sink(), &error)) << error;
    EXPECT_TRUE(capture->running());
    EXPECT_TRUE(capture->global());

    xdotool("key a Escape KP_Enter");
    // Three keys, each with a press and a release.
    ASSERT_TRUE(got.waitFor(6));
    auto events = got.take();
    struct Want {
        CapturedKind kind;
        unsigned evdev;
        uint8_t scan;
        bool extended;
    };
    // The keypad Enter shares scan code 0x1C with the main Enter key and differs by the extended
    // flag. Its evdev code, 96, is not its scan code, while for the other two keys both numbers
    // are equal.
    const Want want[] = {
        {CapturedKind::KeyDown, 30, 0x1E, false}, {CapturedKind::KeyUp, 30, 0x1E, false},
        {CapturedKind::KeyDown, 1, 0x01, false},  {CapturedKind::KeyUp, 1, 0x01, false},
        {CapturedKind::KeyDown, 96, 0x1C, true},  {CapturedKind::KeyUp, 96, 0x1C, true},
    };
    // waitFor accepts surplus events; this does not, and it also keeps the loop within want.
    ASSERT_EQ(events.size(), std::size(want));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, want[i].kind);
        EXPECT_EQ(events[i].evdevCode, want[i].evdev);
        EXPECT_EQ(events[i].scanCode, want[i].scan);
        EXPECT_EQ(events[i].extended, want[i].extended);
        EXPECT_FALSE(events[i].autoRepeat);
        if (i) {
            EXPECT_GE(events[i].timeMs, events[i - 1].timeMs);
        }
    }
    EXPECT_EQ(windowKeyPresses(), 0) << "a consumed key reached the focused window";
    EXPECT_FALSE(keyboardFree()) << "the capture holds no keyboard grab";

    // Caps Lock keeps working while everything else is consumed.
    bool caps = capsLocked();
    xdotool("key Caps_Lock");
    ASSERT_TRUE(got.waitFor(2));
    EXPECT_EQ(got.take()[0].evdevCode, 58u);
    EXPECT_NE(capsLocked(), caps);
    // The second press restores the lock state, which later tests on the same server would
    // otherwise inherit.
    xdotool("key Caps_Lock");
    ASSERT_TRUE(got.waitFor(2));
    got.take();
    EXPECT_EQ(capsLocked(), caps);

    capture->stop();
    EXPECT_FALSE(capture->running());
    EXPECT_TRUE(keyboardFree()) << "the grab outlived the capture";
    // Called only to empty the window's queue, so that the count below is the "b" alone.
    windowKeyPresses();
    xdotool("key b");
    EXPECT_EQ(windowKeyPresses(), 1) << "keys do not reach the window after the capture";
    for (const auto& e : got.take())
        ADD_FAILURE() << "event after stop: kind " << int(e.kind) << " key " << e.evdevCode;
}

TEST_F(X11CaptureTest, ObservingCaptureLeavesKeysToTheWindowAndReportsButtonsAndWheel)
{
    auto capture = createX11InputCapture(s_display);
    Received got;
    std::string error;
    ASSERT_TRUE(capture->start(true, true, false, got.sink(), &error)) << error;
    EXPECT_TRUE(keyboardFree());
    xdotool("key c");
    ASSERT_TRUE(got.waitFor(2));
    EXPECT_EQ(windowKeyPresses(), 1);
    got.take();

    xdotool("mousemove 120 80 click 1 click 3 click 2 click 4 click 5");
    // X numbers the middle button 2 and the right one 3, the capture the other way round, so
    // clicks 1, 3, 2 arrive as 1, 2, 3. X buttons 4 and 5 are wheel steps, reported as one event
    // each, +1 and -1, with no release.
    const std::vector<std::pair<CapturedKind, int>> want = {
        {CapturedKind::ButtonDown, 1}, {CapturedKind::ButtonUp, 1},   {CapturedKind::ButtonDown, 2},
        {CapturedKind::ButtonUp, 2},   {CapturedKind::ButtonDown, 3}, {CapturedKind::ButtonUp, 3},
        {CapturedKind::Wheel, 1},      {CapturedKind::Wheel, -1},
    };
    got.waitFor(want.size() + 1);  // and at least one move
    std::vector<std::pair<CapturedKind, int>> seen;
    for (const auto& e : got.take()) {
        // How many moves one pointer jump produces is left open, so they are not compared.
        if (e.kind == CapturedKind::Move) continue;
        seen.emplace_back(e.kind, e.button);
        if (e.kind != CapturedKind::Wheel) {
            EXPECT_EQ(e.x, 120);
            EXPECT_EQ(e.y, 80);
        }
    }
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(int(seen[i].first), int(want[i].first)) << i;
        EXPECT_EQ(seen[i].second, want[i].second) << i;
    }
    capture->stop();
}

TEST_F(X11CaptureTest, StartingTwiceKeepsOneCaptureAndStopLeavesNoConnection)
{
    // An X connection is a socket, so one left behind shows up as an extra descriptor.
    int fdsBefore = openFdCount();
    auto capture = createX11InputCapture(s_display);
    EXPECT_EQ(openFdCount(), fdsBefore) << "an idle backend holds a connection";
    Received first, second;
    ASSERT_TRUE(capture->start(true, false, true, first.sink(), nullptr));
    // The second start must take over the sink: both events of "d" go to second and none to first.
    ASSERT_TRUE(capture->start(true, false, true, second.sink(), nullptr));
    xdotool("key d");
    ASSERT_TRUE(second.waitFor(2));
    EXPECT_TRUE(first.take().empty());
    capture->stop();
    // Stopping a stopped capture has to be harmless.
    capture->stop();
    EXPECT_TRUE(keyboardFree());
    EXPECT_EQ(openFdCount(), fdsBefore);

    std::string error;
    auto nowhere = createX11InputCapture(":99999");
    EXPECT_FALSE(nowhere->start(true, true, true, first.sink(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(nowhere->running());
}

TEST_F(X11CaptureTest, KeyboardHeldByAnotherProgramFailsTheStartCleanly)
{
    ASSERT_EQ(XGrabKeyboard(m_dpy, DefaultRootWindow(m_dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(m_dpy, False);
    auto capture = createX11InputCapture(s_display);
    Received got;
    std::string error;
    // The test's own client holds the keyboard, so a consuming capture cannot get its grab and
    // must report that rather than run without it.
    EXPECT_FALSE(capture->start(true, false, true, got.sink(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(capture->running());
    XUngrabKeyboard(m_dpy, CurrentTime);
    XSync(m_dpy, False);
}

TEST_F(X11CaptureTest, GrabDiesWithAKilledProgram)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child opens its own connection through the capture and must not touch m_dpy, whose
    // socket it shares with the parent.
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        auto capture = createX11InputCapture(s_display);
        bool ok = capture->start(
            true, true, true, [](const CapturedInput&) {}, nullptr);
        char c = ok ? '1' : '0';
        [[maybe_unused]] auto w = write(ready[1], &c, 1);
        // Keeps the grab until the kill, and keeps the child from returning into the test
        // framework.
        for (;;) pause();
    }
    // Lets the read below return 0 instead of blocking if the child dies before it writes.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(c, '1');
    EXPECT_FALSE(keyboardFree());
    // SIGKILL cannot be caught, so the capture gets no chance to clean up; the server has to drop
    // the grab when the connection closes.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    bool freed = false;
    // The server notices the closed connection in its own time, so this polls for up to 100 times
    // 20 ms, about two seconds.
    for (int i = 0; i < 100 && !freed; ++i) {
        freed = keyboardFree();
        if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(freed) << "the grab outlived the killed program";
}

}  // namespace
