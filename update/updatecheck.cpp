/*
 * Turns the connected products into a list of update items, queries them one after another and
 * reports progress through callbacks. buildUpdateItems copies records out of the constant product
 * table and puts in the installed versions; runUpdateChecks takes that list through three passes:
 * show, query, and mark the rows to update. The query itself is a function passed in, and
 * updateProductKey makes the key it gets. The date helpers keep the day of the last check in a
 * JSON file, which runUpdateChecks rewrites after each query.
 */
#include "update/updatecheck.h"

#include <cstdio>
#include <system_error>

#include "buildinfo.h"
#include "platform/fileutil.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"

namespace fs = std::filesystem;

// The row index is the record number a ConnectedProduct carries, so the order must not change, and
// the application has to stay last at kUpdateAppRecord (7). The third column, the installed
// version, is 0 here and is filled in the copies made by buildUpdateItems.
const UpdateProductRecord kUpdateProductTable[kUpdateRecordCount] = {
    {1, 1, 0, "Kestrune", "KTM01", "KESTRUNE", "Mouse", "V0100"},
    {1, 2, 0, "Kestrune", "KTK024F", "KESTRUNE", "Keyboard", "V0100"},
    {1, 3, 0, "Kestrune", "KTP01", "KESTRUNE", "MousePad", "V0100"},
    {1, 4, 0, "Kestrune", "DE6533", "KESTRUNE", "Headset", "V0100"},
    {1, 5, 0, "Kestrune", "KTK5112", "KESTRUNE", "Keyboard5112", "V0100"},
    {1, 6, 0, "Kestrune", "KTRK01", "KESTRUNE", "KeyboardReceiver", "V0100"},
    {1, 7, 0, "Kestrune", "KTRM01", "KESTRUNE", "MouseReceiver", "V0100"},
    {0, 0, 0, "Kestrune", "ALL", "KESTRUNE", "Kestrune", "V" KESTRUNE_VERSION},
};

// The first table row gives "Kestrune_1_KTM01_KESTRUNE_1", the application's row
// "Kestrune_0_ALL_KESTRUNE_0".
std::string updateProductKey(const UpdateItem& item)
{
    if (!item.present) return "NULL";
    const UpdateProductRecord& r = item.record;
    return std::string(r.vendorWord) + "_" + std::to_string(r.hexadecimal) + "_" + r.projectCode + "_" + r.brand + "_" +
           std::to_string(r.keyNumber);
}

std::vector<UpdateItem> buildUpdateItems(const std::vector<ConnectedProduct>& connected, int appVersion)
{
    int versions[kUpdateRecordCount] = {};
    for (const ConnectedProduct& p : connected) {
        // Drops the default record -1 and also index 7, so a connected device cannot supply the
        // application's version.
        if (p.record < 0 || p.record >= kUpdateProductCount) continue;
        // A second device of the same product keeps the first one's version.
        if (versions[p.record] == 0) versions[p.record] = p.commandOpen ? p.firmwareVersion : 0;
    }
    versions[kUpdateAppRecord] = appVersion;
    std::vector<UpdateItem> items;
    for (int i = 0; i < kUpdateRecordCount; ++i) {
        if (versions[i] == 0) continue;
        UpdateItem item;
        item.record = kUpdateProductTable[i];
        item.record.installedVersion = versions[i];
        items.push_back(item);
    }
    return items;
}

fs::path updateInstallerPath(const std::string& name)
{
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    folder /= "UpdateData";
    ensureFolder(folder);
    // The name comes from the service: keep it to one plain path component.
    std::string file;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
    // control characters. "A/B" becomes "A_B".
    for (char c : name) file.push_back(c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
    if (!isPlainFileName(file)) file = "update";
    return folder / (file + ".exe");
}

fs::path updateDateFile()
{
    return userDataFolder() / "updatetime.config";
}

std::string updateDateText(const std::tm& localDate)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d-%d-%d", localDate.tm_year + 1900, localDate.tm_mon + 1, localDate.tm_mday);
    return text;
}

std::string todayUpdateDateText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return updateDateText(local);
}

std::string readUpdateCheckDate(const fs::path& file)
{
    Json::Value doc = readJsonFile(file);
    if (!doc.isObject()) return std::string();
    const Json::Value& last = doc["updatelasttime"];
    if (!last.isObject() || !last["value"].isString()) return std::string();
    return last["value"].asString();
}

bool writeUpdateCheckDate(const fs::path& file, const std::string& date)
{
    // Starts from the stored document so that its other keys survive; a part that is missing or of
    // the wrong type becomes an empty object before it is indexed.
    Json::Value doc = readJsonFile(file);
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    if (!doc["updatelasttime"].isObject()) doc["updatelasttime"] = Json::Value(Json::objectValue);
    doc["updatelasttime"]["value"] = date;
    ensureFolder(file.parent_path());
    return writeJsonFile(file, doc);
}

std::string ensureUpdateCheckDate(const fs::path& file)
{
    std::string date = readUpdateCheckDate(file);
    if (date.empty()) {
        date = todayUpdateDateText();
        writeUpdateCheckDate(file, date);
    }
    return date;
}

namespace {
void fillRowFromItem(UpdateItem& item)
{
    const UpdateProductRecord& r = item.record;
    item.rowName = std::string(r.projectCode) == "ALL" ? "AP" : r.model;
    item.rowInstalledText = r.hexadecimal ? installedVersionText(r.installedVersion, true) : r.versionText;
}
}  // namespace

UpdateCheckOutcome runUpdateChecks(std::vector<UpdateItem>& items, const UpdateQueryFunction& query,
                                   const fs::path& dateFile, const UpdateCheckObserver& observer,
                                   const std::atomic<bool>* stop)
{
    UpdateCheckOutcome outcome;
    if (observer.statusChanged) observer.statusChanged(UPDATE_CHECKING);
    // Every row is shown before the first query, which may block for a long time. The reset also
    // wipes row states left by an earlier run on the same items.
    for (size_t i = 0; i < items.size(); ++i) {
        UpdateItem& item = items[i];
        fillRowFromItem(item);
        item.rowState = ROW_CURRENT;
        item.rowNewVersionText.clear();
        item.checked = false;
        item.answer = ANSWER_NONE_YET;
        if (observer.rowChanged) observer.rowChanged(i, item);
    }

    for (size_t i = 0; i < items.size(); ++i) {
        // A query already running is not interrupted. On this exit the status stays
        // UPDATE_CHECKING, no final statusChanged is sent and no row gets checked.
        if (stop && stop->load()) {
            outcome.stopped = true;
            return outcome;
        }
        UpdateItem& item = items[i];
        const bool hex = item.record.hexadecimal != 0;
        item.result = query ? query(updateProductKey(item), item.record.installedVersion, hex) : UpdateResult{};
        ++outcome.queried;
        if (item.result.name == kNoLinkServer) {
            ++outcome.unreachable;
            // Cleared so that the marker cannot become the row name or the installer's file name
            // below.
            item.result.name.clear();
            item.answer = ANSWER_UNREACHABLE;
        } else if (item.result.installedVersionText.empty()) {
            // A reply that was read fills in the queried version: this one was not an answer.
            ++outcome.unreadable;
            item.answer = ANSWER_UNREADABLE;
        } else {
            item.answer = ANSWER_READ;
        }
        fillRowFromItem(item);
        if (!item.result.name.empty()) {
            item.rowName = item.result.name;
            if (hex) item.rowInstalledText = item.result.installedVersionText;
        }
        // Result statuses are used directly as row states, so kUpdateStatusNewer (1) and
        // kUpdateStatusCurrent (7) must equal ROW_NEED_UPDATE and ROW_CURRENT. A failed
        // QueryUpdate keeps the default 7, so its row counts as current.
        item.rowState = item.result.status;
        item.rowNewVersionText = item.rowState == ROW_CURRENT ? std::string() : item.result.displayVersion;
        item.installerPath = updateInstallerPath(item.rowName).string();
        if (observer.rowChanged) observer.rowChanged(i, item);
        writeUpdateCheckDate(dateFile, todayUpdateDateText());
    }

    bool anyChecked = false;
    for (size_t i = 0; i < items.size(); ++i) {
        UpdateItem& item = items[i];
        item.checked = item.rowState != ROW_CURRENT && item.rowState != ROW_LESS;
        anyChecked = anyChecked || item.checked;
        if (observer.rowChanged) observer.rowChanged(i, item);
    }
    // One checked row outweighs any failures. With three items, two unreachable and one unreadable
    // give 2 + 1 = 3 and UPDATE_UNREACHABLE; a single readable answer without an update gives
    // UPDATE_ALL_CURRENT, as does an empty list.
    if (anyChecked)
        outcome.status = UPDATE_AVAILABLE;
    else if (!items.empty() && outcome.unreachable + outcome.unreadable == static_cast<int>(items.size()))
        outcome.status = UPDATE_UNREACHABLE;
    else
        outcome.status = UPDATE_ALL_CURRENT;
    if (observer.statusChanged) observer.statusChanged(outcome.status);
    return outcome;
}
