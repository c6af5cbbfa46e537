/*
 * Tests the recoil pattern files: one JSON document per gun whose "Events" list holds six actions
 * for each of 30 bullets. Most tests save or damage a file in the gun folder, then look at it
 * through showBullet, as raw text or as parsed JSON. A second folder plays the factory defaults
 * that reset and page start copy from. The rest cover the checks on import, the conversion between
 * signed moves and stored settings, and the byte block built from all four guns.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "recoil/shootpattern.h"

namespace fs = std::filesystem;

class ShootPatternTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process number and test name keep runs side by side apart. Both folders sit under one
        // root, so TearDown removes everything at once, including files a test puts beside them.
        root = fs::temp_directory_path() / ("kestrune_recoil_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder = root / "Mouse";
        defaults = root / "DefaultData";
        fs::create_directories(folder);
        fs::create_directories(defaults);
    }
    void TearDown() override { fs::remove_all(root); }

    // A failed ASSERT returns only from this helper. The test itself goes on, with the failure
    // recorded.
    void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(writeFileAtomic(p, text)); }
    // An absent file reads as a marker, so it cannot pass for an empty one.
    std::string read(const fs::path& p) { return readWholeFile(p).value_or("<missing>"); }
    void writeFactory(int gun, const BulletSettings& every)
    {
        ASSERT_TRUE(writeJsonFile(patternFilePath(defaults, gun), makePatternDocument(every)));
    }

    fs::path root, folder, defaults;
};

TEST_F(ShootPatternTest, SavingABulletWritesItsSixActionsAndNothingElse)
{
    // Every bullet starts with the same settings, so any bullet that differs later was changed by
    // the save.
    Json::Value doc = makePatternDocument({false, 1, false, 2, 60});
    // A member the program does not know must survive a save.
    doc["Comment"] = "mine";
    ASSERT_TRUE(writeJsonFile(patternFilePath(folder, 1), doc));

    // Bullet 3, counted from 0, owns events 18 to 23. The first flag set to true becomes "down" on
    // the first move, and the false one "up" on the second. The delay of 90 goes on the second
    // move, while the first keeps a fixed 5.
    ASSERT_TRUE(saveBullet(folder, 1, 3, BulletSettings{true, 12, false, 7, 90}));
    Json::Value saved = readJsonFile(patternFilePath(folder, 1));
    const char* expected[] = {
        R"({"Action":"down","Button":1,"Delay":10,"Type":1})", R"({"Action":"up","Button":1,"Delay":0,"Type":1})",
        R"({"Action":"down","Button":12,"Delay":5,"Type":4})", R"({"Action":"up","Button":7,"Delay":90,"Type":5})",
        R"({"Action":"down","Button":0,"Delay":0,"Type":4})",  R"({"Action":"up","Button":0,"Delay":0,"Type":5})",
    };
    for (int i = 0; i < 6; ++i) {
        Json::Value want;
        ASSERT_TRUE(parseJsonText(expected[i], want));
        EXPECT_EQ(saved["Events"][18 + i], want) << "event " << 18 + i;
    }
    // 17 and 24 are the direct neighbours of the bullet written, 0 and 179 the ends of the list.
    for (int i : {0, 17, 24, 179}) EXPECT_EQ(saved["Events"][i], doc["Events"][i]) << i;
    EXPECT_EQ(saved["Events"].size(), 180u);
    EXPECT_EQ(saved["Comment"].asString(), "mine");
    // showBullet returns an optional, and an empty one never equals a value, so this also checks
    // that the bullet was read.
    EXPECT_EQ(showBullet(folder, 1, 3), (BulletSettings{true, 12, false, 7, 90}));
    EXPECT_EQ(showBullet(folder, 1, 4), (BulletSettings{false, 1, false, 2, 60}));
}

TEST_F(ShootPatternTest, ShowsDirectionsFromTheMoveActions)
{
    Json::Value doc = makePatternDocument();
    // Events 2 and 3 are the two moves of bullet 0. Their Action gives the direction and their
    // Button the distance.
    doc["Events"][2]["Action"] = "down";
    doc["Events"][2]["Button"] = 3;
    doc["Events"][3]["Action"] = "up";
    doc["Events"][3]["Button"] = 9;
    doc["Events"][3]["Delay"] = "75";  // text delays of hand-made files still read
    ASSERT_TRUE(writeJsonFile(patternFilePath(folder, 0), doc));
    EXPECT_EQ(showBullet(folder, 0, 0), (BulletSettings{true, 3, false, 9, 75}));
    // Only the action changes, so the direction must come from it and not from the distance.
    doc["Events"][3]["Action"] = "down";
    ASSERT_TRUE(writeJsonFile(patternFilePath(folder, 0), doc));
    EXPECT_TRUE(showBullet(folder, 0, 0)->yUp);
}

TEST_F(ShootPatternTest, OutOfRangeGunsAndBulletsClamp)
{
    EXPECT_EQ(patternFilePath(folder, 7), folder / "ShootData_3.Shoot");
    EXPECT_EQ(patternFilePath(folder, -2), folder / "ShootData_0.Shoot");
    // Bullets run from 0 to 29, so 30 lands on the last and -1 on the first. The gun has no file
    // yet, so the first save must also create it.
    ASSERT_TRUE(saveBullet(folder, 2, 30, BulletSettings{false, 5, true, 5, 5}));
    ASSERT_TRUE(saveBullet(folder, 2, -1, BulletSettings{true, 1, true, 1, 1}));
    EXPECT_EQ(showBullet(folder, 2, 29), (BulletSettings{false, 5, true, 5, 5}));
    EXPECT_EQ(showBullet(folder, 2, 0), (BulletSettings{true, 1, true, 1, 1}));
}

TEST_F(ShootPatternTest, ValuesAreKeptToWhatTheMouseCanCarry)
{
    // A distance has to fit one byte and a delay two, as in the block sent to the mouse: 300
    // becomes 255, -4 becomes 0 and 70000 becomes 65535.
    ASSERT_TRUE(saveBullet(folder, 0, 0, BulletSettings{false, 300, false, -4, 70000}));
    EXPECT_EQ(showBullet(folder, 0, 0), (BulletSettings{false, 255, false, 0, 65535}));
}

TEST_F(ShootPatternTest, BrokenFilesNeverCrashAndSavingRebuildsThem)
{
    for (const char* bad : {"", "garbage", "[]", R"({"Events":{}})", R"({"Events":[1,2,3]})", R"({"Events":[]})"}) {
        write(patternFilePath(folder, 0), bad);
        auto shown = showBullet(folder, 0, 5);
        // Either answer is accepted for a damaged file, no bullet or one of zeros, but no other
        // values.
        if (shown) {
            EXPECT_EQ(*shown, BulletSettings{}) << bad;  // missing actions read as zeros
        }
        ASSERT_TRUE(saveBullet(folder, 0, 2, BulletSettings{true, 4, true, 4, 40})) << bad;
        Json::Value doc = readJsonFile(patternFilePath(folder, 0));
        ASSERT_TRUE(doc["Events"].isArray()) << bad;
        // A file that was no pattern at all starts again as a whole one; a short list grows to the bullet.
        const bool shortList = std::string(bad).rfind(R"({"Events":[)", 0) == 0;
        // Bullet 2 ends at event 17, so a list that was too short grows to 18 entries. The numbers
        // in [1,2,3] must be replaced by objects on the way.
        EXPECT_EQ(doc["Events"].size(), shortList ? 18u : 180u) << bad;
        for (const Json::Value& e : doc["Events"]) EXPECT_TRUE(e.isObject()) << bad;
        EXPECT_EQ(showBullet(folder, 0, 2), (BulletSettings{true, 4, true, 4, 40})) << bad;
    }
    EXPECT_FALSE(showBullet(folder, 3, 0).has_value());  // no file
}

TEST_F(ShootPatternTest, ResetCopiesTheFactoryFileButNeverLeavesAnEmptyOne)
{
    writeFactory(2, {false, 0, false, 3, 100});
    ASSERT_TRUE(saveBullet(folder, 2, 0, BulletSettings{true, 9, true, 9, 9}));
    ASSERT_TRUE(resetGun(folder, defaults, 2));
    // Compared as text, so the reset file must match the factory one byte for byte and the edit is
    // gone.
    EXPECT_EQ(read(patternFilePath(folder, 2)), read(patternFilePath(defaults, 2)));

    ASSERT_TRUE(saveBullet(folder, 1, 0, BulletSettings{true, 9, true, 9, 9}));
    const std::string before = read(patternFilePath(folder, 1));
    EXPECT_FALSE(resetGun(folder, defaults, 1));  // no factory file
    write(patternFilePath(defaults, 1), "{ broken");
    EXPECT_FALSE(resetGun(folder, defaults, 1));
    // Both refusals, for an absent and for a broken factory file, must leave the user's pattern as
    // it was.
    EXPECT_EQ(read(patternFilePath(folder, 1)), before);
}

TEST_F(ShootPatternTest, PageStartReplacesOnlyMissingOrBrokenFiles)
{
    // Each gun gets its own situation: 0 has a good file, 1 has none, 2 has a broken one, and 3
    // has neither a file nor a factory copy.
    for (int g = 0; g < 4; ++g) writeFactory(g, {false, 0, false, 2, 80});
    ASSERT_TRUE(saveBullet(folder, 0, 0, BulletSettings{true, 1, true, 1, 1}));
    const std::string kept = read(patternFilePath(folder, 0));
    write(patternFilePath(folder, 2), "not json");
    fs::remove(patternFilePath(defaults, 3));

    // The result lists the guns whose files were replaced, in ascending order.
    EXPECT_EQ(preparePatternFiles(folder, defaults), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(read(patternFilePath(folder, 0)), kept);
    EXPECT_EQ(read(patternFilePath(folder, 1)), read(patternFilePath(defaults, 1)));
    EXPECT_EQ(read(patternFilePath(folder, 2)), read(patternFilePath(defaults, 2)));
    auto still = readPatternFile(folder, 3);  // no factory file: still bullets
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ((*still)["Events"].size(), 180u);
    // A second call finds four readable files and replaces nothing, so gun 3 was really written to
    // disk.
    EXPECT_TRUE(preparePatternFiles(folder, defaults).empty());
}

TEST_F(ShootPatternTest, ImportChecksTheFileAndExportCopiesIt)
{
    ASSERT_TRUE(saveBullet(folder, 0, 0, BulletSettings{true, 1, true, 1, 1}));
    ASSERT_TRUE(saveBullet(folder, 1, 0, BulletSettings{true, 2, true, 2, 2}));
    const std::string gun1 = read(patternFilePath(folder, 1));

    std::string error;
    write(root / "bad.shoot", "<xml/>");
    EXPECT_FALSE(importPattern(folder, 0, root / "bad.shoot", &error));
    EXPECT_NE(error.find("JSON"), std::string::npos) << error;
    // Valid JSON without a list of events is refused as well.
    write(root / "bad.shoot", R"({"Name":"no events"})");
    EXPECT_FALSE(importPattern(folder, 0, root / "bad.shoot", &error));
    EXPECT_FALSE(importPattern(folder, 0, root / "missing.shoot", &error));
    // Three refused imports later, gun 0 still has its own bullet.
    EXPECT_EQ(showBullet(folder, 0, 0), (BulletSettings{true, 1, true, 1, 1}));

    ASSERT_TRUE(exportPattern(folder, 1, root / "out.shoot"));
    EXPECT_EQ(read(root / "out.shoot"), gun1);
    ASSERT_TRUE(importPattern(folder, 0, root / "out.shoot"));
    EXPECT_EQ(read(patternFilePath(folder, 0)), gun1);
    EXPECT_EQ(read(patternFilePath(folder, 1)), gun1);  // only the chosen gun changes
    // Gun 3 was never saved, so there is nothing to export.
    EXPECT_FALSE(exportPattern(folder, 3, root / "none.shoot"));
}

TEST_F(ShootPatternTest, RecoilBlockHoldsTheFourGuns)
{
    for (int g = 0; g < 3; ++g) ASSERT_TRUE(writeJsonFile(patternFilePath(folder, g), makePatternDocument()));
    ASSERT_TRUE(saveBullet(folder, 0, 0, BulletSettings{true, 12, false, 7, 300}));
    write(patternFilePath(folder, 3), "broken");

    auto blob = buildRecoilBlob(folder);
    ASSERT_TRUE(blob.has_value());
    // 16 bytes of header, then 2 bytes of offset and 4 of record head per gun, then 4 bytes for
    // each of the 180 actions of the three readable guns: 16 + 24 + 2160 = 2200.
    const size_t total = 16 + 4 * 6 + 4 * 3 * 180;
    ASSERT_EQ(blob->size(), total);
    EXPECT_EQ((*blob)[0], 0xAA);
    EXPECT_EQ((*blob)[1], 0x55);
    // Numbers of two bytes are stored low byte first.
    EXPECT_EQ((*blob)[2] | ((*blob)[3] << 8), int(total));
    EXPECT_EQ((*blob)[4], 4);
    // The offset table starts at byte 16 with 2 bytes per gun, so the first record begins at 16 +
    // 8 = 24.
    const int first = (*blob)[16] | ((*blob)[17] << 8);
    EXPECT_EQ(first, 24);
    EXPECT_EQ((*blob)[first] | ((*blob)[first + 1] << 8), 180);
    const std::vector<uint8_t> bullet0(blob->begin() + first + 4, blob->begin() + first + 4 + 16);
    // Each action is delay low, delay high, type and button, with 0x80 added to the type for
    // "down". The last one is 300 = 0x012C, stored as 0x2C 0x01, then type 5 for "up" and a
    // distance of 7.
    EXPECT_EQ(bullet0, (std::vector<uint8_t>{10, 0, 0x81, 1, 0, 0, 0x01, 1, 5, 0, 0x84, 12, 0x2C, 0x01, 0x05, 7}));
    // Gun 3 has its offset at 16 + 2 * 3 = 22. Its record is only the head of 4 bytes with a count
    // of 0, so it starts 4 bytes before the end.
    const int fourth = (*blob)[22] | ((*blob)[23] << 8);
    EXPECT_EQ(fourth, int(total) - 4);  // the broken gun is an empty record
    EXPECT_EQ((*blob)[fourth], 0);

    Json::Value huge[4];
    huge[0]["Events"] = Json::Value(Json::arrayValue);
    // 17000 actions of 4 bytes are 68000 bytes, more than an offset or length of two bytes can
    // express, so the build must refuse instead of wrapping round.
    for (int i = 0; i < 17000; ++i) huge[0]["Events"].append(Json::Value(Json::objectValue));
    EXPECT_FALSE(buildRecoilBlob(huge).has_value());
}

TEST_F(ShootPatternTest, AnImportMustBeAWholePatternWithinRange)
{
    const Json::Value whole = makePatternDocument({true, 3, false, 4, 70});
    // Each case spoils one thing in a whole pattern. Import is stricter than reading: a number
    // given as text is refused here, although showBullet accepts a text delay. 174 actions are 29
    // full bullets, so a list that merely divides by six is not enough. Type 5 at event 2 is a
    // legal type in the wrong place, as it belongs to the second move.
    struct Case {
        const char* what;
        std::function<void(Json::Value&)> damage;
        const char* why;  // part of the reason given
    } cases[] = {
        {"a whole pattern", [](Json::Value&) {}, nullptr},
        {"too few actions", [](Json::Value& d) { d["Events"].resize(174); }, "174 actions"},
        {"an action that is not an object", [](Json::Value& d) { d["Events"][7] = 5; }, "action 7"},
        {"a missing member", [](Json::Value& d) { d["Events"][8].removeMember("Delay"); }, "\"Delay\""},
        {"a text where a number belongs", [](Json::Value& d) { d["Events"][8]["Button"] = "12"; }, "\"Button\""},
        {"an unknown action", [](Json::Value& d) { d["Events"][0]["Action"] = "press"; }, "\"Action\""},
        {"a move of the wrong kind", [](Json::Value& d) { d["Events"][2]["Type"] = 5; }, "\"Type\""},
        {"a move beyond one byte", [](Json::Value& d) { d["Events"][3]["Button"] = 256; }, "0..255"},
        {"a negative move", [](Json::Value& d) { d["Events"][2]["Button"] = -1; }, "0..255"},
        {"a wait beyond 65535", [](Json::Value& d) { d["Events"][3]["Delay"] = 70000; }, "0..65535"},
        {"no list", [](Json::Value& d) { d.removeMember("Events"); }, "\"Events\""},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so damage from one case does not reach the next.
        Json::Value doc = whole;
        c.damage(doc);
        std::string why;
        EXPECT_EQ(checkPatternDocument(doc, &why), c.why == nullptr) << c.what;
        if (c.why) {
            // The reason must name the member, action or range at fault, not just say that the
            // file is bad.
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }

        // Importing it changes nothing unless it is whole.
        ASSERT_TRUE(writeJsonFile(patternFilePath(folder, 2), makePatternDocument()));
        const std::string before = read(patternFilePath(folder, 2));
        write(root / "in.shoot", doc.toStyledString());
        EXPECT_EQ(importPattern(folder, 2, root / "in.shoot"), c.why == nullptr) << c.what;
        if (c.why) {
            EXPECT_EQ(read(patternFilePath(folder, 2)), before) << c.what;
        }
    }
}

TEST_F(ShootPatternTest, EditorFieldsAndSignedMovesKeepToTheMousesRange)
{
    const struct {
        const char* text;
        int maximum;
        int value;
    } fields[] = {{"12", 255, 12},
                  {"300", 255, 255},
                  {"-4", 255, 0},
                  {"", 255, 0},
                  {"x7", 255, 0},
                  {"7x", 255, 7},
                  {"99999999999", 65535, 65535},
                  {" 42", 65535, 42}};
    // Leading blanks are skipped, reading stops at the first character that is no digit, and no
    // digits at all give 0. 99999999999 does not fit 32 bits and must end at the maximum, not
    // wrap.
    for (const auto& f : fields) EXPECT_EQ(bulletFieldValue(f.text, f.maximum), f.value) << '"' << f.text << '"';

    // A negative move becomes a direction flag and a positive distance. In the next line the
    // distance is cut to 255 after the sign is taken, and a negative delay becomes 0.
    EXPECT_EQ(bulletFromMove(-12, 7, 90), (BulletSettings{true, 12, false, 7, 90}));
    EXPECT_EQ(bulletFromMove(300, -300, -1), (BulletSettings{false, 255, true, 255, 0}));
    // Back again: the flag restores the sign.
    const BulletSettings b = bulletFromMove(-5, -6, 1);
    EXPECT_EQ(bulletDx(b), -5);
    EXPECT_EQ(bulletDy(b), -6);

    Json::Value doc = makePatternDocument({false, 2, true, 1, 10});
    const auto path = patternPath(doc);
    // One point per bullet, each the sum of the moves so far. The first point is already after
    // bullet 0, and the last is 30 * (2, -1) = (60, -30).
    ASSERT_EQ(path.size(), 30u);
    EXPECT_EQ(path[0].x, 2);
    EXPECT_EQ(path[0].y, -1);
    EXPECT_EQ(path[29].x, 60);
    EXPECT_EQ(path[29].y, -30);
}
