// kestrunectl macro: a device's macros (in its profile folder) from the command line, through the
// same operations as the macro page: list, show, import, export, delete (re-pointing the keys of
// every profile), rename, and record a new macro from live input.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "devices/devicefactory.h"
#include "devices/keyboarddevice.h"
#include "devices/macrowrite.h"
#include "devices/mousedevice.h"
#include "keys/keycodes.h"
#include "macro/macrolibrary.h"
#include "platform/fileutil.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/profilestore.h"
#include "tools/kestrunectl/ctl.h"
#include "tools/kestrunectl/ctlcapture.h"

namespace fs = std::filesystem;

namespace {

// Returns 2, the status for a command line that cannot be carried out as typed, so callers can
// write "return usageFail(...)".
int usageFail(const std::string& message)
{
    std::fprintf(stderr, "kestrunectl: %s\n", message.c_str());
    return 2;
}

// Takes the text from macroActionNameKey and falls back to the raw numbers: an event of type 9 and
// button 4 that has no name key reads "type 9 code 4".
std::string actionText(const MacroEvent& e)
{
    const std::string_view key = macroActionNameKey(e);
    std::string name =
        key.empty() ? "type " + std::to_string(e.type) + " code " + std::to_string(e.button) : std::string(key);
    // For the two move types the number in button is added after the name, since the name alone
    // does not tell moves of different size apart.
    if (e.type == MacroEventType::MoveX || e.type == MacroEventType::MoveY) {
        name += ' ';  // apart from the number: GCC 12 at -O3 warns (-Wrestrict) on " " + a string
        name += std::to_string(e.button);
    }
    return name;
}

// Positions count from 0 and are there for reading only: the operations of this verb find a macro
// by its name.
void printList(const std::vector<MacroListEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
        std::printf("%zu  %s  [%s]\n", i, entries[i].name.c_str(), entries[i].guid.c_str());
}

// Reads the macro's file again on each call, which is why recordMacro can use it to show what was
// really stored.
int showMacro(const fs::path& folder, const MacroListEntry& macro)
{
    bool damaged = false;
    const auto rows = loadMacroActions(folder, macro.guid, &damaged);
    std::printf("%s  [%s]  %zu action(s)\n", macro.name.c_str(), macro.guid.c_str(), rows.size());
    // The heading is already printed at this point; a damaged file gets no row listing, and the
    // status becomes 1.
    if (damaged) {
        std::fprintf(stderr, "kestrunectl: the file of macro \"%s\" is missing or damaged\n", macro.name.c_str());
        return 1;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const MacroEvent& e = rows[i].event;
        std::printf("%4zu  %-5s %-28s %5d ms\n", i, e.down ? "down" : "up", actionText(e).c_str(), e.delay);
    }
    return 0;
}

// The profile files of the device, the selected one last, and the selected one's position (the
// on-board profile its keys go to). No store is made where there is none.
struct DeviceProfiles {
    std::vector<fs::path> files;
    // Stays 0 when the folder has no profile list, and is then the slot a delete writes the keys
    // to.
    int selected = 0;
};
DeviceProfiles profilesOf(const std::string& device)
{
    const fs::path folder = profileFolderFor(device);
    std::error_code ec;
    // Leaving here gives an empty file list and slot 0, so a delete then has no profile file to
    // re-point.
    if (!fs::exists(folder / CProfileStore::kListFileName, ec)) return {};
    CProfileStore store(folder, defaultProfileFileFor(device), 0);
    store.initialiseStore(true);
    // The position serves both as an index for profilePathAt and as the slot for the device, so a
    // negative one is raised to 0.
    const int selected = std::max(0, store.currentPosition());
    return {deviceProfileFiles(folder, store.profilePathAt(selected)), selected};
}

// Every check on the name and the list comes before the capture starts, and the events stay in
// memory until it has stopped. A refusal or a capture that fails to start therefore leaves the
// macro files untouched.
int recordMacro(const fs::path& folder, const std::string& name, double seconds, MacroDelayMode mode)
{
    const auto entries = readMacroList(folder);
    // Taken names are turned away first, so a refusal by isAcceptableMacroName on the next check
    // can be reported as a blank name.
    if (findMacroByName(entries, name) >= 0) return ctlFail("macro record: a macro named \"" + name + "\" exists");
    if (!isAcceptableMacroName(entries, name)) return usageFail("macro record: the name is blank");
    // The number in the message is literal text and has to be changed by hand along with
    // MacroLimits::MaxMacros.
    if (entries.size() >= size_t(MacroLimits::MaxMacros)) return ctlFail("macro record: the macro list is full (50)");

    std::string error;
    std::unique_ptr<IInputCapture> capture = createCtlInputCapture(&error);
    if (!capture) return ctlFail("macro record: " + error);

    // Guards list and recorder, which the sink changes while this thread sleeps and which are read
    // here once the capture has ended.
    std::mutex lock;
    MacroActionList list;
    CMacroRecorder recorder;
    recorder.start(MacroRecordKind::Append, mode);
    // The steady clock keeps the event times from jumping when the system time is set. The sink
    // hands the recorder milliseconds since this point, so an input 1.25 s later is fed with 1250.
    const auto started = std::chrono::steady_clock::now();
    auto sink = [&](const CapturedInput& in) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::lock_guard guard(lock);
        recorder.feed(in, list, uint64_t(since.count()));
    };
    // The sink refers to lock, list, recorder and started on this stack frame. The capture object
    // is declared before them and so is destroyed after them, which means stop() must run before
    // the function returns.
    if (!capture->start(true, true, true, sink, &error)) return ctlFail("macro record: " + error);
    std::fprintf(stderr, "kestrunectl: recording \"%s\" for %.1f s%s\n", name.c_str(), seconds,
                 capture->global() ? "" : " (input to this program's own window only)");
    // The fraction survives down to whole milliseconds: 2.5 becomes 2500. parseSeconds caps the
    // value at 3600, so the product is at most 3600000.
    std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(seconds * 1000)));
    capture->stop();

    // Locked only after stop(): if that call waits for a running callback, holding the lock across
    // it would deadlock with a sink that is waiting for the same lock.
    std::lock_guard guard(lock);
    auto saved = saveMacroUnderName(folder, name, list.rows);
    if (!saved) return ctlFail("macro record: cannot write the macro files in " + folder.string());
    showMacro(folder, *saved);
    return 0;
}

// The limit of nine characters keeps the value inside a 32-bit long, as 999999999 is below
// 2147483647, so strtol cannot overflow. The whole text must be consumed: "12x" stops at the x and
// is refused. `out` is overwritten even when the result is false, so callers must not use it then.
bool parseNumber(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return *end == 0 && out >= low && out <= high;
}

// The comparisons also refuse "nan", for which both are false, and "inf", which is above 3600. The
// empty test is needed because strtod leaves `end` on the terminating zero of an empty text, which
// would otherwise look fully consumed.
bool parseSeconds(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && out > 0 && out <= 3600;
}

// Opens device `number` on the bus and names its profile folder the way the window and the other
// verbs do (the keyboard's model, "Mouse", ...). 0 with `name` and `opened` set, else the exit
// status. The device stays open for a change that must reach it (delete).
int deviceNameOf(CtlContext& ctx, const std::string& numberText, std::string& name,
                 std::unique_ptr<CTalvaneUSBDevice>& opened)
{
    long number = 0;
    if (!parseNumber(numberText, 0, 999, number)) return usageFail("macro: --device expects a device number");
    auto backend = ctx.backend();
    if (!backend) return 2;
    FoundDevice found;
    std::string error;
    auto device = openDeviceNumber(backend, int(number), &found, &error);
    if (!device) return ctlFail("macro: " + error + " (or name the folder with --device-name NAME)");
    // The class of the opened object decides, not found.kind, so a keyboard or mouse is accepted
    // whichever way it is connected.
    if (!dynamic_cast<CTalvaneKeyboardDevice*>(device.get()) && !dynamic_cast<CTalvaneMouseDevice*>(device.get()))
        return usageFail("macro: device " + numberText + " is a " + found.kindName() + ", which has no macros");
    // The receiver can be opened while the device behind it is silent, so the link is checked
    // before anything is loaded through it.
    if (found.receiver && !device->isReceiverLinkUp())
        return ctlFail("macro: the device behind the receiver does not answer");
    device->setPreviewEnabled(false);
    device->loadFromDevice();  // a keyboard's model names its folder
    device->stopLightingThread();
    name = device->profileDeviceName();
    if (name.empty()) return ctlFail("macro: device " + numberText + " has no profile folder");
    // Ownership passes to the caller only on success. On the earlier returns the local pointer
    // drops the device and `opened` stays empty.
    opened = std::move(device);
    return 0;
}

// After a deletion (the profile files are re-pointed already): the device's own key map, as read
// from it, re-pointed too, then its macros and that map written as the macro page writes them, so
// no key of the device plays a macro that moved or is gone.
int writeDeletionToDevice(CTalvaneUSBDevice& device, const fs::path& folder, int deleted, int slot)
{
    // The key map is changed in memory first and the folder set next, because writeMacrosAndKeyMap
    // sends the macros and that map together. `deleted` is the position the macro had before the
    // deletion: with macro 2 gone, the former macro 3 sits at 2, and its keys must follow.
    repointDeviceMacroKeys(device, deleted, false);
    device.setDataFolder(folder);
    const int result = writeMacrosAndKeyMap(device, slot);
    // Only 1 counts as success. The macro list and profile files were changed before this call and
    // are not rolled back, which the message tells the user.
    if (result != 1)
        return ctlFail("macro delete: the write of the macros and keys to the device failed (" +
                       std::to_string(result) + "); the files keep the change");
    std::printf("macros and keys written to the device\n");
    return 0;
}

// Control runs in stages: take the options, check the operation and its argument count, find the
// device folder, then run one operation. Mistakes in those first checks are reported before a
// device is opened or a folder made.
int verbMacro(CtlContext& ctx)
{
    // The preset "0" makes device 0 the target when neither option is given. Only --device-name
    // avoids opening a device, even for an operation such as list that works on files alone.
    std::string device, deviceNumber = "0";
    const bool named = ctx.takeOption("--device-name", device);
    const bool numbered = ctx.takeOption("--device", deviceNumber);
    if (named && numbered) return usageFail("macro: give --device N or --device-name NAME, not both");
    // The name is turned into a folder by profileFolderFor, so it has to be a plain file name.
    if (named && (device.empty() || !isPlainFileName(device)))
        return usageFail("macro: \"" + device + "\" is not a usable device name");
    std::string secondsText, modeText;
    const bool hasSeconds = ctx.takeOption("--seconds", secondsText);
    const bool hasMode = ctx.takeOption("--delay-mode", modeText);
    if (ctx.args.empty())
        return usageFail("macro: missing operation (list, show, import, export, delete, rename, record)");
    const std::string op = ctx.args[0];
    const std::vector<std::string> args(ctx.args.begin() + 1, ctx.args.end());
    // `count` is compared exactly with the number of arguments, which is what lets the branches
    // below index args[0] and args[1] without checking. A new operation needs both a row here and
    // a branch below.
    const struct {
        const char* op;
        size_t count;
        const char* usage;
    } kOps[] = {{"list", 0, "list"},
                {"show", 1, "show NAME"},
                {"import", 1, "import FILE"},
                {"export", 2, "export NAME FILE"},
                {"delete", 1, "delete NAME"},
                {"rename", 2, "rename OLD NEW"},
                {"record", 1, "record NAME [--seconds S] [--delay-mode recorded|constant|none]"}};
    const auto* known = std::find_if(std::begin(kOps), std::end(kOps), [&](const auto& o) { return op == o.op; });
    if (known == std::end(kOps)) return usageFail("macro: unknown operation \"" + op + "\"");
    if (args.size() != known->count) return usageFail(std::string("usage: kestrunectl macro ") + known->usage);
    if ((hasSeconds || hasMode) && op != "record")
        return usageFail("macro: --seconds and --delay-mode belong to record");
    // Stays empty with --device-name; delete tests it to decide whether there is a device to write
    // to as well.
    std::unique_ptr<CTalvaneUSBDevice> opened;
    if (!named)
        if (const int status = deviceNameOf(ctx, deviceNumber, device, opened)) return status;

    const fs::path folder = profileFolderFor(device);
    if (!ensureFolder(folder)) return ctlFail("cannot create the device folder " + folder.string());
    std::vector<MacroListEntry> entries = readMacroList(folder);
    // Looks the name up in `entries` and prints the message itself on a miss, so callers only have
    // to return 2, the same status usageFail gives.
    auto byName = [&](const std::string& name, int& index) {
        index = findMacroByName(entries, name);
        if (index < 0) usageFail("macro " + op + ": no macro named \"" + name + "\"");
        return index >= 0;
    };
    int index = -1;

    if (op == "list") {
        printList(entries);
        return 0;
    }
    if (op == "show") return byName(args[0], index) ? showMacro(folder, entries[size_t(index)]) : 2;
    if (op == "import") {
        std::string error;
        auto entry = importCheckedMacroFile(folder, args[0], &error);
        if (!entry) return ctlFail("macro import: " + args[0] + ": " + error);
        std::printf("imported as \"%s\" [%s]\n", entry->name.c_str(), entry->guid.c_str());
        return 0;
    }
    if (op == "export") {
        if (!byName(args[0], index)) return 2;
        if (!exportMacroFile(folder, entries[size_t(index)].guid, args[1]))
            return ctlFail("macro export: cannot copy the macro file to " + args[1]);
        return 0;
    }
    if (op == "rename") {
        if (!byName(args[0], index)) return 2;
        switch (renameMacro(folder, index, args[1])) {
            case MacroRenameResult::Done:
                // Read again from the folder because `entries` still holds the list from before
                // the rename.
                printList(readMacroList(folder));
                return 0;
            case MacroRenameResult::Blank:
                return usageFail("macro rename: the new name is blank");
            case MacroRenameResult::NameTaken:
                return ctlFail("macro rename: a macro named \"" + args[1] + "\" exists");
            default:
                return ctlFail("macro rename: cannot write " + macroListPath(folder).string());
        }
    }
    if (op == "delete") {
        if (!byName(args[0], index)) return 2;
        // The profile paths are collected first because deleteMacroEverywhere needs them to
        // re-point the keys as the macro goes.
        const DeviceProfiles profiles = profilesOf(device);
        const MacroDeletion d = deleteMacroEverywhere(folder, index, profiles.files);
        if (!d.ok) return ctlFail("macro delete: " + d.error);
        for (const auto& p : d.changed) std::printf("keys re-pointed in %s\n", p.filename().string().c_str());
        for (const auto& p : d.skipped)
            std::fprintf(stderr, "kestrunectl: macro delete: profile %s is damaged and was left as it was\n",
                         p.string().c_str());
        // A skipped profile does not undo the deletion, but the status 1 tells a script that the
        // keys in that profile were not re-pointed.
        int status = d.skipped.empty() ? 0 : 1;
        // A failed device write replaces the status from the skipped profiles; a successful one
        // leaves it as it is. The list is printed in either case.
        if (opened)
            if (const int written = writeDeletionToDevice(*opened, folder, index, profiles.selected)) status = written;
        printList(readMacroList(folder));
        return status;
    }
    // record
    double seconds = 10;
    // Nothing tests for "record" here: the other operations in kOps have returned by now and
    // unknown ones were refused. An operation added to kOps without its own branch would therefore
    // start a recording.
    if (hasSeconds && !parseSeconds(secondsText, seconds))
        return usageFail("macro record: --seconds expects a number of seconds up to 3600");
    MacroDelayMode mode = MacroDelayMode::Recorded;
    if (hasMode) {
        if (modeText == "recorded")
            mode = MacroDelayMode::Recorded;
        else if (modeText == "constant")
            mode = MacroDelayMode::Constant;
        else if (modeText == "none")
            mode = MacroDelayMode::None;
        else
            return usageFail("macro record: --delay-mode is recorded, constant or none");
    }
    return recordMacro(folder, args[0], seconds, mode);
}
}  // namespace

KESTRUNECTL_VERB(
    "macro",
    "macro [--device N | --device-name NAME] list|show NAME|import FILE|export NAME FILE|delete NAME|rename OLD NEW\n"
    "                          the macros in the profile folder of device N (default 0) or of the folder\n"
    "                          NAME; delete re-points the keys of every profile and, with a device,\n"
    "                          writes its macros and keys\n"
    "  macro [--device N | --device-name NAME] record NAME [--seconds S] [--delay-mode recorded|constant|none]\n"
    "                          record a new macro from the keyboard and mouse for S seconds (default 10)",
    verbMacro);
