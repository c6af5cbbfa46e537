// kestrunectl recoil: the mouse's recoil patterns as the page's editor keeps them (the pattern
// files in the mouse's own folder) and their transfer to the mouse.
//   show [GUN]                      every bullet of a gun (all guns when none is given)
//   set GUN BULLET DX DY WAIT       one bullet: DX < 0 moves left, DY < 0 moves up (guns and
//                                   bullets count from 1)
//   import GUN FILE | export GUN FILE | reset GUN
//   write                           the four patterns to the mouse as one recoil transfer
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/devicefactory.h"
#include "devices/devicetool.h"
#include "devices/mousedevice.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "recoil/shootpattern.h"
#include "tools/kestrunectl/ctl.h"

namespace {
// errno is cleared first because strtol sets it on a range error but never resets it. The sign
// counts towards the nine characters, so "-255" passes where the range allows it. `out` is written
// even when the text is refused.
bool parseInt(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == 0 && out >= low && out <= high;
}

constexpr const char* kUsage =
    "usage: recoil [--device N] show [GUN] | set GUN BULLET DX DY WAIT | import GUN FILE | export GUN FILE |"
    " reset GUN | write";

// Returns 2 for a wrong command line, with the full usage after the reason; failures of files or
// of the mouse go through ctlFail instead.
int usage(const std::string& why)
{
    std::fprintf(stderr, "kestrunectl: recoil: %s\n%s\n", why.c_str(), kUsage);
    return 2;
}

// Takes the gun counted from 0 and prints it counted from 1. Without a readable pattern file only
// the heading appears.
void printGun(const std::filesystem::path& folder, int gun)
{
    const auto document = readPatternFile(folder, gun);
    std::printf("gun %d%s\n", gun + 1, document ? "" : " (no pattern file)");
    if (!document) return;
    for (int b = 0; b < RecoilLimits::BulletsPerGun; ++b) {
        const BulletSettings s = bulletFromDocument(*document, b);
        std::printf("  bullet %2d  dx %4d  dy %4d  wait %5d ms\n", b + 1, bulletDx(s), bulletDy(s), s.delay);
    }
}

// A negative deviceNumber means none was given. The patterns are read from the folder by the mouse
// object, so edits made with set or import reach the mouse only through this call.
int writeToMouse(CtlContext& ctx, long deviceNumber, const std::filesystem::path& folder)
{
    auto backend = ctx.backend();
    if (!backend) return 1;
    std::vector<FoundDevice> found = findDevices(*backend);
    // Without --device the first mouse is meant.
    if (deviceNumber < 0) {
        // The position in `found` becomes the device number, so findDevices must count in the same
        // order as openDeviceNumber. The condition on deviceNumber ends the loop at the first
        // match: with a keyboard at 0 and a mouse at 1, it stops with 1.
        for (size_t i = 0; i < found.size() && deviceNumber < 0; ++i)
            if (found[i].kind == KIND_MOUSE || found[i].kind == KIND_MOUSE_RECEIVER) deviceNumber = long(i);
        if (deviceNumber < 0) return ctlFail("recoil write: no mouse is connected");
    }
    FoundDevice which;
    std::string error;
    auto device = openDeviceNumber(backend, int(deviceNumber), &which, &error);
    if (!device) return ctlFail("recoil write: " + error);
    // Needed mainly for an explicit --device, which may name a keyboard.
    auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(device.get());
    if (!mouse) return ctlFail("recoil write: device " + std::to_string(deviceNumber) + " is not a mouse");
    if (which.receiver && !mouse->isReceiverLinkUp())
        return ctlFail("recoil write: the mouse behind the receiver does not answer");
    // Progress is printed only when the percentage enters another quarter. As -1 / 25 is 0 in C++,
    // the start value falls in the first quarter too: 10% prints nothing, 26% prints, 40% does
    // not, 51% does.
    int lastPercent = -1;
    const int result = mouse->writeRecoilPatterns(folder, [&](size_t sent, size_t total) {
        // A total of 0 is shown as 100%, which also avoids dividing by zero.
        const int percent = total ? int(sent * 100 / total) : 100;
        if (percent / 25 != lastPercent / 25) std::printf("sent %3d%%\n", percent);
        lastPercent = percent;
    });
    std::printf("recoil transfer: %d %s\n", result, linkResultText(result));
    return result == 1 ? 0 : 1;
}

int verbRecoil(CtlContext& ctx)
{
    std::string deviceText;
    // -1 stands for "not given". A typed number starts at 0 and so cannot be mistaken for it.
    long deviceNumber = -1;
    if (ctx.takeOption("--device", deviceText) && !parseInt(deviceText, 0, 1000, deviceNumber))
        return usage("--device expects a number");
    if (ctx.args.empty()) return usage("missing operation");
    const std::string op = ctx.args[0];
    const std::vector<std::string> a(ctx.args.begin() + 1, ctx.args.end());
    // The editing operations always use this one folder; the device number matters only to write.
    const std::filesystem::path folder = profileFolderFor(kMouseDeviceName);
    if (!ensureFolder(folder)) return ctlFail("recoil: cannot create " + folder.string());
    // The files are made whole first, as the mouse page does when it starts.
    preparePatternFiles(folder, defaultDataFolder());

    long gun = 0, bullet = 0, dx = 0, dy = 0, wait = 0;
    // Turns the user's gun, counted from 1, into an index from 0, and only if the text was valid.
    // The comma expression is there because gun 1 becomes 0, which would count as false by itself.
    auto takeGun = [&](const std::string& text) { return parseInt(text, 1, RecoilLimits::Guns, gun) && (--gun, true); };
    if (op == "show") {
        if (a.size() > 1) return usage("show takes at most a gun");
        if (a.size() == 1 && !takeGun(a[0])) return usage("guns are 1 to 4");
        // `gun` is 0 when no gun was given as well as for gun 1, so a.empty() has to decide
        // whether all are printed.
        for (int g = 0; g < RecoilLimits::Guns; ++g)
            if (a.empty() || g == gun) printGun(folder, g);
        return 0;
    }
    if (op == "set") {
        if (a.size() != 5) return usage("set expects GUN BULLET DX DY WAIT");
        if (!takeGun(a[0])) return usage("guns are 1 to 4");
        if (!parseInt(a[1], 1, RecoilLimits::BulletsPerGun, bullet)) return usage("bullets are 1 to 30");
        const long m = RecoilLimits::MaxDistance;
        if (!parseInt(a[2], -m, m, dx) || !parseInt(a[3], -m, m, dy))
            return usage("moves are whole numbers from -255 to 255");
        if (!parseInt(a[4], 0, RecoilLimits::MaxDelay, wait)) return usage("waits are 0 to 65535 ms");
        // The gun was already lowered by takeGun, the bullet is lowered only here: "set 2 5 ..."
        // saves gun 1, bullet 4 in counting from 0.
        if (!saveBullet(folder, int(gun), int(bullet - 1), bulletFromMove(int(dx), int(dy), int(wait))))
            return ctlFail("recoil set: cannot write " + patternFilePath(folder, int(gun)).string());
        printGun(folder, int(gun));
        return 0;
    }
    if (op == "import" || op == "export") {
        if (a.size() != 2) return usage(op + " expects GUN FILE");
        if (!takeGun(a[0])) return usage("guns are 1 to 4");
        std::string why;
        if (op == "import" && !importPattern(folder, int(gun), a[1], &why))
            return ctlFail("recoil import: " + a[1] + " was refused: " + why);
        if (op == "export" && !exportPattern(folder, int(gun), a[1]))
            return ctlFail("recoil export: cannot write " + a[1]);
        // Adds the 1 back that takeGun took off, so the user sees the number that was typed.
        std::printf("%s gun %ld: %s\n", op == "import" ? "imported into" : "exported", gun + 1, a[1].c_str());
        return 0;
    }
    if (op == "reset") {
        if (a.size() != 1 || !takeGun(a[0])) return usage("reset expects a gun 1 to 4");
        if (!resetGun(folder, defaultDataFolder(), int(gun)))
            return ctlFail("recoil reset: the factory pattern is missing or damaged");
        std::printf("gun %ld back to the factory pattern\n", gun + 1);
        return 0;
    }
    if (op == "write") {
        if (!a.empty()) return usage("write takes no argument");
        return writeToMouse(ctx, deviceNumber, folder);
    }
    return usage("unknown operation \"" + op + "\"");
}
}  // namespace

KESTRUNECTL_VERB("recoil",
                 "recoil [--device N] show [GUN] | set GUN BULLET DX DY WAIT | import GUN FILE | export GUN FILE | "
                 "reset GUN | write  the mouse's recoil patterns",
                 verbRecoil);
