/*
 * Finds HID interfaces, opens one by its path, moves reports through it and decodes input reports
 * into data items. enumerateInterfaces fills a list that nextPath walks; open parses the report
 * descriptor, picks the collection named in the path and has describe lay out buffers and items,
 * which unpackInputReport later fills in place. Reads and writes borrow the connection through
 * acquire and release, and close waits for these borrowers before it clears the description. The
 * connection is published last in open and withdrawn first in close, so a borrower always sees a
 * complete description.
 */
#include "devicelink/hidinterface.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>

namespace {

// Reads a number the way scanf's "%x" does: leading blanks, an optional sign, an optional "0x"
// prefix, then hexadecimal digits, kept modulo 2^32. No digits gives 0.
uint32_t scanHex(const std::string& s, size_t pos)
{
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    // The prefix is skipped only if a digit follows it; a bare "0x" reads as 0 and stops at the x.
    if (pos + 2 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(s[pos + 2])))
        pos += 2;
    uint32_t v = 0;
    while (pos < s.size() && std::isxdigit(static_cast<unsigned char>(s[pos]))) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[pos++])));
        v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // Unsigned subtraction wraps, so "-1" gives 0xFFFFFFFF.
    return negative ? 0u - v : v;
}

// Reads the number right after the first occurrence of the token. The tokens are lower case, so
// the path must be too. A missing token gives 0, the same as a written zero.
uint32_t tokenValue(const std::string& lowerPath, const char* token)
{
    size_t at = lowerPath.find(token);
    if (at == std::string::npos) return 0;
    return scanHex(lowerPath, at + std::char_traits<char>::length(token));
}

// Where a data item's value comes from.
struct ItemSource {
    size_t cap = 0;        // index into the collection's button or value caps
    uint32_t element = 0;  // value items: which usage of the cap
};

}  // namespace

// Numbers in the path are hexadecimal: "vid_1234&pid_5678&mi_01&col10" gives 0x1234, 0x5678,
// interface 1 and collection 16. A part that is absent stays 0, which open() takes as the first
// collection.
HidPathKeys parseHidPath(const std::string& path)
{
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    HidPathKeys keys;
    keys.vendorId = static_cast<uint16_t>(tokenValue(lower, "vid_"));
    keys.productId = static_cast<uint16_t>(tokenValue(lower, "pid_"));
    keys.interfaceNumber = static_cast<int>(tokenValue(lower, "&mi_"));
    keys.collectionNumber = static_cast<int>(tokenValue(lower, "&col"));
    return keys;
}

struct HidInterface::Impl {
    std::shared_ptr<HidBackend> backend;

    // paths holds the path of each record in the same order, and cursor is the next entry
    // nextPath() hands out.
    std::vector<HidDeviceRecord> records;
    std::vector<std::string> paths;
    size_t cursor = 0;

    HidOpenOptions options;
    std::string path;

    // The connection is shared with the threads using it, so close() can take it away, cancel
    // their pending I/O and wait for them to leave before it is destroyed.
    std::mutex connMutex;
    // Signalled by release() when the last borrower leaves; close() waits on it.
    std::condition_variable connIdle;
    std::shared_ptr<HidConnection> conn;
    // Number of acquire() calls not yet matched by release(). Guarded by connMutex, as is conn.
    int activeIo = 0;

    HidAttributes attributes;
    HidCaps caps;
    int interfaceNumber = 0;
    int collectionNumber = 0;
    bool usesReportIds = false;
    HidTopCollection collection;
    std::vector<uint8_t> reportBuffer[kHidReportTypeCount];
    std::vector<HidDataItem> items[kHidReportTypeCount];
    // Runs parallel to items: sources[t][i] tells which cap items[t][i] is read from, so both
    // lists must grow together.
    std::vector<ItemSource> sources[kHidReportTypeCount];

    std::atomic<bool> readInProgress{false};
    std::atomic<bool> writeInProgress{false};

    // Counting and copying happen under one lock, so close() either sees the borrower or leaves it
    // nothing to borrow. Each non-null result needs exactly one release(), or close() waits
    // forever; a null result needs none.
    std::shared_ptr<HidConnection> acquire()
    {
        std::lock_guard lock(connMutex);
        if (!conn) return nullptr;
        ++activeIo;
        return conn;
    }
    void release()
    {
        std::lock_guard lock(connMutex);
        if (--activeIo == 0) connIdle.notify_all();
    }
    // The default backend is looked up on first use and then kept. The result can be null, which
    // callers turn into a failure.
    HidBackend* currentBackend()
    {
        if (!backend) backend = hidBackend();
        return backend.get();
    }
    // The binary search relies on the collection's report IDs being sorted. Without report IDs
    // there is nothing to tell collections apart, so every report passes.
    bool acceptsInputReport(uint8_t id) const
    {
        const auto& ids = collection.reportIds[HID_INPUT];
        if (!usesReportIds || ids.empty()) return true;
        return std::binary_search(ids.begin(), ids.end(), id);
    }
    void describe();
    void clearDescription()
    {
        attributes = {};
        caps = {};
        collection = {};
        usesReportIds = false;
        for (int t = 0; t < kHidReportTypeCount; ++t) {
            reportBuffer[t].clear();
            items[t].clear();
            sources[t].clear();
        }
    }
};

// Expects collection to be set and the item lists to be empty, since it only appends; open()
// ensures this by calling close() first. Buttons come before values, and both share the limit of
// kMaxDataItemsPerReportType per report type.
void HidInterface::Impl::describe()
{
    caps.usage = collection.usage;
    caps.usagePage = collection.usagePage;
    caps.inputReportByteLength = collection.reportByteLength[HID_INPUT];
    caps.outputReportByteLength = collection.reportByteLength[HID_OUTPUT];
    caps.featureReportByteLength = collection.reportByteLength[HID_FEATURE];
    caps.numberInputButtonCaps = static_cast<uint16_t>(collection.buttonCaps[HID_INPUT].size());
    caps.numberInputValueCaps = static_cast<uint16_t>(collection.valueCaps[HID_INPUT].size());
    caps.numberOutputButtonCaps = static_cast<uint16_t>(collection.buttonCaps[HID_OUTPUT].size());
    caps.numberOutputValueCaps = static_cast<uint16_t>(collection.valueCaps[HID_OUTPUT].size());
    caps.numberFeatureButtonCaps = static_cast<uint16_t>(collection.buttonCaps[HID_FEATURE].size());
    caps.numberFeatureValueCaps = static_cast<uint16_t>(collection.valueCaps[HID_FEATURE].size());

    for (int t = 0; t < kHidReportTypeCount; ++t) {
        auto type = static_cast<HidReportType>(t);
        reportBuffer[t].assign(collection.reportByteLength[t], 0);
        auto& list = items[t];
        auto& from = sources[t];
        const auto& buttons = collection.buttonCaps[t];
        // Saves asking the collection again for each further button cap on the same page.
        std::map<uint16_t, uint32_t> listLength;  // per usage page
        for (size_t i = 0; i < buttons.size() && list.size() < kMaxDataItemsPerReportType; ++i) {
            HidDataItem item;
            item.isButton = true;
            item.usagePage = buttons[i].usagePage;
            item.reportId = buttons[i].reportId;
            item.usageMin = buttons[i].usageMin;
            item.usageMax = buttons[i].usageMax;
            auto known = listLength.find(item.usagePage);
            if (known == listLength.end())
                known = listLength
                            .emplace(item.usagePage,
                                     std::min(collection.maxUsageListLength(type, item.usagePage), kMaxUsageListLength))
                            .first;
            item.maxUsageListLength = known->second;
            // Sized once here; unpackInputReport() overwrites the entries and never resizes the
            // list.
            item.usageList.assign(item.maxUsageListLength, 0);
            list.push_back(std::move(item));
            from.push_back({i, 0});
        }
        const auto& values = collection.valueCaps[t];
        for (size_t i = 0; i < values.size(); ++i) {
            // A cap covering a usage range becomes one item per usage: 0x30 to 0x32 gives three
            // items with elements 0, 1 and 2. The 32-bit arithmetic keeps a full 16-bit range at
            // 65536 instead of wrapping to 0.
            uint32_t count = static_cast<uint32_t>(values[i].usageMax) - values[i].usageMin + 1;
            for (uint32_t e = 0; e < count && list.size() < kMaxDataItemsPerReportType; ++e) {
                HidDataItem item;
                item.usagePage = values[i].usagePage;
                item.reportId = values[i].reportId;
                item.usage = static_cast<uint16_t>(values[i].usageMin + e);
                list.push_back(std::move(item));
                from.push_back({i, e});
            }
        }
    }
}

HidInterface::HidInterface(std::shared_ptr<HidBackend> backend) : d(std::make_unique<Impl>())
{
    d->backend = std::move(backend);
}

HidInterface::~HidInterface()
{
    close();
    freePathList();
}

// Starts a fresh list and rewinds the cursor. An empty list still returns true; only a missing
// backend returns false.
bool HidInterface::enumerateInterfaces()
{
    freePathList();
    HidBackend* backend = d->currentBackend();
    if (!backend) return false;
    d->records = backend->enumerate();
    d->paths.reserve(d->records.size());
    for (const auto& r : d->records) d->paths.push_back(r.path);
    return true;
}

std::optional<std::string> HidInterface::nextPath()
{
    if (d->cursor >= d->paths.size()) return std::nullopt;
    return d->paths[d->cursor++];
}

void HidInterface::freePathList()
{
    d->records.clear();
    d->paths.clear();
    d->cursor = 0;
}

// The reference is to the live list, which freePathList() empties and the next enumeration
// replaces.
const std::vector<HidDeviceRecord>& HidInterface::enumeratedRecords() const
{
    return d->records;
}

// Any earlier connection is closed first, so a failed open leaves the interface closed, not on its
// old device. The path and options are kept even then.
bool HidInterface::open(const std::string& path, bool read, bool write, bool overlapped, bool exclusive)
{
    d->options = HidOpenOptions{read, write, overlapped, exclusive};
    d->path = path;
    close();

    HidBackend* backend = d->currentBackend();
    if (!backend) return false;
    std::shared_ptr<HidConnection> conn = backend->open(path, d->options);
    if (!conn) return false;

    std::vector<uint8_t> descriptor;
    HidReportDescriptor parsed;
    if (!conn->reportDescriptor(descriptor) || !parseReportDescriptor(descriptor.data(), descriptor.size(), parsed))
        return false;

    HidPathKeys keys = parseHidPath(path);
    // Collections are numbered from 1 in the path, so "&col02" selects index 1. A path without a
    // number selects index 0, and a number beyond the parsed collections fails the open.
    size_t index = keys.collectionNumber > 0 ? static_cast<size_t>(keys.collectionNumber) - 1 : 0;
    if (index >= parsed.collections.size()) return false;

    d->interfaceNumber = keys.interfaceNumber;
    d->collectionNumber = keys.collectionNumber;
    d->usesReportIds = parsed.usesReportIds;
    d->collection = std::move(parsed.collections[index]);
    d->attributes = {conn->vendorId(), conn->productId(), conn->versionNumber()};
    d->describe();
    // The node's other collections (command replies beside notifications) need not wake us.
    if (d->usesReportIds && !d->collection.reportIds[HID_INPUT].empty())
        conn->keepInputReports(d->collection.reportIds[HID_INPUT]);

    // Done last: from here on acquire() succeeds, and readers use the collection's report IDs
    // without a lock of their own.
    std::lock_guard lock(d->connMutex);
    d->conn = std::move(conn);
    return true;
}

void HidInterface::close()
{
    std::shared_ptr<HidConnection> conn;
    {
        std::unique_lock lock(d->connMutex);
        // Taking the connection away first makes acquire() return null, so the number of active
        // users can only fall while this waits.
        conn = std::move(d->conn);
        d->conn.reset();
        // Wake every thread still inside a read or write and wait until it has left, so the
        // connection and the report buffers outlive their last user.
        while (conn && d->activeIo > 0) {
            // Repeated about every 20 ms, since a thread that has acquired the connection but not
            // yet begun its I/O could miss a single cancel. The wait gives up the mutex, which
            // release() needs.
            conn->cancel();
            d->connIdle.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    conn.reset();
    // Must follow the wait, because a running read still looks up report IDs in the collection.
    // The path and options survive.
    d->clearDescription();
    d->interfaceNumber = 0;
    d->collectionNumber = 0;
}

// Interrupts pending I/O but leaves the connection in place, so later reads and writes can go on.
void HidInterface::cancelPending()
{
    std::lock_guard lock(d->connMutex);
    if (d->conn) d->conn->cancel();
}

bool HidInterface::isOpen() const
{
    std::lock_guard lock(d->connMutex);
    return d->conn != nullptr;
}

// A negative timeout waits without limit. The timeout covers the whole call, not each read: with
// 1000 ms, a foreign report after 300 ms leaves about 700 ms for the next read. On failure
// transferred stays 0, though the buffer may hold a foreign report.
bool HidInterface::readReport(uint8_t* buffer, uint32_t length, uint32_t* transferred, int timeoutMs)
{
    if (transferred) *transferred = 0;
    if (!buffer || length == 0) return false;
    std::shared_ptr<HidConnection> conn = d->acquire();
    if (!conn) return false;
    d->readInProgress = true;

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool ok = false;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            // Clamped at 0 because a negative wait stands for no limit.
            wait = static_cast<int>(std::max<long long>(left, 0));
        }
        int n = conn->read(buffer, length, wait);
        if (n <= 0) break;  // time-out, cancel or device gone
        // Every handle on a node sees every report of the node: keep only our collection's.
        if (d->acceptsInputReport(buffer[0])) {
            if (transferred) *transferred = static_cast<uint32_t>(std::min<uint32_t>(static_cast<uint32_t>(n), length));
            ok = true;
            break;
        }
        // Stops a steady stream of foreign reports from holding the loop past the deadline. A
        // timeout of 0 therefore makes a single attempt.
        if (timeoutMs >= 0 && clock::now() >= deadline) break;
    }
    d->readInProgress = false;
    d->release();
    return ok;
}

// Succeeds only if the whole report went out; a short write returns false and leaves transferred
// at 0.
bool HidInterface::writeReport(const uint8_t* buffer, uint32_t length, uint32_t* transferred, int timeoutMs)
{
    if (transferred) *transferred = 0;
    if (!buffer || length == 0) return false;
    std::shared_ptr<HidConnection> conn = d->acquire();
    if (!conn) return false;
    d->writeInProgress = true;
    int n = conn->write(buffer, length, timeoutMs);
    bool ok = n == static_cast<int>(length);
    if (ok && transferred) *transferred = length;
    d->writeInProgress = false;
    d->release();
    return ok;
}

// Byte 0 is taken as the report ID, and items with another ID keep their earlier values, so the
// item list holds the latest state across several report types. Returns true even if no item
// matches; false means an empty report or one too short for a value item.
bool HidInterface::unpackInputReport(const uint8_t* report, uint32_t length)
{
    if (!report || length == 0) return false;
    const uint8_t id = report[0];
    const HidTopCollection& c = d->collection;
    auto& list = d->items[HID_INPUT];
    const auto& from = d->sources[HID_INPUT];

    // The button usages that are on in this report, per usage page and in report order, as the
    // parser lists them; gathered once for all button items.
    std::map<uint16_t, std::vector<uint16_t>> on;
    std::map<uint16_t, bool> overflow;
    bool buttonsGathered = false;
    auto gatherButtons = [&] {
        buttonsGathered = true;
        for (const auto& f : c.fields) {
            if (f.type != HID_INPUT || f.reportId != id || f.isConstant() || !f.isButton() || !f.hasUsages() ||
                f.reportSize == 0)
                continue;
            for (uint32_t e = 0; e < f.reportCount; ++e) {
                uint32_t raw = 0;
                // A short report ends this field early; the usages found so far still count.
                if (!extractReportBits(report, length, f.bitOffset + e * f.reportSize, f.reportSize, raw)) break;
                uint32_t usage = 0;
                if (f.isVariable()) {
                    // A variable field has one element per usage: if element 3 is set, the button
                    // is the field's fourth usage.
                    if (raw & 1) usage = f.usageAt(e);
                } else {
                    // An array field's element holds the number of a pressed button, counted from
                    // logicalMin: with a minimum of 1, the value 1 selects the first usage. Values
                    // outside the logical range mean no button.
                    int32_t v = fieldSignedValue(raw, f.reportSize, f.logicalMin);
                    if (v >= f.logicalMin && v <= f.logicalMax)
                        usage = f.usageAt(static_cast<size_t>(static_cast<int64_t>(v) - f.logicalMin));
                }
                if ((usage & 0xFFFF) == 0) continue;
                // The page is in the upper half: 0x00070004 is usage 4 on page 7.
                auto page = static_cast<uint16_t>(usage >> 16);
                auto& usages = on[page];
                if (usages.size() >= kMaxUsageListLength)
                    overflow[page] = true;
                else
                    usages.push_back(static_cast<uint16_t>(usage));
            }
        }
    };

    for (size_t i = 0; i < list.size(); ++i) {
        HidDataItem& item = list[i];
        if (item.reportId != id) continue;
        if (item.isButton) {
            if (!buttonsGathered) gatherButtons();
            const auto found = on.find(item.usagePage);
            const size_t count = found == on.end() ? 0 : found->second.size();
            // Too many usages is a status, not a failure: with room for 6 and 7 pressed, the first
            // 6 are still filtered into the list below.
            item.status = (count > item.maxUsageListLength || overflow.count(item.usagePage))
                              ? HIDP_STATUS_BUFFER_TOO_SMALL
                              : HIDP_STATUS_SUCCESS;
            // Of the parser's list (as long as the item's list), keep the usages inside the
            // item's own range, packed to the front and ended by a zero when shorter.
            std::fill(item.usageList.begin(), item.usageList.end(), 0);
            size_t kept = 0;
            for (size_t k = 0; k < count && k < item.maxUsageListLength; ++k) {
                uint16_t u = found->second[k];
                if (u >= item.usageMin && u <= item.usageMax) item.usageList[kept++] = u;
            }
            item.dataSet = true;
            continue;
        }
        const HidValueCap& cap = c.valueCaps[HID_INPUT][from[i].cap];
        uint32_t raw = 0;
        // Elements of a cap lie back to back: offset 16, size 8 and element 2 start at bit 32.
        if (!extractReportBits(report, length, cap.bitOffset + from[i].element * cap.bitSize, cap.bitSize, raw)) {
            item.status = HIDP_STATUS_INVALID_REPORT_LENGTH;
            // Items before this one are already updated and those after it keep their old values.
            return false;
        }
        item.rawValue = raw;
        item.status = HIDP_STATUS_SUCCESS;
        int32_t logical = fieldSignedValue(raw, cap.bitSize, cap.logicalMin);
        // A bad or exceeded logical range sets the item's status and a scaled value of 0, but
        // decoding goes on with the next item. rawValue keeps the extracted bits.
        if (cap.logicalMin >= cap.logicalMax || logical < cap.logicalMin || logical > cap.logicalMax) {
            item.status =
                cap.logicalMin >= cap.logicalMax ? HIDP_STATUS_BAD_LOG_PHY_VALUES : HIDP_STATUS_VALUE_OUT_OF_RANGE;
            item.scaledValue = 0;
        } else if (cap.physicalMin == 0 && cap.physicalMax == 0) {
            // Physical limits of 0 and 0 mean that none are declared, so the logical value is used
            // unscaled.
            item.scaledValue = logical;
        } else if (cap.physicalMin >= cap.physicalMax) {
            item.status = HIDP_STATUS_BAD_LOG_PHY_VALUES;
            item.scaledValue = 0;
        } else {
            int64_t span = static_cast<int64_t>(cap.physicalMax) - cap.physicalMin;
            // Multiplies before dividing to keep precision, in 64 bits for room. Logical 128 in
            // 0..255 with physical 0..100 gives 12800 / 255 = 50, the fraction being dropped.
            int64_t scaled = (static_cast<int64_t>(logical) - cap.logicalMin) * span /
                                 (static_cast<int64_t>(cap.logicalMax) - cap.logicalMin) +
                             cap.physicalMin;
            item.scaledValue = static_cast<int32_t>(scaled);
        }
        item.dataSet = true;
    }
    return true;
}

// Still names the last path passed to open() after a close or a failed open.
const std::string& HidInterface::path() const
{
    return d->path;
}
HidAttributes HidInterface::attributes() const
{
    return d->attributes;
}
HidCaps HidInterface::caps() const
{
    return d->caps;
}
int HidInterface::interfaceNumber() const
{
    return d->interfaceNumber;
}
int HidInterface::collectionNumber() const
{
    return d->collectionNumber;
}
// Null while closed or when the collection has no input report. The pointer is good until the next
// close() or open().
uint8_t* HidInterface::inputReportBuffer()
{
    return d->reportBuffer[HID_INPUT].empty() ? nullptr : d->reportBuffer[HID_INPUT].data();
}
uint32_t HidInterface::inputReportLength() const
{
    return static_cast<uint32_t>(d->reportBuffer[HID_INPUT].size());
}
// A live view: unpackInputReport() changes the entries in place and close() empties the list.
const std::vector<HidDataItem>& HidInterface::inputDataItems() const
{
    return d->items[HID_INPUT];
}
const std::vector<HidDataItem>& HidInterface::dataItems(HidReportType type) const
{
    // Static, so the reference returned for an invalid type stays valid.
    static const std::vector<HidDataItem> none;
    if (type < 0 || type >= kHidReportTypeCount) return none;
    return d->items[type];
}
const HidTopCollection& HidInterface::collection() const
{
    return d->collection;
}
