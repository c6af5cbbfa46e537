// The light panel's rules without a window: the slider scale, the colour edits, the groups shown
// per device kind and mode; the colour picker's file; the music styles of "AudioFile.json".
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "lighting/audiostyles.h"
#include "lighting/colouroptions.h"
#include "lighting/lightpanelrules.h"
#include "profiles/jsonfile.h"

namespace {
// A scratch directory for one test. The process id keeps parallel runs apart, and the counter
// keeps folders within one process apart.
struct Folder {
    std::filesystem::path path;
    Folder()
    {
        static std::atomic<int> n{0};
        path = std::filesystem::temp_directory_path() /
               ("kestrune_lightpanel_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        std::filesystem::create_directories(path);
    }
    ~Folder()
    {
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // program if it escaped a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

TEST(LightPanelRules, SliderScaleSnapsToEachLevel)
{
    // Each row gives the slider position, the level it selects and the position the slider snaps
    // to. Levels sit ten apart and a halfway position goes down: 25 gives level 2, 26 gives level
    // 3. The top level is shown at the slider's maximum, 39 or 29, not at 40 or 30, and a position
    // past the maximum gives -1 for both.
    const struct {
        int position, level, shown;
    } brightness[] = {{0, 0, 0},   {5, 0, 0},   {6, 1, 10},  {15, 1, 10}, {17, 2, 20}, {25, 2, 20},
                      {26, 3, 30}, {35, 3, 30}, {36, 4, 39}, {39, 4, 39}, {40, -1, -1}},
      speed[] = {{0, 0, 0}, {12, 1, 10}, {21, 2, 20}, {26, 3, 29}, {29, 3, 29}, {30, -1, -1}};
    for (const auto& c : brightness) {
        EXPECT_EQ(brightnessForPosition(c.position).level, c.level) << c.position;
        EXPECT_EQ(brightnessForPosition(c.position).position, c.shown) << c.position;
    }
    for (const auto& c : speed) {
        EXPECT_EQ(speedForPosition(c.position).level, c.level) << c.position;
        EXPECT_EQ(speedForPosition(c.position).position, c.shown) << c.position;
    }
    // Every level is reachable with the maxima every kind uses, and shows where it snaps.
    for (int level = 0; level <= 4; ++level) {
        EXPECT_LE(brightnessPosition(level), kBrightnessSliderMax);
        // Going from level to position and back must give the same level: brightness 2 is shown at
        // 20, which selects 2 again.
        EXPECT_EQ(brightnessForPosition(brightnessPosition(level)).level, level);
    }
    for (int level = 0; level <= 3; ++level) {
        EXPECT_LE(speedPosition(level), kSpeedSliderMax);
        EXPECT_EQ(speedForPosition(speedPosition(level)).level, level);
    }
    // A level above the range is shown at the top position, so 9 lands where level 4 does.
    EXPECT_EQ(brightnessPosition(9), 39);
    EXPECT_EQ(speedPosition(7), 29);
}

TEST(LightPanelRules, ColourEditTexts)
{
    // Values above 255 are cut to 255, even one too long for a 32-bit integer, and text without a
    // number counts as 0. The shown text is rewritten from the value, so "012" becomes "12" and "
    // 40" loses its space.
    const struct {
        const char* text;
        int value;
        const char* shown;
    } cases[] = {{"0", 0, "0"},    {"17", 17, "17"}, {"255", 255, "255"},         {"300", 255, "255"},
                 {"", 0, "0"},     {"abc", 0, "0"},  {"99999999999", 255, "255"}, {"012", 12, "12"},
                 {" 40", 40, "40"}};
    for (const auto& c : cases) {
        const ComponentValue v = componentFromText(c.text);
        EXPECT_EQ(v.value, c.value) << c.text;
        EXPECT_EQ(v.shown, c.shown) << c.text;
    }
}

TEST(LightPanelRules, GroupsByKindAndMode)
{
    using S = PanelState;
    // Keyboard mode 26: the colour scheme list instead of the colour controls; speed enabled
    // but hidden.
    LightPanelLayout k26 = lightPanelLayout(1, 26);
    EXPECT_TRUE(k26.schemeShown);
    EXPECT_FALSE(k26.colourShown);
    EXPECT_FALSE(k26.colourGroupShown);
    EXPECT_FALSE(k26.customIconShown);
    EXPECT_EQ(k26.speed, S::Hidden);
    EXPECT_EQ(k26.palette, S::Disabled);
    EXPECT_FALSE(k26.sameMode);
    // Keyboard mode 21: the custom colours, no multicolour, the mark cleared.
    LightPanelLayout k21 = lightPanelLayout(9, 21);
    // Kind 9 is used here where the block above used kind 1, so the keyboard rules are checked
    // under a second kind number.
    EXPECT_TRUE(k21.customShown);
    EXPECT_EQ(k21.multicolour, S::DisabledHidden);
    EXPECT_EQ(k21.multicolourMark, 0);
    // Pad mode 8: everything but the mode list disabled, lighting in step offered.
    LightPanelLayout p8 = lightPanelLayout(3, 8);
    for (S s : {p8.multicolour, p8.palette, p8.brightness, p8.speed, p8.direction}) EXPECT_EQ(s, S::Disabled);
    EXPECT_FALSE(p8.colourEnabled);
    EXPECT_TRUE(p8.sameMode);

    // The last column is the text key of the left direction's caption. Modes 8, 9, 12 and 41 of
    // kind 1 have their own; the other rows share the right-to-left one. Disabled and
    // DisabledHidden are separate states, so a control that is merely greyed must not match one
    // that is also hidden.
    const struct {
        int kind, mode;
        S brightness, speed, direction;
        bool same;
        const char* left;
    } rows[] = {
        {1, 1, S::Enabled, S::DisabledHidden, S::Disabled, true, "light_set_right_to_left_text"},
        {1, 8, S::Enabled, S::Enabled, S::Enabled, false, "light_set_clockwise_text"},
        {1, 9, S::Enabled, S::DisabledHidden, S::Enabled, false, "light_set_outside_to_inside_text"},
        {1, 12, S::Enabled, S::Enabled, S::Enabled, false, "light_set_down_to_up_text"},
        {1, 41, S::Enabled, S::Enabled, S::Enabled, false, "light_set_up_to_down_text"},
        {1, 48, S::Disabled, S::Disabled, S::Disabled, true, "light_set_right_to_left_text"},
        {1, 33, S::Disabled, S::Disabled, S::Disabled, false, "light_set_right_to_left_text"},
        {2, 0, S::Enabled, S::Enabled, S::Enabled, false, "light_set_right_to_left_text"},
        {2, 3, S::Enabled, S::Disabled, S::Disabled, true, "light_set_right_to_left_text"},
        {2, 9, S::Disabled, S::Disabled, S::Disabled, true, "light_set_right_to_left_text"},
        {6, 12, S::Disabled, S::Disabled, S::Disabled, false, "light_set_right_to_left_text"},
        {7, 2, S::Enabled, S::Enabled, S::Disabled, true, "light_set_right_to_left_text"},
        {7, 5, S::Disabled, S::Disabled, S::Disabled, false, "light_set_right_to_left_text"},
    };
    for (const auto& r : rows) {
        const LightPanelLayout l = lightPanelLayout(r.kind, r.mode);
        EXPECT_EQ(l.brightness, r.brightness) << r.kind << "/" << r.mode;
        EXPECT_EQ(l.speed, r.speed) << r.kind << "/" << r.mode;
        EXPECT_EQ(l.direction, r.direction) << r.kind << "/" << r.mode;
        EXPECT_EQ(l.sameMode, r.same) << r.kind << "/" << r.mode;
        // Compares the characters, since equal captions need not share an address.
        EXPECT_STREQ(l.leftCaption, r.left) << r.kind << "/" << r.mode;
    }
    // The multicolour mark: always on for the keyboard's own multicoloured modes.
    EXPECT_TRUE(multicolourMarkFor(1, 19, false));
    // Mode 21 clears the mark even when true is passed in. The two kind 2 cases below give back
    // the value they were passed.
    EXPECT_FALSE(multicolourMarkFor(1, 21, true));
    EXPECT_TRUE(multicolourMarkFor(2, 2, true));
    EXPECT_FALSE(multicolourMarkFor(2, 9, false));
}

TEST(ColourOptionFile, MissingDamagedAndFullCollection)
{
    Folder f;
    const auto file = f.path / kColourOptionFileName;
    const auto templ = f.path / "template.config";
    Json::Value t(Json::objectValue);
    Json::Value& root = t["coloroptioninfo"];
    // The template fills every preset slot with its own colour, while UserData "0" leaves every
    // collected slot empty.
    for (int n = 0; n < kColourSlots; ++n) {
        root["palletDialogcoloroption"][n]["color"] = colourHex(0xFF000000u | uint32_t(n));
        root["palletDialogcollectcoloroption"][n]["color"] = "FFFFFFFF";
        root["palletDialogcollectcoloroption"][n]["UserData"] = "0";
    }
    root["palletDialogcoloroption_selectitem"] = 7;
    t["kept"] = "yes";
    ASSERT_TRUE(writeJsonFile(templ, t));

    // Missing: the template becomes the user's file.
    bool restored = false;
    Json::Value doc = loadColourOptionFile(file, templ, &restored);
    EXPECT_TRUE(restored);
    // The whole document is compared, so members outside the colour options, such as "kept", must
    // be copied too.
    EXPECT_EQ(readJsonFile(file), t);
    EXPECT_EQ(colourOptionsFrom(doc).selectedPreset, 7);

    // Full collection: every slot filled, written as 8 upper-case digits, read back.
    std::array<uint32_t, kColourSlots> colours{};
    std::array<bool, kColourSlots> filled{};
    for (int n = 0; n < kColourSlots; ++n) {
        // The slot number goes into the low byte, so a mixed-up slot shows: slot 3 holds FF00AB03.
        colours[size_t(n)] = 0xFF00AB00u + uint32_t(n);
        filled[size_t(n)] = true;
    }
    ASSERT_TRUE(saveCollectedColours(file, colours, filled, 19));
    doc = readJsonFile(file);
    EXPECT_EQ(doc["kept"].asString(), "yes");  // members the picker does not name stay
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcollectcoloroption"][3]["color"].asString(), "FF00AB03");
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcollectcoloroption_selectitem"].asInt(), 19);
    const ColourOptions o = colourOptionsFrom(loadColourOptionFile(file, templ, &restored));
    // restored was still true from the first load, so this also shows that a normal load sets it
    // back to false.
    EXPECT_FALSE(restored);
    for (int n = 0; n < kColourSlots; ++n) {
        EXPECT_TRUE(o.filled[size_t(n)]);
        EXPECT_EQ(o.collected[size_t(n)], colours[size_t(n)]);
    }
    EXPECT_EQ(colourHex(0xFFFFFFFFu), "FFFFFFFF");

    // Damaged: kept beside, replaced by the template.
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs("{ not json", out);
        std::fclose(out);
    }
    doc = loadColourOptionFile(file, templ, &restored);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(std::filesystem::exists(f.path / (std::string(kColourOptionFileName) + ".bad")));
    // The damaged file replaced one with every slot filled. An empty first slot shows that the
    // collection now comes from the template.
    EXPECT_FALSE(colourOptionsFrom(doc).filled[0]);

    // Neither readable: nothing loaded.
    std::filesystem::remove(file);
    // The user's file is gone and the template path names no file, so the result is a null value
    // and restored goes back to false.
    EXPECT_TRUE(loadColourOptionFile(file, f.path / "none.config", &restored).isNull());
    EXPECT_FALSE(restored);
    // A slot marked "1" whose colour is no colour is an empty slot.
    Json::Value odd(Json::objectValue);
    odd["coloroptioninfo"]["palletDialogcollectcoloroption"][0]["UserData"] = "1";
    odd["coloroptioninfo"]["palletDialogcollectcoloroption"][0]["color"] = "XYZ";
    EXPECT_FALSE(colourOptionsFrom(odd).filled[0]);
}

TEST(AudioStyles, LoadStoreSaveReset)
{
    // A null value stands for a device without stored styles and gives the default settings.
    EXPECT_EQ(loadAudioStyles(Json::Value()), AudioStyleSettings{});
    Json::Value device(Json::objectValue);
    device["AudioLightInfo"]["nAudioStyle"] = 3;
    // Style names are numbered from 1 but colours from 0: nStyleName2 is read into names[1], while
    // nStyleR1 is read into colours[1][0].
    device["AudioLightInfo"]["nStyleName2"] = "Bass";
    device["AudioLightInfo"]["nStyleR1"] = 0x107;  // cut to 8 bits
    device["AudioLightInfo"]["Other"] = 1;
    AudioStyleSettings s = loadAudioStyles(device);
    EXPECT_EQ(s.style, 3);
    EXPECT_EQ(s.names[1], "Bass");
    // 0x107 is 263, and its low 8 bits are 7.
    EXPECT_EQ(s.colours[1][0], 7);

    s.colours[3] = {9, 0, 4};
    storeAudioStyles(device, s);
    EXPECT_FALSE(device["AudioLightInfo"].isMember("Other"));  // the whole object is replaced
    // Colour 3 was set to 9, 0, 4, and blue is its third component.
    EXPECT_EQ(device["AudioLightInfo"]["nStyleB3"].asInt(), 4);

    Folder f;
    const auto user = f.path / kAudioFileName;
    Json::Value doc(Json::objectValue);
    doc["Keep"] = 5;
    ASSERT_TRUE(writeJsonFile(user, doc));
    ASSERT_TRUE(saveAudioFile(user, device));
    // Saving replaces only "Device"; its sibling members in the user's file stay.
    EXPECT_EQ(readJsonFile(user)["Keep"].asInt(), 5);
    EXPECT_EQ(loadAudioStyles(readJsonFile(user)["Device"]), s);
    // An unreadable user file is written with "Device" alone.
    std::filesystem::remove(user);
    ASSERT_TRUE(saveAudioFile(user, device));
    // With no file to merge into, "Device" is the only member written.
    EXPECT_EQ(readJsonFile(user).getMemberNames().size(), 1u);

    const auto defaults = f.path / "default.json";
    Json::Value def(Json::objectValue);
    def["Device"]["AudioLightInfo"]["nStyleName1"] = "Default";
    ASSERT_TRUE(writeJsonFile(defaults, def));
    Json::Value current;
    ASSERT_TRUE(resetAudioFile(defaults, user, current));
    EXPECT_EQ(readJsonFile(user), def);
    // current receives the contents of "Device", not the whole document, so it can be passed to
    // loadAudioStyles directly.
    EXPECT_EQ(loadAudioStyles(current).names[0], "Default");
    // The text means "fourth group", so the argument counts from 1.
    EXPECT_EQ(defaultAudioStyleName(4), "第四组");
}
