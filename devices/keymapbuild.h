#pragma once
// Key records to key-map entries, shared by keyboards and mice. A key that plays a macro
// (type 0x70 or 0x71, macro number in the first code byte) keeps its number: the macro block the
// device gets holds macro n of the folder's "macro.config" as its record n, so a number in the
// device's key maps and the same number in the profile name the same macro (the maps are read back
// into the profile when the device arrives). A macro number the folder's list does not have gives
// the key its default assignment instead.
#include <cstdint>
#include <vector>

#include "profiles/profiletypes.h"

class CMacroKeyWalk {
public:
    explicit CMacroKeyWalk(int macroCount) : m_macroCount(macroCount) {}
    // The assignment to write for a key record; notes the macro it plays.
    KeyAssignment assignmentFor(const KeyEntry& entry);
    // The macro numbers the walked keys play, ascending, without repeats.
    std::vector<int> macros() const;

private:
    int m_macroCount;
    std::vector<int> m_macros;
};

inline void putAssignment(uint8_t* map, int slot, const KeyAssignment& a)
{
    map[3 * slot] = a.type;
    map[3 * slot + 1] = a.code1;
    map[3 * slot + 2] = a.code2;
}
