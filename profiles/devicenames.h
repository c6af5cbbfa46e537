#pragma once
// The device names that name each product's profile folder (in the user data folder) and its
// default profile file ("<name>.Json" in the default data folder): the keyboard model names
// recognised from the keyboard itself, and one name each for the mouse, the mouse pad and the
// headset. Kept in this one table so that folders, templates and pages agree.
#include <filesystem>
#include <string>
#include <string_view>

#include "devices/catalogue.h"

struct DeviceNameRow {
    const char* name;
    int kind;       // catalogue device kind
    int lightType;  // type index of the light files
};

inline constexpr DeviceNameRow kDeviceNames[] = {
    {"Corin", KIND_KEYBOARD, 0},   {"Brisk", KIND_KEYBOARD, 0},       {"Ardent", KIND_KEYBOARD, 0},
    {"Pair", KIND_KEYBOARD, 0},    {"Ardent-ARGB", KIND_KEYBOARD, 0}, {"Quill", KIND_KEYBOARD, 0},
    {"Wren", KIND_KEYBOARD, 0},    {"Fable", KIND_KEYBOARD, 0},       {"Tundra", KIND_KEYBOARD, 0},
    {"Lumen", KIND_KEYBOARD, 0},   {"Sable", KIND_KEYBOARD, 0},       {"Wren-HHKB", KIND_KEYBOARD, 0},
    {"Wren-WK", KIND_KEYBOARD, 0}, {"Mouse", KIND_MOUSE, 1},          {"MousePad", KIND_MOUSEPAD, 2},
    {"Headset", KIND_HEADSET, 3},
};

inline constexpr const char* kMouseDeviceName = "Mouse";
inline constexpr const char* kMousePadDeviceName = "MousePad";
inline constexpr const char* kHeadsetDeviceName = "Headset";

// The row of a device name (exact match), or nullptr.
const DeviceNameRow* findDeviceName(std::string_view name);

// The user data folder followed by the device name.
std::filesystem::path profileFolderFor(const std::string& deviceName);
// The default data folder followed by the device name and ".Json".
std::filesystem::path defaultProfileFileFor(const std::string& deviceName);
// The device's light configuration file, "morvel_light.config" in its profile folder.
std::filesystem::path lightConfigPathFor(const std::string& deviceName);
