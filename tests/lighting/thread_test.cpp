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
