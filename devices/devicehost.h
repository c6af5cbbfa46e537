#pragma once
// What a device object needs from the program around it: the timers of its device option item,
// the main window's messages, and the option item's visibility. The Qt shell implements it over
// QTimers and queued calls; CSteppedDeviceHost (below) steps time by hand for tests and tools.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// Timer numbers of the device option item.
enum DeviceTimer : int {
    TIMER_LIGHT_FRAME = 1000,
    TIMER_ACTIVATION = 1001,
    TIMER_RESYNC = 1002,
    TIMER_1003 = 1003,
    TIMER_1004 = 1004,
    TIMER_POWER = 1005,
    TIMER_LINK_WATCH = 1007,
};

// Period of the light-frame timer on a cable. The window timer this stands for never fired faster
// than the system tick (about 15.6 ms), so the preview and the streamed frames ran at that pace;
// a shorter period would only repaint and send the same frame over again at a high CPU cost.
constexpr int kLightFramePeriodMs = 16;
// The page's lighting preview is repainted at most this often (about 21 frames a second, three
// light-frame periods, so the repaint shares a light frame's wake-up) while its lights differ
// from key to key, so that light moving across the keys moves smoothly.
constexpr int kPreviewFramePeriodMs = 48;
// While every light on the page shows one colour (a steady colour, a fade, a colour cycle) there
// is no movement to follow: the preview is repainted this often (about 16 frames a second).
constexpr int kUniformPreviewFramePeriodMs = 64;
// The pace of the preview now on screen. Every device's light-frame timer keeps to it, so the
// timers still come due together. Set by the device whose page is shown; any thread may read it.
int previewFramePeriodMs();
void setPreviewUniform(bool uniform);

// Milliseconds from now to the first point at least minimumMs away on a grid of light-frame
// periods shared by every device: the light-frame timers of all devices and the preview's repaint
// come due together, so they cost the program one wake-up instead of one each.
// A coarser grid (a multiple of the period) keeps to the same points.
inline int msToLightFrameGrid(int minimumMs, int gridMs = kLightFramePeriodMs)
{
    using namespace std::chrono;
    const int64_t grid = std::max(1, gridMs);
    const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    const int64_t target = now + std::max(0, minimumMs);
    const int64_t aligned = (target + grid - 1) / grid * grid;
    return int(aligned - now);
}

// Main window messages a device sends.
enum DeviceMessage : int {
    MSG_PROFILE_SWITCHED = 0x0D00,  // 3328: first parameter the active profile
    MSG_POWER_STATUS = 0x0D01,      // 3329: first parameter status byte 4
    MSG_RECEIVER_LINK = 0x0D03,     // 3331: model row, 1 shown / 0 hidden
    MSG_DEVICE_READ = 0x0D04,       // 3332: the device has read everything after it arrived
};

class CDeviceHost {
public:
    virtual ~CDeviceHost() = default;
    // Arms (or re-arms) a one-shot timer; when it fires the host calls the device's onTimer(id)
    // on the UI thread. Callable from any thread.
    virtual void armTimer(int id, int milliseconds) = 0;
    virtual void killTimer(int id) = 0;
    // Sends a message to the main window (queued when called off the UI thread).
    virtual void sendMessage(int message, intptr_t wParam, intptr_t lParam) = 0;
    // Runs a call on the UI thread.
    virtual void postToUi(std::function<void()> call) = 0;
    // The device's option item in the device list.
    virtual void setOptionShown(bool shown) = 0;
    virtual bool isOptionShown() const = 0;
    virtual bool isOptionSelected() const { return true; }
};

class CTalvaneUSBDevice;

// Host whose clock only moves when advance() is called. Timers fire in due order on the thread
// that calls advance(); messages are recorded.
class CSteppedDeviceHost : public CDeviceHost {
public:
    explicit CSteppedDeviceHost(CTalvaneUSBDevice* device = nullptr) : m_device(device) {}
    void setDevice(CTalvaneUSBDevice* device) { m_device = device; }

    void armTimer(int id, int milliseconds) override;
    void killTimer(int id) override;
    void sendMessage(int message, intptr_t wParam, intptr_t lParam) override;
    void postToUi(std::function<void()> call) override;
    void setOptionShown(bool shown) override;
    bool isOptionShown() const override;

    // Moves the clock forward, firing every timer that falls due (in due order) and running
    // posted calls. Returns the number of timer events fired.
    int advance(int milliseconds);
    uint64_t now() const;
    bool isArmed(int id) const;
    int dueIn(int id) const;  // -1 when not armed

    struct Message {
        int message;
        intptr_t wParam, lParam;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages() const;
    std::vector<int> firedTimers() const;  // every timer event fired so far, in order
    void clearRecords();

private:
    void runPosted();
    CTalvaneUSBDevice* m_device;
    mutable std::mutex m_mutex;
    uint64_t m_now = 0;
    std::map<int, uint64_t> m_due;
    std::vector<Message> m_messages;
    std::vector<int> m_fired;
    std::vector<std::function<void()>> m_posted;
    bool m_shown = false;
};
