// kestrunectl check-updates: asks the update service about the application and every connected
// product, as the update window does, and prints one line per item.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/kestrunectl/ctl.h"
#include "update/updatecheck.h"
#include "update/updateclient.h"
#include "update/updateproducts.h"

namespace {
// The answer state is tested before the row state, so an item whose query failed is reported as
// such whatever its row holds. Both need-update row states print the same word, and a row state
// not listed here prints "unknown".
const char* statusWord(const UpdateItem& item)
{
    if (item.answer == ANSWER_UNREACHABLE) return "no-answer";
    if (item.answer == ANSWER_UNREADABLE) return "unreadable-answer";
    switch (item.rowState) {
        case ROW_NEED_UPDATE:
        case ROW_NEED_UPDATE_2:
            return "update-available";
        case ROW_CURRENT:
            return "current";
        default:
            return "unknown";
    }
}

const char* windowStatusText(int status)
{
    switch (status) {
        case UPDATE_AVAILABLE:
            return "updates available";
        case UPDATE_UNREACHABLE:
            return "update service unreachable";
        case UPDATE_ALL_CURRENT:
            return "everything is current";
        default:
            return "stopped";
    }
}

int verbCheckUpdates(CtlContext& ctx)
{
    std::string server;
    if (ctx.takeOption("--server", server)) {
        std::string why;
        if (!isAllowedUpdateUrl(server, &why)) {
            // A refused URL is a usage error, so ctlFail's own return value is dropped and the
            // verb ends with status 2 before any query goes out.
            ctlFail("check-updates: " + why);
            return 2;
        }
        // The override must be set before updateServiceBaseUrl() is printed and before
        // runUpdateChecks starts, or the line shown and the server asked would not follow
        // --server.
        setUpdateServiceUrlOverride(server);
    }
    if (!ctx.args.empty()) return ctlFail("check-updates: unexpected argument " + ctx.args.front());
    auto backend = ctx.backend();
    if (!backend) return 1;

    std::vector<UpdateItem> items = buildUpdateItems(connectedUpdateProducts(*backend), InstalledAppVersion());
    std::printf("checking %zu item(s) at %s\n", items.size(), updateServiceBaseUrl().c_str());
    ensureUpdateCheckDate(updateDateFile());
    // The checks fill the items in place: the loops below read answer, rowState and result from
    // the same vector. QueryUpdate is handed in as the function that asks about one item.
    UpdateCheckOutcome out = runUpdateChecks(items, QueryUpdate, updateDateFile());
    for (const UpdateItem& item : items) {
        std::printf("%-18s installed %-8s available %-10s %-16s %s\n", item.rowName.c_str(),
                    item.rowInstalledText.c_str(),
                    item.result.displayVersion.empty() ? "-" : item.result.displayVersion.c_str(), statusWord(item),
                    item.result.downloadPath.empty() ? "-" : item.result.downloadPath.c_str());
    }
    std::printf("unreachable answers: %d of %d, unreadable: %d\n", out.unreachable, out.queried, out.unreadable);
    std::printf("status: %s\n", windowStatusText(out.status));
    // Not every question got an answer: say so, and why.
    for (const UpdateItem& item : items)
        if (!item.result.error.empty())
            std::fprintf(stderr, "kestrunectl: check-updates: %s: %s\n", item.rowName.c_str(),
                         item.result.error.c_str());
    // One unreachable or unreadable answer is enough for status 1. Updates being available does
    // not count as failure: 3 answers with 2 updates give 0, while 1 unreachable of 3 gives 1.
    return out.unreachable + out.unreadable > 0 ? 1 : 0;
}
}  // namespace

KESTRUNECTL_VERB("check-updates",
                 "check-updates [--server URL]  ask the update service about the program and each connected product",
                 verbCheckUpdates);
