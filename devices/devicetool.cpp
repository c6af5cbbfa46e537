/*
 * Reads a device's memory into a JSON dump, writes a profile file into one of its on-board
 * profiles, and starts keyboard lighting driven from the host. In all three the device is read
 * before anything is written, because slot counts, maps and the bytes to be kept come from it. A
 * dump carries on past failed reads, leaving error members in the JSON that are gathered into one
 * list at the end. An apply stops if a read failed, then passes the outcome of its writes through
 * Steps, which reports progress and remembers a failure.
 */
#include "devices/devicetool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicelink/commands.h"
#include "devices/assignmentname.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "headset/de6533device.h"
#include "profiles/jsonfile.h"
#include "profiles/profileutil.h"

namespace {
std::string hex4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
    return b;
}

// The bytes 10 and 255 give 0A FF. A blank and two digits just fit the four-byte buffer with the
// terminating zero.
std::string hexBytes(const uint8_t* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// Reads three bytes from e, so the caller must point at a complete assignment. The same bytes are
// shown three ways: as one number, as hex text and as a readable name.
Json::Value assignmentJson(const uint8_t* e)
{
    KeyAssignment a{0, e[0], e[1], e[2]};
    Json::Value v(Json::objectValue);
    v["Assignment"] = Json::UInt(a.value());
    v["bytes"] = hexBytes(e, 3);
    v["name"] = assignmentName(a);
    return v;
}

// A key map as one entry per key slot, with the page position that slot serves.
Json::Value keyMapJson(const uint8_t* map, int slots, const uint8_t* positionOfSlot)
{
    Json::Value list(Json::arrayValue);
    for (int k = 0; k < slots; ++k) {
        // Slot k takes the three bytes from 3 * k on, slot 10 being bytes 30 to 32, so the slot
        // count must not exceed what the map buffer holds.
        Json::Value v = assignmentJson(map + 3 * k);
        v["slot"] = k;
        if (positionOfSlot && positionOfSlot[k] != 255) v["position"] = positionOfSlot[k];
        list.append(v);
    }
    return list;
}

// The dump shows a lighting record as a profile stores it, without the members the device does not
// have (only keyboards know the custom-colour mode and group; the old mode is the program's own).
Json::Value lightJson(const LightSetting& l, bool keyboard)
{
    Json::Value v = lightInfoJson(l);
    v.removeMember("OldLedmode");
    if (!keyboard) {
        v.removeMember("ZZCCLedMode");
        v.removeMember("CustomGroup");
    }
    return v;
}

// Bytes 5 and 6 are shown whatever the kind, the rest by kind. Memory is counted in units of 128
// bytes, so a byte of 16 means 2048.
Json::Value deviceInfoJson(const std::array<uint8_t, 34>& info, int kind)
{
    Json::Value v(Json::objectValue);
    v["raw"] = hexBytes(info.data(), info.size());
    v["keySlots"] = info[5];
    v["macroMemoryBytes"] = info[6] * 128;
    if (kind == KIND_KEYBOARD || kind == KIND_KEYBOARD_RECEIVER) v["variant"] = info[7];
    if (kind == KIND_MOUSE || kind == KIND_MOUSE_RECEIVER) {
        MouseResolution r = MouseResolution::fromDeviceInfo(info.data());
        v["sensor"] = hex4(r.sensor);
        v["resolutionStep"] = r.step;
        v["resolutionSteps"] = r.stepCount;
        v["lowestResolution"] = r.minimum;
    }
    return v;
}

// Combines what the load left in the keyboard object with direct reads of the settings and Fn
// maps. The load comes first because the slot count and position maps are taken from it, and the
// lighting thread is stopped before the direct reads. A failed read leaves an error member and the
// loop goes on.
void dumpKeyboard(CTalvaneKeyboardDevice& kb, Json::Value& out)
{
    kb.loadFromDevice();
    kb.stopLightingThread();
    auto model = kb.model();
    out["model"] = model ? Json::Value(model->name) : Json::Value();
    if (model) out["modelIndex"] = model->index;
    out["hidVersion"] = hex4(kb.hidVersion());
    out["activeProfile"] = kb.activeProfile();
    const int slots = kb.slotCount();
    // The index is a slot number of one byte, so 256 entries cover whatever the map holds; 255
    // means no position.
    uint8_t positionOfSlot[256];
    std::memset(positionOfSlot, 255, sizeof positionOfSlot);
    for (int j = 0; j < kKeyPositionCount; ++j) {
        uint8_t k = kb.positionMaps().keySlot[size_t(j)];
        // The first position wins when several share a slot: if positions 4 and 9 both name slot
        // 12, the dump shows 4.
        if (k != kNoSlot && positionOfSlot[k] == 255) positionOfSlot[k] = uint8_t(j);
    }
    const EffectTable effects = kb.effectTable();
    Json::Value profiles(Json::arrayValue);
    for (int p = 0; p < 3; ++p) {
        Json::Value prof(Json::objectValue);
        prof["slot"] = p;
        KeyboardSettingsBlock block{};
        int r =
            ReadSettings(kb.commandLink(), uint16_t(p * kKeyboardSettingsStride), block.data(), kKeyboardSettingsSize);
        if (r == LINK_OK) {
            LightSetting light;
            KeyboardSystemSettings sys;
            decodeKeyboardSettings(block, effects, light, sys);
            if (block[1] == kKeepEffect) prof["hostDrivenLighting"] = true;
            prof["LightInfo"] = lightJson(light, true);
            Json::Value s(Json::objectValue);
            s["WFlag"] = sys.wFlag;
            s["Key6Flag"] = sys.key6Flag;
            s["WinFlag"] = sys.winFlag;
            // Taken from the block's own byte rather than from the decoded settings, so the dump
            // shows what the device returned.
            s["PollingRate"] = block[22];
            prof["SystemStages"] = s;
            prof["settingsBytes"] = hexBytes(block.data(), block.size());
        } else {
            prof["settingsError"] = r;
        }
        prof["KeyMap"] = keyMapJson(kb.keyMap(p).data(), slots, positionOfSlot);
        KeyMapBuffer fn{};
        // The load already holds the Fn map of profile 0, so it is copied; the other two are read
        // now, and those reads can fail.
        if (p == 0) fn = kb.fnMap0();
        int fr = p == 0 ? LINK_OK : kb.readFnMap(p, fn);
        if (fr == LINK_OK)
            prof["FnMap"] = keyMapJson(fn.data(), slots, positionOfSlot);
        else
            prof["fnMapError"] = fr;
        profiles.append(prof);
    }
    out["profiles"] = profiles;
    out["defaultKeyMap"] = keyMapJson(kb.defaultKeyMap().data(), slots, positionOfSlot);
    out["defaultFnMap"] = keyMapJson(kb.defaultFnMap().data(), slots, positionOfSlot);
    Json::Value leds(Json::arrayValue);
    for (int k = 0; k < slots; ++k) leds.append(kb.ledIndexTable()[size_t(k)]);
    out["ledIndexTable"] = leds;
    Json::Value fnKeys(Json::arrayValue);
    for (int pos : kb.fnData().fnPositions) fnKeys.append(pos);
    out["fnKeyPositions"] = fnKeys;
}

// Follows the order of dumpKeyboard. Settings and button map are read directly for the three
// profiles with separate error members, so one can be missing while the other is shown.
void dumpMouse(CTalvaneMouseDevice& mouse, Json::Value& out)
{
    mouse.loadFromDevice();
    mouse.stopLightingThread();
    out["activeProfile"] = mouse.activeProfile();
    out["activeStage"] = mouse.activeStage();
    const int slots = mouse.deviceInfo()[5];
    uint8_t positionOfSlot[256];
    std::memset(positionOfSlot, 255, sizeof positionOfSlot);
    for (int j = 0; j < kMouseButtonPositions; ++j) {
        uint8_t k = mouse.buttonPositionMap()[size_t(j)];
        if (k != kNoButtonSlot && positionOfSlot[k] == 255) positionOfSlot[k] = uint8_t(j);
    }
    const EffectTable effects = mouse.effectTable();
    const MouseResolution res = mouse.resolution();
    Json::Value profiles(Json::arrayValue);
    for (int p = 0; p < 3; ++p) {
        Json::Value prof(Json::objectValue);
        prof["slot"] = p;
        uint8_t block[kMouseSettingsReadSize] = {};
        int r = ReadSettings(mouse.commandLink(), uint16_t(p * kMouseSettingsStride), block, kMouseSettingsReadSize);
        if (r == LINK_OK) {
            LightSetting light;
            uint8_t stage = 0;
            decodeMouseSettings(block, effects, light, stage);
            light.direction = block[4];
            prof["LightInfo"] = lightJson(light, false);
            Json::Value stages(Json::arrayValue);
            for (int i = 0; i < kMouseStageCount; ++i) {
                // Stage records start at byte 14 and follow one another. In a record, bytes 2-3
                // and 4-5 are step indexes with the low byte first: 2C 01 gives 0x012C, which is
                // 300. resolutionX below is the first of them converted to a resolution.
                const uint8_t* s = block + 14 + i * kMouseStageRecordSize;
                Json::Value st(Json::objectValue);
                st["StageActive"] = s[0];
                st["StageXY"] = s[1];
                st["StageDPIX"] = s[2] | s[3] << 8;
                st["StageDPIY"] = s[4] | s[5] << 8;
                st["StageColorR"] = s[6];
                st["StageColorG"] = s[7];
                st["StageColorB"] = s[8];
                st["resolutionX"] = res.stepToResolution(s[2] | s[3] << 8);
                stages.append(st);
            }
            Json::Value dpi(Json::objectValue);
            // The number of the current stage here, whereas StageActive inside a stage record is
            // that stage's on/off byte.
            dpi["StageActive"] = stage;
            dpi["StageDPIs"] = stages;
            prof["DPIStages"] = dpi;
            prof["ReportStages"]["StageActive"] = block[11];
            prof["appliedFlag"] = block[59];
            prof["screenWidth"] = block[60] | block[61] << 8;
            prof["screenHeight"] = block[62] | block[63] << 8;
            prof["CorrectMinSq"] = block[64];
            prof["CorrectPixThresh"] = block[65];
            prof["settingsBytes"] = hexBytes(block, kMouseSettingsReadSize);
        } else {
            prof["settingsError"] = r;
        }
        std::array<uint8_t, 512> map{};
        // A mouse that reported no slots has no map to read; this counts as success and gives an
        // empty KeyMap list.
        int kr = slots ? ReadKeyMap(mouse.commandLink(), p, map.data()) : LINK_OK;
        if (kr == LINK_OK)
            prof["KeyMap"] = keyMapJson(map.data(), slots, positionOfSlot);
        else
            prof["keyMapError"] = kr;
        profiles.append(prof);
    }
    out["profiles"] = profiles;
    out["defaultKeyMap"] = keyMapJson(mouse.defaultButtonMap().data(), slots, positionOfSlot);
}

// Mouse pads and the headset keep one lighting record per on-board profile.
void dumpPadRecords(CTalvaneUSBDevice& device, Json::Value& out)
{
    out["activeProfile"] = device.activeProfile();
    const EffectTable effects = device.effectTable();
    Json::Value profiles(Json::arrayValue);
    for (int p = 0; p < 3; ++p) {
        Json::Value prof(Json::objectValue);
        prof["slot"] = p;
        uint8_t block[kPadSettingsReadSize] = {};
        int r = ReadSettings(device.commandLink(), uint16_t(p * kPadSettingsStride), block, kPadSettingsReadSize);
        if (r == LINK_OK) {
            PadRecord rec = decodePadSettings(block, effects);
            prof["LightInfo"] = lightJson(padRecordToLight(rec), false);
            prof["settingsBytes"] = hexBytes(block, kPadSettingsReadSize);
        } else {
            prof["settingsError"] = r;
        }
        profiles.append(prof);
    }
    out["profiles"] = profiles;
}

void dumpPad(CTalvaneMousePadDevice& pad, Json::Value& out)
{
    pad.loadFromDevice();
    pad.stopLightingThread();
    pad.readSettings();
    dumpPadRecords(pad, out);
}

// The headset's lighting settings only: its sound settings live in the audio library.
void dumpHeadset(CTalvaneDE6533Device& headset, Json::Value& out)
{
    headset.readSettings();
    dumpPadRecords(headset, out);
}

}  // namespace

namespace {
std::string readFailureText(const std::string& what, unsigned command, int result)
{
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", command);
    return what + " (command " + code + "): " + linkResultText(result);
}

// The "...Error" members the dump leaves in place of what it could not read.
void collectDumpErrors(const Json::Value& out, std::vector<std::string>& failed)
{
    const Json::Value& profiles = out["profiles"];
    if (!profiles.isArray()) return;
    for (const Json::Value& prof : profiles) {
        const std::string slot = std::to_string(prof["slot"].asInt());
        // The member names tested here must match the ones the dump functions write, otherwise a
        // failed read would be missing from the list.
        if (prof.isMember("settingsError"))
            failed.push_back(
                readFailureText("settings of profile " + slot, CMD_READ_SETTINGS, prof["settingsError"].asInt()));
        if (prof.isMember("keyMapError"))
            failed.push_back(
                readFailureText("key map of profile " + slot, CMD_READ_KEY_MAP, prof["keyMapError"].asInt()));
        if (prof.isMember("fnMapError"))
            failed.push_back(readFailureText("Fn map of profile " + slot, CMD_READ_FN_MAP, prof["fnMapError"].asInt()));
    }
}
}  // namespace

// Preview is switched off before the device is read and is not switched back on here. Failures are
// listed in this order: a receiver whose device is away, the device's own load failures, then the
// error members left in the profiles. The list goes into the JSON and, if failedReads is not null,
// to the caller.
Json::Value dumpDevice(CTalvaneUSBDevice& device, const FoundDevice& found, std::vector<std::string>* failedReads)
{
    std::vector<std::string> failed;
    device.setPreviewEnabled(false);
    Json::Value out(Json::objectValue);
    out["kind"] = found.kindName();
    out["class"] = device.GetClass();
    out["path"] = found.record.path;
    out["vendorId"] = hex4(found.record.vendorId);
    out["productId"] = hex4(found.record.productId);
    out["receiver"] = found.receiver;
    if (found.receiver && !device.isReceiverLinkUp()) {
        out["deviceAway"] = true;
        failed.push_back("the device behind the receiver does not answer (asleep or out of range)");
    }
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device))
        dumpKeyboard(*kb, out);
    else if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device))
        dumpMouse(*mouse, out);
    else if (auto* pad = dynamic_cast<CTalvaneMousePadDevice*>(&device))
        dumpPad(*pad, out);
    else if (auto* headset = dynamic_cast<CTalvaneDE6533Device*>(&device))
        dumpHeadset(*headset, out);
    for (const auto& f : device.loadFailures()) failed.push_back(readFailureText(f.what, f.command, f.result));
    collectDumpErrors(out, failed);
    // The tools read only the headset's lighting records, not its information block.
    if (found.kind != KIND_HEADSET) out["deviceInfo"] = deviceInfoJson(device.deviceInfo(), found.kind);
    if (!failed.empty()) {
        Json::Value list(Json::arrayValue);
        for (const auto& f : failed) list.append(f);
        out["failedReads"] = list;
    }
    // Moving comes last because it empties the vector that the JSON list was just built from.
    if (failedReads) *failedReads = std::move(failed);
    return out;
}

// Success is 1, not 0, and the failure codes are 0 or negative, so a result must not be tested as
// a plain truth value.
const char* linkResultText(int r)
{
    switch (r) {
        case 1:
            return "ok";
        case 0:
            return "no reply or link closed";
        case -1:
            return "write failed";
        case -101:
            return "device away (receiver answered)";
        case -102:
            return "refused (0xFF)";
        case -103:
            return "refused (0xFE)";
        case -104:
            return "only replies to other commands";
        case -201:
            return "bad profile number";
        default:
            return "failed";
    }
}

namespace {
// Gathers the outcome of one apply. failed stays set once a step goes wrong, even if later steps
// succeed. progress is a reference, so the function passed in must outlive this object; it may be
// empty, hence the tests before the calls.
struct Steps {
    const std::function<void(const ApplyStep&)>& progress;
    bool failed = false;
    void transfer(const char* what, int result)
    {
        ApplyStep s{what, result, linkResultText(result), result == 1};
        failed = failed || !s.ok;
        if (progress) progress(s);
    }
    // The macro write: 0 done, -1 no memory, k > 0 too long; the frames' own result beside it.
    bool macros(size_t count, int result, int linkResult)
    {
        ApplyStep s{"macros", linkResult, "", true};
        if (result == 0) {
            // With no macros nothing was sent, so the link result says nothing and is ignored.
            s.ok = count == 0 || linkResult == 1;
            s.text = std::to_string(count) + " macro(s), " + (count ? linkResultText(linkResult) : "nothing to send");
        } else {
            // Replaces the link result by the macro code, which is where the reason lies. A
            // positive code counts from 1: code 4 reads as 3 events too long.
            s.result = result;
            s.ok = false;
            s.text = result == -1 ? "not enough memory for the macro block"
                                  : "macros are " + std::to_string(result - 1) + " event(s) too long for the device";
        }
        failed = failed || !s.ok;
        if (progress) progress(s);
        return s.ok;
    }
};
}  // namespace

namespace {
// What is written depends on what was read (key counts, default maps, the settings block): a
// read that failed fails the apply before anything is written, naming the command.
bool readsSucceeded(CTalvaneUSBDevice& device, Steps& steps)
{
    for (const auto& f : device.loadFailures()) {
        char command[8];
        std::snprintf(command, sizeof command, "0x%02X", f.command);
        ApplyStep s{"read", f.result, "", false};
        s.text = "reading the " + f.what + " (command " + command + ") failed: " +
                 (f.result == 0 && f.what.find('(') != std::string::npos ? "unusable reply" : linkResultText(f.result));
        steps.failed = true;
        if (steps.progress) steps.progress(s);
    }
    return device.loadFailures().empty();
}
}  // namespace

namespace {
// Has to know the same classes as applyProfileFile: a class missing here would have its own
// profiles refused as the wrong kind.
ProfileFamily deviceFamily(CTalvaneUSBDevice& device)
{
    if (dynamic_cast<CTalvaneKeyboardDevice*>(&device)) return ProfileFamily::Keyboard;
    if (dynamic_cast<CTalvaneMouseDevice*>(&device)) return ProfileFamily::Mouse;
    if (dynamic_cast<CTalvaneMousePadDevice*>(&device)) return ProfileFamily::MousePad;
    if (dynamic_cast<CTalvaneDE6533Device*>(&device)) return ProfileFamily::Headset;
    return ProfileFamily::Unknown;
}
}  // namespace

// Compares the kinds, loads from the device, stops if a load failed, loads the file and then
// writes; the file comes after the device load so that its values are the ones written. For
// keyboards and mice, p is both the profile written and the active profile. width and height are
// used for mice only. True means that no step failed.
bool applyProfileFile(CTalvaneUSBDevice& device, const std::filesystem::path& file, int p, int width, int height,
                      const std::function<void(const ApplyStep&)>& progress)
{
    Steps steps{progress};
    // A profile of another kind of device would put its members into this device's memory (a
    // mouse's buttons into a keyboard's key slots): refused before anything is read or written.
    const ProfileFamily wanted = deviceFamily(device);
    const ProfileFamily family = profileFamily(readJsonFile(file));
    if (family != wanted) {
        ApplyStep s{"profile", 0, "", false};
        s.text = std::string("this is a ") + profileFamilyName(family) + " profile, the device is a " +
                 profileFamilyName(wanted);
        if (family == ProfileFamily::Unknown || family == ProfileFamily::Mixed)
            s.text = std::string("not a profile of one kind of device; the device is a ") + profileFamilyName(wanted);
        if (progress) progress(s);
        return false;
    }
    device.setPreviewEnabled(false);
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device)) {
        kb->setMergeDeviceKeys(false);  // the file's keys are what is applied
        kb->loadFromDevice();
        kb->stopLightingThread();
        if (!readsSucceeded(*kb, steps)) return false;
        kb->loadProfile(file);
        steps.transfer("settings", kb->writeSettings(p, p));
        const std::vector<int> macros = kb->getMacroList();
        const int mr = kb->writeMacros(macros);
        // The two maps go out only if the macros did. lastTransferResult is read straight after
        // writeMacros, before another transfer can replace it. A failed settings write above does
        // not stop the sequence; it is remembered in steps.
        if (steps.macros(macros.size(), mr, kb->lastTransferResult())) {
            steps.transfer("key map", kb->writeKeyMap(p, kb->keyRecords()));
            steps.transfer("fn map", kb->writeFnMap(p, kb->fnKeyRecords()));
        }
    } else if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device)) {
        mouse->loadFromDevice();
        mouse->stopLightingThread();
        if (!readsSucceeded(*mouse, steps)) return false;
        mouse->loadProfile(file);
        steps.transfer("settings", mouse->writeSettings(p, p, 1, width, height));
        const std::vector<int> macros = mouse->getMacroList();
        const int mr = mouse->writeMacros(macros);
        if (steps.macros(macros.size(), mr, mouse->lastTransferResult())) {
            steps.transfer("buttons", mouse->writeKeyMap(p, mouse->buttonRecords()));
            steps.transfer("recoil", mouse->writeRecoilPatterns());
        }
    } else if (auto* pad = dynamic_cast<CTalvaneMousePadDevice*>(&device)) {
        pad->loadFromDevice();
        pad->stopLightingThread();
        if (!readsSucceeded(*pad, steps)) return false;
        pad->loadProfile(file);
        steps.transfer("settings", pad->writeSettings(p));
    } else if (auto* headset = dynamic_cast<CTalvaneDE6533Device*>(&device)) {
        // The record's bytes that the profile does not name stay as the headset has them. The
        // profile is read without the page's load, which would write the file back.
        const int read = headset->readSettings();
        // The write needs the bytes just read, so a failure is reported here and ends the apply
        // before the profile is loaded.
        if (read != LINK_OK) {
            const ApplyStep s{"read", read,
                              std::string("reading the settings (command 0x05) failed: ") + linkResultText(read),
                              false};
            if (progress) progress(s);
            return false;
        }
        headset->profileData().setDeviceIndex(0);
        headset->profileData().loadProfile(file);
        steps.transfer("settings", headset->writeSettings(p));
    } else {
        // Reached only if the device and the file are both of unknown kind, since the comparison
        // above lets that pair through; nothing is written.
        return false;
    }
    return !steps.failed;
}

// For modes 29 and 30 the device is prepared first with a settings write and
// EnableSoftwareLighting; for other modes nothing is written here after the load. The software
// lighting flag and the lighting record are set last, so a failure returns before either is
// touched.
int startHostLighting(CTalvaneKeyboardDevice& kb, const LightSetting& light)
{
    kb.loadFromDevice();
    if (!kb.commandLink().isOpen() || kb.slotCount() == 0) return LINK_NO_REPLY;
    // The LED positions come from what was read: a failed read leaves them unknown.
    if (!kb.loadFailures().empty()) {
        const int r = kb.loadFailures().front().result;
        // A recorded failure can carry LINK_OK as its result; returning that would look like
        // success, so it becomes LINK_NO_REPLY.
        return r == LINK_OK ? LINK_NO_REPLY : r;
    }
    if (light.mode == 29 || light.mode == 30) {
        const int active = kb.activeProfile();
        // Starts from the cached block so that the bytes not set below are sent back with their
        // cached values.
        KeyboardSettingsBlock block = kb.settingsCache();
        block[0] = uint8_t(active);
        block[1] = 0xFE;
        block[2] = light.brightness;
        // The byte runs the other way from the setting: speed 0 is sent as 3 and speed 3 as 0.
        // Larger speeds are capped at 3 first, so 7 also gives 0.
        block[3] = uint8_t(3 - std::min<int>(light.speed, 3));
        int r = BeginTransfer(kb.commandLink());
        if (r == LINK_OK)
            r = WriteSettings(kb.commandLink(), uint16_t(active * kKeyboardSettingsStride), block.data(),
                              kKeyboardSettingsSize);
        // Ends the transfer even when beginning or writing failed; its own result counts only if
        // nothing went wrong before it.
        const int end = EndTransfer(kb.commandLink());
        if (r == LINK_OK) r = end;
        if (r == LINK_OK) r = EnableSoftwareLighting(kb.commandLink());
        if (r != LINK_OK) return r;
    }
    kb.setSoftwareLighting(true);
    kb.setLightingRecordValue(light);
    if (LightingThread* thread = kb.lightingThread()) thread->resetPreview();
    return LINK_OK;
}
