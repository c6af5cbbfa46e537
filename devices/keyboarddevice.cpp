/*
 * Moves a keyboard's configuration between the device, the in-memory records and the profile. A
 * load reads the device information first, because its slot count sizes the key map transfers,
 * then the maps, from which the position tables are built. The map writers, the key events and the
 * light frames translate key positions through these tables. Settings are decoded from a cached
 * block, and the same block is handed to the encoder for a write. The lighting thread runs beside
 * the other callers, so the tables are replaced under m_stateLock and the LED records are changed
 * under m_ledLock.
 */
#include "devices/keyboarddevice.h"

#include "lighting/lightfiles.h"

#include <algorithm>
#include <cstring>

#include "devicelink/commands.h"
#include "devices/keymapbuild.h"
#include "lighting/lightfiles.h"
#include "macro/macroblob.h"
#include "macro/macrofiles.h"
#include "platform/debugout.h"
#include "profiles/jsonfile.h"

namespace {
// Highest LED number a 512-byte frame can hold (3 bytes each).
constexpr int kMaxFrameLed = kKeyMapBufferSize / 3 - 1;
}  // namespace

CTalvaneKeyboardDevice::CTalvaneKeyboardDevice(std::shared_ptr<HidBackend> backend) : CTalvaneUSBDevice(backend)
{
    m_kind = KIND_KEYBOARD;
    // Until a load fills the tables, each position counts as having no slot and no LED, so the map
    // writers, modelHasLed and the frame filler skip it.
    m_maps.keySlot.fill(kNoSlot);
    m_maps.ledNumber.fill(kNoSlot);
    m_fn.fnSlot.fill(kNoSlot);
}

CTalvaneKeyboardDevice::~CTalvaneKeyboardDevice()
{
    // The threads are stopped while this class's members and overrides still exist; a thread left
    // running into the base destructor could call a keyboard part that is already destroyed.
    stopThreads();
}

std::string CTalvaneKeyboardDevice::modelName() const
{
    std::lock_guard lock(m_stateLock);
    return m_model ? m_model->name : std::string();
}

bool CTalvaneKeyboardDevice::modelHasLed(int led) const
{
    std::lock_guard lock(m_stateLock);
    return led >= 0 && led < kKeyPositionCount && m_maps.ledNumber[size_t(led)] != kNoSlot;
}

void CTalvaneKeyboardDevice::setKeyRecords(const std::vector<KeyEntry>& keys)
{
    m_keyList = keys;
}
void CTalvaneKeyboardDevice::setFnKeyRecords(const std::vector<KeyEntry>& keys)
{
    m_fnKeyList = keys;
}
bool CTalvaneKeyboardDevice::setKeyEntry(int position, const KeyEntry& entry, bool fnLayer)
{
    std::vector<KeyEntry>& list = fnLayer ? m_fnKeyList : m_keyList;
    // The lists are indexed by key position. A position outside the list changes nothing, and an
    // accepted entry stays in memory until saveKeyEntries.
    if (position < 0 || size_t(position) >= list.size()) return false;
    list[size_t(position)] = entry;
    // The current assignment takes the key index of the entry's own default assignment, whatever
    // index the caller put there, so both halves of the record name the same key.
    list[size_t(position)].current.keyIndex = list[size_t(position)].defaultAssignment.keyIndex;
    return true;
}

void CTalvaneKeyboardDevice::saveKeyEntries(bool fnLayer)
{
    // Only the named layer's list goes into the profile data; edits of the other layer stay in
    // memory until they are saved with their own flag.
    if (fnLayer)
        m_profile.setFnKeyList(m_fnKeyList);
    else
        m_profile.setKeyList(m_keyList);
    saveCurrentProfile();
}

std::vector<KeyEntry> CTalvaneKeyboardDevice::keyRecords() const
{
    return m_keyList;
}
std::vector<KeyEntry> CTalvaneKeyboardDevice::fnKeyRecords() const
{
    return m_fnKeyList;
}

void CTalvaneKeyboardDevice::setSystemSettings(const KeyboardSystemSettings& s)
{
    std::lock_guard lock(m_stateLock);
    m_system = s;
}

KeyboardSystemSettings CTalvaneKeyboardDevice::systemSettings() const
{
    std::lock_guard lock(m_stateLock);
    return m_system;
}

void CTalvaneKeyboardDevice::changeSystemSettings(const KeyboardSystemSettings& s)
{
    setSystemSettings(s);
    m_profile.setSystemStages(s);
    showSystemSettings();
}

void CTalvaneKeyboardDevice::showSystemSettings()
{
    if (!m_view) return;
    // The record is copied under the lock and the page is called after its release, so no view
    // call runs with m_stateLock held.
    const KeyboardSystemSettings s = systemSettings();
    m_view->showReportRate(s.pollingRate);
    m_view->showRepeatDelay(s.repeatDelay);
    m_view->showRepeatRate(s.repeat);
    m_view->showWinLock(s.winFlag != 0);
    m_view->showWFlag(s.wFlag != 0);
    m_view->showSixKeyFlag(s.key6Flag != 0);
}

std::string CTalvaneKeyboardDevice::profileDeviceName() const
{
    std::string name = modelName();
    if (name.empty()) name = keyboardModelName(defaultKeyboardModel(m_record.productId));
    return name;
}

bool CTalvaneKeyboardDevice::buildKeyLayout(int modelIndex)
{
    if (!m_view) return false;
    m_view->selectTab("keyboard_device_key_layout", modelIndex);
    auto names = m_view->keyButtonsIn("keyboard_device_key_light_" + std::to_string(modelIndex));
    if (!names) return false;  // the previous key panel stays
    bindKeyControls(*names, true);
    for (const std::string& led : m_ledControls)
        if (!led.empty()) m_view->setColour(led, packColour(0xFF, 0, 0, 0));
    // Set only once the controls are bound, so a first attempt that fails for want of a view or
    // panel leaves buildFallbackKeyLayout free to try.
    m_keyLayoutBuilt = true;
    return true;
}

void CTalvaneKeyboardDevice::buildFallbackKeyLayout()
{
    if (!m_keyLayoutBuilt && m_fallbackLayout >= 0) buildKeyLayout(m_fallbackLayout);
}

void CTalvaneKeyboardDevice::identifyAndBuildPage()
{
    HidInterface& iface =
        m_commandLink.receiverMode() ? m_commandLink.receiverInterface() : m_commandLink.wiredInterface();
    HidAttributes attr = iface.attributes();
    m_hidVersion = attr.versionNumber;
    uint16_t product = m_record.productId ? m_record.productId : attr.productId;
    // Byte 7 of the device information takes part in the identification, so this must follow the
    // information read. If that read failed, the byte is the one kept from before.
    auto found = identifyModel(product, m_hidVersion, m_deviceInfo[7]);
    if (!found) {  // unknown model: the page keeps its layout, else shows the product's usual one
        buildFallbackKeyLayout();
        return;
    }
    {
        std::lock_guard lock(m_stateLock);
        m_model = found;
    }
    setCurrentKeyboardModelName(found->name);
    buildKeyLayout(found->index);
}

void CTalvaneKeyboardDevice::loadFromDevice()
{
    m_loadFailures.clear();
    if (!m_commandLink.isOpen()) {
        noteRead("device", 0, LINK_NO_REPLY);
        buildFallbackKeyLayout();
        return;
    }
    // While this flag is set refreshPowerStatus returns at once and puts no status query between
    // the map reads. Both ways out below have to clear it and close the transfer.
    m_transferring = true;
    BeginTransfer(m_commandLink);
    uint8_t info[kDeviceInfoSize];
    std::memcpy(info, m_deviceInfo.data(), kDeviceInfoSize);
    if (noteRead("device information", CMD_READ_DEVICE_INFO, ReadDeviceInfo(m_commandLink, info)) == LINK_OK)
        std::memcpy(m_deviceInfo.data(), info, kDeviceInfoSize);
    const int slots = m_deviceInfo[5];
    // Each slot takes three bytes of a 512-byte map: 170 slots need 510 and pass, 171 need 513 and
    // are refused before a map is read. A refused count leaves m_slotCount and the tables as they
    // were.
    if (slots * 3 > kKeyMapBufferSize || !m_commandLink.setKeyMapLength(uint16_t(slots * 3))) {
        noteRead("device information (key count)", CMD_READ_DEVICE_INFO, 0);
        EndTransfer(m_commandLink);
        m_transferring = false;
        buildFallbackKeyLayout();
        return;
    }
    m_slotCount = slots;
    identifyAndBuildPage();

    // Each read goes into a copy so that a failed one leaves the previous contents in place.
    auto readInto = [&](KeyMapBuffer& target, const char* what, uint8_t command, auto&& read) {
        KeyMapBuffer copy = target;
        if (noteRead(what, command, read(copy.data())) == LINK_OK) target = copy;
    };
    readInto(m_defaultKeyMap, "default key map", CMD_READ_DEFAULT_KEY_MAP,
             [&](uint8_t* b) { return ReadDefaultKeyMap(m_commandLink, b); });
    static const char* const kKeyMapNames[3] = {"key map 0", "key map 1", "key map 2"};
    for (int p = 0; p < 3; ++p)
        readInto(m_keyMaps[size_t(p)], kKeyMapNames[p], CMD_READ_KEY_MAP,
                 [&](uint8_t* b) { return ReadKeyMap(m_commandLink, p, b); });
    readInto(m_ledTable, "LED index table", CMD_READ_LED_INDEX_TABLE,
             [&](uint8_t* b) { return ReadLedIndexTable(m_commandLink, b); });
    readInto(m_defaultFnMap, "default Fn map", CMD_READ_DEFAULT_FN_MAP,
             [&](uint8_t* b) { return ReadDefaultFnMap(m_commandLink, b); });
    // Bytes 1 and 4 are the first code bytes of slots 0 and 1, as an entry is type, code1, code2.
    // Either one holding 0x1F disables the first key's button on the page. After a failed read the
    // previous map decides.
    const bool firstKeyOff = m_defaultFnMap[1] == 0x1F || m_defaultFnMap[4] == 0x1F;
    if (m_view) {
        std::string first = keyControlName(0);
        if (!first.empty()) m_view->setEnabled(first, !firstKeyOff);
    }
    readInto(m_fnMap0, "Fn map 0", CMD_READ_FN_MAP, [&](uint8_t* b) { return ReadFnMap(m_commandLink, 0, b); });
    EndTransfer(m_commandLink);
    m_transferring = false;

    // Both tables are built in locals and swapped in under one lock, so a reader holding the lock
    // gets maps and Fn data of the same load.
    KeyPositionMaps maps = buildKeyPositionMaps(m_defaultKeyMap.data(), m_slotCount, m_ledTable.data());
    FnLayerData fn = buildFnLayerData(maps, m_defaultFnMap.data(), m_slotCount);
    {
        std::lock_guard lock(m_stateLock);
        m_maps = maps;
        m_fn = fn;
    }
    ++m_lightingRevision;
    // The profile gets its key tables before readSettings, because onSettingsRead saves the
    // profile at the end of that read.
    onDeviceDataRead();

    readSettings();
    // readSettings returns 1 whatever happened, so the link result for the failure list comes from
    // m_lastSettingsRead.
    noteRead("settings", CMD_READ_SETTINGS, m_lastSettingsRead);
    refreshPage();
    startLightingThread();
}

void CTalvaneKeyboardDevice::resyncFromDevice()
{
    // The exchange reads and clears the flag in one step, so a rebuild request that arrives during
    // the work stays set for the next resync. The profile is loaded first so that the settings
    // read afterwards are applied over it.
    if (m_rebuildPending.exchange(false)) loadProfileToPage();
    readSettings();
    refreshPage();
}

int CTalvaneKeyboardDevice::readSettings(int* activeProfile)
{
    const LightSetting before = lightingRecord();
    if (m_commandLink.isOpen()) {
        uint8_t active = uint8_t(m_activeProfile.load());
        if (ReadSettings(m_commandLink, 0, &active, 1) == LINK_OK) m_activeProfile = active;
        KeyboardSettingsBlock block = m_settingsCache;
        // The active profile number picks the block: profile 2 is read at twice the stride. When
        // this read fails the cache keeps its bytes, and the decoding below works on the previous
        // block.
        const int read = ReadSettings(m_commandLink, uint16_t(m_activeProfile.load() * kKeyboardSettingsStride),
                                      block.data(), kKeyboardSettingsSize);
        m_lastSettingsRead = read;
        if (read == LINK_OK) m_settingsCache = block;
        // Both records start from their current values, so a field that the decoding does not set
        // survives the read.
        LightSetting light = before;
        KeyboardSystemSettings system = systemSettings();
        decodeKeyboardSettings(m_settingsCache, effectTable(), light, system);
        setSystemSettings(system);
        setLightingRecordValue(light);
        // The preview restarts when the mode has changed, and after each read in effect 21, even
        // with the mode unchanged.
        if ((light.mode != before.mode || light.mode == 21) && m_lightingThread) m_lightingThread->resetPreview();
        onSettingsRead();
        // The page shows what the keyboard holds now (it may have changed while it was away).
        showSystemSettings();
    }
    if (activeProfile) *activeProfile = m_activeProfile.load();
    return 1;
}

int CTalvaneKeyboardDevice::writeSettings(int profile, int activeProfile)
{
    if (profile < 0 || profile > 2) return m_lastResult = LINK_BAD_PROFILE;
    // The cache is an input here and is not changed by the write; it takes the new bytes with the
    // next successful settings read.
    KeyboardSettingsBlock block = encodeKeyboardSettings(m_settingsCache, lightingRecord(), systemSettings(),
                                                         effectTable(), uint8_t(activeProfile));
    return transferWrite([&] {
        return WriteSettings(m_commandLink, uint16_t(profile * kKeyboardSettingsStride), block.data(),
                             kKeyboardSettingsSize);
    });
}

std::vector<int> CTalvaneKeyboardDevice::getMacroList()
{
    // The walks of writeKeyMap and writeFnMap: the macros the two maps will name.
    CMacroKeyWalk macros(int(readMacroList(m_dataFolder).size()));
    for (const std::vector<KeyEntry>* list : {&m_keyList, &m_fnKeyList})
        for (int i = 0; i < kKeyPositionCount && size_t(i) < list->size(); ++i)
            if (m_maps.keySlot[size_t(i)] != kNoSlot) macros.assignmentFor((*list)[size_t(i)]);
    return macros.macros();
}

int CTalvaneKeyboardDevice::writeKeyMap(int profile, const std::vector<KeyEntry>& keys)
{
    // The early exits set m_lastResult as well, so it does not keep the outcome of an earlier
    // transfer.
    if (!m_commandLink.isOpen() || !refreshKeySlots()) return m_lastResult = 0;
    if (m_slotCount == 0) return m_lastResult = 1;  // no key slots: nothing to transfer

    // The map starts as the copy held for this profile, or as the default map for a number outside
    // 0 to 2, so a slot that no list entry reaches keeps its bytes.
    KeyMapBuffer map = (profile >= 0 && profile <= 2) ? m_keyMaps[size_t(profile)] : m_defaultKeyMap;
    CMacroKeyWalk macros(int(readMacroList(m_dataFolder).size()));
    const bool repeatKey = modelName() == "Wren-WK";
    for (int i = 0; i < kKeyPositionCount && size_t(i) < keys.size(); ++i) {
        const int slot = m_maps.keySlot[size_t(i)];
        if (slot == kNoSlot || slot >= m_slotCount) continue;
        const KeyAssignment a = macros.assignmentFor(keys[size_t(i)]);
        putAssignment(map.data(), slot, a);
        // On this model one key position feeds a second slot too, and both must carry the same
        // assignment.
        if (repeatKey && i == kRepeatedKeyPosition) putAssignment(map.data(), kRepeatedKeySlot, a);
    }
    int result = transferWrite([&] { return WriteKeyMap(m_commandLink, profile, map.data()); });
    // The held copy changes only after success. Otherwise the next write would start from contents
    // the keyboard did not take.
    if (result == LINK_OK && profile >= 0 && profile <= 2) m_keyMaps[size_t(profile)] = map;
    return result;
}

int CTalvaneKeyboardDevice::writeFnMap(int profile, const std::vector<KeyEntry>& fnKeys)
{
    if (!m_commandLink.isOpen() || !refreshKeySlots()) return m_lastResult = 0;
    if (m_slotCount == 0) return m_lastResult = 1;

    // Every profile's Fn map starts from the default map, not from the Fn map last read, so slots
    // that are not reassigned return to their defaults.
    KeyMapBuffer map = m_defaultFnMap;
    std::vector<KeyEntry> records = fnKeys;
    CMacroKeyWalk macros(int(readMacroList(m_dataFolder).size()));
    for (int i = 0; i < kKeyPositionCount && size_t(i) < records.size(); ++i) {
        const int slot = m_maps.keySlot[size_t(i)];
        if (slot == kNoSlot || slot >= m_slotCount) continue;
        KeyEntry& rec = records[size_t(i)];
        const bool fnCapable = m_fn.fnSlot[size_t(i)] != kNoSlot;
        // Here the data flows from the map into the record: for slot 4, bytes 12, 13 and 14 become
        // type, code1 and code2, and the map is left alone. The selected Fn key is exempt and is
        // written from its record even when unchanged.
        if (fnCapable && i != m_selectedFnKey && rec.current == rec.defaultAssignment) {
            // An unchanged Fn function keeps what the keyboard has as its default.
            rec.current.type = map[size_t(3 * slot)];
            rec.current.code1 = map[size_t(3 * slot + 1)];
            rec.current.code2 = map[size_t(3 * slot + 2)];
        } else {
            putAssignment(map.data(), slot, macros.assignmentFor(rec));
        }
    }
    // This has to happen before saveKeyEntries, which writeKeyAssignments calls after the write,
    // so that the profile stores the adjusted records.
    m_fnKeyList = records;  // the records now hold what the keyboard has
    return transferWrite([&] { return WriteFnMap(m_commandLink, profile, map.data()); });
}

int CTalvaneKeyboardDevice::writeMacros(const std::vector<int>& macros)
{
    return sendMacroBlob(macros);
}

int CTalvaneKeyboardDevice::writeCustomColours(bool scaleByAlpha)
{
    const LightSetting light = lightingRecord();
    if (light.mode != 21) return 0;
    std::vector<int> corrected;
    {
        std::lock_guard lock(m_stateLock);
        // The name is read from m_model because modelName() takes the same lock. The frame is
        // filled after this block for the same reason.
        corrected = applyCustomColourLedCorrections(m_maps.ledNumber, m_record.productId, m_hidVersion,
                                                    m_model ? m_model->name : std::string());
    }
    uint8_t frame[kKeyMapBufferSize] = {};
    fillFrameByLedNumber(frame, &corrected, scaleByAlpha);
    if (!m_commandLink.isOpen() || lightFrameBackoff()) return 0;
    int r = WriteCustomLighting(m_commandLink, light.customGroup, frame, uint16_t(m_slotCount * 3));
    noteLightFrameResult(r);
    return r;
}

bool CTalvaneKeyboardDevice::streamsLightFrames() const
{
    // The keyboard runs its own effects; only effects 29 and 30 are sent from the host.
    const int mode = lightingRecord().mode;
    return m_softwareLighting && (mode == 29 || mode == 30);
}

void CTalvaneKeyboardDevice::recolourPreview()
{
    recolourLedControls(m_keyFunctionMode != 1 || modelHasNoKeyPreview(modelName()));
}

int CTalvaneKeyboardDevice::sendLightFrame()
{
    if (!m_softwareLighting) return 0;
    const LightSetting light = lightingRecord();
    if (m_commandLink.receiverMode() || !m_commandLink.isOpen() || (light.mode != 29 && light.mode != 30) ||
        lightFrameBackoff())
        return 0;
    uint8_t frame[kKeyMapBufferSize] = {};
    fillFrameByLedNumber(frame, nullptr);
    // A slot count accepted by the load is at most 170, so the length is at most 510 and stays
    // inside the frame.
    const size_t length = size_t(m_slotCount * 3);
    // An unchanged frame counts as a success without a transfer, so the caller cannot tell it from
    // one that was sent.
    if (frameAlreadySent(frame, length)) return LINK_OK;
    return noteFrameSent(frame, length, WriteLightFrame(m_commandLink, frame, uint16_t(length)));
}

void CTalvaneKeyboardDevice::refreshPowerStatus()
{
    if (!m_commandLink.isOpen() || m_transferring || !QueryReceiverLink(m_commandLink)) return;
    uint8_t status[6] = {};
    if (ReadStatus(m_commandLink, 0, status, 6) != LINK_OK) return;
    // Byte 3 is replaced by the kind of link, 1 in receiver mode and 0 otherwise, before the page
    // sees the status.
    status[3] = m_commandLink.receiverMode() ? 1 : 0;
    if (m_view) m_view->showPowerStatus(status);
    if (m_host) m_host->sendMessage(MSG_POWER_STATUS, status[4], 0);
}

bool CTalvaneKeyboardDevice::isReceiverLinkUp()
{
    if (!m_commandLink.receiverMode()) return true;
    return QueryReceiverLink(m_commandLink);
}

int CTalvaneKeyboardDevice::readFnMap(int profile, KeyMapBuffer& out)
{
    if (!m_commandLink.isOpen()) return 0;
    return ReadFnMap(m_commandLink, profile, out.data());
}

bool CTalvaneKeyboardDevice::onDeviceEvent(uint16_t code, bool receiverInterface)
{
    if (code == NOTE_RESYNC || code == NOTE_RESYNC_REBUILD) {
        // The flag is set before the timer is armed and stays until resyncFromDevice takes it, so
        // a plain resync notice that follows does not cancel the rebuild. No device read is made
        // here.
        if (code == NOTE_RESYNC_REBUILD) m_rebuildPending = true;
        if (m_host) m_host->armTimer(TIMER_RESYNC, 50);
        return true;
    }
    const int high = code >> 8;
    // The high byte is the kind of key event and the low byte the key slot: 0x0512 is kind 5 on
    // slot 18, passed on as 1, while 0x0612 is passed on as 2. The same events from the receiver
    // interface are consumed without effect.
    if (high == 0x05 || high == 0x06) {
        if (receiverInterface) return true;
        const int slot = code & 0xFF;
        int position = -1;
        {
            std::lock_guard lock(m_stateLock);
            for (int i = 0; i < kKeyPositionCount && position < 0; ++i)
                if (m_maps.keySlot[size_t(i)] == slot) position = i;
        }
        if (position >= 0 && m_lightingThread) m_lightingThread->onKeyEvent(position, high == 0x05 ? 1 : 2);
        return true;
    }
    return false;
}

void CTalvaneKeyboardDevice::onDeviceDataRead()
{
    if (!m_mergeDeviceKeys) return;
    std::vector<uint8_t> rows(m_maps.keySlot.begin(), m_maps.keySlot.end());
    m_profile.setKeyRowMap(rows);
    m_profile.setFnKeyPositions(m_fn.fnPositions);
    m_profile.setFnKeyTable(m_fnMap0);
    const int slot = m_selectedSlot < 0 || m_selectedSlot > 2 ? 0 : m_selectedSlot;
    m_profile.setCurrentKeyTable(m_keyMaps[size_t(slot)], slot);
    // The default table goes along only with slot 0; with slot 1 or 2 selected the profile is
    // given just that slot's table.
    if (slot == 0) m_profile.setDefaultKeyTable(m_defaultKeyMap);
}

void CTalvaneKeyboardDevice::onSettingsRead()
{
    if (m_profile.getProfilePath().empty()) return;
    LightSetting light = lightingRecord();
    // The profile keeps what the keyboard does not store.
    LightSetting stored = m_profile.getLightInfo();
    light.oldMode = stored.oldMode;
    m_profile.setLightInfo(light);
    // The profile's record is the base and only the three flags come from the keyboard, so the
    // profile's polling rate and repeat values replace those just decoded. readSettings calls this
    // before it shows the settings, so the page gets the merged record.
    KeyboardSystemSettings system = m_profile.getSystemStages();
    KeyboardSystemSettings read = systemSettings();
    system.wFlag = read.wFlag;
    system.key6Flag = read.key6Flag;
    system.winFlag = read.winFlag;
    system.layerIndex = 0;
    m_profile.setSystemStages(system);
    setSystemSettings(system);
    m_profile.save();
}

void CTalvaneKeyboardDevice::loadProfile(const std::filesystem::path& path)
{
    loadProfileData(m_profile, path);
    loadProfileToPage();
}

void CTalvaneKeyboardDevice::loadProfileToPage()
{
    // The records are replaced by the profile's, so key edits that were not stored in it are
    // dropped.
    setKeyRecords(m_profile.getKeyList());
    setFnKeyRecords(m_profile.getFnKeyList());
    setSystemSettings(m_profile.getSystemStages());
    setLightPanelState(m_profile.getAudioLightInfo());
    refreshLightingPreview();
    showSystemSettings();
    relabelKeys(m_fnLayerEdited);
}

void CTalvaneKeyboardDevice::saveCurrentProfile()
{
    if (!m_profile.getProfilePath().empty()) m_profile.save();
}

std::string CTalvaneKeyboardDevice::getProfileName()
{
    const Json::Value doc = readJsonFile(m_profile.getProfilePath());
    // The document is const, so a missing "profilename" reads as null without being added, and
    // gives an empty name like a value that is not a string.
    return doc.isObject() && doc["profilename"].isString() ? doc["profilename"].asString() : std::string();
}

void CTalvaneKeyboardDevice::refreshLightingPreview()
{
    // The group the keyboard is sent (settings byte 25) is "LightInfo"."CustomGroup"; the preview
    // shows that group's colours too, so what is seen is what the keyboard shows.
    const LightSetting light = m_profile.getLightInfo();
    setLightingRecordValue(light);
    m_profile.loadLightConfiguration(m_profile.getLightConfigPath());
    setLightingLists(m_profile.getCustomLightColors(light.customGroup, ledCount()), m_profile.getLightList(),
                     m_profile.getLedEffectList());
    // The preview restarts only after the record and all the lists are replaced, so it begins with
    // the new profile's values.
    if (m_lightingThread) m_lightingThread->resetPreview();
    showLightingOnPage();
}

void CTalvaneKeyboardDevice::storeLightingInProfile(const LightSetting& light)
{
    m_profile.setLightInfo(light);
    m_profile.setCustomLightGroup(light.customGroup);
}

void CTalvaneKeyboardDevice::selectCustomGroup(int group)
{
    // The group is kept in one byte, and 256 would wrap to group 0. Selecting sends nothing and
    // leaves the LED records alone; reloadCustomColours does both for the new group.
    if (group < 0 || group > 255) return;
    LightSetting light = lightingRecord();
    light.customGroup = uint8_t(group);
    setLightingRecordValue(light);
    storeLightingInProfile(light);
    saveCurrentProfile();
}

int CTalvaneKeyboardDevice::reloadCustomColours()
{
    const int group = lightingRecord().customGroup;
    const std::vector<CustomColour> colours = m_profile.getCustomLightColors(group, ledCount());
    setLightingLists(colours, lightList(), effectSteps());
    {
        // The lock ends with this block because the write that follows fills its frame under the
        // same lock.
        std::lock_guard lock(m_ledLock);
        for (size_t i = 0; i < colours.size() && i < m_leds.size(); ++i) m_leds[i] = customColourToLed(colours[i]);
    }
    return writeCustomColours();
}

int CTalvaneKeyboardDevice::storeAndSendCustomColours(std::vector<CustomColour> colours, bool scaleByAlpha)
{
    const int group = lightingRecord().customGroup;
    // Missing entries become 0, transparent black, and surplus ones are cut. A negative LED count
    // is taken as 0, since its conversion to size_t would ask for a huge list.
    colours.resize(size_t(std::max(0, ledCount())), 0);
    m_profile.setCustomLightColors(colours, group);
    // Saving comes before sending, so the colours are kept even when the write returns 0 because
    // of another effect or a closed link.
    saveCurrentProfile();
    setLightingLists(colours, lightList(), effectSteps());
    {
        std::lock_guard lock(m_ledLock);
        for (size_t i = 0; i < colours.size() && i < m_leds.size(); ++i) m_leds[i] = customColourToLed(colours[i]);
    }
    if (m_lightingThread) m_lightingThread->resetPreview();
    return writeCustomColours(scaleByAlpha);
}

namespace {
// A painted colour is opaque: a group that was never painted holds transparent black, and the
// keyboard is sent each colour scaled by its alpha.
CustomColour paintedColour(uint32_t rgb)
{
    // The bytes change order: red moves to the lowest byte, blue to the third, and alpha fills the
    // top. 0xFF8000 becomes 0xFF0080FF.
    return CustomColour((rgb >> 16) & 0xFF) | (CustomColour((rgb >> 8) & 0xFF) << 8) |
           (CustomColour(rgb & 0xFF) << 16) | (CustomColour(0xFF) << 24);
}
}  // namespace

int CTalvaneKeyboardDevice::fillCustomColours(bool bright)
{
    const LightSetting light = lightingRecord();
    const uint32_t rgb = bright ? (uint32_t(light.red) << 16 | uint32_t(light.green) << 8 | light.blue) : 0;
    std::vector<CustomColour> colours(size_t(std::max(0, ledCount())), paintedColour(rgb));
    return storeAndSendCustomColours(std::move(colours));
}

int CTalvaneKeyboardDevice::paintCustomLeds(const std::vector<int>& leds, uint32_t rgb)
{
    std::vector<CustomColour> colours = m_profile.getCustomLightColors(lightingRecord().customGroup, ledCount());
    bool changed = false;
    for (int led : leds) {
        // Numbers outside the list and positions for which the model has no LED are passed over.
        // If nothing is left, the profile is neither saved nor sent.
        if (led < 0 || size_t(led) >= colours.size() || !modelHasLed(led)) continue;
        colours[size_t(led)] = paintedColour(rgb);
        changed = true;
    }
    if (!changed) return 0;
    // Painted keys go out as painted, not scaled by their alpha.
    return storeAndSendCustomColours(std::move(colours), false);
}

void CTalvaneKeyboardDevice::fillFrameByLedNumber(uint8_t* frame, const std::vector<int>* corrected, bool scaled)
{
    // The lighting thread sends frames while the UI thread may load new maps.
    std::array<uint8_t, kKeyPositionCount> numbers;
    {
        // The numbers are copied and this lock released before m_ledLock is taken, so the two are
        // not held together here.
        std::lock_guard lock(m_stateLock);
        numbers = m_maps.ledNumber;
    }
    std::lock_guard lock(m_ledLock);
    for (int i = 0; i < kKeyPositionCount; ++i) {
        const int n = numbers[size_t(i)];
        // The limit is 512 / 3 - 1 = 169, whose colour fills bytes 507 to 509. LED 170 would reach
        // byte 512, one past the end of the frame.
        if (n == kNoSlot || n > kMaxFrameLed) continue;
        // For custom colours LED 0 read from the table marks a key without an LED, except for the
        // first key; a model correction that puts a key on LED 0 is meant.
        if (corrected && n == 0 && i != 0 && std::find(corrected->begin(), corrected->end(), i) == corrected->end())
            continue;
        const LedRecord& r = m_leds[size_t(i)];
        // An alpha of 256 passes a component unchanged, and 128 turns 200 into 100. A stored alpha
        // of 255 still rounds down, so 255 goes out as 254.
        const int alpha = scaled ? r.alpha : 256;
        // Records are found by key position but placed by LED number: a key with LED 40 fills
        // bytes 120 to 122, wherever it stands in the list.
        frame[3 * n] = uint8_t(r.red * alpha / 256);
        frame[3 * n + 1] = uint8_t(r.green * alpha / 256);
        frame[3 * n + 2] = uint8_t(r.blue * alpha / 256);
    }
}
