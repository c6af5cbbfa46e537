// The scripted capture stands in for the desktop in the program's tests: it must keep the
// interface's promises (one capture at a time, nothing delivered after stop, failures leave
// nothing running).
#include <gtest/gtest.h>

#include <vector>

#include "platform/scriptedcapture.h"

TEST(ScriptedCapture, DeliversOnlyWhatARunningCaptureAskedFor)
{
    CScriptedInputCapture capture;
    std::vector<CapturedInput> got;
    auto sink = [&](const CapturedInput& in) { got.push_back(in); };
    EXPECT_FALSE(capture.feedKey(30)) << "delivered without a capture";

    ASSERT_TRUE(capture.start(true, false, true, sink, nullptr));
    EXPECT_TRUE(capture.feedKey(30, 100));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, CapturedKind::KeyDown);
    EXPECT_EQ(got[0].scanCode, 0x1E);
    EXPECT_EQ(got[1].kind, CapturedKind::KeyUp);
    EXPECT_EQ(got[1].timeMs, 101u);
    CapturedInput click;
    click.kind = CapturedKind::ButtonDown;
    click.button = 1;
    EXPECT_FALSE(capture.feed(click)) << "mouse input reached a keyboard-only capture";

    // Starting again replaces the capture; stop ends delivery.
    std::vector<CapturedInput> second;
    ASSERT_TRUE(capture.start(
        false, true, false, [&](const CapturedInput& in) { second.push_back(in); }, nullptr));
    EXPECT_TRUE(capture.feed(click));
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(got.size(), 2u);
    capture.stop();
    EXPECT_FALSE(capture.running());
    EXPECT_FALSE(capture.feed(click));
    EXPECT_EQ(capture.startCount(), 2);
    EXPECT_EQ(capture.stopCount(), 1);
}

TEST(ScriptedCapture, AFailedStartLeavesNothingRunning)
{
    CScriptedInputCapture capture;
    capture.failNextStart("keyboard held elsewhere");
    std::string error;
    EXPECT_FALSE(capture.start(
        true, true, true, [](const CapturedInput&) {}, &error));
    EXPECT_EQ(error, "keyboard held elsewhere");
    EXPECT_FALSE(capture.running());
    EXPECT_FALSE(capture.start(
        false, false, true, [](const CapturedInput&) {}, &error));
    EXPECT_TRUE(capture.start(
        true, false, true, [](const CapturedInput&) {}, &error));
}
