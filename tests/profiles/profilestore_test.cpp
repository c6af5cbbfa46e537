/*
 * Exercises CProfileStore on a real temporary folder, where ProfileList.ini holds the ordered
 * names and identifiers and a profile lives in its own Json file named after its identifier.
 * openStore() opens the folder as a program start would: it creates three profiles the first time,
 * keeps a sound list later, and rebuilds a damaged one from the profile files. Renaming, copying,
 * deleting and exporting act on the selected position, so tests call selectProfile() first when
 * they need another profile. Results are mostly checked by reading the list and profile files back
 * from disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "profiles/jsonfile.h"
#include "profiles/profilestore.h"
#include "profiletestutil.h"

namespace fs = std::filesystem;

class ProfileStoreTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The name and identifier t must not show up in created profiles, since the store puts in
        // its own. Marker 1 shows that settings came from this template.
        defaults = writeText("Default.Json", R"({"profilename":"t","profileUUID":"t","Device":[{"Marker":1,
            "CustomEQNameInfo":[{"Name":"default"}]}]})");
        folder = dir / "Corin";
    }
    // Calling this twice on one folder stands for a restart of the program. The device kind is 1
    // unless a test needs another, such as 7 for the headset reset.
    CProfileStore openStore(int kind = 1)
    {
        CProfileStore store(folder, defaults, kind);
        store.initialiseStore();
        return store;
    }
    Json::Value list() const { return readJsonFile(folder / "ProfileList.ini"); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        // The list is held in a local because a loop over a member of the temporary from list()
        // could refer to a destroyed value.
        const Json::Value l = list();
        for (const auto& e : l["profilelist"]) n.push_back(e["profilename"].asString());
        return n;
    }
    fs::path importFile(const std::string& name, const std::string& text)
    {
        fs::create_directories(dir / "import");
        writeFileAtomic(dir / "import" / name, text);
        return dir / "import" / name;
    }
    fs::path defaults, folder;
};

TEST_F(ProfileStoreTest, FirstStartCreatesThreeProfilesFromTheTemplate)
{
    CProfileStore store = openStore();
    EXPECT_EQ(names(), (std::vector<std::string>{"profile1", "profile2", "profile3"}));
    EXPECT_EQ(list()["profileselect"].asInt(), 0);
    EXPECT_EQ(store.currentPosition(), 0);
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const Json::Value p = readJsonFile(store.profilePathAt(i));
        EXPECT_EQ(p["profilename"].asString(), names()[size_t(i)]);
        EXPECT_EQ(p["profileUUID"].asString(), store.identifierAt(i));
        EXPECT_EQ(p["Device"][0]["Marker"].asInt(), 1);
        ids.insert(store.identifierAt(i));
        EXPECT_EQ(list()["profilelist"][i]["profileislink"].asInt(), 0);
        EXPECT_EQ(list()["profilelist"][i]["profilelinkmame"].asString(), "");
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(store.currentProfileId(), store.identifierAt(0));

    // A second start keeps the list and starts on the first profile again.
    store.selectProfile(2);
    CProfileStore again = openStore();
    EXPECT_EQ(again.names().size(), 3u);
    EXPECT_EQ(again.currentPosition(), 0);
}

TEST_F(ProfileStoreTest, NamingRules)
{
    CProfileStore store = openStore();
    ASSERT_EQ(store.renameProfile("Game"), CProfileStore::RENAME_DONE);
    store.selectProfile(1);
    // A name that differs only in case from the profile's own old name is accepted; the clash
    // check concerns other profiles.
    ASSERT_EQ(store.renameProfile("Profile2"), CProfileStore::RENAME_DONE);
    store.selectProfile(2);
    ASSERT_EQ(store.renameProfile("x"), CProfileStore::RENAME_DONE);
    ASSERT_TRUE(store.createProfile());  // "profile1" is free again; Profile2 is taken ignoring case
    store.selectProfile(0);
    ASSERT_TRUE(store.copyProfile());
    // Position 0 is still selected, so the source is Game again. Game copy is taken by now, and
    // the suffix is added a second time.
    ASSERT_TRUE(store.copyProfile());
    EXPECT_EQ(names(), (std::vector<std::string>{"Game", "Profile2", "x", "profile1", "Game copy", "Game copy copy"}));
    // The copy carries the current profile's settings under its own name and identifier.
    const Json::Value copy = readJsonFile(store.profilePathAt(4));
    EXPECT_EQ(copy["profilename"].asString(), "Game copy");
    EXPECT_EQ(copy["profileUUID"].asString(), store.identifierAt(4));
    EXPECT_EQ(copy["Device"][0]["Marker"].asInt(), 1);
    EXPECT_EQ(store.currentPosition(), 0);  // create and copy leave the selection alone
}

TEST_F(ProfileStoreTest, ImportingTheSameFileThreeTimes)
{
    CProfileStore store = openStore();
    const fs::path game = importFile("Game.json", R"({"profilename":"Other","profileUUID":"x","Device":[{"M":5}]})");
    // The new name comes from the file name and not from the Other inside it. The second import
    // finds Game taken and becomes Game(1); the third finds that taken too and appends (2) to it,
    // giving Game(1)(2).
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.importProfile(game)) << store.lastError();
    EXPECT_EQ(names(), (std::vector<std::string>{"profile1", "profile2", "profile3", "Game", "Game(1)", "Game(1)(2)"}));
    const Json::Value imported = readJsonFile(store.profilePathAt(5));
    EXPECT_EQ(imported["profilename"].asString(), "Game(1)(2)");
    EXPECT_EQ(imported["profileUUID"].asString(), store.identifierAt(5));
    EXPECT_EQ(imported["Device"][0]["M"].asInt(), 5);
}

TEST_F(ProfileStoreTest, RejectedImportsChangeNothing)
{
    CProfileStore store = openStore();
    // The list text and the number of files are recorded so that a rejected import which left a
    // trace in either would show.
    const std::string before = readWholeFile(folder / "ProfileList.ini").value_or("");
    const size_t filesBefore = size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"not json at all", "not a JSON file"},
        {"[1,2]", "not a JSON object"},
        {R"({"profileUUID":"x"})", "\"profilename\""},
        {R"({"profilename":"x"})", "\"profileUUID\""},
        {R"({"profilename":"x","profileUUID":"y","Device":{"a":1}})", "\"Device\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(store.importProfile(importFile("Bad.json", c.text)));
        EXPECT_NE(store.lastError().find(c.why), std::string::npos) << store.lastError();
    }
    EXPECT_FALSE(store.importProfile(dir / "missing.json"));
    EXPECT_FALSE(store.importProfile(dir));  // a folder
    {
        std::ofstream big(dir / "import" / "Huge.json", std::ios::binary);
        // Seeking to one byte before 33 MiB and writing a single byte gives a file of that exact
        // size without filling it. The enclosing block closes the stream so that the size is final
        // before the import.
        big.seekp((33 << 20) - 1);
        big.put('}');
    }
    EXPECT_FALSE(store.importProfile(dir / "import" / "Huge.json"));
    EXPECT_NE(store.lastError().find("too large"), std::string::npos);
    EXPECT_EQ(readWholeFile(folder / "ProfileList.ini").value_or(""), before);
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), filesBefore);
    EXPECT_EQ(store.names().size(), 3u);
}

TEST_F(ProfileStoreTest, DeleteRemovesTheFileAndSelectsTheNeighbour)
{
    CProfileStore store = openStore();
    // The path is taken before the deletion, because afterwards position 0 belongs to profile2.
    const fs::path first = store.profilePathAt(0);
    ASSERT_TRUE(store.deleteProfile());
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(names(), (std::vector<std::string>{"profile2", "profile3"}));
    EXPECT_EQ(list()["profileselect"].asInt(), 0);
    store.selectProfile(1);
    // This removes the last entry of the list, so position 1 no longer exists and the selection
    // drops to 0.
    ASSERT_TRUE(store.deleteProfile());
    EXPECT_EQ(store.currentPosition(), 0);
    EXPECT_FALSE(store.deleteProfile());  // the last profile stays
    EXPECT_EQ(names(), (std::vector<std::string>{"profile2"}));
}

TEST_F(ProfileStoreTest, RenameResults)
{
    CProfileStore store = openStore();
    struct Case {
        const char* name;
        int result;
    };
    // Blank names give 2, a name held by another profile gives 0 even in other case, and 1 means
    // done. Keeping the own name profile1 also gives 1. Main comes last, as the checks after the
    // loop expect it.
    for (const Case c : {Case{"  ", 2}, Case{"", 2}, Case{"PROFILE2", 0}, Case{"profile1", 1}, Case{"Main", 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.renameProfile(c.name), c.result);
    }
    EXPECT_EQ(names()[0], "Main");
    EXPECT_EQ(readJsonFile(store.profilePathAt(0))["profilename"].asString(), "Main");
    // A rename leaves the identifier alone, so the file is still named after it.
    EXPECT_EQ(fs::path(store.profilePathAt(0)).stem().string(), store.identifierAt(0));
}

TEST_F(ProfileStoreTest, CreateStopsAtFiftyWhileCopyAndImportGoOn)
{
    CProfileStore store = openStore();
    while (store.names().size() < 50) ASSERT_TRUE(store.createProfile());
    EXPECT_FALSE(store.createProfile());
    EXPECT_FALSE(store.lastError().empty());
    EXPECT_TRUE(store.copyProfile());
    EXPECT_TRUE(store.importProfile(importFile("More.json", R"({"profilename":"a","profileUUID":"b"})")));
    EXPECT_EQ(store.profileCount(), 52);
    std::set<std::string> ids;
    for (int i = 0; i < 52; ++i) ids.insert(store.identifierAt(i));
    // The profiles are made in quick succession, so this also shows that identifiers stay distinct
    // when created at nearly the same moment.
    EXPECT_EQ(ids.size(), 52u);
}

TEST_F(ProfileStoreTest, ResetRewritesOnlyTheFirstThree)
{
    CProfileStore store = openStore();
    store.deleteProfile();
    // Two profiles left; give each a change the reset must undo.
    for (int i = 0; i < 2; ++i) {
        Json::Value p = readJsonFile(store.profilePathAt(i));
        p["Device"][0]["Marker"] = 99;
        writeJsonFile(store.profilePathAt(i), p);
    }
    ASSERT_TRUE(store.resetProfiles());
    for (int i = 0; i < 2; ++i) {
        const Json::Value p = readJsonFile(store.profilePathAt(i));
        EXPECT_EQ(p["Device"][0]["Marker"].asInt(), 1);
        // The template's name t is not taken over: a reset profile keeps the name it has in the
        // list.
        EXPECT_EQ(p["profilename"].asString(), store.names()[size_t(i)]);
    }
    // The reset does not fill the list up to three again.
    EXPECT_EQ(store.profileCount(), 2);

    // Two more make four, so position 3 is the first one outside the reset's reach.
    for (int i = 0; i < 2; ++i) store.createProfile();
    Json::Value fourth = readJsonFile(store.profilePathAt(3));
    fourth["Device"][0]["Marker"] = 99;
    writeJsonFile(store.profilePathAt(3), fourth);
    store.resetProfiles();
    EXPECT_EQ(readJsonFile(store.profilePathAt(3))["Device"][0]["Marker"].asInt(), 99);
}

TEST_F(ProfileStoreTest, HeadsetResetKeepsCustomEqualiser)
{
    CProfileStore store = openStore(7);
    Json::Value p = readJsonFile(store.profilePathAt(0));
    p["Device"][0]["CustomEQNameInfo"][0]["Name"] = "Mine";
    // The template has no CustomEQHzValueInfo, so finding the 4 after the reset means it was
    // carried over from the old profile. The name Mine likewise differs from the template's.
    p["Device"][0]["CustomEQHzValueInfo"][0][0]["value"] = 4;
    p["Device"][0]["Marker"] = 99;
    writeJsonFile(store.profilePathAt(0), p);
    store.resetProfiles();
    const Json::Value r = readJsonFile(store.profilePathAt(0));
    EXPECT_EQ(r["Device"][0]["Marker"].asInt(), 1);
    EXPECT_EQ(r["Device"][0]["CustomEQNameInfo"][0]["Name"].asString(), "Mine");
    EXPECT_EQ(r["Device"][0]["CustomEQHzValueInfo"][0][0]["value"].asInt(), 4);
}

TEST_F(ProfileStoreTest, ExportWritesTheCurrentProfileOrSaysWhy)
{
    CProfileStore store = openStore();
    store.selectProfile(1);
    ASSERT_TRUE(store.exportProfile(dir / "out.json"));
    EXPECT_EQ(readJsonFile(dir / "out.json"), readJsonFile(store.profilePathAt(1)));
    EXPECT_FALSE(store.exportProfile(dir / "no_such_folder" / "out.json"));
    // Without its file the selected profile has nothing to export, and no output file may be left
    // behind.
    fs::remove(store.profilePathAt(1));
    EXPECT_FALSE(store.exportProfile(dir / "out2.json"));
    EXPECT_FALSE(fs::exists(dir / "out2.json"));
}

TEST_F(ProfileStoreTest, DamagedListIsRebuiltFromTheProfileFiles)
{
    std::vector<std::string> ids;
    {
        CProfileStore store = openStore();
        store.renameProfile("Main");
        ASSERT_TRUE(store.importProfile(importFile("Game.json", R"({"profilename":"a","profileUUID":"b"})")));
        for (int i = 0; i < 4; ++i) ids.push_back(store.identifierAt(i));
    }
    // The four texts are a cut-off document, a wrong top-level type, a wrong type for profilelist
    // and a list with no entries. The last three parse as JSON and still count as damaged.
    for (const char* damage : {"{\"profilelist\": [", "[]", "{\"profilelist\":{}}", "{\"profilelist\":[]}"}) {
        SCOPED_TRACE(damage);
        writeFileAtomic(folder / "ProfileList.ini", damage);
        CProfileStore store = openStore();
        EXPECT_TRUE(store.wasRebuilt());
        // Names come from the profile files, so the renamed Main survives the loss of the list,
        // and the order is the same as before.
        EXPECT_EQ(names(), (std::vector<std::string>{"Main", "profile2", "profile3", "Game"}));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(store.identifierAt(i), ids[size_t(i)]);
        EXPECT_TRUE(fs::exists(folder / "ProfileList.ini.bad"));
    }
    // Two damaged lists in a row keep both backups.
    EXPECT_GE(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4 + 1 + 2);
}

TEST_F(ProfileStoreTest, RebuildGivesUniqueNonBlankNames)
{
    fs::create_directories(folder);
    writeText("Corin/2024_01_01_00_00_00_001.Json",
              R"({"profilename":"Game","profileUUID":"2024_01_01_00_00_00_001"})");
    writeText("Corin/2024_01_01_00_00_00_002.Json",
              R"({"profilename":"GAME","profileUUID":"2024_01_01_00_00_00_002"})");
    writeText("Corin/2024_01_01_00_00_00_003.Json", R"({"profilename":" ","profileUUID":"2024_01_01_00_00_00_003"})");
    // The identifier inside does not match the file name, so this file is left out of the rebuilt
    // list.
    writeText("Corin/mismatch.Json", R"({"profilename":"x","profileUUID":"other"})");
    writeText("Corin/ProfileList.ini", "garbage");
    CProfileStore store = openStore();
    // GAME clashes with Game when case is ignored and gets a number, while the blank name is
    // replaced by a free standard name.
    EXPECT_EQ(names(), (std::vector<std::string>{"Game", "GAME(1)", "profile1"}));
    EXPECT_EQ(readJsonFile(store.profilePathAt(1))["profilename"].asString(), "GAME(1)");
}

TEST_F(ProfileStoreTest, IdentifiersThatAreNotPlainNamesAreNeverUsedAsPaths)
{
    fs::create_directories(folder);
    // The file lies one level above the store's folder, just where ../victim followed by .Json
    // would lead.
    const fs::path victim = writeText("victim.Json", "{}");
    const std::string hostile = R"({"profilelist":[{"profilename":"a","profileUUID":"../victim"},
        {"profilename":"b","profileUUID":"/tmp/x"},{"profilename":"c","profileUUID":"ok"}],"profileselect":0})";
    writeText("Corin/ok.Json", R"({"profilename":"c","profileUUID":"ok"})");
    writeText("Corin/ProfileList.ini", hostile);
    CProfileStore store = openStore();
    // Opening drops the entries whose identifier names no file of the folder.
    EXPECT_EQ(names(), std::vector<std::string>{"c"});
    EXPECT_EQ(readWholeFile(victim).value_or(""), "{}");
    // Another writer puts them back while the store is open.
    writeText("Corin/ProfileList.ini", hostile);
    // An empty path stands for an identifier that cannot be used as a file name. Position 2 still
    // works, so the entries are judged one by one.
    EXPECT_TRUE(store.profilePathAt(0).empty());
    EXPECT_TRUE(store.profilePathAt(1).empty());
    EXPECT_EQ(store.profilePathAt(2), folder / "ok.Json");
    // Selecting such an entry succeeds although it yields no identifier, and the calls below must
    // cope with that.
    EXPECT_TRUE(store.selectProfile(0));
    EXPECT_TRUE(store.currentProfileId().empty());
    store.renameProfile("renamed");
    store.resetProfiles();
    EXPECT_FALSE(store.exportProfile(dir / "out.json"));
    EXPECT_TRUE(store.deleteProfile());
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_EQ(readWholeFile(victim).value_or(""), "{}");
}

TEST_F(ProfileStoreTest, MissingTemplateGivesProfilesWithoutSettings)
{
    CProfileStore store(folder, dir / "absent.Json", 1);
    store.initialiseStore();
    ASSERT_EQ(store.names().size(), 3u);
    const Json::Value p = readJsonFile(store.profilePathAt(0));
    EXPECT_EQ(p["profilename"].asString(), "profile1");
    // Device comes from the template alone, so without one the profile has its name but no such
    // member.
    EXPECT_FALSE(p.isMember("Device"));
}

TEST_F(ProfileStoreTest, AFolderInPlaceOfTheListFileDoesNotStopTheStore)
{
    fs::create_directories(folder / "ProfileList.ini");
    CProfileStore store(folder, defaults, 1);
    store.initialiseStore();  // nothing can be listed, but nothing crashes either
    EXPECT_TRUE(fs::is_directory(folder / "ProfileList.ini"));
    // Either creation fails or the count stays at zero; both are accepted, but a profile reported
    // as created and also counted is not.
    EXPECT_FALSE(store.createProfile() && store.profileCount() > 0);
}
