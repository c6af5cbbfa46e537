#pragma once
// The device object: one per supported product, bound to the product's HID interfaces while it is
// plugged in. It owns the command link and the notification link, the LED records the lighting
// thread renders, the device information block, the notification threads, and the virtual
// operations through which the main window, the option item's timers and the panels drive it.
// Keyboards, mice, mouse pads and the headset derive from it.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/devicelink.h"
#include "devices/catalogue.h"
#include "devices/devicehost.h"
#include "devices/deviceview.h"
#include "devices/settingsblock.h"
#include "devices/workerthread.h"
#include "lighting/ledrecord.h"
#include "lighting/lightinghost.h"
#include "profiles/profiledata.h"
#include "profiles/profiletypes.h"

// The device's interface entry: the catalogue row it matched plus the path it was found at.
struct DeviceRecord {
    uint16_t vendorId = 0, productId = 0;
    int interfaceNumber = 0, collectionNumber = 0;
    int kind = 0, role = 0;
    uint16_t usagePage = 0, usage = 0;
    int linkedRow = -1;
    std::string path;
};

// Notification codes of the consumer collection.
enum DeviceNotification : uint16_t {
    NOTE_RESYNC = 0x0401,
    NOTE_RESYNC_REBUILD = 0x0402,
    NOTE_BUTTON = 0x0403,
};

class CTalvaneUSBDevice : public ILightingHost {
public:
    explicit CTalvaneUSBDevice(std::shared_ptr<HidBackend> backend = nullptr);
    ~CTalvaneUSBDevice() override;
    CTalvaneUSBDevice(const CTalvaneUSBDevice&) = delete;
    CTalvaneUSBDevice& operator=(const CTalvaneUSBDevice&) = delete;

    virtual const char* GetClass() const { return "TalvaneUSBDevice"; }

    // ---- Binding (main window, UI thread)
    // Takes LED count, key count, power flag, option row, type index and lighting file base name
    // from the catalogue rows of a model. False for a row that does not exist.
    bool bindCatalogueRow(int modelRow);
    void setDeviceRecord(const DeviceRecord& record);
    const DeviceRecord& deviceRecord() const { return m_record; }
    void setView(CDevicePageView* view) { m_view = view; }
    void setHost(CDeviceHost* host) { m_host = host; }
    CDevicePageView* view() const { return m_view; }
    CDeviceHost* host() const { return m_host; }
    // Folder of the device's own files ("macro.config", ".mac", "ShootData_" files).
    void setDataFolder(const std::filesystem::path& folder) { m_dataFolder = folder; }
    const std::filesystem::path& dataFolder() const { return m_dataFolder; }
    // The name of the device's profile folder and default profile file (profiles/devicenames.h):
    // the keyboard's model, "Mouse", "MousePad" or "Headset"; "" for a device without profiles.
    virtual std::string profileDeviceName() const;
    // The device's profile data; null for a device without profiles.
    virtual CBasicProfiledata* profileDataObject() { return nullptr; }
    // The device's own profile folder (user data folder + profileDeviceName()); empty without a
    // name. The window and kestrunectl both take a device's folder from here.
    std::filesystem::path profileFolder() const;
    // Points the device's files at its profile folder: the data folder (macros, light
    // configuration, patterns) and the default profile file that repairs a damaged profile.
    // Returns the folder (empty, and nothing changed, for a device without profiles).
    std::filesystem::path bindProfileFolder();
    // The device type's effect-number table (mode number -> device effect number).
    void setEffectTable(const EffectTable& table);
    EffectTable effectTable() const;

    // Opens the command interface (read, write, shared) on the command link: the wired interface,
    // or the receiver interface in receiver mode; sets the mode and marks the link open.
    bool openCommandInterface(const std::string& path, bool receiverMode);
    // Clears the open flag and closes both command interfaces.
    void closeCommandInterface();
    // Opens a notification interface (a keyboard has one for itself and one for its receiver)
    // and starts its thread.
    bool openNotificationInterface(const std::string& path, bool receiverInterface);
    // Stops the interface's thread, then closes it.
    void closeNotificationInterface(bool receiverInterface);
    // Stops the reader of the wired (0) or receiver (1) interface: its pending read is cancelled.
    CWorkerThread::StopResult stopNotificationThread(int slot, int waitMs = 1000);
    bool notificationOpen(bool receiverInterface) const;
    // Starts (or restarts) the lighting preview; nothing while the preview is disabled.
    void startLightingThread();
    // Tools that only transfer settings run without the preview.
    void setPreviewEnabled(bool on) { m_previewEnabled = on; }
    CWorkerThread::StopResult stopLightingThread();
    void stopThreads();  // lighting and notification threads

    DeviceLink& commandLink() { return m_commandLink; }
    DeviceLink& notificationLink() { return m_notifyLink; }
    int kind() const { return m_kind; }
    int modelRow() const { return m_modelRow; }
    int keyCount() const { return m_keyCount; }
    int ledCountTotal() const { return m_ledCount; }
    bool hasPowerPanel() const { return m_powerPanel != 0; }
    const std::array<uint8_t, 34>& deviceInfo() const { return m_deviceInfo; }
    LightSetting lightingRecord() const;
    void setLightingRecordValue(const LightSetting& light);  // the current effect and its colour
    // The 16-byte lighting record as four 32-bit words, bytes lowest first: effect, brightness,
    // speed, direction | multicolour, red, green, blue | three reserved bytes, ZZCC LED mode |
    // custom group, old LED mode, two reserved bytes.
    void setLightingRecord(const uint32_t words[4]);
    std::array<uint32_t, 4> getLightingRecordWords() const;
    bool softwareLighting() const { return m_softwareLighting.load(); }
    // A light frame the device already shows is sent again only after this long.
    static constexpr int64_t kLightFrameRepeatMs = 250;
    void setSoftwareLighting(bool on)
    {
        m_softwareLighting = on;
        std::lock_guard lock(m_lastFrameLock);
        m_lastFrame.clear();  // whatever the device shows now, the next frame goes out
    }
    // Synchronised lighting: whether the device follows the lighting kept in step across devices.
    // The main window sets and clears it on the UI thread; the synchronised-lighting worker reads it.
    bool isSynchronised() const { return m_synchronised.load(); }
    void setSynchronised(bool on) { m_synchronised = on; }
    // Whether more than one device entry is shown. Lighting in step needs a second device: when the
    // count drops to one (or none) the device leaves synchronised lighting.
    void setMultipleShown(bool on)
    {
        m_multipleShown = on;
        if (!on) m_synchronised = false;
    }
    bool multipleShown() const { return m_multipleShown.load(); }

    // ---- Virtual operations
    virtual void initPage();
    virtual void refreshLightingPreview() {}
    // Shows the lighting record on the page's light panel (the view decides how).
    void showLightingOnPage();
    // One light frame: recolours the LED controls from the LED records and sends the frame when
    // the device takes frames. Returns the link result (0 when nothing was sent).
    virtual int sendLightFrame() override;
    void setLedRecord(int led, uint32_t packed);  // packed bytes, lowest first: red, green, blue, alpha
    uint32_t getLedRecord(int led) const;
    virtual void loadFromDevice() {}
    // A read of the last loadFromDevice that did not work: what was read, the command and its
    // link result (or 0 when the reply's content could not be used).
    struct ReadFailure {
        std::string what;
        uint8_t command = 0;
        int result = 0;
    };
    // Empty when the last loadFromDevice read everything it needs.
    const std::vector<ReadFailure>& loadFailures() const { return m_loadFailures; }
    virtual void resyncFromDevice() {}
    virtual void onTimer1003() {}
    virtual void onTimer1004() {}
    virtual void refreshPowerStatus() {}
    virtual bool isReceiverLinkUp() { return true; }
    virtual void loadProfileToPage() {}
    virtual void applyKeyAssignments() {}
    virtual void refreshPage();
    virtual void resetPendingKeys() {}
    virtual void refreshKeyRecords() {}
    // ---- Key assignments (keyboards and mice; the others have none)
    // The key list the writes use (keyboards: the Fn-layer list with fnLayer set).
    virtual std::vector<KeyEntry> keyEntries(bool /*fnLayer*/) const { return {}; }
    // Puts one entry into that list at the key's position; false outside the list.
    virtual bool setKeyEntry(int /*position*/, const KeyEntry& /*entry*/, bool /*fnLayer*/) { return false; }
    // The list (or the Fn-layer list) into the profile data, and the profile file written.
    virtual void saveKeyEntries(bool /*fnLayer*/) {}
    // Gives every key of the page the label of its assignment in the list (or the Fn-layer
    // list), with its tooltip and marks. The macro names come from the data folder.
    void relabelKeys(bool fnLayer);
    // The device's macro names in list order (key assignments name macros by position).
    std::vector<std::string> macroNames() const;
    virtual void refreshMacroList() {}
    // The macro numbers the device's current keys play (ascending): what writeMacros is given.
    virtual std::vector<int> getMacroList() { return {}; }
    virtual int writeKeyMap(int /*profile*/, const std::vector<KeyEntry>& /*keys*/) { return 0; }
    virtual int writeCurrentKeyMap(int /*profile*/) { return 0; }
    virtual int writeCurrentFnMap(int /*profile*/) { return 0; }
    virtual int writeFnMap(int /*profile*/, const std::vector<KeyEntry>& /*keys*/) { return 0; }
    virtual int writeMacros(const std::vector<int>& /*macros*/) { return 0; }
    virtual int writeSettings(int /*profile*/, int /*activeProfile*/) { return 0; }
    // Reads the device type's mode table (its effect numbers) and user-defined effect names.
    virtual void loadLightingLists();
    const std::vector<std::string>& userEffectNames() const { return m_userEffectNames; }
    // Loads a profile file into the device's profile data and shows it on the page.
    virtual void loadProfile(const std::filesystem::path& /*path*/) {}
    virtual void saveProfile() {}
    virtual std::string getProfileName() { return {}; }
    // Writes the profile data back to the current profile file (nothing while none is loaded).
    virtual void saveCurrentProfile() {}
    // Puts a lighting record into the profile data (not yet saved).
    virtual void storeLightingInProfile(const LightSetting& light);
    void setKeyBindingMap(const std::vector<int>& map) { m_keyBindingMap = map; }
    virtual void setKeyFunctionMode(int mode);
    int getKeyFunctionMode() const { return m_keyFunctionMode; }
    void setTypeIndex(int index) { m_typeIndex = index; }
    int getTypeIndex() const { return m_typeIndex; }
    void setLightPanelState(const AudioLightSetting& state);
    AudioLightSetting getLightPanelState() const;
    void setSelectedKey(int key) { m_selectedKey = key; }
    void setSelectedFnKey(int key) { m_selectedFnKey = key; }
    int selectedKey() const { return m_selectedKey; }
    int selectedFnKey() const { return m_selectedFnKey; }
    void setAudioSpectrum(const uint32_t* levels, int count, int limit);
    void setAudioLevels(const uint8_t* values, int count);

    int activeProfile() const { return m_activeProfile.load(); }
    // Result of the frames of the last write transfer (1 = ok).
    int lastTransferResult() const { return m_lastResult; }
    int secondSelector() const { return m_secondSelector.load(); }

    // ---- Driven by the option item's timers (UI thread). Each handler re-arms its own timer.
    void onTimer(int id);
    // A notification report's event code, as the notification thread hands it on.
    void handleNotification(uint16_t code, bool receiverInterface);

    // ---- Lighting thread contract
    LightingForm lightingForm() const override { return LightingForm::MousePad; }
    std::string modelName() const override { return {}; }
    bool modelHasLed(int led) const override { return led >= 0 && led < ledCount(); }
    int ledCount() const override { return m_ledCount < kMaxLeds ? m_ledCount : kMaxLeds; }
    LedRecord* ledRecords() override { return m_leds.data(); }
    IntensityBuffer& intensityBuffer() override { return m_intensity; }
    std::mutex& ledLock() override { return m_ledLock; }
    bool commandLinkOpen() const override { return m_commandLink.isOpen(); }
    bool previewPaused() const override { return m_commandLink.previewPaused.load(); }
    LightSetting lightSetting() const override { return lightingRecord(); }
    AudioLightSetting audioLightSetting() const override { return getLightPanelState(); }
    uint32_t lightingRevision() const override { return m_lightingRevision.load(); }
    std::vector<CustomColour> customColours() const override;
    std::vector<LightSetting> lightList() const override;
    std::vector<LedEffectStep> effectSteps() const override;
    void previewFrameReady() override { m_previewDirty = true; }
    int lightFramePeriodMs() const override;
    int frameGatherMs() const override;
    // Whether the lighting thread's frames are sent to the device (host lighting on; keyboards
    // only for the effects the host drives).
    virtual bool streamsLightFrames() const;
    void setLightingLists(std::vector<CustomColour> custom, std::vector<LightSetting> list,
                          std::vector<LedEffectStep> steps);
    LightingThread* lightingThread() { return m_lightingThread.get(); }

protected:
    // Keeps a failed read of loadFromDevice; returns `result` so a caller can test it in place.
    int noteRead(const char* what, uint8_t command, int result)
    {
        if (result != 1) m_loadFailures.push_back({what, command, result});
        return result;
    }
    std::vector<ReadFailure> m_loadFailures;
    // Whether key-function mode 4 selects the function tab (keyboards and mice).
    virtual bool usesFunctionTabs() const { return false; }
    // Milliseconds before a resynchronisation asked for by the device.
    virtual int resyncDelayMs() const { return 500; }
    virtual const char* notificationExitLine() const { return "MS设备同步线程设定退出"; }
    // Device-specific notifications; true when the code was handled.
    virtual bool onDeviceEvent(uint16_t /*code*/, bool /*receiverInterface*/) { return false; }
    // The control name of LED i ("light_" + i unless the page binds another).
    std::string ledControlName(int led) const;
    std::string keyControlName(int key) const;
    // Binds the "key_" and "light_" controls among the given names.
    void bindKeyControls(const std::vector<std::string>& names, bool resetOthers);
    // Stops the transfer helpers from running while the link is closed: true when open.
    bool linkReady() { return m_commandLink.isOpen(); }
    // Fills a frame of 3 bytes per LED (component x alpha / 256) in LED order.
    void buildLedOrderFrame(uint8_t* frame, int ledCount) const;
    // Light frames are skipped for 200 ms after a failed one.
    bool lightFrameBackoff() const;
    void noteLightFrameResult(int result);
    // A frame equal to the last one sent less than kLightFrameRepeatMs ago is not sent again.
    bool frameAlreadySent(const uint8_t* frame, size_t length) const;
    // Notes the result of sending a frame (and the frame when it went out); returns the result.
    int noteFrameSent(const uint8_t* frame, size_t length, int result);
    void recolourLedControls(bool black);
    // Recolours the page's LED controls from the LED records.
    virtual void recolourPreview();

    // ---- Transfers shared by keyboards and mice
    // Whether a transfer may start (the link is open; a mouse behind its receiver must answer).
    virtual bool canTransfer() { return m_commandLink.isOpen(); }
    // BeginTransfer, the write, EndTransfer (sent whatever happened before it while the link is
    // open). The first failure is the result; it is also kept as m_lastResult.
    virtual int transferWrite(const std::function<int()>& write);
    // Reads the device information again and sets the key-map length from its slot count;
    // false when the length cannot be set.
    bool refreshKeySlots();
    // The macro blob of the given macro numbers from the data folder, each macro at its own number
    // (record n is macro n of "macro.config"; numbers not given get an empty record), so that the
    // key maps name macros by the numbers the profile uses. 0 sent (or nothing to do), -1 no
    // memory, k > 0 the blob is k - 1 events too long for the macro memory.
    int sendMacroBlob(const std::vector<int>& macros);
    // Loads a profile file into a profile data object (device entry 0, light configuration from
    // the data folder).
    void loadProfileData(CBasicProfiledata& profile, const std::filesystem::path& path);
    int m_slotCount = 0;
    int m_lastResult = 1;
    std::atomic<bool> m_transferring{false};

    std::shared_ptr<HidBackend> m_backend;
    DeviceLink m_commandLink;
    DeviceLink m_notifyLink;
    DeviceRecord m_record;
    CDevicePageView* m_view = nullptr;
    CDeviceHost* m_host = nullptr;
    std::filesystem::path m_dataFolder;

    int m_kind = 0;
    int m_modelRow = -1;
    int m_typeIndex = 0;
    int m_keyCount = 0;
    int m_ledCount = 0;
    int m_powerPanel = 0;
    std::string m_lightingFileBase;
    int m_reserved = -1;

    std::array<uint8_t, 34> m_deviceInfo{};
    std::vector<std::string> m_keyControls;  // "" = not bound
    std::vector<std::string> m_ledControls;
    std::vector<int> m_keyBindingMap;

    std::array<LedRecord, kMaxLeds> m_leds{};
    IntensityBuffer m_intensity;
    std::mutex m_ledLock;

    mutable std::mutex m_stateLock;  // records shared with the lighting thread
    LightSetting m_light;
    AudioLightSetting m_panelState;
    EffectTable m_effects;
    std::vector<CustomColour> m_customColours;
    std::vector<LightSetting> m_lightList;
    std::vector<LedEffectStep> m_effectSteps;
    std::vector<std::string> m_userEffectNames;
    std::atomic<uint32_t> m_lightingRevision{0};

    std::atomic<bool> m_softwareLighting{true};
    std::atomic<bool> m_synchronised{false};
    std::atomic<bool> m_multipleShown{false};
    bool m_previewEnabled = true;
    std::atomic<bool> m_previewDirty{false};
    bool m_previewShown = false;    // the LED controls were recoloured while the page was on screen
    bool m_previewUniform = false;  // and they all showed one colour
    std::atomic<int> m_activeProfile{0};
    std::atomic<int> m_secondSelector{0};
    int m_keyFunctionMode = 2;
    int m_selectedKey = -1;
    int m_selectedFnKey = -1;
    int m_retryCounter = 0;
    std::atomic<int64_t> m_frameRetryAt{0};  // steady-clock ms before which frames are skipped
    mutable std::mutex m_lastFrameLock;      // the lighting thread sends, the UI thread resets
    std::vector<uint8_t> m_lastFrame;        // the last light frame the device took, and when
    int64_t m_lastFrameAt = 0;

    std::unique_ptr<LightingThread> m_lightingThread;
    CWorkerThread m_notifyThreads[2];  // [0] wired interface, [1] receiver interface
    // A notification reader waits this long for a report before looking for a stop request (a
    // stop also cancels the read).
    static constexpr int kNotifyReadTimeoutMs = 1000;
    std::atomic<bool> m_notifyOpen[2] = {false, false};
};
