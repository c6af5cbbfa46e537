/*
 * Converts macro events between JSON, the MacroEvent struct and the four-byte packed form, and
 * makes new events from key and mouse table rows. Reading is tolerant: members of the wrong type
 * become 0 or "up", and only array entries that are not objects are dropped. JSON goes through
 * macroEventFromJson before packing, so both packMacroEvent overloads produce the same bytes.
 */
#include "macro/macroevent.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "keys/keycodes.h"

// Skips leading white space, takes one optional sign and stops at the first character that is not
// a digit, so " -12ms" gives -12 and text without digits gives 0.
int32_t decimalPrefixValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    // One above the largest int32_t, so that -2147483648 can still be reached after negation; the
    // positive case is brought down to 2147483647 by the final clamp.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min(value * 10 + (text[i] - '0'), limit);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

namespace {

int32_t clampedInt(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Integer members ("Type", "Button"): numbers as themselves (doubles truncated), decimal text as
// its value, anything else 0. Never throws, whatever the file holds.
int32_t intMember(const Json::Value& v)
{
    if (v.isInt64()) return clampedInt(v.asInt64());
    // Values that fit int64_t were taken above, so what is left is larger than any int32_t.
    if (v.isUInt64()) return std::numeric_limits<int32_t>::max();
    if (v.isDouble()) {
        double d = v.asDouble();
        if (!std::isfinite(d)) return 0;
        // Converting a double outside the int64_t range is undefined, so it is limited first. The
        // limit of 3e9 lies beyond int32_t, so 1e20 still ends as 2147483647, while 2.9 becomes 2.
        return clampedInt(static_cast<int64_t>(std::clamp(d, -3e9, 3e9)));
    }
    if (v.isString()) return decimalPrefixValue(v.asString());
    return 0;
}

const Json::Value& member(const Json::Value& object, const char* key)
{
    // Shared and static so that a reference can be returned when the key is absent. A found member
    // is a reference into the object and lives only as long as that does.
    static const Json::Value null;
    if (!object.isObject()) return null;
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : null;
}

}  // namespace

// Negative delays pass through unchanged; limiting to the allowed range is left to
// clampMacroDelay.
int32_t macroDelayValue(const Json::Value& delay)
{
    if (delay.isString()) return decimalPrefixValue(delay.asString());
    return intMember(delay);
}

int32_t clampMacroDelay(int64_t delay)
{
    return static_cast<int32_t>(std::clamp<int64_t>(delay, 0, MacroLimits::MaxDelay));
}

MacroEvent macroEventFromJson(const Json::Value& value)
{
    MacroEvent e;
    const Json::Value& action = member(value, "Action");
    // Only the exact text "down" is a press; a missing action or other spelling is a release.
    e.down = action.isString() && action.asString() == "down";
    e.button = intMember(member(value, "Button"));
    e.type = intMember(member(value, "Type"));
    e.delay = macroDelayValue(member(value, "Delay"));
    return e;
}

Json::Value macroEventToJson(const MacroEvent& event)
{
    Json::Value v(Json::objectValue);
    v["Action"] = event.down ? "down" : "up";
    v["Button"] = event.button;
    v["Type"] = event.type;
    // The delay is written as text while the other numbers stay numbers; macroDelayValue reads
    // either form.
    v["Delay"] = std::to_string(event.delay);
    return v;
}

PackedMacroEvent packMacroEvent(const MacroEvent& event)
{
    // Only the low 16 bits of the delay are kept, low byte first. Bit 7 of the third byte carries
    // the press, so a type has to fit in the seven bits below it. A press with delay 300, type 1
    // and button 4 packs to 2C 01 81 04.
    const auto delay = static_cast<uint32_t>(event.delay);
    return PackedMacroEvent{static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>((delay >> 8) & 0xFF),
                            static_cast<uint8_t>((static_cast<uint32_t>(event.type) & 0xFF) | (event.down ? 0x80 : 0)),
                            static_cast<uint8_t>(static_cast<uint32_t>(event.button) & 0xFF)};
}

std::optional<PackedMacroEvent> packMacroEvent(const Json::Value& value)
{
    if (!value.isObject()) return std::nullopt;
    return packMacroEvent(macroEventFromJson(value));
}

std::vector<PackedMacroEvent> packMacroEvents(const Json::Value& events)
{
    std::vector<PackedMacroEvent> out;
    if (!events.isArray()) return out;
    out.reserve(events.size());
    for (const Json::Value& e : events) {
        // Skipped entries leave no gap, so the result can be shorter than the array. An object
        // without members still counts and packs as a release of zeros.
        if (auto packed = packMacroEvent(e)) out.push_back(*packed);
    }
    return out;
}

std::optional<MacroEvent> macroEventForKey(const VirtualKeyRow& row, bool down)
{
    if (row.type != AssignmentType::KeyboardKey) return std::nullopt;
    // code2 is tried first, so a row with both codes gives a key event and its code1 is not used.
    if (row.code2 != 0) return MacroEvent{down, row.code2, MacroEventType::Key, 0};
    if (row.code1 != 0) return MacroEvent{down, row.code1, MacroEventType::Modifier, 0};
    return std::nullopt;
}

std::optional<MacroEvent> macroEventForMouseRow(int row, int distance)
{
    if (row < 0 || static_cast<size_t>(row) >= kMouseEventTable.size()) return std::nullopt;
    const MouseEventRow& r = kMouseEventTable[static_cast<size_t>(row)];
    // The table keeps the press in bit 7 as the packed form does: 0x81 splits into a press of type
    // 1.
    const bool down = (r.typeByte & 0x80) != 0;
    const int type = r.typeByte & 0x7F;
    if (r.eventClass == MouseClass::Button) return MacroEvent{down, r.buttonMask, type, 0};
    // The distance travels in the button field, which packs to one byte, so 300 is held at 255
    // instead of wrapping to 44.
    if (r.eventClass == MouseClass::Move) return MacroEvent{down, std::clamp(distance, 0, 255), type, 0};
    return std::nullopt;
}
