#pragma once
// The USB headset (device kind 7). Its sound settings go through the audio chip's configuration
// library (CDe6533AudioControl); its lighting settings use the command protocol like the mouse
// pad's (a 21-byte record per on-board profile); its LEDs are driven by the headset's own HID
// output reports instead of light frames.
#include <memory>
#include <string>
#include <vector>

#include "devices/usbdevice.h"
#include "headset/de6533audio.h"
#include "headset/headsetlights.h"
#include "profiles/profiledata.h"

class CTalvaneDE6533Device : public CTalvaneUSBDevice {
public:
    // audioLibrary: the library the sound settings go through; nullptr = the program's own copy,
    // loaded from the "SDK" folder when the page is set up.
    explicit CTalvaneDE6533Device(std::shared_ptr<HidBackend> backend = nullptr, IAudioConfLib* audioLibrary = nullptr);
    ~CTalvaneDE6533Device() override;
    const char* GetClass() const override { return "TalvaneDE6533Device"; }

    // Binds the LED controls, then runs the audio start-up once (which ends by reading the state).
    void initPage() override;
    void loadFromDevice() override;
    // Reads the lighting settings, then tells the main window the active profile.
    void resyncFromDevice() override;
    int readSettings();
    // Writes the profile's lighting record as profile p's settings.
    int writeSettings(int profile, int activeProfile = 0) override;
    void refreshPowerStatus() override;
    // Recolours the LED controls and sends the twelve LED output reports.
    int sendLightFrame() override;
    void refreshLightingPreview() override;
    void refreshPage() override;
    void loadProfile(const std::filesystem::path& path) override;
    void loadProfileToPage() override;
    void saveCurrentProfile() override;

    CDe6533Profiledata& profileData() { return m_profile; }
    CBasicProfiledata* lightingProfile() override { return &m_profile; }
    CDe6533AudioControl& audio() { return m_audio; }
    const PadRecord& settingsRecord() const { return m_record; }
    // Texts the audio start-up asked to show in the message box.
    const std::vector<std::string>& startupMessages() const { return m_startupMessages; }
    // Whether the audio start-up found the library and a playback device: false means the sound
    // settings cannot reach the headset (the lighting still can).
    bool audioAvailable() const { return m_audioAvailable; }

    LightingForm lightingForm() const override { return LightingForm::Headset; }

protected:
    // Only the resynchronisation request has an effect; the headset does not follow profile
    // switches it reports.
    bool onDeviceEvent(uint16_t code, bool receiverInterface) override;

private:
    void storeAudio();

    CDe6533AudioControl m_audio;
    bool m_audioLibraryGiven = false;
    bool m_audioStarted = false;
    bool m_audioAvailable = false;
    std::vector<std::string> m_startupMessages;
    PadRecord m_record{};
    CDe6533Profiledata m_profile;
};
