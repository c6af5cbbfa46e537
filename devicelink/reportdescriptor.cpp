/*
 * Turns the bytes of a HID report descriptor into top-level collections with their fields, report
 * IDs, capabilities and report lengths, and reads single field values back out of report bytes.
 * The parser works in two passes: the first walks the items, carrying global and local state until
 * a main item turns them into a field of the open collection, and the second derives IDs,
 * capabilities and lengths from the stored fields. Bit offsets are counted from the byte after the
 * report ID byte, and bit extraction adds that byte back. The lookup helpers rely on what the
 * second pass leaves behind, so they give proper answers only after a successful parse.
 */
#include "devicelink/reportdescriptor.h"

#include <algorithm>
#include <map>

// Usages are stored as 32 bits with the page in the high half. Only the first listed usage is
// consulted, so a list that mixes pages reports the page of its first entry.
uint16_t HidReportField::usagePage() const
{
    if (isRange) return static_cast<uint16_t>(usageMin >> 16);
    if (!usages.empty()) return static_cast<uint16_t>(usages.front() >> 16);
    return 0;
}

// Maps an element index to its full usage. With a range 0x00090001 to 0x00090003, index 1 gives
// 0x00090002, while index 5 gives 0x00090003 for a variable field and 0 for an array.
uint32_t HidReportField::usageAt(size_t i) const
{
    if (isRange) {
        // The sum is made in 64 bits so that a large index cannot wrap around to a usage inside
        // the range.
        uint64_t u = static_cast<uint64_t>(usageMin) + i;
        if (u > usageMax) return isVariable() ? usageMax : 0;  // variables repeat the last usage
        return static_cast<uint32_t>(u);
    }
    if (usages.empty()) return 0;
    if (i < usages.size()) return usages[i];
    return isVariable() ? usages.back() : 0;
}

// The binary search needs ascending IDs, which the last step of parseReportDescriptor establishes.
bool HidTopCollection::hasReportId(HidReportType type, uint8_t id) const
{
    const auto& ids = reportIds[type];
    return std::binary_search(ids.begin(), ids.end(), id);
}

// Upper bound on the usages of one page that can be on at once: every element of a matching button
// field counts, so two fields with 8 and 6 elements give 14.
uint32_t HidTopCollection::maxUsageListLength(HidReportType type, uint16_t page) const
{
    uint32_t total = 0;
    for (const auto& f : fields) {
        if (f.type != type || f.isConstant() || !f.isButton() || !f.hasUsages()) continue;
        if (f.usagePage() != page) continue;
        total += f.reportCount;
    }
    return total;
}

namespace {

// Global items stay in force across main items and collections until overwritten, and push and pop
// copy this struct whole, report ID included.
struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0, logicalMax = 0, physicalMin = 0, physicalMax = 0;
    uint32_t logicalMaxRaw = 0, physicalMaxRaw = 0;  // as unsigned, for the fix-up below
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    // 0 means that no report ID is in force; the parser rejects an explicit ID of 0, so the two
    // cannot be confused.
    uint32_t reportId = 0;
};

// The page is not attached when the usage is read but at the main item, so a usage page item that
// follows a short usage still applies to it.
struct LocalUsage {
    uint32_t value;
    bool extended;  // carries its own page in the high 16 bits
};

struct LocalState {
    std::vector<LocalUsage> usages;
    bool haveMin = false, haveMax = false;
    LocalUsage usageMin{0, false}, usageMax{0, false};
    void clear() { *this = LocalState{}; }
};

uint32_t resolveUsage(const LocalUsage& u, uint16_t page)
{
    // With page 0x09, a short usage 0x01 becomes 0x00090001; an extended 0x000C00E9 keeps its own
    // page.
    return u.extended ? u.value : ((static_cast<uint32_t>(page) << 16) | (u.value & 0xFFFF));
}

// The item's data size decides where the sign bit sits: 0xFF in one byte is -1, but in two bytes
// it is 255. An item without data counts as 0.
int32_t signedData(uint32_t v, int size)
{
    switch (size) {
        case 1:
            return static_cast<int8_t>(v);
        case 2:
            return static_cast<int16_t>(v);
        case 4:
            return static_cast<int32_t>(v);
        default:
            return 0;
    }
}

bool fail(std::string* error, const char* message)
{
    if (error) *error = message;
    return false;
}

}  // namespace

// Reads a little-endian bit field, lowest bit first, from a report that starts with its ID byte.
// For offset 4 and 8 bits, first is 12, so the value takes the high half of report[1] and the low
// half of report[2]: 0xA0 and 0x05 give 0x5A.
bool extractReportBits(const uint8_t* report, size_t length, uint32_t bitOffset, uint16_t bits, uint32_t& value)
{
    value = 0;
    // A zero-width field succeeds with 0, even for a null report, because this comes before the
    // pointer check.
    if (bits == 0) return true;
    // Of a wider field only the low 32 bits are read, and the length check below covers just
    // those.
    if (bits > 32) bits = 32;
    uint64_t first = 8 + static_cast<uint64_t>(bitOffset);
    uint64_t end = first + bits;
    if (!report || end > static_cast<uint64_t>(length) * 8) return false;
    uint64_t acc = 0;
    for (uint16_t b = 0; b < bits; ++b) {
        uint64_t pos = first + b;
        if ((report[pos / 8] >> (pos % 8)) & 1) acc |= (uint64_t{1} << b);
    }
    value = static_cast<uint32_t>(acc);
    return true;
}

// Sign-extends a raw value when the logical minimum is negative. For 8 bits and raw 0xFE, sign is
// 0x80, the OR fills the upper 24 bits, and the result is -2.
int32_t fieldSignedValue(uint32_t raw, uint16_t bits, int32_t logicalMin)
{
    // Widths of 32 and more need no extension, and must not reach the shifts below, which would be
    // undefined for them.
    if (logicalMin >= 0 || bits == 0 || bits >= 32) return static_cast<int32_t>(raw);
    uint32_t sign = uint32_t{1} << (bits - 1);
    if (raw & sign) return static_cast<int32_t>(raw | ~((sign << 1) - 1));
    return static_cast<int32_t>(raw);
}

// The result is built directly in out, so after a false return it may hold a partial parse and
// must not be used. The error text is written only on failure.
bool parseReportDescriptor(const uint8_t* data, size_t size, HidReportDescriptor& out, std::string* error)
{
    out = HidReportDescriptor{};
    if (!data || size == 0) return fail(error, "empty report descriptor");
    if (size > kMaxDescriptorSize) return fail(error, "report descriptor too long");

    GlobalState global;
    std::vector<GlobalState> stack;
    LocalState local;
    int depth = 0;
    size_t fieldCount = 0;
    // Bits declared so far per (report type, report ID), over the whole descriptor.
    std::map<std::pair<int, uint8_t>, uint64_t> reportBits;
    // Points into out.collections, which may reallocate when it grows. That is harmless because a
    // collection is added only at depth 0, when this pointer is null, and it is set again right
    // after.
    HidTopCollection* current = nullptr;

    size_t pos = 0;
    while (pos < size) {
        uint8_t prefix = data[pos++];
        if (prefix == 0xFE) {  // long item: size, tag, data; none are defined, skip it
            if (pos + 2 > size) return fail(error, "truncated long item");
            size_t len = data[pos];
            pos += 2;
            if (len > size - pos) return fail(error, "truncated long item");
            pos += len;
            continue;
        }
        // Size codes 0, 1, 2 and 3 stand for 0, 1, 2 and 4 data bytes.
        int dataSize = prefix & 0x03;
        if (dataSize == 3) dataSize = 4;
        // Comparing with size - pos cannot wrap, since pos never exceeds size here.
        if (static_cast<size_t>(dataSize) > size - pos) return fail(error, "truncated item");
        uint32_t value = 0;
        // Data bytes are little-endian: 26 FF 00 is a global item with tag 2 and value 0x00FF, a
        // logical maximum of 255.
        for (int i = 0; i < dataSize; ++i) value |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
        pos += static_cast<size_t>(dataSize);
        int type = (prefix >> 2) & 0x03;
        int tag = prefix >> 4;

        // Global and local items leave through continue, which skips the clearing of local state
        // at the end of the loop.
        if (type == 1) {  // global
            switch (tag) {
                case 0x0:
                    global.usagePage = static_cast<uint16_t>(value);
                    break;
                case 0x1:
                    global.logicalMin = signedData(value, dataSize);
                    break;
                case 0x2:
                    global.logicalMax = signedData(value, dataSize);
                    global.logicalMaxRaw = value;
                    break;
                case 0x3:
                    global.physicalMin = signedData(value, dataSize);
                    break;
                case 0x4:
                    global.physicalMax = signedData(value, dataSize);
                    global.physicalMaxRaw = value;
                    break;
                case 0x7:
                    global.reportSize = value;
                    break;
                case 0x8:
                    // The upper limit keeps the later narrowing to uint8_t lossless.
                    if (value == 0 || value > 255) return fail(error, "invalid report ID");
                    global.reportId = value;
                    out.usesReportIds = true;
                    break;
                case 0x9:
                    global.reportCount = value;
                    break;
                case 0xA:
                    if (stack.size() >= static_cast<size_t>(kMaxGlobalStackDepth))
                        return fail(error, "global item stack too deep");
                    stack.push_back(global);
                    break;
                case 0xB:
                    if (stack.empty()) return fail(error, "pop without push");
                    global = stack.back();
                    stack.pop_back();
                    break;
                default:
                    break;  // unit, unit exponent, reserved
            }
            continue;
        }
        if (type == 2) {  // local
            switch (tag) {
                case 0x0:
                    if (local.usages.size() >= kMaxLocalUsages) return fail(error, "too many usages");
                    local.usages.push_back({value, dataSize == 4});
                    break;
                case 0x1:
                    local.usageMin = {value, dataSize == 4};
                    local.haveMin = true;
                    break;
                case 0x2:
                    local.usageMax = {value, dataSize == 4};
                    local.haveMax = true;
                    break;
                default:
                    break;  // designators, strings, delimiters
            }
            continue;
        }
        if (type == 3) return fail(error, "reserved item type");

        // Main items.
        switch (tag) {
            case 0xA: {  // Collection
                if (depth >= kMaxCollectionDepth) return fail(error, "collections nested too deep");
                // Only the outermost collection creates an entry; fields of nested ones land in
                // the same entry.
                if (depth == 0) {
                    HidTopCollection c;
                    if (!local.usages.empty()) {
                        uint32_t u = resolveUsage(local.usages.front(), global.usagePage);
                        c.usagePage = static_cast<uint16_t>(u >> 16);
                        c.usage = static_cast<uint16_t>(u);
                    } else {
                        c.usagePage = global.usagePage;
                    }
                    out.collections.push_back(std::move(c));
                    current = &out.collections.back();
                }
                ++depth;
                break;
            }
            case 0xC:  // End Collection
                if (depth == 0) return fail(error, "end collection without collection");
                if (--depth == 0) current = nullptr;
                break;
            case 0x8:
            case 0x9:
            case 0xB: {  // Input, Output, Feature
                HidReportType rt = tag == 0x8 ? HID_INPUT : (tag == 0x9 ? HID_OUTPUT : HID_FEATURE);
                // This check comes before the casts to uint16_t below and keeps the product of the
                // two within 32 bits.
                if (global.reportSize > 0xFFFF || global.reportCount > 0xFFFF)
                    return fail(error, "report size or count out of range");
                uint64_t bits = static_cast<uint64_t>(global.reportSize) * global.reportCount;
                auto key = std::make_pair(static_cast<int>(rt), static_cast<uint8_t>(global.reportId));
                // A new key starts at 0. The counter runs on across collections, so fields that
                // share a type and report ID never overlap: 3 one-bit buttons and 5 padding bits
                // put the next field at offset 8.
                uint64_t& declared = reportBits[key];
                HidReportField f;
                f.type = rt;
                f.reportId = static_cast<uint8_t>(global.reportId);
                f.bitOffset = static_cast<uint32_t>(declared);
                declared += bits;
                // 0xFFFE data bytes plus the ID byte make 0xFFFF, the largest length that fits the
                // 16-bit reportByteLength.
                if (declared > 8ull * 0xFFFE) return fail(error, "report too long");
                f.reportSize = static_cast<uint16_t>(global.reportSize);
                f.reportCount = static_cast<uint16_t>(global.reportCount);
                f.flags = value;
                f.logicalMin = global.logicalMin;
                f.logicalMax = global.logicalMax;
                // Descriptors often write 0..255 as 0x00..0xFF: a maximum that reads negative above a
                // non-negative minimum was meant unsigned.
                if (f.logicalMin >= 0 && f.logicalMax < 0)
                    f.logicalMax = static_cast<int32_t>(global.logicalMaxRaw & 0x7FFFFFFF);
                f.physicalMin = global.physicalMin;
                f.physicalMax = global.physicalMax;
                // Same treatment for the physical maximum. The mask keeps the result non-negative:
                // a one-byte 0xFF becomes 255, a four-byte 0xFFFFFFFF becomes 0x7FFFFFFF.
                if (f.physicalMin >= 0 && f.physicalMax < 0)
                    f.physicalMax = static_cast<int32_t>(global.physicalMaxRaw & 0x7FFFFFFF);
                if (local.haveMin && local.haveMax) {
                    f.isRange = true;
                    f.usageMin = resolveUsage(local.usageMin, global.usagePage);
                    f.usageMax = resolveUsage(local.usageMax, global.usagePage);
                    if ((f.usageMax >> 16) != (f.usageMin >> 16) || f.usageMax < f.usageMin)
                        f.usageMax = f.usageMin;  // a range never spans pages
                } else {
                    for (const auto& u : local.usages) f.usages.push_back(resolveUsage(u, global.usagePage));
                }
                // A data item outside any collection is not stored, yet its bits have already been
                // counted above and shift later fields of the same report.
                if (current) {
                    if (++fieldCount > kMaxDescriptorFields) return fail(error, "too many main items");
                    current->fields.push_back(std::move(f));
                }
                break;
            }
            default:
                break;  // reserved main tags carry nothing we use
        }
        // Each main item, collections included, uses up the local items before it.
        local.clear();
    }
    if (depth != 0) return fail(error, "unbalanced collection");
    if (out.collections.empty()) return fail(error, "no top-level collection");

    // Report IDs, lengths and capabilities per collection.
    for (auto& c : out.collections) {
        for (size_t fi = 0; fi < c.fields.size(); ++fi) {
            const HidReportField& f = c.fields[fi];
            auto& ids = c.reportIds[f.type];
            // Constant fields register their ID before being skipped below, so a report made only
            // of padding still gets a length.
            if (std::find(ids.begin(), ids.end(), f.reportId) == ids.end()) ids.push_back(f.reportId);
            if (f.isConstant() || !f.hasUsages() || f.reportCount == 0) continue;
            uint16_t page = f.usagePage();
            if (f.isButton()) {
                if (f.isRange) {
                    // A range yields one capability however wide it is. The stored index fi refers
                    // to c.fields, so the order of the fields must not change afterwards.
                    c.buttonCaps[f.type].push_back({f.reportId, page, true, static_cast<uint16_t>(f.usageMin),
                                                    static_cast<uint16_t>(f.usageMax), fi});
                } else {
                    // A variable field has one usage per element, so surplus usages are dropped.
                    // An array lists the usages its elements may select, so all are kept: 6
                    // elements with 100 usages give 100 capabilities.
                    for (size_t i = 0; i < f.usages.size() && (!f.isVariable() || i < f.reportCount); ++i) {
                        auto u = static_cast<uint16_t>(f.usages[i]);
                        c.buttonCaps[f.type].push_back(
                            {f.reportId, static_cast<uint16_t>(f.usages[i] >> 16), false, u, u, fi});
                    }
                }
                continue;
            }
            HidValueCap base;
            base.reportId = f.reportId;
            base.bitSize = f.reportSize;
            base.logicalMin = f.logicalMin;
            base.logicalMax = f.logicalMax;
            base.physicalMin = f.physicalMin;
            base.physicalMax = f.physicalMax;
            base.field = fi;
            if (f.isRange) {
                HidValueCap cap = base;
                cap.usagePage = page;
                cap.isRange = true;
                cap.usageMin = static_cast<uint16_t>(f.usageMin);
                // Trims the range to the elements present: usages 0x30 to 0x35 with 3 elements end
                // at 0x32. The subtraction is sound because fields with a count of 0 were skipped
                // above.
                uint32_t last = std::min<uint32_t>(f.usageMax & 0xFFFF, (f.usageMin & 0xFFFF) + f.reportCount - 1u);
                cap.usageMax = static_cast<uint16_t>(last);
                cap.reportCount = f.reportCount;
                cap.bitOffset = f.bitOffset;
                c.valueCaps[f.type].push_back(cap);
            } else {
                // One cap per listed usage; the last one takes the remaining elements.
                size_t n = std::min<size_t>(f.usages.size(), f.reportCount);
                // Two usages over five 8-bit elements give one capability with count 1 at the
                // field's offset and one with count 4 starting 8 bits later.
                for (size_t i = 0; i < n; ++i) {
                    HidValueCap cap = base;
                    cap.usagePage = static_cast<uint16_t>(f.usages[i] >> 16);
                    cap.usageMin = cap.usageMax = static_cast<uint16_t>(f.usages[i]);
                    cap.reportCount = static_cast<uint16_t>(i + 1 == n ? f.reportCount - i : 1);
                    cap.bitOffset = f.bitOffset + static_cast<uint32_t>(i * f.reportSize);
                    c.valueCaps[f.type].push_back(cap);
                }
            }
        }
        for (int t = 0; t < kHidReportTypeCount; ++t) {
            auto& ids = c.reportIds[t];
            // hasReportId searches these lists by bisection and depends on this sort.
            std::sort(ids.begin(), ids.end());
            uint64_t longest = 0;
            for (uint8_t id : ids) longest = std::max(longest, reportBits[{t, id}]);
            // Rounds up to whole bytes and adds the ID byte, which is counted even when the
            // descriptor uses no report IDs: 12 bits give 3. A type without reports gets 0.
            c.reportByteLength[t] = ids.empty() ? 0 : static_cast<uint16_t>((longest + 7) / 8 + 1);
        }
    }
    return true;
}
