/*
 * Keeps a device's lighting record, its profile, its preview and the device itself in agreement. A
 * change is clamped, put into the device object and the profile, saved, shown in the preview and
 * then, if wanted, sent. The profile helpers find and load the file that those saves go to, and
 * CSyncLightingDevice offers the same operations as separate steps to lighting in step. The text
 * parser at the end only fills a record; storing and sending are left to its caller.
 */
#include "devices/lightingcontrol.h"

#include <algorithm>

#include "devicelink/commands.h"
#include "devices/devicesettings.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "devices/usbdevice.h"
#include "headset/de6533device.h"
#include "platform/debugout.h"
#include "profiles/devicenames.h"
#include "profiles/profilestore.h"

// Too high a level drops to the top of its range, so brightness 9 becomes 4, and a direction of 7
// becomes 1. Mode, colour, group and scheme pass through unchanged.
LightSetting clampLightSetting(LightSetting l)
{
    l.brightness = std::min<uint8_t>(l.brightness, 4);
    l.speed = std::min<uint8_t>(l.speed, 3);
    l.direction = l.direction ? 1 : 0;
    l.multiColor = l.multiColor ? 1 : 0;
    return l;
}

int writeDeviceSettings(CTalvaneUSBDevice& dev, int screenWidth, int screenHeight)
{
    return writeSettingsWithScreen(dev, screenWidth, screenHeight);
}

int applyLightingRecord(CTalvaneUSBDevice& dev, const LightSetting& light, bool write, int screenWidth,
                        int screenHeight)
{
    storeLightingRecord(dev, light);
    return write ? writeLightingToDevice(dev, screenWidth, screenHeight) : LINK_OK;
}

// The profile has to take the new values before the preview is refreshed: a mouse's refresh sets
// the device record again from its profile and would otherwise bring the old lighting back.
void storeLightingRecord(CTalvaneUSBDevice& dev, const LightSetting& light)
{
    const LightSetting l = clampLightSetting(light);
    dev.setLightingRecordValue(l);
    dev.storeLightingInProfile(l);
    dev.saveCurrentProfile();
    dev.refreshLightingPreview();
}

int writeLightingToDevice(CTalvaneUSBDevice& dev, int screenWidth, int screenHeight)
{
    int r = writeDeviceSettings(dev, screenWidth, screenHeight);
    // An effect the host drives needs the keyboard to take the host's frames.
    const int mode = dev.lightingRecord().mode;
    // The host's frames are switched on only after the settings went through, so the result
    // returned is that of the first call that failed. Other kinds of device stop after the
    // settings.
    if (r == LINK_OK && (mode == 29 || mode == 30) && dev.softwareLighting() &&
        dynamic_cast<CTalvaneKeyboardDevice*>(&dev))
        r = EnableSoftwareLighting(dev.commandLink());
    return r;
}

// The flag is set on any device, but only a keyboard with an open link is sent something.
// Switching on in an effect outside 29 and 30 sends nothing and gives LINK_OK. The lighting thread
// is started even when a write failed.
int setHostLighting(CTalvaneUSBDevice& dev, bool on)
{
    dev.setSoftwareLighting(on);
    auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&dev);
    int r = LINK_OK;
    if (kb && kb->commandLink().isOpen()) {
        const int mode = kb->lightingRecord().mode;
        const bool hostDriven = mode == 29 || mode == 30;
        if (on && hostDriven) {
            r = kb->writeSettings(0, 0);
            if (r == LINK_OK) r = EnableSoftwareLighting(kb->commandLink());
        } else if (!on) {
            r = kb->writeSettings(0, 0);
        }
    }
    if (on) dev.startLightingThread();
    return r;
}

std::filesystem::path currentProfileFile(CTalvaneUSBDevice& device)
{
    CBasicProfiledata* profile = device.profileDataObject();
    if (!profile) return {};
    if (!profile->getProfilePath().empty()) return profile->getProfilePath();
    const std::string name = device.profileDeviceName();
    if (name.empty()) return {};
    // No profile loaded yet: the one selected in the device's profile store.
    CProfileStore store(profileFolderFor(name), defaultProfileFileFor(name), device.kind());
    store.initialiseStore(true);
    return store.profilePathAt(store.currentPosition());
}

bool ensureProfileLoaded(CTalvaneUSBDevice& device)
{
    CBasicProfiledata* profile = device.profileDataObject();
    if (!profile) return false;
    if (!profile->getProfilePath().empty()) return true;
    const std::filesystem::path file = currentProfileFile(device);
    if (file.empty()) return false;
    device.loadProfile(file);
    debugOut("profile " + file.string() + " loaded into the " + std::string(device.GetClass()));
    // loadProfile gives no result here, so success is judged by whether the profile now has a
    // path.
    return !profile->getProfilePath().empty();
}

int CSyncLightingDevice::deviceKind() const
{
    return m_device.kind();
}
bool CSyncLightingDevice::transportOpen() const
{
    return m_device.commandLinkOpen();
}
bool CSyncLightingDevice::syncFlag() const
{
    return m_device.isSynchronised();
}
void CSyncLightingDevice::setSyncFlag(bool on)
{
    m_device.setSynchronised(on);
}
LightSetting CSyncLightingDevice::lightingRecord() const
{
    return m_device.lightingRecord();
}
// Unlike storeLightingRecord this neither saves nor refreshes the preview; the caller has to
// follow with saveCurrentProfile and refreshLightingPreview.
void CSyncLightingDevice::setLightingRecord(const LightSetting& s)
{
    const LightSetting l = clampLightSetting(s);
    m_device.setLightingRecordValue(l);
    m_device.storeLightingInProfile(l);
}
void CSyncLightingDevice::saveCurrentProfile()
{
    m_device.saveCurrentProfile();
}
void CSyncLightingDevice::refreshLightingPreview()
{
    m_device.refreshLightingPreview();
}
int CSyncLightingDevice::writeSettings()
{
    return m_lastWrite = writeDeviceSettings(m_device, m_screenWidth, m_screenHeight);
}
int CSyncLightingDevice::ledCount() const
{
    return m_device.ledCount();
}
void CSyncLightingDevice::setLedRecord(int index, uint32_t packed)
{
    m_device.setLedRecord(index, packed);
}

bool parseRgb(const std::string& text, uint32_t& rgb)
{
    std::string t = text;
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    // Checking for exactly six hexadecimal digits first means that stoul cannot throw and the
    // value stays within 0xFFFFFF. The output is left untouched on failure.
    if (t.size() != 6 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    rgb = uint32_t(std::stoul(t, nullptr, 16));
    return true;
}

namespace {
// At most three digits are accepted, which keeps stoi from overflowing; signs and spaces are
// refused. A number above the limit is still stored in out, so callers must look at the result
// first.
bool smallNumber(const std::string& text, int high, int& out)
{
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return out <= high;
}
}  // namespace

// The text is split at the first equals sign. A field changes only once its value has passed, so
// "speed=4" leaves the record as it was and reports "speed takes 0 to 3".
bool applyLightingAssignment(LightSetting& l, const std::string& assignment, std::string& error)
{
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        error = "'" + assignment + "' is not name=value";
        return false;
    }
    const std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    int n = 0;
    auto number = [&](int high, uint8_t& field) {
        if (!smallNumber(value, high, n)) {
            error = name + " takes 0 to " + std::to_string(high);
            return false;
        }
        field = uint8_t(n);
        return true;
    };
    if (name == "mode") return number(255, l.mode);
    if (name == "speed") return number(3, l.speed);
    if (name == "brightness") return number(4, l.brightness);
    if (name == "multicolour" || name == "multicolor") return number(1, l.multiColor);
    if (name == "direction") return number(1, l.direction);
    if (name == "group") return number(255, l.customGroup);
    if (name == "scheme") return number(255, l.zzccMode);
    if (name == "colour" || name == "color") {
        uint32_t rgb = 0;
        if (!parseRgb(value, rgb)) {
            error = name + " takes RRGGBB (hexadecimal)";
            return false;
        }
        // For FF8040 the shifts and the cut to eight bits give red 255, green 128 and blue 64.
        l.red = uint8_t(rgb >> 16);
        l.green = uint8_t(rgb >> 8);
        l.blue = uint8_t(rgb);
        return true;
    }
    error = "unknown setting '" + name + "' (mode, speed, brightness, colour, multicolour, direction, group, scheme)";
    return false;
}
