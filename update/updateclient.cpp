/*
 * Asks the update service about one product at a time and turns its JSON reply into an
 * UpdateResult. QueryUpdate runs the whole path: it finds the base address, builds the form body,
 * resets the shared settings, posts through SendHttpRequest and hands the text to
 * parseUpdateReply. SendHttpRequest passes the address through isAllowedUpdateUrl before it loads
 * libcurl at run time; two callbacks then cap the reply's size and watch for pauses. Settings,
 * last error and address override are process-wide and guarded by one mutex.
 */
#include "update/updateclient.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "buildinfo.h"
#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"

namespace {
// Guards the five variables below. It is not recursive, so a function holding it must not call
// another that locks it; the holders here just copy values and release it.
std::mutex g_settingsLock;
HttpClientSettings g_defaults;
HttpClientSettings g_settings;
std::string g_urlOverride;
long g_lastError = 0;
bool g_allowLoopbackHttp = false;

bool loopbackHttpAllowed()
{
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        if (g_allowLoopbackHttp) return true;
    }
    const char* env = std::getenv("KESTRUNE_UPDATE_ALLOW_LOOPBACK_HTTP");
    return env && std::string(env) == "1";
}

std::string lowerCase(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void setLastError(long code)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_lastError = code;
}

// libcurl, opened the first time a request is made: linked in, it and the twenty libraries it
// brings (TLS, LDAP, SSH...) would be loaded and relocated at every start of the program, though
// most runs never ask the update service anything.
struct CurlLibrary {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    // Variadic, so the compiler does not convert to the option's type: callers must pass exactly
    // what it expects, such as 1L for a long or a curl_off_t for a large size.
    CURLcode (*setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*perform)(CURL*) = nullptr;
    CURLcode (*getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*cleanup)(CURL*) = nullptr;
    const char* (*strerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Null when libcurl cannot be opened (the request then fails as one that could not start).
const CurlLibrary* curlLibrary()
{
    // The static makes the loading run once, even with several threads calling. A failure is kept
    // too: a null result stays null until the program restarts.
    static const CurlLibrary* const loaded = []() -> const CurlLibrary* {
        void* library = nullptr;
        for (const char* file : {"libcurl.so.4", "libcurl-gnutls.so.4"})
            if ((library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        if (!library) {
            const char* error = ::dlerror();
            debugOut(std::string("update requests unavailable: libcurl not loaded: ") + (error ? error : "?"));
            return nullptr;
        }
        static CurlLibrary api;
        if (!resolve(library, "curl_global_init", api.globalInit) ||
            !resolve(library, "curl_easy_init", api.easyInit) || !resolve(library, "curl_easy_setopt", api.setopt) ||
            !resolve(library, "curl_easy_perform", api.perform) ||
            !resolve(library, "curl_easy_getinfo", api.getinfo) ||
            !resolve(library, "curl_easy_cleanup", api.cleanup) ||
            !resolve(library, "curl_easy_strerror", api.strerror) ||
            !resolve(library, "curl_slist_append", api.slistAppend) ||
            !resolve(library, "curl_slist_free_all", api.slistFreeAll)) {
            debugOut("update requests unavailable: libcurl lacks a function");
            return nullptr;  // the library stays open: it is never unloaded anyway
        }
        // Must come before the first easyInit; inside the static's initialiser it runs once,
        // before any caller gets the table.
        api.globalInit(CURL_GLOBAL_DEFAULT);
        return &api;
    }();
    return loaded;
}

std::string curlErrorText(long code)
{
    const CurlLibrary* curl = curlLibrary();
    return curl ? curl->strerror(static_cast<CURLcode>(code)) : "error " + std::to_string(code);
}

// State shared by SendHttpRequest and its two callbacks. The callbacks run inside perform on the
// same thread, so it needs no lock.
struct Transfer {
    std::string* reply = nullptr;
    bool full = false;
    // Pause detection for the send and receive time-outs.
    std::chrono::steady_clock::time_point lastMove;
    // -1 differs from any real count, so the first progress call counts as movement and restarts
    // the clock.
    curl_off_t lastUp = -1, lastDown = -1;
    int sendTimeoutMs = 0, receiveTimeoutMs = 0;
    bool timedOut = false;
};

size_t onData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // The min keeps the unsigned subtraction from wrapping. With 102000 bytes stored and 1000
    // arriving, room is 400: 400 are appended, and returning 0 makes libcurl stop with
    // CURLE_WRITE_ERROR, which SendHttpRequest accepts because full is set.
    size_t room = kUpdateReplyCapacity - std::min(kUpdateReplyCapacity, t->reply->size());
    size_t take = std::min(room, bytes);
    t->reply->append(data, take);
    if (take < bytes) {
        t->full = true;
        return 0;  // the reply is cut at the buffer's size; stop reading
    }
    return bytes;
}

int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    (void)dlTotal;
    auto* t = static_cast<Transfer*>(user);
    auto now = std::chrono::steady_clock::now();
    if (ulNow != t->lastUp || dlNow != t->lastDown) {
        t->lastUp = ulNow;
        t->lastDown = dlNow;
        t->lastMove = now;
        return 0;
    }
    // Until the whole body is out the send limit applies, afterwards the receive limit. A change
    // of either count restarts the clock, so these limit pauses, not the total time; a limit of 0
    // turns the test off.
    bool sending = ulTotal > 0 && ulNow < ulTotal;
    int limit = sending ? t->sendTimeoutMs : t->receiveTimeoutMs;
    if (limit > 0 && now - t->lastMove > std::chrono::milliseconds(limit)) {
        t->timedOut = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string memberText(const Json::Value& root, const char* key)
{
    // A missing key reads as null and gives an empty string. Numbers are accepted as well: a
    // version sent as the number 256 comes back as "256". root must be an object, which
    // parseUpdateReply has checked.
    const Json::Value& v = root[key];
    if (v.isString()) return v.asString();
    if (v.isIntegral() || v.isDouble()) return v.asString();
    return std::string();
}
}  // namespace

HttpClientSettings httpClientSettings()
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return g_settings;
}

void setHttpClientSettings(const HttpClientSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_settings = settings;
}

void setHttpClientDefaults(const HttpClientSettings& defaults)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_defaults = defaults;
}

void resetHttpClientSettings()
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_settings = g_defaults;
    g_lastError = 0;
}

long LastHttpError()
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return g_lastError;
}

int SendHttpRequest(const std::string& method, const std::string& url, const uint8_t* body, size_t bodyLength,
                    std::string& reply)
{
    reply.clear();
    if (method != "GET" && method != "POST") {
        setLastError(kHttpErrorBadMethod);
        return -1;
    }
    if (url.empty()) {
        setLastError(kHttpErrorNoUrl);
        return -1;
    }
    std::string why;
    // Tested before libcurl is loaded, so a refused address causes no traffic. It gives 0 with
    // kNoLinkServer in reply, while bad arguments and a missing client give -1.
    if (!isAllowedUpdateUrl(url, &why)) {
        setLastError(CURLE_UNSUPPORTED_PROTOCOL);
        debugOut("update request refused: " + why);
        reply = kNoLinkServer;
        return 0;
    }
    const CurlLibrary* api = curlLibrary();
    CURL* curl = api ? api->easyInit() : nullptr;
    if (!curl) {
        setLastError(CURLE_FAILED_INIT);
        return -1;
    }
    const HttpClientSettings settings = httpClientSettings();

    Transfer transfer;
    transfer.reply = &reply;
    transfer.lastMove = std::chrono::steady_clock::now();
    transfer.sendTimeoutMs = settings.sendTimeoutMs;
    transfer.receiveTimeoutMs = settings.receiveTimeoutMs;

    struct curl_slist* headers = nullptr;
    headers = api->slistAppend(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = api->slistAppend(headers, "Accept:application/prs.Morvel.v1+json");
    headers = api->slistAppend(headers, "Expect:");  // send the body at once, no 100-continue round

    api->setopt(curl, CURLOPT_URL, url.c_str());
    // Also for any redirect: never from https down to http.
    const char* protocols = lowerCase(url).rfind("https://", 0) == 0 ? "https" : "http";
    // The first limit is for the address itself, the second for redirects. libcurl follows
    // redirects only when told to, and no option set here does so.
    api->setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    api->setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    if (settings.totalTimeoutMs > 0) api->setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeoutMs));
    api->setopt(curl, CURLOPT_USERAGENT, settings.userAgent.c_str());
    api->setopt(curl, CURLOPT_HTTPHEADER, headers);
    api->setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.connectTimeoutMs > 0)
        api->setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
    api->setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    api->setopt(curl, CURLOPT_WRITEDATA, &transfer);
    api->setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    api->setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls onProgress only with this set to 0; without it the pause limits would never be
    // tested.
    api->setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (method == "POST") {
        api->setopt(curl, CURLOPT_POST, 1L);
        // The size is given because QueryUpdate's body ends in a zero byte, which a length taken
        // from the text would miss. libcurl does not copy the body, so it must stay alive until
        // perform returns. A null body is sent as empty text, since with a null pointer libcurl
        // would ask a read callback for data.
        api->setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? bodyLength : 0));
        api->setopt(curl, CURLOPT_POSTFIELDS, body ? reinterpret_cast<const char*>(body) : "");
    } else if (body && bodyLength > 0) {
        // CURLOPT_POSTFIELDS turns the request into a POST, so the method name is put back to GET.
        api->setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
        api->setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
        api->setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body));
    } else {
        api->setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    CURLcode rc = api->perform(curl);
    long requestSize = 0;
    api->getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
    long httpStatus = 0;
    api->getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
    api->cleanup(curl);
    api->slistFreeAll(headers);

    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.full)) {
        setLastError(rc);
        debugOut(std::string("update request failed: ") + api->strerror(rc) + " (" + url + ")");
    }
    // No request bytes went out, as when the host is not found or refuses the connection. A
    // transfer that broke off later returns what had arrived: QueryUpdate counts 0 bytes as
    // unreached, and cut JSON fails in parseUpdateReply.
    if (requestSize <= 0) {
        reply = kNoLinkServer;
        return 0;
    }
    // The HTTP status is only logged; the body of an error status is returned like any other
    // reply.
    debugOut("update request status " + std::to_string(httpStatus) + ", " + std::to_string(reply.size()) + " bytes");
    return static_cast<int>(reply.size());
}

std::string installedVersionText(int installedVersion, bool hexadecimal)
{
    char text[32];
    if (hexadecimal)
        std::snprintf(text, sizeof text, "V%04x", static_cast<unsigned>(installedVersion));
    else
        std::snprintf(text, sizeof text, "V%d", installedVersion);
    return text;
}

std::string updateQueryBody(const std::string& productKey, int installedVersion, bool hexadecimal)
{
    char version[32];
    // No padding and no "V" here, unlike installedVersionText: 256 goes out as "&version=100", but
    // is shown as "V0100". The key is added unescaped, so it must not contain "&".
    if (hexadecimal)
        std::snprintf(version, sizeof version, "&version=%x", static_cast<unsigned>(installedVersion));
    else
        std::snprintf(version, sizeof version, "&version=%d", installedVersion);
    return "app_key=" + productKey + version;
}

int32_t replyVersionNumber(const std::string& text, bool hexadecimal)
{
    // As strtoul reads it into 32 bits: blanks, a sign, "0x" in base 16, digits up to the first
    // other character; too large saturates; a minus negates.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const int base = hexadecimal ? 16 : 10;
    // The prefix counts only with a hex digit behind it: "0x1F" gives 31, while "0xg" stops at the
    // x and gives 0.
    if (hexadecimal && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        int digit;
        char c = text[i];
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hexadecimal && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hexadecimal && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Clamping keeps the next multiplication within 64 bits. An overflow ends as 0xFFFFFFFF,
        // which is -1 when signed and so is not newer than an installed version from 0 up; a minus
        // sign is then ignored.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    uint32_t v = overflow ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    if (negative && !overflow) v = static_cast<uint32_t>(0u - v);
    return static_cast<int32_t>(v);
}

UpdateResult parseUpdateReply(const std::string& reply, int installedVersion, bool hexadecimal)
{
    UpdateResult result;
    std::string text = reply.substr(0, reply.find('\0'));
    Json::Value root;
    if (!parseJsonText(text, root) || !root.isObject()) {
        // On this path installedVersionText stays empty, which is how runUpdateChecks tells an
        // unreadable reply from a read one.
        result.error = "the update service's reply could not be read";
        return result;
    }
    result.downloadPath = memberText(root, "path");
    // The installer is fetched from where the reply says: never over plain http.
    if (!result.downloadPath.empty() && !isAllowedUpdateUrl(result.downloadPath)) {
        debugOut("update reply names a download that is not https: " + result.downloadPath);
        result.downloadPath.clear();
    }
    result.name = memberText(root, "name");
    result.versionName = memberText(root, "version_name");
    std::string version = memberText(root, "version");
    result.displayVersion = "V" + version;
    const Json::Value& id = root["device_id"];
    if (id.isInt())
        result.deviceId = id.asInt();
    else if (id.isUInt())
        result.deviceId = static_cast<int>(id.asUInt());
    // A missing version reads as 0. With 256 installed and hexadecimal set, "0110" is 272 and
    // gives kUpdateStatusNewer, while "0100" is equal and gives kUpdateStatusCurrent.
    int32_t replyVersion = replyVersionNumber(version, hexadecimal);
    result.installedVersionText = installedVersionText(installedVersion, hexadecimal);
    if (!hexadecimal) result.displayVersion = result.versionName;
    result.status = replyVersion > installedVersion ? kUpdateStatusNewer : kUpdateStatusCurrent;
    return result;
}

UpdateResult QueryUpdate(const std::string& productKey, int installedVersion, bool hexadecimal)
{
    // The client's settings and last error are shared: one query at a time.
    static std::mutex queryLock;
    std::lock_guard<std::mutex> lock(queryLock);
    const std::string url = updateServiceBaseUrl() + "api/" + "updates";
    std::string body = updateQueryBody(productKey, installedVersion, hexadecimal);
    // The service expects the terminating zero byte as part of the body.
    std::string bodyBytes = body;
    bodyBytes.push_back('\0');
    // Also sets the last error to 0. SendHttpRequest does not clear it on success, so without this
    // an old code could end up in this query's error text.
    resetHttpClientSettings();
    std::string reply;
    int received =
        SendHttpRequest("POST", url, reinterpret_cast<const uint8_t*>(bodyBytes.data()), bodyBytes.size(), reply);
    // Covers -1 and 0, including an empty reply after a request that did go out. runUpdateChecks
    // looks for the marker in name.
    if (received <= 0) {
        UpdateResult result;
        result.name = kNoLinkServer;
        result.error = "the update service was not reached";
        if (LastHttpError() != 0) result.error += " (" + curlErrorText(LastHttpError()) + ")";
        return result;
    }
    return parseUpdateReply(reply, installedVersion, hexadecimal);
}

int versionNumberFromText(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c != '.') digits.push_back(c);
    // Reading stops at the first character that is no digit, and the mask keeps the result from
    // being negative. Text without leading digits gives 0, and buildUpdateItems leaves the
    // application out at 0.
    return static_cast<int>(std::strtol(digits.c_str(), nullptr, 10) & 0x7FFFFFFF);
}

int InstalledAppVersion()
{
    return versionNumberFromText(KESTRUNE_VERSION);
}

std::string updateServerFromIni(const std::string& iniText)
{
    std::string section;
    size_t pos = 0;
    while (pos <= iniText.size()) {
        size_t end = iniText.find('\n', pos);
        if (end == std::string::npos) end = iniText.size();
        std::string line = trim(iniText.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        // Split at the first "=", so an address with "=" in its query stays whole. Section and key
        // names must match in case.
        size_t eq = line.find('=');
        if (eq == std::string::npos || section != "Update") continue;
        if (trim(line.substr(0, eq)) == "ServerUrl") return trim(line.substr(eq + 1));
    }
    return std::string();
}

void setUpdateAllowLoopbackHttp(bool allow)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_allowLoopbackHttp = allow;
}

bool isAllowedUpdateUrl(const std::string& url, std::string* why)
{
    const std::string lower = lowerCase(url);
    if (lower.rfind("https://", 0) == 0 && lower.size() > 8) return true;
    if (lower.rfind("http://", 0) == 0) {
        // The host: after the scheme, up to the port, path or query; [::1] in brackets.
        std::string rest = lower.substr(7);
        const size_t at = rest.find('@');
        const size_t end = rest.find_first_of("/?#");
        // An "@" before the path marks user information. Without this test "localhost:x@other"
        // would be cut at the colon and pass as localhost, though the request would go to "other".
        // Behind the first "/", "?" or "#" the sign is ordinary text.
        if (at != std::string::npos && (end == std::string::npos || at < end)) {
            if (why) *why = "an update address with a user name is not used: " + url;
            return false;
        }
        std::string host = rest.substr(0, end);
        if (!host.empty() && host[0] == '[') {
            // Without a closing bracket find gives npos, npos + 1 is 0, and the empty host matches
            // nothing below.
            host = host.substr(0, host.find(']') + 1);
        } else {
            host = host.substr(0, host.find(':'));
        }
        // Digits and dots only, so that a DNS name starting with "127." does not pass as loopback.
        const bool numeric127 =
            host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
        const bool loopback = host == "localhost" || host == "[::1]" || numeric127;
        if (loopback && loopbackHttpAllowed()) return true;
        if (why) *why = "the update service is reached over https only, not " + url;
        return false;
    }
    if (why) *why = "not an https address: " + url;
    return false;
}

void setUpdateServiceUrlOverride(const std::string& url)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_urlOverride = url;
}

std::string updateServiceBaseUrl()
{
    std::string url;
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        url = g_urlOverride;
    }
    if (url.empty()) {
        if (const char* env = std::getenv("KESTRUNE_UPDATE_URL"); env && *env) url = env;
    }
    if (url.empty()) {
        if (auto ini = readWholeFile(configFolder() / "Kestrune.conf")) url = updateServerFromIni(*ini);
    }
    if (url.empty()) url = kDefaultUpdateServiceUrl;
    // url is not empty here, as the default has filled it if nothing else did, so back() is valid.
    // QueryUpdate appends "api/updates" directly and relies on this slash.
    if (url.back() != '/') url.push_back('/');
    return url;
}
