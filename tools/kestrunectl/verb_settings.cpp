// kestrunectl settings: shows or changes the settings of a device's system and pointer sections
// the way the window does: the device reads itself, takes its profile (the one chosen last, or
// --profile N), each change goes into the profile, the profile is saved and, where the device keeps
// the value, the settings block is written (profile 0, flag 1, the screen size).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/devicesettings.h"
#include "devices/devicetool.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/jsonfile.h"
#include "profiles/profilestore.h"
#include "tools/kestrunectl/ctl.h"

namespace {
// Nine characters at most keep the value under 1,000,000,000, which fits even a 32-bit long, so
// overflow needs no separate check. The bounds low and high are both allowed. out is written even
// when the number is then refused, so callers must look at the result first.
bool parseNumber(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return *end == 0 && out >= low && out <= high;
}

// Gives 2 whatever ctlFail returns, so every refusal made through here ends with the same code.
int usage(const std::string& message)
{
    ctlFail("settings: " + message);
    return 2;
}

void printSettings(CTalvaneUSBDevice& device, const CProfileStore& store)
{
    Json::Value out = describeDeviceSettings(device);
    const int position = store.currentPosition();
    // The sign is tested before the cast, since -1 as size_t would be a huge index. Without a
    // valid position the output has no "profile" entry.
    if (position >= 0 && size_t(position) < store.names().size()) out["profile"] = store.names()[size_t(position)];
    std::fputs(styledJson(out).c_str(), stdout);
}

// Works in a fixed order: check the whole command line, open the device, load its profile, read
// the device again, then change and commit. Both show and set go through the loading steps, so
// what is printed comes from the same state.
int verbSettings(CtlContext& ctx)
{
    std::string deviceText = "0", profileText, screenText = "1920x1080";
    // The options are taken before the words are looked at: the tests below expect show or set at
    // index 0 and nothing but changes after it.
    ctx.takeOption("--device", deviceText);
    ctx.takeOption("--profile", profileText);
    ctx.takeOption("--screen", screenText);
    // A position of -1 means that --profile was not given, and the store then keeps its own
    // current profile.
    long deviceNumber = 0, width = 0, height = 0, position = -1;
    if (!parseNumber(deviceText, 0, 1000, deviceNumber)) return usage("--device expects a number");
    if (!profileText.empty() && !parseNumber(profileText, 0, 100000, position))
        return usage("--profile expects a position in the profile list");
    const size_t x = screenText.find('x');
    // "1920x1080" is cut at index 4 into 1920 and 1080. A second x would stay in the height text,
    // where parseNumber refuses it.
    if (x == std::string::npos || !parseNumber(screenText.substr(0, x), 0, 65535, width) ||
        !parseNumber(screenText.substr(x + 1), 0, 65535, height))
        return usage("--screen expects WIDTHxHEIGHT");
    if (ctx.args.empty() || (ctx.args[0] != "show" && ctx.args[0] != "set"))
        return usage("expects show, or set NAME=VALUE...");
    const bool set = ctx.args[0] == "set";
    if (set && ctx.args.size() < 2) return usage("set expects NAME=VALUE...");
    if (!set && ctx.args.size() != 1) return usage("show takes no argument");

    // Every change is checked before the device is touched.
    struct Change {
        // The argument as typed, kept for the messages of the later loop that applies the changes.
        std::string text;
        DeviceSetting setting;
        int stage;
        long value;
    };
    std::vector<Change> changes;
    for (size_t i = 1; i < ctx.args.size(); ++i) {
        const std::string& arg = ctx.args[i];
        // The cut is at the first equals sign, so a further one belongs to the value. With no sign
        // at all, substr(0, npos) is the whole argument, which the message then shows.
        const size_t eq = arg.find('=');
        Change c{arg, DeviceSetting::WinLock, -1, 0};
        if (eq == std::string::npos || !parseDeviceSettingName(arg.substr(0, eq), c.setting, c.stage))
            return usage("unknown setting \"" + arg.substr(0, eq) + "\" (see kestrunectl help)");
        if (!parseDeviceSettingValue(c.setting, arg.substr(eq + 1), c.value))
            return usage("bad value in \"" + arg + "\"");
        changes.push_back(c);
    }

    auto backend = ctx.backend();
    if (!backend) return 1;
    FoundDevice found;
    std::string error;
    auto device = openDeviceNumber(backend, int(deviceNumber), &found, &error);
    if (!device) return ctlFail("settings: " + error);
    device->setPreviewEnabled(false);
    // A receiver can be opened while the device behind it is silent, so the link is tested before
    // the loading calls below.
    if (found.receiver && !device->isReceiverLinkUp())
        return ctlFail("settings: the device behind the receiver does not answer");
    device->loadLightingLists();
    device->loadFromDevice();

    const std::filesystem::path folder = device->bindProfileFolder();
    if (folder.empty() || (found.kind != KIND_KEYBOARD && found.kind != KIND_KEYBOARD_RECEIVER &&
                           found.kind != KIND_MOUSE && found.kind != KIND_MOUSE_RECEIVER))
        return usage(std::string("a ") + found.kindName() + " has no system or pointer settings");
    if (!ensureFolder(folder)) return ctlFail("settings: cannot create the profile folder " + folder.string());
    const std::string name = device->profileDeviceName();
    CProfileStore store(folder, defaultProfileFileFor(name), found.kind);
    store.initialiseStore(true);
    if (position >= 0) {
        // The number of profiles is known only once the store is initialised, so the upper bound
        // is checked here. Positions start at 0: with 3 profiles, 2 is the last one accepted.
        if (position >= store.profileCount()) return usage("no profile at position " + profileText + " of " + name);
        store.selectProfile(int(position));
    }
    const std::filesystem::path file = store.profilePathAt(store.currentPosition());
    if (file.empty()) return ctlFail("settings: " + name + " has no profile to change");
    // What the window does when the device arrives: its profile, then what the device holds.
    device->loadProfile(file);
    device->resyncFromDevice();

    if (!set) {
        printSettings(*device, store);
        return 0;
    }
    // Starts at the weakest outcome and is raised when a change asks for a device write. A later
    // save-only change does not lower it, so one commit serves the whole batch.
    int outcome = SETTING_SAVE_ONLY;
    for (const Change& c : changes) {
        const int r = changeDeviceSetting(*device, c.setting, c.stage, c.value);
        // Returning from inside the loop skips the commit below for the whole batch, including the
        // changes already applied to the device object.
        if (r == SETTING_NOT_FOR_DEVICE) return usage("\"" + c.text + "\" is not a setting of a " + found.kindName());
        if (r == SETTING_BAD_VALUE) return usage("the value of \"" + c.text + "\" is out of range");
        if (r == SETTING_SAVE_AND_WRITE) outcome = r;
    }
    // Only 1 counts as success here; any other result is reported with its number and text.
    const int written = commitDeviceSetting(*device, outcome, int(width), int(height));
    if (written != 1)
        return ctlFail("settings: saved in the profile, but the device did not take them (" + std::to_string(written) +
                       ": " + linkResultText(written) + ")");
    printSettings(*device, store);
    return 0;
}
}  // namespace

KESTRUNECTL_VERB("settings",
                 "settings [--device N] [--profile N] [--screen WxH] show|set NAME=VALUE...\n"
                 "                          a keyboard's or mouse's system and pointer settings, as the window\n"
                 "                          changes them (names: report-rate, repeat-delay, repeat-rate,\n"
                 "                          repeat-reset, winlock, wflag, sixkey, stage, stageN.enable,\n"
                 "                          stageN.dpi, stageN.step, stageN.colour, pointer-speed,\n"
                 "                          scroll-speed, double-click, pointer-precision, scroll-page)",
                 verbSettings);
