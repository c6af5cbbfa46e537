// Every loader of a user file, a reply or an import against deep, mistyped and damaged JSON: none
// may throw, and a damaged file the loader replaces is kept beside it.
#include <gtest/gtest.h>

#include <functional>

#include "lighting/lightfiles.h"
#include "macro/macrofiles.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/jsonfile.h"
#include "profiles/profiledata.h"
#include "profiles/profilestore.h"
#include "profiles/settingsfile.h"
#include "recoil/shootpattern.h"
#include "reliabilitytest.h"
#include "update/updatecheck.h"
#include "update/updateclient.h"

namespace fs = std::filesystem;
using reliability::deepJson;

namespace {
// Contents every loader meets: deeper than any parser stack, wrong types for every member the
// program names, and plain garbage.
const std::vector<std::pair<const char*, std::string>>& hostileTexts()
{
    // Built once and reused for every loader. The texts fall into two groups: those the parser
    // refuses, and those that parse but hold the wrong types, which only fail when a member is
    // read.
    static const std::vector<std::pair<const char*, std::string>> texts = {
        {"deep array", deepJson(5000)},
        {"deep object member", deepJson(1001, "Device")},
        {"deep but legal", deepJson(200)},
        {"string document", "\"x\""},
        {"mistyped members",
         R"({"profilelist":"x","profileselect":"x","Device":"x","MacroInfo":7,"Events":{"a":1},"OtherSet":"x",
             "LightInfo":[1],"updatelasttime":"x","Language":{"x":1},"Guid":[],"MacroName":{},"profilename":3})"},
        {"mistyped entries",
         R"({"profilelist":[1,"x",[],{"profilename":4,"profileUUID":{}}],"Device":[7,{"LightInfo":"x","KeyList":{},
             "Fn":"x"}],"MacroInfo":[1,{"Guid":3}],"Events":[1,"x",{"Delay":1e300,"Action":7,"Button":"x"}],
             "OtherSet":{"CloseWnd":{"IsCloseWnd":1e300,"IsShowCloseWnd":18446744073709551615}}})"},
        {"huge numbers",
         R"({"Device":[{"LightInfo":{"nLedmode":1e300,"nLedBright":-1e300,"nColorR":18446744073709551615}}],
             "profileselect":1e300,"device_id":1e300,"version":-1e300})"},
        {"not json", "\x01\xff{{{"},
        {"empty", ""},
    };
    return texts;
}

// One loader with the place its file belongs. Checks inside run report through EXPECT, and an
// exception reaches the test that called it.
struct Loader {
    const char* name;
    fs::path file;  // relative to the test folder
    // Runs the loader on the file; true when it behaved (each case checks its own outcome).
    std::function<void(const fs::path& dir, const fs::path& file)> run;
    bool keepsDamagedCopy;  // the loader rewrites the file, so a damaged one must be kept
};

// The stores need a default profile that is intact, so only the file under test is bad. Without
// the shipped one, a minimal profile is written to the test folder. This is repeated for each
// combination, because the folder is emptied in between.
fs::path defaultsFile(const fs::path& dir)
{
    const fs::path shipped = defaultProfileFileFor("Corin");
    if (fs::exists(shipped)) return shipped;
    writeFileAtomic(dir / "Default.Json", R"({"Device":[{"LightInfo":{}}]})");
    return dir / "Default.Json";
}

std::vector<Loader> loaders()
{
    return {
        {"profile list", "dev/ProfileList.ini",
         [](const fs::path& dir, const fs::path&) {
             // The store finds ProfileList.ini in the folder it is given, so the file argument is
             // not needed.
             CProfileStore store(dir / "dev", defaultsFile(dir), 1);
             store.initialiseStore(true);
             EXPECT_GE(store.profileCount(), 1);
             // A new profile must still be possible after the damaged list was dealt with.
             EXPECT_TRUE(store.createProfile());
         },
         true},
        {"profile file", "dev/2024_01_01_00_00_00_000.Json",
         [](const fs::path& dir, const fs::path& file) {
             CKeyboardProfiledata data;
             data.setDefaultProfilePath(defaultsFile(dir));
             // Loading alone is not enough: a mistyped member may only cause trouble when it is
             // read, so the getters that follow are called too.
             data.loadProfile(file);
             data.getLightInfo();
             data.getKeyList();
             data.getFnKeyList();
             data.getSystemStages();
             data.getLightList();
         },
         true},
        {"macro list", "dev/macro.config",
         [](const fs::path& dir, const fs::path&) {
             readMacroList(dir / "dev");
             // Adding a record writes the list again, so a damaged one has to be set aside first.
             EXPECT_TRUE(addMacroRecord(dir / "dev", "m").has_value());
         },
         true},
        {"macro file", "dev/2024_01_01_00_00_00_000.mac",
         [](const fs::path& dir, const fs::path&) { readMacroFile(dir / "dev", "2024_01_01_00_00_00_000"); }, false},
        {"light configuration", "dev/morvel_light.config",
         [](const fs::path&, const fs::path& file) {
             LightModeTable table;
             std::vector<std::string> names;
             loadLightingLists(defaultDataFolder(), file, 0, table, names);
         },
         false},
        {"imported profile", "import/Game.json",
         [](const fs::path& dir, const fs::path& file) {
             CProfileStore store(dir / "dev", defaultsFile(dir), 1);
             store.initialiseStore();
             // An import may succeed or be refused. A refusal must give a reason and leave the
             // number of profiles as it was.
             const int before = store.profileCount();
             if (!store.importProfile(file)) {
                 EXPECT_FALSE(store.lastError().empty());
                 EXPECT_EQ(store.profileCount(), before);
             }
         },
         false},
        {"AudioFile.json", "user/AudioFile.json",
         [](const fs::path&, const fs::path& file) {
             // Whatever the file holds, the caller gets an object, with the shipped file to fall
             // back on.
             const SettingsFileLoad load = loadSettingsFile(file, defaultDataFolder() / "AudioFile.json", "Device");
             EXPECT_TRUE(load.settings.isObject());
         },
         true},
        {"OtherSetFile.json", "user/OtherSetFile.json",
         [](const fs::path&, const fs::path& file) {
             const SettingsFileLoad load =
                 loadSettingsFile(file, defaultDataFolder() / "OtherSetFile.json", "OtherSet");
             EXPECT_TRUE(load.settings.isObject());
             // After loading, the file on disk must be good enough to take a single changed value.
             EXPECT_TRUE(writeSettingsValue(file, {"OtherSet", "CloseWnd", "IsCloseWnd"}, 1));
         },
         true},
        {"recoil pattern", "dev/ShootData_0.Shoot",
         [](const fs::path& dir, const fs::path&) { readPatternFile(dir / "dev", 0); }, false},
        {"update date", "user/updatetime.config",
         [](const fs::path&, const fs::path& file) { readUpdateCheckDate(file); }, false},
        {"update reply", "reply",
         [](const fs::path&, const fs::path& file) {
             // This loader takes text, so the file only carries the reply here. No bad reply may
             // be reported as a newer version.
             const UpdateResult r = parseUpdateReply(*readWholeFile(file), 0x105, true);
             EXPECT_NE(r.status, kUpdateStatusNewer);
         },
         false},
    };
}
}  // namespace

class LoaderTest : public reliability::FolderTest {};

TEST_F(LoaderTest, NoLoaderThrowsOnHostileJsonAndDamagedFilesAreKept)
{
    for (const auto& [textName, text] : hostileTexts()) {
        for (const Loader& loader : loaders()) {
            SCOPED_TRACE(std::string(loader.name) + " / " + textName);
            // Every pair of text and loader starts from an empty folder. Otherwise a ".bad" copy
            // from an earlier pair could satisfy the check below.
            fs::remove_all(dir);
            fs::create_directories(dir / "dev");
            const fs::path file = write(loader.file, text);
            Json::Value parsed;
            // Damaged means that the text does not parse. An empty file has nothing worth keeping,
            // and wrong types in valid JSON do not count here.
            const bool damaged = !text.empty() && !parseJsonText(text, parsed);
            EXPECT_NO_THROW(loader.run(dir, file));
            if (loader.keepsDamagedCopy && damaged) {
                fs::path copy = file;
                // Appends to the full name, as in ProfileList.ini.bad; the old extension stays.
                copy += ".bad";
                EXPECT_TRUE(fs::exists(copy));
                // The check above does not stop the test, so this guards against reading from an
                // empty optional.
                if (fs::exists(copy)) {
                    EXPECT_EQ(*readWholeFile(copy), text);
                }
            }
        }
    }
}

TEST_F(LoaderTest, ParserRefusesTooDeepTextWithoutThrowing)
{
    struct Case {
        int depth;
        bool accepted;
    };
    // The first three depths hold the limit from both sides. 1001 is just past the 1000 levels at
    // which jsoncpp by default throws, and 100000 shows that the refusal does not depend on the
    // size.
    for (const Case c : {Case{10, true}, Case{kJsonDepthLimit - 1, true}, Case{kJsonDepthLimit + 1, false},
                         Case{1001, false}, Case{100000, false}}) {
        Json::Value v;
        std::string why;
        bool ok = false;
        // ok starts as false, so a throw is reported here and does not leave the next check with
        // an unset value.
        EXPECT_NO_THROW(ok = parseJsonText(deepJson(c.depth), v, &why)) << c.depth;
        EXPECT_EQ(ok, c.accepted) << c.depth;
        if (!ok) {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST_F(LoaderTest, MistypedSettingsMemberIsReplacedWithTheOldFileKeptAndOtherMembersKept)
{
    // This text parses, but "OtherSet" is no object. The loader takes that member from the
    // defaults, leaves "Mine" alone and still keeps the old file.
    const fs::path file = write("user/OtherSetFile.json", R"({"OtherSet":"x","Mine":{"a":1}})");
    const SettingsFileLoad load = loadSettingsFile(file, defaultDataFolder() / "OtherSetFile.json", "OtherSet");
    ASSERT_TRUE(load.settings.isObject());
    EXPECT_TRUE(load.settings.isMember("CloseWnd"));
    EXPECT_FALSE(load.problem.empty());
    // The copy is found through the path the loader reports.
    EXPECT_EQ(*readWholeFile(load.damagedCopy), R"({"OtherSet":"x","Mine":{"a":1}})");
    // Read again from disk, since the repair must be in the file and not only in the returned
    // settings.
    const Json::Value now = readJsonFile(file);
    EXPECT_EQ(now["Mine"]["a"].asInt(), 1);
    EXPECT_TRUE(now["OtherSet"].isObject());

    // Unknown members inside the settings survive a change of one value.
    write("user/AudioFile.json", R"({"Device":{"AudioLightInfo":{"nAudioStyle":2},"Extra":5},"Top":true})");
    // The list names the members from the outside in, and only the value at its end may change.
    ASSERT_TRUE(writeSettingsValue(dir / "user/AudioFile.json", {"Device", "AudioLightInfo", "nAudioStyle"}, 3));
    const Json::Value audio = readJsonFile(dir / "user/AudioFile.json");
    EXPECT_EQ(audio["Device"]["AudioLightInfo"]["nAudioStyle"].asInt(), 3);
    EXPECT_EQ(audio["Device"]["Extra"].asInt(), 5);
    EXPECT_TRUE(audio["Top"].asBool());
}
