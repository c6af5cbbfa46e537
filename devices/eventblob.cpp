/*
 * Turns the JSON events of macro and recoil files into packed four-byte events and lays lists of
 * them out as one device blob. The file readers yield one record per requested macro or pattern,
 * with an empty record where an entry cannot be read; buildEventBlob takes such a list and
 * computes the offsets. No state is kept between calls, so the files are read afresh each time.
 */
#include "devices/eventblob.h"

#include <cstdlib>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"

namespace {
// Plain signed decimal conversion that stops at the first non-digit, as the files have always
// been read ("12ms" is 12, "abc" is 0).
long decimalOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// A fraction is cut toward zero, so 12.7 gives "12"; null, booleans and containers give empty
// text, which decimalOf reads as 0.
std::string textOf(const Json::Value& v)
{
    if (v.isString()) return v.asString();
    if (v.isInt64()) return std::to_string(v.asInt64());
    if (v.isUInt64()) return std::to_string(v.asUInt64());
    if (v.isDouble()) return std::to_string(static_cast<long long>(v.asDouble()));
    return {};
}

// Text gives 0 here, unlike a delay, which goes through textOf. packEvent keeps only the low byte
// of the result, so the differing masks do not change a packed event.
int intOf(const Json::Value& v)
{
    if (v.isInt()) return v.asInt();
    if (v.isUInt()) return int(v.asUInt() & 0x7FFFFFFF);
    if (v.isInt64() || v.isUInt64()) return int(v.asInt64() & 0xFF);
    if (v.isDouble()) return int(static_cast<long long>(v.asDouble()) & 0xFF);
    if (v.isBool()) return v.asBool() ? 1 : 0;
    return 0;
}

void put16(std::vector<uint8_t>& b, size_t at, size_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
}  // namespace

PackedEvent packEvent(const Json::Value& event)
{
    if (!event.isObject()) return {0, 0, 0, 0};
    const bool down = event["Action"].isString() && event["Action"].asString() == "down";
    const long delay = decimalOf(textOf(event["Delay"]));
    // Delay 300 (0x012C) with type 1 and "down" packs as 2C 01 81 and then the button; without
    // "down" the third byte is 01.
    return {uint8_t(delay & 0xFF), uint8_t((delay >> 8) & 0xFF), uint8_t((intOf(event["Type"]) & 0xFF) | (down ? 0x80 : 0)),
            uint8_t(intOf(event["Button"]) & 0xFF)};
}

EventRecord packEvents(const Json::Value& events)
{
    EventRecord r;
    if (!events.isArray()) return r;
    r.reserve(events.size());
    for (const Json::Value& e : events) r.push_back(packEvent(e));
    return r;
}

size_t eventBlobLength(const std::vector<EventRecord>& records)
{
    // The six bytes per record are its two-byte offset and its four-byte header.
    size_t total = 16 + 6 * records.size();
    for (const auto& r : records) total += 4 * r.size();
    return total;
}

std::optional<std::vector<uint8_t>> buildEventBlob(const std::vector<EventRecord>& records)
{
    const size_t total = eventBlobLength(records);
    // Every offset and count is below the total, so this one check keeps all the 16-bit fields
    // from wrapping.
    if (total > 0xFFFF) return std::nullopt;
    std::vector<uint8_t> b(total, 0);
    put16(b, 0, 0x55AA);
    put16(b, 2, total);
    put16(b, 4, records.size());
    // The first record starts right after the offset table. Two records of one and two events make
    // a total of 40, with offsets 20 and 28.
    size_t at = 16 + 2 * records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        put16(b, 16 + 2 * i, at);
        put16(b, at, records[i].size());
        at += 4;
        for (const PackedEvent& e : records[i]) {
            for (int j = 0; j < 4; ++j) b[at + size_t(j)] = e[size_t(j)];
            at += 4;
        }
    }
    return b;
}

int macroCountIn(const std::filesystem::path& folder)
{
    Json::Value list = readJsonFile(folder / "macro.config");
    const Json::Value& info = list.isObject() ? list["MacroInfo"] : Json::Value::nullSingleton();
    return info.isArray() ? int(info.size()) : 0;
}

std::optional<std::vector<EventRecord>> readMacroRecords(const std::filesystem::path& folder,
                                                         const std::vector<int>& macroNumbers)
{
    Json::Value list = readJsonFile(folder / "macro.config");
    if (!list.isObject()) return std::nullopt;
    const Json::Value& info = list["MacroInfo"];
    std::vector<EventRecord> records;
    records.reserve(macroNumbers.size());
    for (int n : macroNumbers) {
        EventRecord r;
        if (info.isArray() && n >= 0 && Json::ArrayIndex(n) < info.size() && info[Json::ArrayIndex(n)].isObject()) {
            const Json::Value& guid = info[Json::ArrayIndex(n)]["Guid"];
            // The identifier names a file beside the list; anything that would leave the folder is refused.
            std::string name = guid.isString() ? guid.asString() + ".mac" : std::string();
            if (!name.empty() && isPlainFileName(name)) {
                Json::Value mac = readJsonFile(folder / name);
                if (mac.isObject()) r = packEvents(mac["Events"]);
            }
        }
        // Pushed even when empty, so that record i still belongs to macroNumbers[i].
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<EventRecord> readRecoilPatterns(const std::filesystem::path& folder)
{
    std::vector<EventRecord> patterns;
    for (int i = 0; i < kRecoilPatternCount; ++i) {
        Json::Value doc = readJsonFile(folder / ("ShootData_" + std::to_string(i) + ".Shoot"));
        patterns.push_back(doc.isObject() ? packEvents(doc["Events"]) : EventRecord{});
    }
    return patterns;
}
