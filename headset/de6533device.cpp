/*
 * Joins four parties for the headset: the page, the profile, the command link and the audio
 * control. Sound changes return through the store handler into the profile and are saved at once.
 * Lighting settings travel as a pad record, decoded when read from the device and rebuilt from the
 * profile's light values before writing. LED frames take a separate path: colours are copied under
 * the LED lock, turned into reports and written under the link's I/O lock. initPage should run
 * before loadFromDevice, since it is what attaches the process-wide audio library when none was
 * given.
 */
#include "headset/de6533device.h"

#include "devicelink/commands.h"
#include "lighting/lightfiles.h"
#include "platform/debugout.h"

namespace {
constexpr int kHeadsetEffectCount = 9;  // effect numbers 0..8; anything above is sent as 0
constexpr int kStatusSize = 6;
constexpr int kReportWriteTimeoutMs = 100;

EqBands toBands(const std::vector<int>& values, const EqBands& fallback)
{
    // A list shorter than ten values is rejected as a whole; of a longer one the first ten are
    // used.
    if (values.size() < static_cast<size_t>(kEqBandCount)) return fallback;
    EqBands b{};
    std::copy_n(values.begin(), kEqBandCount, b.begin());
    return b;
}
}  // namespace

CTalvaneDE6533Device::CTalvaneDE6533Device(std::shared_ptr<HidBackend> backend, IAudioConfLib* audioLibrary)
    : CTalvaneUSBDevice(backend), m_audio(audioLibrary), m_audioLibraryGiven(audioLibrary != nullptr)
{
    m_kind = KIND_HEADSET;
    // Capturing this is sound because the control holding the handler is a member and dies with
    // the device.
    m_audio.setStoreHandler([this](const CDe6533AudioControl&) { storeAudio(); });
}

CTalvaneDE6533Device::~CTalvaneDE6533Device()
{
    // Done here rather than left to the base destructor, because by then this class's members and
    // overrides are gone and a running thread could no longer use them.
    stopThreads();
}

void CTalvaneDE6533Device::initPage()
{
    if (m_view) {
        if (auto names = m_view->keyButtonsIn("de6533_device_key_light")) bindKeyControls(*names, true);
    }
    if (m_audioStarted) return;
    // Set before the attempt, so a failed start-up is not repeated on the next call. The key
    // controls above are bound again each time.
    m_audioStarted = true;
    if (!m_audioLibraryGiven) m_audio.audio().setLibrary(processAudioConfLib());
    m_startupMessages.clear();
    m_audioAvailable = m_audio.startUp(&m_startupMessages);
    if (!m_audioAvailable) debugOut("headset audio settings are not available");
}

void CTalvaneDE6533Device::loadFromDevice()
{
    // The profile goes first and the chip second: readState then replaces microphone, monitoring
    // and voice values with those the chip reports. The equaliser choice stays the profile's, as
    // readState does not change it.
    loadProfileToPage();
    m_audio.readState();
    refreshPage();
    startLightingThread();
}

void CTalvaneDE6533Device::resyncFromDevice()
{
    readSettings();
    if (m_host) m_host->sendMessage(MSG_PROFILE_SWITCHED, m_activeProfile.load(), 0);
}

int CTalvaneDE6533Device::readSettings()
{
    m_commandLink.previewPaused = false;
    if (!m_commandLink.isOpen()) return 0;
    uint8_t active = uint8_t(m_activeProfile.load());
    // A number above 2 or a failed read leaves the previous active profile in place, and the
    // settings read below goes on with that one.
    if (ReadSettings(m_commandLink, 0, &active, 1) == LINK_OK && active <= 2) m_activeProfile = active;
    uint8_t block[kPadSettingsReadSize] = {};
    int r =
        ReadSettings(m_commandLink, uint16_t(m_activeProfile.load() * kPadSettingsStride), block, kPadSettingsReadSize);
    if (r == LINK_OK) {
        m_record = decodePadSettings(block, effectTable());
        // The first byte is replaced with the profile number settled above, whatever the block
        // decoded to.
        m_record[0] = uint8_t(m_activeProfile.load());
        setLightingRecordValue(padRecordToLight(m_record));
    }
    return r;
}

int CTalvaneDE6533Device::writeSettings(int profile, int /*activeProfile*/)
{
    if (profile < 0 || profile > 2) return LINK_BAD_PROFILE;
    if (!m_commandLink.isOpen()) return 0;
    // A copy, so filling in the profile's light values and limiting the effect number leave
    // m_record as it was. Effect 9, for example, is sent as 0.
    PadRecord record = m_record;
    fillPadRecordFromLight(record, m_profile.getLightInfo());
    if (record[1] >= kHeadsetEffectCount) record[1] = 0;
    const PadRecord block = encodePadSettings(record, effectTable());
    int result = BeginTransfer(m_commandLink);
    if (result == LINK_OK)
        result = WriteSettings(m_commandLink, uint16_t(profile * kPadSettingsStride), block.data(), kPadRecordSize);
    // Called even when the begin or write step failed, so the transfer is closed on each path. The
    // first error wins; the result of closing counts only if all before it succeeded.
    const int end = EndTransfer(m_commandLink);
    return result == LINK_OK ? end : result;
}

void CTalvaneDE6533Device::refreshPowerStatus()
{
    if (!m_commandLink.isOpen()) return;
    uint8_t status[kStatusSize] = {};
    if (ReadStatus(m_commandLink, 0, status, kStatusSize) != LINK_OK) return;
    // The device's own byte 3 is overwritten with the link's mode before the view sees the status.
    status[3] = m_commandLink.receiverMode() ? 1 : 0;
    if (m_view) m_view->showPowerStatus(status);
    if (m_host) m_host->sendMessage(MSG_POWER_STATUS, status[4], 0);
}

int CTalvaneDE6533Device::sendLightFrame()
{
    if (!softwareLighting()) return 0;
    if (!m_commandLink.isOpen()) return 0;
    std::array<LedRecord, kHeadsetLedCount> leds{};
    {
        // The lock covers just the copy, so code that changes the colours does not wait for the
        // USB writes.
        std::lock_guard lock(m_ledLock);
        const int n = std::min(ledCount(), kHeadsetLedCount);
        std::copy_n(m_leds.begin(), n, leds.begin());
    }
    const HeadsetLightReports reports =
        buildHeadsetLightReports(leds.data(), std::min<size_t>(ledCount(), leds.size()));
    std::vector<uint8_t> frame;
    for (const HeadsetLightReport& report : reports) frame.insert(frame.end(), report.begin(), report.end());
    // The reports are compared as one joined frame, so an unchanged picture costs no USB traffic.
    if (frameAlreadySent(frame.data(), frame.size())) return LINK_OK;
    int written = 0;
    // Held over the whole loop so that other users of this lock cannot get in between the reports
    // of one frame.
    std::lock_guard lock(m_commandLink.ioLock());
    HidInterface& iface = m_commandLink.wiredInterface();
    for (const HeadsetLightReport& report : reports) {
        uint32_t transferred = 0;
        // A report that does not go out is sent again with the next frame.
        if (iface.writeReport(report.data(), uint32_t(report.size()), &transferred, kReportWriteTimeoutMs)) ++written;
    }
    // One missing report makes the whole frame count as failed: with 11 of 12 written,
    // LINK_WRITE_FAILED is recorded.
    return noteFrameSent(frame.data(), frame.size(), written == kHeadsetLightReportCount ? LINK_OK : LINK_WRITE_FAILED);
}

void CTalvaneDE6533Device::refreshLightingPreview()
{
    // The light values pass through the pad record and back, so the preview shows what the record
    // can hold. The effect lists are reloaded before the preview is reset, so it starts from the
    // new ones.
    fillPadRecordFromLight(m_record, m_profile.getLightInfo());
    setLightingRecordValue(padRecordToLight(m_record));
    m_profile.loadLightConfiguration(m_profile.getLightConfigPath());
    setLightingLists({}, {}, m_profile.getLedEffectList());
    if (m_lightingThread) m_lightingThread->resetPreview();
    showLightingOnPage();
}

void CTalvaneDE6533Device::refreshPage()
{
    if (m_view) {
        const HeadsetSystemSettings& s = m_audio.block();
        m_view->setSelected("magic_enable_option", s.magicEnable != 0);
        m_view->setEnabled("magic_option_layout", s.magicEnable != 0);
        for (int n = 1; n <= 4; ++n) m_view->setSelected("magic_option_" + std::to_string(n), s.magicType == n);
        m_view->setSelected("6533_MicIn_option", s.micInSelect != 0);
        m_view->setValue("6533_MicIn_slider", s.micInValue);
        m_view->setSelected("6533_MicMoniter_option", s.micMonitorSelect != 0);
        m_view->setValue("6533_MicMoniter_slider", s.micMonitorValue);
        for (int n = 1; n <= kEqTypeCustom; ++n)
            m_view->setSelected("6533_eq_option_" + std::to_string(n), s.eqType == n);
        m_view->setEnabled("custom_eq_option_layout", s.eqType == kEqTypeCustom);
        std::vector<std::string> names;
        for (const CustomEqCurve& c : m_audio.customCurves()) names.push_back(c.name);
        m_view->setItems("custom_eq_name_combo", names, s.customEqSelectIndex);
        m_view->setText("custom_eq_name_edit", "");
        for (int i = 0; i < kEqBandCount; ++i)
            m_view->setValue("6533_eq_hz_slider_" + std::to_string(i), m_audio.bands()[size_t(i)]);
    }
    CTalvaneUSBDevice::refreshPage();
}

void CTalvaneDE6533Device::loadProfile(const std::filesystem::path& path)
{
    m_profile.setDeviceIndex(0);
    // Has to precede refreshLightingPreview, which loads the light configuration from this path.
    // The sound settings are not taken over here; loadProfileToPage does that.
    if (!m_dataFolder.empty()) m_profile.setLightConfigPath(m_dataFolder / kLightConfigFileName);
    m_profile.loadProfile(path);
    refreshLightingPreview();
    saveCurrentProfile();
    refreshPage();
}

void CTalvaneDE6533Device::loadProfileToPage()
{
    if (m_profile.getProfilePath().empty()) return;
    // Saved first because the reload below reads the same file and would otherwise discard changes
    // held only in memory.
    saveCurrentProfile();
    m_profile.loadProfile(m_profile.getProfilePath());
    if (m_profile.deviceEntry().isNull()) return;
    std::vector<EqBands> presets;
    // A preset that is absent or too short in the profile falls back to the built-in one; type t
    // uses table row t - 1.
    for (int t = 1; t <= kEqPresetCount; ++t) presets.push_back(toBands(m_profile.getEq(t), kEqPresets[t - 1]));
    std::vector<CustomEqCurve> curves;
    // The name list decides how many curves there are. A name without ten stored bands becomes a
    // flat curve of zeros.
    const std::vector<std::string> names = m_profile.getCustomEqNames();
    for (size_t i = 0; i < names.size() && i < size_t(kMaxCustomEqCurves); ++i)
        curves.push_back({names[i], toBands(m_profile.getCustomEq(int(i)), EqBands{})});
    m_audio.loadFromProfile(m_profile.getSystemSetStages(), presets, curves);
    refreshLightingPreview();
}

void CTalvaneDE6533Device::saveCurrentProfile()
{
    if (m_profile.getProfilePath().empty() || m_profile.deviceEntry().isNull()) return;
    m_profile.save();
}

void CTalvaneDE6533Device::storeAudio()
{
    m_profile.setSystemSetStages(m_audio.block());
    const auto& curves = m_audio.customCurves();
    std::vector<std::string> names;
    // After a deletion from three curves to two, entries 0 and 1 are rewritten, and the shorter
    // name list makes loadProfileToPage stop at two.
    for (size_t i = 0; i < curves.size(); ++i) {
        names.push_back(curves[i].name);
        m_profile.setCustomEq(int(i), std::vector<int>(curves[i].bands.begin(), curves[i].bands.end()));
    }
    m_profile.setCustomEqNames(names);
    saveCurrentProfile();
}

bool CTalvaneDE6533Device::onDeviceEvent(uint16_t code, bool /*receiverInterface*/)
{
    // False leaves the code to the base class; true marks it as dealt with, so a reported profile
    // switch changes nothing.
    return code != NOTE_RESYNC;  // the base arms the resynchronisation timer for 0x0401
}
