#pragma once
// What the update window does below its controls: the table of updatable products, the items
// built from the connected products, the check of every item against the update service, the
// count of unreachable answers and the date of the last check ("updatetime.config").
#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update/updateclient.h"

struct UpdateProductRecord {
    int hexadecimal;  // non-zero: versions are hexadecimal (firmware); 0: decimal (application)
    int keyNumber;    // second number of the product key
    int installedVersion;
    const char* vendorWord;
    const char* projectCode;  // "ALL" for the application
    const char* brand;
    const char* model;        // the name shown for the item
    const char* versionText;  // shown as the item's version
};

inline constexpr int kUpdateProductCount = 7;
inline constexpr int kUpdateRecordCount = kUpdateProductCount + 1;
inline constexpr int kUpdateAppRecord = kUpdateProductCount;  // the application, last
// Records 0..4 follow the device option rows (the model index of a device object);
// 5 and 6 are the keyboard's and the mouse's 2.4 GHz receivers.
inline constexpr int kUpdateKeyboardReceiverRecord = 5;
inline constexpr int kUpdateMouseReceiverRecord = 6;
extern const UpdateProductRecord kUpdateProductTable[kUpdateRecordCount];

// Window status while and after checking.
enum UpdateWindowStatus : int {
    UPDATE_CHECKING = 0,
    UPDATE_AVAILABLE = 1,
    UPDATE_UNREACHABLE = 2,
    UPDATE_INSTALLING = 3,
    UPDATE_ALL_CURRENT = 4,
};

// States of one row of the update list.
enum UpdateRowState : int {
    ROW_LESS = 0,
    ROW_NEED_UPDATE = 1,
    ROW_NEED_UPDATE_2 = 2,
    ROW_DOWNLOAD_WAIT = 3,
    ROW_DOWNLOADING = 4,
    ROW_DOWNLOAD_OK = 5,
    ROW_UPDATING = 6,
    ROW_CURRENT = 7,
};

struct UpdateItem {
    UpdateProductRecord record{};
    bool present = true;  // the product key is "NULL" when clear
    UpdateResult result;
    std::string installerPath;
    // The row shown for the item.
    int rowState = ROW_CURRENT;
    std::string rowName;
    std::string rowInstalledText;
    std::string rowNewVersionText;
    bool checked = false;
    // What the service's answer was: an answer, none (not reached, or too slow), or a reply that
    // is not an answer (not JSON, cut off). Only the row shows it; the other rows go on.
    int answer = 0;  // UpdateAnswer
};

enum UpdateAnswer : int {
    ANSWER_NONE_YET = 0,
    ANSWER_READ = 1,
    ANSWER_UNREACHABLE = 2,
    ANSWER_UNREADABLE = 3,
};

// "vendor_A_project_brand_B", or "NULL" when the item is not present.
std::string updateProductKey(const UpdateItem& item);

// A product found connected: its update record and the firmware version its device reports
// (0 while its command interface is not open).
struct ConnectedProduct {
    int record = -1;
    bool commandOpen = false;
    int firmwareVersion = 0;
};

// The items of the window: every record with its installed version (products from the
// connected list, the application from appVersion), keeping only non-zero versions.
std::vector<UpdateItem> buildUpdateItems(const std::vector<ConnectedProduct>& connected, int appVersion);

// Where the new version of an item would be downloaded: <temp>/UpdateData/<name>.exe. The
// folder is created when missing. A name that is not a plain file name is made into one.
std::filesystem::path updateInstallerPath(const std::string& name);

// The check date: "updatelasttime"."value" of "updatetime.config", "%d-%d-%d" of the local date.
std::filesystem::path updateDateFile();  // userDataFolder() / "updatetime.config"
std::string updateDateText(const std::tm& localDate);
std::string todayUpdateDateText();
std::string readUpdateCheckDate(const std::filesystem::path& file);
bool writeUpdateCheckDate(const std::filesystem::path& file, const std::string& date);
// Window start: the stored date, or today's (written at once) when the file has none.
std::string ensureUpdateCheckDate(const std::filesystem::path& file);

using UpdateQueryFunction = std::function<UpdateResult(const std::string& productKey, int version, bool hex)>;

struct UpdateCheckObserver {
    std::function<void(int status)> statusChanged;                         // window status
    std::function<void(size_t index, const UpdateItem& item)> rowChanged;  // a row was added or updated
};

struct UpdateCheckOutcome {
    int status = UPDATE_CHECKING;
    int unreachable = 0;  // answers that were "NO_LINK_SERVER"
    int unreadable = 0;   // replies that were not an answer
    int queried = 0;
    bool stopped = false;  // *stop was set before every item was queried
};

// The worker's sequence: show every row, query each item, count unreachable answers, fill the
// rows, record the installer path and the date, check the rows that have an update and decide
// the window status. Stops between queries when *stop becomes true.
UpdateCheckOutcome runUpdateChecks(std::vector<UpdateItem>& items, const UpdateQueryFunction& query,
                                   const std::filesystem::path& dateFile, const UpdateCheckObserver& observer = {},
                                   const std::atomic<bool>* stop = nullptr);
