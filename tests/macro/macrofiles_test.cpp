/*
 * Exercises macro storage on disk: a list that names the macros in order, one .mac file per
 * identifier, and the binary block built from them for the device. A macro's position in the list
 * is its index, so much of the checking is about positions that stay put or close up correctly.
 * Identifiers become file names and are therefore checked before use. Tests that touch files work
 * in a temporary device folder and read results back from disk, while naming, time formatting and
 * block layout are tested in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>

#include "macro/macroblob.h"
#include "macro/macrofiles.h"
#include "platform/fileutil.h"
#include "profiles/jsonfile.h"

namespace fs = std::filesystem;

// The device folder sits one level below root, which leaves room for files that lie outside it but
// are still removed by TearDown.
class MacroFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run in parallel out of each other's folders.
        root = fs::temp_directory_path() / ("kestrune_macro_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder = root / "Device";
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(root); }

    // A failed ASSERT here returns from this helper only; the calling test carries on with the
    // failure recorded.
    void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(writeFileAtomic(p, text)); }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto& e : readMacroList(folder)) out.push_back(e.name);
        return out;
    }

    fs::path root, folder;
};

TEST_F(MacroFilesTest, ListRoundTripsAndKeepsUnknownMembers)
{
    write(macroListPath(folder), R"({"Extra":7,"MacroInfo":[{"MacroName":"a","Guid":"g1","Colour":3}]})");
    // The order is swapped and g1 renamed, so Colour can only reach element 1 if old members are
    // matched by Guid rather than by position or name.
    std::vector<MacroListEntry> entries{{"b", "g2"}, {"a renamed", "g1"}};
    ASSERT_TRUE(writeMacroList(folder, entries));
    EXPECT_EQ(readMacroList(folder), entries);
    Json::Value doc = readJsonFile(macroListPath(folder));
    EXPECT_EQ(doc["Extra"].asInt(), 7);
    EXPECT_EQ(doc["MacroInfo"][1]["Colour"].asInt(), 3);  // stays with its macro
    EXPECT_FALSE(doc["MacroInfo"][0].isMember("Colour"));
}

TEST_F(MacroFilesTest, BadListFilesReadAsEmptyAndOddElementsKeepTheirPlace)
{
    EXPECT_TRUE(readMacroList(folder).empty());
    // loadMacroList tells a missing list from an empty one, while readMacroList gives an empty
    // vector for both.
    EXPECT_FALSE(loadMacroList(macroListPath(folder)).has_value());
    // No macro files exist in the folder, so there is nothing from which a list could be rebuilt
    // and the result stays empty.
    for (const char* text : {"", "not json", "[1,2]", R"({"MacroInfo":5})", "\xff\xfe"}) {
        write(macroListPath(folder), text);
        EXPECT_TRUE(readMacroList(folder).empty()) << text;
    }
    write(macroListPath(folder), R"({"MacroInfo":[{"MacroName":"a","Guid":"g1"}, 3, {"MacroName":5,"Guid":"g3"}]})");
    auto entries = readMacroList(folder);
    ASSERT_EQ(entries.size(), 3u);  // positions are macro indexes, so none may shift
    EXPECT_EQ(entries[1], (MacroListEntry{"", ""}));
    EXPECT_EQ(entries[2], (MacroListEntry{"", "g3"}));
}

TEST_F(MacroFilesTest, MacroFileRoundTripsAndReadsMixedDelays)
{
    MacroFileData data{"Jump",
                       "2023_05_07_14_03_09_042",
                       {{true, 0x2C, MacroEventType::Key, 0}, {false, 0x2C, MacroEventType::Key, 120}}};
    ASSERT_TRUE(writeMacroFile(folder, data));
    // The file name is the identifier plus .mac, and delays are stored as text even though the
    // struct holds numbers.
    Json::Value doc = readJsonFile(folder / "2023_05_07_14_03_09_042.mac");
    EXPECT_EQ(doc["Version"].asInt(), 64);
    EXPECT_EQ(doc["Events"][1]["Delay"].asString(), "120");
    MacroFileData back = readMacroFile(folder, data.guid);
    EXPECT_EQ(back.name, "Jump");
    EXPECT_EQ(back.events, data.events);

    // Delays may be integers or text within one file; both must load as numbers.
    write(folder / "m.mac", R"({"MacroName":"x","Guid":"m","Events":[
        {"Action":"down","Button":4,"Type":10,"Delay":0},{"Action":"up","Button":4,"Type":10,"Delay":"120"}]})");
    back = readMacroFile(folder, "m");
    ASSERT_EQ(back.events.size(), 2u);
    EXPECT_EQ(back.events[0].delay, 0);
    EXPECT_EQ(back.events[1].delay, 120);

    for (const char* bad : {"", "{", "[]", R"({"Events":"none"})"}) {
        write(folder / "bad.mac", bad);
        EXPECT_TRUE(readMacroFile(folder, "bad").events.empty()) << bad;
    }
    EXPECT_TRUE(readMacroFile(folder, "missing").events.empty());
}

TEST_F(MacroFilesTest, IdentifiersThatAreNotPlainNamesAreNeverUsedAsPaths)
{
    // From the device folder, "../outside" would resolve to this file. It holds one valid event,
    // so following the path would show up as a non-empty result.
    write(root / "outside.mac", R"({"Events":[{"Action":"down","Button":4,"Type":10,"Delay":"1"}]})");
    for (const char* guid : {"../outside", "/etc/passwd", "", "..", "a/b"}) {
        EXPECT_FALSE(macroFilePath(folder, guid).has_value()) << guid;
        EXPECT_TRUE(readMacroFile(folder, guid).events.empty()) << guid;
        EXPECT_FALSE(writeMacroFile(folder, MacroFileData{"x", guid, {}})) << guid;
    }
    // A list can carry such an identifier too. Reading then gives an empty record, and removal
    // drops the entry without touching the file it points at.
    write(macroListPath(folder), R"({"MacroInfo":[{"MacroName":"evil","Guid":"../outside"}]})");
    auto records = readMacroRecords(folder, {0});
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE((*records)[0].empty());
    ASSERT_TRUE(removeMacroRecord(folder, 0));
    EXPECT_TRUE(fs::exists(root / "outside.mac"));
}

TEST_F(MacroFilesTest, RemovingClosesUpTheListAndDeletesOnlyThatFile)
{
    std::vector<MacroListEntry> entries;
    for (int i = 0; i < 5; ++i) {
        entries.push_back({"m" + std::to_string(i), "id" + std::to_string(i)});
        ASSERT_TRUE(writeMacroFile(folder, MacroFileData{entries.back().name, entries.back().guid, {}}));
    }
    ASSERT_TRUE(writeMacroList(folder, entries));
    // Entries behind the removed one move up, so m3 goes from index 3 to 2, but its file keeps the
    // name id3.mac.
    ASSERT_TRUE(removeMacroRecord(folder, 2));
    EXPECT_EQ(names(), (std::vector<std::string>{"m0", "m1", "m3", "m4"}));
    EXPECT_FALSE(fs::exists(folder / "id2.mac"));
    EXPECT_TRUE(fs::exists(folder / "id3.mac"));

    fs::remove(folder / "id0.mac");
    EXPECT_TRUE(removeMacroRecord(folder, 0));  // its file already gone: not an error
    // Three macros remain, so 3 is the first index out of range.
    EXPECT_FALSE(removeMacroRecord(folder, 3));
    EXPECT_FALSE(removeMacroRecord(folder, -1));
    // The list is now m1, m3, m4, so index 1 is m3. Renaming changes the name only and leaves the
    // identifier id3.
    ASSERT_TRUE(renameMacroRecord(folder, 1, "renamed"));
    EXPECT_EQ(names(), (std::vector<std::string>{"m1", "renamed", "m4"}));
    EXPECT_EQ(readMacroList(folder)[1].guid, "id3");
    EXPECT_FALSE(renameMacroRecord(folder, 3, "x"));
}

TEST_F(MacroFilesTest, AddingGivesDistinctTimeIdentifiersUpToFiftyMacros)
{
    const std::regex form(R"(\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3})");
    std::set<std::string> ids;
    for (int i = 0; i < MacroLimits::MaxMacros; ++i) {
        // The default name is worked out from the list as it stands, so the names count up from
        // macro_1 as entries are added.
        auto e = addMacroRecord(folder, defaultMacroName(readMacroList(folder)));
        ASSERT_TRUE(e.has_value()) << i;
        EXPECT_TRUE(std::regex_match(e->guid, form)) << e->guid;
        EXPECT_TRUE(ids.insert(e->guid).second) << e->guid;  // many are made within one millisecond
    }
    // The limit of MaxMacros is reached, so a further macro is refused and the list stays at 50.
    EXPECT_FALSE(addMacroRecord(folder, "one too many").has_value());
    auto list = readMacroList(folder);
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list[0].name, "macro_1");
    EXPECT_EQ(list[49].name, "macro_50");
}

TEST(MacroIdentifier, FormatsLocalTimeWithMilliseconds)
{
    const char* oldTz = std::getenv("TZ");
    // Copied because the setenv call below may invalidate the pointer getenv returned.
    std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // tm counts years from 1900 and months from 0, so 4 is May. timegm reads the fields as UTC,
    // which matches the zone set above; another zone would shift the hour in the result.
    std::tm t{};
    t.tm_year = 2023 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 9;
    auto when = std::chrono::system_clock::from_time_t(::timegm(&t)) + std::chrono::milliseconds(42);
    EXPECT_EQ(makeMacroIdentifier(when), "2023_05_07_14_03_09_042");
    // The zone belongs to the whole process, so it is put back for later tests, and unset if it
    // was not set before.
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(MacroNames, BlankAndCaseInsensitiveDuplicatesAreRefused)
{
    // The ignore column is the position of the macro being renamed. With 1, "fire" is accepted
    // because its only match is that entry itself; "Macro_1" still clashes with entry 0.
    // Surrounding blanks do not make a name distinct.
    std::vector<MacroListEntry> list{{"macro_1", "a"}, {"Fire", "b"}, {"MACRO_3", "c"}};
    struct Case {
        const char* name;
        int ignore;
        bool ok;
    } cases[] = {{"Reload", -1, true},  {"   ", -1, false}, {"", -1, false},       {"fire", -1, false},
                 {" Fire ", -1, false}, {"fire", 1, true},  {"Macro_1", 1, false}, {"火力", -1, true}};
    for (const auto& c : cases) EXPECT_EQ(isAcceptableMacroName(list, c.name, c.ignore), c.ok) << c.name;
    // The lowest free number is taken, ignoring case: macro_1 and MACRO_3 are used, which leaves
    // 2. Once Macro_2 is added, the next free one is 4.
    EXPECT_EQ(defaultMacroName(list), "macro_2");
    list.push_back({"Macro_2", "d"});
    EXPECT_EQ(defaultMacroName(list), "macro_4");
    EXPECT_EQ(defaultMacroName({}), "macro_1");
}

TEST_F(MacroFilesTest, RecordsFollowTheGivenMacroNumbers)
{
    EXPECT_FALSE(readMacroRecords(folder, {0}).has_value());  // no list: nothing to send
    ASSERT_TRUE(writeMacroList(folder, {{"a", "ga"}, {"b", "gb"}, {"c", "gc"}}));
    ASSERT_TRUE(writeMacroFile(folder, {"a", "ga", {{true, 4, 10, 5}}}));
    ASSERT_TRUE(writeMacroFile(folder, {"c", "gc", {{true, 1, 1, 0}, {false, 1, 1, 300}}}));
    // The result follows this request and not the list: record 0 is macro 2 (c), record 1 is macro
    // 0 (a). Macros without data keep an empty record so the later ones do not shift.
    auto records = readMacroRecords(folder, {2, 0, 1, 7});
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 4u);
    EXPECT_EQ((*records)[0].size(), 2u);
    // Delay 300 is 0x012C, low byte first; then type 1 without the press bit, and button 1.
    EXPECT_EQ((*records)[0][1], (PackedMacroEvent{0x2C, 0x01, 0x01, 0x01}));
    EXPECT_EQ((*records)[1].size(), 1u);
    EXPECT_TRUE((*records)[2].empty());  // no file yet
    EXPECT_TRUE((*records)[3].empty());  // beyond the list
}

TEST(MacroBlob, LaysOutHeaderOffsetsAndRecords)
{
    std::vector<MacroRecord> records{{{0x2C, 0x01, 0x8A, 0x04}, {0x00, 0x00, 0x0A, 0x04}}, {}, {{1, 2, 3, 4}}};
    // A 16-byte header, then for each of the 3 records a 2-byte offset and a 4-byte event count,
    // then 4 bytes for each of the 3 events: 46 in total.
    EXPECT_EQ(macroBlobLength(records), 16u + 6 * 3 + 4 * 3);
    auto blob = buildMacroBlob(records);
    ASSERT_TRUE(blob.has_value());
    // Offsets count from the start of the block. The first is 16 + 3 * 2 = 22; that record takes 4
    // + 2 * 4 bytes, so the next starts at 34. The empty one takes only its 4-byte count, which
    // puts the third at 38 and the end at 46. Numbers are stored low byte first.
    const std::vector<uint8_t> expected{
        0xAA,
        0x55,
        46,
        0,
        3,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // magic, length, count,
            // reserved
        22,
        0,
        34,
        0,
        38,
        0,  // offsets
        2,
        0,
        0,
        0,
        0x2C,
        0x01,
        0x8A,
        0x04,
        0x00,
        0x00,
        0x0A,
        0x04,
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        1,
        2,
        3,
        4,
    };
    EXPECT_EQ(*blob, expected);

    auto empty = buildMacroBlob({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 16u);
    EXPECT_EQ((*empty)[2], 16);

    // The length and offsets are 16-bit: a block that cannot say its own length is refused.
    std::vector<MacroRecord> huge{MacroRecord((0xFFFF - 16 - 6) / 4)};
    EXPECT_TRUE(buildMacroBlob(huge).has_value());
    // With 16378 events the block is 16 + 6 + 65512 = 65534 bytes long. One more event makes
    // 65538, beyond the 65535 that 16 bits can hold.
    huge[0].push_back({});
    EXPECT_FALSE(buildMacroBlob(huge).has_value());
}

TEST_F(MacroFilesTest, ImportAddsADefaultNamedMacroOnlyForMacroFiles)
{
    ASSERT_TRUE(writeMacroList(folder, {{"macro_1", "a"}}));
    const std::string text = R"({"MacroName":"Theirs","Guid":"x","Events":[],"Version":64})";
    write(root / "in.mac", text);
    std::string error;
    auto e = importMacroFile(folder, root / "in.mac", &error);
    ASSERT_TRUE(e.has_value()) << error;
    // The name in the file is not adopted: the list gets the next free default name while the
    // copied file still says Theirs.
    EXPECT_EQ(e->name, "macro_2");
    EXPECT_EQ(readWholeFile(folder / (e->guid + ".mac")).value_or(""), text);  // byte for byte
    EXPECT_EQ(readMacroList(folder).size(), 2u);

    for (const char* bad : {"", "MZ\x90", "[1]", R"({"MacroName":"no events"})"}) {
        write(root / "bad.mac", bad);
        // Cleared so that a message left by the previous file cannot pass for this one.
        error.clear();
        EXPECT_FALSE(importMacroFile(folder, root / "bad.mac", &error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    EXPECT_FALSE(importMacroFile(folder, root / "missing.mac", &error).has_value());
    EXPECT_EQ(readMacroList(folder).size(), 2u);

    ASSERT_TRUE(exportMacroFile(folder, e->guid, root / "out.mac"));
    EXPECT_EQ(readWholeFile(root / "out.mac").value_or(""), text);
    // "../in" would lead to root/in.mac, which exists, so the refusal comes from the identifier
    // check. "nothing" is a plain name that simply has no file.
    EXPECT_FALSE(exportMacroFile(folder, "../in", root / "out2.mac"));
    EXPECT_FALSE(exportMacroFile(folder, "nothing", root / "out3.mac"));
}

TEST_F(MacroFilesTest, ABrokenListIsRebuiltFromTheMacroFiles)
{
    // Written out of time order on purpose: the rebuilt list is sorted by identifier, and the time
    // format sorts as text.
    ASSERT_TRUE(writeMacroFile(folder, {"Reload", "2024_02_01_10_00_00_000", {{true, 4, 10, 5}}}));
    ASSERT_TRUE(writeMacroFile(folder, {"Jump", "2023_05_07_14_03_09_042", {}}));
    ASSERT_TRUE(writeMacroFile(folder, {"", "2024_03_01_10_00_00_000", {}}));
    ASSERT_TRUE(writeMacroFile(folder, {"jump", "2024_04_01_10_00_00_000", {}}));
    // A .mac file that does not parse is left out, which is why four entries come back from five
    // files.
    write(folder / "notes.mac", "not a macro");
    write(macroListPath(folder), "{\"MacroInfo\":[{\"MacroName\":\"Jump\"");  // torn by a crash elsewhere

    auto entries = readMacroList(folder);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (MacroListEntry{"Jump", "2023_05_07_14_03_09_042"}));  // oldest first
    EXPECT_EQ(entries[1], (MacroListEntry{"Reload", "2024_02_01_10_00_00_000"}));
    EXPECT_EQ(entries[2].name, "macro_1");  // unnamed
    EXPECT_EQ(entries[3].name, "macro_2");  // same name as another, ignoring case
    EXPECT_TRUE(fs::exists(folder / "macro.config.bad"));
    EXPECT_EQ(readMacroList(folder), entries);  // written back
    // Index 1 is Reload in the rebuilt list, the only macro here with an event, so indexes and
    // files match up again.
    auto records = readMacroRecords(folder, {1});
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ((*records)[0].size(), 1u);
}
