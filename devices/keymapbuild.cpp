/*
 * Picks the assignment to write for each key record and gathers the valid macro numbers met.
 */
#include "devices/keymapbuild.h"

#include <algorithm>

KeyAssignment CMacroKeyWalk::assignmentFor(const KeyEntry& entry)
{
    const KeyAssignment& a = entry.current;
    if (a.type != 0x70 && a.type != 0x71) return a;
    // With 3 macros, number 2 stays, while 3 gives the default and is not noted.
    if (a.code1 >= m_macroCount) return entry.defaultAssignment;
    if (std::find(m_macros.begin(), m_macros.end(), a.code1) == m_macros.end()) m_macros.push_back(a.code1);
    return a;
}

std::vector<int> CMacroKeyWalk::macros() const
{
    std::vector<int> sorted = m_macros;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
