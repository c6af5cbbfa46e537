#pragma once
// The block of macros a device stores (also the form of a mouse's recoil patterns).
//
// Little-endian 16-bit fields:
//   0  0x55AA
//   2  total length in bytes
//   4  number of records N
//   6  10 reserved bytes (0)
//  16  N offsets, each the start of a record from the start of the block
//      then the records back to back: event count E, 2 reserved bytes, E packed events of 4 bytes
// Total length: 16 + 6N + 4 * (sum of E). Record i is macro number i in the key maps.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "macro/macroevent.h"

using MacroRecord = std::vector<PackedMacroEvent>;

inline constexpr uint16_t kMacroBlobMagic = 0x55AA;
inline constexpr size_t kMacroBlobHeaderSize = 16;

size_t macroBlobLength(const std::vector<MacroRecord>& records);
// None when the block would not fit its 16-bit length and offset fields.
std::optional<std::vector<uint8_t>> buildMacroBlob(const std::vector<MacroRecord>& records);

// The records of the given macro numbers (positions in the folder's "macro.config"), in that
// order, from their ".mac" files. A number outside the list, an unusable identifier or an
// unreadable file gives an empty record, so positions stay those of the numbers given.
// None when "macro.config" is missing or cannot be read (see readMacroListIfPresent).
std::optional<std::vector<MacroRecord>> readMacroRecords(const std::filesystem::path& folder,
                                                         const std::vector<int>& macroNumbers);
