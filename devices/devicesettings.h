#pragma once
// The settings of a device's system and pointer sections, changed one at a time: resolution
// stages of a mouse (on/off, current stage, resolution, colour), the keyboard's report rate,
// repeat delay and rate, the three key flags, and the mouse's pointer values that are kept in the
// profile only. The window's settings panel and `kestrunectl settings` both go through here, so a
// change reaches the records, the profile and the device the same way whoever asks.
#include <json/json.h>

#include <string>
#include <vector>

class CTalvaneUSBDevice;

enum class DeviceSetting {
    StageEnable,       // stage on (1) or off (0); the current stage stays on
    StageSelect,       // make the stage the current one
    StageStep,         // the stage's step index
    StageResolution,   // the stage's resolution in counts per inch (converted to a step index)
    StageColour,       // the stage's indicator colour, 0xRRGGBB
    ReportRate,        // keyboard report rate option 0-3 (saved only)
    RepeatDelay,       // repeat delay option 0-3 (keyboard and mouse)
    RepeatRate,        // keyboard repeat rate 0-255 (saved only)
    RepeatReset,       // keyboard repeat settings back to those of the default profile
    WinLock,           // keyboard Windows-key lock
    WFlag,             // keyboard W flag
    SixKey,            // keyboard six-key mode
    PointerSpeed,      // mouse, saved only
    ScrollSpeed,       // mouse, saved only
    DoubleClick,       // mouse, saved only
    PointerPrecision,  // mouse, saved only
    ScrollPage,        // mouse, saved only
};

enum SettingChangeResult {
    SETTING_BAD_VALUE = -1,      // the value is out of range (nothing changed)
    SETTING_NOT_FOR_DEVICE = 0,  // the setting does not exist on this kind of device
    SETTING_SAVE_ONLY = 1,       // changed; the profile is to be saved
    SETTING_SAVE_AND_WRITE = 2,  // changed; the profile is to be saved and the settings written
};

// Changes one value in the device's records and its profile data (nothing saved or written yet).
// `stage` is the stage number of the stage settings (0-4), ignored otherwise.
int changeDeviceSetting(CTalvaneUSBDevice& device, DeviceSetting setting, int stage, long value);

// The settings block to the device: profile 0, active profile 0, flag 1; a mouse also takes the
// screen size. The link result (1 = written).
int writeSettingsWithScreen(CTalvaneUSBDevice& device, int screenWidth, int screenHeight);

// Ends a change as the settings panel does: `saveCurrentProfile`, then for SETTING_SAVE_AND_WRITE
// the settings block. Returns the link result of the write (1 when nothing had to be written).
int commitDeviceSetting(CTalvaneUSBDevice& device, int changeResult, int screenWidth, int screenHeight);

// The command line's names: "report-rate", "repeat-delay", "stage2.dpi", "stage0.colour" ...
// False for an unknown name.
bool parseDeviceSettingName(const std::string& name, DeviceSetting& setting, int& stage);
// Value text of a setting: decimal, "on"/"off" for flags, "#RRGGBB" for colours.
bool parseDeviceSettingValue(DeviceSetting setting, const std::string& text, long& value);
// Every name the command line knows, with a short description, for the usage text.
std::vector<std::pair<std::string, std::string>> deviceSettingNames();

// The current values of the device's settings under the command line's names.
Json::Value describeDeviceSettings(CTalvaneUSBDevice& device);
