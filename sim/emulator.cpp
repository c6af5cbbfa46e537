/*
 * Parses textual device descriptions and runs a set of emulated HID devices that callers list,
 * open, read and write like real ones. A description becomes a DeviceSpec, plug() turns that into
 * a device with nodes, and open() attaches a connection to one node. Written data goes straight
 * into the device, while input reports are queued on each interested connection until a read takes
 * them. One mutex, shared by emulator and connections, guards the device list, the queues and the
 * change counter, and methods ending in Locked expect it to be held. Plugging and unplugging raise
 * the counter that waitForChange() compares with the last one seen.
 */
#include "sim/emulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "platform/paths.h"
#include "sim/internal.h"

namespace sim {

// ---------------------------------------------------------------------------------------------
// Names

namespace {
struct NameEntry {
    const char* name;
    SimProduct product;
};
// The one table of accepted names. Parsing, the "known:" part of the error text and
// simulateNames() all read it, so a new row shows up in all three. Matching is exact and
// case-sensitive.
constexpr NameEntry kNames[] = {
    {"keyboard", SimProduct::Keyboard},
    {"keyboard-receiver", SimProduct::KeyboardReceiver},
    {"keyboard-5112", SimProduct::Keyboard5112},
    {"mouse", SimProduct::Mouse},
    {"mouse-receiver", SimProduct::MouseReceiver},
    {"mousepad", SimProduct::MousePad},
    {"headset", SimProduct::Headset},
};

// Accepts a whole string as a number from 0 to maximum and leaves out untouched on failure. Base 0
// lets the prefix choose: "0x10" is 16, "010" is octal 8, "10" is ten. Callers pass trimmed text,
// because the sign test looks at the first character only while strtoul would skip leading blanks.
bool parseNumber(const std::string& text, long maximum, long& out)
{
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    // Each test catches a different failure: errno an overflow, end at the start no digits at all,
    // a leftover character such as the x in "12x", and last a value over the limit. The limit
    // check also makes the cast to long below lossless.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > static_cast<unsigned long>(maximum)) return false;
    out = static_cast<long>(v);
    return true;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string knownNames()
{
    std::string s;
    for (const auto& e : kNames) s += std::string(s.empty() ? "" : ", ") + e.name;
    return s;
}
}  // namespace

const std::vector<std::string>& simulateNames()
{
    // Built once, on the first call; the returned reference stays valid for later callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& e : kNames) v.emplace_back(e.name);
        return v;
    }();
    return names;
}

namespace {
// One "fault=" value into the device's fault settings.
bool parseFault(const std::string& text, FaultSettings& faults, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    // Without '@', find gives npos and substr(0, npos) takes the whole text as the kind, leaving
    // arg empty.
    const size_t at = text.find('@');
    const std::string kind = trim(text.substr(0, at));
    const std::string arg = at == std::string::npos ? std::string() : trim(text.substr(at + 1));
    long n = 0;
    const bool commandFault = kind == "silent" || kind == "ff" || kind == "fe" || kind == "stray";
    if (commandFault) {
        uint8_t command = 0;
        if (!arg.empty()) {
            // Zero is refused because onlyCommand uses 0 for "no command named", so an explicit 0
            // could not be told apart from a missing one.
            if (!parseNumber(arg, 0xFF, n) || n == 0) return fail("bad command '" + arg + "' in fault=" + text);
            command = static_cast<uint8_t>(n);
        } else if (kind != "silent") {
            return fail("fault=" + kind + " needs @COMMAND (e.g. fault=" + kind + "@0x03)");
        }
        // Several faults may be combined on one device, but they share a single onlyCommand.
        // "ff@0x03" followed by "stray@0x03" is accepted, while "ff@0x03" followed by "stray@0x04"
        // fails here since 4 differs from 3.
        if (faults.onlyCommand != 0 && command != faults.onlyCommand)
            return fail("the faults of one device name one command (fault=" + text + ")");
        faults.onlyCommand = command;
        if (kind == "silent") {
            faults.silentFrames = -1;
        } else if (kind == "stray") {
            faults.foreignFrames = -1;
            faults.foreignRepliesPerFrame = 2;
        } else {
            faults.statusFrames = -1;
            // Both kinds write the same field, so when ff and fe are given for one command the
            // later one decides the status.
            faults.forcedStatus = kind == "ff" ? 0xFF : 0xFE;
        }
        return true;
    }
    if (kind == "unplug") {
        // A missing argument fails here too, because parseNumber refuses empty text.
        if (!parseNumber(arg, 0x7FFFFFFF, n)) return fail("fault=unplug needs @FRAMES (e.g. fault=unplug@10)");
        faults.removeAfterFrames = static_cast<int>(n);
        return true;
    }
    if (kind == "latency") {
        if (!parseNumber(arg, 60000, n)) return fail("fault=latency needs @MILLISECONDS (at most 60000)");
        faults.latencyMs = static_cast<int>(n);
        return true;
    }
    return fail("unknown fault '" + text + "' (silent@CMD, ff@CMD, fe@CMD, stray@CMD, unplug@N, latency@MS)");
}
}  // namespace

// Reads "name:setting:setting=value" into a spec built locally and copied to out only at the end,
// so a failure leaves out as it was. For example "keyboard-receiver:asleep:product=0x5112" gives
// three parts, sets asleep and stores 0x5112 as the linked product. A repeated plain setting
// overwrites the earlier one, while faults add up.
bool parseDeviceSpec(const std::string& text, DeviceSpec& out, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    std::vector<std::string> parts;
    size_t start = 0;
    // Pushes a part before testing for the end, so parts[0] exists even for empty text. A trailing
    // colon yields an empty last part, which the settings loop then refuses as unknown.
    for (;;) {
        size_t colon = text.find(':', start);
        parts.push_back(trim(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start)));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    DeviceSpec spec;
    const NameEntry* entry = nullptr;
    for (const auto& e : kNames)
        if (parts[0] == e.name) entry = &e;
    if (!entry) return fail("unknown device name '" + parts[0] + "' (known: " + knownNames() + ")");
    spec.product = entry->product;
    spec.name = entry->name;
    bool keyboard = spec.product == SimProduct::Keyboard || spec.product == SimProduct::KeyboardReceiver ||
                    spec.product == SimProduct::Keyboard5112;
    bool mouse = spec.product == SimProduct::Mouse || spec.product == SimProduct::MouseReceiver;
    bool receiver = spec.product == SimProduct::KeyboardReceiver || spec.product == SimProduct::MouseReceiver;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        // Only the first '=' splits the setting, so the value may hold further ones.
        size_t eq = p.find('=');
        std::string key = trim(p.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : trim(p.substr(eq + 1));
        long n = 0;
        // The conditions include the product kind, so a setting that doesn't fit the device, or
        // "asleep" given a value, falls through to the unknown-setting error at the end of the
        // chain.
        if (key == "asleep" && receiver && eq == std::string::npos) {
            spec.asleep = true;
        } else if (key == "version" && eq != std::string::npos) {
            if (!parseNumber(value, 0xFFFF, n)) return fail("bad version '" + value + "' for " + spec.name);
            spec.version = static_cast<int>(n);
        } else if (key == "variant" && keyboard && eq != std::string::npos) {
            if (!parseNumber(value, 0xFF, n)) return fail("bad variant '" + value + "' for " + spec.name);
            spec.variant = static_cast<int>(n);
        } else if (key == "product" && spec.product == SimProduct::KeyboardReceiver && eq != std::string::npos) {
            if (!parseNumber(value, 0xFFFF, n) || (n != 0x024F && n != 0x5112))
                return fail("bad product '" + value + "' for keyboard-receiver (0x024F or 0x5112)");
            spec.linkedProduct = static_cast<uint16_t>(n);
        } else if (key == "fault" && eq != std::string::npos) {
            // parseFault has already filled in the error text, so it is passed on unchanged.
            if (!parseFault(value, spec.faults, error)) return false;
        } else if (key == "sensor" && mouse && eq != std::string::npos) {
            if (!parseNumber(value, 0xFFFF, n)) return fail("bad sensor '" + value + "' for " + spec.name);
            spec.sensor = static_cast<int>(n);
        } else {
            return fail("unknown setting '" + p + "' for " + spec.name);
        }
    }
    out = spec;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Nodes and open handles

namespace {
// The innermost live SimDeferredWakes of this thread, or null. Being per thread, it needs no lock
// and doesn't affect deliveries made by other threads.
thread_local SimDeferredWakes* t_deferredWakes = nullptr;
}

// Scopes nest like a stack: each remembers the one it replaces and the destructor puts it back.
// They must therefore end in reverse order on the thread that made them.
SimDeferredWakes::SimDeferredWakes() : m_outer(t_deferredWakes)
{
    t_deferredWakes = this;
}

// Notifies after the mutex is released, provided the object was declared before the lock, so woken
// readers don't run straight into a held mutex. The stored shared pointers keep each condition
// variable alive even if its connection was closed in between.
SimDeferredWakes::~SimDeferredWakes()
{
    t_deferredWakes = m_outer;
    for (const auto& cv : m_wakes) cv->notify_all();
}

// Returns false when no scope is active, which tells the caller to notify by itself. Each
// condition variable is stored once, so a burst of reports to one reader costs one wake.
bool SimDeferredWakes::defer(const std::shared_ptr<std::condition_variable>& cv)
{
    SimDeferredWakes* active = t_deferredWakes;
    if (!active) return false;
    if (std::find(active->m_wakes.begin(), active->m_wakes.end(), cv) == active->m_wakes.end())
        active->m_wakes.push_back(cv);
    return true;
}

// Puts a copy of the report on every connection that wants its ID, held in the first byte. A full
// queue loses its oldest entry, so a reader that stopped reading sees the newest reports and
// memory stays bounded.
void SimNode::deliverLocked(const PendingReport& report)
{
    for (auto* c : connections) {
        if (!c->wants(report.data[0])) continue;
        if (c->queue.size() >= kMaxQueuedReports) c->queue.pop_front();
        c->queue.push_back(report);
        if (!SimDeferredWakes::defer(c->cv)) c->cv->notify_all();
    }
}

// Searches the collections in order and takes the size from the first that has the ID. bytes may
// be null and is left alone when nothing is found.
bool SimNode::hasOutputReport(uint8_t reportId, uint32_t* bytes) const
{
    for (const auto& c : collections) {
        auto it = c.output.find(reportId);
        if (it != c.output.end()) {
            if (bytes) *bytes = it->second.bytes();
            return true;
        }
    }
    return false;
}

bool SimNode::hasInputReport(uint8_t reportId) const
{
    for (const auto& c : collections)
        if (c.input.count(reportId)) return true;
    return false;
}

// An open handle on one node. The node's list holds a plain pointer to m_state, which open() adds
// and the destructor removes under the mutex, so the state must not move while it is listed. The
// shared pointers to the sync object and the node let a handle outlive the emulator.
class SimConnection : public HidConnection {
public:
    SimConnection(std::shared_ptr<SimSync> sync, std::shared_ptr<SimNode> node, uint16_t vid, uint16_t pid,
                  uint16_t version)
        : m_sync(std::move(sync)), m_node(std::move(node)), m_vid(vid), m_pid(pid), m_version(version)
    {
    }
    ~SimConnection() override
    {
        std::lock_guard lock(m_sync->mutex);
        auto& list = m_node->connections;
        list.erase(std::remove(list.begin(), list.end(), &m_state), list.end());
    }
    SimConnectionState& state() { return m_state; }

    uint16_t vendorId() const override { return m_vid; }
    uint16_t productId() const override { return m_pid; }
    uint16_t versionNumber() const override { return m_version; }
    bool reportDescriptor(std::vector<uint8_t>& out) const override
    {
        out = m_node->descriptor;  // immutable after creation
        return true;
    }

    // Hands the data to the device synchronously and returns its result, or -1 when cancelled,
    // unplugged or not opened for writing. The timeout argument is ignored. A pending cancel is
    // used up by the one call it fails.
    int write(const uint8_t* data, size_t length, int) override
    {
        // The reply wakes the node's readers once the lock is free (declared first: it ends last).
        SimDeferredWakes wakes;
        std::lock_guard lock(m_sync->mutex);
        if (m_state.cancel) {
            m_state.cancel = false;
            return -1;
        }
        if (m_node->gone || !m_node->device || !m_state.canWrite || !data) return -1;
        return m_node->device->receiveLocked(*m_node, data, length);
    }

    // Returns the bytes copied, 0 on timeout, or -1 when cancelled, unplugged or not opened for
    // reading. A negative timeout waits forever. The loop rechecks everything after each wake, so
    // spurious wakes do no harm.
    int read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        std::unique_lock lock(m_sync->mutex);
        if (!m_state.canRead || !buffer) return -1;
        const bool forever = timeoutMs < 0;
        const Clock::time_point deadline =
            forever ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (m_state.cancel) {
                m_state.cancel = false;
                return -1;
            }
            // Tested before the queue, so reports still waiting when the device goes away are not
            // delivered.
            if (m_node->gone) return -1;
            Clock::time_point wake = deadline;
            Clock::time_point now = Clock::now();
            if (!m_state.queue.empty()) {
                const PendingReport& r = m_state.queue.front();
                // Only the front report is considered, which keeps the order: a later report waits
                // behind an earlier one that isn't due yet. A report longer than the buffer is
                // cut, and its remainder is dropped with it.
                if (r.readyAt <= now) {
                    size_t n = std::min<size_t>(length, r.length);
                    std::copy_n(r.data.begin(), n, buffer);
                    m_state.queue.pop_front();
                    return static_cast<int>(n);
                }
                // Sleeps no longer than until the front report is due. With 100 ms left and a
                // report due in 30 ms, the wait ends after 30 ms and the next pass delivers it.
                wake = std::min(wake, r.readyAt);
            }
            // Comes after the queue check, so a timeout of 0 still picks up a report that is
            // already due.
            if (!forever && now >= deadline) return 0;
            if (wake == Clock::time_point::max()) {
                m_state.cv->wait(lock);
            } else {
                m_state.cv->wait_until(lock, wake);
            }
        }
    }

    // The flag stays set until a read or write consumes it, so a cancel that arrives just before
    // the read begins isn't lost. Several cancels before that count as one.
    void cancel() override
    {
        std::lock_guard lock(m_sync->mutex);
        m_state.cancel = true;
        m_state.cv->notify_all();
    }

    // Replaces the previous selection rather than adding to it; an empty list switches the filter
    // off.
    void keepInputReports(const std::vector<uint8_t>& ids) override
    {
        std::lock_guard lock(m_sync->mutex);
        m_state.keeps.reset();
        for (uint8_t id : ids) m_state.keeps.set(id);
        m_state.filtered = !ids.empty();
        // What came before the reader said what it keeps goes the same way.
        auto& q = m_state.queue;
        q.erase(std::remove_if(q.begin(), q.end(), [&](const PendingReport& r) { return !m_state.wants(r.data[0]); }),
                q.end());
    }

private:
    std::shared_ptr<SimSync> m_sync;
    std::shared_ptr<SimNode> m_node;
    uint16_t m_vid, m_pid, m_version;
    SimConnectionState m_state;
};

// ---------------------------------------------------------------------------------------------
// The emulator

CEmulator::CEmulator() : m_sync(std::make_shared<SimSync>()) {}

// Both stop calls come before the lock, so either may wait for work that needs the mutex. Devices
// are then detached and waiters woken.
CEmulator::~CEmulator()
{
    stopControlServer();
    stopMemorySaver();
    std::lock_guard lock(m_sync->mutex);
    for (auto& d : m_devices) d->detachLocked();
    m_devices.clear();
    m_sync->changeCv.notify_all();
}

// Noting the generation under the same lock as the listing closes a gap: if the list is taken at
// generation 3 and a device is plugged before waitForChange() starts, the counter is 4 and that
// wait returns at once.
std::vector<HidDeviceRecord> CEmulator::enumerate()
{
    std::lock_guard lock(m_sync->mutex);
    std::vector<HidDeviceRecord> out;
    for (const auto& d : m_devices)
        for (const auto& n : d->m_nodes) out.insert(out.end(), n->records.begin(), n->records.end());
    m_seenGeneration = m_generation;
    return out;
}

// Exclusivity is judged per node: an exclusive holder blocks every other open, and an exclusive
// request needs a node with no connections. Null means either such a conflict or an unknown path.
std::unique_ptr<HidConnection> CEmulator::open(const std::string& path, const HidOpenOptions& options)
{
    std::lock_guard lock(m_sync->mutex);
    for (const auto& d : m_devices) {
        for (const auto& n : d->m_nodes) {
            bool match = std::any_of(n->records.begin(), n->records.end(),
                                     [&](const HidDeviceRecord& r) { return r.path == path; });
            if (!match) continue;
            bool exclusiveHeld = std::any_of(n->connections.begin(), n->connections.end(),
                                             [](const SimConnectionState* c) { return c->exclusive; });
            if (exclusiveHeld || (options.exclusive && !n->connections.empty())) return nullptr;
            auto c = std::make_unique<SimConnection>(m_sync, n, d->m_vendorId, d->m_productId, d->m_version);
            c->state().canRead = options.read;
            c->state().canWrite = options.write;
            c->state().exclusive = options.exclusive;
            n->connections.push_back(&c->state());
            return c;
        }
    }
    return nullptr;
}

// True means something changed since the last enumeration or successful wait; several changes are
// reported as one. False means a timeout or an interrupt.
bool CEmulator::waitForChange(int timeoutMs)
{
    std::unique_lock lock(m_sync->mutex);
    auto ready = [&] { return m_interrupt || m_generation != m_seenGeneration; };
    if (timeoutMs < 0) {
        m_sync->changeCv.wait(lock, ready);
    } else if (!m_sync->changeCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    // An interrupt wins over a change but leaves m_seenGeneration alone, so the change is still
    // reported by the next call.
    if (m_interrupt) {
        m_interrupt = false;
        return false;
    }
    m_seenGeneration = m_generation;
    return true;
}

void CEmulator::interruptWait()
{
    std::lock_guard lock(m_sync->mutex);
    m_interrupt = true;
    m_sync->changeCv.notify_all();
}

void CEmulator::changedLocked()
{
    ++m_generation;
    m_sync->changeCv.notify_all();
}

// Returns the new device's id, or -1 with error filled in by the parser. Parsing needs no shared
// state and is done before the lock.
int CEmulator::plug(const std::string& entry, std::string* error)
{
    DeviceSpec spec;
    if (!parseDeviceSpec(trim(entry), spec, error)) return -1;
    std::lock_guard lock(m_sync->mutex);
    int id = m_nextId++;
    std::shared_ptr<CEmulatedDevice> device(new CEmulatedDevice(m_sync, id, spec));
    device->m_emulator = this;
    // Memory is loaded before the device is listed and announced, all under one lock, so no one
    // can enumerate it half prepared.
    loadMemoryLocked(*device);
    m_devices.push_back(device);
    changedLocked();
    return id;
}

// The caller holds the mutex. A device that isn't in the list is ignored, which makes a second
// unplug harmless. Unsaved memory, seen by differing revisions, is written before the file path is
// cleared.
void CEmulator::unplugLocked(CEmulatedDevice* device)
{
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.get() == device; });
    if (it == m_devices.end()) return;
    auto keep = *it;  // the device lives on for callers holding it
    if (!keep->m_memoryFile.empty() && keep->m_savedRevision != keep->m_memoryRevision) {
        // Unplugged: its memory is written now (rare; small files), and the file is free again.
        keep->m_savedRevision = keep->m_memoryRevision;
        if (!ensureFolder(keep->m_memoryFile.parent_path()) ||
            !writeFileAtomic(keep->m_memoryFile, keep->storedMemoryLocked()))
            debugOut("emulated device memory not saved: " + keep->m_memoryFile.string());
    }
    keep->m_memoryFile.clear();
    m_devices.erase(it);
    keep->detachLocked();
    changedLocked();
}

bool CEmulator::unplug(int id)
{
    std::lock_guard lock(m_sync->mutex);
    for (const auto& d : m_devices) {
        if (d->m_id == id) {
            // Erases from the list being looped over, so the loop must be left immediately.
            unplugLocked(d.get());
            return true;
        }
    }
    return false;
}

// Text that parses as a number is always taken as an id, so "0x10" means device 16. That branch
// comes before the lock because the other overload takes the mutex itself.
bool CEmulator::unplug(const std::string& idOrName)
{
    std::string key = trim(idOrName);
    long id = 0;
    if (parseNumber(key, 0x7FFFFFFF, id)) return unplug(static_cast<int>(id));
    std::lock_guard lock(m_sync->mutex);
    // Searches from the newest device back, so with two mice plugged "mouse" removes the later
    // one. findDevice() goes the other way and returns the oldest.
    for (auto it = m_devices.rbegin(); it != m_devices.rend(); ++it) {
        if ((*it)->m_spec.name == key) {
            unplugLocked(it->get());
            return true;
        }
    }
    return false;
}

// The shared pointer keeps the device object alive for the caller even after it is unplugged.
std::shared_ptr<CEmulatedDevice> CEmulator::device(int id) const
{
    std::lock_guard lock(m_sync->mutex);
    for (const auto& d : m_devices)
        if (d->m_id == id) return d;
    return nullptr;
}

std::shared_ptr<CEmulatedDevice> CEmulator::findDevice(const std::string& name) const
{
    std::lock_guard lock(m_sync->mutex);
    for (const auto& d : m_devices)
        if (d->m_spec.name == name) return d;
    return nullptr;
}

// Returns a snapshot; later plugging and unplugging don't alter the caller's copy.
std::vector<std::shared_ptr<CEmulatedDevice>> CEmulator::devices() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_devices;
}

// Plugs the comma-separated entries in order. The first bad one discards the whole emulator,
// including devices already plugged, and returns null.
std::shared_ptr<CEmulator> createEmulatorFromList(const std::string& list, std::string* error,
                                                  const std::filesystem::path& memoryFolder)
{
    auto emulator = std::make_shared<CEmulator>();
    // Must come before the first plug(), which loads each device's memory as it is added.
    if (!memoryFolder.empty()) emulator->setMemoryFolder(memoryFolder);
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string entry = trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Empty entries are skipped, so "keyboard,,mouse" gives two devices and an empty list
        // gives an emulator with none.
        if (!entry.empty() && emulator->plug(entry, error) < 0) return nullptr;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return emulator;
}

// The result shares ownership with the argument, so the emulator lives as long as either pointer
// does.
std::shared_ptr<HidBackend> asBackend(const std::shared_ptr<CEmulator>& emulator)
{
    return emulator;
}

}  // namespace sim
