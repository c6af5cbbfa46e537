/*
 * Tests the operations that keep macros and the profiles using them in step. Keys refer to a macro
 * by its index, so deleting one must also rewrite the keys that point at it or beyond it. The
 * fixture makes a device folder, fills it with macros and profile files, calls the library and
 * reads the files back. Checked import, renaming, saving under a name and loading for the editor
 * are covered as well.
 */
#include "macro/macrolibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDefaultA = 0x200004;  // the A key
// The index sits in the second-lowest byte: macroKey(3) is 0x700301. Moving a key down one macro
// therefore subtracts 0x100.
constexpr uint32_t macroKey(int index)
{
    return 0x700000u | uint32_t(index) << 8 | 1u;
}

// The profiles are stored beside the macro files in the device folder; TearDown removes the whole
// tree.
class MacroLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("kestrune_macrolib_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder = root / "Corin";
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(writeFileAtomic(p, text)); }

    // A profile whose keys play the given assignments (default A for every key).
    fs::path profile(const std::string& name, const std::vector<uint32_t>& keys, const std::vector<uint32_t>& fn = {})
    {
        // Only the members the library needs are written. Indexing a null Json::Value creates the
        // array or object on the way, so an empty fn list leaves KeyFnList out altogether.
        Json::Value doc;
        doc["profilename"] = name;
        doc["profileUUID"] = name;
        Json::Value& entry = doc["Device"][0];
        for (size_t i = 0; i < keys.size(); ++i) {
            entry["KeyList"][Json::ArrayIndex(i)]["Assignment"] = Json::Int(keys[i]);
            entry["KeyList"][Json::ArrayIndex(i)]["DefaultAssignment"] = Json::Int(kDefaultA);
        }
        for (size_t i = 0; i < fn.size(); ++i) {
            entry["KeyFnList"][Json::ArrayIndex(i)]["Assignment"] = Json::Int(fn[i]);
            entry["KeyFnList"][Json::ArrayIndex(i)]["DefaultAssignment"] = Json::Int(kDefaultA);
        }
        const fs::path p = folder / (name + ".Json");
        EXPECT_TRUE(writeJsonFile(p, doc));
        return p;
    }
    std::vector<uint32_t> keys(const fs::path& p, const char* list = "KeyList")
    {
        std::vector<uint32_t> out;
        // The document needs a name: the loop walks a reference into it, which would dangle if it
        // were a temporary.
        const Json::Value doc = readJsonFile(p);
        for (const Json::Value& k : doc["Device"][0][list]) out.push_back(k["Assignment"].asUInt());
        return out;
    }
    // Each macro gets one event so that it has real contents on disk. A failed ASSERT leaves this
    // helper only, not the test.
    void fourMacros()
    {
        for (const char* n : {"m0", "m1", "m2", "m3"}) {
            auto e = addMacroRecord(folder, n);
            ASSERT_TRUE(e);
            ASSERT_TRUE(saveMacroActions(folder, *e, {MacroAction{MacroEvent{true, 4, 10, 5}, false}}));
        }
    }

    fs::path root, folder;
};

TEST_F(MacroLibraryTest, DeletingRepointsEveryProfile)
{
    fourMacros();
    // Taken before the deletion, because afterwards index 1 is m2 and the old identifier is no
    // longer listed.
    const std::string removedGuid = readMacroList(folder)[1].guid;
    // Macro 1 of 0..3 goes: keys on 1 get their default, keys on 2 and 3 move down, 0 stays.
    const fs::path p1 = profile("p1", {macroKey(3), kDefaultA, macroKey(0)});
    // Covers both key lists: the first key loses its macro, 0x700201 must become 0x700101, and the
    // fn key moves from macro 2 to 1.
    const fs::path p2 = profile("p2", {macroKey(1), 0x700201}, {macroKey(2)});
    const fs::path p3 = profile("p3", {0x200005, macroKey(1)});
    const fs::path untouched = profile("p4", {macroKey(0)});
    const auto before = readJsonFile(untouched);

    const MacroDeletion d = deleteMacroEverywhere(folder, 1, {p1, p2, p3, untouched});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(keys(p1), (std::vector<uint32_t>{macroKey(2), kDefaultA, macroKey(0)}));
    EXPECT_EQ(keys(p2), (std::vector<uint32_t>{kDefaultA, 0x700101}));
    EXPECT_EQ(keys(p2, "KeyFnList"), (std::vector<uint32_t>{macroKey(1)}));
    EXPECT_EQ(keys(p3), (std::vector<uint32_t>{0x200005, kDefaultA}));
    // Only profiles with a rewritten key are reported. The fourth uses just macro 0, so it is
    // neither listed nor altered.
    EXPECT_EQ(d.changed.size(), 3u);
    EXPECT_EQ(readJsonFile(untouched), before);

    const auto left = readMacroList(folder);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[1].name, "m2");
    EXPECT_FALSE(fs::exists(*macroFilePath(folder, removedGuid)));
}

TEST_F(MacroLibraryTest, DamagedProfileIsSkippedAndKept)
{
    fourMacros();
    const fs::path good = profile("good", {macroKey(2)});
    const fs::path bad = folder / "bad.Json";
    write(bad, "{ not json");
    // The damaged profile comes first, so the good one is only updated if the run carries on past
    // it. The deletion still counts as successful and the bad file keeps its text.
    const MacroDeletion d = deleteMacroEverywhere(folder, 0, {bad, good});
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.skipped.size(), 1u);
    EXPECT_EQ(d.skipped[0], bad);
    EXPECT_EQ(*readRegularFile(bad), "{ not json");
    EXPECT_EQ(keys(good), (std::vector<uint32_t>{macroKey(1)}));
    // Three macros are left, so 7 is out of range and the call fails.
    EXPECT_FALSE(deleteMacroEverywhere(folder, 7, {good}).ok);
}

// The same repointing on key records in memory, as a counterpart to the rewriting of profile files
// above.
TEST_F(MacroLibraryTest, KeyRecordsRepointLikeFiles)
{
    std::vector<KeyEntry> k(3);
    k[0].current = KeyAssignment::fromValue(0, macroKey(2));
    k[0].defaultAssignment = KeyAssignment::fromValue(0, kDefaultA);
    // Another kind of macro assignment with the index in the same byte. Repointing to 0x710205
    // must leave the 0x71 and the low byte 05 alone.
    k[1].current = KeyAssignment::fromValue(1, 0x710305);  // repeat-count macro 3
    k[2].current = KeyAssignment::fromValue(2, 0x200006);
    EXPECT_TRUE(keysUseMacro(k, 2));
    EXPECT_FALSE(keysUseMacro(k, 1));
    // Key 0 is on the removed macro and falls back to its default while keeping its key index; key
    // 1 moves from 3 to 2; key 2 plays no macro and stays.
    EXPECT_TRUE(repointMacroKeys(k, 2));
    EXPECT_EQ(k[0].current.value(), kDefaultA);
    EXPECT_EQ(k[0].current.keyIndex, 0);
    EXPECT_EQ(k[1].current.value(), 0x710205u);
    EXPECT_EQ(k[2].current.value(), 0x200006u);
    // No key refers to macro 5 or a later one, so nothing changes and the call returns false.
    EXPECT_FALSE(repointMacroKeys(k, 5));
    Json::Value doc = readJsonFile(profile("q", {macroKey(4)}));
    EXPECT_TRUE(profileUsesMacro(doc, 4));
    EXPECT_FALSE(profileUsesMacro(doc, 3));
    // A document that is not an object counts as using no macro.
    EXPECT_FALSE(profileUsesMacro(Json::Value("text"), 0));
}

TEST_F(MacroLibraryTest, ImportRefusesBadFiles)
{
    std::string many = R"({"Events":[)";
    // The <= is deliberate: it writes MaxEvents + 1 events, one more than is accepted.
    for (int i = 0; i <= MacroLimits::MaxEvents; ++i)
        many += std::string(i ? "," : "") + R"({"Action":"down","Button":4,"Type":10,"Delay":"1"})";
    many += "]}";
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"not json", "this is not JSON"},
        {"no events", R"({"MacroName":"x","Guid":"y"})"},
        {"events not a list", R"({"Events":{"Action":"down"}})"},
        {"missing member", R"({"Events":[{"Action":"down","Type":10,"Delay":"0"}]})"},
        {"unknown type", R"({"Events":[{"Action":"down","Button":4,"Type":77,"Delay":"0"}]})"},
        {"mistyped delay", R"({"Events":[{"Action":"down","Button":4,"Type":10,"Delay":[1]}]})"},
        {"too many", many},
    };
    const fs::path source = root / "in.mac";
    for (const auto& r : refused) {
        write(source, r.text);
        std::string error;
        EXPECT_FALSE(importCheckedMacroFile(folder, source, &error)) << r.name;
        EXPECT_FALSE(error.empty()) << r.name;
        // A refused file must leave no trace, so not even an empty list may have been created.
        EXPECT_FALSE(fs::exists(macroListPath(folder))) << r.name;
    }
    std::string error;
    EXPECT_FALSE(importCheckedMacroFile(folder, root / "missing.mac", &error));

    // Delay 0 as an integer is valid, unlike the array in the table above.
    write(source, R"({"MacroName":"theirs","Guid":"g","Events":[{"Action":"down","Button":1,"Type":1,"Delay":0}]})");
    auto entry = importCheckedMacroFile(folder, source, &error);
    ASSERT_TRUE(entry) << error;
    EXPECT_EQ(entry->name, "macro_1");
    EXPECT_EQ(loadMacroActions(folder, entry->guid).size(), 1u);
}

TEST_F(MacroLibraryTest, RenameRulesAndSaveUnderName)
{
    fourMacros();
    EXPECT_EQ(renameMacro(folder, 0, "  "), MacroRenameResult::Blank);
    // The clash check does not exempt the macro being renamed, so even a change of case alone is
    // refused here.
    EXPECT_EQ(renameMacro(folder, 0, "M0"), MacroRenameResult::NameTaken);  // its own name too
    EXPECT_EQ(renameMacro(folder, 0, "M2"), MacroRenameResult::NameTaken);
    EXPECT_EQ(renameMacro(folder, 9, "x"), MacroRenameResult::NoSuchMacro);
    EXPECT_EQ(renameMacro(folder, 0, "fire"), MacroRenameResult::Done);
    EXPECT_EQ(readMacroList(folder)[0].name, "fire");

    // Saving under an existing name (any case) overwrites that macro and adds no entry.
    std::vector<MacroAction> rows{{MacroEvent{true, 1, 1, 0}, true}, {MacroEvent{false, 1, 1, 70000}, false}};
    // Matches the macro just renamed to "fire", so the count stays at four; "new one" below
    // matches nothing and makes five.
    auto saved = saveMacroUnderName(folder, "FIRE", rows);
    ASSERT_TRUE(saved);
    EXPECT_EQ(readMacroList(folder).size(), 4u);
    const Json::Value doc = readJsonFile(*macroFilePath(folder, saved->guid));
    // The flag in MacroAction decides how the delay is stored: row 0 has it set and gets a JSON
    // integer, row 1 gets text. The 70000 of row 1 is cut to 65535.
    EXPECT_TRUE(doc["Events"][0]["Delay"].isInt());
    EXPECT_EQ(doc["Events"][1]["Delay"].asString(), "65535");
    EXPECT_EQ(doc["Version"].asInt(), 64);
    EXPECT_TRUE(saveMacroUnderName(folder, "new one", rows));
    EXPECT_EQ(readMacroList(folder).size(), 5u);
}

TEST_F(MacroLibraryTest, LoadingStopsAtSideButtonAndReportsDamage)
{
    auto e = addMacroRecord(folder, "m");
    ASSERT_TRUE(e);
    write(*macroFilePath(folder, e->guid),
          R"({"Events":[{"Action":"down","Button":4,"Type":10,"Delay":"70000"},
                        {"Action":"up","Button":4,"Type":10,"Delay":"3"},
                        {"Action":"down","Button":16,"Type":1,"Delay":"0"},
                        {"Action":"up","Button":16,"Type":1,"Delay":"0"}]})");
    // Starts as true so that the check below proves the call resets it.
    bool damaged = true;
    // With the last argument true, loading ends before the first event of button 16, leaving two
    // of the four rows. The same file loaded without it gives all four.
    auto rows = loadMacroActions(folder, e->guid, &damaged, true);
    EXPECT_FALSE(damaged);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].event.delay, 65535);
    EXPECT_EQ(loadMacroActions(folder, e->guid).size(), 4u);
    // The entry stays in the list with its file gone; loading then gives no rows and reports
    // damage.
    fs::remove(*macroFilePath(folder, e->guid));
    EXPECT_TRUE(loadMacroActions(folder, e->guid, &damaged).empty());
    EXPECT_TRUE(damaged);
}

}  // namespace
