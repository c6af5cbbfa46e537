/*
 * Collects macros from their files as packed events and lays them out in one block of bytes.
 * readMacroRecords gives one record per requested number, and buildMacroBlob writes the header,
 * the offset table and the records in that same order, so a record's position is what identifies
 * it.
 */
#include "macro/macroblob.h"

#include "macro/macrofiles.h"
#include "profiles/jsonfile.h"

namespace {

void put16(std::vector<uint8_t>& out, size_t at, size_t value)
{
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

size_t macroBlobLength(const std::vector<MacroRecord>& records)
{
    // Each record costs 6 bytes besides its events: 2 for its offset and 4 for its count and
    // reserved bytes.
    size_t total = kMacroBlobHeaderSize + 6 * records.size();
    for (const auto& r : records) total += 4 * r.size();
    return total;
}

std::optional<std::vector<uint8_t>> buildMacroBlob(const std::vector<MacroRecord>& records)
{
    const size_t total = macroBlobLength(records);
    // Offsets and counts are all smaller than the total, so this one check lets put16 store them
    // without losing high bits.
    if (total > 0xFFFF) return std::nullopt;
    std::vector<uint8_t> out(total, 0);
    put16(out, 0, kMacroBlobMagic);
    put16(out, 2, total);
    put16(out, 4, records.size());
    // The first record follows the offset table. Two records of 1 and 3 events start at 20 and 28,
    // and the block ends at 44.
    size_t at = kMacroBlobHeaderSize + 2 * records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        put16(out, kMacroBlobHeaderSize + 2 * i, at);
        put16(out, at, records[i].size());
        at += 4;
        for (const PackedMacroEvent& e : records[i]) {
            for (uint8_t b : e) out[at++] = b;
        }
    }
    return out;
}

std::optional<std::vector<MacroRecord>> readMacroRecords(const std::filesystem::path& folder,
                                                         const std::vector<int>& macroNumbers)
{
    auto list = readMacroListIfPresent(folder);
    if (!list) return std::nullopt;
    std::vector<MacroRecord> records;
    records.reserve(macroNumbers.size());
    for (int n : macroNumbers) {
        MacroRecord record;
        if (n >= 0 && static_cast<size_t>(n) < list->size()) {
            if (auto path = macroFilePath(folder, (*list)[static_cast<size_t>(n)].guid)) {
                Json::Value doc = readJsonFile(*path);
                // A missing "Events" member reads as null, which packs to an empty record.
                if (doc.isObject()) record = packMacroEvents(doc["Events"]);
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}
