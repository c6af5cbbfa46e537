/*
 * Registers the verb that prints one table row for each HID interface listSupportedInterfaces
 * returns; finding none is not an error and exits with 0, while a backend that cannot be had exits
 * with 1.
 */
#include <cstdio>

#include "devices/catalogue.h"
#include "tools/kestrunectl/ctl.h"
#include "tools/kestrunectl/interfacelist.h"

namespace {
int verbList(CtlContext& ctx)
{
    if (!ctx.args.empty()) return ctlFail("list: unexpected argument " + ctx.args.front());
    auto backend = ctx.backend();
    if (!backend) return 1;
    auto listed = listSupportedInterfaces(*backend);
    if (listed.empty()) {
        std::printf("no supported device found\n");
        return 0;
    }
    std::printf("%-4s %-4s %-5s %-5s %-10s %-10s %s\n", "dev", "row", "kind", "role", "vid:pid", "page:usage", "path");
    for (const auto& li : listed) {
        // A negative li.device leaves the dash in place, so such an interface still gets its row,
        // just without a device number.
        char dev[16] = "-";
        if (li.device >= 0) std::snprintf(dev, sizeof dev, "%d", li.device);
        std::printf("%-4s %-4d %-5d %-5d %04x:%04x  %04x:%04x  %s  (%s)\n", dev, li.row, li.kind, li.role,
                    li.record.vendorId, li.record.productId, li.record.usagePage, li.record.usage,
                    li.record.path.c_str(), deviceKindName(li.kind));
    }
    return 0;
}
}  // namespace

KESTRUNECTL_VERB("list", "list                    list the supported HID interfaces present", verbList);
