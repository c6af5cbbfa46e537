/*
 * Turns a setting's name and text value into one changed value in a keyboard's or mouse's records
 * and profile data, and lists the present values under the same names. A change takes two calls:
 * changeDeviceSetting checks the range, picks the keyboard or mouse branch by the device's class
 * and returns a code, and commitDeviceSetting takes that code, saves the profile and writes the
 * settings block if the code asks for it. The parsing functions come before both and check
 * spelling, not value ranges.
 */
#include "devices/devicesettings.h"

#include <cstdio>
#include <cstdlib>

#include "devicelink/devicelink.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "profiles/jsonaccess.h"
#include "profiles/jsonfile.h"

namespace {

struct NameRow {
    const char* name;  // "stage" names are "stageN.<name>"
    DeviceSetting setting;
    bool staged;
    const char* help;
};

// The name parser takes the first row that fits, and describeDeviceSettings spells the same names
// out by hand, so a renamed row has to be changed there too.
const NameRow kNames[] = {
    {"enable", DeviceSetting::StageEnable, true, "stageN.enable=on|off  resolution stage N (0-4) on or off"},
    {"dpi", DeviceSetting::StageResolution, true, "stageN.dpi=CPI  resolution of stage N"},
    {"step", DeviceSetting::StageStep, true, "stageN.step=N  resolution of stage N as the mouse's step index"},
    {"colour", DeviceSetting::StageColour, true, "stageN.colour=#RRGGBB  indicator colour of stage N"},
    {"stage", DeviceSetting::StageSelect, false, "stage=N  the current resolution stage"},
    {"report-rate", DeviceSetting::ReportRate, false, "report-rate=0-3  keyboard report rate 125/250/500/1000 Hz"},
    {"repeat-delay", DeviceSetting::RepeatDelay, false, "repeat-delay=0-3  key repeat delay 250-1000 ms"},
    {"repeat-rate", DeviceSetting::RepeatRate, false, "repeat-rate=0-255  keyboard key repeat rate"},
    {"repeat-reset", DeviceSetting::RepeatReset, false, "repeat-reset=1  keyboard repeat settings to their defaults"},
    {"winlock", DeviceSetting::WinLock, false, "winlock=on|off  keyboard Windows-key lock"},
    {"wflag", DeviceSetting::WFlag, false, "wflag=on|off  keyboard W flag"},
    {"sixkey", DeviceSetting::SixKey, false, "sixkey=on|off  keyboard six-key mode"},
    {"pointer-speed", DeviceSetting::PointerSpeed, false,
     "pointer-speed=1-20  mouse pointer speed (kept in the profile)"},
    {"scroll-speed", DeviceSetting::ScrollSpeed, false, "scroll-speed=1-20  mouse scroll lines (kept in the profile)"},
    {"double-click", DeviceSetting::DoubleClick, false, "double-click=200-900  double-click time in ms (kept)"},
    {"pointer-precision", DeviceSetting::PointerPrecision, false, "pointer-precision=on|off  (kept in the profile)"},
    {"scroll-page", DeviceSetting::ScrollPage, false, "scroll-page=on|off  scroll a page at a time (kept)"},
};

// The answer does two jobs: parseDeviceSettingValue accepts on and off for these settings, and
// valueRange gives them the range 0 to 1 without a case of their own.
bool isFlag(DeviceSetting s)
{
    return s == DeviceSetting::StageEnable || s == DeviceSetting::WinLock || s == DeviceSetting::WFlag ||
           s == DeviceSetting::SixKey || s == DeviceSetting::PointerPrecision || s == DeviceSetting::ScrollPage ||
           s == DeviceSetting::RepeatReset;
}

// Inclusive range of a plain value; false for the settings whose range depends on the device.
bool valueRange(DeviceSetting s, long& low, long& high)
{
    switch (s) {
        case DeviceSetting::ReportRate:
        case DeviceSetting::RepeatDelay:
            low = 0, high = 3;
            return true;
        case DeviceSetting::RepeatRate:
            low = 0, high = 255;
            return true;
        case DeviceSetting::StageSelect:
            low = 0, high = kMouseStageCount - 1;
            return true;
        case DeviceSetting::PointerSpeed:
        case DeviceSetting::ScrollSpeed:
            low = 1, high = 20;
            return true;
        case DeviceSetting::DoubleClick:
            low = 200, high = 900;
            return true;
        case DeviceSetting::StageColour:
            low = 0, high = 0xFFFFFF;
            return true;
        default:
            // StageStep and StageResolution end up with false here; changeMouse checks them itself
            // once it has the mouse's resolution data.
            if (isFlag(s)) {
                low = 0, high = 1;
                return true;
            }
            return false;
    }
}

// Edits a copy of the system settings and hands the whole copy back, so fields the setting does
// not concern keep their values. The result starts as save and write; ReportRate and RepeatRate
// lower it to save only.
int changeKeyboard(CTalvaneKeyboardDevice& kb, DeviceSetting setting, long value)
{
    KeyboardSystemSettings s = kb.systemSettings();
    int result = SETTING_SAVE_AND_WRITE;
    switch (setting) {
        case DeviceSetting::ReportRate:
            s.pollingRate = uint16_t(value);
            result = SETTING_SAVE_ONLY;
            break;
        case DeviceSetting::RepeatDelay:
            s.repeatDelay = uint16_t(value);
            break;
        case DeviceSetting::RepeatRate:
            s.repeat = uint16_t(value);
            result = SETTING_SAVE_ONLY;
            break;
        case DeviceSetting::RepeatReset: {
            // The repeat settings of the device's default profile; zero without one.
            const Json::Value doc = readJsonFile(kb.profileData().getDefaultProfilePath());
            const Json::Value system = jsonx::member(jsonx::element(jsonx::member(doc, "Device"), 0), "SystemStages");
            s.repeat = uint16_t(jsonx::intAt(system, "Repeat"));
            s.repeatDelay = uint16_t(jsonx::intAt(system, "RepeatDelay"));
            break;
        }
        case DeviceSetting::WinLock:
            s.winFlag = value ? 1 : 0;
            break;
        case DeviceSetting::WFlag:
            s.wFlag = value ? 1 : 0;
            break;
        case DeviceSetting::SixKey:
            s.key6Flag = value ? 1 : 0;
            break;
        default:
            return SETTING_NOT_FOR_DEVICE;
    }
    kb.changeSystemSettings(s);
    return result;
}

// Works on copies of the stage list and the pointer values and stores one of them at the end,
// through setStages or setMouseSystem. A refusal returns before either call, so a rejected value
// changes nothing.
int changeMouse(CTalvaneMouseDevice& mouse, DeviceSetting setting, int stage, long value)
{
    const bool staged = setting == DeviceSetting::StageEnable || setting == DeviceSetting::StageStep ||
                        setting == DeviceSetting::StageResolution || setting == DeviceSetting::StageColour;
    // The stage number indexes the list below, and the name parser yields -1 for names without a
    // stage, so it is checked first. StageSelect carries its stage in the value, which valueRange
    // has already limited.
    if (staged && (stage < 0 || stage >= kMouseStageCount)) return SETTING_BAD_VALUE;
    std::vector<DpiStage> stages = mouse.stages();
    int active = mouse.profileData().getActiveDpiStage();
    // A stored stage number outside the list counts as stage 0, since it is compared below and
    // passed on to setStages.
    if (active < 0 || active >= kMouseStageCount) active = 0;
    CMouseProfiledata& profile = mouse.profileData();
    MouseSystemSettings system = profile.getMouseSystem();
    const MouseResolution rules = mouse.resolution();
    switch (setting) {
        case DeviceSetting::StageEnable:
            // The current stage cannot be switched off: the mouse would have none to use.
            stages[size_t(stage)].active = value || stage == active ? 1 : 0;
            break;
        case DeviceSetting::StageSelect:
            active = int(value);
            // Selecting a stage also turns it on, which keeps the rule that the current stage is
            // enabled.
            stages[size_t(active)].active = 1;
            break;
        case DeviceSetting::StageStep:
            // A step count of 0 means there is no upper limit to test against; negative steps are
            // refused either way.
            if (value < 0 || (rules.stepCount && value > rules.stepCount)) return SETTING_BAD_VALUE;
            stages[size_t(stage)].dpiX = stages[size_t(stage)].dpiY = uint16_t(value);
            break;
        case DeviceSetting::StageResolution: {
            if (value < 0 || value > 100000) return SETTING_BAD_VALUE;
            const int step = rules.resolutionToStep(int(value));
            stages[size_t(stage)].dpiX = stages[size_t(stage)].dpiY = uint16_t(step);
            break;
        }
        case DeviceSetting::StageColour:
            // The bytes are cut out by shift and truncation: 0x12AB34 gives red 0x12, green 0xAB
            // (the low byte of 0x12AB) and blue 0x34.
            stages[size_t(stage)].red = uint8_t(value >> 16);
            stages[size_t(stage)].green = uint8_t(value >> 8);
            stages[size_t(stage)].blue = uint8_t(value);
            break;
        case DeviceSetting::RepeatDelay:
            // The mouse keeps its own repeat value beside its Windows settings.
            jsonx::objectMember(profile.deviceEntry(), "SystemStages")["RepeatDelay"] = int(value);
            // Returns here because the value went straight into the profile's device entry and
            // neither copy changed.
            return SETTING_SAVE_AND_WRITE;
        case DeviceSetting::PointerSpeed:
            system.mouseSpeed = uint16_t(value);
            break;
        case DeviceSetting::ScrollSpeed:
            system.wheelScrollLines = uint16_t(value);
            break;
        case DeviceSetting::DoubleClick:
            system.doubleClickTime = uint16_t(value);
            break;
        case DeviceSetting::PointerPrecision:
            system.pointerPrecision = value ? 1 : 0;
            break;
        case DeviceSetting::ScrollPage:
            system.scrollPage = value ? 1 : 0;
            break;
        default:
            return SETTING_NOT_FOR_DEVICE;
    }
    if (staged || setting == DeviceSetting::StageSelect) {
        mouse.setStages(stages, active);
        return SETTING_SAVE_AND_WRITE;
    }
    profile.setMouseSystem(system);
    return SETTING_SAVE_ONLY;
}

}  // namespace

// The range is tested before the kind of device, so report-rate=7 gives SETTING_BAD_VALUE even on
// a mouse, while report-rate=2 there gives SETTING_NOT_FOR_DEVICE. Settings for which valueRange
// has no range go on to changeMouse's own checks.
int changeDeviceSetting(CTalvaneUSBDevice& device, DeviceSetting setting, int stage, long value)
{
    long low = 0, high = 0;
    if (valueRange(setting, low, high) && (value < low || value > high)) return SETTING_BAD_VALUE;
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device)) return changeKeyboard(*kb, setting, value);
    if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device)) return changeMouse(*mouse, setting, stage, value);
    return SETTING_NOT_FOR_DEVICE;
}

int writeSettingsWithScreen(CTalvaneUSBDevice& device, int screenWidth, int screenHeight)
{
    if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device))
        return mouse->writeSettings(0, 0, 1, screenWidth, screenHeight);
    return device.writeSettings(0, 0);
}

// A refused change also yields LINK_OK, since there was nothing to write, so a caller has to look
// at the change code itself to tell refusal from success.
int commitDeviceSetting(CTalvaneUSBDevice& device, int changeResult, int screenWidth, int screenHeight)
{
    if (changeResult != SETTING_SAVE_ONLY && changeResult != SETTING_SAVE_AND_WRITE) return LINK_OK;
    // Saving comes before the write, so a failed write does not keep the new value out of the
    // save.
    device.saveCurrentProfile();
    if (changeResult != SETTING_SAVE_AND_WRITE) return LINK_OK;
    return writeSettingsWithScreen(device, screenWidth, screenHeight);
}

// The name stage2.dpi splits into stage 2 and the key dpi. One digit is read, so stage10.dpi stays
// whole and matches no row. Plain names leave stage at -1. The outputs can be set even when the
// result is false, as for stage7.dpi, so they count only after true.
bool parseDeviceSettingName(const std::string& name, DeviceSetting& setting, int& stage)
{
    stage = -1;
    std::string key = name;
    if (name.size() > 7 && name.compare(0, 5, "stage") == 0 && name[5] >= '0' && name[5] <= '9' && name[6] == '.') {
        stage = name[5] - '0';
        key = name.substr(7);
    }
    for (const NameRow& row : kNames) {
        // Both the name and the use of a prefix must fit, so dpi alone and stage1.winlock are
        // refused.
        if (key != row.name || row.staged != (stage >= 0)) continue;
        setting = row.setting;
        return !row.staged || stage < kMouseStageCount;
    }
    return false;
}

// Checks the form of the text and leaves the range to changeDeviceSetting. A flag also takes a
// number. A colour with # is hexadecimal, #FF8000 giving 16744448; without it the digits are
// decimal, so 255 is pure blue.
bool parseDeviceSettingValue(DeviceSetting setting, const std::string& text, long& value)
{
    if (text.empty() || text.size() > 12) return false;
    if (isFlag(setting) && (text == "on" || text == "off")) {
        value = text == "on" ? 1 : 0;
        return true;
    }
    const bool colour = setting == DeviceSetting::StageColour;
    const char* start = text.c_str();
    int base = 10;
    if (colour && text[0] == '#') {
        ++start;
        base = 16;
    }
    char* end = nullptr;
    value = std::strtol(start, &end, base);
    return end != start && *end == 0;
}

std::vector<std::pair<std::string, std::string>> deviceSettingNames()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const NameRow& row : kNames)
        out.emplace_back(row.staged ? std::string("stageN.") + row.name : row.name, row.help);
    return out;
}

// Lists values under the names the parser accepts. repeat-reset is left out, being an action
// without a value to show. Other kinds of device give an empty object.
Json::Value describeDeviceSettings(CTalvaneUSBDevice& device)
{
    Json::Value out(Json::objectValue);
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device)) {
        const KeyboardSystemSettings s = kb->systemSettings();
        out["report-rate"] = s.pollingRate;
        out["repeat-delay"] = s.repeatDelay;
        out["repeat-rate"] = s.repeat;
        out["winlock"] = s.winFlag ? "on" : "off";
        out["wflag"] = s.wFlag ? "on" : "off";
        out["sixkey"] = s.key6Flag ? "on" : "off";
    } else if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device)) {
        const std::vector<DpiStage> stages = mouse->stages();
        out["stage"] = mouse->profileData().getActiveDpiStage();
        for (int i = 0; i < kMouseStageCount; ++i) {
            const DpiStage& st = stages[size_t(i)];
            const std::string p = "stage" + std::to_string(i) + ".";
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02X%02X%02X", st.red, st.green, st.blue);
            out[p + "enable"] = st.active ? "on" : "off";
            out[p + "step"] = st.dpiX;
            // Worked out from the stored step, so it can differ from the number given to
            // stageN.dpi when that fell between two steps.
            out[p + "dpi"] = mouse->stepToResolution(st.dpiX);
            out[p + "colour"] = colour;
        }
        const MouseSystemSettings m = mouse->profileData().getMouseSystem();
        out["pointer-speed"] = m.mouseSpeed;
        out["scroll-speed"] = m.wheelScrollLines;
        out["double-click"] = m.doubleClickTime;
        out["pointer-precision"] = m.pointerPrecision ? "on" : "off";
        out["scroll-page"] = m.scrollPage ? "on" : "off";
        out["repeat-delay"] =
            jsonx::intAt(jsonx::member(mouse->profileData().deviceEntry(), "SystemStages"), "RepeatDelay");
    }
    return out;
}
