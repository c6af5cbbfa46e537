// The settings of the system and pointer sections, changed on device objects without a device:
// what goes into the profile, what is kept across a save, and the command line's names.
#include <gtest/gtest.h>

#include "devices/devicesettings.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "platform/desktopsettings.h"
#include "profiletestutil.h"

namespace fs = std::filesystem;

namespace {
const fs::path kDefaults = fs::path(KESTRUNE_SOURCE_DIR) / "data" / "DefaultData";

// Works on a copy of a shipped default profile in the temporary folder, so saving a device's
// profile does not touch the source data.
class DeviceSettingsTest : public TempFolderTest {
protected:
    // A profile file made from a device's default profile, loaded into the device.
    fs::path loadDefaultInto(CTalvaneUSBDevice& device, const char* name)
    {
        const fs::path file = dir / "profile.Json";
        EXPECT_TRUE(writeJsonFile(file, readJsonFile(kDefaults / (std::string(name) + ".Json"))));
        // The default path still points at the shipped file, not at the copy, so that the defaults
        // stay available after the copy has been changed.
        device.profileDataObject()->setDefaultProfilePath(kDefaults / (std::string(name) + ".Json"));
        device.loadProfile(file);
        return file;
    }
};

TEST_F(DeviceSettingsTest, KeyboardChangesSurviveTheSaveOfTheProfile)
{
    CTalvaneKeyboardDevice kb;
    const fs::path file = loadDefaultInto(kb, "Corin");
    struct Case {
        DeviceSetting setting;
        long value;
        // What changeDeviceSetting returns: whether the change must be saved only, or also written
        // to the device. commitDeviceSetting takes this value to know what to do.
        int result;
        const char* key;
    } cases[] = {
        {DeviceSetting::WinLock, 1, SETTING_SAVE_AND_WRITE, "WinFlag"},
        {DeviceSetting::WFlag, 1, SETTING_SAVE_AND_WRITE, "WFlag"},
        {DeviceSetting::SixKey, 1, SETTING_SAVE_AND_WRITE, "Key6Flag"},
        {DeviceSetting::RepeatDelay, 3, SETTING_SAVE_AND_WRITE, "RepeatDelay"},
        {DeviceSetting::ReportRate, 2, SETTING_SAVE_ONLY, "PollingRate"},
        {DeviceSetting::RepeatRate, 77, SETTING_SAVE_ONLY, "Repeat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The stage is -1 for a setting that does not belong to a pointer stage.
        const int result = changeDeviceSetting(kb, c.setting, -1, c.value);
        EXPECT_EQ(result, c.result);
        // Written to a device that is not there: saved all the same, the write reports no reply.
        EXPECT_EQ(commitDeviceSetting(kb, result, 0, 0), c.result == SETTING_SAVE_ONLY ? 1 : 0);
        // The value is read from the file and not from the object, which shows that the save took
        // place even where the commit returned 0 for the failed write.
        EXPECT_EQ(readJsonFile(file)["Device"][0]["SystemStages"][c.key].asInt(), c.value);
    }
    // Out of range, or a mouse's setting: nothing changes.
    EXPECT_EQ(changeDeviceSetting(kb, DeviceSetting::ReportRate, -1, 4), SETTING_BAD_VALUE);
    EXPECT_EQ(changeDeviceSetting(kb, DeviceSetting::StageSelect, -1, 1), SETTING_NOT_FOR_DEVICE);
    // The loop left the rate at 2, so the refused value 4 has not slipped into the settings.
    EXPECT_EQ(kb.systemSettings().pollingRate, 2);

    // The repeat settings go back to those of the default profile.
    const Json::Value defaults = readJsonFile(kDefaults / "Corin.Json")["Device"][0]["SystemStages"];
    // The loop left a repeat of 77 and a delay of 3, so the reset has values to undo.
    EXPECT_EQ(changeDeviceSetting(kb, DeviceSetting::RepeatReset, -1, 1), SETTING_SAVE_AND_WRITE);
    EXPECT_EQ(kb.systemSettings().repeat, defaults["Repeat"].asInt());
    EXPECT_EQ(kb.systemSettings().repeatDelay, defaults["RepeatDelay"].asInt());
}

TEST_F(DeviceSettingsTest, MouseStagesKeepACurrentStageThatIsOn)
{
    CTalvaneMouseDevice mouse;
    const fs::path file = loadDefaultInto(mouse, "Mouse");
    ASSERT_EQ(mouse.stages().size(), size_t(kMouseStageCount));
    // Selecting passes the stage as the value, with -1 as the stage argument; the other stage
    // settings below pass the stage number in that argument.
    EXPECT_EQ(changeDeviceSetting(mouse, DeviceSetting::StageSelect, -1, 3), SETTING_SAVE_AND_WRITE);
    EXPECT_EQ(mouse.profileData().getActiveDpiStage(), 3);
    EXPECT_EQ(mouse.stages()[3].active, 1);
    // The current stage cannot be switched off; another can.
    changeDeviceSetting(mouse, DeviceSetting::StageEnable, 3, 0);
    EXPECT_EQ(mouse.stages()[3].active, 1);
    changeDeviceSetting(mouse, DeviceSetting::StageEnable, 1, 0);
    EXPECT_EQ(mouse.stages()[1].active, 0);
    // The colour is packed as 0xRRGGBB, so the green part is 0x20, which is looked up in the saved
    // file below.
    EXPECT_EQ(changeDeviceSetting(mouse, DeviceSetting::StageColour, 2, 0x102030), SETTING_SAVE_AND_WRITE);
    // Stages count from 0 to 4, so 5 is the first one out of range.
    EXPECT_EQ(changeDeviceSetting(mouse, DeviceSetting::StageStep, 5, 1), SETTING_BAD_VALUE);
    EXPECT_EQ(changeDeviceSetting(mouse, DeviceSetting::PointerSpeed, -1, 9), SETTING_SAVE_ONLY);
    EXPECT_EQ(changeDeviceSetting(mouse, DeviceSetting::DoubleClick, -1, 100), SETTING_BAD_VALUE);
    EXPECT_EQ(changeDeviceSetting(mouse, DeviceSetting::WinLock, -1, 1), SETTING_NOT_FOR_DEVICE);
    // Nothing was committed in this test: the changes lived only in the device object until this
    // save.
    mouse.saveCurrentProfile();
    const Json::Value entry = readJsonFile(file)["Device"][0];
    EXPECT_EQ(entry["DPIStages"]["StageActive"].asInt(), 3);
    EXPECT_EQ(entry["DPIStages"]["StageDPIs"][1]["StageActive"].asInt(), 0);
    EXPECT_EQ(entry["DPIStages"]["StageDPIs"][2]["StageColorG"].asInt(), 0x20);
    EXPECT_EQ(entry["SystemStages"]["MouseSpeed"].asInt(), 9);
}

// A name is either a plain setting, which gives stage -1, or "stage", a digit, a dot and a stage
// setting. So stage2.dpi gives stage 2, while dpi without a stage and stage1.winlock, which is no
// stage setting, are refused.
TEST(DeviceSettingNames, CommandLineNamesAndValues)
{
    struct Case {
        const char* name;
        bool known;
        DeviceSetting setting;
        int stage;
    } cases[] = {
        {"report-rate", true, DeviceSetting::ReportRate, -1},
        {"stage2.dpi", true, DeviceSetting::StageResolution, 2},
        {"stage4.colour", true, DeviceSetting::StageColour, 4},
        {"stage", true, DeviceSetting::StageSelect, -1},
        {"stage5.dpi", false, DeviceSetting::ReportRate, -1},
        {"dpi", false, DeviceSetting::ReportRate, -1},
        {"stage1.winlock", false, DeviceSetting::ReportRate, -1},
        {"", false, DeviceSetting::ReportRate, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSetting setting = DeviceSetting::ReportRate;
        int stage = -1;
        ASSERT_EQ(parseDeviceSettingName(c.name, setting, stage), c.known);
        // For an unknown name the setting and stage columns are only fillers and are not compared.
        if (!c.known) continue;
        EXPECT_EQ(setting, c.setting);
        EXPECT_EQ(stage, c.stage);
    }
    long v = 0;
    // The hash is followed by six hex digits in the order red, green, blue.
    EXPECT_TRUE(parseDeviceSettingValue(DeviceSetting::StageColour, "#FF8000", v));
    EXPECT_EQ(v, 0xFF8000);
    EXPECT_TRUE(parseDeviceSettingValue(DeviceSetting::WinLock, "on", v));
    EXPECT_EQ(v, 1);
    // The word "on" is accepted for a switch but not for a number, and a number must fill the
    // whole text: 12x is refused, not read as 12.
    EXPECT_FALSE(parseDeviceSettingValue(DeviceSetting::RepeatRate, "on", v));
    EXPECT_FALSE(parseDeviceSettingValue(DeviceSetting::RepeatRate, "12x", v));
}

// The first argument picks the settings page, 0 for keyboard and 1 for mouse; another number gives
// an empty list. The second is the desktop's name, which may be a colon-separated list such as
// ubuntu:GNOME.
TEST(DesktopSettings, RunningDesktopFirstThenGnomeKdeXfce)
{
    auto programs = [](int which, const char* desktop) {
        std::vector<std::string> out;
        for (const auto& p : desktopSettingsPrograms(which, desktop)) out.push_back(p.program);
        return out;
    };
    EXPECT_EQ(programs(1, ""), (std::vector<std::string>{"gnome-control-center", "systemsettings", "systemsettings5",
                                                         "xfce4-mouse-settings"}));
    // Xfce comes last when no desktop is given, so finding it in front shows that the running
    // desktop was moved ahead.
    EXPECT_EQ(programs(0, "XFCE").front(), "xfce4-keyboard-settings");
    EXPECT_EQ(programs(0, "ubuntu:GNOME").front(), "gnome-control-center");
    EXPECT_EQ(desktopSettingsPrograms(0, "")[0].arguments, std::vector<std::string>{"keyboard"});
    EXPECT_TRUE(desktopSettingsPrograms(2, "").empty());
}
}  // namespace
