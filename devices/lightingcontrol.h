#pragma once
// Changing a device's lighting the one way the light panel, lighting in step and kestrunectl all
// do it: the device's lighting record, its profile (saved), its preview, then the device.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lighting/synclighting.h"
#include "profiles/profiletypes.h"

class CTalvaneUSBDevice;

// A record with every level in its range (brightness 0-4, speed 0-3, direction and multicolour
// 0 or 1).
LightSetting clampLightSetting(LightSetting light);

// The device's settings to the device: profile 0, active profile 0; a mouse also takes the
// screen size (flag 1). The link result (1 = done).
int writeDeviceSettings(CTalvaneUSBDevice& device, int screenWidth = 0, int screenHeight = 0);

// Stores the record (device, profile), saves the profile and refreshes the preview; sends nothing.
void storeLightingRecord(CTalvaneUSBDevice& device, const LightSetting& light);
// Sends the device its settings as its record now stands and, in an effect the host drives with
// the lighting handed to the host, EnableSoftwareLighting. The link result (1 = done). Safe on a
// worker thread: it reads the device's records under their lock.
int writeLightingToDevice(CTalvaneUSBDevice& device, int screenWidth = 0, int screenHeight = 0);

// storeLightingRecord, then with `write` writeLightingToDevice. Returns the write's result (1
// without a write).
int applyLightingRecord(CTalvaneUSBDevice& device, const LightSetting& light, bool write = true, int screenWidth = 0,
                        int screenHeight = 0);

// The lighting-control flag on one device. On: the program drives the lighting again (preview
// and live frames); a keyboard in an effect the host drives (29 music, 30) is given its settings
// and EnableSoftwareLighting, so it takes the host's frames. Off: no more frames; a keyboard is
// given its stored settings, so it shows its own lighting. The link result (1 when nothing had
// to be sent).
int setHostLighting(CTalvaneUSBDevice& device, bool on);

// The profile file a device works with: the one loaded into it, else the one selected in its
// profile store (made when the device has none yet). Empty for a device without profiles.
std::filesystem::path currentProfileFile(CTalvaneUSBDevice& device);
// Loads that profile when the device has none loaded yet: its lighting (the user's choice) becomes
// the record the page shows. False when the device has no profile.
bool ensureProfileLoaded(CTalvaneUSBDevice& device);

// A device object as lighting in step sees it (the window and kestrunectl share it). `show`
// puts a record on the device's light panel (nothing without one).
class CSyncLightingDevice : public ISyncLightingDevice {
public:
    CSyncLightingDevice(CTalvaneUSBDevice& device, std::function<void(const LightSetting&)> show = {},
                        int screenWidth = 0, int screenHeight = 0)
        : m_device(device), m_show(std::move(show)), m_screenWidth(screenWidth), m_screenHeight(screenHeight)
    {
    }
    CTalvaneUSBDevice& device() const { return m_device; }
    int deviceKind() const override;
    bool transportOpen() const override;
    bool syncFlag() const override;
    void setSyncFlag(bool on) override;
    LightSetting lightingRecord() const override;
    void setLightingRecord(const LightSetting& s) override;
    void showOnLightPanel(const LightSetting& s) override
    {
        if (m_show) m_show(s);
    }
    void saveCurrentProfile() override;
    void refreshLightingPreview() override;
    int writeSettings() override;
    int ledCount() const override;
    void setLedRecord(int index, uint32_t packed) override;
    // The results of the writes lighting in step made (1 = done).
    int lastWrite() const { return m_lastWrite; }

private:
    CTalvaneUSBDevice& m_device;
    std::function<void(const LightSetting&)> m_show;
    int m_screenWidth, m_screenHeight;
    int m_lastWrite = 1;
};

// "name=value" settings of a lighting record as kestrunectl takes them: mode, speed, brightness,
// colour (RRGGBB), multicolour, direction, group. False with a message for a bad one.
bool applyLightingAssignment(LightSetting& light, const std::string& assignment, std::string& error);
// "RRGGBB" (an optional leading '#') as 0xRRGGBB.
bool parseRgb(const std::string& text, uint32_t& rgb);
