/*
 * Lists hidraw nodes through hidapi and opens them for reads and writes that can time out or be
 * cancelled. The path text joins the two steps: enumeration appends ids, interface and collection
 * to the node name, and opening cuts them off again, so all collections of one node open the same
 * file. A connection polls its node together with its own eventfd, which is how a cancel ends a
 * wait. The backend has a separate eventfd and a udev monitor for waiting on device changes, and
 * remembers the versions found by enumeration for when opening cannot read one.
 */
#include "platform/linux/hidrawbackend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "devicelink/reportdescriptor.h"
#include "platform/debugout.h"

// Node "/dev/hidraw3" with ids 0x1234 and 0xabcd, interface 1 and collection 2 gives
// "/dev/hidraw3#vid_1234&pid_abcd&mi_01&col02". All numbers are in hexadecimal, so interface 10 is
// written as "mi_0a".
std::string buildHidrawPath(const std::string& node, uint16_t vendorId, uint16_t productId, int interfaceNumber,
                            int collectionNumber)
{
    char ids[64];
    std::snprintf(ids, sizeof ids, "#vid_%04x&pid_%04x", vendorId, productId);
    std::string path = node + ids;
    if (interfaceNumber >= 0) {
        std::snprintf(ids, sizeof ids, "&mi_%02x", interfaceNumber);
        path += ids;
    }
    if (collectionNumber > 0) {
        std::snprintf(ids, sizeof ids, "&col%02x", collectionNumber);
        path += ids;
    }
    return path;
}

std::string hidrawNodeOfPath(const std::string& path)
{
    // Without a '#', find returns npos and substr keeps the whole text, so a bare node name comes
    // back unchanged.
    return path.substr(0, path.find('#'));
}

bool isHidrawNode(const std::string& node)
{
    static const std::string prefix = "/dev/hidraw";
    // The size test refuses the bare prefix, for which all_of would be true over an empty range.
    // The digits-only rule also shuts out any further path part.
    if (node.size() <= prefix.size() || node.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(node.begin() + static_cast<long>(prefix.size()), node.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<HidDeviceRecord> hidrawRecordsForNode(const HidrawNodeInfo& info, const std::vector<uint8_t>& descriptor)
{
    HidDeviceRecord base;
    base.vendorId = info.vendorId;
    base.productId = info.productId;
    base.version = info.version;
    // An interface number of -1 becomes 0 in the record, while the path is built from the raw
    // value and so leaves the interface out.
    base.interfaceNumber = std::max(info.interfaceNumber, 0);
    base.usagePage = info.usagePage;
    base.usage = info.usage;

    HidReportDescriptor parsed;
    if (!parseReportDescriptor(descriptor.data(), descriptor.size(), parsed) || parsed.collections.size() <= 1) {
        // With exactly one collection, the usage from the descriptor replaces the one hidapi gave.
        // With none, hidapi's stays.
        if (!parsed.collections.empty() && parsed.collections.size() == 1) {
            base.usagePage = parsed.collections[0].usagePage;
            base.usage = parsed.collections[0].usage;
        }
        base.path = buildHidrawPath(info.node, info.vendorId, info.productId, info.interfaceNumber, 0);
        return {base};
    }
    std::vector<HidDeviceRecord> out;
    for (size_t i = 0; i < parsed.collections.size(); ++i) {
        HidDeviceRecord r = base;
        // Counting starts at 1 because 0 means no collection token: two collections end in
        // "&col01" and "&col02".
        r.collectionNumber = static_cast<int>(i + 1);
        r.usagePage = parsed.collections[i].usagePage;
        r.usage = parsed.collections[i].usage;
        r.path = buildHidrawPath(info.node, info.vendorId, info.productId, info.interfaceNumber, r.collectionNumber);
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

// Reads the descriptor from sysfs, without opening the device node. When the file cannot be read
// the result is empty, and hidrawRecordsForNode falls back to a single record.
std::vector<uint8_t> sysfsDescriptor(const std::string& node)
{
    std::string name = node.substr(node.rfind('/') + 1);
    std::ifstream in("/sys/class/hidraw/" + name + "/device/report_descriptor", std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The USB device's bcdDevice for a hidraw node, which is what HID attributes call the version.
uint16_t nodeVersion(struct udev* udev, int fd)
{
    // Each early return gives 0, which open() takes as unknown and answers with the version
    // remembered from enumeration.
    if (!udev) return 0;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    // The lookup uses the device number of the open descriptor, so it describes the file actually
    // opened even if the node name has since been reused.
    struct udev_device* dev = udev_device_new_from_devnum(udev, 'c', st.st_rdev);
    if (!dev) return 0;
    uint16_t version = 0;
    // The parent belongs to `dev` and gets no unref of its own; its attribute must be read before
    // `dev` is released. The text is hexadecimal, so "0110" becomes 0x0110.
    if (struct udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
        if (const char* bcd = udev_device_get_sysattr_value(usb, "bcdDevice"))
            version = static_cast<uint16_t>(std::strtoul(bcd, nullptr, 16));
    }
    udev_device_unref(dev);
    return version;
}

int remainingMs(std::chrono::steady_clock::time_point deadline, int timeoutMs)
{
    // poll waits without limit on a negative value. That is passed on only when the caller asked
    // for it; a deadline already passed is clamped to 0, which makes poll check once and return.
    if (timeoutMs < 0) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Consumes one cancel from an EFD_SEMAPHORE eventfd.
void takeOne(int efd)
{
    // In semaphore mode a read lowers the count by one, so three cancels end three waits instead
    // of merging into one.
    uint64_t v;
    ssize_t r = ::read(efd, &v, sizeof v);
    (void)r;
}

// Owns the node's descriptor and the cancel eventfd and closes both. A cancel only adds to the
// eventfd's count, so it can come from another thread while a read or write waits. One that comes
// when nothing is waiting stays counted and ends the next wait.
class HidrawConnection final : public HidConnection {
public:
    HidrawConnection(int fd, int cancelFd, uint16_t vid, uint16_t pid, uint16_t version, std::vector<uint8_t> desc,
                     bool numbered)
        : m_fd(fd),
          m_cancelFd(cancelFd),
          m_vid(vid),
          m_pid(pid),
          m_version(version),
          m_descriptor(std::move(desc)),
          m_numbered(numbered)
    {
    }
    ~HidrawConnection() override
    {
        ::close(m_fd);
        ::close(m_cancelFd);
    }
    uint16_t vendorId() const override { return m_vid; }
    uint16_t productId() const override { return m_pid; }
    uint16_t versionNumber() const override { return m_version; }
    bool reportDescriptor(std::vector<uint8_t>& out) const override
    {
        out = m_descriptor;
        return !out.empty();
    }

    int write(const uint8_t* data, size_t length, int timeoutMs) override
    {
        // The first byte is the report ID (0 for unnumbered reports: the kernel drops it).
        if (!data || length == 0) return -1;
        // Time-out (0) and cancel or failure (-1) go to the caller as they are.
        int r = waitFor(POLLOUT, timeoutMs);
        if (r <= 0) return r;
        for (;;) {
            ssize_t n = ::write(m_fd, data, length);
            if (n >= 0) return static_cast<int>(n);
            if (errno == EINTR) continue;
            // The node is opened non-blocking, so a full queue shows up here and is reported like
            // a time-out: nothing written.
            if (errno == EAGAIN) return 0;
            return -1;
        }
    }

    int read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        if (!buffer || length == 0) return -1;
        // Fixed once, so that retries share the caller's time instead of each starting it afresh.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        uint8_t raw[4096];
        for (;;) {
            int r = waitFor(POLLIN, remainingMs(deadline, timeoutMs));
            if (r <= 0) return r;
            ssize_t n = ::read(m_fd, raw, sizeof raw);
            if (n < 0) {
                // The report poll announced may not be there to read, or a signal may come in
                // between; both go back to waiting with the time left.
                if (errno == EINTR || errno == EAGAIN) continue;
                return -1;  // ENODEV: unplugged
            }
            if (n == 0) return -1;
            // Unnumbered reports arrive without an ID byte; callers always get one.
            size_t offset = m_numbered ? 0 : 1;
            // An eight-byte report without an ID gives nine bytes: a 0 and then the data. If the
            // caller's buffer holds only eight, the last data byte is dropped. `total` is at least
            // 1, so subtracting the offset cannot wrap.
            size_t total = std::min(length, static_cast<size_t>(n) + offset);
            if (!m_numbered) buffer[0] = 0;
            std::copy(raw, raw + (total - offset), buffer + offset);
            return static_cast<int>(total);
        }
    }

    void cancel() override
    {
        uint64_t one = 1;
        ssize_t r = ::write(m_cancelFd, &one, sizeof one);
        (void)r;
    }

private:
    // 1 when the node is ready, 0 on time-out, -1 on cancel, error or unplug.
    int waitFor(short events, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            pollfd fds[2] = {{m_fd, events, 0}, {m_cancelFd, POLLIN, 0}};
            int r = ::poll(fds, 2, remainingMs(deadline, timeoutMs));
            if (r < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (r == 0) return 0;
            // The cancel is looked at before the node, so it wins even when a report is ready;
            // that report is left for a later read.
            if (fds[1].revents & POLLIN) {
                takeOne(m_cancelFd);
                return -1;
            }
            // poll sets these flags without being asked. They are tested before readiness because
            // an unplugged node can show both, and the caller should then learn of the loss.
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
            if (fds[0].revents & events) return 1;
        }
    }

    int m_fd;
    int m_cancelFd;
    uint16_t m_vid, m_pid, m_version;
    std::vector<uint8_t> m_descriptor;
    // Whether reports from the node begin with their own ID byte; read() puts a 0 in front when
    // they do not.
    bool m_numbered;
};

class HidrawBackend final : public HidBackend {
public:
    HidrawBackend()
    {
        // Without semaphore mode, several interrupts before a wait add up to one, cleared by a
        // single read.
        m_interruptFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_udev = udev_new();
        if (m_udev) {
            m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
            // The filter is set before receiving starts, so only hidraw events are delivered. If
            // either step fails the monitor is dropped, and a null m_monitor tells waitForChange
            // to watch the interrupt alone.
            if (m_monitor && (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
                              udev_monitor_enable_receiving(m_monitor) < 0)) {
                udev_monitor_unref(m_monitor);
                m_monitor = nullptr;
            }
        }
        if (!m_monitor) debugOut("hidraw: no udev monitor; device changes are only seen on the next scan");
    }
    ~HidrawBackend() override
    {
        // The monitor is released before the udev context it was created from.
        if (m_monitor) udev_monitor_unref(m_monitor);
        if (m_udev) udev_unref(m_udev);
        if (m_interruptFd >= 0) ::close(m_interruptFd);
    }

    std::vector<HidDeviceRecord> enumerate() override
    {
        std::lock_guard lock(m_hidapiMutex);
        // hid_init runs once per process and its result is kept, so after a failure every later
        // enumeration returns an empty list.
        static const bool initialised = hid_init() == 0;
        if (!initialised) return {};
        std::vector<HidDeviceRecord> out;
        std::set<std::string> seen;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            // hidapi can list a node several times, once per usage. Only the first entry is used,
            // since hidrawRecordsForNode splits the node into its collections itself.
            if (!d->path || !seen.insert(d->path).second) continue;  // one entry per node
            HidrawNodeInfo info;
            info.node = d->path;
            if (!isHidrawNode(info.node)) continue;
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.version = d->release_number;
            info.interfaceNumber = d->interface_number;
            info.usagePage = d->usage_page;
            info.usage = d->usage;
            // Entries are replaced when a scan finds the node again but are not removed when a
            // device goes away.
            m_versions[info.node] = info.version;
            for (auto& r : hidrawRecordsForNode(info, sysfsDescriptor(info.node))) out.push_back(std::move(r));
        }
        hid_free_enumeration(list);
        return out;
    }

    std::unique_ptr<HidConnection> open(const std::string& path, const HidOpenOptions& options) override
    {
        const std::string node = hidrawNodeOfPath(path);
        if (!isHidrawNode(node)) return nullptr;
        // O_NONBLOCK leaves the waiting to poll, so a read or write cannot hang past the time-out
        // or miss a cancel.
        int flags = (options.write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(node.c_str(), flags);
        if (fd < 0) {
            debugOut("hidraw: cannot open " + node);
            return nullptr;
        }
        hidraw_devinfo info{};
        int descSize = 0;
        if (ioctl(fd, HIDIOCGRAWINFO, &info) < 0 || ioctl(fd, HIDIOCGRDESCSIZE, &descSize) < 0 || descSize <= 0 ||
            descSize > HID_MAX_DESCRIPTOR_SIZE) {
            ::close(fd);
            return nullptr;
        }
        hidraw_report_descriptor rd{};
        // The kernel copies as many bytes as this field asks for, which is why the size had to be
        // queried and checked first.
        rd.size = static_cast<uint32_t>(descSize);
        if (ioctl(fd, HIDIOCGRDESC, &rd) < 0) {
            ::close(fd);
            return nullptr;
        }
        std::vector<uint8_t> desc(rd.value, rd.value + rd.size);
        HidReportDescriptor parsed;
        // A descriptor that cannot be parsed counts as having no report IDs, so read() will add
        // the 0 byte.
        bool numbered = parseReportDescriptor(desc.data(), desc.size(), parsed) && parsed.usesReportIds;
        uint16_t version = nodeVersion(m_udev, fd);
        // Covers nodes without a USB parent and a missing udev context. The version stays 0 if no
        // enumeration has seen the node.
        if (version == 0) {
            std::lock_guard lock(m_hidapiMutex);
            if (auto it = m_versions.find(node); it != m_versions.end()) version = it->second;
        }
        int cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
        if (cancelFd < 0) {
            ::close(fd);
            return nullptr;
        }
        // From here the connection owns both descriptors; until now each failing path had to close
        // `fd` itself.
        return std::make_unique<HidrawConnection>(fd, cancelFd, static_cast<uint16_t>(info.vendor),
                                                  static_cast<uint16_t>(info.product), version, std::move(desc),
                                                  numbered);
    }

    // True means that something changed, not what: the caller has to enumerate again. False stands
    // for a time-out, an interrupt or a failed poll alike. A negative time-out waits without
    // limit.
    bool waitForChange(int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            pollfd fds[2] = {{m_interruptFd, POLLIN, 0}, {m_monitor ? udev_monitor_get_fd(m_monitor) : -1, POLLIN, 0}};
            int r = ::poll(fds, m_monitor ? 2 : 1, remainingMs(deadline, timeoutMs));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            // An interrupt wins over a change that arrived with it; the udev event stays queued
            // for the next call. The read resets the counter, without which every later wait would
            // end at once.
            if (fds[0].revents & POLLIN) {
                uint64_t v;
                ssize_t n = ::read(m_interruptFd, &v, sizeof v);
                (void)n;
                return false;
            }
            if (m_monitor && (fds[1].revents & POLLIN)) {
                bool any = false;
                // One device can raise several events, for instance one per interface. Taking all
                // that are queued lets a single new scan answer them together.
                while (struct udev_device* dev = udev_monitor_receive_device(m_monitor)) {
                    any = true;
                    udev_device_unref(dev);
                }
                // When the wake-up brought no event that passed the filter, the loop goes on
                // waiting for the rest of the time.
                if (any) return true;
            }
        }
    }

    void interruptWait() override
    {
        // The count stays set until a wait reads it, so an interrupt sent just before
        // waitForChange starts is not lost.
        uint64_t one = 1;
        ssize_t r = ::write(m_interruptFd, &one, sizeof one);
        (void)r;
    }

private:
    std::mutex m_hidapiMutex;  // hidapi's enumeration is not thread-safe
    // Last version seen per node; enumerate() writes it and open() reads it, both under
    // m_hidapiMutex.
    std::map<std::string, uint16_t> m_versions;
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    int m_interruptFd = -1;
};

}  // namespace

std::shared_ptr<HidBackend> createHidrawBackend()
{
    return std::make_shared<HidrawBackend>();
}
