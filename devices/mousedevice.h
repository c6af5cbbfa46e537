#pragma once
// Mouse device object, wired or through its 2.4 GHz receiver: button map, settings block
// (resolution stages, report rate, lighting, screen size, straight-line correction), macros and
// recoil patterns, and the conversion between shown resolutions and the step indexes the mouse
// stores. In receiver mode every transfer first asks QueryReceiverLink and is skipped while the
// mouse behind the receiver does not answer.
#include <array>
#include <string>

#include "devicelink/commands.h"
#include "devices/usbdevice.h"
#include "profiles/profiledata.h"

inline constexpr int kMouseButtonPositions = 11;
inline constexpr uint8_t kNoButtonSlot = 126;
inline constexpr uint16_t kSensor3325 = 0x3325;

// Reference assignments of the 11 page buttons; each marks its button slot in the default map.
extern const std::array<std::array<uint8_t, 3>, kMouseButtonPositions> kMouseReferenceButtons;

// The resolution rules of a mouse, from its device information.
struct MouseResolution {
    uint16_t sensor = 0;
    uint8_t step = 0;        // counts per inch per step index
    uint16_t stepCount = 0;  // number of step indexes
    uint16_t minimum = 0;    // lowest resolution
    static MouseResolution fromDeviceInfo(const uint8_t* info);
    int stepToResolution(int stepIndex) const;
    // Counts per inch -> step index, below the minimum gives 0, above the top gives the top step.
    int resolutionToStep(int resolution) const;
    // The text of an edit box: empty (or not a number) counts as 0.
    int resolutionTextToStep(const std::string& text) const;
};

class CTalvaneMouseDevice : public CTalvaneUSBDevice {
public:
    explicit CTalvaneMouseDevice(std::shared_ptr<HidBackend> backend = nullptr);
    ~CTalvaneMouseDevice() override;
    const char* GetClass() const override { return "TalvaneMouseDevice"; }

    void loadFromDevice() override;
    void resyncFromDevice() override;
    // 1, or 0 when the read failed or was skipped.
    int readSettings();
    // 1 on success; 0 when skipped (link closed, mouse away); else the failing frame's result.
    int writeSettings(int profile, int activeProfile) override
    {
        return writeSettings(profile, activeProfile, 0, 0, 0);
    }
    int writeSettings(int profile, int activeProfile, int flag, int screenWidth, int screenHeight);
    int writeKeyMap(int profile, const std::vector<KeyEntry>& buttons) override;
    int writeCurrentKeyMap(int profile) override { return writeKeyMap(profile, m_buttons); }
    std::vector<int> getMacroList() override;
    int writeMacros(const std::vector<int>& macros) override;  // as the keyboard's: 0, -1 or k
    // The four guns' pattern files of `folder` (the data folder when empty) as one recoil
    // transfer; progress is told after every chunk.
    int writeRecoilPatterns(const std::filesystem::path& folder = {}, const TransferProgress& progress = {});
    int sendLightFrame() override;
    bool isReceiverLinkUp() override;

    int stepToResolution(int stepIndex) const { return resolution().stepToResolution(stepIndex); }
    int resolutionToStep(int resolution) const { return this->resolution().resolutionToStep(resolution); }
    MouseResolution resolution() const { return MouseResolution::fromDeviceInfo(m_deviceInfo.data()); }
    // Page: one resolution stage (slider, edit box, thumb image, check boxes).
    void showStage(int stage, int stepIndex);
    // The profile's five resolution stages (missing ones read as zero) and the current stage.
    std::vector<DpiStage> stages();
    // Puts the stages and the current stage into the profile data and shows them on the page.
    void setStages(const std::vector<DpiStage>& stages, int activeStage);
    // Shows every stage of the profile on the page.
    void showStages();

    void loadProfile(const std::filesystem::path& path) override;
    void loadProfileToPage() override;
    void saveCurrentProfile() override;
    CMouseProfiledata& profileData() { return m_profile; }
    CBasicProfiledata* profileDataObject() override { return &m_profile; }
    void refreshLightingPreview() override;
    void setButtonRecords(const std::vector<KeyEntry>& buttons) { m_buttons = buttons; }
    std::vector<KeyEntry> keyEntries(bool /*fnLayer*/) const override { return m_buttons; }
    bool setKeyEntry(int position, const KeyEntry& entry, bool fnLayer) override;
    void saveKeyEntries(bool fnLayer) override;
    std::vector<KeyEntry> buttonRecords() const { return m_buttons; }

    const std::array<uint8_t, kMouseButtonPositions>& buttonPositionMap() const { return m_buttonMap; }
    const std::array<uint8_t, 512>& defaultButtonMap() const { return m_defaultMap; }
    const std::array<uint8_t, 68>& settingsCache() const { return m_settings.cache; }
    int activeStage() const { return m_secondSelector.load(); }

    LightingForm lightingForm() const override { return LightingForm::Mouse; }

protected:
    bool usesFunctionTabs() const override { return true; }
    int resyncDelayMs() const override { return 50; }
    const char* notificationExitLine() const override { return "MS 设备同步线程设定退出"; }
    bool onDeviceEvent(uint16_t code, bool receiverInterface) override;

private:
    // Link open and, in receiver mode, the mouse answering.
    bool reachable();
    bool canTransfer() override { return reachable(); }
    int transferWrite(const std::function<int()>& write) override;

    std::array<uint8_t, 512> m_defaultMap{};
    std::array<uint8_t, kMouseButtonPositions> m_buttonMap{};
    MouseSettingsRead m_settings;
    std::vector<KeyEntry> m_buttons;
    CMouseProfiledata m_profile;
};
