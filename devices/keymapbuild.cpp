#include "devices/keymapbuild.h"

KeyAssignment CMacroRenumbering::assignmentFor(const KeyEntry& entry)
{
    KeyAssignment a = entry.current;
    if (a.type != 0x70 && a.type != 0x71) return a;
    if (a.code1 >= m_macroCount) return entry.defaultAssignment;
    size_t place = 0;
    while (place < m_macros.size() && m_macros[place] != a.code1) ++place;
    if (place == m_macros.size()) m_macros.push_back(a.code1);
    a.code1 = uint8_t(place);
    return a;
}
