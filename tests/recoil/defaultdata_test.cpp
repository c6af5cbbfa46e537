// The default data shipped with the program: every file parses and holds what its readers need.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "profiles/jsonfile.h"
#include "recoil/shootpattern.h"

namespace fs = std::filesystem;

namespace {

fs::path defaultData()
{
    // The folder comes from a path fixed at build time, so the working directory of the test run
    // does not matter.
    return fs::path(KESTRUNE_SOURCE_DIR) / "data" / "DefaultData";
}

Json::Value load(const char* name)
{
    Json::Value doc = readJsonFile(defaultData() / name);
    EXPECT_TRUE(doc.isObject()) << name;
    return doc;
}

}  // namespace

TEST(DefaultData, FactoryRecoilPatternsAreWholePatterns)
{
    for (int gun = 0; gun < RecoilLimits::Guns; ++gun) {
        auto doc = readPatternFile(defaultData(), gun);
        ASSERT_TRUE(doc.has_value()) << gun;
        const Json::Value& events = (*doc)["Events"];
        // 30 bullets of 6 actions each: bullet b owns events 6b to 6b + 5.
        ASSERT_EQ(events.size(), 180u) << gun;
        for (int b = 0; b < RecoilLimits::BulletsPerGun; ++b) {
            const BulletSettings s = bulletFromDocument(*doc, b);
            // Rebuilding the bullet from what the editor shows must give the file's own actions.
            Json::Value rebuilt = *doc;
            // The settings carry only two directions, two distances and a delay. Comparing the
            // whole document therefore also proves that the fixed actions in the file are the ones
            // the writer produces, and that no other bullet is touched.
            setBulletInDocument(rebuilt, b, s);
            EXPECT_EQ(rebuilt, *doc) << "gun " << gun << " bullet " << b;
            EXPECT_GT(s.delay, 0) << "gun " << gun << " bullet " << b;
        }
    }
    // The same four files must also pack into the block for the mouse.
    EXPECT_TRUE(buildRecoilBlob(defaultData()).has_value());
}

TEST(DefaultData, LanguageListNamesItsFilesAndTheFirstStartLanguage)
{
    Json::Value doc = load("Language.config");
    const Json::Value& list = doc["Language"];
    ASSERT_TRUE(list.isArray());
    ASSERT_GE(list.size(), 2u);
    std::set<int> ids;
    std::set<std::string> files;
    for (const Json::Value& e : list) {
        for (const char* key : {"Language_name", "Language_file", "Language_text"})
            EXPECT_TRUE(e[key].isString() && !e[key].asString().empty()) << key;
        // Stops the test here, because asInt() below throws on a value that is no number.
        ASSERT_TRUE(e["Language_ID"].isInt());
        // insert() reports false for an ID already in the set, so a duplicate fails.
        EXPECT_TRUE(ids.insert(e["Language_ID"].asInt()).second);
        files.insert(e["Language_file"].asString());
    }
    // Index 0 is the Chinese language (its no-device picture and fonts are the Chinese ones); with
    // nothing stored the program looks for ID 520, which is English.
    EXPECT_EQ(list[0]["Language_file"].asString(), "lan_cn.xml");
    EXPECT_TRUE(files.count("lan_en.xml"));
    bool englishIs520 = false;
    for (const Json::Value& e : list)
        englishIs520 = englishIs520 || (e["Language_ID"].asInt() == 520 && e["Language_file"] == "lan_en.xml");
    EXPECT_TRUE(englishIs520);
}

TEST(DefaultData, SettingsFilesHoldTheirMembers)
{
    Json::Value other = load("OtherSetFile.json");
    EXPECT_TRUE(other["OtherSet"]["CloseWnd"]["IsCloseWnd"].isInt());
    EXPECT_TRUE(other["OtherSet"]["CloseWnd"]["IsShowCloseWnd"].isInt());

    // The member is copied into a value of its own, since the document returned by load() is gone
    // at the end of this statement.
    const Json::Value audio = load("AudioFile.json")["Device"]["AudioLightInfo"];
    ASSERT_TRUE(audio.isObject());
    EXPECT_TRUE(audio["nAudioStyle"].isInt());
    for (int i = 0; i < 4; ++i) {
        // Names count from 1 but levels from 0: the first style is nStyleName1 with nStyleR0,
        // nStyleG0 and nStyleB0.
        EXPECT_TRUE(audio["nStyleName" + std::to_string(i + 1)].isString());
        for (const char* c : {"nStyleR", "nStyleG", "nStyleB"}) {
            // A missing member of a const value reads as null, which fails isInt() and stops the
            // test with the member's name.
            const Json::Value& level = audio[c + std::to_string(i)];
            ASSERT_TRUE(level.isInt()) << c << i;
            EXPECT_TRUE(level.asInt() >= 0 && level.asInt() <= 9) << c << i;
        }
    }

    const Json::Value colours = load("color_option_info.config")["coloroptioninfo"];
    // regex_match needs the whole text to fit: exactly eight digits, with capital letters only.
    const std::regex hex8("[0-9A-F]{8}");
    ASSERT_EQ(colours["palletDialogcoloroption"].size(), 20u);
    ASSERT_EQ(colours["palletDialogcollectcoloroption"].size(), 20u);
    for (const Json::Value& e : colours["palletDialogcoloroption"])
        EXPECT_TRUE(std::regex_match(e["color"].asString(), hex8)) << e["color"].asString();
    for (const Json::Value& e : colours["palletDialogcollectcoloroption"]) {
        EXPECT_TRUE(std::regex_match(e["color"].asString(), hex8));
        // The flag is text. A number 0 or 1 would not compare equal to it.
        EXPECT_TRUE(e["UserData"] == "0" || e["UserData"] == "1");
    }
    EXPECT_TRUE(colours["palletDialogcoloroption_selectitem"].isInt());
    EXPECT_TRUE(colours["palletDialogcollectcoloroption_selectitem"].isInt());
}
