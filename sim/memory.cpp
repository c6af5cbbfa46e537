// Non-volatile memory of the emulated devices: what a real device keeps in its flash over a
// power cycle, kept in one JSON file per device so that a restart of the program meets the
// devices as it left them.
#include <json/json.h>

#include <algorithm>

#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"
#include "sim/internal.h"

namespace sim {

namespace {

constexpr int kMemoryFormat = 1;

// The areas a device keeps; the rest (device information, factory maps, LED table, status and
// the live light frame) are fixed or volatile.
struct StoredArea {
    const char* name;
    Area area;
};
constexpr StoredArea kStoredAreas[] = {
    {"settings", Area::Settings},
    {"keymap", Area::KeyMap},
    {"fnmap", Area::FnMap},
    {"macro", Area::MacroMemory},
    {"custom-lighting", Area::CustomLighting},
    {"recoil", Area::RecoilData},
};

std::string toHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

bool fromHex(const std::string& text, std::vector<uint8_t>& out)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() != out.size() * 2) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

}  // namespace

void CEmulatedDevice::memoryChangedLocked()
{
    ++m_memoryRevision;
    if (m_emulator && !m_memoryFile.empty()) m_emulator->memoryChangedLocked();
}

std::string CEmulatedDevice::storedMemoryLocked() const
{
    Json::Value doc(Json::objectValue);
    doc["format"] = kMemoryFormat;
    doc["device"] = m_spec.name;
    Json::Value& areas = doc["areas"] = Json::Value(Json::objectValue);
    for (const auto& a : kStoredAreas) {
        const auto* bytes = areaLocked(a.area);
        if (bytes && !bytes->empty()) areas[a.name] = toHex(*bytes);
    }
    return styledJson(doc);
}

bool CEmulatedDevice::restoreMemoryLocked(const std::string& text, std::string* why)
{
    auto fail = [&](const std::string& message) {
        if (why) *why = message;
        return false;
    };
    Json::Value doc;
    std::string error;
    if (!parseJsonText(text, doc, &error)) return fail("not JSON: " + error);
    if (!doc.isObject() || !doc["format"].isInt() || doc["format"].asInt() != kMemoryFormat)
        return fail("not a memory file of this format");
    if (!doc["device"].isString() || doc["device"].asString() != m_spec.name)
        return fail("the memory of another device");
    const Json::Value& areas = doc["areas"];
    if (!areas.isObject()) return fail("no memory areas");
    // Everything is checked before anything is taken: a device never starts half restored.
    std::vector<std::pair<std::vector<uint8_t>*, std::vector<uint8_t>>> restored;
    for (const auto& a : kStoredAreas) {
        auto* current = areaLocked(a.area);
        if (!areas.isMember(a.name)) continue;  // not kept yet: the factory contents stay
        std::vector<uint8_t> bytes(current ? current->size() : 0);
        if (!current || !areas[a.name].isString() || !fromHex(areas[a.name].asString(), bytes))
            return fail(std::string("area \"") + a.name + "\" does not fit this device");
        restored.emplace_back(current, std::move(bytes));
    }
    if (m_settings.size() > 0 && !restored.empty()) {
        for (const auto& [area, bytes] : restored)
            if (area == &m_settings && bytes[0] > 2) return fail("active profile out of range");
    }
    for (auto& [area, bytes] : restored) *area = std::move(bytes);
    return true;
}

void CEmulator::setMemoryFolder(const std::filesystem::path& folder)
{
    std::unique_lock lock(m_sync->mutex);
    m_memoryFolder = folder;
    if (folder.empty() || m_memoryThread.joinable()) return;
    m_memoryStop = false;
    m_memoryThread = std::thread([this] { memorySaverLoop(); });
}

std::filesystem::path CEmulator::memoryFolder() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_memoryFolder;
}

void CEmulator::memoryChangedLocked()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_memoryPending) m_firstUnsavedChange = now;
    m_memoryPending = true;
    m_lastMemoryChange = now;
    m_memoryCv.notify_one();
}

bool CEmulator::saveMemoryFiles(std::unique_lock<std::mutex>& lock,
                                const std::vector<std::shared_ptr<CEmulatedDevice>>& devices)
{
    struct Pending {
        std::shared_ptr<CEmulatedDevice> device;
        std::filesystem::path file;
        std::string text;
        uint64_t revision;
    };
    std::vector<Pending> pending;
    for (const auto& d : devices) {
        if (d->m_memoryFile.empty() || d->m_savedRevision == d->m_memoryRevision) continue;
        pending.push_back({d, d->m_memoryFile, d->storedMemoryLocked(), d->m_memoryRevision});
        d->m_savedRevision = d->m_memoryRevision;
    }
    if (pending.empty()) return true;
    bool ok = true;
    lock.unlock();
    for (const auto& p : pending) {
        if (!ensureFolder(p.file.parent_path()) || !writeFileAtomic(p.file, p.text)) {
            debugOut("emulated device memory not saved: " + p.file.string());
            ok = false;
        }
    }
    lock.lock();
    if (!ok) {
        // Tried again after the next change or at the end.
        for (const auto& p : pending)
            if (p.device->m_savedRevision == p.revision) p.device->m_savedRevision = p.revision - 1;
    }
    return ok;
}

bool CEmulator::saveMemoryNow()
{
    std::unique_lock lock(m_sync->mutex);
    auto devices = m_devices;
    return saveMemoryFiles(lock, devices);
}

void CEmulator::memorySaverLoop()
{
    std::unique_lock lock(m_sync->mutex);
    while (!m_memoryStop) {
        bool dirty = std::any_of(m_devices.begin(), m_devices.end(), [](const auto& d) {
            return !d->m_memoryFile.empty() && d->m_savedRevision != d->m_memoryRevision;
        });
        if (!dirty) {
            m_memoryPending = false;
            m_memoryCv.wait(lock);  // asleep until the memory changes: no polling
            continue;
        }
        // A moment after the last change, and at the latest a while after the first unsaved one
        // (changes that never pause are still kept).
        auto due = std::min(m_lastMemoryChange + kMemorySaveDelay, m_firstUnsavedChange + kMemorySaveLatest);
        if (std::chrono::steady_clock::now() < due) {
            m_memoryCv.wait_until(lock, due);  // a burst of writes is saved once, after it
            continue;
        }
        auto devices = m_devices;
        m_memoryPending = false;
        if (!saveMemoryFiles(lock, devices)) {
            // Tried again a while later, not at once.
            m_lastMemoryChange = m_firstUnsavedChange = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            m_memoryPending = true;
        }
    }
}

// Where a newly plugged device keeps its memory: the first "<name>[-k].json" no plugged device of
// that name holds, so a device unplugged and plugged again finds its memory again.
std::filesystem::path CEmulator::memoryFileForLocked(const std::string& name) const
{
    for (int k = 1;; ++k) {
        std::string file = name + (k == 1 ? std::string() : "-" + std::to_string(k)) + ".json";
        std::filesystem::path path = m_memoryFolder / file;
        bool taken =
            std::any_of(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d->m_memoryFile == path; });
        if (!taken) return path;
    }
}

void CEmulator::loadMemoryLocked(CEmulatedDevice& device)
{
    if (m_memoryFolder.empty()) return;
    device.m_memoryFile = memoryFileForLocked(device.m_spec.name);
    auto text = readRegularFile(device.m_memoryFile);
    if (!text) return;  // never kept: from the factory
    std::string why;
    if (device.restoreMemoryLocked(*text, &why)) {
        debugOut("emulated " + device.m_spec.name + " restored its memory from " + device.m_memoryFile.string());
        return;
    }
    // A damaged file: the device starts from the factory and the file is kept beside the new one.
    auto kept = keepDamagedFile(device.m_memoryFile);
    debugOut("emulated " + device.m_spec.name + ": memory file " + device.m_memoryFile.string() + " unusable (" + why +
             "); factory memory" + (kept.empty() ? std::string() : ", old file kept as " + kept.string()));
    device.m_memoryRevision = 1;  // the factory contents replace the damaged file
    memoryChangedLocked();
}

void CEmulator::stopMemorySaver()
{
    {
        std::lock_guard lock(m_sync->mutex);
        m_memoryStop = true;
        m_memoryCv.notify_all();
    }
    if (m_memoryThread.joinable()) m_memoryThread.join();
    saveMemoryNow();
}

}  // namespace sim
