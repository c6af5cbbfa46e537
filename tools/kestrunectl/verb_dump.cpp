// kestrunectl dump: reads a device's configuration and prints it as JSON.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/devicetool.h"
#include "profiles/jsonfile.h"
#include "tools/kestrunectl/ctl.h"

namespace {
int verbDump(CtlContext& ctx)
{
    std::string deviceText = "0";
    ctx.takeOption("--device", deviceText);
    if (!ctx.args.empty()) return ctlFail("dump: unexpected argument " + ctx.args[0]);
    char* end = nullptr;
    long n = std::strtol(deviceText.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves *end at 'x' and is
    // refused. Empty text needs its own test, because there *end is already the terminator and n
    // is 0. A number too big for long is clamped by strtol and then fails the 1000 limit.
    if (deviceText.empty() || *end || n < 0 || n > 1000) return ctlFail("dump: --device expects a number");
    auto backend = ctx.backend();
    if (!backend) return 1;
    FoundDevice found;
    std::string error;
    auto device = openDeviceNumber(backend, int(n), &found, &error);
    if (!device) return ctlFail("dump: " + error);
    device->loadLightingLists();

    std::vector<std::string> failed;
    // A failed read does not stop the dump: the JSON is still printed with what was read, the
    // failed names go to standard error so that standard output stays pure JSON, and the status
    // becomes 1.
    Json::Value out = dumpDevice(*device, found, &failed);
    out["device"] = Json::Int(n);
    std::fputs(styledJson(out).c_str(), stdout);
    if (failed.empty()) return 0;
    for (const std::string& f : failed) std::fprintf(stderr, "kestrunectl: dump: read failed: %s\n", f.c_str());
    return 1;
}
}  // namespace

KESTRUNECTL_VERB("dump", "dump [--device N]         read a device's configuration and print it as JSON", verbDump);
