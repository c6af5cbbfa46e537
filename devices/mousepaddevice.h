#pragma once
// Mouse pad device object: 15 LEDs, no keys. Reads the pad's device information and lighting
// settings, writes a profile's lighting settings, and animates the preview.
#include "devices/usbdevice.h"
#include "profiles/profiledata.h"

class CTalvaneMousePadDevice : public CTalvaneUSBDevice {
public:
    explicit CTalvaneMousePadDevice(std::shared_ptr<HidBackend> backend = nullptr);
    ~CTalvaneMousePadDevice() override;
    const char* GetClass() const override { return "TalvaneMousePadDevice"; }

    void initPage() override;
    void loadFromDevice() override;
    // Reads the settings, then tells the main window the active profile (message 0x0D00).
    void resyncFromDevice() override;
    int readSettings();
    // Writes the lighting record as profile p's settings; the record itself is not changed.
    // 1 on success, 0 with the link closed, else the failing frame's result.
    int writeSettings(int profile, int activeProfile = 0) override;
    // Bytes 1-3 and 5-8 of the record from the profile's "LightInfo".
    void refreshLightingPreview() override;

    void loadProfile(const std::filesystem::path& path) override;
    void loadProfileToPage() override;
    CBasicProfiledata& profileData() { return m_profile; }
    CBasicProfiledata* lightingProfile() override { return &m_profile; }
    const PadRecord& padRecord() const { return m_padRecord; }
    const PadRecord& previousPadRecord() const { return m_previous; }
    void setPadRecord(const PadRecord& r);

    LightingForm lightingForm() const override { return LightingForm::MousePad; }

private:
    PadRecord m_padRecord{};
    PadRecord m_previous{};
    CBasicProfiledata m_profile;
};
