// The headset device object against the emulated headset and an in-process audio library.
#include <gtest/gtest.h>

#include "devices/devicehost.h"
#include "fakeaudiolib.h"
#include "headset/de6533device.h"
#include "sim/emulator.h"

namespace {

// Joins the device object to one emulated headset, a stepped host and the recording audio library.
// The device gets the addresses of host and lib, so both must outlive it.
class De6533Device : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator = std::make_shared<sim::CEmulator>();
        // Device numbers start at 1, so a first plug returning 1 also confirms the number used on
        // the next line.
        ASSERT_EQ(emulator->plug("headset"), 1);
        emu = emulator->device(1);
        device = std::make_unique<CTalvaneDE6533Device>(sim::asBackend(emulator), &lib);
        ASSERT_TRUE(device->bindCatalogueRow(3));
        host.setDevice(device.get());
        device->setHost(&host);
        // The headset offers several interfaces, and the commands go to number 3. The path is
        // looked up because the emulator assigns it.
        std::string path;
        for (const HidDeviceRecord& r : emulator->enumerate())
            if (r.vendorId == 0x0C76 && r.interfaceNumber == 3) path = r.path;
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(device->openCommandInterface(path, false));
    }
    // Destroys the device while the host, library and emulator it works with still exist.
    void TearDown() override { device.reset(); }

    std::shared_ptr<sim::CEmulator> emulator;
    std::shared_ptr<sim::CEmulatedDevice> emu;
    FakeAudioLib lib;
    CSteppedDeviceHost host;
    std::unique_ptr<CTalvaneDE6533Device> device;
};

TEST_F(De6533Device, LedsGoOutAsTheHeadsetsOwnReports)
{
    device->setLedRecord(0, 0x80326496u);  // red 0x96, green 0x64, blue 0x32, alpha 0x80
    device->setLedRecord(12, 0xFFFFFFFFu);
    EXPECT_EQ(device->sendLightFrame(), LINK_OK);
    // One frame has to reach both banks with the same colours.
    for (int bank : {0, 1}) {
        // Alpha 0x80 halves each colour: 150 becomes 75 (0x4B), 100 becomes 50 (0x32) and 50
        // becomes 25 (0x19). Full white arrives as 247, not 255, and a lamp never set stays black.
        EXPECT_EQ(emu->headsetLed(bank, 0), (std::array<uint8_t, 3>{0x4B, 0x32, 0x19}));
        EXPECT_EQ(emu->headsetLed(bank, 12), (std::array<uint8_t, 3>{247, 247, 247}));
        EXPECT_EQ(emu->headsetLed(bank, 5), (std::array<uint8_t, 3>{0, 0, 0}));
    }
    EXPECT_EQ(emu->commandFrames().size(), 0u);  // no light frames on the command protocol
    device->closeCommandInterface();
    EXPECT_EQ(device->sendLightFrame(), 0);
}

TEST_F(De6533Device, SettingsToAndFromTheDevice)
{
    // The table turns a stored mode into the headset's effect number and back. Number 4 sits at
    // index 3, so the block below reads as mode 3.
    device->setEffectTable({3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11});
    // Profile 1 active, its block: effect 4 (mode 3), brightness 2, speed stored inverted.
    std::vector<uint8_t> active{1};
    ASSERT_TRUE(emu->setMemory(sim::Area::Settings, 0, active));
    std::vector<uint8_t> block{1, 4, 2, 0, 0, 1, 10, 20, 30};
    // Each profile's block starts at 64 times its number: 64 here and 128 for profile 2 further
    // down.
    ASSERT_TRUE(emu->setMemory(sim::Area::Settings, 64, block));
    device->resyncFromDevice();
    EXPECT_EQ(device->activeProfile(), 1);
    LightSetting light = device->lightingRecord();
    EXPECT_EQ(light.mode, 3);
    // Speed is stored as 3 minus the value, so byte 0 reads as 3 and speed 1 is written as 2.
    EXPECT_EQ(light.speed, 3);
    EXPECT_EQ(light.red, 10);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back(), (CSteppedDeviceHost::Message{MSG_PROFILE_SWITCHED, 1, 0}));

    // A stored effect number above 8 goes out as the table's entry 0.
    LightSetting stored;
    stored.mode = 9;
    stored.speed = 1;
    stored.blue = 77;
    device->profileData().setLightInfo(stored);
    EXPECT_EQ(device->writeSettings(2), LINK_OK);
    std::vector<uint8_t> written = emu->memory(sim::Area::Settings, 128, 9);
    ASSERT_EQ(written.size(), 9u);
    // Mode 9 has a table entry of its own, 9, but is above 8, so entry 0 is sent, which is 3.
    EXPECT_EQ(written[1], 3);
    EXPECT_EQ(written[3], 2);
    EXPECT_EQ(written[8], 77);
    // Profiles 0 to 2 exist, so 3 is refused.
    EXPECT_EQ(device->writeSettings(3), LINK_BAD_PROFILE);
}

TEST_F(De6533Device, OnlyTheResyncNotificationHasAnEffect)
{
    device->handleNotification(0x1002, false);  // a profile switch reported by the headset
    EXPECT_EQ(device->activeProfile(), 0);
    EXPECT_FALSE(host.isArmed(TIMER_RESYNC));
    device->handleNotification(NOTE_RESYNC, false);
    // The notification only arms a timer; the settings are read back when it runs out after 500.
    EXPECT_EQ(host.dueIn(TIMER_RESYNC), 500);
}

TEST_F(De6533Device, AudioStartUpRunsOncePerPage)
{
    // Any result but 0 is a failed initialisation, which gives the page its message but does not
    // stop start-up.
    lib.initResult = 4;
    device->initPage();
    EXPECT_EQ(device->startupMessages(), std::vector<std::string>{kConfLibInitFailedText});
    size_t calls = lib.calls.size();
    // Without this the comparison below would also hold if start-up had never touched the library.
    EXPECT_GT(calls, 0u);
    device->initPage();
    EXPECT_EQ(lib.calls.size(), calls);
}

}  // namespace
