// The light panel's device side: a record applied to a keyboard reaches its profile and the
// device; custom colour groups and per-key colours; values out of range in a file.
#include <gtest/gtest.h>

#include "devices/devicetestkit.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousepaddevice.h"
#include "lighting/lightfiles.h"
#include "profiles/jsonfile.h"

namespace {
// The keyboard tests share a fixture that opens an emulated keyboard, loads it and names a profile
// file in a temporary folder. A test writes lighting into that file, lets the device object load
// it, changes or sends the record, and compares the object, the emulator's memory and the file
// read again. The identity effect table sends a mode as its own number, so the expected effect
// byte equals the record's mode. Two tests stand apart: one parses name=value text, the other
// loads a mouse pad that has no profile.
EffectTable identity(int n)
{
    EffectTable t;
    for (int i = 0; i < n; ++i) t.push_back(i);
    return t;
}

// Member order matters: the keyboard is opened from the bench, so the bench must be constructed
// first. Destruction runs in reverse, so the keyboard also goes before the view it was given a
// pointer to.
struct KeyboardLighting : testing::Test {
    EmulatedBench bench{"keyboard"};
    TempFolder folder;
    CRecordingView view;
    std::unique_ptr<CTalvaneKeyboardDevice> kb = bench.open<CTalvaneKeyboardDevice>();
    std::filesystem::path profile;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // keyboard without checking it again.
        ASSERT_TRUE(kb);
        kb->setPreviewEnabled(false);
        kb->setView(&view);
        kb->setDataFolder(folder.path);
        // The 49 entries map 0 to 48 onto themselves, which covers the modes 1, 4 and 21 used by
        // these tests.
        kb->setEffectTable(identity(49));
        kb->loadFromDevice();
        profile = folder.path / "p.Json";
    }
    // A profile file whose lighting is `info` (members as the file names them) and whose custom
    // colour group index is `groupIndex`.
    void writeProfile(const Json::Value& info, int groupIndex)
    {
        Json::Value entry(Json::objectValue);
        entry["LightInfo"] = info;
        entry["CustomLightMode"]["CustomLightModeGroupIndex"] = groupIndex;
        Json::Value doc(Json::objectValue);
        doc["Device"].append(entry);
        // A failed assertion here leaves only this helper; the calling test carries on without the
        // profile having been loaded.
        ASSERT_TRUE(writeJsonFile(profile, doc));
        kb->loadProfile(profile);
    }
    // Reads the first 44 bytes of the settings area, which is profile 0; the highest byte the
    // tests look at is 25.
    std::vector<uint8_t> settings() { return bench.sim()->memory(sim::Area::Settings, 0, 44); }
    // Parses the file afresh on each call, so it shows what the device object has saved since the
    // last one.
    Json::Value entry() { return readJsonFile(profile)["Device"][0]; }
};
}  // namespace

TEST_F(KeyboardLighting, TheGroupSentIsTheLightingRecordsAndBothFieldsStayEqual)
{
    Json::Value info(Json::objectValue);
    info["SelectItem"] = 21;
    info["CustomGroup"] = 2;
    writeProfile(info, 0);  // the two fields differ in the file
    EXPECT_EQ(kb->lightingRecord().customGroup, 2);
    ASSERT_EQ(kb->writeSettings(0, 0), LINK_OK);
    // Byte 25 carries the group. The 2 comes from LightInfo; the other field would have given 0.
    EXPECT_EQ(settings()[25], 2);

    // Choosing a group keeps both fields equal.
    kb->selectCustomGroup(1);
    EXPECT_EQ(entry()["LightInfo"]["CustomGroup"].asInt(), 1);
    EXPECT_EQ(entry()["CustomLightMode"]["CustomLightModeGroupIndex"].asInt(), 1);
    // Starting from the current record changes the group alone and keeps the other fields.
    LightSetting l = kb->lightingRecord();
    l.customGroup = 0;
    ASSERT_EQ(applyLightingRecord(*kb, l), LINK_OK);
    EXPECT_EQ(entry()["CustomLightMode"]["CustomLightModeGroupIndex"].asInt(), 0);
    EXPECT_EQ(settings()[25], 0);
}

TEST_F(KeyboardLighting, ValuesOutOfRangeInAFileAreHeldAtTheirEnds)
{
    // Values are clamped, not cut to a byte: 300 becomes 255 rather than 44, and -5 becomes 0
    // rather than 251. Speed is sent as 3 - speed, so 4 and 200 are held at 3 and sent as 0, while
    // the valid speed 1 is sent as 2.
    const struct {
        const char* key;
        int value;
        int byte;      // settings byte it is sent in
        int expected;  // what the keyboard gets
    } cases[] = {{"Light", 9, 2, 4},  {"Speed", 4, 3, 0},      {"Speed", 200, 3, 0}, {"Red", 300, 6, 255},
                 {"Green", -5, 7, 0}, {"Blue", 70000, 8, 255}, {"Speed", 1, 3, 2}};
    for (const auto& c : cases) {
        Json::Value info(Json::objectValue);
        info["SelectItem"] = 1;
        info[c.key] = c.value;
        writeProfile(info, 0);
        ASSERT_EQ(kb->writeSettings(0, 0), LINK_OK) << c.key;
        EXPECT_EQ(settings()[size_t(c.byte)], c.expected) << c.key << " " << c.value;
    }
}

TEST_F(KeyboardLighting, AppliedRecordReachesProfileDeviceAndPage)
{
    // The file starts with empty lighting, so the values found in it below must have been put
    // there by the apply.
    writeProfile(Json::Value(Json::objectValue), 0);
    LightSetting l = kb->lightingRecord();
    l.mode = 4;
    l.brightness = 2;
    l.speed = 1;
    l.red = 0x12;
    l.green = 0x34;
    l.blue = 0x56;
    ASSERT_EQ(applyLightingRecord(*kb, l), LINK_OK);
    const auto block = settings();
    EXPECT_EQ(block[1], 4);
    EXPECT_EQ(block[2], 2);
    EXPECT_EQ(block[3], 2);  // 3 - speed
    EXPECT_EQ(block[6], 0x12);
    EXPECT_EQ(block[8], 0x56);
    const Json::Value info = entry()["LightInfo"];
    EXPECT_EQ(info["SelectItem"].asInt(), 4);
    EXPECT_EQ(info["Light"].asInt(), 2);
    EXPECT_EQ(info["Green"].asInt(), 0x34);
    // The refresh that follows keeps the new record (it reads it back from the profile).
    EXPECT_EQ(kb->lightingRecord().mode, 4);
}

TEST_F(KeyboardLighting, PaintedKeysReachTheKeyboardAndTheProfile)
{
    Json::Value info(Json::objectValue);
    info["SelectItem"] = 21;
    info["CustomGroup"] = 1;
    writeProfile(info, 1);
    const auto& numbers = kb->positionMaps().ledNumber;
    std::vector<int> keys;
    // Takes the first three positions after 0 that have a LED on this model. Positions with no LED
    // number, or with number 0, are passed over.
    for (int i = 1; i < kKeyPositionCount && keys.size() < 3; ++i)
        if (numbers[size_t(i)] != kNoSlot && numbers[size_t(i)] != 0 && kb->modelHasLed(i)) keys.push_back(i);
    ASSERT_EQ(keys.size(), 3u);

    ASSERT_EQ(kb->paintCustomLeds(keys, 0xFF8000), LINK_OK);
    for (int key : keys) {
        // Group 1 starts at byte 512 and each LED takes three bytes, so LED number 7 would be read
        // at 533.
        const auto rgb = bench.sim()->memory(sim::Area::CustomLighting, 512 + 3 * numbers[size_t(key)], 3);
        EXPECT_EQ(rgb, (std::vector<uint8_t>{0xFF, 0x80, 0x00})) << key;  // opaque: sent unscaled
    }
    const Json::Value group = entry()["CustomLightMode"]["LightColorInfo"][1];
    ASSERT_TRUE(group.isArray());
    const auto colours = kb->currentCustomColours();
    // The mask drops the alpha byte. Painting takes red as the highest byte, but the stored colour
    // has it lowest, so 0xFF8000 reads back as 0x0080FF.
    EXPECT_EQ(colours[size_t(keys[0])] & 0xFFFFFF, 0x0080FFu);  // red lowest
    // Reloaded from the file, the group is the same.
    kb->loadProfile(profile);
    EXPECT_EQ(kb->currentCustomColours()[size_t(keys[1])] & 0xFFFFFF, 0x0080FFu);

    // All off, then all the record's colour.
    ASSERT_EQ(kb->fillCustomColours(false), LINK_OK);
    EXPECT_EQ(bench.sim()->memory(sim::Area::CustomLighting, 512 + 3 * numbers[size_t(keys[0])], 3),
              (std::vector<uint8_t>{0, 0, 0}));
    // A key without a light is left alone; nothing to paint is not a write.
    EXPECT_EQ(kb->paintCustomLeds({-1, 100000}, 0xFFFFFF), 0);
}

TEST(LightingAssignments, NamesValuesAndErrors)
{
    // Typed values outside their range are refused, unlike those in a file, which are clamped. The
    // rows sit on the limits: speed 3 passes and 4 fails, brightness 4 passes and 5 fails, mode
    // must fit a byte. A colour needs six hex digits, with or without a leading #.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"mode=21", true},       {"speed=3", true},       {"speed=4", false},      {"brightness=4", true},
                 {"brightness=5", false}, {"colour=FF8000", true}, {"color=#00ff00", true}, {"colour=12345", false},
                 {"multicolour=1", true}, {"direction=2", false},  {"mode", false},         {"hue=3", false},
                 {"mode=-1", false},      {"mode=256", false}};
    for (const auto& c : cases) {
        LightSetting l;
        std::string error;
        EXPECT_EQ(applyLightingAssignment(l, c.text, error), c.ok) << c.text;
        // The error text must be filled exactly when the assignment fails, so a caller can rely on
        // either sign.
        EXPECT_EQ(error.empty(), c.ok) << c.text;
    }
    LightSetting l;
    std::string error;
    ASSERT_TRUE(applyLightingAssignment(l, "colour=FF8001", error));
    EXPECT_EQ(l.red, 0xFF);
    EXPECT_EQ(l.green, 0x80);
    EXPECT_EQ(l.blue, 0x01);
}

TEST(MousePadLighting, ThePageShowsWhatThePadReportsWithoutAProfile)
{
    EmulatedBench bench{"mousepad"};
    auto pad = bench.open<CTalvaneMousePadDevice>();
    ASSERT_TRUE(pad);
    pad->setPreviewEnabled(false);
    pad->setEffectTable(identity(9));
    // Byte 1 is the effect, byte 2 the brightness, byte 3 the speed as 3 - speed and byte 6 red,
    // so the 1 in byte 3 reads back as speed 2.
    const std::vector<uint8_t> block = {0, 3, 4, 1, 0, 0, 255, 0, 0};
    // The block must be in place before the load, since the load is what brings it into the
    // record.
    ASSERT_TRUE(bench.sim()->setMemory(sim::Area::Settings, 0, block));
    pad->loadFromDevice();
    EXPECT_EQ(pad->lightingRecord().mode, 3);
    EXPECT_EQ(pad->lightingRecord().brightness, 4);
    EXPECT_EQ(pad->lightingRecord().speed, 2);
    EXPECT_EQ(pad->lightingRecord().red, 255);
}
