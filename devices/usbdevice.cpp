/*
 * Carries what the device classes share: opening and closing the command and notification links,
 * the lighting state, LED frames, page controls and transfers. Each notification interface has a
 * thread that turns reports into codes; handleNotification passes these to the derived class, then
 * arms a timer or updates the active profile. onTimer drives loading, resynchronising, receiver
 * watching and preview redraws. The lighting thread renders into the LED records, from which
 * frames are scaled and sent. Lighting settings, LED records and the last sent frame each have
 * their own lock, because several threads use them.
 */
#include "devices/usbdevice.h"

#include <chrono>
#include <cstring>

#include "devicelink/commands.h"
#include "keys/keylabels.h"
#include "lighting/lightfiles.h"
#include "macro/macroblob.h"
#include "macro/macrofiles.h"
#include "platform/debugout.h"
#include "platform/paths.h"
#include "platform/threadname.h"
#include "profiles/devicenames.h"

namespace {
// Measures elapsed time only, so changing the system clock does not disturb the retry and repeat
// intervals.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The event code of a notification report: the first usage of the first input item.
int notificationCode(const HidInterface& iface)
{
    // Returns -1 when there is no item or a button item has no pressed usage; the notification
    // thread skips such reports. A value item gives its low 16 bits.
    const auto& items = iface.inputDataItems();
    if (items.empty()) return -1;
    const HidDataItem& item = items.front();
    if (item.isButton) return item.usageList.empty() ? -1 : item.usageList.front();
    return int(item.rawValue & 0xFFFF);
}
}  // namespace

CTalvaneUSBDevice::CTalvaneUSBDevice(std::shared_ptr<HidBackend> backend)
    : m_backend(backend), m_commandLink(backend), m_notifyLink(backend)
{
}

// Threads end before the interfaces close, because they read and send through them. The lighting
// thread object goes next, as it was built with a reference to this device.
CTalvaneUSBDevice::~CTalvaneUSBDevice()
{
    stopThreads();
    m_lightingThread.reset();
    closeNotificationInterface(false);
    closeNotificationInterface(true);
    closeCommandInterface();
}

bool CTalvaneUSBDevice::bindCatalogueRow(int modelRow)
{
    // A row out of range is refused before anything changes, so the earlier binding stays whole.
    if (modelRow < 0 || modelRow >= kDeviceOptionRowCount) return false;
    const DevicePageRow& page = kDevicePageTable[modelRow];
    m_modelRow = modelRow;
    m_ledCount = page.ledCount;
    m_keyCount = page.keyCount;
    m_powerPanel = page.powerPanel;
    m_lightingFileBase = page.lightingFileBase ? page.lightingFileBase : "";
    m_reserved = page.reserved;
    m_typeIndex = kDeviceOptionTable[modelRow].typeIndex;
    // The name lists are emptied and resized to the new model's counts, so page controls have to
    // be bound again afterwards.
    m_keyControls.assign(size_t(m_keyCount), std::string());
    m_ledControls.assign(size_t(m_ledCount), std::string());
    return true;
}

void CTalvaneUSBDevice::setDeviceRecord(const DeviceRecord& record)
{
    m_record = record;
    // A mouse behind its receiver is still a mouse; the record keeps the kind it was found as.
    if (m_kind == 0) m_kind = record.kind;
}

void CTalvaneUSBDevice::setEffectTable(const EffectTable& table)
{
    std::lock_guard lock(m_stateLock);
    m_effects = table;
}

// Returns a copy, so the caller can go on using the table without the lock while another thread
// replaces it.
EffectTable CTalvaneUSBDevice::effectTable() const
{
    std::lock_guard lock(m_stateLock);
    return m_effects;
}

LightSetting CTalvaneUSBDevice::lightingRecord() const
{
    std::lock_guard lock(m_stateLock);
    return m_light;
}

void CTalvaneUSBDevice::storeLightingInProfile(const LightSetting& light)
{
    // A device without a profile object skips this.
    if (CBasicProfiledata* profile = profileDataObject()) profile->setLightInfo(light);
}

void CTalvaneUSBDevice::showLightingOnPage()
{
    if (m_view) m_view->showLighting(lightingRecord(), getLightPanelState());
}

void CTalvaneUSBDevice::setLightingRecordValue(const LightSetting& light)
{
    {
        // The lock ends with this block, before the wake call, so the woken thread does not run
        // straight into it.
        std::lock_guard lock(m_stateLock);
        m_light = light;
    }
    if (m_lightingThread) m_lightingThread->wake();
}

bool CTalvaneUSBDevice::openCommandInterface(const std::string& path, bool receiverMode)
{
    std::lock_guard lock(m_commandLink.ioLock());
    HidInterface& iface = receiverMode ? m_commandLink.receiverInterface() : m_commandLink.wiredInterface();
    iface.close();
    if (!iface.open(path, true, true, true, false)) return false;
    m_commandLink.setConnectionMode(receiverMode ? 2 : 1);
    // Set only once the interface is open and the mode chosen, because other methods test isOpen()
    // before they transfer.
    m_commandLink.setOpen(true);
    if (m_lightingThread) m_lightingThread->wake();
    return true;
}

void CTalvaneUSBDevice::closeCommandInterface()
{
    // Clear the flag first so that no new transaction starts, then end pending I/O.
    m_commandLink.setOpen(false);
    std::lock_guard lock(m_commandLink.ioLock());
    m_commandLink.wiredInterface().close();
    m_commandLink.receiverInterface().close();
}

bool CTalvaneUSBDevice::openNotificationInterface(const std::string& path, bool receiverInterface)
{
    const int slot = receiverInterface ? 1 : 0;
    HidInterface& iface = receiverInterface ? m_notifyLink.receiverInterface() : m_notifyLink.wiredInterface();
    {
        // The lock covers both the test and the opening, so two callers cannot both open a slot. A
        // slot that is already open returns true without starting another thread.
        std::lock_guard lock(m_notifyLink.notificationLock());
        if (m_notifyOpen[slot]) return true;
        if (!iface.open(path, true, true, true, false)) return false;
        m_notifyOpen[slot] = true;
    }
    m_notifyThreads[slot].start(
        [this, &iface, slot, receiverInterface](const std::atomic<bool>& stop) {
            nameThisThread("kst-notify");
            std::vector<uint8_t> buffer(64);
            while (!stop.load()) {
                if (!m_notifyOpen[slot].load() || !iface.isOpen()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                uint32_t len = iface.inputReportLength();
                // A reported length of 0 or above 4096 falls back to 64. The buffer grows when
                // needed, for example to 65 bytes, and does not shrink.
                if (len == 0 || len > 4096) len = 64;
                if (buffer.size() < len) buffer.resize(len);
                uint32_t got = 0;
                // Stopping cancels the read, so the thread waits long between looks; a read that
                // fails at once (the device is going away) is retried after a pause while the
                // interface stays open.
                const auto began = std::chrono::steady_clock::now();
                if (!iface.readReport(buffer.data(), len, &got, kNotifyReadTimeoutMs)) {
                    if (!iface.isOpen() || std::chrono::steady_clock::now() - began < std::chrono::milliseconds(10))
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                // Reports that cannot be unpacked or carry no code are dropped, and the loop goes
                // on reading.
                if (!iface.unpackInputReport(buffer.data(), got)) continue;
                int code = notificationCode(iface);
                if (code < 0) continue;
                // Runs on this thread, not the UI thread, so the handler must hand page work over
                // to the host.
                handleNotification(uint16_t(code), receiverInterface);
            }
        },
        notificationExitLine());
    return true;
}

void CTalvaneUSBDevice::closeNotificationInterface(bool receiverInterface)
{
    const int slot = receiverInterface ? 1 : 0;
    // The thread is stopped before the interface closes because it reads through the same
    // HidInterface.
    stopNotificationThread(slot);
    std::lock_guard lock(m_notifyLink.notificationLock());
    m_notifyOpen[slot] = false;
    (receiverInterface ? m_notifyLink.receiverInterface() : m_notifyLink.wiredInterface()).close();
}

bool CTalvaneUSBDevice::notificationOpen(bool receiverInterface) const
{
    return m_notifyOpen[receiverInterface ? 1 : 0].load();
}

void CTalvaneUSBDevice::startLightingThread()
{
    // With the preview disabled no lighting thread is created, which is why other methods test
    // m_lightingThread before using it.
    if (!m_previewEnabled) return;
    if (!m_lightingThread) m_lightingThread = std::make_unique<LightingThread>(*this);
    if (!m_lightingThread->running()) m_lightingThread->start();
    // Also reached when the thread was already running, so a second call restarts the preview.
    m_lightingThread->resetPreview();
}

CWorkerThread::StopResult CTalvaneUSBDevice::stopLightingThread()
{
    if (!m_lightingThread || !m_lightingThread->running()) return CWorkerThread::StopResult::NotRunning;
    auto r = m_lightingThread->stop(1000);
    // The two thread classes have separate result types; any result other than Ended is reported
    // as TimedOut.
    if (r == LightingThread::StopResult::Ended) return CWorkerThread::StopResult::Ended;
    return CWorkerThread::StopResult::TimedOut;
}

// A derived class whose members the threads use must call this in its own destructor. By the time
// the base destructor runs, virtual calls no longer reach the derived class.
void CTalvaneUSBDevice::stopThreads()
{
    stopLightingThread();
    stopNotificationThread(0);
    stopNotificationThread(1);
}

CWorkerThread::StopResult CTalvaneUSBDevice::stopNotificationThread(int slot, int waitMs)
{
    HidInterface& iface = slot == 1 ? m_notifyLink.receiverInterface() : m_notifyLink.wiredInterface();
    // The callback cancels the pending read; otherwise the thread would notice the stop request
    // only when its read timed out.
    return m_notifyThreads[slot == 1 ? 1 : 0].stop(waitMs, [&iface] { iface.cancelPending(); });
}

// ---- profile folder

std::string CTalvaneUSBDevice::profileDeviceName() const
{
    // A mouse has the same name wired or through its receiver, so both share one profile folder.
    // Other kinds get an empty name, which the folder methods turn into an empty path.
    switch (m_kind) {
        case KIND_MOUSE:
        case KIND_MOUSE_RECEIVER:
            return kMouseDeviceName;
        case KIND_MOUSEPAD:
            return kMousePadDeviceName;
        case KIND_HEADSET:
            return kHeadsetDeviceName;
        default:
            return {};
    }
}

std::filesystem::path CTalvaneUSBDevice::profileFolder() const
{
    const std::string name = profileDeviceName();
    return name.empty() ? std::filesystem::path() : profileFolderFor(name);
}

std::filesystem::path CTalvaneUSBDevice::bindProfileFolder()
{
    const std::string name = profileDeviceName();
    // Without a name the data folder already set is left as it is.
    if (name.empty()) return {};
    const std::filesystem::path folder = profileFolderFor(name);
    m_dataFolder = folder;
    if (CBasicProfiledata* profile = profileDataObject()) {
        profile->setDefaultProfilePath(defaultProfileFileFor(name));
        profile->setLightConfigPath(folder / kLightConfigFileName);
    }
    return folder;
}

// ---- page

std::string CTalvaneUSBDevice::ledControlName(int led) const
{
    // An index out of range gives an empty name, the same as an LED with no control on the page.
    if (led < 0 || size_t(led) >= m_ledControls.size()) return {};
    return m_ledControls[size_t(led)];
}

std::string CTalvaneUSBDevice::keyControlName(int key) const
{
    if (key < 0 || size_t(key) >= m_keyControls.size()) return {};
    return m_keyControls[size_t(key)];
}

static bool indexedName(const std::string& name, const char* prefix, int& n)
{
    size_t p = std::strlen(prefix);
    // Requires at least one character after the prefix: "key_12" gives 12, while "key_" and
    // "key_1a" are refused and leave n untouched.
    if (name.size() <= p || name.compare(0, p, prefix) != 0) return false;
    int v = 0;
    for (size_t i = p; i < name.size(); ++i) {
        // Checking v before multiplying keeps it at 1,000,009 at most, so a long digit string
        // cannot overflow the int.
        if (name[i] < '0' || name[i] > '9' || v > 100000) return false;
        v = v * 10 + (name[i] - '0');
    }
    n = v;
    return true;
}

void CTalvaneUSBDevice::bindKeyControls(const std::vector<std::string>& names, bool resetOthers)
{
    // Passing false keeps names bound earlier, so the controls of several panels can be added up.
    if (resetOthers) {
        m_keyControls.assign(size_t(m_keyCount), std::string());
        m_ledControls.assign(size_t(m_ledCount), std::string());
    }
    for (const std::string& name : names) {
        int n = 0;
        // Numbers at or above the model's count are ignored, since the lists are exactly that
        // long.
        if (indexedName(name, "key_", n) && n < m_keyCount)
            m_keyControls[size_t(n)] = name;
        else if (indexedName(name, "light_", n) && n < m_ledCount)
            m_ledControls[size_t(n)] = name;
    }
}

void CTalvaneUSBDevice::initPage()
{
    if (!m_view) return;
    if (auto names = m_view->keyButtonsIn("SelectPanel")) bindKeyControls(*names, true);
}

void CTalvaneUSBDevice::refreshPage()
{
    if (m_view) m_view->refresh();
}

void CTalvaneUSBDevice::setKeyFunctionMode(int mode)
{
    m_keyFunctionMode = mode;
    m_previewShown = false;  // the preview may go dark or light up: recolour it
    if (!m_view) return;
    const char* functionTabs = "device_function_switch";
    const char* keyTabs = "device_key_function_switch";
    switch (mode) {
        case 2:
        case 6:
            m_view->selectTab(keyTabs, 1);
            break;
        case 3:
        case 7:
        case 9:
            m_view->selectTab(keyTabs, 2);
            break;
        case 4:
            // Mode 4 opens tab 3 of the function tabs on devices that have them, as the mouse
            // does, and tab 2 of the key tabs otherwise.
            if (usesFunctionTabs())
                m_view->selectTab(functionTabs, 3);
            else
                m_view->selectTab(keyTabs, 2);
            break;
        case 5:
            m_view->selectTab(functionTabs, 2);
            break;
        case 8:
        case 10:
            m_view->selectTab(functionTabs, 1);
            break;
        default:
            m_view->selectTab(keyTabs, 0);
            break;
    }
}

void CTalvaneUSBDevice::setLightPanelState(const AudioLightSetting& state)
{
    std::lock_guard lock(m_stateLock);
    m_panelState = state;
}

AudioLightSetting CTalvaneUSBDevice::getLightPanelState() const
{
    std::lock_guard lock(m_stateLock);
    return m_panelState;
}

void CTalvaneUSBDevice::setAudioSpectrum(const uint32_t* levels, int count, int limit)
{
    // Spectrum data that arrives while no lighting thread exists is dropped.
    if (m_lightingThread) m_lightingThread->setAudioSpectrum(levels, count, limit);
}

void CTalvaneUSBDevice::setAudioLevels(const uint8_t* values, int count)
{
    if (m_lightingThread) m_lightingThread->setAudioLevels(values, count);
}

std::vector<CustomColour> CTalvaneUSBDevice::customColours() const
{
    std::lock_guard lock(m_stateLock);
    return m_customColours;
}

std::vector<LightSetting> CTalvaneUSBDevice::lightList() const
{
    std::lock_guard lock(m_stateLock);
    return m_lightList;
}

std::vector<LedEffectStep> CTalvaneUSBDevice::effectSteps() const
{
    std::lock_guard lock(m_stateLock);
    return m_effectSteps;
}

void CTalvaneUSBDevice::setLightingLists(std::vector<CustomColour> custom, std::vector<LightSetting> list,
                                         std::vector<LedEffectStep> steps)
{
    {
        std::lock_guard lock(m_stateLock);
        // The three lists change under one lock. The revision number rises only afterwards, so
        // whoever sees the new number finds the new lists.
        m_customColours = std::move(custom);
        m_lightList = std::move(list);
        m_effectSteps = std::move(steps);
    }
    ++m_lightingRevision;
    if (m_lightingThread) m_lightingThread->wake();
}

// ---- LED records and light frames

void CTalvaneUSBDevice::setLedRecord(int led, uint32_t packed)
{
    if (led < 0 || led >= ledCount()) return;
    std::lock_guard lock(m_ledLock);
    // Red is the lowest byte and alpha the highest: 0xFF332211 gives red 0x11, green 0x22, blue
    // 0x33 and alpha 0xFF.
    m_leds[size_t(led)] =
        LedRecord{uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
}

uint32_t CTalvaneUSBDevice::getLedRecord(int led) const
{
    if (led < 0 || led >= ledCount()) return 0;
    const LedRecord& r = m_leds[size_t(led)];
    return uint32_t(r.red) | uint32_t(r.green) << 8 | uint32_t(r.blue) << 16 | uint32_t(r.alpha) << 24;
}

// The caller holds m_ledLock and provides 3 x count bytes. Colours are scaled by alpha / 256: red
// 200 at alpha 128 gives 100, and 255 at alpha 255 gives 254.
void CTalvaneUSBDevice::buildLedOrderFrame(uint8_t* frame, int count) const
{
    for (int i = 0; i < count && i < kMaxLeds; ++i) {
        const LedRecord& r = m_leds[size_t(i)];
        frame[3 * i] = uint8_t(r.red * r.alpha / 256);
        frame[3 * i + 1] = uint8_t(r.green * r.alpha / 256);
        frame[3 * i + 2] = uint8_t(r.blue * r.alpha / 256);
    }
}

bool CTalvaneUSBDevice::lightFrameBackoff() const
{
    // A retry time that was never set or has passed lets frames through.
    return steadyMs() < m_frameRetryAt.load();
}

void CTalvaneUSBDevice::noteLightFrameResult(int result)
{
    // A failed frame costs a 200 ms pause of the sender, without holding up the UI thread.
    if (result != LINK_OK) m_frameRetryAt = steadyMs() + 200;
}

bool CTalvaneUSBDevice::frameAlreadySent(const uint8_t* frame, size_t length) const
{
    std::lock_guard lock(m_lastFrameLock);
    // Many frames repeat the last one (a steady colour, an effect between two steps): a frame the
    // device already shows is not sent again, except now and then in case the device lost it.
    return length == m_lastFrame.size() && std::equal(frame, frame + length, m_lastFrame.begin()) &&
           steadyMs() - m_lastFrameAt < kLightFrameRepeatMs;
}

int CTalvaneUSBDevice::noteFrameSent(const uint8_t* frame, size_t length, int result)
{
    noteLightFrameResult(result);
    std::lock_guard lock(m_lastFrameLock);
    if (result == LINK_OK) {
        m_lastFrame.assign(frame, frame + length);
        m_lastFrameAt = steadyMs();
    } else {
        // After a failure it is unknown what the device shows. Forgetting the last frame makes the
        // next one go out even if it equals the last good one.
        m_lastFrame.clear();
    }
    return result;
}

void CTalvaneUSBDevice::recolourLedControls(bool black)
{
    if (!m_view) return;
    // The smallest of the three sizes bounds the loop, and a negative LED count is treated as 0.
    const size_t count = std::min({size_t(std::max(0, ledCount())), m_leds.size(), m_ledControls.size()});
    std::array<LedRecord, kMaxLeds> leds;
    {
        std::lock_guard lock(m_ledLock);  // the lighting thread renders into the records
        std::copy_n(m_leds.begin(), count, leds.begin());
    }
    bool uniform = true;
    const LedRecord* first = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = m_ledControls[i];
        if (name.empty()) continue;
        const LedRecord r = black ? LedRecord{0, 0, 0, 0xFF} : leds[i];
        // Each LED that has a control is compared with the first such LED; LEDs without one do not
        // affect the result. A black page counts as uniform.
        if (!first)
            first = &leds[i];
        else if (!black && !(r == *first))
            uniform = false;
        m_view->setColour(name, packColour(r.alpha, r.red, r.green, r.blue));
    }
    m_previewUniform = uniform;
}

bool CTalvaneUSBDevice::streamsLightFrames() const
{
    return m_softwareLighting;
}

int CTalvaneUSBDevice::lightFramePeriodMs() const
{
    // The lighting thread sends each new frame it renders, at most one per period; a receiver
    // link takes no frames.
    return streamsLightFrames() && !m_commandLink.receiverMode() ? kLightFramePeriodMs : 0;
}

int CTalvaneUSBDevice::frameGatherMs() const
{
    // Frames nobody sends are only drawn on the page.
    return previewFramePeriodMs();
}

void CTalvaneUSBDevice::recolourPreview()
{
    recolourLedControls(false);
}

int CTalvaneUSBDevice::sendLightFrame()
{
    if (!m_softwareLighting) return 0;
    // Returns 0 for a frame that was skipped, LINK_OK also for one the device already shows, and
    // otherwise the write's result.
    if (m_commandLink.receiverMode() || !m_commandLink.isOpen() || lightFrameBackoff()) return 0;
    uint8_t frame[512] = {};
    const int count = ledCount();
    {
        // The lock covers only building the frame, so rendering does not wait for the transfer.
        std::lock_guard lock(m_ledLock);
        buildLedOrderFrame(frame, count);
    }
    // Three bytes per LED: a pad with 15 LEDs sends 45 bytes, and the 512-byte buffer has room for
    // 170 LEDs.
    const size_t length = size_t(3 * count);
    if (frameAlreadySent(frame, length)) return LINK_OK;
    return noteFrameSent(frame, length, WriteLightFrame(m_commandLink, frame, uint16_t(length)));
}

// ---- timers and notifications

void CTalvaneUSBDevice::onTimer(int id)
{
    // Ending the timer first makes every timer fire once; a case that wants to repeat arms it
    // again.
    if (m_host) m_host->killTimer(id);
    const bool receiver = m_commandLink.receiverMode();
    switch (id) {
        case TIMER_LIGHT_FRAME: {
            // The page's LEDs follow the lighting thread's frames while the page is on screen:
            // they are recoloured when a new frame was rendered or the page has just come up.
            const bool fresh = m_previewDirty.exchange(false);
            const bool shown = m_view && m_host && m_host->isOptionSelected() && m_softwareLighting;
            if (shown && (fresh || !m_previewShown)) {
                recolourPreview();
                m_view->refresh();
                setPreviewUniform(m_previewUniform);  // the page on screen sets the pace
            }
            m_previewShown = shown;
            // The lighting thread sends the frames it renders; without one the records stand
            // still and only need to reach the device.
            if (!m_lightingThread || !m_lightingThread->running()) sendLightFrame();
            // The frame timer lapses once the link is closed; the activation case arms it again.
            if (m_commandLink.isOpen() && m_host)
                m_host->armTimer(TIMER_LIGHT_FRAME, receiver ? 500 : previewFramePeriodMs());
            break;
        }
        case TIMER_ACTIVATION:
            if (receiver && m_commandLink.isOpen()) {
                // While the mouse does not answer, activation is retried every 3 seconds and
                // returns before loadFromDevice. The window is told only on the first miss, when
                // the option is still shown.
                if (!isReceiverLinkUp()) {
                    m_retryCounter = (m_retryCounter + 1) % 20;
                    if (m_host) {
                        if (m_host->isOptionShown()) {
                            m_host->setOptionShown(false);
                            m_host->sendMessage(MSG_RECEIVER_LINK, m_modelRow, 0);
                        }
                        m_host->armTimer(TIMER_ACTIVATION, 3000);
                    }
                    return;
                }
                if (m_host) {
                    m_host->setOptionShown(true);
                    m_host->sendMessage(MSG_RECEIVER_LINK, m_modelRow, 1);
                }
            }
            // Loading comes before MSG_DEVICE_READ, so the window finds the device's information
            // in place when it reacts.
            loadFromDevice();
            m_retryCounter = 0;
            // The window now gives the device its profile (the keyboard knows its model).
            if (m_host && m_commandLink.isOpen()) m_host->sendMessage(MSG_DEVICE_READ, m_modelRow, 0);
            if (m_host) {
                m_host->armTimer(TIMER_LIGHT_FRAME, 5);
                if (hasPowerPanel() && m_commandLink.isOpen()) m_host->armTimer(TIMER_POWER, 50);
                if (receiver && m_commandLink.isOpen()) m_host->armTimer(TIMER_LINK_WATCH, 2000);
            }
            break;
        case TIMER_RESYNC:
            resyncFromDevice();
            break;
        case TIMER_1003:
            onTimer1003();
            break;
        case TIMER_1004:
            onTimer1004();
            break;
        case TIMER_POWER:
            refreshPowerStatus();
            if (hasPowerPanel() && m_host) m_host->armTimer(TIMER_POWER, 5000);
            break;
        case TIMER_LINK_WATCH:
            if (receiver) {
                const bool up = isReceiverLinkUp();
                // Messages go out only when the link state differs from what the option shows, not
                // on every poll. The next look follows in 3 seconds while the command link is
                // open.
                if (m_host && up && !m_host->isOptionShown()) {
                    m_host->setOptionShown(true);
                    m_host->sendMessage(MSG_RECEIVER_LINK, m_modelRow, 1);
                    if (hasPowerPanel()) refreshPowerStatus();
                    debugOut("2.4gcesvdfherhue  12312423 123342341");
                } else if (m_host && !up && m_host->isOptionShown()) {
                    m_host->setOptionShown(false);
                    m_host->sendMessage(MSG_RECEIVER_LINK, m_modelRow, 0);
                    debugOut("2.4gcesvdfherhue");
                }
                if (m_host && m_commandLink.isOpen()) m_host->armTimer(TIMER_LINK_WATCH, 3000);
            } else if (m_commandLink.isOpen()) {
                debugOut("2.4gcesvdfherhue  12312423");
            }
            break;
        default:
            break;
    }
}

void CTalvaneUSBDevice::handleNotification(uint16_t code, bool receiverInterface)
{
    debugOut("接收到自动添加设备的同步信息要求  TEST");
    if (code == NOTE_RESYNC || code == NOTE_RESYNC_REBUILD) debugOut("接收到自动添加设备的同步信息要求");
    // The derived class sees each code first; returning true ends the handling here.
    if (onDeviceEvent(code, receiverInterface)) return;
    if (code == NOTE_RESYNC) {
        // The resync runs from a timer instead of on the notification thread, after the class's
        // own delay (50 ms for the mouse).
        if (m_host) m_host->armTimer(TIMER_RESYNC, resyncDelayMs());
        return;
    }
    if (code <= NOTE_RESYNC_REBUILD) return;
    // From here the high byte selects the kind and the low byte carries state. With 0x1132 the
    // active profile becomes 2 and the second selector 3; with 0x1002 only the profile changes, to
    // 2.
    const int high = code >> 8;
    if (!m_commandLink.isOpen() || (high != 0x10 && high != 0x11)) return;
    m_activeProfile = code & 0x0F;
    if (high == 0x11) m_secondSelector = (code >> 4) & 0x0F;
    // Posted to the UI because this method runs on a notification thread.
    if (m_host) m_host->postToUi([this] { refreshPage(); });
}

void CTalvaneUSBDevice::loadLightingLists()
{
    LightModeTable table;
    std::vector<std::string> names = m_userEffectNames;
    ::loadLightingLists(defaultDataFolder(), m_dataFolder / kLightConfigFileName, m_typeIndex, table, names);
    m_userEffectNames = names;
    // When no table was loaded, the current effect table stays in use.
    if (!table.values.empty()) setEffectTable(table.values);
}

void CTalvaneUSBDevice::setLightingRecord(const uint32_t words[4])
{
    uint8_t b[16];
    // Bytes are taken lowest first from each word, so byte 5, red, is bits 8-15 of word 1.
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    // Starting from the current record keeps the fields that have no byte in the four words. Bytes
    // 8-10, 14 and 15 are ignored.
    LightSetting l = lightingRecord();
    l.mode = b[0];
    l.brightness = b[1];
    l.speed = b[2];
    l.direction = b[3];
    l.multiColor = b[4];
    l.red = b[5];
    l.green = b[6];
    l.blue = b[7];
    l.zzccMode = b[11];
    l.customGroup = b[12];
    l.oldMode = b[13];
    setLightingRecordValue(l);
}

// Uses the byte layout of setLightingRecord, with zeros in the positions it ignores, so its result
// can be passed back there unchanged.
std::array<uint32_t, 4> CTalvaneUSBDevice::getLightingRecordWords() const
{
    const LightSetting l = lightingRecord();
    const uint8_t b[16] = {l.mode, l.brightness, l.speed,       l.direction, l.multiColor,
                           l.red,  l.green,      l.blue,        0,           0,
                           0,      l.zzccMode,   l.customGroup, l.oldMode,   0,
                           0};
    std::array<uint32_t, 4> w{};
    for (int i = 0; i < 16; ++i) w[size_t(i / 4)] |= uint32_t(b[i]) << (8 * (i % 4));
    return w;
}

int CTalvaneUSBDevice::transferWrite(const std::function<int()>& write)
{
    // A return of 0 means that nothing was sent, as opposed to a failed frame.
    if (!canTransfer()) return m_lastResult = 0;
    m_transferring = true;
    int result = BeginTransfer(m_commandLink);
    // The write runs only after a successful begin, but the end frame is sent in either case. The
    // first failure is what gets returned; the end frame's result counts only when everything
    // before it succeeded.
    if (result == LINK_OK) result = write();
    const int end = EndTransfer(m_commandLink);
    if (result == LINK_OK) result = end;
    m_transferring = false;
    return m_lastResult = result;
}

bool CTalvaneUSBDevice::refreshKeySlots()
{
    uint8_t info[kDeviceInfoSize];
    // Byte 5 is the number of key slots at 3 bytes each. 170 slots make 510 bytes and fit in 512,
    // while 171 make 513 and are refused. After a refusal or a failed read the previous count is
    // used.
    if (ReadDeviceInfo(m_commandLink, info) == LINK_OK && info[5] * 3 <= 512) {
        std::memcpy(m_deviceInfo.data(), info, kDeviceInfoSize);
        m_slotCount = info[5];
    }
    return m_commandLink.setKeyMapLength(uint16_t(m_slotCount * 3));
}

int CTalvaneUSBDevice::sendMacroBlob(const std::vector<int>& macros)
{
    m_lastResult = 1;
    if (!canTransfer()) {
        m_lastResult = 0;
        return 0;
    }
    uint8_t info[kDeviceInfoSize];
    // Refreshed because byte 6 gives the macro capacity checked below; if the read fails, the
    // values already held apply.
    if (ReadDeviceInfo(m_commandLink, info) == LINK_OK) std::memcpy(m_deviceInfo.data(), info, kDeviceInfoSize);
    if (macros.empty()) return 0;
    // Macro n is record n of the blob; the numbers no key plays stay empty records. A key names
    // its macro in one byte.
    std::vector<int> numbers;
    for (int n : macros) {
        if (n < 0 || n > 0xFF) continue;
        // Gaps are filled with -1 so that the position equals the macro number: {2, 5} becomes
        // {-1, -1, 2, -1, -1, 5}. Repeated numbers land on the same position.
        if (numbers.size() <= size_t(n)) numbers.resize(size_t(n) + 1, -1);
        numbers[size_t(n)] = n;
    }
    if (numbers.empty()) return 0;
    auto records = readMacroRecords(m_dataFolder, numbers);
    if (!records) return 0;
    const size_t total = macroBlobLength(*records);
    const size_t capacity = size_t(m_deviceInfo[6]) * 128;
    // Checked before anything is built or sent. With byte 6 at 4 the capacity is 512 bytes, so a
    // 600-byte blob returns 88 / 4 + 1 = 23. The added 1 keeps the result positive even when the
    // excess is under 4 bytes.
    if (total > capacity) return int((total - capacity) / 4) + 1;
    auto blob = buildMacroBlob(*records);
    if (!blob) return -1;
    // The lambda uses the local blob by reference, which works because transferWrite runs it
    // before returning. The frame result ends up in m_lastResult, not in the return value.
    transferWrite([&] { return WriteMacros(m_commandLink, blob->data(), uint16_t(blob->size())); });
    return 0;
}

void CTalvaneUSBDevice::loadProfileData(CBasicProfiledata& profile, const std::filesystem::path& path)
{
    profile.setDeviceIndex(0);
    // The lighting file's path is set before loadProfile, so the profile already has it while
    // loading.
    if (!m_dataFolder.empty()) profile.setLightConfigPath(m_dataFolder / kLightConfigFileName);
    profile.loadProfile(path);
}

// ---- Key labels ------------------------------------------------------------------------------

std::vector<std::string> CTalvaneUSBDevice::macroNames() const
{
    std::vector<std::string> names;
    if (m_dataFolder.empty()) return names;
    for (const MacroListEntry& e : readMacroList(m_dataFolder)) names.push_back(e.name);
    return names;
}

void CTalvaneUSBDevice::relabelKeys(bool fnLayer)
{
    if (!m_view) return;
    const std::vector<KeyEntry> list = keyEntries(fnLayer);
    // Read once per relabelling, because macroNames goes to the macro list in the data folder on
    // each call.
    const std::vector<std::string> macros = macroNames();
    const KeyLabelForm form = m_kind == 2 || m_kind == 6 ? KeyLabelForm::Mouse : KeyLabelForm::Keyboard;
    auto translate = [this](const std::string& key) { return m_view->translate(key); };
    const std::string keySet = m_view->translate("Key_Set");
    for (size_t slot = 0; slot < list.size(); ++slot) {
        const std::string control = keyControlName(int(slot));
        // Positions without a control on the page are skipped, so the list may be longer than what
        // is shown.
        if (control.empty()) continue;
        const KeyLabel label = chooseKeyLabel(list[slot].current, form, macros);
        // Keep leaves the key's present label and tooltip untouched.
        if (label.kind == KeyLabel::Kind::Keep) continue;
        const std::string text = keyLabelText(label, translate);
        const std::string_view defaultKey = defaultKeyNameKey(list[slot].defaultAssignment);
        const std::string defaultName = defaultKey.empty() ? std::string() : translate(std::string(defaultKey));
        // The factory name, if there is one, takes the tooltip's first line; the translated
        // "Key_Set" text and the current assignment follow it.
        const std::string tooltip = (defaultName.empty() ? std::string() : defaultName + "\n") + keySet + text;
        // A screen reader names the key by where it is (its factory name, else its number), then
        // what it does.
        const std::string where = defaultName.empty() ? "#" + std::to_string(slot + 1) : defaultName;
        // Both texts mark the key as closed, which the page receives as a separate flag beside the
        // label.
        const bool closed = text == kUnnamedAssignmentLabel || text == "Close";
        m_view->setKeyLabel(control, text, tooltip, where + ": " + text,
                            !defaultName.empty() && sameLabelIgnoringCase(text, defaultName), closed);
    }
    if (form == KeyLabelForm::Keyboard) m_view->refresh();
}
