#pragma once
// The label a key of the device picture shows for its assignment: which language keys make it up
// (one name, or the modifiers and key of a combination joined by "+"), or a text of its own (a
// macro's name, or the mark of an assignment the program cannot name). The device objects
// translate the keys and hand the result to the page; this part decides only what to show, so the
// same rules serve the keyboard's two layers and the mouse.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/profiletypes.h"

enum class KeyLabelForm : uint8_t { Keyboard, Mouse };

// The text shown for assignments of a type no rule names ("Close" in Chinese, as the devices'
// own documentation writes it).
inline constexpr std::string_view kUnnamedAssignmentLabel = "关闭";

struct KeyLabel {
    enum class Kind : uint8_t {
        Keep,   // nothing is set: the key keeps what it showed
        Names,  // the translations of nameKeys joined by "+"
        Text,   // `text` as it is (a macro's name, kUnnamedAssignmentLabel)
    };
    Kind kind = Kind::Keep;
    std::vector<std::string_view> nameKeys;
    std::string text;
    bool operator==(const KeyLabel&) const = default;
};

// The label of one assignment. `macroNames` are the device's macros in list order (assignments
// of type 0x70/0x71 carry the position).
KeyLabel chooseKeyLabel(const KeyAssignment& a, KeyLabelForm form, std::span<const std::string> macroNames);

// The language key naming a key's default assignment (the virtual-key row with the same type and
// codes); empty when no row has them.
std::string_view defaultKeyNameKey(const KeyAssignment& defaultAssignment);

// The final text: the translated names joined by "+", or the label's own text.
template <typename Translate>
std::string keyLabelText(const KeyLabel& label, Translate&& translate)
{
    if (label.kind == KeyLabel::Kind::Text) return label.text;
    std::string out;
    for (std::string_view key : label.nameKeys) {
        if (!out.empty()) out += '+';
        out += translate(std::string(key));
    }
    return out;
}

// Case-insensitive comparison of ASCII letters (the label against the key's default name).
bool sameLabelIgnoringCase(std::string_view a, std::string_view b);
