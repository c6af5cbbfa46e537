#pragma once
// Keyboard device object: reads the keyboard's configuration (device information, default and
// per-profile key maps, LED index table, Fn-layer maps, settings) and writes the user's settings,
// key maps, Fn-layer maps, macros, custom colours and live light frames back.
#include <array>
#include <optional>

#include "devices/keyboardmodels.h"
#include "devices/usbdevice.h"
#include "profiles/profiledata.h"

inline constexpr int kKeyMapBufferSize = 512;
using KeyMapBuffer = std::array<uint8_t, kKeyMapBufferSize>;

class CTalvaneKeyboardDevice : public CTalvaneUSBDevice {
public:
    explicit CTalvaneKeyboardDevice(std::shared_ptr<HidBackend> backend = nullptr);
    ~CTalvaneKeyboardDevice() override;
    const char* GetClass() const override { return "TalvaneKeyboardDevice"; }

    void loadFromDevice() override;
    void resyncFromDevice() override;
    // Reads the active profile and its settings block; 1 (the reads' own failures keep the
    // previous values). out: the active profile.
    int readSettings(int* activeProfile = nullptr);
    // The write operations return 1 on success, 0 when the link is closed, otherwise the result
    // code of the first frame that failed (the transfer is still closed with EndTransfer).
    int writeSettings(int profile, int activeProfile) override;
    int writeKeyMap(int profile, const std::vector<KeyEntry>& keys) override;
    int writeFnMap(int profile, const std::vector<KeyEntry>& fnKeys) override;
    int writeCurrentKeyMap(int profile) override { return writeKeyMap(profile, keyRecords()); }
    int writeCurrentFnMap(int profile) override { return writeFnMap(profile, fnKeyRecords()); }
    // The macros of the key list and the Fn-layer list.
    std::vector<int> getMacroList() override;
    // 0 done (or nothing to do), -1 no memory for the blob, k > 0: the blob is k - 1 events too
    // long for the keyboard's macro memory (nothing sent). lastTransferResult() tells whether the
    // frames went through.
    int writeMacros(const std::vector<int>& macros) override;
    // The custom colour map of the current group (effect 21 only); each component is scaled by
    // its LED's alpha unless scaleByAlpha is false.
    int writeCustomColours(bool scaleByAlpha = true);
    int sendLightFrame() override;
    void recolourPreview() override;
    bool streamsLightFrames() const override;
    void refreshPowerStatus() override;
    bool isReceiverLinkUp() override;
    // Extra read for tools: the Fn-layer map of any profile (the load reads profile 0 only).
    int readFnMap(int profile, KeyMapBuffer& out);

    // Profile: loads the file into the profile data and takes its records (keys, Fn keys, lighting,
    // system settings, custom colours) as the ones the writes use.
    void loadProfile(const std::filesystem::path& path) override;
    void loadProfileToPage() override;
    // Reads the lighting record, the per-LED list, the light configuration and the current
    // mode's effect steps again and restarts the preview.
    void refreshLightingPreview() override;
    void saveCurrentProfile() override;
    // The profile keeps the custom colour group twice ("LightInfo"."CustomGroup" and
    // "CustomLightMode"."CustomLightModeGroupIndex"): both get the record's group.
    void storeLightingInProfile(const LightSetting& light) override;

    // ---- Custom colours (effect 21): one colour per LED record, several groups in the profile.
    // Selects group g: the lighting record, both profile fields, the profile saved.
    void selectCustomGroup(int group);
    // The current group's colours from the profile onto the LED records and to the keyboard.
    int reloadCustomColours();
    // Every LED gets the record's colour (bright) or black; stored in the current group, saved
    // and sent. Returns the write result (0 when not in effect 21 or the link is closed).
    int fillCustomColours(bool bright);
    // The given LEDs get `rgb` (0xRRGGBB); the others keep theirs. Stored, saved and sent.
    int paintCustomLeds(const std::vector<int>& leds, uint32_t rgb);
    // The current group's colours (one per LED record).
    std::vector<CustomColour> currentCustomColours() const { return customColours(); }
    std::string getProfileName() override;
    CKeyboardProfiledata& profileData() { return m_profile; }
    // Gives the profile the key tables read from the device (the profile's key lists are then
    // merged with what the keyboard holds). Off for tools that apply a file as it is.
    void setMergeDeviceKeys(bool on) { m_mergeDeviceKeys = on; }

    // The page: shows a model's key panel and binds its key and LED controls.
    bool buildKeyLayout(int modelIndex);
    // The model whose key panel the page shows when the keyboard does not name one of its own
    // (a read that failed, an unknown model). Nothing is built now: the keyboard's read, which
    // follows its arrival at once, builds the panel of the model it names.
    void setFallbackKeyLayout(int modelIndex) { m_fallbackLayout = modelIndex; }

    // Records the writes use (the profile's key list, Fn key list, system settings).
    void setKeyRecords(const std::vector<KeyEntry>& keys);
    void setFnKeyRecords(const std::vector<KeyEntry>& keys);
    std::vector<KeyEntry> keyRecords() const;
    std::vector<KeyEntry> fnKeyRecords() const;
    void setSystemSettings(const KeyboardSystemSettings& s);
    KeyboardSystemSettings systemSettings() const;
    // A change the user made: the record the writes use and the profile's copy both take it
    // (saveCurrentProfile then keeps it), and the page shows it.
    void changeSystemSettings(const KeyboardSystemSettings& s);
    // Shows the system settings record on the page.
    void showSystemSettings();
    std::string profileDeviceName() const override;
    CBasicProfiledata* profileDataObject() override { return &m_profile; }
    // Profile slot (0-2) selected in the profile panel; its key map goes to the profile.
    void setSelectedSlot(int slot) { m_selectedSlot = slot; }
    int selectedSlot() const { return m_selectedSlot < 0 || m_selectedSlot > 2 ? 0 : m_selectedSlot; }
    std::vector<KeyEntry> keyEntries(bool fnLayer) const override { return fnLayer ? m_fnKeyList : m_keyList; }
    bool setKeyEntry(int position, const KeyEntry& entry, bool fnLayer) override;
    void saveKeyEntries(bool fnLayer) override;
    // The layer the key set editor works on (the picture is labelled for it).
    void setFnLayerEdited(bool on) { m_fnLayerEdited = on; }
    bool fnLayerEdited() const { return m_fnLayerEdited; }

    // What the load read.
    int slotCount() const { return m_slotCount; }
    const KeyMapBuffer& defaultKeyMap() const { return m_defaultKeyMap; }
    const KeyMapBuffer& keyMap(int profile) const
    {
        return m_keyMaps[size_t(profile < 0 || profile > 2 ? 0 : profile)];
    }
    const KeyMapBuffer& defaultFnMap() const { return m_defaultFnMap; }
    const KeyMapBuffer& fnMap0() const { return m_fnMap0; }
    const KeyMapBuffer& ledIndexTable() const { return m_ledTable; }
    const KeyPositionMaps& positionMaps() const { return m_maps; }
    const FnLayerData& fnData() const { return m_fn; }
    const KeyboardSettingsBlock& settingsCache() const { return m_settingsCache; }
    std::optional<KeyboardModel> model() const { return m_model; }
    uint16_t hidVersion() const { return m_hidVersion; }

    // Lighting thread contract.
    LightingForm lightingForm() const override { return LightingForm::Keyboard; }
    std::string modelName() const override;
    bool modelHasLed(int led) const override;

protected:
    bool usesFunctionTabs() const override { return true; }
    int resyncDelayMs() const override { return 50; }
    const char* notificationExitLine() const override { return "MS 设备同步线程设定退出"; }
    bool onDeviceEvent(uint16_t code, bool receiverInterface) override;
    // Called after a load with everything read; the profile takes its key tables from here.
    virtual void onDeviceDataRead();
    // Called after the settings were read and decoded.
    virtual void onSettingsRead();

private:
    void identifyAndBuildPage();
    void buildFallbackKeyLayout();  // unless a model's panel is built
    // Places each position's LED record (component x alpha / 256) at its LED number. With the
    // corrected positions given (custom colours), LED 0 counts only for position 0 and for them.
    void fillFrameByLedNumber(uint8_t* frame, const std::vector<int>* corrected, bool scaled = true);
    // Keeps a group's colours as the current ones, on the LED records, in the profile (saved), and
    // sends them.
    int storeAndSendCustomColours(std::vector<CustomColour> colours, bool scaleByAlpha = true);

    uint16_t m_hidVersion = 0;
    std::optional<KeyboardModel> m_model;
    int m_fallbackLayout = -1;
    bool m_keyLayoutBuilt = false;  // a model's key panel is shown and bound
    KeyMapBuffer m_defaultKeyMap{};
    std::array<KeyMapBuffer, 3> m_keyMaps{};
    KeyMapBuffer m_ledTable{};
    KeyMapBuffer m_defaultFnMap{};
    KeyMapBuffer m_fnMap0{};
    KeyPositionMaps m_maps;
    FnLayerData m_fn;
    KeyboardSettingsBlock m_settingsCache{};
    int m_lastSettingsRead = 1;  // link result of the last settings read
    KeyboardSystemSettings m_system;
    std::vector<KeyEntry> m_keyList;
    std::vector<KeyEntry> m_fnKeyList;
    int m_selectedSlot = 0;
    bool m_fnLayerEdited = false;
    CKeyboardProfiledata m_profile;
    bool m_mergeDeviceKeys = true;
    std::atomic<bool> m_rebuildPending{false};
};
