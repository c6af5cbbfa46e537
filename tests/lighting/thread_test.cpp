#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lighting/lightinghost.h"
#include "tests/lighting/fakehost.h"

namespace {
// Waits (up to a generous limit) until the condition holds; never asserts on elapsed time.
template <typename Pred>
bool eventually(Pred pred)
{
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}
}  // namespace

TEST(LightingThread, RendersUntilStopped)
{
    FakeLightingHost host;
    host.framePeriodMs = 5;
    host.setMode(30);
    LightingThread thread(host);
    EXPECT_EQ(thread.stop(), LightingThread::StopResult::NotRunning);
    ASSERT_TRUE(thread.start());
    EXPECT_FALSE(thread.start());
    EXPECT_TRUE(thread.running());
    EXPECT_TRUE(eventually([&] { return thread.framesRendered() > 5 && thread.framesSent() > 2; }));
    EXPECT_EQ(thread.stop(), LightingThread::StopResult::Ended);
    EXPECT_FALSE(thread.running());
    const uint64_t frames = thread.framesRendered();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread.framesRendered(), frames);

    // It can be started again, and a woken idle thread notices the link at once.
    host.linkOpen = false;
    ASSERT_TRUE(thread.start());
    host.linkOpen = true;
    thread.wake();
    EXPECT_TRUE(eventually([&] { return thread.framesRendered() > frames; }));
}

TEST(LightingThread, InputsReachTheRenderer)
{
    FakeLightingHost host;
    host.setMode(45);
    LightingThread thread(host);
    thread.start();
    thread.onKeyEvent(30, 1);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard l(host.lock);
        return host.records[30].alpha > 200;
    }));
}

TEST(LightingThread, StopReturnsWhileAFrameSendHangs)
{
    FakeLightingHost host;
    host.framePeriodMs = 5;
    host.setMode(30);
    host.sendDelayMs = 1500;  // a device that does not answer
    {
        LightingThread thread(host);
        thread.start();
        ASSERT_TRUE(eventually([&] { return host.sendCalls > 0; }));
        EXPECT_EQ(thread.stop(100), LightingThread::StopResult::TimedOut);
        // Leaving the scope waits for the send to return: the thread never outlives the host.
    }
    EXPECT_EQ(host.sendCalls, 1);
}

// Every device's lighting runs on one worker (passes that come due together cost one wake-up),
// until a device is slow to take its frames: that one gets a thread of its own, so that it no
// longer holds the others' frames back, and the others go on as before.
TEST(LightingThread, DevicesShareOneWorkerUntilOneIsSlowToTakeItsFrames)
{
    FakeLightingHost mouse(LightingForm::Mouse, 15), pad(LightingForm::MousePad, 15), slow(LightingForm::Headset, 13);
    for (FakeLightingHost* h : {&mouse, &pad, &slow}) {
        h->framePeriodMs = 16;
        h->setMode(1, 4);  // colour spectrum at the fastest pace: every frame differs and goes out
    }
    LightingThread a(mouse), b(pad);
    a.start();
    b.start();
    ASSERT_TRUE(eventually([&] { return mouse.sendCalls > 3 && pad.sendCalls > 3; }));
    EXPECT_EQ(mouse.sendThread.load(), pad.sendThread.load());
    EXPECT_NE(mouse.sendThread.load(), std::this_thread::get_id());

    slow.sendDelayMs = 150;  // a device that takes its frames slowly
    {
        LightingThread c(slow);
        c.start();
        ASSERT_TRUE(eventually([&] { return slow.sendCalls > 2; }));
        EXPECT_NE(slow.sendThread.load(), mouse.sendThread.load());
        const int before = mouse.sendCalls;
        EXPECT_TRUE(eventually([&] { return mouse.sendCalls > before + 3 && pad.sendCalls > 3; }));
        EXPECT_EQ(mouse.sendThread.load(), pad.sendThread.load());
        EXPECT_EQ(c.stop(1000), LightingThread::StopResult::Ended);
        EXPECT_FALSE(c.running());
    }
    // Stopped, a device renders nothing more; the other goes on and can be started again.
    EXPECT_EQ(a.stop(), LightingThread::StopResult::Ended);
    const uint64_t frames = a.framesRendered();
    const int padSends = pad.sendCalls;
    EXPECT_TRUE(eventually([&] { return pad.sendCalls > padSends + 3; }));
    EXPECT_EQ(a.framesRendered(), frames);
    EXPECT_TRUE(a.start());
    EXPECT_TRUE(eventually([&] { return a.framesRendered() > frames; }));
}
