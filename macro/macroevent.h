#pragma once
// One macro action and its device form.
//
// In files an action is the JSON object {"Action", "Button", "Type", "Delay"}: "Action" is "down"
// for a press (anything else is a release), "Type" the kind of action, "Button" the key, button or
// distance, "Delay" the wait after the action in milliseconds (decimal text, or an integer in older
// files). On the device an action is 4 bytes: delay low, delay high, type | 0x80 for a press,
// button.
#include <json/json.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct VirtualKeyRow;

namespace MacroEventType {
constexpr int MouseButton = 1;  // button mask: 1 left, 2 right, 4 middle, 8 back, 16 forward
constexpr int MoveX = 4;        // "down" moves left, "up" moves right; button = pixels
constexpr int MoveY = 5;        // "down" moves up, "up" moves down; button = pixels
constexpr int Modifier = 9;     // button = modifier bit (1 left Ctrl ... 128 right Windows)
constexpr int Key = 10;         // button = HID keyboard usage
}  // namespace MacroEventType

namespace MacroLimits {
constexpr int MaxMacros = 50;       // macros per device folder
constexpr int MaxEvents = 4000;     // actions per macro
constexpr int MaxDelay = 65535;     // milliseconds
constexpr int ConstantDelay = 50;   // wait between actions of a constant-time recording
constexpr int DelayEditLength = 6;  // characters of the delay field
}  // namespace MacroLimits

struct MacroEvent {
    bool down = false;
    int32_t button = 0;
    int32_t type = 0;
    int32_t delay = 0;  // as read; may lie outside 0..65535 in hand-made files
    bool operator==(const MacroEvent&) const = default;
};

// Plain signed decimal conversion of the leading part of a text: optional white space, an optional
// sign, digits up to the first non-digit; no digits give 0. Saturates at the 32-bit range.
int32_t decimalPrefixValue(std::string_view text);
// A "Delay" member: text through decimalPrefixValue, an integer as itself, anything else 0.
int32_t macroDelayValue(const Json::Value& delay);
// The wait an editor shows and saves for a loaded or measured value: 0..65535.
int32_t clampMacroDelay(int64_t delay);

// Reads a JSON action; missing or mistyped members read as 0 / release.
MacroEvent macroEventFromJson(const Json::Value& value);
// Writes all four members, "Delay" as decimal text.
Json::Value macroEventToJson(const MacroEvent& event);

using PackedMacroEvent = std::array<uint8_t, 4>;
// The 4-byte device form. Only the low 16 bits of the delay and the low bytes of type and button
// reach the device.
PackedMacroEvent packMacroEvent(const MacroEvent& event);
// The same from JSON; none when the value is not an object.
std::optional<PackedMacroEvent> packMacroEvent(const Json::Value& value);
// Every object of an "Events" array, in order (other elements are skipped).
std::vector<PackedMacroEvent> packMacroEvents(const Json::Value& events);

// The action a recorded key produces: keys with a HID usage become type 10 with the usage, the
// modifiers type 9 with their bit. Keys of other kinds (media, system, device keys) give none.
std::optional<MacroEvent> macroEventForKey(const VirtualKeyRow& row, bool down);
// The action of a mouse event row (button rows and the four move rows; distance is used for
// moves). The wheel row gives none.
std::optional<MacroEvent> macroEventForMouseRow(int row, int distance = 0);
