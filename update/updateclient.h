#pragma once
// Client of the maker's update service: a small HTTP routine over libcurl, one update query
// (form POST to <base>api/updates with "app_key" and "version") and the reading of its JSON
// reply, and the installed application's version.
//
// The service's base address is a setting, looked up in this order: an override set by the
// program (kestrunectl --server), the environment variable KESTRUNE_UPDATE_URL, the key
// "ServerUrl" of section [Update] in configFolder()/Kestrune.conf, and the built-in default.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kUpdateReplyCapacity = 102400;
inline constexpr const char* kNoLinkServer = "NO_LINK_SERVER";
inline constexpr const char* kDefaultUpdateServiceUrl = "https://update.kestrune.com/";

// Error codes recorded by SendHttpRequest besides libcurl's own CURLcode values.
inline constexpr long kHttpErrorBadMethod = 87;
inline constexpr long kHttpErrorNoUrl = 3;

// Update result statuses.
inline constexpr int kUpdateStatusNewer = 1;
inline constexpr int kUpdateStatusCurrent = 7;

struct UpdateResult {
    int status = kUpdateStatusCurrent;  // also when the reply could not be read
    int deviceId = 0;
    std::string name;  // kNoLinkServer when the service was not reached
    std::string installedVersionText;
    std::string versionName;
    std::string displayVersion;
    std::string downloadPath;
    std::string spare;
    // Why the query gave no answer: the service was not reached, or its reply could not be read.
    // Empty when the reply was read.
    std::string error;
};

// Process-wide settings of the HTTP client, put back to their defaults before each query.
struct HttpClientSettings {
    std::string userAgent = "WinHTTP Client/1.0";
    int resolveTimeoutMs = 0;  // 0: no limit of its own
    int connectTimeoutMs = 60000;
    int sendTimeoutMs = 30000;     // longest pause while the request goes out
    int receiveTimeoutMs = 30000;  // longest pause while waiting for and reading the reply
    int totalTimeoutMs = 60000;    // the whole request, however the server trickles its reply
};
HttpClientSettings httpClientSettings();
void setHttpClientSettings(const HttpClientSettings& settings);
// The values resetHttpClientSettings() returns to (tests shorten the time-outs here).
void setHttpClientDefaults(const HttpClientSettings& defaults);
void resetHttpClientSettings();

// Sends one request. -1 for a method other than "GET"/"POST" (last error 87), an empty URL
// (last error 3) or when no client could be created; otherwise the number of reply bytes put in
// *reply (at most kUpdateReplyCapacity). When the request could not be sent at all (no
// connection, bad address, a scheme other than https), *reply holds kNoLinkServer and the result
// is 0. The whole request ends after totalTimeoutMs.
// Proxies come from the environment (http_proxy, https_proxy, no_proxy); https certificates are
// verified against the system's store.
int SendHttpRequest(const std::string& method, const std::string& url, const uint8_t* body, size_t bodyLength,
                    std::string& reply);
long LastHttpError();

// The form body of a query, without the terminating zero byte that goes out with it.
std::string updateQueryBody(const std::string& productKey, int installedVersion, bool hexadecimal);
std::string installedVersionText(int installedVersion, bool hexadecimal);

// Asks the service about one item.
UpdateResult QueryUpdate(const std::string& productKey, int installedVersion, bool hexadecimal);
// Reads a reply (up to its first zero byte) into a result; used by QueryUpdate.
UpdateResult parseUpdateReply(const std::string& reply, int installedVersion, bool hexadecimal);
// "version" of a reply as the service means it: unsigned, base 16 or 10, compared signed.
int32_t replyVersionNumber(const std::string& text, bool hexadecimal);

// The installed application's version as a number: its dotted version text without the dots,
// read as a decimal integer (2.3.0.2 gives 2302); 0 when it does not read as a number.
int InstalledAppVersion();
int versionNumberFromText(const std::string& text);

// The base address of the update service, always ending with '/'.
std::string updateServiceBaseUrl();
// Set by the program to take precedence over the environment and the settings file; empty clears.
void setUpdateServiceUrlOverride(const std::string& url);

// Only https is used (certificates verified). Plain http to a loopback address (127.0.0.0/8,
// ::1, localhost) is allowed only after a test asks for it here, or with the environment
// variable KESTRUNE_UPDATE_ALLOW_LOOPBACK_HTTP=1.
void setUpdateAllowLoopbackHttp(bool allow);
// True when requests may go to `url`; *why says what is wrong otherwise.
bool isAllowedUpdateUrl(const std::string& url, std::string* why = nullptr);
// Reads "ServerUrl" from the [Update] section of an INI text; empty when absent.
std::string updateServerFromIni(const std::string& iniText);
