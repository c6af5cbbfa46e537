#pragma once
// Small helpers shared by the profile files, the store and the panels.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Local time as "%d_%02d_%02d_%02d_%02d_%02d_%03d" (year, month, day, hour, minute, second,
// millisecond). Profile and macro identifiers are made this way.
std::string makeTimestampId();
std::string makeTimestampId(std::chrono::system_clock::time_point when);

// True when the text is empty after removing leading and trailing white space.
bool isBlank(std::string_view text);

// "light_modeSelect_12" -> ("light_modeSelect_", 12). None when there is no '_' or no decimal
// number after the last one.
std::optional<std::pair<std::string, int>> splitIndexedName(std::string_view name);

// Compares two UTF-8 names without regard to case (ASCII, Latin-1, Greek and Cyrillic letters),
// the way profile names are compared.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The family of device a profile document was made for, told by the members its device entry
// ("Device"[0]) holds: keyboards have "KeyFnList" or "CustomLightMode", mice "DPIStages",
// "ReportStages" or "CorrectInfo", the headset its equaliser members; a mouse pad's entry holds
// lighting only. Mixed when members of two families are there, Unknown without a device entry.
enum class ProfileFamily { Unknown, Keyboard, Mouse, MousePad, Headset, Mixed };
namespace Json {
class Value;
}
ProfileFamily profileFamily(const Json::Value& document);
const char* profileFamilyName(ProfileFamily family);
