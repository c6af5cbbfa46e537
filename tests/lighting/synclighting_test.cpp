/*
 * Checks the code that makes several devices show one lighting effect together. Settings captured
 * from one device's record become the shared settings, are written into the records of the other
 * open devices, and are then turned into packed LED values by worker passes. A fake device notes
 * the calls it receives, so the tests can compare call order and colours exactly. Time is handed
 * to the stepper and to the passes as plain milliseconds, which keeps those tests free of real
 * waiting.
 */
#include <gtest/gtest.h>

#include <map>

#include "lighting/lightingtables.h"
#include "lighting/synclighting.h"

namespace {

// Stores what it is given and appends a tag to calls for the record, panel, save, preview and
// write steps, so one string comparison proves both which steps ran and in what order. Setting the
// sync flag or an LED leaves calls unchanged.
class FakeSyncDevice : public ISyncLightingDevice {
public:
    FakeSyncDevice(int kind, int leds, uint8_t mode = 0) : kind(kind), records(size_t(leds), 0) { record.mode = mode; }
    int deviceKind() const override { return kind; }
    bool transportOpen() const override { return open; }
    bool syncFlag() const override { return sync; }
    void setSyncFlag(bool on) override { sync = on; }
    LightSetting lightingRecord() const override { return record; }
    void setLightingRecord(const LightSetting& s) override
    {
        record = s;
        calls += "set;";
    }
    void showOnLightPanel(const LightSetting&) override { calls += "panel;"; }
    void saveCurrentProfile() override { calls += "save;"; }
    void refreshLightingPreview() override { calls += "preview;"; }
    int writeSettings() override
    {
        calls += "write;";
        return 1;
    }
    int ledCount() const override { return int(records.size()); }
    void setLedRecord(int index, uint32_t packed) override
    {
        // The index is not checked, so a caller must keep it below ledCount(), which is the size
        // given to the constructor.
        records[size_t(index)] = packed;
        if (log) log->push_back(kind);
    }

    int kind;
    bool open = true, sync = false;
    LightSetting record;
    std::vector<uint32_t> records;
    std::string calls;
    // Several fakes can point at one list, which then shows the order of LED writes across
    // devices. With null, writes are stored but not logged.
    std::vector<int>* log = nullptr;
};

}  // namespace

TEST(SyncLighting, ModeTable)
{
    // A mode number has meaning only within its family: mode 1 is effect 1 on kind 1 but effect 3
    // on kind 3. The result -1 stands for a mode without a shared effect, and also for kinds 0 and
    // 4.
    struct Case {
        int kind, mode, effect;
    } cases[] = {
        {1, 46, 0}, {1, 1, 1}, {1, 43, 2}, {1, 19, 3}, {1, 48, 4}, {1, 7, -1}, {2, 2, 0},  {6, 9, 4},
        {2, 8, -1}, {3, 8, 4}, {3, 1, 3},  {7, 4, 2},  {7, 9, -1}, {9, 1, 1},  {0, 1, -1}, {4, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncEffectOfMode(syncFamilyOfKind(c.kind), c.mode), c.effect) << c.kind << "/" << c.mode;
    EXPECT_EQ(syncModeOfEffect(SYNC_MOUSE, SYNC_OFF), 9);
    EXPECT_EQ(syncModeOfEffect(SYNC_HEADSET, SYNC_OFF), 8);
}

TEST(SyncLighting, CaptureAndApplyGivesEveryOpenDeviceItsOwnMode)
{
    SyncLighting sync;
    // No device starts in mode 2, so finding 2 later proves that it was written, while closed
    // keeping 3 proves that it was passed over.
    FakeSyncDevice keyboard(1, 126, 46), mouse(2, 3, 1), pad(3, 15, 1), headset(7, 13, 1), closed(2, 3, 3);
    keyboard.record.brightness = 3;
    keyboard.record.speed = 2;
    keyboard.record.red = 9;
    keyboard.record.direction = 1;
    keyboard.record.customGroup = 4;
    closed.open = false;
    mouse.record.customGroup = 2;
    for (auto* d : {&keyboard, &mouse, &pad, &headset, &closed}) sync.addDevice(d);

    ASSERT_TRUE(sync.captureAndApply(&keyboard));
    EXPECT_EQ(sync.settings().effect, SYNC_BREATHING);
    EXPECT_EQ(sync.settings().brightness, 3);
    for (auto* d : {&mouse, &pad, &headset}) {
        EXPECT_EQ(d->record.mode, 2) << d->kind;  // breathing
        EXPECT_EQ(d->record.red, 9);
        EXPECT_EQ(d->record.speed, 2);
        EXPECT_TRUE(d->sync);
        // The new record is set before the save, preview and write steps, so those steps find the
        // new setting in place.
        EXPECT_EQ(d->calls, "panel;set;save;preview;write;");
    }
    EXPECT_EQ(mouse.record.customGroup, 2);  // the device's own fields stay
    EXPECT_EQ(keyboard.record.mode, 46);
    EXPECT_TRUE(keyboard.sync);
    EXPECT_FALSE(closed.sync);
    EXPECT_EQ(closed.record.mode, 3);

    // A mode outside the table, or no current device: nothing changes.
    FakeSyncDevice other(1, 126, 7);
    sync.addDevice(&other);
    // Emptied here so that a call made by either failed capture below would show up.
    mouse.calls.clear();
    EXPECT_FALSE(sync.captureAndApply(&other));
    EXPECT_FALSE(sync.captureAndApply(nullptr));
    EXPECT_EQ(mouse.calls, "");
    EXPECT_EQ(sync.settings().effect, SYNC_BREATHING);

    // A pad's speed 4 reaches keyboards and mice as their fastest speed, 3.
    pad.record.mode = 3;
    pad.record.speed = 4;
    ASSERT_TRUE(sync.captureAndApply(&pad));
    EXPECT_EQ(keyboard.record.mode, 1);
    EXPECT_EQ(keyboard.record.speed, 3);
    EXPECT_EQ(mouse.record.speed, 3);
    EXPECT_EQ(headset.record.speed, 4);

    sync.leaveAll();
    EXPECT_FALSE(keyboard.sync || mouse.sync || pad.sync || headset.sync);
}

TEST(SyncLighting, StepRules)
{
    SyncLightingStepper st;
    SyncLightingSettings s;
    uint32_t packed = 0;

    // Flashing toggles after threshold x 200 ms: 1400 ms at speed 4, 5600 ms at speed 0.
    for (auto [speed, toggleMs] : {std::pair{4, 1400}, std::pair{0, 5600}}) {
        SyncLightingStepper flash;
        s = SyncLightingSettings{SYNC_FLASHING, 4, uint8_t(speed), 1, 0, 1, 2, 3};
        // The first step starts the interval and leaves the LED dark. The thresholds are 7 at
        // speed 4 and 28 at speed 0, so one millisecond before 7 x 200 = 1400 the LED must still
        // be dark.
        flash.step(s, 0, packed);
        EXPECT_EQ(packed, 0u);
        flash.step(s, uint64_t(toggleMs) - 1, packed);
        EXPECT_EQ(packed, 0u);
        flash.step(s, uint64_t(toggleMs), packed);
        EXPECT_EQ(packed, 0xFF030201u) << speed;
        // At speed 4 this is one millisecond short of the next toggle, so the light stays on.
        flash.step(s, uint64_t(toggleMs) + 1399, packed);
        EXPECT_EQ(packed, 0xFF030201u);
        EXPECT_EQ(flash.flashColour, 14);
    }

    // Breathing down from phase 0 goes to 127; up wraps 127 -> 0.
    s = SyncLightingSettings{SYNC_BREATHING, 4, 0, 0, 0, 255, 0, 0};
    st.step(s, 0, packed);
    EXPECT_EQ(st.breathingPhase, 127);
    EXPECT_EQ(packed, 0x000000FFu);  // curve[127] = 0
    s.direction = 1;
    st.step(s, 0, packed);
    EXPECT_EQ(st.breathingPhase, 0);
    st.breathingPhase = 62;
    // The phase moves from 62 to 63 before the curve is read, and the curve is 255 there. Integer
    // scaling gives 255 x 255 / 256 = 254, so the peak stays just under 255.
    st.step(s, 0, packed);
    EXPECT_EQ(packed >> 24, 255u * 255 / 256);

    // Colour-cycle breathing moves the colour while the phase is below 2.
    s.colourCycle = 1;
    st.breathingPhase = 127;
    st.breathingColour = 176;
    // The phase wraps from 127 to 0, which is below 2, so the colour advances by 16. 176 + 16 =
    // 192 is the end of the wheel's distinct entries and wraps to 0.
    st.step(s, 0, packed);  // phase 0
    EXPECT_EQ(st.breathingColour, 0);
    st.step(s, 0, packed);  // phase 1
    EXPECT_EQ(st.breathingColour, 16);

    s = SyncLightingSettings{SYNC_CYCLE, 2, 0, 0, 0, 0, 0, 0};
    st.cycleIndex = 191;
    st.step(s, 0, packed);
    EXPECT_EQ(packed, 0x87000000u | 0x000001FFu);  // wheel 0 = (255, 1, 0) at brightness 135
    // Brightness 1 becomes 0x50 in the top byte, followed by blue, green and red, so the colour 4,
    // 5, 6 reads as 060504.
    s = SyncLightingSettings{SYNC_STEADY, 1, 0, 0, 0, 4, 5, 6};
    st.step(s, 0, packed);
    EXPECT_EQ(packed, 0x50060504u);
    s.effect = SYNC_OFF;
    st.step(s, 0, packed);
    EXPECT_EQ(packed, 0u);
    s.effect = 5;
    EXPECT_FALSE(st.step(s, 0, packed));
}

TEST(SyncLighting, WorkerPassesVisitParticipantsInOrder)
{
    SyncLighting sync;
    std::vector<int> log;
    FakeSyncDevice keyboard(1, 2, 1), mouse(2, 1, 3), pad(3, 2, 3), headset(7, 1, 3);
    for (auto* d : {&keyboard, &mouse, &pad, &headset}) {
        d->log = &log;
        sync.addDevice(d);
    }
    EXPECT_EQ(sync.runPass(0), SyncLighting::kIdleMs);  // nobody takes part
    keyboard.record.speed = 4;
    keyboard.record.brightness = 4;
    keyboard.record.red = 7;
    ASSERT_TRUE(sync.captureAndApply(&keyboard));
    EXPECT_EQ(sync.runPass(1000), 14);  // threshold 7 x 2 ms
    EXPECT_EQ(sync.runPass(1014), 14);
    // The two calls together produce one round of writes, with one entry for each LED. The
    // keyboard was added first but is written last, after the mouse, pad and headset.
    EXPECT_EQ(log, (std::vector<int>{2, 3, 3, 7, 1, 1}));
    EXPECT_EQ(keyboard.records[1], 0xFF000007u);

    // A device that closes stops being visited.
    log.clear();
    mouse.open = false;
    sync.runPass(1028);
    EXPECT_EQ(log, (std::vector<int>{3, 3, 7, 1, 1}));
    sync.leaveAll();
    EXPECT_EQ(sync.runPass(1042), SyncLighting::kIdleMs);
}

TEST(SyncLighting, ThreadStartsAndStops)
{
    SyncLighting sync;
    EXPECT_EQ(sync.stop(), LightingThread::StopResult::NotRunning);
    ASSERT_TRUE(sync.start());
    EXPECT_FALSE(sync.start());
    EXPECT_EQ(sync.stop(), LightingThread::StopResult::Ended);
}
