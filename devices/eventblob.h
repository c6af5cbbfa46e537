#pragma once
// The event blobs the keyboards and mice keep in their macro memory and recoil memory:
//   0: 0x55AA, 2: total length, 4: record count N, 6: 10 reserved bytes, 16: N record offsets,
//   then the records back to back; a record is its event count, 2 reserved bytes, and 4 bytes
//   per event (delay low, delay high, type with bit 7 for a press, button or key code).
// All 16-bit fields are little-endian.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <json/json.h>

using PackedEvent = std::array<uint8_t, 4>;
using EventRecord = std::vector<PackedEvent>;

// One macro event object {"Action","Button","Type","Delay"} in its device form. The delay is read
// as decimal text (an integer reads as its text); only its low 16 bits are kept.
PackedEvent packEvent(const Json::Value& event);
EventRecord packEvents(const Json::Value& events);  // an "Events" array; anything else: no events

size_t eventBlobLength(const std::vector<EventRecord>& records);  // 16 + 6N + 4 x events
// nullopt when the blob would not fit its 16-bit length field.
std::optional<std::vector<uint8_t>> buildEventBlob(const std::vector<EventRecord>& records);

// Macro files of a device folder: "macro.config" lists the macros; each one's events are in the
// file named by its "Guid" plus ".mac" beside it.
int macroCountIn(const std::filesystem::path& folder);  // 0 when the list cannot be read
// The event records of the given macro numbers, in order. nullopt when "macro.config" cannot be
// read. A number without an entry, or an entry whose file is missing or whose identifier is not a
// plain file name, gives an empty record.
std::optional<std::vector<EventRecord>> readMacroRecords(const std::filesystem::path& folder,
                                                         const std::vector<int>& macroNumbers);

// The four recoil patterns "ShootData_0.Shoot" .. "ShootData_3.Shoot" of a folder; a missing or
// unreadable file gives an empty pattern.
inline constexpr int kRecoilPatternCount = 4;
std::vector<EventRecord> readRecoilPatterns(const std::filesystem::path& folder);
