/*
 * Turns the parsed JSON light files into plain lists and effect steps, and converts colours
 * between the packed forms and LED records. A user-defined effect is resolved in stages: row and
 * mode select an entry in the light configuration, its identifier becomes a file name in the
 * device folder, and that file's step list is converted field by field. The functions keep no
 * state between calls. Absent data is not reported as an error: list readers leave their output as
 * it was, and step readers return an empty vector.
 */
#include "lighting/lightfiles.h"

#include "platform/fileutil.h"
#include "profiles/jsonaccess.h"
#include "profiles/jsonfile.h"

using jsonx::element;
using jsonx::intAt;
using jsonx::member;

int LightModeTable::effectForMode(int mode) const
{
    // The negative test has to come before the cast, since -1 as size_t would be a huge index.
    if (mode < 0 || size_t(mode) >= values.size()) return -1;
    return values[size_t(mode)];
}

int LightModeTable::modeForEffect(int effect) const
{
    // Several modes may share an effect number, and the lowest mode wins: with values {3, 7, 7},
    // effect 7 gives mode 1.
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == effect) return int(i);
    }
    return -1;
}

void readModeTable(const Json::Value& defaultLight, int typeIndex, LightModeTable& table)
{
    // Json::ArrayIndex is unsigned, so a negative type index must be turned away before the
    // conversion.
    if (typeIndex < 0) return;
    const Json::Value& modes = element(member(defaultLight, "DefaultLightName"), Json::ArrayIndex(typeIndex));
    // The three lists are cleared and refilled together so that one index means the same mode in
    // each of them. An empty array still counts as a row and leaves them empty.
    if (modes.isArray()) {
        table.names.clear();
        table.visible.clear();
        table.values.clear();
        for (const Json::Value& entry : modes) {
            table.names.push_back(jsonx::stringAt(entry, "LightName"));
            table.visible.push_back(jsonx::boolAt(entry, "visible"));
            table.values.push_back(int(intAt(entry, "value")));
        }
    }
    // Area names are handled apart from the modes, so either part can be replaced while the other
    // keeps its old contents.
    const Json::Value& areas = element(member(defaultLight, "AreaLightName"), Json::ArrayIndex(typeIndex));
    if (areas.isArray()) {
        table.areaNames.clear();
        for (const Json::Value& entry : areas) table.areaNames.push_back(jsonx::stringAt(entry, "LightName"));
    }
}

void readUserEffectNames(const Json::Value& lightConfig, int typeIndex, std::vector<std::string>& names)
{
    if (typeIndex < 0) return;
    const Json::Value& row = element(member(lightConfig, "LightInfo"), Json::ArrayIndex(typeIndex));
    if (!row.isArray()) return;
    names.clear();
    for (const Json::Value& entry : row) names.push_back(jsonx::stringAt(entry, "LightName"));
}

void loadLightingLists(const std::filesystem::path& defaultDataFolder, const std::filesystem::path& lightConfigPath,
                       int typeIndex, LightModeTable& table, std::vector<std::string>& effectNames)
{
    readModeTable(readJsonFile(defaultDataFolder / kDefaultLightFileName), typeIndex, table);
    readUserEffectNames(readJsonFile(lightConfigPath), typeIndex, effectNames);
}

std::string userEffectId(const Json::Value& lightConfig, int row, int mode)
{
    if (row < 0 || mode < 0) return {};
    const Json::Value& entry =
        element(element(member(lightConfig, "LightInfo"), Json::ArrayIndex(row)), Json::ArrayIndex(mode));
    std::string id = jsonx::stringAt(entry, "Guid");
    // A rejected identifier looks the same to loadUserEffectSteps as a missing one: it opens no
    // file and returns no steps.
    return isPlainFileName(id) ? id : std::string();
}

std::vector<LedEffectStep> effectStepsFromDocument(const Json::Value& effect)
{
    std::vector<LedEffectStep> steps;
    const Json::Value& list = member(effect, "LEDEffectList");
    if (!list.isArray()) return steps;
    steps.reserve(list.size());
    for (const Json::Value& e : list) {
        LedEffectStep s;
        // The byte fields keep the low eight bits of the number in the file, so 300 becomes 44; no
        // range check takes place here.
        s.mode = uint8_t(intAt(e, "LEDREGMode"));
        s.brightness = uint8_t(intAt(e, "LEDBrightness"));
        s.speed = uint8_t(intAt(e, "LEDSpeed"));
        s.direction = uint8_t(intAt(e, "LEDDirection"));
        s.multiColor = uint8_t(intAt(e, "LEDMultiColor"));
        s.red = uint8_t(intAt(e, "red"));
        s.green = uint8_t(intAt(e, "green"));
        s.blue = uint8_t(intAt(e, "blue"));
        s.time = int32_t(intAt(e, "Time"));
        s.cycle = int32_t(intAt(e, "Cyle"));
        steps.push_back(s);
    }
    return steps;
}

std::vector<LedEffectStep> readEffectFile(const std::filesystem::path& path)
{
    return effectStepsFromDocument(readJsonFile(path));
}

std::vector<LedEffectStep> loadUserEffectSteps(const Json::Value& lightConfig, int row, int mode,
                                               const std::filesystem::path& deviceFolder)
{
    const std::string id = userEffectId(lightConfig, row, mode);
    if (id.empty()) return {};
    return readEffectFile(deviceFolder / (id + kEffectFileExtension));
}

uint8_t oldModeFor(uint8_t currentMode)
{
    return (currentMode == 0 || currentMode > 20) ? 1 : currentMode;
}

std::vector<LedRecord> customColoursToLeds(const std::vector<CustomColour>& colours)
{
    // Order and length are kept, so index i stands for the same LED on both sides.
    std::vector<LedRecord> leds;
    leds.reserve(colours.size());
    for (CustomColour c : colours) leds.push_back(customColourToLed(c));
    return leds;
}

std::vector<CustomColour> ledsToCustomColours(const std::vector<LedRecord>& leds)
{
    std::vector<CustomColour> colours;
    colours.reserve(leds.size());
    for (const LedRecord& r : leds) colours.push_back(ledToCustomColour(r));
    return colours;
}

uint32_t lightColourPacked(const LightSetting& light)
{
    return packColour(0xFF, light.red, light.green, light.blue);
}

void setLightColourPacked(LightSetting& light, uint32_t packed)
{
    // Each cast drops the bits above its byte, and the alpha byte is ignored. 0x80FF4020 stores
    // red 255, green 64, blue 32, and lightColourPacked then returns 0xFFFF4020.
    light.red = uint8_t(packed >> 16);
    light.green = uint8_t(packed >> 8);
    light.blue = uint8_t(packed);
}
