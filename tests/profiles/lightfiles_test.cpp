/*
 * Checks how light modes, user-made effects and packed colours are read, first from small
 * documents built in the tests and then from the shipped default data. A mode is a position in a
 * table and the entry there holds the effect number, so lookups are tested in both directions. A
 * user effect takes two steps: the config gives an identifier, and the identifier names the .light
 * file that holds the steps. The shipped-data tests then tie the tables and profile templates to
 * the sizes the devices need.
 */
#include "lighting/lightfiles.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/jsonfile.h"
#include "profiles/profiledata.h"
#include "profiletestutil.h"

namespace fs = std::filesystem;

class LightFilesTest : public TempFolderTest {};

TEST_F(LightFilesTest, ModeTableMapsModesAndEffectNumbersBothWays)
{
    const Json::Value doc = parse(R"({"DefaultLightName":[[{"LightName":"a","visible":true,"value":0},
        {"value":3},{"value":12},{"value":4},{"value":9},{"LightName":"f","value":12}]],
        "AreaLightName":[[{"LightName":"all"}]]})");
    LightModeTable t;
    readModeTable(doc, LIGHT_TYPE_KEYBOARD, t);
    ASSERT_EQ(t.values.size(), 6u);
    // The effect numbers are 0, 3, 12, 4, 9, 12 in mode order. Mode 5 therefore gives 12, but
    // effect 12 leads back to mode 2, so the two directions are inverse only where a number is
    // unique.
    EXPECT_EQ(t.effectForMode(5), 12);
    EXPECT_EQ(t.modeForEffect(12), 2);  // the first matching entry
    EXPECT_EQ(t.modeForEffect(77), -1);
    EXPECT_EQ(t.effectForMode(6), -1);
    EXPECT_EQ(t.effectForMode(-1), -1);
    EXPECT_EQ(t.names[5], "f");
    EXPECT_TRUE(t.visible[0]);
    // An entry without a visible field counts as hidden.
    EXPECT_FALSE(t.visible[1]);
    EXPECT_EQ(t.areaNames, std::vector<std::string>{"all"});

    // A type index beyond the arrays, or a file that is no JSON, leaves the lists as they were.
    for (const Json::Value& other : {doc, Json::Value(), parse("[1]"), parse(R"({"DefaultLightName":"x"})")}) {
        // Each document gets a fresh copy of the filled table. The first is the same document
        // again, which has a row for the keyboard but none for the mouse.
        LightModeTable kept = t;
        readModeTable(other, LIGHT_TYPE_MOUSE, kept);
        EXPECT_EQ(kept.values, t.values);
        EXPECT_EQ(kept.areaNames, t.areaNames);
    }
}

TEST_F(LightFilesTest, UserEffectNamesUseTheTypeRowAndStepsUseRowZero)
{
    // A mouse in mode 12 shows the third name of the mouse row, but plays row 0, entry 12.
    Json::Value config = parse(R"({"LightInfo":[[],[{"LightName":"m0"},{"LightName":"m1"},{"LightName":"m2"}]]})");
    // Fills row 0 with entries k0 to k12; the JSON array grows as each index is assigned.
    for (int i = 0; i <= 12; ++i) config["LightInfo"][0][i]["Guid"] = "k" + std::to_string(i);
    std::vector<std::string> names{"old"};
    readUserEffectNames(config, LIGHT_TYPE_MOUSE, names);
    ASSERT_EQ(names.size(), 3u);
    // User effects start at mode 10, so mode 12 is the third name, at index 2.
    EXPECT_EQ(names[12 - 10], "m2");
    writeText("k12.light", R"({"LEDEffectList":[{"LEDREGMode":1,"Time":250}]})");
    // Row 0, entry 12 holds the identifier k12, which leads to k12.light in the given folder.
    const auto steps = loadUserEffectSteps(config, 0, 12, dir);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].time, 250);

    names = {"old"};
    // The config has no headset row, so the old names must stay instead of being cleared.
    readUserEffectNames(config, LIGHT_TYPE_HEADSET, names);
    EXPECT_EQ(names, std::vector<std::string>{"old"});
}

TEST_F(LightFilesTest, EffectIdentifiersMustBePlainNames)
{
    struct Case {
        const char* guid;
        const char* expected;
    };
    // The identifiers are JSON text with their own quotes, so that null and the number 5 can be
    // tried as well as strings.
    for (const Case c : {Case{"\"fx\"", "fx"}, Case{"\"../fx\"", ""}, Case{"\"/etc/fx\"", ""}, Case{"\"..\"", ""},
                         Case{"\"\"", ""}, Case{"null", ""}, Case{"5", ""}}) {
        SCOPED_TRACE(c.guid);
        const Json::Value config = parse(std::string(R"({"LightInfo":[[{"Guid":)") + c.guid + "}]]}");
        // The identifier becomes part of a file name, so one that could lead out of the effect
        // folder yields an empty string, as does one that is not a string.
        EXPECT_EQ(userEffectId(config, 0, 0), c.expected);
    }
    // A well-formed identifier whose file does not exist gives no steps and no error.
    EXPECT_TRUE(loadUserEffectSteps(parse(R"({"LightInfo":[[{"Guid":"none"}]]})"), 0, 0, dir).empty());
    writeText("bad.light", "{\"LEDEffectList\": 5}");
    EXPECT_TRUE(readEffectFile(file("bad.light")).empty());
}

TEST_F(LightFilesTest, OldModeRule)
{
    struct Case {
        uint8_t current, stored;
    };
    // The samples sit on both sides of the upper edge: 20 is kept while 21 turns into 1. Mode 0
    // also turns into 1.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{7, 7}, Case{20, 20}, Case{21, 1}, Case{25, 1}, Case{48, 1}})
        EXPECT_EQ(oldModeFor(c.current), c.stored) << int(c.current);
}

TEST_F(LightFilesTest, ColourConversions)
{
    const LedRecord led{1, 2, 3, 4};
    // The first field goes into the lowest byte, so 1, 2, 3, 4 becomes 0x04030201.
    EXPECT_EQ(ledToCustomColour(led), 0x04030201u);
    EXPECT_EQ(customColourToLed(0x04030201u), led);
    LightSetting l;
    // Red is in bits 16 to 23 and blue in the lowest byte. The top byte, 0x12 here, is not kept:
    // packing again puts 0xFF there.
    setLightColourPacked(l, 0x12AABBCC);
    EXPECT_EQ(l.red, 0xAA);
    EXPECT_EQ(l.blue, 0xCC);
    EXPECT_EQ(lightColourPacked(l), 0xFFAABBCCu);
}

// The shipped data: every device name has a template, and the mode tables agree with the effect
// numbers the devices and the preview use.
TEST(ShippedDefaultData, ModeTablesAgreeWithTheDevices)
{
    const Json::Value doc = readJsonFile(defaultDataFolder() / kDefaultLightFileName);
    ASSERT_TRUE(doc.isObject()) << defaultDataFolder();
    struct Case {
        int type;
        size_t modes;  // the highest mode a device sends, plus one
    };
    for (const Case c : {Case{LIGHT_TYPE_KEYBOARD, 49}, Case{LIGHT_TYPE_MOUSE, 10}, Case{LIGHT_TYPE_MOUSEPAD, 9},
                         Case{LIGHT_TYPE_HEADSET, 9}}) {
        SCOPED_TRACE(c.type);
        LightModeTable t;
        readModeTable(doc, c.type, t);
        ASSERT_EQ(t.values.size(), c.modes);
        ASSERT_FALSE(t.areaNames.empty());
        // The round trip holds only if no effect number occurs twice in a table, because the
        // reverse lookup returns the first match. A duplicate in the shipped file fails here for
        // the later mode.
        for (int m = 0; m < int(c.modes); ++m) {
            EXPECT_EQ(t.modeForEffect(t.effectForMode(m)), m);  // reading back gives the same mode
            EXPECT_FALSE(t.names[size_t(m)].empty());
        }
    }
    LightModeTable keyboard;
    readModeTable(doc, LIGHT_TYPE_KEYBOARD, keyboard);
    // Custom colours, colour schemes, music and host-driven lighting, and the synchronised modes.
    for (int mode : {1, 19, 21, 26, 29, 30, 43, 46, 48}) EXPECT_EQ(keyboard.effectForMode(mode), mode);
}

TEST(ShippedDefaultData, EveryDeviceHasAUsableTemplate)
{
    // Going through the name table itself means that a device added there without a template fails
    // this test.
    for (const DeviceNameRow& row : kDeviceNames) {
        SCOPED_TRACE(row.name);
        const fs::path path = defaultProfileFileFor(row.name);
        const Json::Value doc = readJsonFile(path);
        ASSERT_TRUE(doc.isObject()) << path;
        EXPECT_TRUE(doc["profilename"].isString());
        EXPECT_TRUE(doc["profileUUID"].isString());
        CKeyboardProfiledata data;
        const Json::Value entry = doc["Device"][0];
        ASSERT_TRUE(entry.isObject());
        // The light settings are read through the basic profile class, since they are checked for
        // devices of all kinds before the kind is looked at.
        const LightSetting l = [&] {
            CBasicProfiledata probe;
            probe.deviceEntry() = entry;
            return probe.getLightInfo();
        }();
        EXPECT_GT(l.brightness, 0);
        if (row.kind == KIND_KEYBOARD) {
            data.deviceEntry() = entry;
            // Keys, Fn keys and custom colours must have the same length, 126, so that one key
            // position fits all three lists.
            const KeyList keys = data.getKeyList();
            ASSERT_EQ(keys.size(), 126u);
            EXPECT_EQ(keys[0].current.value(), 0x200029u);               // Escape
            EXPECT_EQ(keys[kFnKeyPosition].current.value(), 0xA00100u);  // Fn
            EXPECT_EQ(data.getFnKeyList().size(), 126u);
            EXPECT_EQ(data.getCustomLightColors(0, 126).size(), 126u);
        }
        if (row.kind == KIND_MOUSE) {
            CMouseProfiledata mouse;
            mouse.deviceEntry() = entry;
            EXPECT_EQ(mouse.getKeyList().size(), 11u);
            EXPECT_EQ(mouse.getDpiStages().size(), 5u);
        }
        if (row.kind == KIND_HEADSET) {
            CDe6533Profiledata headset;
            headset.deviceEntry() = entry;
            // Two presets far apart are compared value by value, so a shifted preset index would
            // show. Each has ten values.
            EXPECT_EQ(headset.getEq(1), (std::vector<int>{7, 11, 2, -3, -1, 4, 9, 12, 9, 5}));
            EXPECT_EQ(headset.getEq(12), (std::vector<int>{2, 1, -2, -4, -8, 4, 12, 16, 18, 15}));
        }
    }
}
