#pragma once
// Key records to key-map entries, shared by keyboards and mice. A key that plays a macro
// (type 0x70 or 0x71, macro number in the first code byte) is written with the macro's place in
// the list of macros the walk meets, in order of first use: the same list the macro blob is built
// from, so that macro i of the blob is the macro the key map calls number i. A macro number the
// folder's macro list does not have gives the key its default assignment instead.
#include <cstdint>
#include <vector>

#include "profiles/profiletypes.h"

class CMacroRenumbering {
public:
    explicit CMacroRenumbering(int macroCount) : m_macroCount(macroCount) {}
    // The assignment to write for a key record.
    KeyAssignment assignmentFor(const KeyEntry& entry);
    const std::vector<int>& macros() const { return m_macros; }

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
