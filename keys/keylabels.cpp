/*
 * Chooses what a key shows for its assignment, as language keys still to be translated or as
 * finished text. chooseKeyLabel first settles the types that read alike in both forms, then hands
 * the keyboard to keyboardLabel and takes the mouse through a switch of its own. Both paths share
 * the helpers for plain keys and consumer codes, which search the code tables and turn the row
 * they find into a name. Several name arrays are tied to those tables by row number alone, so an
 * array and its table have to change together. No state is kept between calls.
 */
#include "keys/keylabels.h"

#include <array>
#include <cctype>

#include "keys/keycodes.h"

namespace {

// Indexed by the row found in kCombinationLayerTable or kLongPressLayerTable, so both tables must
// list the layers in this order and have no more than four rows.
constexpr std::string_view kLayerNames[4] = {"VexLayer0_text", "VexLayer1_text", "VexLayer2_text", "VexLayer3_text"};
// Runs parallel to kDeviceFunctionTable: a row added there needs its name at the same position
// here.
constexpr std::string_view kDeviceFunctionNames[8] = {
    "light_off_text",      "light_brightness_add_key", "light_brightness_sub_key",
    "light_speed_add_key", "light_speed_sub_key",      "light_loop_key",
    "light_FX_key",        "light_color_loop_key"};
constexpr std::string_view kGunNames[4] = {"gun_1_txt", "gun_2_txt", "gun_3_txt", "gun_4_txt"};
// Indexed by code2, so 3 gives "custem_undo". These are lookup keys for the translation, not shown
// text, so their spelling must stay as it is.
constexpr std::string_view kEditFunctionNames[9] = {"custem_cut",  "custem_copy",       "custem_paste",
                                                    "custem_undo", "custem_select_all", "custem_find",
                                                    "custem_new",  "custem_save",       "custem_open"};
// Parallel to kSystemKeyTable, which the mouse uses; the keyboard takes its system names from
// kSpecialNames.
constexpr std::string_view kSystemNames[3] = {"system_power", "system_sleep", "system_wake_up"};
// Parallel to kSpecialKeyTable, whose row number is the index here; inserting a name in the middle
// would shift the label of each row after it.
constexpr std::string_view kSpecialNames[24] = {"media_text",
                                                "media_play",
                                                "media_prev",
                                                "media_next",
                                                "media_mute",
                                                "media_vol_sub",
                                                "media_vol_add",
                                                "windows_lock_key",
                                                "web_text",
                                                "media_mypc",
                                                "media_calc",
                                                "task_manager_key",
                                                "system_power",
                                                "system_sleep",
                                                "mac_Windows_switch_key",
                                                "capsLock_leftCtrl_switch_key",
                                                "bluetooth_mode1_key",
                                                "bluetooth_mode2_key",
                                                "bluetooth_mode3_key",
                                                "24g_switch_key",
                                                "power_viewing_key",
                                                "reset_key",
                                                "screen_brightness_decrease_key",
                                                "screen_brightness_increase_key"};
constexpr std::string_view kResolutionNames[3] = {"mouse_key_DPI_add", "mouse_key_DPI_sub", "mouse_key_DPI_loop"};
constexpr uint8_t kEditFunctionType = 0x22;
constexpr uint8_t kShowWindowType = 0x23;
constexpr uint8_t kResolutionShiftType = 0x16;

// The label keeps a view, not a copy, so the key must refer to storage that outlives the label.
// Callers here pass literals or table entries.
KeyLabel names(std::string_view key)
{
    KeyLabel l;
    l.kind = KeyLabel::Kind::Names;
    l.nameKeys.push_back(key);
    return l;
}
// The string is moved into the label, which therefore owns its text and does not depend on the
// macro list afterwards.
KeyLabel text(std::string t)
{
    KeyLabel l;
    l.kind = KeyLabel::Kind::Text;
    l.text = std::move(t);
    return l;
}
// A default label has Kind::Keep. keyLabelText gives an empty string for it, so the kind has to be
// looked at to tell "unchanged" from a text.
KeyLabel keep()
{
    return {};
}

// The virtual-key row with the same type and codes (or, typeAlso false, codes only).
int virtualKeyRow(uint8_t type, uint8_t code1, uint8_t code2, bool typeAlso)
{
    // The first matching row wins, so with typeAlso false the table order decides between rows
    // that share codes.
    for (size_t i = 0; i < kVirtualKeyTable.size(); ++i) {
        const VirtualKeyRow& r = kVirtualKeyTable[i];
        if (r.code1 == code1 && r.code2 == code2 && (!typeAlso || r.type == type)) return int(i);
    }
    return -1;
}

// Goes from one row with matching codes to the next until the type fits too; starting again at row
// + 1 keeps it from finding the same row forever. With typeAlso false the first hit at or after
// `from` is taken.
int specialRow(const KeyAssignment& a, int from, bool typeAlso)
{
    for (int row = findRow(kSpecialKeyTable, a.code1, a.code2, from); row >= 0;
         row = findRow(kSpecialKeyTable, a.code1, a.code2, row + 1))
        if (!typeAlso || kSpecialKeyTable.rows[size_t(row)].type == a.type) return row;
    return -1;
}

// Collects names in table order, which puts the modifiers before the key as long as the key's row
// is not among the first eight. For code1 0x05 and code2 0x04 it takes the modifier rows with bits
// 0x01 and 0x04, then the keyboard row for usage 0x04.
KeyLabel combination(const KeyAssignment& a)
{
    KeyLabel l;
    l.kind = KeyLabel::Kind::Names;
    for (size_t i = 0; i < kVirtualKeyTable.size(); ++i) {
        const VirtualKeyRow& r = kVirtualKeyTable[i];
        // Only the first eight rows are tested as bit masks. Further down code1 can be an ordinary
        // code that happens to share a bit with the held modifiers.
        const bool modifier = i < 8 && (a.code1 & r.code1) != 0;
        // Without the test for 0, a keyboard row with both codes 0 would count as the key of an
        // assignment that holds modifiers only.
        const bool key = a.code2 != 0 && r.type == AssignmentType::KeyboardKey && r.code1 == 0 && r.code2 == a.code2;
        if (modifier || key) l.nameKeys.push_back(r.nameKey);
    }
    return l.nameKeys.empty() ? keep() : l;
}

// A key of the keyboard, alone or with modifiers; nothing assigned reads "off".
KeyLabel plainKeyLabel(const KeyAssignment& a)
{
    // The type is left out because type 0x00 comes here as well as KeyboardKey. A row for the
    // exact pair wins over a combination, so a single name is preferred to a joined one.
    if (int row = virtualKeyRow(a.type, a.code1, a.code2, false); row >= 0)
        return names(kVirtualKeyTable[size_t(row)].nameKey);
    if (a.code1 || a.code2) return combination(a);
    return names("close_text");
}

// Only the codes are compared, so the first row of kSpecialKeyTable with this pair gives the name,
// whatever its type.
KeyLabel consumerLabel(const KeyAssignment& a)
{
    const int row = specialRow(a, 0, false);
    return row >= 0 ? names(kSpecialNames[row]) : keep();
}

// code1 is a position in the list: with three macros, 0 to 2 give a name and a higher value leaves
// the key unchanged.
KeyLabel macroLabel(const KeyAssignment& a, std::span<const std::string> macroNames)
{
    if (a.code1 < macroNames.size()) return text(macroNames[a.code1]);
    return keep();
}

// None for a type the keyboard's rules do not list.
std::optional<KeyLabel> keyboardLabel(const KeyAssignment& a)
{
    switch (a.type) {
        case 0x00:
        case AssignmentType::KeyboardKey: {
            // Tested before plainKeyLabel, which could otherwise spell the same codes out as
            // modifiers and a key.
            const KeyRow& taskManager = kSpecialKeyTable.rows[KeyRows::SpecialCtrlShiftEsc];
            if (a.code1 == taskManager.code1 && a.code2 == taskManager.code2) return names("task_manager_key");
            return plainKeyLabel(a);
        }
        case AssignmentType::Consumer:
            return consumerLabel(a);
        case AssignmentType::SystemControl: {
            // The search ignores the type, so it starts at the system rows; from row 0 an earlier
            // row of another kind with the same codes could be taken.
            const int row = specialRow(a, KeyRows::SpecialSystemFirst, false);
            return row >= 0 ? names(kSpecialNames[row]) : keep();
        }
        case AssignmentType::DeviceFunction:
        case AssignmentType::ProgrammableKey: {
            if (a.type == AssignmentType::DeviceFunction && a.code1 == 0x02) return names("mouse_key_smart_key");
            if (a.type == AssignmentType::DeviceFunction && a.code1 == 0) return names("close_text");
            // The three lookups below overwrite each other: a special row replaces a virtual-key
            // row, and a device function row replaces both. Changing their order changes the label
            // of codes found in more than one table.
            KeyLabel l = keep();
            if (int row = virtualKeyRow(a.type, a.code1, a.code2, true); row >= 0)
                l = names(kVirtualKeyTable[size_t(row)].nameKey);
            if (int row = specialRow(a, 0, true); row >= 0) l = names(kSpecialNames[row]);
            for (size_t row = 0; row < kDeviceFunctionTable.rows.size(); ++row) {
                const KeyRow& r = kDeviceFunctionTable.rows[row];
                if (r.type == a.type && r.code1 == a.code1 && r.code2 == a.code2) {
                    l = names(kDeviceFunctionNames[row]);
                    break;
                }
            }
            return l;
        }
        case AssignmentType::CombinationLayer: {
            const int row = findRow(kCombinationLayerTable, a.code1, a.code2);
            return row >= 0 ? names(kLayerNames[row]) : keep();
        }
        case AssignmentType::LongPressLayer: {
            const int row = findRow(kLongPressLayerTable, a.code1, a.code2);
            return row >= 0 ? names(kLayerNames[row]) : keep();
        }
        case AssignmentType::SharedLayer: {
            // This type may carry the codes of either kind of layer key, so row 1 of both tables
            // is compared; both stand for the name at index 1 of kLayerNames.
            const KeyRow& lp = kLongPressLayerTable.rows[1];
            const KeyRow& co = kCombinationLayerTable.rows[1];
            if ((a.code1 == lp.code1 && a.code2 == lp.code2) || (a.code1 == co.code1 && a.code2 == co.code2))
                return names("VexLayer1_text");
            return keep();
        }
        default:
            // Differs from keep(): no value makes chooseKeyLabel show kUnnamedAssignmentLabel,
            // while a Keep label leaves the key as it was.
            return std::nullopt;
    }
}

}  // namespace

// A type returned from the first switch does not reach the form-specific part, so a rule added
// there holds for keyboard and mouse alike.
KeyLabel chooseKeyLabel(const KeyAssignment& a, KeyLabelForm form, std::span<const std::string> macroNames)
{
    switch (a.type) {
        case AssignmentType::MouseButton: {
            for (size_t row = 0; row < kMouseFunctionTable.rows.size(); ++row)
                if (kMouseFunctionTable.rows[row].code1 == a.code1) return names(kMouseFunctionTable.rows[row].nameKey);
            return keep();
        }
        case AssignmentType::Tilt:
            return names((a.code2 & 0x80) ? "mouse_key_right_Swing" : "mouse_key_left_Swing");
        case AssignmentType::Wheel:
            // code2 is read as a signed step: 0xFF has the top bit set and means down, 0x01 means
            // up.
            return names((a.code2 & 0x80) ? "mouse_key_down_Swing" : "mouse_key_up_Swing");
        case AssignmentType::Resolution:
            // code1 counts from 1 and the array from 0, so 3 reads the last name; 0 would fall
            // before the start and is refused by the range check.
            return a.code1 >= 1 && a.code1 <= 3 ? names(kResolutionNames[a.code1 - 1]) : keep();
        case AssignmentType::RapidFire:
            return names("mouse_key_fire_key");
        case kResolutionShiftType:
            return names("mouse_key_DPI_shift");
        case kEditFunctionType:
            return a.code1 == 0 && a.code2 < 9 ? names(kEditFunctionNames[a.code2]) : keep();
        case kShowWindowType:
            return a.code1 == 0 && a.code2 == 0 ? names("show_window") : keep();
        case AssignmentType::Macro:
        case AssignmentType::MacroRepeat:
            return macroLabel(a, macroNames);
        // Types whose keys keep what they showed.
        case 0x15:
        case 0x21:
        case 0x50:
        case 0x60:
        case AssignmentType::DeviceFunctionPage:
        case 0xC0:
            return keep();
        default:
            break;
    }
    if (form == KeyLabelForm::Keyboard) {
        // The test is for a value, not for a name, so a Keep label is returned here too.
        if (auto l = keyboardLabel(a)) return *l;
        return text(std::string(kUnnamedAssignmentLabel));
    }
    // The mouse.
    switch (a.type) {
        case 0x00:
        case AssignmentType::KeyboardKey:
            return plainKeyLabel(a);
        case AssignmentType::Consumer:
            return consumerLabel(a);
        case AssignmentType::SystemControl: {
            const int row = findRow(kSystemKeyTable, a.code1, a.code2);
            return row >= 0 ? names(kSystemNames[row]) : keep();
        }
        case AssignmentType::RecoilKey:
            // code1 counts from 0 here, unlike the resolution codes, and is the array index
            // itself.
            return a.code1 < 4 ? names(kGunNames[a.code1]) : keep();
        case AssignmentType::DeviceFunction: {
            if (a.code1 == 0x02 && a.code2 == 0) return names("mouse_key_smart_key");
            if (a.code1 == 0 && a.code2 == 0) return names("close_text");
            if (int row = virtualKeyRow(a.type, a.code1, a.code2, true); row >= 0)
                return names(kVirtualKeyTable[size_t(row)].nameKey);
            return keep();
        }
        default:
            return text(std::string(kUnnamedAssignmentLabel));
    }
}

std::string_view defaultKeyNameKey(const KeyAssignment& d)
{
    // The type must match as well, because codes such as 0x01 and 0 mean different things under
    // different types.
    const int row = virtualKeyRow(d.type, d.code1, d.code2, true);
    return row >= 0 ? kVirtualKeyTable[size_t(row)].nameKey : std::string_view{};
}

bool sameLabelIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal lengths let the loop index both views with one counter. The casts matter because
    // std::tolower is undefined for negative values other than EOF, which a plain char of a
    // non-ASCII byte can give.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
