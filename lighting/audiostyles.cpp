/*
 * Moves the music lighting styles between a record and the "Device" JSON value, and that value to
 * and from disk. loadAudioStyles and storeAudioStyles work in memory only; a change reaches the
 * disk when the caller passes the same value to saveAudioFile. resetAudioFile replaces both the
 * user's file and the caller's value.
 */
#include "lighting/audiostyles.h"

#include "profiles/jsonfile.h"

namespace {
const char* const kInfo = "AudioLightInfo";

int intOf(const Json::Value& v)
{
    // An integer that fits an int is returned whole and cut by the callers' uint8_t casts, so 300
    // becomes 44; anything that is not an integer counts as 0.
    if (v.isInt()) return v.asInt();
    if (v.isUInt()) return int(v.asUInt() & 0xFF);
    if (v.isInt64()) return int(v.asInt64() & 0xFF);
    if (v.isUInt64()) return int(v.asUInt64() & 0xFF);
    return 0;
}
}  // namespace

std::string defaultAudioStyleName(int row)
{
    static const char* const names[] = {"第一组", "第二组", "第三组", "第四组"};
    return row >= 1 && row <= 4 ? names[row - 1] : std::string();
}

AudioStyleSettings loadAudioStyles(const Json::Value& device)
{
    AudioStyleSettings s;
    if (!device.isObject() || !device[kInfo].isObject()) return s;
    const Json::Value& info = device[kInfo];
    s.style = uint8_t(intOf(info["nAudioStyle"]));
    for (int n = 0; n < 4; ++n) {
        // Name keys count from 1 and colour keys from 0: slot 0 is read from "nStyleName1" and
        // "nStyleR0".
        const Json::Value& name = info["nStyleName" + std::to_string(n + 1)];
        s.names[size_t(n)] = name.isString() ? name.asString() : std::string();
        const std::string i = std::to_string(n);
        s.colours[size_t(n)] = {uint8_t(intOf(info["nStyleR" + i])), uint8_t(intOf(info["nStyleG" + i])),
                                uint8_t(intOf(info["nStyleB" + i]))};
    }
    return s;
}

void storeAudioStyles(Json::Value& device, const AudioStyleSettings& s)
{
    if (!device.isObject()) device = Json::Value(Json::objectValue);
    Json::Value info(Json::objectValue);
    info["nAudioStyle"] = int(s.style);
    for (int n = 0; n < 4; ++n) {
        info["nStyleName" + std::to_string(n + 1)] = s.names[size_t(n)];
        const std::string i = std::to_string(n);
        info["nStyleR" + i] = int(s.colours[size_t(n)][0]);
        info["nStyleG" + i] = int(s.colours[size_t(n)][1]);
        info["nStyleB" + i] = int(s.colours[size_t(n)][2]);
    }
    device[kInfo] = info;
}

bool saveAudioFile(const std::filesystem::path& userFile, const Json::Value& device)
{
    Json::Value doc = readJsonFile(userFile);
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    doc["Device"] = device;
    return writeJsonFile(userFile, doc);
}

bool resetAudioFile(const std::filesystem::path& defaultFile, const std::filesystem::path& userFile,
                    Json::Value& device)
{
    const Json::Value doc = readJsonFile(defaultFile);
    if (!doc.isObject()) return false;
    // The caller's value is set before the write, so it holds the default file's "Device" even
    // when the write fails.
    device = doc["Device"];
    return writeJsonFile(userFile, doc);
}
