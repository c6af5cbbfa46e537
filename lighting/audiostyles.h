#pragma once
// The music lighting styles of "AudioFile.json" (user data folder; a default copy in the default
// data folder): four named styles, each a colour of three levels 0-9, and the current style, kept
// under "Device"."AudioLightInfo". Not the profile member of the same name.
#include <json/json.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr const char* kAudioFileName = "AudioFile.json";

struct AudioStyleSettings {
    uint8_t style = 0;  // 0-3
    std::array<std::string, 4> names;
    std::array<std::array<uint8_t, 3>, 4> colours{};  // red, green, blue levels 0-9
    bool operator==(const AudioStyleSettings&) const = default;
};

// The default name of row n (1-4) of the music window.
std::string defaultAudioStyleName(int row);

// From the main window's "Device" value; the default record when it or its "AudioLightInfo" is
// null. Integers are cut to 8 bits.
AudioStyleSettings loadAudioStyles(const Json::Value& device);
// Replaces "AudioLightInfo" of the "Device" value with one built from the record.
void storeAudioStyles(Json::Value& device, const AudioStyleSettings& styles);
// Reads the user's file (an unreadable one counts as empty), sets its "Device" and writes it
// whole, keeping the other members. False when it cannot be written.
bool saveAudioFile(const std::filesystem::path& userFile, const Json::Value& device);
// The default file written whole over the user's; its "Device" into `device`. False when the
// default file cannot be read or the user's cannot be written.
bool resetAudioFile(const std::filesystem::path& defaultFile, const std::filesystem::path& userFile,
                    Json::Value& device);
