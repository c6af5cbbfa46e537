/*
 * Turns an assignment into a text name and parses such a name back into an assignment. Both
 * directions read the same constant tables, so a row added to one of them can be both printed and
 * typed. assignmentCliName tries macros, then exact table rows, then a key with modifiers, and
 * falls back to six hex digits, so that it has an answer for each input. parseAssignmentCliName
 * tells the forms apart by prefix and length before it looks up names and, last, splits at "+"; it
 * reports a failure through its optional error text.
 */
#include "keys/keynames.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "keys/keycodes.h"

namespace {

// The three bytes are compared with an assignment when printing and copied into one when parsing,
// so a row must hold them exactly as the device objects carry them.
struct Named {
    std::string_view name;
    uint8_t type, code1, code2;
};

// Besides filling the tables, this is the type given to each parsed combination and the only one
// printed as a combination.
constexpr uint8_t K = AssignmentType::KeyboardKey;
constexpr uint8_t C = AssignmentType::Consumer;

// Keyboard keys by HID usage (type 0x20, code1 0).
constexpr Named kKeys[] = {
    {"A", K, 0, 0x04},
    {"B", K, 0, 0x05},
    {"C", K, 0, 0x06},
    {"D", K, 0, 0x07},
    {"E", K, 0, 0x08},
    {"F", K, 0, 0x09},
    {"G", K, 0, 0x0A},
    {"H", K, 0, 0x0B},
    {"I", K, 0, 0x0C},
    {"J", K, 0, 0x0D},
    {"K", K, 0, 0x0E},
    {"L", K, 0, 0x0F},
    {"M", K, 0, 0x10},
    {"N", K, 0, 0x11},
    {"O", K, 0, 0x12},
    {"P", K, 0, 0x13},
    {"Q", K, 0, 0x14},
    {"R", K, 0, 0x15},
    {"S", K, 0, 0x16},
    {"T", K, 0, 0x17},
    {"U", K, 0, 0x18},
    {"V", K, 0, 0x19},
    {"W", K, 0, 0x1A},
    {"X", K, 0, 0x1B},
    {"Y", K, 0, 0x1C},
    {"Z", K, 0, 0x1D},
    {"1", K, 0, 0x1E},
    {"2", K, 0, 0x1F},
    {"3", K, 0, 0x20},
    {"4", K, 0, 0x21},
    {"5", K, 0, 0x22},
    {"6", K, 0, 0x23},
    {"7", K, 0, 0x24},
    {"8", K, 0, 0x25},
    {"9", K, 0, 0x26},
    {"0", K, 0, 0x27},
    {"Enter", K, 0, 0x28},
    {"Esc", K, 0, 0x29},
    {"Backspace", K, 0, 0x2A},
    {"Tab", K, 0, 0x2B},
    {"Space", K, 0, 0x2C},
    {"Minus", K, 0, 0x2D},
    {"Equal", K, 0, 0x2E},
    {"LeftBracket", K, 0, 0x2F},
    {"RightBracket", K, 0, 0x30},
    {"Backslash", K, 0, 0x31},
    {"NonUSHash", K, 0, 0x32},
    {"Semicolon", K, 0, 0x33},
    {"Quote", K, 0, 0x34},
    {"Grave", K, 0, 0x35},
    {"Comma", K, 0, 0x36},
    {"Period", K, 0, 0x37},
    {"Slash", K, 0, 0x38},
    {"CapsLock", K, 0, 0x39},
    {"F1", K, 0, 0x3A},
    {"F2", K, 0, 0x3B},
    {"F3", K, 0, 0x3C},
    {"F4", K, 0, 0x3D},
    {"F5", K, 0, 0x3E},
    {"F6", K, 0, 0x3F},
    {"F7", K, 0, 0x40},
    {"F8", K, 0, 0x41},
    {"F9", K, 0, 0x42},
    {"F10", K, 0, 0x43},
    {"F11", K, 0, 0x44},
    {"F12", K, 0, 0x45},
    {"PrintScreen", K, 0, 0x46},
    {"ScrollLock", K, 0, 0x47},
    {"Pause", K, 0, 0x48},
    {"Insert", K, 0, 0x49},
    {"Home", K, 0, 0x4A},
    {"PageUp", K, 0, 0x4B},
    {"Delete", K, 0, 0x4C},
    {"End", K, 0, 0x4D},
    {"PageDown", K, 0, 0x4E},
    {"Right", K, 0, 0x4F},
    {"Left", K, 0, 0x50},
    {"Down", K, 0, 0x51},
    {"Up", K, 0, 0x52},
    {"NumLock", K, 0, 0x53},
    {"KpSlash", K, 0, 0x54},
    {"KpAsterisk", K, 0, 0x55},
    {"KpMinus", K, 0, 0x56},
    {"KpPlus", K, 0, 0x57},
    {"KpEnter", K, 0, 0x58},
    {"Kp1", K, 0, 0x59},
    {"Kp2", K, 0, 0x5A},
    {"Kp3", K, 0, 0x5B},
    {"Kp4", K, 0, 0x5C},
    {"Kp5", K, 0, 0x5D},
    {"Kp6", K, 0, 0x5E},
    {"Kp7", K, 0, 0x5F},
    {"Kp8", K, 0, 0x60},
    {"Kp9", K, 0, 0x61},
    {"Kp0", K, 0, 0x62},
    {"KpDot", K, 0, 0x63},
    {"NonUSBackslash", K, 0, 0x64},
    {"Menu", K, 0, 0x65},
    {"KpEqual", K, 0, 0x67},
    {"F13", K, 0, 0x68},
    {"F14", K, 0, 0x69},
    {"F15", K, 0, 0x6A},
    {"F16", K, 0, 0x6B},
    {"F17", K, 0, 0x6C},
    {"F18", K, 0, 0x6D},
    {"F19", K, 0, 0x6E},
    {"F20", K, 0, 0x6F},
    {"F21", K, 0, 0x70},
    {"F22", K, 0, 0x71},
    {"F23", K, 0, 0x72},
    {"F24", K, 0, 0x73},
    {"KpComma", K, 0, 0x85},
    {"Ro", K, 0, 0x87},
    {"KatakanaHiragana", K, 0, 0x88},
    {"Yen", K, 0, 0x89},
    {"Henkan", K, 0, 0x8A},
    {"Muhenkan", K, 0, 0x8B},
    {"Hangul", K, 0, 0x90},
    {"Hanja", K, 0, 0x91},
};

// Modifier keys on their own (type 0x20, code1 the modifier bit, code2 0).
constexpr Named kModifiers[] = {
    {"LeftCtrl", K, 0x01, 0},  {"LeftShift", K, 0x02, 0},  {"LeftAlt", K, 0x04, 0},  {"LeftWin", K, 0x08, 0},
    {"RightCtrl", K, 0x10, 0}, {"RightShift", K, 0x20, 0}, {"RightAlt", K, 0x40, 0}, {"RightWin", K, 0x80, 0},
};
// Short forms in combinations.
constexpr Named kModifierAliases[] = {
    {"Ctrl", K, 0x01, 0},
    {"Shift", K, 0x02, 0},
    {"Alt", K, 0x04, 0},
    {"Win", K, 0x08, 0},
};

// Searched after the key and modifier tables in both directions, so those win if a name or code is
// in both. Consumer usages are stored low byte first: the calculator's 0x0192 becomes code1 0x92
// and code2 0x01. "Disabled" is the keyboard type with both codes 0, which would otherwise be
// printed as hex.
constexpr Named kOthers[] = {
    {"Disabled", K, 0, 0},
    {"PlayPause", C, 0xCD, 0x00},
    {"Mute", C, 0xE2, 0x00},
    {"VolumeUp", C, 0xE9, 0x00},
    {"VolumeDown", C, 0xEA, 0x00},
    {"NextTrack", C, 0xB5, 0x00},
    {"PrevTrack", C, 0xB6, 0x00},
    {"StopMedia", C, 0xB7, 0x00},
    {"MediaSelect", C, 0x83, 0x01},
    {"Mail", C, 0x8A, 0x01},
    {"Calculator", C, 0x92, 0x01},
    {"MyComputer", C, 0x94, 0x01},
    {"WebHome", C, 0x23, 0x02},
    {"WebSearch", C, 0x21, 0x02},
    {"WebBack", C, 0x24, 0x02},
    {"WebForward", C, 0x25, 0x02},
    {"WebStop", C, 0x26, 0x02},
    {"WebRefresh", C, 0x27, 0x02},
    {"WebFavorites", C, 0x2A, 0x02},
    {"ScreenBrightnessDown", C, 0x70, 0x00},
    {"ScreenBrightnessUp", C, 0x6F, 0x00},
    {"Power", 0x40, 0x01, 0},
    {"Sleep", 0x40, 0x02, 0},
    {"WakeUp", 0x40, 0x04, 0},
    {"LeftClick", 0x10, 0x01, 0},
    {"RightClick", 0x10, 0x02, 0},
    {"MiddleClick", 0x10, 0x04, 0},
    {"Back", 0x10, 0x10, 0},
    {"Forward", 0x10, 0x08, 0},
    {"WheelUp", 0x12, 0xFF, 0x01},
    {"WheelDown", 0x12, 0xFF, 0xFF},
    {"TiltLeft", 0x11, 0xFF, 0xFF},
    {"TiltRight", 0x11, 0xFF, 0x01},
    {"DpiUp", 0x13, 0x01, 0},
    {"DpiDown", 0x13, 0x02, 0},
    {"DpiCycle", 0x13, 0x03, 0},
    {"Cut", 0x22, 0, 0},
    {"Copy", 0x22, 0, 1},
    {"Paste", 0x22, 0, 2},
    {"Undo", 0x22, 0, 3},
    {"SelectAll", 0x22, 0, 4},
    {"Find", 0x22, 0, 5},
    {"New", 0x22, 0, 6},
    {"Save", 0x22, 0, 7},
    {"Open", 0x22, 0, 8},
    {"Fn", 0xA0, 0x01, 0},
    {"WinLock", 0xA0, 0x03, 0},
    {"LightOff", 0xA0, 0xAD, 0},
    {"LightBrightnessUp", 0xA0, 0x12, 0},
    {"LightBrightnessDown", 0xA0, 0x13, 0},
    {"LightSpeedUp", 0xA0, 0x14, 0},
    {"LightSpeedDown", 0xA0, 0x15, 0},
    {"LightModeNext", 0xA0, 0x10, 0},
    {"LightEffect", 0xA0, 0xB6, 0},
    {"LightColourNext", 0xA0, 0x16, 0},
    {"GameMode", 0xA0, 0x1B, 0},
    {"M1", 0xD0, 0xA2, 1},
    {"M2", 0xD0, 0xA2, 2},
    {"M3", 0xD0, 0xA2, 3},
    {"M4", 0xD0, 0xA2, 4},
    {"M5", 0xD0, 0xA2, 5},
};

// Comparing the lengths first keeps b[i] in range and stops a prefix from matching: "esc" equals
// "Esc", but "F1" does not equal "F12".
bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The array is taken by reference so that its size comes from its type. The result points into a
// constant table and stays valid for the whole run; null means no row has the name.
template <size_t N>
const Named* byName(const Named (&table)[N], std::string_view name)
{
    for (const Named& n : table)
        if (equalNoCase(n.name, name)) return &n;
    return nullptr;
}
// All three bytes must agree. Without the type, LeftCtrl (0x20, 0x01, 0) and LeftClick (0x10,
// 0x01, 0) could not be told apart.
template <size_t N>
const Named* byCodes(const Named (&table)[N], const KeyAssignment& a)
{
    for (const Named& n : table)
        if (n.type == a.type && n.code1 == a.code1 && n.code2 == a.code2) return &n;
    return nullptr;
}

std::string hexName(const KeyAssignment& a)
{
    // The text is eight characters and a terminator, so 16 bytes are enough. The parser recognises
    // the hex form by exactly this length.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X%02X%02X", a.type, a.code1, a.code2);
    return buf;
}

// Table rows have no value for the first member of KeyAssignment, so it is set to 0, as in the
// other results of the parser.
KeyAssignment make(const Named& n)
{
    return KeyAssignment{0, n.type, n.code1, n.code2};
}

}  // namespace

// Macros come first because their code1 is a position in the list and not a fixed code. With
// "Jump" at position 2, a MacroRepeat with code1 2 and code2 5 gives "macro:Jump*5".
std::string assignmentCliName(const KeyAssignment& a, std::span<const std::string> macroNames)
{
    if (a.type == AssignmentType::Macro || a.type == AssignmentType::MacroRepeat) {
        // A position beyond the list is printed as a number, "#7" for 7, instead of reading past
        // the end of the names.
        std::string name = a.code1 < macroNames.size() ? macroNames[a.code1] : "#" + std::to_string(a.code1);
        name = "macro:" + name;
        if (a.type == AssignmentType::MacroRepeat) name += "*" + std::to_string(a.code2);
        return name;
    }
    // Exact rows are tried before a combination is built, so a modifier on its own keeps its plain
    // name.
    if (const Named* n = byCodes(kKeys, a)) return std::string(n->name);
    if (const Named* n = byCodes(kModifiers, a)) return std::string(n->name);
    if (const Named* n = byCodes(kOthers, a)) return std::string(n->name);
    // Several modifiers without a key do not pass this test: code1 0x03 with code2 0 has no row
    // either and ends as "0x200300".
    if (a.type == K && a.code2 != 0) {
        // A key with modifiers held.
        KeyAssignment key{0, K, 0, a.code2};
        // The rows of kKeys have code1 0, so the key is looked up with its modifiers removed. If
        // the usage has no row, the whole assignment falls through to hex.
        const Named* k = byCodes(kKeys, key);
        if (k) {
            std::string out;
            // Table order fixes the order of the names: code1 0x05 with code2 0x06 gives
            // "LeftCtrl+LeftAlt+C". The short aliases are accepted by the parser but not printed.
            for (const Named& m : kModifiers)
                if (a.code1 & m.code1) out += std::string(m.name) + "+";
            return out + std::string(k->name);
        }
    }
    return hexName(a);
}

// Returns no value on failure and then writes the reason to `error`, which may be null; on success
// `error` is left as it was. The macro form is tested first, so a macro's name may contain "+" or
// equal the name of a key.
std::optional<KeyAssignment> parseAssignmentCliName(std::string_view text, std::span<const std::string> macroNames,
                                                    std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<KeyAssignment> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (text.empty()) return fail("an empty assignment");
    // At least one character must follow the prefix; a bare "macro:" passes through the later
    // tests and ends as an unknown assignment.
    if (text.size() > 6 && equalNoCase(text.substr(0, 6), "macro:")) {
        std::string_view name = text.substr(6);
        // -1 means that no count was given; a given count must be at least 1, so repeat > 0 later
        // picks the repeating type.
        int repeat = -1;
        // The last star separates the count, so "a*b*3" is the macro "a*b" repeated 3 times.
        if (size_t star = name.rfind('*'); star != std::string_view::npos) {
            std::string_view count = name.substr(star + 1);
            // At most three digits keep the sum at 999 or below, so the int cannot overflow before
            // the range check narrows it to what fits in one byte.
            if (count.empty() || count.size() > 3)
                return fail("\"" + std::string(text) + "\": the repeat count must be 1 to 255");
            repeat = 0;
            for (char c : count) {
                if (c < '0' || c > '9') return fail("\"" + std::string(text) + "\": the repeat count must be 1 to 255");
                repeat = repeat * 10 + (c - '0');
            }
            if (repeat < 1 || repeat > 255)
                return fail("\"" + std::string(text) + "\": the repeat count must be 1 to 255");
            name = name.substr(0, star);
        }
        // The position is stored in one byte, so the search ends at index 255. Macro names are
        // compared with case, unlike key names, and the first of two equal names is taken.
        for (size_t i = 0; i < macroNames.size() && i < 256; ++i) {
            if (macroNames[i] == name) {
                if (repeat > 0) return KeyAssignment{0, AssignmentType::MacroRepeat, uint8_t(i), uint8_t(repeat)};
                return KeyAssignment{0, AssignmentType::Macro, uint8_t(i), 0};
            }
        }
        return fail("the device has no macro named \"" + std::string(name) + "\"");
    }
    // Just "0x" and six digits count as hex; a text of another length goes on to the name lookups.
    if (text.size() == 8 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t v = 0;
        for (char c : text.substr(2)) {
            // A character that is no hex digit becomes -1, which the next test turns into a
            // failure.
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
            if (d < 0) return fail("\"" + std::string(text) + "\" is not a three-byte assignment");
            // Each digit adds four bits, so six fill 24 and cannot overflow: "0x220001" ends as
            // the value 0x220001.
            v = v * 16 + uint32_t(d);
        }
        return KeyAssignment::fromValue(0, v);
    }
    // Whole names are tried before any splitting. Digits are key names here, so "1" is the key
    // with usage 0x1E and not a number.
    if (const Named* n = byName(kKeys, text)) return make(*n);
    if (const Named* n = byName(kModifiers, text)) return make(*n);
    if (const Named* n = byName(kOthers, text)) return make(*n);
    // Combinations: modifiers, then at most one key, joined by "+".
    if (text.find('+') != std::string_view::npos) {
        // For "Ctrl+Shift+A" the loop sets mods to 0x01, then 0x03, and then usage to 0x04. A
        // usage of 0 means no key has been read yet, which works because no row of kKeys has code2
        // 0.
        uint8_t mods = 0;
        uint8_t usage = 0;
        size_t start = 0;
        // start may equal the size, where substr still gives an empty part. This makes a trailing
        // "+" fail in the lookup; with a plain less-than, "Ctrl+" would pass as Ctrl alone.
        while (start <= text.size()) {
            size_t plus = text.find('+', start);
            std::string_view part =
                text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
            // A short form stands for the left-hand key: "Ctrl" sets the same bit, 0x01, as
            // "LeftCtrl".
            const Named* m = byName(kModifiers, part);
            if (!m) m = byName(kModifierAliases, part);
            // Once a key has been read, both branches refuse the next part, so "A+Ctrl" and "A+B"
            // fail. A modifier named twice only sets its bit again.
            if (m && usage == 0) {
                mods |= m->code1;
            } else if (const Named* k = byName(kKeys, part); k && usage == 0) {
                usage = k->code2;
            } else {
                return fail("\"" + std::string(part) + "\" in \"" + std::string(text) +
                            "\" is not a modifier or key (a combination is modifiers, then one key)");
            }
            if (plus == std::string_view::npos) break;
            start = plus + 1;
        }
        // usage may still be 0: "Ctrl+Shift" is accepted and gives code1 0x03 without a key.
        return KeyAssignment{0, K, mods, usage};
    }
    return fail("unknown assignment \"" + std::string(text) + "\"");
}
