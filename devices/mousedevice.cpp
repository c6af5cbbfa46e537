/*
 * Runs a mouse: it reads the device's information and settings, matches page buttons to device
 * slots, and sends settings, button maps, macros and recoil data. Loading first learns the slot
 * count and button map, then shows the profile, and lastly lets the mouse's own settings replace
 * the lighting and stage. Button edits stay in m_buttons until they are saved to the profile or
 * written, while DPI stages are kept in the profile directly. Writes share transferWrite, which
 * adds checks of the wireless link when the mouse sits behind a receiver.
 */
#include "devices/mousedevice.h"

#include <cstdlib>
#include <cstring>

#include "devicelink/commands.h"
#include "devices/keymapbuild.h"
#include "lighting/lightfiles.h"
#include "macro/macroblob.h"
#include "macro/macrofiles.h"
#include "recoil/shootpattern.h"

// The index is the page position and the three bytes are the default assignment that marks its
// slot, so reordering rows would attach page buttons to other slots.
const std::array<std::array<uint8_t, 3>, kMouseButtonPositions> kMouseReferenceButtons = {{
    {0x10, 0x01, 0x00},
    {0x10, 0x02, 0x00},
    {0x10, 0x04, 0x00},
    {0x10, 0x10, 0x00},
    {0x10, 0x08, 0x00},
    {0x13, 0x01, 0x00},
    {0x13, 0x02, 0x00},
    {0x13, 0x03, 0x00},
    {0xA0, 0x1B, 0x00},
    {0x16, 0x90, 0x01},
    {0x14, 0x78, 0x02},
}};

namespace {
// Step indexes above this one move in 200 cpi steps on the 0x3325 sensor.
constexpr int kSensor3325FineSteps = 48;
}  // namespace

// Two-byte values arrive low byte first: bytes 0x20 and 0x03 at 12 and 13 give a step count of
// 800. The buffer must hold at least 16 bytes.
MouseResolution MouseResolution::fromDeviceInfo(const uint8_t* info)
{
    MouseResolution r;
    r.sensor = uint16_t(info[9] | info[10] << 8);
    r.step = info[11];
    r.stepCount = uint16_t(info[12] | info[13] << 8);
    r.minimum = uint16_t(info[14] | info[15] << 8);
    return r;
}

// With a step of 50 and a minimum of 50, step 48 is 2450 on any sensor, but step 49 is 2650 on the
// 0x3325 and 2500 elsewhere.
int MouseResolution::stepToResolution(int s) const
{
    if (sensor == kSensor3325 && s > kSensor3325FineSteps)
        return step * kSensor3325FineSteps + (s - kSensor3325FineSteps) * 200 + minimum;
    return s * step + minimum;
}

// Values between two steps round down: with step and minimum 50, 149 gives step 1. On the 0x3325,
// 2649 still gives step 48 and 2650 gives 49. A step size of zero gives step 0 in the linear
// range, and a step count of zero means no upper limit is applied.
int MouseResolution::resolutionToStep(int r) const
{
    if (r < minimum) r = minimum;
    int s;
    const int coarseTop = stepToResolution(kSensor3325FineSteps);
    if (sensor == kSensor3325 && r > coarseTop) {
        // The exact inverse of stepToResolution above step 48.
        s = kSensor3325FineSteps + (r - coarseTop) / 200;
    } else {
        s = step ? (r - minimum) / step : 0;
    }
    if (stepCount && s > stepCount) s = stepCount;
    return s < 0 ? 0 : s;
}

// Text without a leading number reads as 0 and so ends at step 0. The limits are applied while the
// value is still a long, so the cast to int cannot change it.
int MouseResolution::resolutionTextToStep(const std::string& text) const
{
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < 0) v = 0;
    if (v > 1000000) v = 1000000;
    return resolutionToStep(int(v));
}

CTalvaneMouseDevice::CTalvaneMouseDevice(std::shared_ptr<HidBackend> backend) : CTalvaneUSBDevice(backend)
{
    m_kind = KIND_MOUSE;
    m_buttonMap.fill(kNoButtonSlot);
}

CTalvaneMouseDevice::~CTalvaneMouseDevice()
{
    // Threads stop here because the members of this class are destroyed before the base class
    // destructor runs.
    stopThreads();
}

// On a cable an open link is enough. Behind a receiver the link can be open while the mouse does
// not answer, so the receiver is asked on each call.
bool CTalvaneMouseDevice::reachable()
{
    if (!m_commandLink.isOpen()) return false;
    return !m_commandLink.receiverMode() || QueryReceiverLink(m_commandLink);
}

bool CTalvaneMouseDevice::isReceiverLinkUp()
{
    if (!m_commandLink.receiverMode()) return true;
    return QueryReceiverLink(m_commandLink);
}

void CTalvaneMouseDevice::loadFromDevice()
{
    m_loadFailures.clear();
    const bool canReach = reachable();
    if (!canReach) noteRead("device", 0, m_commandLink.isOpen() ? LINK_RECEIVER_ONLY : LINK_NO_REPLY);
    if (canReach) {
        BeginTransfer(m_commandLink);
        uint8_t info[kDeviceInfoSize];
        bool ok = noteRead("device information", CMD_READ_DEVICE_INFO, ReadDeviceInfo(m_commandLink, info)) == LINK_OK;
        // The reads go into local copies and reach the members only when all have succeeded, so a
        // failed load keeps the earlier slot count and button map.
        std::array<uint8_t, 512> map = m_defaultMap;
        if (ok) {
            // The map buffer has 512 bytes, so 170 slots (510 bytes) fit and 171 (513 bytes) are
            // refused before the map is read.
            ok = info[5] * 3 <= 512 && m_commandLink.setKeyMapLength(uint16_t(info[5] * 3));
            if (!ok) noteRead("device information (button count)", CMD_READ_DEVICE_INFO, 0);
            if (ok)
                ok = noteRead("default button map", CMD_READ_DEFAULT_KEY_MAP,
                              ReadDefaultKeyMap(m_commandLink, map.data())) == LINK_OK;
        }
        EndTransfer(m_commandLink);
        if (ok) {
            std::memcpy(m_deviceInfo.data(), info, kDeviceInfoSize);
            m_slotCount = info[5];
            m_defaultMap = map;
            m_buttonMap.fill(kNoButtonSlot);
            for (int j = 0; j < kMouseButtonPositions; ++j) {
                const auto& ref = kMouseReferenceButtons[size_t(j)];
                // The first matching slot wins if the default map repeats an assignment. The
                // second limit keeps a real slot number from equalling the marker for no slot.
                for (int k = 0; k < m_slotCount && k < kNoButtonSlot; ++k) {
                    const uint8_t* e = m_defaultMap.data() + 3 * k;
                    if (e[0] == ref[0] && e[1] == ref[1] && e[2] == ref[2]) {
                        m_buttonMap[size_t(j)] = uint8_t(k);
                        break;
                    }
                }
            }
            if (m_view) {
                const MouseResolution res = resolution();
                for (int i = 0; i < kMouseStageCount; ++i) {
                    m_view->setRange("DPI_slider_" + std::to_string(i), 0, res.stepCount);
                    m_view->setRange("DPI_edit_" + std::to_string(i), 0, res.stepCount * res.step);
                }
            }
        }
    }
    // The profile is shown even when the mouse cannot be reached. It has to come before
    // readSettings, which replaces the profile's lighting and stage with those the mouse reports.
    loadProfileToPage();
    if (canReach) noteRead("settings", CMD_READ_SETTINGS, readSettings() == 1 ? LINK_OK : LINK_NO_REPLY);
    refreshPage();
    startLightingThread();
}

void CTalvaneMouseDevice::resyncFromDevice()
{
    readSettings();
    refreshPage();
}

// The first byte names the active profile, which selects the block: profile 2 is read at twice the
// stride. Members holding settings change only after both reads succeed. The decoded lighting is
// also saved to a loaded profile, so a read can alter the profile file.
int CTalvaneMouseDevice::readSettings()
{
    m_commandLink.previewPaused = false;
    if (!reachable()) return 0;
    uint8_t active = 0;
    if (ReadSettings(m_commandLink, 0, &active, 1) != LINK_OK) return 0;
    uint8_t block[kMouseSettingsReadSize] = {};
    if (ReadSettings(m_commandLink, uint16_t(active * kMouseSettingsStride), block, kMouseSettingsReadSize) != LINK_OK)
        return 0;
    m_activeProfile = active;
    LightSetting light = lightingRecord();
    uint8_t stage = 0;
    m_settings = decodeMouseSettings(block, effectTable(), light, stage);
    m_secondSelector = stage;
    setLightingRecordValue(light);
    if (!m_profile.getProfilePath().empty()) {
        m_profile.setLightInfo(light);
        m_profile.save();
    }
    return 1;
}

int CTalvaneMouseDevice::transferWrite(const std::function<int()>& write)
{
    if (!m_commandLink.receiverMode()) return CTalvaneUSBDevice::transferWrite(write);
    // Through the receiver every frame of the transfer waits for the mouse to answer.
    if (!reachable()) return m_lastResult = 0;
    int result = BeginTransfer(m_commandLink);
    if (result == LINK_OK) result = QueryReceiverLink(m_commandLink) ? write() : 0;
    // The transfer is closed even when beginning or writing failed, provided the mouse still
    // answers. The first failure is the one returned; the closing result counts only if everything
    // before it worked.
    const int end = QueryReceiverLink(m_commandLink) ? EndTransfer(m_commandLink) : 0;
    if (result == LINK_OK) result = end;
    return m_lastResult = result;
}

// The lighting comes from the device record but stages, report rate and corrections come from the
// profile, so edits must reach the profile before this call. Only profiles 0 to 2 are accepted,
// and each has its own stride in the device's settings.
int CTalvaneMouseDevice::writeSettings(int profile, int activeProfile, int flag, int screenWidth, int screenHeight)
{
    if (profile < 0 || profile > 2) return m_lastResult = LINK_BAD_PROFILE;
    MouseSettingsInput in;
    in.light = lightingRecord();
    in.stages = m_profile.getDpiStages();
    in.activeStage = uint8_t(m_profile.getActiveDpiStage());
    in.reportRate = uint8_t(m_profile.getMouseSystem().reportRateStage);
    in.corrections = m_profile.getCorrectInfo();
    auto block = encodeMouseSettings(in, effectTable(), uint8_t(activeProfile), uint8_t(flag), uint16_t(screenWidth),
                                     uint16_t(screenHeight));
    return transferWrite([&] {
        return WriteSettings(m_commandLink, uint16_t(profile * kMouseSettingsStride), block.data(),
                             kMouseSettingsWriteSize);
    });
}

// The walk is run only for the macro numbers it notes, and the assignments are dropped. Buttons
// without a slot are skipped, so a macro played only by them is not listed.
std::vector<int> CTalvaneMouseDevice::getMacroList()
{
    CMacroKeyWalk macros(int(readMacroList(m_dataFolder).size()));
    for (int i = 0; i < kMouseButtonPositions && size_t(i) < m_buttons.size(); ++i)
        if (m_buttonMap[size_t(i)] != kNoButtonSlot) macros.assignmentFor(m_buttons[size_t(i)]);
    return macros.macros();
}

int CTalvaneMouseDevice::writeKeyMap(int profile, const std::vector<KeyEntry>& buttons)
{
    // The slots are refreshed before the count is tested; a count of zero then means there is
    // nothing to write and is reported as done.
    if (!reachable() || !refreshKeySlots()) return m_lastResult = 0;
    if (m_slotCount == 0) return m_lastResult = 1;
    // Starting from the default map leaves slots that no page button uses with their default
    // assignment.
    std::array<uint8_t, 512> map = m_defaultMap;
    CMacroKeyWalk macros(int(readMacroList(m_dataFolder).size()));
    for (int i = 0; i < kMouseButtonPositions && size_t(i) < buttons.size(); ++i) {
        const int slot = m_buttonMap[size_t(i)];
        if (slot == kNoButtonSlot || slot >= m_slotCount) continue;
        putAssignment(map.data(), slot, macros.assignmentFor(buttons[size_t(i)]));
    }
    return transferWrite([&] { return WriteKeyMap(m_commandLink, profile, map.data()); });
}

int CTalvaneMouseDevice::writeMacros(const std::vector<int>& macros)
{
    return sendMacroBlob(macros);
}

int CTalvaneMouseDevice::writeRecoilPatterns(const std::filesystem::path& folder, const TransferProgress& progress)
{
    auto blob = buildRecoilBlob(folder.empty() ? m_dataFolder : folder);
    // No data could be built, which is told apart from a link result by -1. Nothing has been sent
    // at this point.
    if (!blob) return m_lastResult = -1;
    return transferWrite(
        [&] { return WriteRecoilData(m_commandLink, blob->data(), uint16_t(blob->size()), progress); });
}

int CTalvaneMouseDevice::sendLightFrame()
{
    return CTalvaneUSBDevice::sendLightFrame();
}

void CTalvaneMouseDevice::showStage(int stage, int stepIndex)
{
    if (!m_view || stage < 0 || stage >= kMouseStageCount) return;
    const std::string n = std::to_string(stage);
    const bool active = stage == activeStage();
    m_view->setValue("DPI_slider_" + n, stepIndex);
    m_view->setText("DPI_edit_" + n, std::to_string(stepToResolution(stepIndex)));
    m_view->setThumbImage("DPI_slider_" + n, active ? "Control/SliderBar1_Thumb.png" : "Control/SliderBar2_Thumb.png");
    // The active stage cannot be switched off by the user, so its enable box is locked while the
    // others stay open.
    m_view->setEnabled("DPI_enable_check_" + n, !active);
    m_view->setSelected("DPI_select_check_" + n, active);
}

std::vector<DpiStage> CTalvaneMouseDevice::stages()
{
    std::vector<DpiStage> list = m_profile.getDpiStages();
    // Callers index all the stages without checking, so a short list is filled up with default
    // entries and a long one is cut.
    list.resize(kMouseStageCount);
    return list;
}

// An active stage outside the range becomes 0. The profile and the page change, but nothing is
// saved or sent here.
void CTalvaneMouseDevice::setStages(const std::vector<DpiStage>& list, int activeStage)
{
    std::vector<DpiStage> five = list;
    five.resize(kMouseStageCount);
    if (activeStage < 0 || activeStage >= kMouseStageCount) activeStage = 0;
    m_profile.setDpiStages(five);
    m_profile.setActiveDpiStage(activeStage);
    m_secondSelector = activeStage;
    showStages();
}

void CTalvaneMouseDevice::showStages()
{
    const std::vector<DpiStage> list = stages();
    for (int i = 0; i < kMouseStageCount; ++i) {
        showStage(i, list[size_t(i)].dpiX);
        if (m_view) {
            const std::string n = std::to_string(i);
            // The active stage is shown as enabled even if its own flag is 0.
            m_view->setSelected("DPI_enable_check_" + n, list[size_t(i)].active != 0 || i == activeStage());
            // The top byte makes the colour opaque: red 255, green 128, blue 0 becomes 0xFFFF8000.
            m_view->setColour("DPI_color_option_" + n, 0xFF000000u | uint32_t(list[size_t(i)].red) << 16 |
                                                           uint32_t(list[size_t(i)].green) << 8 | list[size_t(i)].blue);
        }
    }
}

void CTalvaneMouseDevice::loadProfile(const std::filesystem::path& path)
{
    loadProfileData(m_profile, path);
    loadProfileToPage();
}

void CTalvaneMouseDevice::refreshLightingPreview()
{
    if (m_profile.deviceEntry().isNull()) return;
    // The profile overrides the device record here, so a new record that was not put into the
    // profile first is lost.
    setLightingRecordValue(m_profile.getLightInfo());
    m_profile.loadLightConfiguration(m_profile.getLightConfigPath());
    setLightingLists({}, m_profile.getLightList(), m_profile.getLedEffectList());
    if (m_lightingThread) m_lightingThread->resetPreview();
    showLightingOnPage();
}

void CTalvaneMouseDevice::loadProfileToPage()
{
    if (m_profile.deviceEntry().isNull()) return;
    m_buttons = m_profile.getKeyList();
    refreshLightingPreview();
    // The page shows the profile's current stage (the one its settings block sends).
    m_profile.getDpiStages();
    const int active = m_profile.getActiveDpiStage();
    m_secondSelector = active >= 0 && active < kMouseStageCount ? active : 0;
    showStages();
    relabelKeys(false);
}

bool CTalvaneMouseDevice::setKeyEntry(int position, const KeyEntry& entry, bool fnLayer)
{
    if (fnLayer || position < 0 || size_t(position) >= m_buttons.size()) return false;
    m_buttons[size_t(position)] = entry;
    // The key index is taken from the button's default, whatever the given entry carries, so the
    // record stays tied to its own button. The change lives in memory until saveKeyEntries.
    m_buttons[size_t(position)].current.keyIndex = m_buttons[size_t(position)].defaultAssignment.keyIndex;
    return true;
}

void CTalvaneMouseDevice::saveKeyEntries(bool /*fnLayer*/)
{
    m_profile.setKeyList(m_buttons);
    saveCurrentProfile();
}

void CTalvaneMouseDevice::saveCurrentProfile()
{
    // Without a path there is no file to write, and the call does nothing.
    if (!m_profile.getProfilePath().empty()) m_profile.save();
}

bool CTalvaneMouseDevice::onDeviceEvent(uint16_t code, bool /*receiverInterface*/)
{
    if (code == NOTE_RESYNC) {
        // The event only arms a timer, so no settings are read inside the event handler itself.
        if (m_host) m_host->armTimer(TIMER_RESYNC, 50);
        return true;
    }
    if (code == NOTE_BUTTON) {
        if (m_lightingThread) m_lightingThread->onButtonEvent();
        return true;
    }
    return false;
}
