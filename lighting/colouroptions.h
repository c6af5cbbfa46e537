#pragma once
// The colour picker's file "color_option_info.config" (user data folder, shared by every device):
// 20 preset colours and 20 collected colours with the last selections. Colours are written as
// 8 upper-case hexadecimal digits of 0xAARRGGBB. Members the picker does not name are kept.
#include <json/json.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr const char* kColourOptionFileName = "color_option_info.config";
inline constexpr int kColourSlots = 20;

std::string colourHex(uint32_t argb);
// A colour as the file writes it; false for anything that is not 1 to 8 hexadecimal digits.
bool parseColourHex(const Json::Value& value, uint32_t& argb);

struct ColourOptions {
    int selectedPreset = 4;
    std::array<bool, kColourSlots> presetKnown{};
    std::array<uint32_t, kColourSlots> presets{};
    std::array<bool, kColourSlots> collectedKnown{};  // the file has the slot's element
    std::array<bool, kColourSlots> filled{};          // its "UserData" is "1"
    std::array<uint32_t, kColourSlots> collected{};
};

// Reads the user's file. When it is missing or not a JSON object, the template is written in its
// place (a damaged file is first kept beside it as "<name>.bad") and read. A null document when
// neither can be read. *restored tells whether the template was used.
Json::Value loadColourOptionFile(const std::filesystem::path& file, const std::filesystem::path& templateFile,
                                 bool* restored = nullptr);
ColourOptions colourOptionsFrom(const Json::Value& document);
// Put the presets / the collected slots (and their selection) into the document.
void storePresetColours(Json::Value& document, const std::array<uint32_t, kColourSlots>& presets, int selected);
void storeCollectedColours(Json::Value& document, const std::array<uint32_t, kColourSlots>& colours,
                           const std::array<bool, kColourSlots>& filled, int selected);
// Reads the file again, changes only the presets or the collected slots, writes it whole.
bool savePresetColours(const std::filesystem::path& file, const std::array<uint32_t, kColourSlots>& presets,
                       int selected);
bool saveCollectedColours(const std::filesystem::path& file, const std::array<uint32_t, kColourSlots>& colours,
                          const std::array<bool, kColourSlots>& filled, int selected);
