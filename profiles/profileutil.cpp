/*
 * Makes time-based identifiers, parses and compares profile names, and tells which device family a
 * profile document belongs to. No function here changes shared state or needs another to be called
 * first. Name comparison decodes both texts into code points and folds them one by one, so it
 * works on letters and not on bytes. The family is found by testing a document's device entry
 * against a table of marker members.
 */
#include "profiles/profileutil.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "profiles/jsonaccess.h"

std::string makeTimestampId()
{
    return makeTimestampId(std::chrono::system_clock::now());
}

std::string makeTimestampId(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Division truncates toward zero, so a time before the epoch needs one second less to keep the
    // milliseconds within 0 to 999. For -1 ms this gives 0 - 1 = -1 seconds, and then -1 + 1000 =
    // 999 ms.
    const auto floorSeconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    const std::time_t seconds = static_cast<std::time_t>(floorSeconds);
    const int millis = int(ms - floorSeconds * 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    // Two moments in the same millisecond give the same text, and so can moments an hour apart
    // when the clock is set back, so the text alone does not prove an identifier unused.
    std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}

bool isBlank(std::string_view text)
{
    // Empty text passes because no character fails the test. Only ASCII white space counts, so a
    // UTF-8 no-break space makes the text non-blank.
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    }
    return true;
}

std::optional<std::pair<std::string, int>> splitIndexedName(std::string_view name)
{
    const size_t underscore = name.rfind('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    std::string_view digits = name.substr(underscore + 1);
    // Nine digits at most keep the sum below within int, since 999999999 still fits.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // The prefix keeps its underscore, so appending a number rebuilds a name. Leading zeros are
    // lost: "a_007" gives "a_" and 7.
    return std::make_pair(std::string(name.substr(0, underscore + 1)), number);
}

namespace {
// Decodes UTF-8 leniently: a malformed byte stands for itself.
std::vector<char32_t> decode(std::string_view s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Without this line, bytes from 0xF8 up would pass the 0xE0 test above and be taken for
        // the start of a three-byte sequence.
        if (c >= 0xF8) extra = 0;
        // The lead byte's payload bits come first, then six bits from each following byte: C3 A9
        // gives 3, then 3 * 64 + 0x29 = 0xE9.
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is used up, so the bytes after it are decoded afresh and a valid
            // character following a broken one is not lost.
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += size_t(extra) + 1;
        }
    }
    return out;
}

char32_t foldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is the multiplication sign; adding 32 would make it equal to the division sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;     // Latin-1 capitals
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic capitals
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}
}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a == b) return true;
    const auto da = decode(a);
    const auto db = decode(b);
    // Folding maps one code point to one code point, so texts of different lengths cannot match.
    if (da.size() != db.size()) return false;
    for (size_t i = 0; i < da.size(); ++i) {
        if (foldCase(da[i]) != foldCase(db[i])) return false;
    }
    return true;
}

ProfileFamily profileFamily(const Json::Value& document)
{
    const Json::Value& entry = jsonx::element(jsonx::member(document, "Device"), 0);
    // This check must come before isMember, which may only be asked of an object.
    if (!entry.isObject()) return ProfileFamily::Unknown;
    struct Marker {
        const char* key;
        ProfileFamily family;
    };
    static const Marker kMarkers[] = {
        {"KeyFnList", ProfileFamily::Keyboard},       {"CustomLightMode", ProfileFamily::Keyboard},
        {"DPIStages", ProfileFamily::Mouse},          {"ReportStages", ProfileFamily::Mouse},
        {"CorrectInfo", ProfileFamily::Mouse},        {"EQHzValueInfo", ProfileFamily::Headset},
        {"CustomEQNameInfo", ProfileFamily::Headset}, {"CustomEQHzValueInfo", ProfileFamily::Headset},
        {"SystemSetStages", ProfileFamily::Headset},
    };
    // MousePad doubles as "no marker seen yet", so it remains the answer when the table finds
    // nothing. "KeyFnList" with "CustomLightMode" stays Keyboard, while "KeyFnList" with
    // "DPIStages" gives Mixed.
    ProfileFamily found = ProfileFamily::MousePad;
    for (const Marker& m : kMarkers) {
        if (!entry.isMember(m.key)) continue;
        if (found != ProfileFamily::MousePad && found != m.family) return ProfileFamily::Mixed;
        found = m.family;
    }
    return found;
}

const char* profileFamilyName(ProfileFamily family)
{
    switch (family) {
        case ProfileFamily::Keyboard:
            return "keyboard";
        case ProfileFamily::Mouse:
            return "mouse";
        case ProfileFamily::MousePad:
            return "mouse pad";
        case ProfileFamily::Headset:
            return "headset";
        case ProfileFamily::Mixed:
            return "mixed";
        default:
            return "unknown";
    }
}
