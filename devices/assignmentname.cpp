/*
 * Turns a key assignment into the text of its name. The assignment's type picks which key tables
 * to search and in what order, and a row counts only when both codes and the type agree. Macro,
 * recoil and rapid-fire types skip the tables. Whatever no branch can name becomes "unknown", so
 * the result is never empty.
 */
#include "devices/assignmentname.h"

#include "keys/keycodes.h"

std::string assignmentName(const KeyAssignment& a)
{
    // Rows with the right codes but another type are stepped over by searching again from row + 1.
    // An empty result means the table has no fitting row, which lets the caller try the next
    // table.
    auto fromTable = [&](const KeyTable& table, int from = 0) -> std::string {
        for (int row = findRow(table, a.code1, a.code2, from); row >= 0;
             row = findRow(table, a.code1, a.code2, row + 1)) {
            const KeyRow& r = table.rows[size_t(row)];
            if (r.type != a.type) continue;
            if (!r.nameKey.empty()) return std::string(r.nameKey);
            // Built from the row's position: row 12 yields the prefix followed by 12, so inserting
            // a row above it changes the name.
            return std::string(table.optionPrefix) + std::to_string(row);
        }
        return {};
    };
    if (a.type == 0 && a.code1 == 0 && a.code2 == 0) return "none";
    std::string name;
    switch (a.type) {
        case AssignmentType::KeyboardKey:
        case AssignmentType::ProgrammableKey:
            name = fromTable(kKeyboardKeyTable);
            if (name.empty()) name = fromTable(kSpecialKeyTable);
            // Zero codes override whatever the tables found, but for this type only; a
            // ProgrammableKey keeps its table name.
            if (a.type == AssignmentType::KeyboardKey && a.code1 == 0 && a.code2 == 0) name = "none";
            break;
        case AssignmentType::MouseButton:
        case AssignmentType::Wheel:
        case AssignmentType::Tilt:
            name = fromTable(kMouseFunctionTable);
            break;
        case AssignmentType::Resolution:
            name = fromTable(kResolutionTable);
            break;
        case AssignmentType::Consumer:
            name = fromTable(kSpecialKeyTable);
            break;
        case AssignmentType::SystemControl:
            name = fromTable(kSystemKeyTable);
            break;
        case AssignmentType::DeviceFunction:
            name = fromTable(kDeviceFunctionTable);
            if (name.empty()) name = fromTable(kSpecialKeyTable);
            if (name.empty()) name = fromTable(kLongPressLayerTable);
            if (name.empty()) name = fromTable(kKeyboardKeyTable);
            break;
        case AssignmentType::Macro:
        case AssignmentType::MacroRepeat:
            return "macro " + std::to_string(a.code1);
        case AssignmentType::RecoilKey:
            return "recoil pattern " + std::to_string(a.code1);
        case AssignmentType::CombinationLayer:
        case AssignmentType::SharedLayer:
            name = fromTable(kCombinationLayerTable);
            break;
        case AssignmentType::LongPressLayer:
            name = fromTable(kLongPressLayerTable);
            break;
        case AssignmentType::RapidFire:
            return "rapid fire";
        default:
            break;
    }
    return name.empty() ? "unknown" : name;
}
