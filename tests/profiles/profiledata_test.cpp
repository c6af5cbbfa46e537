/*
 * Checks how the profile data classes turn a device profile's JSON into settings and back. A
 * typical test writes a small document with load(), calls getters or setters, and inspects
 * deviceEntry() in memory. Some getters also repair the loaded entry by adding missing colours or
 * bands, so reading is not free of side effects. Tests that look at the file itself call save()
 * first, except where loadProfile() alone creates or repairs it. Merging with key tables needs the
 * row map and the tables to be set before the list is read.
 */
#include <gtest/gtest.h>

#include "profiles/jsonfile.h"
#include "profiles/profiledata.h"
#include "profiletestutil.h"

namespace fs = std::filesystem;

class ProfileDataTest : public TempFolderTest {
protected:
    // A default file whose entry has a marker, and a profile path that does not exist yet.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The entry's Marker of 7 shows that values came from the default file, while Extra sits
        // outside Device to reveal a copy of the whole document.
        defaults = writeText("Default.Json", R"({"profilename":"d","Device":[{"Marker":7,"LightInfo":{"SelectItem":3}}],
                                               "Extra":1})");
        profile = file("p.Json");
    }
    // Replaces p.Json and loads it into data, so one object can load several texts in turn; what
    // the object stored earlier, such as its light list, can outlive the reload. The default path
    // is set first because loadProfile() falls back on it when the profile is missing or does not
    // parse.
    template <class T>
    void load(T& data, const std::string& profileText)
    {
        writeText("p.Json", profileText);
        data.setDefaultProfilePath(defaults);
        data.loadProfile(profile);
    }
    fs::path defaults, profile;
};

TEST_F(ProfileDataTest, MissingProfileIsCreatedFromTheDefaultEntryOnly)
{
    CBasicProfiledata data;
    data.setDefaultProfilePath(defaults);
    // loadProfile() hands back the first Device entry and not the whole document, so Marker is
    // read directly from it.
    const Json::Value entry = data.loadProfile(profile);
    EXPECT_EQ(entry["Marker"].asInt(), 7);
    const Json::Value written = readJsonFile(profile);
    ASSERT_TRUE(written.isObject());
    EXPECT_EQ(written["Device"][0]["Marker"].asInt(), 7);
    EXPECT_FALSE(written.isMember("Extra"));  // other members of the default file are not copied
    EXPECT_FALSE(written.isMember("profilename"));
}

TEST_F(ProfileDataTest, DamagedProfileFileIsKeptBesideTheRepairedOne)
{
    CBasicProfiledata data;
    // The text does not parse, so its original content is kept as p.Json.bad and a new p.Json is
    // built from the default entry.
    load(data, "{ not json");
    EXPECT_EQ(data.deviceEntry()["Marker"].asInt(), 7);
    EXPECT_EQ(readWholeFile(file("p.Json.bad")).value_or(""), "{ not json");
    EXPECT_EQ(readJsonFile(profile)["Device"][0]["Marker"].asInt(), 7);
}

TEST_F(ProfileDataTest, AFolderWhereAFileShouldBeReadsAsMissing)
{
    fs::create_directories(dir / "folder.Json");
    EXPECT_TRUE(readJsonFile(dir / "folder.Json").isNull());
    CBasicProfiledata data;
    // With a folder as the default path there is no entry to copy. The load returns null but still
    // leaves a JSON object on disk as the profile.
    data.setDefaultProfilePath(dir / "folder.Json");
    EXPECT_TRUE(data.loadProfile(profile).isNull());
    EXPECT_TRUE(readJsonFile(profile).isObject());
}

TEST_F(ProfileDataTest, SaveKeepsOtherMembersOfFileAndEntry)
{
    CBasicProfiledata data;
    load(data, R"({"profilename":"Game","profileUUID":"id","Other":[1,2],"Device":[{"Unknown":"kept"}]})");
    LightSetting l;
    l.mode = 5;
    l.red = 200;
    data.setLightInfo(l);
    ASSERT_TRUE(data.save());
    const Json::Value f = readJsonFile(profile);
    EXPECT_EQ(f["profilename"].asString(), "Game");
    EXPECT_EQ(f["Other"].size(), 2u);
    EXPECT_EQ(f["Device"][0]["Unknown"].asString(), "kept");
    const Json::Value& info = f["Device"][0]["LightInfo"];
    // LightInfo was absent from the loaded text, so the setter has to write the whole set of
    // eleven members. Each is stored as an integer, flags included, though a boolean is accepted
    // when reading.
    EXPECT_EQ(info.size(), 11u);
    for (const auto& key : info.getMemberNames()) EXPECT_TRUE(info[key].isInt()) << key;
    EXPECT_EQ(info["SelectItem"].asInt(), 5);
    EXPECT_EQ(info["Red"].asInt(), 200);
    // The written file ends with a line break and is indented by three spaces.
    const std::string text = readWholeFile(profile).value_or("");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n   \"Device\""), std::string::npos);
}

TEST_F(ProfileDataTest, LightInfoReadsMissingAsZeroAndTruncatesToBytes)
{
    CBasicProfiledata data;
    load(data, R"({"Device":[{"AudioLightInfo":{"AudioMode":2,"7ColorFlags":true,"FgColorG":300}}]})");
    EXPECT_EQ(data.getLightInfo(), LightSetting{});
    const AudioLightSetting a = data.getAudioLightInfo();
    EXPECT_EQ(a.audioMode, 2);
    EXPECT_EQ(a.sevenColour, 1);
    // Only the low byte is kept: 300 - 256 = 44.
    EXPECT_EQ(a.fgGreen, 300 % 256);

    load(data, R"({"Device":[{"LightInfo":{"SelectItem":258,"MultiColor":5,"OldLedmode":7,"Red":"red"}}]})");
    const LightSetting l = data.getLightInfo();
    // SelectItem is cut to a byte, 258 - 256 = 2. MultiColor is a flag, so its 5 becomes 1,
    // whereas OldLedmode keeps its 7.
    EXPECT_EQ(l.mode, 2);
    EXPECT_EQ(l.multiColor, 1);
    EXPECT_EQ(l.oldMode, 7);
    EXPECT_EQ(l.red, 0);  // a member of the wrong type reads as missing
}

TEST_F(ProfileDataTest, MembersOfTheWrongTypeNeverCrash)
{
    // Every getter and setter on entries whose members have the wrong JSON type.
    const char* cases[] = {
        R"({"Device":[{"LightInfo":"x","AudioLightInfo":[1],"LightList":{"a":1},"KeyList":5,"KeyFnList":"k",
            "SystemStages":[],"CustomLightMode":3,"DPIStages":"d","ReportStages":1,"CorrectInfo":{},
            "SystemSetStages":"s","EQHzValueInfo":7,"CustomEQHzValueInfo":"c","CustomEQNameInfo":9}]})",
        R"({"Device":[{"LightList":[1,"a",[]],"KeyList":[1,"a",null],"CustomLightMode":{"LightColorInfo":[5]},
            "DPIStages":{"StageDPIs":[1,"x"]},"EQHzValueInfo":[1,[2,"v"]],"CorrectInfo":[1,"b"],
            "CustomEQNameInfo":[1,{"Name":5}]}]})",
        R"({"Device":"oops"})",
        R"({"Device":[7]})",
        R"([1,2,3])",
        R"("text")",
    };
    // The first text gives whole members the wrong type, the second puts wrong elements inside
    // containers, and the rest break Device or the document itself. The calls whose results are
    // dropped pass as long as they return without throwing or crashing.
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        CKeyboardProfiledata k;
        load(k, text);
        k.getLightInfo();
        k.getAudioLightInfo();
        k.getLightList();
        k.getKeyList();
        k.getFnKeyList();
        k.getSystemStages();
        k.getCustomLightColors(0, 4);
        k.setKeyList(KeyList(3));
        k.setSystemStages({});
        k.setCustomLightColors({1, 2}, 1);
        EXPECT_TRUE(k.save());
        CMouseProfiledata m;
        // load() writes the malformed text again, since the keyboard object's save() has rewritten
        // p.Json.
        load(m, text);
        m.getDpiStages();
        m.getMouseSystem();
        m.getCorrectInfo();
        m.setDpiStages({DpiStage{}});
        m.setMouseSystem({});
        CDe6533Profiledata h;
        load(h, text);
        h.getSystemSetStages();
        EXPECT_EQ(h.getEq(3).size(), 10u);
        h.getCustomEq(1);
        h.getCustomEqNames();
        h.setEq(2, {1, 2});
        EXPECT_TRUE(h.save());
    }
}

TEST_F(ProfileDataTest, AssignmentIntegersDecodeAndRoundTrip)
{
    CBasicProfiledata data;
    // 2097193 is 0x200029, which splits into type 0x20, code1 0x00 and code2 0x29. 16777216 is
    // 0x1000000, so its low 24 bits are zero.
    load(data, R"({"Device":[{"KeyList":[{"Assignment":2097193,"DefaultAssignment":2097193},
                                          {"Assignment":-1,"DefaultAssignment":16777216}]}]})");
    KeyList list = data.getKeyList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].current.type, 0x20);
    EXPECT_EQ(list[0].current.code1, 0);
    EXPECT_EQ(list[0].current.code2, 0x29);
    EXPECT_EQ(list[1].current.value(), 0xFFFFFFu);  // bits above 23 are ignored
    EXPECT_EQ(list[1].defaultAssignment.value(), 0u);
    EXPECT_EQ(list[1].current.keyIndex, 1);
    list[1].current = KeyAssignment::fromValue(1, 32 * 65536 + 41);
    data.setKeyList(list);
    EXPECT_EQ(data.deviceEntry()["KeyList"][1]["Assignment"].asInt(), 32 * 65536 + 41);
    EXPECT_EQ(data.deviceEntry()["KeyList"][1]["DefaultAssignment"].asInt(), 16777216);  // never written
}

namespace {
// Tables whose row r holds (tag, r, r) so each merged value shows where it came from.
std::vector<uint8_t> taggedTable(uint8_t tag)
{
    std::vector<uint8_t> t(512, 0);
    // Stops at the last complete row: row 169 ends at byte 509, while row 170 would need byte 512.
    // Bytes 510 and 511 stay zero.
    for (int r = 0; r * 3 + 2 < 512; ++r) {
        t[size_t(r) * 3] = tag;
        t[size_t(r) * 3 + 1] = uint8_t(r);
        t[size_t(r) * 3 + 2] = uint8_t(r);
    }
    return t;
}

// Builds a profile of count keys under the given member name. The entry at changedPosition, if
// any, gets a current assignment that differs from its default; -1 matches no index.
std::string keyListJson(const char* member, int count, int changedPosition = -1)
{
    std::string s = std::string("{\"Device\":[{\"") + member + "\":[";
    for (int i = 0; i < count; ++i) {
        if (i) s += ",";
        // 0x200029 equals the DefaultAssignment of 2097193, so such an entry counts as unchanged,
        // while 0x200004 does not.
        const int assigned = i == changedPosition ? 0x200004 : 0x200029;
        s += "{\"Assignment\":" + std::to_string(assigned) + ",\"DefaultAssignment\":2097193}";
    }
    return s + "]}]}";
}
}  // namespace

TEST_F(ProfileDataTest, KeyListMergesWhatTheKeyboardHolds)
{
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        CKeyboardProfiledata data;
        load(data, keyListJson("KeyList", 126));
        std::vector<uint8_t> map(126);
        // Each position p points to row p + 1, so a lookup that skipped the map would give a
        // visibly different value.
        for (int p = 0; p < 126; ++p) map[size_t(p)] = uint8_t(p + 1);
        // Both of these positions lead to no usable row: one holds the marker value, the other
        // would start at byte 200 * 3 = 600.
        map[3] = kNoKeyRow;
        map[4] = 200;  // names bytes beyond the 512-byte table: no row
        data.setKeyRowMap(map);
        data.setCurrentKeyTable(taggedTable(0xC0), slot);
        data.setDefaultKeyTable(taggedTable(0xD0));
        const KeyList list = data.getKeyList();
        ASSERT_EQ(list.size(), 126u);
        for (int p : {0, 50, 110, 125}) {
            SCOPED_TRACE(p);
            const int row = p + 1;
            // Position 50 has row 51, or 0x33, and so the value 0xC03333.
            EXPECT_EQ(list[size_t(p)].current.value(), uint32_t(0xC00000 | row << 8 | row));
            // In slot 0 the default comes from the default table. In slot 1 it is 0, not the
            // 0x200029 that the file holds.
            uint32_t expectedDefault = slot == 0 ? uint32_t(0xD00000 | row << 8 | row) : 0u;
            if (p == kFnKeyPosition) expectedDefault = uint32_t(0xC00000 | row << 8 | row);
            EXPECT_EQ(list[size_t(p)].defaultAssignment.value(), expectedDefault);
        }
        for (int p : {3, 4}) EXPECT_EQ(list[size_t(p)].current.value(), 0x200029u);  // file values stay
    }
}

TEST_F(ProfileDataTest, FnListKeepsEntriesTheUserChanged)
{
    CKeyboardProfiledata data;
    load(data, keyListJson("KeyFnList", 10, /*changedPosition=*/4));
    data.setKeyRowMap({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Position 4 is both an Fn position and changed in the file, which sets the two rules against
    // each other.
    data.setFnKeyPositions({2, 4, 7});
    data.setFnKeyTable(taggedTable(0xA0));
    const KeyList list = data.getFnKeyList();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[2].current.value(), 0xA00202u);  // unchanged entry takes the device's Fn value
    EXPECT_EQ(list[7].current.value(), 0xA00707u);
    EXPECT_EQ(list[4].current.value(), 0x200004u);  // changed by the user: file value kept
    EXPECT_EQ(list[3].current.value(), 0x200029u);  // not an Fn position
}

TEST_F(ProfileDataTest, ScratchDocumentIsIndependentOfTheDeviceEntry)
{
    CBasicProfiledata data;
    load(data, keyListJson("KeyList", 2));
    // substr(1) drops the opening brace of the generated text so that profilename and Device end
    // up in one object.
    const fs::path other = writeText("other.Json", R"({"profilename":"o",)" + keyListJson("KeyList", 3).substr(1));
    data.loadScratch(other);
    KeyList list = data.getScratchKeyList();
    ASSERT_EQ(list.size(), 3u);
    list[0].current = KeyAssignment{};
    data.setScratchKeyList(list);
    ASSERT_TRUE(data.saveScratch(other));
    const Json::Value f = readJsonFile(other);
    EXPECT_EQ(f["profilename"].asString(), "o");
    EXPECT_EQ(f["Device"][0]["KeyList"][0]["Assignment"].asInt(), 0);
    // Loading and saving the scratch document has left the profile path and the two-key list as
    // they were.
    EXPECT_EQ(data.getProfilePath(), profile);
    EXPECT_EQ(data.getKeyList().size(), 2u);
}

TEST_F(ProfileDataTest, LightListReadsNullElementsAsAbsent)
{
    CBasicProfiledata data;
    load(data, R"({"Device":[{"LightList":[null,{"LEDREGMode":2,"LEDDirection":true,"red":9}]}]})");
    const auto list = data.getLightList();
    ASSERT_EQ(list.size(), 2u);
    // The null keeps its place, so the second entry stays at index 1.
    EXPECT_EQ(list[0], LightSetting{});
    EXPECT_EQ(list[1].present, 1);
    EXPECT_EQ(list[1].mode, 2);
    EXPECT_EQ(list[1].direction, 1);
    EXPECT_EQ(list[1].red, 9);
    load(data, R"({"Device":[{}]})");
    EXPECT_EQ(data.getLightList().size(), 2u);  // missing list: the stored one is kept
}

TEST_F(ProfileDataTest, CustomColoursRepairTheEntry)
{
    CKeyboardProfiledata data;
    load(data, R"({"Device":[{}]})");
    // Reading is enough to create the missing structure, with five zero colours in the group at
    // index 2.
    EXPECT_EQ(data.getCustomLightColors(2, 5), std::vector<CustomColour>(5, 0));
    const Json::Value& group = data.deviceEntry()["CustomLightMode"]["LightColorInfo"][2];
    ASSERT_EQ(group.size(), 5u);
    EXPECT_EQ(group[4]["Alpha"].asInt(), 0);

    // The first colour has four different bytes, so a swapped channel would show; the second has
    // its top bit set, which would expose a signed conversion. Only two of the group's five
    // colours are written, and the third still reads as zero.
    data.setCustomLightColors({0x04030201u, 0xFF0000FFu}, 2);
    data.setCustomLightGroup(2);
    const auto colours = data.getCustomLightColors(2, 3);
    EXPECT_EQ(colours, (std::vector<CustomColour>{0x04030201u, 0xFF0000FFu, 0u}));
    EXPECT_EQ(data.getCustomLightGroup(), 2);

    load(data, R"({"Device":[{"CustomLightMode":{"CustomLightModeGroupIndex":2000000000}}]})");
    EXPECT_EQ(data.getCustomLightGroup(), 0);                   // an absurd group reads as the first
    EXPECT_TRUE(data.getCustomLightColors(100000, 5).empty());  // and never grows the file
}

TEST_F(ProfileDataTest, KeyboardSystemSettingsKeepOtherMembers)
{
    CKeyboardProfiledata data;
    load(data, R"({"Device":[{"SystemStages":{"Repeat":70000,"WinFlag":1,"Custom":"x"}}]})");
    KeyboardSystemSettings s = data.getSystemStages();
    // The low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(s.repeat, 70000 % 65536);
    EXPECT_EQ(s.winFlag, 1);
    s.layerIndex = 3;
    data.setSystemStages(s);
    // The setter updates its own members inside the existing object, so Custom survives.
    EXPECT_EQ(data.deviceEntry()["SystemStages"]["Custom"].asString(), "x");
    EXPECT_EQ(data.deviceEntry()["SystemStages"]["VexLayerIndex"].asInt(), 3);
}

TEST_F(ProfileDataTest, DpiStagesOverwriteStoredStagesByPosition)
{
    CMouseProfiledata data;
    load(data, R"({"Device":[{"DPIStages":{"StageActive":2,"StageDPIs":[{"StageDPIX":10},{"StageDPIX":20},
                   {"StageDPIX":30},{"StageDPIX":40}]}}]})");
    // Six stored stages meet four in the file: the file's values overwrite the first four, and the
    // list keeps its length of six.
    data.dpiStages() = std::vector<DpiStage>(6, DpiStage{1, 0, 99, 99, 0, 0, 0});
    const auto stages = data.getDpiStages();
    ASSERT_EQ(stages.size(), 6u);
    EXPECT_EQ(stages[3].dpiX, 40);
    EXPECT_EQ(stages[5].dpiX, 99);  // beyond the file's list: stored stage stays
    EXPECT_EQ(data.getActiveDpiStage(), 2);

    DpiStage changed;
    changed.dpiX = 1;
    data.setDpiStages({changed, changed});
    const Json::Value& list = data.deviceEntry()["DPIStages"]["StageDPIs"];
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]["StageDPIX"].asInt(), 1);
    EXPECT_EQ(list[2]["StageDPIX"].asInt(), 30);  // elements 2 and later untouched
    EXPECT_EQ(list[3]["StageDPIX"].asInt(), 40);
}

TEST_F(ProfileDataTest, MouseSystemReadsReportRateOnlyWithItsObject)
{
    CMouseProfiledata data;
    load(data, R"({"Device":[{"ReportStages":{"StageActive":3}}]})");
    EXPECT_EQ(data.getMouseSystem(), MouseSystemSettings{});  // no "SystemStages": all zero
    load(data, R"({"Device":[{"SystemStages":{"WheelScorlllinse":3},"ReportStages":{"StageActive":2}}]})");
    const MouseSystemSettings s = data.getMouseSystem();
    EXPECT_EQ(s.wheelScrollLines, 3);
    EXPECT_EQ(s.reportRateStage, 2);
    // The setter spreads the values over two objects: the report rate stage goes to ReportStages,
    // the scroll page to SystemStages.
    data.setMouseSystem(MouseSystemSettings{1, 2, 3, 4, 5, 1});
    EXPECT_EQ(data.deviceEntry()["ReportStages"]["StageActive"].asInt(), 1);
    EXPECT_EQ(data.deviceEntry()["SystemStages"]["ScorllPage"].asInt(), 4);

    load(data, R"({"Device":[{"CorrectInfo":[{"CorrectPixThresh":4,"CorrectSelect":1,"CorrectName":"Light"}]}]})");
    const auto corrections = data.getCorrectInfo();
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0].pixelThreshold, 4);
    EXPECT_EQ(corrections[0].name, "Light");
}

TEST_F(ProfileDataTest, EqualiserTypesMapToTheirStoredPreset)
{
    CDe6533Profiledata data;
    load(data, R"({"Device":[{"EQHzValueInfo":[[],[{"value":1},{"value":2}],[{"value":-5}]]}]})");
    const std::vector<int> preset1 = data.getEq(1);
    ASSERT_EQ(preset1.size(), 10u);
    EXPECT_EQ(preset1[1], 2);
    EXPECT_EQ(preset1[9], 0);
    EXPECT_EQ(data.deviceEntry()["EQHzValueInfo"][1][9]["value"].asInt(), 0);  // missing band written
    struct Case {
        int type;
        size_t size;
        int firstBand;
    };
    // Types 0, 14 and -3 give preset 1, so their first band is 1. Type 2 reads its own -5, and
    // type 13 gives an empty list.
    for (const Case c : {Case{0, 10, 1}, Case{14, 10, 1}, Case{-3, 10, 1}, Case{2, 10, -5}, Case{13, 0, 0}}) {
        SCOPED_TRACE(c.type);
        const auto values = data.getEq(c.type);
        ASSERT_EQ(values.size(), c.size);
        if (c.size) {
            EXPECT_EQ(values[0], c.firstBand);
        }
    }
    data.setEq(13, {9, 9});
    EXPECT_EQ(data.deviceEntry()["EQHzValueInfo"].size(), 3u);  // type 13 writes nothing

    data.setCustomEq(1, {4, 5, 6});
    EXPECT_EQ(data.getCustomEq(1)[2], 6);
    data.setCustomEqNames({"Bass", "Voice"});
    EXPECT_EQ(data.getCustomEqNames(), (std::vector<std::string>{"Bass", "Voice"}));
    EXPECT_TRUE(data.getCustomEq(5000).empty());
}

TEST_F(ProfileDataTest, HeadsetSettingsRoundTrip)
{
    CDe6533Profiledata data;
    load(data, R"({"Device":[{}]})");
    EXPECT_EQ(data.getSystemSetStages(), HeadsetSystemSettings{});
    const HeadsetSystemSettings s{1, 2, 13, 4, 1, 80, 0, -1};
    data.setSystemSetStages(s);
    ASSERT_TRUE(data.save());
    CDe6533Profiledata again;
    // A second object can get the values only from the file. It needs no default path because the
    // profile exists.
    again.loadProfile(profile);
    EXPECT_EQ(again.getSystemSetStages(), s);
}

TEST_F(ProfileDataTest, EffectStepsComeFromTheProfileFolder)
{
    writeText("morvel_light.config", R"({"LightInfo":[[{},{"LightName":"Mine","Guid":"fx1"},
                                                       {"Guid":"../escape"}]]})");
    writeText("fx1.light", R"({"LEDEffectList":[{"LEDREGMode":2,"red":255,"Time":500,"Cyle":3},{"Time":100}],
                               "Other":1})");
    CBasicProfiledata data;
    load(data, R"({"Device":[{"LightInfo":{"SelectItem":1}}]})");
    data.setLightConfigPath(file("morvel_light.config"));
    data.loadLightConfiguration({});
    data.getLightInfo();
    // SelectItem 1 leads to the config entry at index 1 with Guid fx1, and from there to fx1.light
    // in the profile folder, whose LEDEffectList has two steps.
    const auto steps = data.getLedEffectList();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].mode, 2);
    EXPECT_EQ(steps[0].red, 255);
    EXPECT_EQ(steps[0].time, 500);
    EXPECT_EQ(steps[0].cycle, 3);

    LightSetting l;
    l.mode = 2;  // an identifier with a path in it counts as missing
    data.setLightInfo(l);
    EXPECT_TRUE(data.getLedEffectList().empty());
}
