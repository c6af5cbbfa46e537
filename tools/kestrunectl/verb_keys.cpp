// kestrunectl keys: shows and changes the key assignments of a keyboard (normal or Fn layer) or a
// mouse's buttons, by name, and writes them to the device and the selected profile the way the
// window's key editor does.
//
//   keys [--device N] [--slot N] [--fn] show
//   keys [--device N] [--slot N] [--fn] set KEY=ASSIGNMENT...
//
// KEY is the name of the key's factory assignment ("Esc", "CapsLock", "F1"; mouse buttons
// "Mouse1".."Mouse11"), or "#N" for the key at position N. ASSIGNMENT is a name as `show` prints
// it ("F13", "LeftCtrl", "Ctrl+C", "Copy", "VolumeUp", "macro:NAME", "macro:NAME*3",
// "Disabled", "0xTTCCCC") or "default".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/devicefactory.h"
#include "devices/keyassign.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "keys/keynames.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/profilestore.h"
#include "tools/kestrunectl/ctl.h"

namespace {
int usageError(const std::string& message)
{
    std::fprintf(stderr, "kestrunectl: %s\n", message.c_str());
    return 2;
}

bool parseNumber(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return *end == 0 && out >= low && out <= high;
}

bool sameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The name a key goes by: its factory assignment on a keyboard, its number on a mouse.
std::string keyName(bool mouse, int position, const KeyEntry& e, const std::vector<std::string>& macros)
{
    if (mouse) return "Mouse" + std::to_string(position + 1);
    return assignmentCliName(e.defaultAssignment, macros);
}

int findKey(const std::string& name, bool mouse, const std::vector<KeyEntry>& keys,
            const std::vector<std::string>& macros)
{
    long n = 0;
    if (name.size() > 1 && name[0] == '#' && parseNumber(name.substr(1), 0, long(keys.size()) - 1, n)) return int(n);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!mouse && keys[i].defaultAssignment.value() == 0) continue;  // no key at this position
        if (sameNoCase(keyName(mouse, int(i), keys[i], macros), name)) return int(i);
        // A mouse button also answers to the name of what it does from the factory ("Back").
        if (mouse && sameNoCase(assignmentCliName(keys[i].defaultAssignment, macros), name)) return int(i);
    }
    return -1;
}

int verbKeys(CtlContext& ctx)
{
    std::string deviceText = "0", slotText = "0";
    ctx.takeOption("--device", deviceText);
    ctx.takeOption("--slot", slotText);
    const bool fn = ctx.takeFlag("--fn");
    long deviceNumber = 0, slot = 0;
    if (!parseNumber(deviceText, 0, 1000, deviceNumber)) return usageError("keys: --device expects a number");
    if (!parseNumber(slotText, 0, 2, slot)) return usageError("keys: --slot must be 0, 1 or 2");
    if (ctx.args.empty() || (ctx.args[0] != "show" && ctx.args[0] != "set"))
        return usageError("keys: expects show or set KEY=ASSIGNMENT...");
    const bool set = ctx.args[0] == "set";
    if (set && ctx.args.size() < 2) return usageError("keys set: expects at least one KEY=ASSIGNMENT");
    if (!set && ctx.args.size() != 1) return usageError("keys show: takes no argument");

    auto backend = ctx.backend();
    if (!backend) return 2;
    FoundDevice found;
    std::string error;
    auto device = openDeviceNumber(backend, int(deviceNumber), &found, &error);
    if (!device) return ctlFail("keys: " + error);
    auto* keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(device.get());
    auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(device.get());
    if (!keyboard && !mouse)
        return usageError(std::string("keys: device ") + deviceText + " is a " + found.kindName() +
                          ", which has no key assignments");
    if (fn && !keyboard) return usageError("keys: --fn is for keyboards (a mouse has no Fn layer)");
    if (found.receiver && !device->isReceiverLinkUp())
        return ctlFail("keys: the device behind the receiver does not answer");

    device->setPreviewEnabled(false);
    if (keyboard) keyboard->setSelectedSlot(int(slot));
    device->loadFromDevice();
    device->stopLightingThread();
    // The same folder (a keyboard knows its model now) and profile the window uses.
    device->bindProfileFolder();
    ensureProfileLoaded(*device);
    const std::filesystem::path profile = device->profileDataObject()->getProfilePath();
    const std::vector<std::string> macros = device->macroNames();
    const std::vector<KeyEntry> keys = device->keyEntries(false);
    if (keys.empty()) return ctlFail("keys: no key list for this device (is its profile readable?)");

    if (!set) {
        const std::vector<KeyEntry> shown = device->keyEntries(fn);
        for (size_t i = 0; i < shown.size() && i < keys.size(); ++i) {
            if (!mouse && keys[i].defaultAssignment.value() == 0) continue;
            const bool isDefault = shown[i].current.value() == shown[i].defaultAssignment.value();
            std::printf("#%-4zu %-16s %s%s\n", i, keyName(mouse != nullptr, int(i), keys[i], macros).c_str(),
                        assignmentCliName(shown[i].current, macros).c_str(), isDefault ? "" : "  *");
        }
        return 0;
    }

    // Every name is checked before anything is written.
    std::vector<std::pair<int, KeyAssignment>> changes;
    const std::vector<KeyEntry> target = device->keyEntries(fn);
    for (size_t a = 1; a < ctx.args.size(); ++a) {
        const std::string& pair = ctx.args[a];
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size())
            return usageError("keys set: \"" + pair + "\" is not KEY=ASSIGNMENT");
        const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        const int position = findKey(key, mouse != nullptr, keys, macros);
        if (position < 0 || size_t(position) >= target.size())
            return usageError("keys set: unknown key \"" + key + "\" (keys show lists them)");
        if (sameNoCase(value, "default")) {
            changes.emplace_back(position, target[size_t(position)].defaultAssignment);
            continue;
        }
        auto assignment = parseAssignmentCliName(value, macros, &error);
        if (!assignment) return usageError("keys set: " + error);
        changes.emplace_back(position, *assignment);
    }
    for (const auto& [position, assignment] : changes) {
        KeyEntry entry = target[size_t(position)];
        entry.current = assignment;
        device->setKeyEntry(position, entry, fn);
    }
    const KeyWriteOutcome outcome = writeKeyAssignments(*device, fn, 1920, 1080);
    for (const auto& [position, assignment] : changes)
        std::printf("%-16s %s\n", keyName(mouse != nullptr, position, keys[size_t(position)], macros).c_str(),
                    assignmentCliName(assignment, macros).c_str());
    if (!outcome.ok()) {
        const int code = outcome.macroResult != 0 ? outcome.macroResult : outcome.result;
        return ctlFail("keys set: the " + outcome.failedStep + " write failed (" + std::to_string(code) +
                       "); the profile keeps the change");
    }
    std::printf("written to the %s%s and saved in %s\n", fn ? "Fn layer of the " : "", found.kindName(),
                profile.empty() ? "no profile" : profile.filename().string().c_str());
    return 0;
}
}  // namespace

KESTRUNECTL_VERB("keys",
                 "keys [--device N] [--slot N] [--fn] show | set KEY=ASSIGNMENT...\n"
                 "                        show or change key assignments (names as `keys show` prints them;\n"
                 "                        e.g. Esc=F13 CapsLock=LeftCtrl Mouse4=Copy F1=macro:NAME)",
                 verbKeys);
