#include "devices/discovery.h"

#include <chrono>
#include <unordered_set>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "devicelink/hidinterface.h"
#include "platform/debugout.h"
#include "platform/threadname.h"

namespace {
// The thread sleeps until a plug event arrives: stop() interrupts the wait (the interrupt is kept
// until it is taken, so none is missed), and nothing wakes the thread while nothing changes.
constexpr int kChangeWaitMs = -1;

// The device node a path belongs to (the part before '#'): the collections of one interface
// share it.
std::string nodeOf(const std::string& path)
{
    return path.substr(0, path.find('#'));
}

// The product of the device an interface row pairs with (its linked row), 0 for unlinked rows.
uint16_t partnerProduct(const InterfaceRow& r)
{
    return r.linked && r.linkedRow < kInterfaceRowCount ? kInterfaceTable[r.linkedRow].productId : 0;
}
}  // namespace

CDeviceDiscovery::CDeviceDiscovery(std::shared_ptr<HidBackend> backend, IDiscoverySink& sink)
    : m_backend(std::move(backend)), m_sink(sink)
{
    for (int i = 0; i < kInterfaceRowCount; ++i) m_table[static_cast<size_t>(i)].row = kInterfaceTable[i];
}

CDeviceDiscovery::~CDeviceDiscovery()
{
    stop();
}

void CDeviceDiscovery::start()
{
    if (m_thread.joinable()) return;
    m_stop = false;
    {
        std::lock_guard lock(m_doneMutex);
        m_done = false;
    }
    m_thread = std::thread([this] {
        nameThisThread("kst-discovery");
        run();
        std::lock_guard lock(m_doneMutex);
        m_done = true;
        m_doneCv.notify_all();
    });
}

bool CDeviceDiscovery::stop()
{
    if (!m_thread.joinable()) return true;
    m_stop = true;
    if (m_backend) m_backend->interruptWait();
    {
        // A receiver being asked about its keyboard stops waiting for the answer.
        std::lock_guard lock(m_probeMutex);
        if (m_probe) {
            m_probe->setOpen(false);
            m_probe->receiverInterface().close();
        }
    }
    bool ended;
    {
        std::unique_lock lock(m_doneMutex);
        ended = m_doneCv.wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_done; });
    }
    // A thread still inside a report after the limit is waited for all the same: it uses this
    // object, so it must not outlive it.
    if (!ended) debugOut("所有对象处于非激发状态，超时");
    m_thread.join();
    return ended;
}

void CDeviceDiscovery::run()
{
    while (!m_stop) {
        scanOnce();
        if (m_stop) break;
        // Sleep until the set of interfaces may have changed; a receiver whose keyboard did not
        // answer yet is asked again now and then (a keyboard waking up makes no plug event).
        const bool retry = m_receiverPending;
        while (!m_stop && !m_backend->waitForChange(retry ? kReceiverRetryMs : kChangeWaitMs)) {
            if (retry) break;
        }
    }
    debugOut("抓取设备线程设定退出");
}

// The receivers of both keyboard products are 0x05AC:0x0000 with the same interfaces, so the table
// alone cannot say which keyboard a receiver serves. The receiver's command collection is asked
// for the device information of the keyboard behind it, whose bytes 2-3 (little-endian) carry that
// keyboard's product ID. A keyboard that does not answer (asleep, out of range) leaves the
// receiver unclaimed until it does.
uint16_t CDeviceDiscovery::keyboardBehind(const HidDeviceRecord& record, const std::vector<HidDeviceRecord>& present)
{
    const std::string node = nodeOf(record.path);
    if (auto it = m_receiverProducts.find(node); it != m_receiverProducts.end()) return it->second;

    // The receiver's command collection on the same node.
    const InterfaceRow* command = nullptr;
    for (const auto& r : kInterfaceTable)
        if (r.kind == KIND_KEYBOARD_RECEIVER && r.role == ROLE_COMMAND) {
            command = &r;
            break;
        }
    if (!command) return 0;
    const HidDeviceRecord* target = nullptr;
    for (const auto& rec : present) {
        const HidPathKeys keys = parseHidPath(rec.path);
        if (nodeOf(rec.path) == node && keys.interfaceNumber == command->interfaceNumber &&
            keys.collectionNumber == command->collectionNumber) {
            target = &rec;
            break;
        }
    }
    if (!target) return 0;

    DeviceLink link(m_backend);
    {
        std::lock_guard lock(m_probeMutex);
        if (m_stop) return 0;
        if (!link.receiverInterface().open(target->path, true, true, true, false)) return 0;
        link.setConnectionMode(2);
        link.setOpen(true);
        m_probe = &link;
    }
    uint8_t info[kDeviceInfoSize] = {};
    int result = BeginTransfer(link);
    if (result == LINK_OK) {
        result = ReadDeviceInfo(link, info);
        EndTransfer(link);
    }
    {
        std::lock_guard lock(m_probeMutex);
        m_probe = nullptr;
    }
    link.setOpen(false);
    link.receiverInterface().close();

    const uint16_t product = result == LINK_OK ? uint16_t(info[2] | info[3] << 8) : 0;
    if (product == 0) {
        debugOut("keyboard receiver: the keyboard behind it does not answer yet " + record.path);
        return 0;
    }
    m_receiverProducts[node] = product;
    return product;
}

bool CDeviceDiscovery::claimRow(const HidDeviceRecord& record, const std::vector<HidDeviceRecord>& present,
                                int& claimedRow)
{
    HidPathKeys keys = parseHidPath(record.path);
    bool candidate = false;
    {
        std::lock_guard lock(m_tableMutex);
        for (const auto& e : m_table) {
            const InterfaceRow& r = e.row;
            if (r.vendorId == keys.vendorId && r.productId == keys.productId &&
                r.interfaceNumber == keys.interfaceNumber && r.collectionNumber == keys.collectionNumber && !e.inUse &&
                e.path.empty()) {
                candidate = true;
                break;
            }
        }
    }
    if (!candidate) return false;

    HidInterface probe(m_backend);
    if (!probe.open(record.path, true, false, true, false)) return false;
    HidAttributes attr = probe.attributes();
    HidCaps caps = probe.caps();
    probe.close();

    InterfaceMatch match = matchInterface(attr.vendorId, attr.productId, keys.interfaceNumber, keys.collectionNumber,
                                          caps.usagePage, caps.usage);
    if (match.row < 0) return false;
    // Forms that share all six keys are told apart by what the device reports.
    int kind = sharedKeysKind(attr.vendorId, attr.productId, attr.versionNumber);
    if (kind == 0) kind = match.kind;
    // A keyboard receiver takes the rows paired with the keyboard that answers behind it.
    uint16_t behind = 0;
    if (kind == KIND_KEYBOARD_RECEIVER) {
        behind = keyboardBehind(record, present);
        if (behind == 0) {
            m_receiverPending = true;
            return false;
        }
    }

    std::lock_guard lock(m_tableMutex);
    for (int i = 0; i < kInterfaceRowCount; ++i) {
        InterfaceEntry& e = m_table[static_cast<size_t>(i)];
        const InterfaceRow& r = e.row;
        if (r.vendorId == attr.vendorId && r.productId == attr.productId && r.interfaceNumber == keys.interfaceNumber &&
            r.collectionNumber == keys.collectionNumber && r.usagePage == caps.usagePage && r.usage == caps.usage &&
            r.kind == kind && (kind != KIND_KEYBOARD_RECEIVER || partnerProduct(r) == behind) && !e.inUse &&
            e.path.empty()) {
            e.inUse = true;
            e.path = record.path;
            claimedRow = i;
            return true;
        }
    }
    return false;
}

void CDeviceDiscovery::scanOnce()
{
    std::vector<HidDeviceRecord> present = m_backend->enumerate();
    std::unordered_set<std::string> presentPaths, presentNodes;
    for (const auto& rec : present) {
        presentPaths.insert(rec.path);
        presentNodes.insert(nodeOf(rec.path));
    }
    // What a receiver said about its keyboard holds while the receiver stays plugged in.
    std::erase_if(m_receiverProducts, [&](const auto& entry) { return !presentNodes.count(entry.first); });
    m_receiverPending = false;

    // Removal first: a row whose interface is no longer present is freed, so that a device
    // waiting for a row (a second one of the same product) can take it in this same pass; the
    // scan does not run again until the next plug event.
    for (int i = 0; i < kInterfaceRowCount; ++i) {
        bool gone = false;
        {
            std::lock_guard lock(m_tableMutex);
            InterfaceEntry& e = m_table[static_cast<size_t>(i)];
            if (e.inUse && !presentPaths.count(e.path)) {
                e.inUse = false;
                e.path.clear();
                gone = true;
            }
        }
        if (gone) m_sink.deviceRemoved(i);
    }

    bool anyFree = false;
    std::unordered_set<std::string> claimedPaths;
    {
        std::lock_guard lock(m_tableMutex);
        for (const auto& e : m_table) {
            if (!e.inUse) anyFree = true;
            if (e.inUse) claimedPaths.insert(e.path);
        }
    }
    if (anyFree) {
        for (const auto& rec : present) {
            if (m_stop) return;
            if (claimedPaths.count(rec.path)) continue;
            int row = -1;
            if (claimRow(rec, present, row)) m_sink.deviceArrived(row);
        }
    }
    if (!m_firstScanDone) {
        m_firstScanDone = true;
        m_sink.firstScanComplete();
    }
}

std::vector<InterfaceEntry> CDeviceDiscovery::table() const
{
    std::lock_guard lock(m_tableMutex);
    return {m_table.begin(), m_table.end()};
}

int CDeviceDiscovery::rowsInUse() const
{
    std::lock_guard lock(m_tableMutex);
    int n = 0;
    for (const auto& e : m_table) n += e.inUse ? 1 : 0;
    return n;
}
