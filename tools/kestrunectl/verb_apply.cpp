// kestrunectl apply: writes a profile file to one of a device's on-board profiles the way the
// program does when the user applies a profile: keyboards get settings, macros, key map and Fn
// map; mice settings (with the screen size), macros, buttons and recoil patterns; mouse pads
// and the headset their lighting settings. Macros and recoil patterns are taken from the profile file's folder
// ("macro.config", ".mac" and "ShootData_" files beside it). One line per transfer with its
// result code; the exit status is 1 when any transfer failed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/devicetool.h"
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
    const bool ok = applyProfileFile(*device, file, int(slot), int(width), int(height), [](const ApplyStep& s) {
        std::printf("%-10s %5d  %s\n", s.what.c_str(), s.result, s.text.c_str());
        std::fflush(stdout);
    });
    std::printf("%s\n", ok ? "applied" : "apply failed");
    return ok ? 0 : 1;
}
}  // namespace

KESTRUNECTL_VERB("apply", "apply FILE --slot N [--device N] [--screen WxH]  write a profile file to on-board profile N",
                 verbApply);
