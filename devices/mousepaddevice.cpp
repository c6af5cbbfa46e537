/*
 * Moves lighting between the pad's on-board profiles, the loaded profile and the page's preview,
 * with m_padRecord in the middle. A settings block read from the pad is decoded into that record,
 * refreshLightingPreview lays the profile's lighting over it, and writeSettings encodes a copy for
 * the pad. The record goes through setPadRecord when it changes, so the base class's lighting
 * record, which wakes the lighting thread, follows it.
 */
#include "devices/mousepaddevice.h"

#include "devicelink/commands.h"
#include "lighting/lightfiles.h"

CTalvaneMousePadDevice::CTalvaneMousePadDevice(std::shared_ptr<HidBackend> backend) : CTalvaneUSBDevice(backend)
{
    m_kind = KIND_MOUSEPAD;
}

CTalvaneMousePadDevice::~CTalvaneMousePadDevice()
{
    // The threads call back into this object, so they end while m_padRecord and m_profile still
    // exist.
    stopThreads();
}

void CTalvaneMousePadDevice::initPage()
{
    if (!m_view) return;
    if (auto names = m_view->keyButtonsIn("mousepad_device_key_light")) bindKeyControls(*names, true);
}

void CTalvaneMousePadDevice::setPadRecord(const PadRecord& r)
{
    m_padRecord = r;
    // Only bytes 1-3 and 5-8 reach the lighting record; the other bytes live in m_padRecord alone.
    setLightingRecordValue(padRecordToLight(r));
}

void CTalvaneMousePadDevice::loadFromDevice()
{
    m_loadFailures.clear();
    if (!m_commandLink.isOpen()) noteRead("device", 0, LINK_NO_REPLY);
    if (m_commandLink.isOpen()) {
        BeginTransfer(m_commandLink);
        uint8_t info[kDeviceInfoSize];
        // A failed read leaves the earlier device information in place.
        if (noteRead("device information", CMD_READ_DEVICE_INFO, ReadDeviceInfo(m_commandLink, info)) == LINK_OK)
            std::copy(info, info + kDeviceInfoSize, m_deviceInfo.begin());
        EndTransfer(m_commandLink);
    }
    // The pad's own lighting is what the preview shows until a profile says otherwise (the
    // record was left all zero, brightness 0, and the page stayed dark).
    readSettings();
    // Runs after readSettings, because the profile's lighting must land on top of what the pad
    // reported.
    loadProfileToPage();
    refreshPage();
    startLightingThread();
}

void CTalvaneMousePadDevice::resyncFromDevice()
{
    readSettings();
    if (m_host) m_host->sendMessage(MSG_PROFILE_SWITCHED, m_activeProfile.load(), 0);
}

int CTalvaneMousePadDevice::readSettings()
{
    m_commandLink.previewPaused = false;
    m_previous = m_padRecord;
    if (m_commandLink.isOpen()) {
        uint8_t active = uint8_t(m_activeProfile.load());
        // The active profile is read first because the block's address depends on it: profile 2
        // starts at 2 x 64 = 128. If this read fails, the number already held is used.
        if (ReadSettings(m_commandLink, 0, &active, 1) == LINK_OK) m_activeProfile = active;
        uint8_t block[kPadSettingsReadSize] = {};
        if (ReadSettings(m_commandLink, uint16_t(m_activeProfile.load() * kPadSettingsStride), block,
                         kPadSettingsReadSize) == LINK_OK) {
            PadRecord r = decodePadSettings(block, effectTable());
            r[0] = uint8_t(m_activeProfile.load());
            setPadRecord(r);
        }
    }
    return 1;
}

int CTalvaneMousePadDevice::writeSettings(int profile, int /*activeProfile*/)
{
    if (profile < 0 || profile > 2) return LINK_BAD_PROFILE;
    // Encoding works on a copy, so m_padRecord keeps the page's mode number and uninverted speed.
    const PadRecord block = encodePadSettings(m_padRecord, effectTable());
    return transferWrite([&] {
        return WriteSettings(m_commandLink, uint16_t(profile * kPadSettingsStride), block.data(), kPadRecordSize);
    });
}

void CTalvaneMousePadDevice::refreshLightingPreview()
{
    // Starting from the current record preserves the bytes LightInfo does not cover.
    PadRecord r = m_padRecord;
    fillPadRecordFromLight(r, m_profile.getLightInfo());
    setPadRecord(r);
    m_profile.loadLightConfiguration(m_profile.getLightConfigPath());
    setLightingLists({}, {}, m_profile.getLedEffectList());
    if (m_lightingThread) m_lightingThread->resetPreview();
    showLightingOnPage();
}

void CTalvaneMousePadDevice::loadProfile(const std::filesystem::path& path)
{
    loadProfileData(m_profile, path);
    loadProfileToPage();
}

void CTalvaneMousePadDevice::loadProfileToPage()
{
    // Without a loaded device entry the lighting read from the pad stays on show.
    if (m_profile.deviceEntry().isNull()) return;
    refreshLightingPreview();
}
