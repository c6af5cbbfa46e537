#pragma once
// The light files: the shipped mode tables ("default_light.json"), the user's light
// configuration ("morvel_light.config", one per device folder) naming the user-defined effects,
// and the ".light" effect files holding each effect's steps. The program only reads them.
#include <json/json.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lighting/ledrecord.h"
#include "profiles/profiletypes.h"

// Device type index of the light files: 0 keyboard, 1 mouse, 2 mouse pad, 3 headset.
enum LightTypeIndex : int {
    LIGHT_TYPE_KEYBOARD = 0,
    LIGHT_TYPE_MOUSE = 1,
    LIGHT_TYPE_MOUSEPAD = 2,
    LIGHT_TYPE_HEADSET = 3
};

inline constexpr const char* kDefaultLightFileName = "default_light.json";
inline constexpr const char* kLightConfigBaseName = "morvel_light";  // + ".config"
inline constexpr const char* kLightConfigFileName = "morvel_light.config";
inline constexpr const char* kEffectFileExtension = ".light";

// One device type's modes: name key, visible flag and device effect number per mode number,
// and the area names. Lists keep their previous contents when the file lacks the type's row.
struct LightModeTable {
    std::vector<std::string> names;
    std::vector<bool> visible;
    std::vector<int> values;
    std::vector<std::string> areaNames;

    // The effect number sent for a mode, or -1 when the table has no such mode.
    int effectForMode(int mode) const;
    // The first mode whose effect number equals `effect`, or -1.
    int modeForEffect(int effect) const;
};

// Fills the table from element `typeIndex` of "DefaultLightName" and "AreaLightName".
void readModeTable(const Json::Value& defaultLight, int typeIndex, LightModeTable& table);
// Names of the user-defined effects of a device type: "LightInfo"[typeIndex][i]."LightName".
// Leaves `names` unchanged when the configuration has no such row.
void readUserEffectNames(const Json::Value& lightConfig, int typeIndex, std::vector<std::string>& names);

// Both of the above from their files: "default_light.json" in `defaultDataFolder`, the light
// configuration at `lightConfigPath`.
void loadLightingLists(const std::filesystem::path& defaultDataFolder, const std::filesystem::path& lightConfigPath,
                       int typeIndex, LightModeTable& table, std::vector<std::string>& effectNames);

// The identifier of the effect file of user-defined mode `mode`: "LightInfo"[row][mode]."Guid".
// Empty when missing, and also when it is not a plain file name (it must not reach outside the
// device folder).
std::string userEffectId(const Json::Value& lightConfig, int row, int mode);
// The steps of an effect file ("LEDEffectList"); empty when unreadable.
std::vector<LedEffectStep> readEffectFile(const std::filesystem::path& path);
std::vector<LedEffectStep> effectStepsFromDocument(const Json::Value& effect);
// The steps of user-defined mode `mode`, its effect file looked up in `deviceFolder`.
std::vector<LedEffectStep> loadUserEffectSteps(const Json::Value& lightConfig, int row, int mode,
                                               const std::filesystem::path& deviceFolder);

// The mode stored as "OldLedmode" when a game event switches the lighting for a while: the
// current mode, except that 0 and modes above 20 return to 1 (steady).
uint8_t oldModeFor(uint8_t currentMode);

// Custom colours (bytes lowest first: red, green, blue, alpha) and LED records.
inline LedRecord customColourToLed(CustomColour c)
{
    return LedRecord{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}
inline CustomColour ledToCustomColour(const LedRecord& r)
{
    return CustomColour(r.red) | (CustomColour(r.green) << 8) | (CustomColour(r.blue) << 16) |
           (CustomColour(r.alpha) << 24);
}
std::vector<LedRecord> customColoursToLeds(const std::vector<CustomColour>& colours);
std::vector<CustomColour> ledsToCustomColours(const std::vector<LedRecord>& leds);

// The lighting record's single colour as the colour controls pack it (0xAARRGGBB, alpha 0xFF),
// and back.
uint32_t lightColourPacked(const LightSetting& light);
void setLightColourPacked(LightSetting& light, uint32_t packed);
