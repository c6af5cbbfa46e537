#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "lighting/lightingloop.h"
#include "tests/lighting/fakehost.h"

namespace {
// Runs the loop from `from` for `durationMs`, sleeping as it asks; returns the passes made.
int runFor(LightingLoop& loop, uint64_t& now, uint64_t durationMs)
{
    const uint64_t end = now + durationMs;
    int passes = 0;
    while (now < end) {
        now += uint64_t(loop.runPass(now));
        ++passes;
    }
    return passes;
}
}  // namespace

TEST(LightingLoop, IdleWhileTheLinkIsClosedOrThePreviewPaused)
{
    FakeLightingHost host;
    host.setMode(19);
    LightingLoop loop(host);
    host.linkOpen = false;
    EXPECT_EQ(loop.runPass(0), LightingLoop::kIdleMs);
    host.linkOpen = true;
    host.paused = true;
    EXPECT_EQ(loop.runPass(100), LightingLoop::kIdleMs);
    EXPECT_EQ(loop.framesRendered(), 0u);
    EXPECT_EQ(host.previews, 0);
    host.paused = false;
    loop.runPass(200);  // renders at once when it becomes active
    EXPECT_EQ(loop.framesRendered(), 1u);
    EXPECT_EQ(host.previews, 1);
}

TEST(LightingLoop, FramePeriodsFollowEffectSpeedAndForm)
{
    struct Case {
        LightingForm form;
        uint8_t mode, speed;
        int intervalMs;
    } cases[] = {
        {LightingForm::Keyboard, 19, 0, 16}, {LightingForm::Keyboard, 19, 3, 2}, {LightingForm::Keyboard, 9, 0, 6},
        {LightingForm::Keyboard, 29, 0, 4},  {LightingForm::Keyboard, 30, 0, 2}, {LightingForm::Mouse, 1, 0, 56},
        {LightingForm::MousePad, 1, 4, 14},
    };
    for (const Case& c : cases) {
        FakeLightingHost host(c.form, c.form == LightingForm::Keyboard ? 126 : 15);
        host.framePeriodMs = 0;  // not streaming: the tick rules alone
        host.setMode(c.mode, c.speed);
        LightingLoop loop(host);
        EXPECT_EQ(loop.runPass(1000), c.intervalMs) << int(c.mode);
        uint64_t now = 1000 + uint64_t(c.intervalMs);
        runFor(loop, now, 10 * uint64_t(c.intervalMs));
        EXPECT_EQ(loop.framesRendered(), 11u) << int(c.mode);
    }
}

TEST(LightingLoop, WokenEarlyItWaitsOutTheRest)
{
    FakeLightingHost host;
    host.setMode(19);  // 16 ms
    LightingLoop loop(host);
    loop.runPass(0);
    EXPECT_EQ(loop.runPass(5), 11);
    EXPECT_EQ(loop.framesRendered(), 1u);
    // A little late: the next frame comes sooner, so the rate holds.
    EXPECT_EQ(loop.runPass(16 + 20), 1);  // due at 16, rendered at 36; the next was due at 32
    EXPECT_EQ(loop.runPass(37), 11);
    loop.runPass(48);
    EXPECT_EQ(loop.framesRendered(), 4u);
    EXPECT_EQ(loop.runPass(49), 15);
    // Far behind (e.g. the machine slept): one frame, no burst of catch-up frames.
    loop.runPass(5000);
    EXPECT_EQ(loop.runPass(5001), 15);
    EXPECT_EQ(loop.framesRendered(), 5u);
}

TEST(LightingLoop, HostDrivenFramesStreamOnTheirOwnPeriod)
{
    FakeLightingHost host;
    host.framePeriodMs = 5;
    host.setMode(30);
    LightingLoop loop(host);
    uint64_t now = 0;
    const int passes = runFor(loop, now, 1000);
    EXPECT_EQ(passes, 200);  // one pass per frame, one frame per frame sent
    EXPECT_EQ(loop.framesRendered(), 200u);
    EXPECT_EQ(loop.framesSent(), 200u);
    EXPECT_EQ(host.sendCalls, 200);

    // Through a receiver (500 ms) the preview keeps the tick rules and one frame in 250 goes out.
    host.framePeriodMs = 500;
    host.sendCalls = 0;
    LightingLoop receiver(host);
    now = 0;
    runFor(receiver, now, 1000);
    EXPECT_EQ(receiver.framesRendered(), 500u);
    EXPECT_EQ(host.sendCalls, 2);
    host.framePeriodMs = 5;

    // Effect 29 sends every 5 ms too.
    host.setMode(29);
    host.sendCalls = 0;
    LightingLoop music(host);
    now = 0;
    runFor(music, now, 1000);
    EXPECT_EQ(music.framesSent(), 200u);

    // Nowhere to send: nothing goes out.
    host.setMode(30);
    host.framePeriodMs = 0;
    host.sendCalls = 0;
    LightingLoop unsent(host);
    now = 0;
    runFor(unsent, now, 200);
    EXPECT_EQ(host.sendCalls, 0);
}

TEST(LightingLoop, OtherEffectsSendTheirNewestFrameAtMostOncePerPeriod)
{
    // Streamed at 16 ms, an effect keeps its own pace (host-driven ones too): a slow one sends
    // each frame as it comes, a fast one renders its frames due by the next send in one pass and
    // sends the newest.
    struct Case {
        LightingForm form;
        uint8_t mode, speed;
        uint64_t frames;
        int sends;
    } cases[] = {
        {LightingForm::Mouse, 1, 0, 18, 18},       // a frame every 56 ms
        {LightingForm::Keyboard, 19, 0, 63, 63},   // every 16 ms: one frame, one send
        {LightingForm::Keyboard, 19, 3, 500, 63},  // every 2 ms: eight frames a send
        {LightingForm::Keyboard, 30, 0, 500, 63},  // host-driven, every 2 ms
    };
    for (const Case& c : cases) {
        FakeLightingHost host(c.form, c.form == LightingForm::Keyboard ? 126 : 15);
        host.framePeriodMs = 16;
        host.setMode(c.mode, c.speed);
        LightingLoop loop(host);
        uint64_t now = 0;
        const int passes = runFor(loop, now, 1000);
        EXPECT_NEAR(double(loop.framesRendered()), double(c.frames), 8) << int(c.mode);
        EXPECT_NEAR(host.sendCalls, c.sends, 2) << int(c.mode);
        EXPECT_EQ(passes, host.sendCalls.load()) << int(c.mode);  // the thread wakes only to send
    }
}

TEST(LightingLoop, FailedFramesHoldTheNextBack)
{
    FakeLightingHost host;
    host.framePeriodMs = 5;
    host.setMode(30);
    host.sendResult = 0;
    LightingLoop loop(host);
    uint64_t now = 0;
    runFor(loop, now, 1000);
    EXPECT_EQ(host.sendCalls, 5);  // at 0, 200, 400, 600, 800
    EXPECT_EQ(loop.framesSent(), 0u);
}

TEST(LightingLoop, ModeChangeResetsAndListsFollowTheRevision)
{
    FakeLightingHost host;
    host.setMode(19);
    LightingLoop loop(host);
    uint64_t now = 0;
    runFor(loop, now, 160);
    EXPECT_GT(loop.engine().phase, 5);
    host.setMode(41);
    loop.runPass(now);
    EXPECT_EQ(loop.engine().phase, 126);  // reset, then one frame backward from 0

    const int fetches = host.stepFetches;
    runFor(loop, now, 100);
    EXPECT_EQ(host.stepFetches, fetches);
    host.steps = {LedEffectStep{0, 4, 0, 1, 0, 1, 2, 3, 100, 0}};
    ++host.revision;
    host.setMode(35);
    runFor(loop, now, 20);
    EXPECT_EQ(host.stepFetches, fetches + 1);
    EXPECT_EQ(host.records[0], (LedRecord{1, 2, 3, 255}));
}

TEST(LightingLoop, InputsFromOtherThreadsApplyOnTheNextPass)
{
    FakeLightingHost host;
    host.setMode(4);
    LightingLoop loop(host);
    loop.runPass(0);
    loop.postKeyEvent(40, 1);
    loop.postKeyEvent(200, 1);  // no LED there
    EXPECT_EQ(host.buffer.intensity[40], 0);
    loop.runPass(16);
    EXPECT_GT(host.buffer.intensity[40], 200);

    loop.requestReset();
    loop.runPass(20);
    EXPECT_EQ(host.buffer.intensity[40], 0);

    host.setMode(29);
    host.audio.audioMode = 2;
    const std::vector<uint32_t> loud(25, 2000);
    loop.postAudioSpectrum(loud.data(), 25, 500);
    loop.runPass(40);
    EXPECT_EQ(loop.engine().musicAverage(), 0);
}

TEST(LightingLoop, GatheredFramesEndWhereFramesOneByOneEnd)
{
    // Read only every 33 ms, the frames due in between are rendered in one pass: as many frames,
    // the same LEDs at the end, a pass per read instead of one per frame.
    struct Case {
        uint8_t mode, speed;
    } cases[] = {{19, 3}, {19, 0}, {9, 0}, {22, 1}};
    for (const Case& c : cases) {
        FakeLightingHost single, gathered;
        gathered.gatherMs = 33;
        for (FakeLightingHost* h : {&single, &gathered}) {
            h->framePeriodMs = 0;
            h->setMode(c.mode, c.speed);
        }
        LightingLoop one(single), batch(gathered);
        uint64_t t1 = 1000, t2 = 1000;
        const int passesOne = runFor(one, t1, 990);
        const int passesBatch = runFor(batch, t2, 990);
        // The last pass may end a few milliseconds apart: both renderers get to the same time.
        const uint64_t end = std::max(t1, t2);
        one.runPass(end);
        batch.runPass(end);
        EXPECT_EQ(batch.framesRendered(), one.framesRendered()) << int(c.mode);
        EXPECT_EQ(0, std::memcmp(single.records.data(), gathered.records.data(), sizeof single.records)) << int(c.mode);
        EXPECT_LE(passesBatch, 31) << int(c.mode);
        EXPECT_GT(passesOne, passesBatch) << int(c.mode);
    }
    // Streamed frames are never gathered.
    FakeLightingHost streamed;
    streamed.gatherMs = 33;
    streamed.framePeriodMs = 5;
    streamed.setMode(30);
    LightingLoop loop(streamed);
    loop.runPass(0);
    EXPECT_LT(loop.runPass(1), 33);
}
