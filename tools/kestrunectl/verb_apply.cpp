// kestrunectl apply: writes a profile file to one of a device's on-board profiles the way the
// program does when the user applies a profile: keyboards get settings, macros, key map and Fn
// map; mice settings (with the screen size), macros, buttons and recoil patterns; mouse pads
// their settings. Macros and recoil patterns are taken from the profile file's folder
// ("macro.config", ".mac" and "ShootData_" files beside it). One line per transfer with its
// result code; the exit status is 1 when any transfer failed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/devicefactory.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "profiles/jsonfile.h"
#include "tools/kestrunectl/ctl.h"

namespace {
bool parseNumber(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return *end == 0 && out >= low && out <= high;
}

const char* meaning(int r)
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
        case -201:
            return "bad profile number";
        default:
            return "failed";
    }
}

struct Progress {
    bool failed = false;
    // A link transfer: 1 is success.
    void transfer(const char* what, int result)
    {
        std::printf("%-14s %4d  %s\n", what, result, meaning(result));
        std::fflush(stdout);
        failed = failed || result != 1;
    }
    // The macro write: 0 done, -1 no memory, k > 0 too long; the frames' own result beside it.
    bool macros(size_t count, int result, int linkResult)
    {
        if (result == 0) {
            std::printf("%-14s %4d  %zu macro(s), %s\n", "macros", linkResult, count,
                        count ? meaning(linkResult) : "nothing to send");
            failed = failed || (count && linkResult != 1);
            std::fflush(stdout);
            return !(count && linkResult != 1);
        }
        if (result == -1)
            std::printf("%-14s %4d  not enough memory for the macro block\n", "macros", result);
        else
            std::printf("%-14s %4d  macros are %d event(s) too long for the device\n", "macros", result, result - 1);
        std::fflush(stdout);
        failed = true;
        return false;
    }
};

int verbApply(CtlContext& ctx)
{
    std::string slotText, deviceText = "0", screenText = "1920x1080";
    if (!ctx.takeOption("--slot", slotText)) return ctlFail("apply: --slot N (0-2) is required");
    ctx.takeOption("--device", deviceText);
    ctx.takeOption("--screen", screenText);
    if (ctx.args.size() != 1) return ctlFail("apply: expects one profile file");
    long slot = 0, deviceNumber = 0, width = 0, height = 0;
    if (!parseNumber(slotText, 0, 2, slot)) return ctlFail("apply: --slot must be 0, 1 or 2");
    if (!parseNumber(deviceText, 0, 1000, deviceNumber)) return ctlFail("apply: --device expects a number");
    const size_t x = screenText.find('x');
    if (x == std::string::npos || !parseNumber(screenText.substr(0, x), 0, 65535, width) ||
        !parseNumber(screenText.substr(x + 1), 0, 65535, height))
        return ctlFail("apply: --screen expects WIDTHxHEIGHT");

    const std::filesystem::path file = ctx.args[0];
    const Json::Value doc = readJsonFile(file);
    if (!doc.isObject() || !doc["Device"].isArray() || !doc["Device"][0].isObject())
        return ctlFail("apply: " + file.string() + " is not a profile file (no \"Device\" entry)");

    auto backend = ctx.backend();
    if (!backend) return 1;
    FoundDevice found;
    std::string error;
    auto device = openDeviceNumber(backend, int(deviceNumber), &found, &error);
    if (!device) return ctlFail("apply: " + error);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    device->setDataFolder((ec ? file : absolute).parent_path());
    device->loadLightingLists();
    if (found.receiver && !device->isReceiverLinkUp())
        return ctlFail("apply: the device behind the receiver does not answer");

    std::printf("applying %s to %s %d, on-board profile %ld\n", file.string().c_str(), found.kindName(),
                int(deviceNumber), slot);
    Progress progress;
    const int p = int(slot);
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(device.get())) {
        kb->setMergeDeviceKeys(false);  // the file's keys are what is applied
        kb->loadFromDevice();
        kb->stopLightingThread();
        kb->loadProfile(file);
        progress.transfer("settings", kb->writeSettings(p, p));
        const std::vector<int> macros = kb->getMacroList();
        const int mr = kb->writeMacros(macros);
        if (progress.macros(macros.size(), mr, kb->lastTransferResult())) {
            progress.transfer("key map", kb->writeKeyMap(p, kb->keyRecords()));
            progress.transfer("fn map", kb->writeFnMap(p, kb->fnKeyRecords()));
        }
    } else if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(device.get())) {
        mouse->loadFromDevice();
        mouse->stopLightingThread();
        mouse->loadProfile(file);
        progress.transfer("settings", mouse->writeSettings(p, p, 1, int(width), int(height)));
        const std::vector<int> macros = mouse->getMacroList();
        const int mr = mouse->writeMacros(macros);
        if (progress.macros(macros.size(), mr, mouse->lastTransferResult())) {
            progress.transfer("buttons", mouse->writeKeyMap(p, mouse->buttonRecords()));
            progress.transfer("recoil", mouse->writeRecoilPatterns());
        }
    } else if (auto* pad = dynamic_cast<CTalvaneMousePadDevice*>(device.get())) {
        pad->loadFromDevice();
        pad->stopLightingThread();
        pad->loadProfile(file);
        progress.transfer("settings", pad->writeSettings(p));
    }
    std::printf("%s\n", progress.failed ? "apply failed" : "applied");
    return progress.failed ? 1 : 0;
}
}  // namespace

KESTRUNECTL_VERB("apply", "apply FILE --slot N [--device N] [--screen WxH]  write a profile file to on-board profile N",
                 verbApply);
