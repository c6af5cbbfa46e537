// What the command-line tool does with devices: finding every kind of device, dumping and
// applying the headset's lighting, and streaming host-driven lighting to a keyboard.
#include <gtest/gtest.h>

#include "devicelink/commands.h"
#include "devices/devicetool.h"
#include "devices/keyboarddevice.h"
#include "devicetestkit.h"
#include "headset/de6533device.h"
#include "platform/fileutil.h"

// Each test builds an emulated bench, opens device objects through it and compares their answers
// with the emulator's memory and recorded frames. Finding and opening come first, then a profile
// travels from a file to a headset and back out as a dump. The remaining tests start host lighting
// on a keyboard and send it a frame of colours. Preview is switched off before each start, and
// where commands are counted the recorded frames are cleared first, so that only the call under
// test is seen.
TEST(DeviceFactory, FindsAndOpensEveryKindOfDevice)
{
    EmulatedBench bench("keyboard,mouse,mousepad,headset,keyboard-receiver");
    struct Expected {
        int kind;
        const char* kindName;
        const char* deviceClass;
        bool receiver;
    };
    // Rows stand in the order the devices must be found, since the loop compares by index. A
    // receiver opens as the same class as a wired keyboard; only its kind and the receiver flag
    // differ.
    const Expected expected[] = {{KIND_KEYBOARD, "keyboard", "TalvaneKeyboardDevice", false},
                                 {KIND_MOUSE, "mouse", "TalvaneMouseDevice", false},
                                 {KIND_MOUSEPAD, "mousepad", "TalvaneMousePadDevice", false},
                                 {KIND_HEADSET, "headset", "TalvaneDE6533Device", false},
                                 {KIND_KEYBOARD_RECEIVER, "keyboard-receiver", "TalvaneKeyboardDevice", true}};
    const std::vector<FoundDevice> found = findDevices(*bench.backend);
    // This has to stop the test: the loop runs to the number found, and a longer list would read
    // past the end of the expected rows.
    ASSERT_EQ(found.size(), std::size(expected));
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].kindName);
        EXPECT_EQ(found[i].kind, expected[i].kind);
        EXPECT_STREQ(found[i].kindName(), expected[i].kindName);
        EXPECT_EQ(found[i].receiver, expected[i].receiver);
        EXPECT_GE(found[i].modelRow, 0);
        FoundDevice opened;
        std::string error;
        // The device number is the zero-based index into the found list. The path comparison below
        // proves that number i opens the device listed at i.
        auto device = openDeviceNumber(bench.backend, int(i), &opened, &error);
        ASSERT_TRUE(device) << error;
        EXPECT_STREQ(device->GetClass(), expected[i].deviceClass);
        EXPECT_TRUE(device->commandLink().isOpen());
        EXPECT_EQ(opened.record.path, found[i].record.path);
    }
}

TEST(HeadsetTool, ApplyWritesTheLightingRecordAndDumpReadsItBack)
{
    EmulatedBench bench("headset");
    TempFolder folder;
    auto headset = bench.open<CTalvaneDE6533Device>();
    ASSERT_TRUE(headset);
    headset->setDataFolder(folder.path);
    headset->loadLightingLists();

    Json::Value profile = templateProfile("Headset");
    ASSERT_TRUE(profile["Device"][0].isObject());
    // This is a reference into the profile, so the assignments below change the document that gets
    // written; a copy would leave the file without them.
    Json::Value& light = profile["Device"][0]["LightInfo"];
    // The five values all differ, so two fields swapped on the way out or back would show.
    light["SelectItem"] = 3;
    light["Light"] = 2;
    light["Red"] = 10;
    light["Green"] = 20;
    light["Blue"] = 30;
    const std::filesystem::path file = folder.path / "headset.Json";
    ASSERT_TRUE(writeJsonFile(file, profile));
    // Taken after the file is written and before the apply, so any rewrite by the apply shows as a
    // difference.
    const auto before = readWholeFile(file);

    std::vector<ApplyStep> steps;
    EXPECT_TRUE(applyProfileFile(*headset, file, 1, 0, 0, [&](const ApplyStep& s) { steps.push_back(s); }));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].what, "settings");
    EXPECT_EQ(steps[0].result, LINK_OK);
    EXPECT_EQ(readWholeFile(file), before) << "applying must leave the profile file as it was";

    const Json::Value dump = dumpDevice(*headset, bench.found());
    EXPECT_EQ(dump["kind"].asString(), "headset");
    ASSERT_EQ(dump["profiles"].size(), 3u);
    // Slot 1 is the one the record was applied to, so the values are looked for there.
    const Json::Value& slot1 = dump["profiles"][1]["LightInfo"];
    EXPECT_EQ(slot1["SelectItem"].asInt(), 3) << dump.toStyledString();
    EXPECT_EQ(slot1["Light"].asInt(), 2);
    EXPECT_EQ(slot1["Red"].asInt(), 10);
    EXPECT_EQ(slot1["Green"].asInt(), 20);
    EXPECT_EQ(slot1["Blue"].asInt(), 30);
    EXPECT_FALSE(dump["profiles"][0].isMember("settingsError"));
    EXPECT_FALSE(dump.isMember("deviceInfo")) << "the headset's information block is not read";
}

namespace {
// Builds a record that differs between tests only in its mode. The mode is narrowed to one byte,
// so callers must stay within 0 to 255.
LightSetting effect(int mode)
{
    LightSetting l;
    l.mode = uint8_t(mode);
    l.brightness = 4;
    l.speed = 2;
    l.multiColor = 1;
    return l;
}
}  // namespace

TEST(HostLighting, EachKeyLightsItsOwnLed)
{
    EmulatedBench bench("keyboard");
    // A keyboard wired with its LEDs in the reverse order of its key slots.
    constexpr int kSlots = 126;
    std::vector<uint8_t> ledTable(kSlots);
    // Slot 0 gets LED 125 and slot 125 gets LED 0. With an even number of slots none maps to
    // itself, so mixing up slots and LEDs cannot pass unnoticed.
    for (int k = 0; k < kSlots; ++k) ledTable[size_t(k)] = uint8_t(kSlots - 1 - k);
    ASSERT_TRUE(bench.sim()->setMemory(sim::Area::LedIndexTable, 0, ledTable));

    auto kb = bench.open<CTalvaneKeyboardDevice>();
    ASSERT_TRUE(kb);
    kb->setPreviewEnabled(false);  // the test writes the LED records itself
    ASSERT_EQ(startHostLighting(*kb, effect(30)), LINK_OK);
    const int active = kb->activeProfile();
    // Settings are stored per profile, one stride apart, and byte 1 of a block holds the effect.
    EXPECT_EQ(bench.sim()->memory(sim::Area::Settings, active * kKeyboardSettingsStride + 1, 1)[0], 0xFE)
        << "the keyboard hands its lighting to the host";
    EXPECT_TRUE(bench.sim()->softwareLighting());
    ASSERT_EQ(kb->slotCount(), kSlots);

    struct Lit {
        int position;
        uint32_t packed;  // red, green, blue, alpha (lowest byte first)
        std::vector<uint8_t> sent;
    };
    // The expected bytes fit channel times alpha divided by 256, rounded down: 255 * 255 / 256
    // gives 254, and 255 * 128 / 256 gives 127.
    const std::vector<Lit> keys = {
        {0, 0xFF'00'00'FFu, {254, 0, 0}}, {1, 0xFF'00'FF'00u, {0, 254, 0}}, {40, 0x80'FF'00'00u, {0, 0, 127}}};
    for (const Lit& key : keys) kb->setLedRecord(key.position, key.packed);
    bench.sim()->clearFrames();
    ASSERT_EQ(kb->sendLightFrame(), LINK_OK);
    const std::vector<uint8_t> frame = bench.sim()->memory(sim::Area::LightFrame, 0, 3 * kSlots);
    ASSERT_EQ(frame.size(), size_t(3 * kSlots));
    // Copies the three colour bytes of one LED, which start at 3 * led; the LED number must be
    // below 126.
    auto at = [&](int led) { return std::vector<uint8_t>(frame.begin() + 3 * led, frame.begin() + 3 * led + 3); };
    for (const Lit& key : keys) {
        SCOPED_TRACE("position " + std::to_string(key.position));
        // The page position is turned into a key slot first. A slot of 126 or more would make the
        // LED number below negative.
        const int slot = kb->positionMaps().keySlot[size_t(key.position)];
        ASSERT_LT(slot, kSlots);
        const int led = kSlots - 1 - slot;
        EXPECT_EQ(at(led), key.sent);
        EXPECT_EQ(at(key.position), (std::vector<uint8_t>{0, 0, 0})) << "sent in page order instead of LED order";
    }
}

TEST(HostLighting, OnlyHostDrivenEffectsByCableTakeFrames)
{
    struct Case {
        const char* devices;
        int mode;
        bool settingsWritten;
        bool framesSent;
    };
    // Effect 29 by cable writes settings and sends frames, effect 5 does neither, and effect 30
    // through a receiver writes settings but sends no frames.
    for (const Case& c : {Case{"keyboard", 29, true, true}, Case{"keyboard", 5, false, false},
                          Case{"keyboard-receiver", 30, true, false}}) {
        SCOPED_TRACE(std::string(c.devices) + " effect " + std::to_string(c.mode));
        EmulatedBench bench(c.devices);
        auto kb = bench.open<CTalvaneKeyboardDevice>();
        ASSERT_TRUE(kb);
        kb->setPreviewEnabled(false);
        bench.sim()->clearFrames();
        // The start succeeds even for effect 5, where nothing is written, so only the recorded
        // commands tell the cases apart.
        ASSERT_EQ(startHostLighting(*kb, effect(c.mode)), LINK_OK);
        EXPECT_EQ(bench.sim()->commandFrames(CMD_WRITE_SETTINGS).size() > 0, c.settingsWritten);
        // Cleared again so the frame count below covers sendLightFrame alone.
        bench.sim()->clearFrames();
        kb->sendLightFrame();
        EXPECT_EQ(bench.sim()->commandFrames(CMD_WRITE_LIGHT_FRAME).size() > 0, c.framesSent);
    }
}

TEST(HostLighting, AKeyboardThatDoesNotAnswerIsReported)
{
    // The sleeping keyboard's receiver still opens, so the failure first shows in the result of
    // the start.
    EmulatedBench bench("keyboard-receiver:asleep");
    auto kb = bench.open<CTalvaneKeyboardDevice>();
    ASSERT_TRUE(kb);
    kb->setPreviewEnabled(false);
    EXPECT_NE(startHostLighting(*kb, effect(30)), LINK_OK);
}
