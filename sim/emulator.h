#pragma once
// The device emulator: every Kestrune product as a HID backend, with the firmware side of the
// command protocol, device notifications, receivers, fault injection and a record of every
// frame received. Used by tests, benchmarks and --simulate.
//
// Telling the 0x320F:0x0000 forms apart. The wired mouse, the mouse's receiver and the mouse pad
// share vendor 0x320F, product 0x0000, interface 1 and the same collections, so the interface
// table alone cannot tell them apart. The high byte of the HID version number does:
// 0x01 wired mouse, 0x02 mouse receiver, 0x03 mouse pad (kMouseVersion... below).
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hidbackend.h"

namespace sim {

inline constexpr uint16_t kMouseVersionWired = 0x0105;
inline constexpr uint16_t kMouseVersionReceiver = 0x0205;
inline constexpr uint16_t kMousePadVersion = 0x0301;

enum class SimProduct {
    Keyboard,          // 0x05AC:0x024F by cable
    KeyboardReceiver,  // 0x05AC:0x0000, a keyboard linked behind it
    Keyboard5112,      // 0x320F:0x5112 by cable
    Mouse,             // 0x320F:0x0000, version 0x01xx
    MouseReceiver,     // 0x320F:0x0000, version 0x02xx, the mouse linked behind it
    MousePad,          // 0x320F:0x0000, version 0x03xx
    Headset,           // 0x0C76:0x0000, interface 3
};

// Faults injected by one emulated device. Counters give the number of upcoming frames affected
// (-1: every frame); onlyCommand limits silence, foreign replies and forced status to one
// command code (0: any).
struct FaultSettings {
    int latencyMs = 0;      // delay of every reply
    int silentFrames = 0;   // frames that get no reply at all
    int foreignFrames = 0;  // frames whose reply is preceded by replies for another command
    int foreignRepliesPerFrame = 1;
    int statusFrames = 0;         // frames answered with forcedStatus instead of their own status
    uint8_t forcedStatus = 0xFF;  // 0xFF refused, 0xFE the second failure kind
    int removeAfterFrames = -1;   // the device is unplugged when frame N + 1 arrives (-1: never)
    uint8_t onlyCommand = 0;
};

// One --simulate entry: a name and optional ":key=value" settings, e.g.
// "keyboard:version=0x0101:variant=3", "keyboard-receiver:product=0x5112:variant=8",
// "mouse:sensor=0x3325", "mouse-receiver:asleep".
// Faults for showing failure paths from the command line, any number of ":fault=KIND[@ARG]":
//   silent@CMD   no reply to command CMD (every command without @CMD)
//   ff@CMD fe@CMD  replies to CMD carry status 0xFF or 0xFE
//   stray@CMD    every reply to CMD comes after two replies to another command
//   unplug@N     the device is pulled out when frame N + 1 arrives
//   latency@MS   every reply comes MS milliseconds late
// e.g. "keyboard:fault=silent@0x07", "mouse:fault=ff@0x03:fault=latency@50". The command faults
// of one device name one command.
struct DeviceSpec {
    SimProduct product = SimProduct::Keyboard;
    std::string name;            // the base name ("keyboard", "mouse-receiver", ...)
    int version = -1;            // HID version; -1: the product's default
    int variant = -1;            // keyboards: variant byte of the device information; -1: default
    uint16_t linkedProduct = 0;  // keyboard receiver: product of the keyboard behind it (0x024F or 0x5112)
    int sensor = -1;             // mice: sensor identifier
    bool asleep = false;         // receivers: the device behind starts away
    FaultSettings faults;        // "fault=" settings: faults from the first frame on
};
bool parseDeviceSpec(const std::string& text, DeviceSpec& out, std::string* error);
// The base names accepted by --simulate.
const std::vector<std::string>& simulateNames();

// Memory areas of the emulated firmware, addressed as the command set addresses them.
enum class Area {
    DeviceInfo,  // 34 bytes
    Settings,    // one block per profile at profile x stride (64, mice 128); byte 0 = active profile
    KeyMap,      // profile x 378 + offset
    DefaultKeyMap,
    FnMap,  // profile x 378 + offset
    DefaultFnMap,
    LedIndexTable,
    MacroMemory,     // device information byte 6 x 128 bytes
    CustomLighting,  // group x 512 + offset
    RecoilData,
    Status,      // status block (battery, power state, ...)
    LightFrame,  // the last live light frame
};

struct RecordedFrame {
    std::chrono::steady_clock::time_point time;
    int interfaceNumber = 0;
    uint8_t length = 0;
    std::array<uint8_t, 64> bytes{};
    uint8_t reportId() const { return bytes[0]; }
    uint8_t command() const { return bytes[3]; }
    uint8_t payloadLength() const { return bytes[4]; }
    uint16_t address() const { return static_cast<uint16_t>(bytes[5] | (bytes[6] << 8)); }
};

struct SimSync;
struct SimNode;
class CEmulator;

// One plugged product. Every accessor is thread-safe (they share the emulator's lock).
class CEmulatedDevice {
public:
    ~CEmulatedDevice();
    int id() const { return m_id; }
    const DeviceSpec& spec() const { return m_spec; }
    std::string name() const { return m_spec.name; }
    uint16_t vendorId() const { return m_vendorId; }
    uint16_t productId() const { return m_productId; }
    uint16_t version() const { return m_version; }
    bool isReceiver() const { return m_receiver; }
    bool plugged() const;
    // The paths of its HID records (one per top-level collection).
    std::vector<std::string> paths() const;

    // Firmware memory, for tests and tools. Out-of-range parts read as nothing / are refused.
    size_t areaSize(Area area) const;
    std::vector<uint8_t> memory(Area area, size_t offset, size_t length) const;
    bool setMemory(Area area, size_t offset, const std::vector<uint8_t>& bytes);
    int activeProfile() const;
    bool softwareLighting() const;
    bool transferOpen() const;  // between BeginTransfer and EndTransfer
    uint64_t lightFrameCount() const;
    // Headset LEDs as last set by its light output reports: bank 0 = selector 0x22, 1 = 0x44.
    std::array<uint8_t, 3> headsetLed(int bank, int led) const;

    void setFaults(const FaultSettings& faults);
    FaultSettings faults() const;
    void clearFaults() { setFaults(FaultSettings{}); }
    // Receivers: whether the device behind is asleep or out of range (replies carry 0xAA).
    void setAsleep(bool asleep);
    bool asleep() const;

    // Device notifications on the consumer collection (false when unplugged or, behind a
    // receiver, asleep).
    bool sendNotification(uint16_t code);
    bool notifyResync() { return sendNotification(0x0401); }
    bool notifyRebuild() { return sendNotification(0x0402); }
    bool notifyButtonPressed() { return sendNotification(0x0403); }
    // Key events: phase 1 -> 0x05 <slot>, phase 2 -> 0x06 <slot>.
    bool notifyKey(uint8_t slot, int phase);
    // The user switched the profile on the device: stores it as the active profile and announces
    // 0x10 0p, or 0x11 sp with the second selector (light layer / resolution stage) when given.
    bool switchProfile(int profile, int secondSelector = -1);
    // Any input report on an interface (byte 0 = report ID).
    bool sendInputReport(int interfaceNumber, const std::vector<uint8_t>& report);

    // Every report received, oldest first (the newest kMaxRecordedFrames are kept).
    std::vector<RecordedFrame> frames() const;
    // Only the command frames (report 4), optionally of one command.
    std::vector<RecordedFrame> commandFrames(uint8_t command = 0) const;
    size_t frameCount() const;
    void clearFrames();
    // About 1.4 MB a device: the last minute or so of a streaming device, far more than any test
    // or look at a session needs.
    static constexpr size_t kMaxRecordedFrames = 16384;

private:
    friend class CEmulator;
    friend struct SimNode;
    friend class SimConnection;
    CEmulatedDevice(std::shared_ptr<SimSync> sync, int id, const DeviceSpec& spec);
    void buildFactoryContents();
    std::vector<uint8_t>* areaLocked(Area area);
    const std::vector<uint8_t>* areaLocked(Area area) const;
    // Handles one output report; returns -1 when the write must fail, else the bytes taken.
    int receiveLocked(SimNode& node, const uint8_t* data, size_t length);
    void answerCommandLocked(SimNode& node, const uint8_t* frame);
    bool executeLocked(const uint8_t* frame, uint8_t* reply);
    bool sendInputLocked(SimNode& node, const uint8_t* report, size_t length,
                         std::chrono::steady_clock::time_point readyAt);
    SimNode* nodeLocked(int interfaceNumber) const;
    SimNode* consumerNodeLocked() const;
    void detachLocked();
    bool faultApplies(int counter, uint8_t command) const;
    // The stored memory changed (settings, key maps, macros, custom lighting, recoil data).
    void memoryChangedLocked();
    // Stored memory as JSON text, and back; false (nothing changed) when the text does not fit
    // this product.
    std::string storedMemoryLocked() const;
    bool restoreMemoryLocked(const std::string& text, std::string* why);

    std::shared_ptr<SimSync> m_sync;
    CEmulator* m_emulator = nullptr;  // cleared on unplug
    int m_id;
    DeviceSpec m_spec;
    uint16_t m_vendorId = 0, m_productId = 0, m_version = 0;
    bool m_receiver = false;
    bool m_asleep = false;
    bool m_plugged = true;
    int m_settingsStride = 64;
    uint8_t m_consumerReportId = 3;
    std::vector<std::shared_ptr<SimNode>> m_nodes;

    std::vector<uint8_t> m_info, m_settings, m_keyMaps, m_defaultKeyMap, m_fnMaps, m_defaultFnMap, m_ledIndex, m_macros,
        m_customLighting, m_recoil, m_status, m_lightFrame;
    bool m_softwareLighting = false;
    bool m_transferOpen = false;
    uint64_t m_lightFrames = 0;
    uint64_t m_framesAnswered = 0;  // command frames taken (for removeAfterFrames)
    uint8_t m_lastCommand = 0;
    uint64_t m_memoryRevision = 0;       // bumped by every change of the stored memory
    uint64_t m_savedRevision = 0;        // the revision last written to the memory file
    std::filesystem::path m_memoryFile;  // empty: memory is not kept
    std::array<std::array<std::array<uint8_t, 17>, 6>, 2> m_headsetReports{};
    FaultSettings m_faults;
    // The recorded reports as a ring: oldest at m_framesHead once kMaxRecordedFrames are held.
    // Its room is taken once, never a block per report (reports stream in by the hundred a second).
    std::vector<RecordedFrame> m_frames;
    size_t m_framesHead = 0;
    template <class Visit>
    void forEachFrameLocked(Visit visit) const
    {
        for (size_t i = 0; i < m_frames.size(); ++i) visit(m_frames[(m_framesHead + i) % m_frames.size()]);
    }
};

class CEmulator : public HidBackend {
public:
    CEmulator();
    ~CEmulator() override;
    CEmulator(const CEmulator&) = delete;
    CEmulator& operator=(const CEmulator&) = delete;

    // HidBackend
    std::vector<HidDeviceRecord> enumerate() override;
    std::unique_ptr<HidConnection> open(const std::string& path, const HidOpenOptions& options) override;
    bool waitForChange(int timeoutMs) override;
    void interruptWait() override;

    // Plugs a device by its --simulate entry; returns its id (1, 2, ...) or -1 with *error set.
    int plug(const std::string& entry, std::string* error = nullptr);
    // Unplugs a device: open handles fail from then on. False when no such device is plugged.
    bool unplug(int id);
    // Unplugs by id ("3") or by name (the most recently plugged device of that base name).
    bool unplug(const std::string& idOrName);
    std::shared_ptr<CEmulatedDevice> device(int id) const;
    // The first plugged device with that base name, or nullptr.
    std::shared_ptr<CEmulatedDevice> findDevice(const std::string& name) const;
    std::vector<std::shared_ptr<CEmulatedDevice>> devices() const;

    // Non-volatile memory. Real devices keep their settings, key maps, Fn maps, macros, custom
    // lighting and recoil data over a power cycle; with a folder set, devices plugged from then
    // on do the same: each keeps its stored memory in "<folder>/<name>.json" ("<name>-2.json"
    // for the second device of that name plugged at once, ...), read when it is plugged (a
    // damaged file is kept as ".bad" and the device starts from the factory), written atomically
    // a moment after its memory last changed, when it is unplugged and when the emulator ends.
    // Without a folder (the default, as tests build devices) every device starts from the factory.
    void setMemoryFolder(const std::filesystem::path& folder);
    std::filesystem::path memoryFolder() const;
    // Writes every changed memory file now (false when a write failed).
    bool saveMemoryNow();
    // Quiet time after the last change before a memory file is written.
    static constexpr std::chrono::milliseconds kMemorySaveDelay{400};
    static constexpr std::chrono::milliseconds kMemorySaveLatest{3000};

    // Control channel: lines "plug NAME", "unplug ID|NAME", "list" on a local socket that only
    // this user can use. An empty path takes defaultControlSocketPath().
    bool startControlServer(const std::string& path = {}, std::string* error = nullptr);
    void stopControlServer();
    std::string controlSocketPath() const;
    // Executes one control line and returns the reply: lines ending with "ok" or "error: ...".
    std::string handleControlLine(const std::string& line);

private:
    friend class CEmulatedDevice;
    void unplugLocked(CEmulatedDevice* device);
    void changedLocked();
    void controlServerLoop();
    void memorySaverLoop();
    void stopMemorySaver();
    std::filesystem::path memoryFileForLocked(const std::string& name) const;
    void loadMemoryLocked(CEmulatedDevice& device);
    void memoryChangedLocked();
    // Writes the changed memory of these devices (the lock is not held).
    bool saveMemoryFiles(std::unique_lock<std::mutex>& lock,
                         const std::vector<std::shared_ptr<CEmulatedDevice>>& devices);

    std::shared_ptr<SimSync> m_sync;
    std::vector<std::shared_ptr<CEmulatedDevice>> m_devices;
    int m_nextId = 1;
    uint64_t m_generation = 0;
    uint64_t m_seenGeneration = 0;
    bool m_interrupt = false;

    std::filesystem::path m_memoryFolder;
    std::thread m_memoryThread;
    std::condition_variable m_memoryCv;
    bool m_memoryStop = false;
    std::chrono::steady_clock::time_point m_lastMemoryChange{};
    std::chrono::steady_clock::time_point m_firstUnsavedChange{};
    bool m_memoryPending = false;  // a change since the last save

    std::mutex m_serverMutex;
    std::thread m_serverThread;
    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::string m_socketPath;
};

// Builds an emulator with the devices of a comma-separated list of --simulate names plugged in.
// nullptr and a one-line message in *error when a name is unknown.
// With memoryFolder, the devices keep their stored memory there (setMemoryFolder).
std::shared_ptr<CEmulator> createEmulatorFromList(const std::string& list, std::string* error,
                                                  const std::filesystem::path& memoryFolder = {});
std::shared_ptr<HidBackend> asBackend(const std::shared_ptr<CEmulator>& emulator);

// "$XDG_RUNTIME_DIR/kestrune-sim.sock" (or a private folder under /tmp without it).
std::string defaultControlSocketPath();
// Sends one control line to a running emulator and returns its reply (without the final "ok").
// False with *error set when nothing answers or the emulator reports an error.
bool sendControlLine(const std::string& socketPath, const std::string& line, std::string& reply, std::string* error);

}  // namespace sim
