// Substitute for the headset audio chip's configuration library, for systems where the chip
// vendor's library is not installed. It offers the same entry points and every property the
// program uses, on one playback endpoint (type 1) and one capture endpoint (type 2), both active.
// Values live in memory and in "osConfLib-substitute.json" in the user's state folder, so they
// survive a restart; ConfLibInit (re)reads that file. It does not touch the sound hardware.
#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "headset/osconfabi.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"

#define OSCONF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// RC_NO_VALUE sets a known property that has not been given a value apart from an unknown name. It
// must not be 0, so that a caller that writes an initial value after a failed read does so.
enum Result : int {
    RC_OK = 0,
    RC_NOT_INITIALISED = 1,
    RC_NO_DEVICE = 2,
    RC_UNKNOWN_PROPERTY = 3,
    RC_BAD_VALUE = 4,
    RC_READ_ONLY = 5,
    RC_NO_VALUE = 6,
    RC_BAD_ARGUMENT = 7,
};

// PropertyControl recognises an endpoint by id and type alone, so opaque and state of a descriptor
// passed back are not looked at.
constexpr OsConfDevice kPlaybackDevice{1, 1, 0, 1};
constexpr OsConfDevice kCaptureDevice{2, 2, 0, 1};

// The kind decides how a write buffer is decoded: Integer as a 32-bit integer, Scalar as a float.
// ReadOnly properties refuse writes and are skipped when the state file is loaded.
enum class Kind { Integer, Scalar, ReadOnly };

struct Property {
    const char* name;
    bool playback;
    Kind kind;
    double minimum, maximum;
    // Without a default the property has no entry in g_values, and reading it fails with
    // RC_NO_VALUE until a write or the state file supplies one.
    bool hasDefault;
    double defaultValue;
};

// Capture volume range in dB (microphone and monitoring).
constexpr double kMicMaxDb = 30.0, kMicMinDb = 0.0, kMicStepDb = 0.5;
constexpr double kAaMaxDb = 6.0, kAaMinDb = -30.0, kAaStepDb = 1.5;

// A name may occur once per endpoint, as GetSupportFeature does, so lookups go by endpoint and
// name together. The limits of ReadOnly rows are not used. A new ReadOnly row also needs its own
// branch in readProperty, since neither a write nor the file can give it a value.
const Property kProperties[] = {
    {"GetSupportFeature", true, Kind::ReadOnly, 0, 0, false, 0},
    {"Enable_EQ_GFX", true, Kind::Integer, 0, 1, false, 0},
    {"EQ_Slider1", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider2", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider3", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider4", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider5", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider6", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider7", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider8", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider9", true, Kind::Integer, -24, 24, false, 0},
    {"EQ_Slider10", true, Kind::Integer, -24, 24, false, 0},
    {"Enable_RFX_GFX", true, Kind::Integer, 0, 1, false, 0},
    {"RFX_ENVIRONMENT", true, Kind::Integer, 0, 25, false, 0},
    {"RFX_ROOMSIZE", true, Kind::Integer, 0, 100, false, 0},
    {"VirtualSurroundEffectControl", true, Kind::Integer, 0, 1, false, 0},
    {"GetSupportFeature", false, Kind::ReadOnly, 0, 0, false, 0},
    {"GetMaxVol", false, Kind::ReadOnly, 0, 0, false, 0},
    {"GetMinVol", false, Kind::ReadOnly, 0, 0, false, 0},
    {"GetVolStep", false, Kind::ReadOnly, 0, 0, false, 0},
    {"VolumeControl", false, Kind::ReadOnly, 0, 0, false, 0},
    {"VolumeScalarControl", false, Kind::Scalar, 0, 1, true, 0.75},
    {"MuteControl", false, Kind::Integer, 0, 1, true, 0},
    {"GetAAMaxVol", false, Kind::ReadOnly, 0, 0, false, 0},
    {"GetAAMinVol", false, Kind::ReadOnly, 0, 0, false, 0},
    {"GetAAVolStep", false, Kind::ReadOnly, 0, 0, false, 0},
    {"AAVolumeControl", false, Kind::ReadOnly, 0, 0, false, 0},
    {"AAVolumeScalarControl", false, Kind::Scalar, 0, 1, true, 0.5},
    {"AAMuteControl", false, Kind::Integer, 0, 1, true, 1},
    {"Enable_MAGICVOICE", false, Kind::Integer, 0, 1, true, 0},
    {"MagicVoice_Selection", false, Kind::Integer, 0, 3, true, 0},
    {"Enable_MICECHO", false, Kind::Integer, 0, 1, true, 0},
    {"Enable_ENC_LFX", false, Kind::Integer, 0, 1, false, 0},
};

// Feature words: item 0 of the capture list carries the voice-changer bit (0x20000).
constexpr const char* kPlaybackFeatures = "1,0,0,0,1,0,0";
// 131075 is 0x20000 + 3, so the test for kFeatureVoiceChanger succeeds. Seven items are needed
// because a shorter reply counts as a failed feature read.
constexpr const char* kCaptureFeatures = "131075,0,0,0,1,0,0";

// Guards g_initialised and g_values. The exported functions that use them take it and the helpers
// here expect it to be held; it is not recursive, so a helper must not lock it again.
std::mutex g_lock;
bool g_initialised = false;
std::map<std::string, double> g_values;  // key: "playback/NAME" or "capture/NAME"

std::string key(bool playback, const std::string& name)
{
    return (playback ? "playback/" : "capture/") + name;
}

std::filesystem::path stateFile()
{
    return stateFolder() / "osConfLib-substitute.json";
}

// Rebuilds g_values from the defaults and then lays the file's values over them, so a file that
// yields no JSON object leaves just the defaults. Values that are in memory but not in the file
// are dropped.
void loadState()
{
    g_values.clear();
    for (const Property& p : kProperties)
        if (p.hasDefault) g_values[key(p.playback, p.name)] = p.defaultValue;
    Json::Value doc = readJsonFile(stateFile());
    if (!doc.isObject()) return;
    for (const Property& p : kProperties) {
        if (p.kind == Kind::ReadOnly) continue;
        const Json::Value& v = doc[p.playback ? "playback" : "capture"];
        if (!v.isObject() || !v.isMember(p.name) || !v[p.name].isNumeric()) continue;
        double value = v[p.name].asDouble();
        // An out-of-range number is ignored, not clamped: a stored VolumeScalarControl of 1.5
        // leaves the default 0.75 in place.
        if (std::isfinite(value) && value >= p.minimum && value <= p.maximum) g_values[key(p.playback, p.name)] = value;
    }
}

void saveState()
{
    Json::Value doc(Json::objectValue);
    doc["playback"] = Json::Value(Json::objectValue);
    doc["capture"] = Json::Value(Json::objectValue);
    for (const Property& p : kProperties) {
        auto it = g_values.find(key(p.playback, p.name));
        // A property without a value is left out, so after a restart it still reads as RC_NO_VALUE
        // and not as 0.
        if (it == g_values.end()) continue;
        Json::Value& side = doc[p.playback ? "playback" : "capture"];
        if (p.kind == Kind::Integer)
            side[p.name] = static_cast<int>(it->second);
        else
            side[p.name] = it->second;
    }
    if (ensureFolder(stateFolder())) writeJsonFile(stateFile(), doc);
}

// An empty result matches no row, so a name with other characters ends as RC_UNKNOWN_PROPERTY. The
// 128-character stop bounds the scan of the caller's text; the table's names are much shorter, so
// a cut name cannot match one.
std::string wideToNarrow(const wchar_t* text)
{
    std::string out;
    for (; *text && out.size() < 128; ++text) {
        if (*text < 0x20 || *text > 0x7E) return std::string();  // property names are plain ASCII
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

const Property* findProperty(bool playback, const std::string& name)
{
    for (const Property& p : kProperties)
        if (p.playback == playback && name == p.name) return &p;
    return nullptr;
}

double valueOr(bool playback, const char* name, double fallback)
{
    auto it = g_values.find(key(playback, name));
    return it == g_values.end() ? fallback : it->second;
}

void putText(unsigned char* buffer, unsigned size, const char* format, double value)
{
    std::snprintf(reinterpret_cast<char*>(buffer), size, format, value);
}

// Handles the fixed and computed replies by name first and leaves the stored values to the last
// branch. The caller's buffer must hold at least kOsConfValueBufferSize bytes; snprintf cuts a
// longer text and still terminates it.
int readProperty(const Property& p, unsigned char* out)
{
    const std::string name = p.name;
    const unsigned size = kOsConfValueBufferSize;
    if (name == "GetSupportFeature") {
        std::snprintf(reinterpret_cast<char*>(out), size, "%s", p.playback ? kPlaybackFeatures : kCaptureFeatures);
    } else if (name == "GetMaxVol") {
        putText(out, size, "%.4f", kMicMaxDb);
    } else if (name == "GetMinVol") {
        putText(out, size, "%.4f", kMicMinDb);
    } else if (name == "GetVolStep") {
        putText(out, size, "%.4f", kMicStepDb);
    } else if (name == "VolumeControl") {
        // The level is a fraction of the range: 0.75 gives 0 + 0.75 * 30 = 22.5, sent as
        // "22.5000".
        putText(out, size, "%.4f", kMicMinDb + valueOr(false, "VolumeScalarControl", 0) * (kMicMaxDb - kMicMinDb));
    } else if (name == "GetAAMaxVol") {
        putText(out, size, "%.4f", kAaMaxDb);
    } else if (name == "GetAAMinVol") {
        putText(out, size, "%.4f", kAaMinDb);
    } else if (name == "GetAAVolStep") {
        putText(out, size, "%.4f", kAaStepDb);
    } else if (name == "AAVolumeControl") {
        // The same rule on a range that starts below zero: the default 0.5 gives -30 + 0.5 * 36 =
        // -12 dB.
        putText(out, size, "%.4f", kAaMinDb + valueOr(false, "AAVolumeScalarControl", 0) * (kAaMaxDb - kAaMinDb));
    } else {
        auto it = g_values.find(key(p.playback, p.name));
        if (it == g_values.end()) return RC_NO_VALUE;
        if (p.kind == Kind::Scalar)
            putText(out, size, "%.6f", it->second);
        else
            std::snprintf(reinterpret_cast<char*>(out), size, "%d", static_cast<int>(it->second));
    }
    return RC_OK;
}

// Checks everything before storing, so a refused write changes neither memory nor file. The buffer
// is raw bytes, hence memcpy, which needs no alignment.
int writeProperty(const Property& p, const unsigned char* in, const unsigned char* param)
{
    if (p.kind == Kind::ReadOnly) return RC_READ_ONLY;
    double value = 0;
    if (p.kind == Kind::Scalar) {
        float f = 0;
        std::memcpy(&f, in, sizeof f);
        value = f;
    } else {
        int32_t i = 0;
        std::memcpy(&i, in, sizeof i);
        value = i;
    }
    // NaN would pass both comparisons, as each is false for it, so isfinite is tested separately.
    if (!std::isfinite(value) || value < p.minimum || value > p.maximum) return RC_BAD_VALUE;
    // Only the presence of the parameter block matters here; its content is not read.
    if (std::strcmp(p.name, "VirtualSurroundEffectControl") == 0 && !param) return RC_BAD_ARGUMENT;
    g_values[key(p.playback, p.name)] = value;
    saveState();
    return RC_OK;
}
}  // namespace

OSCONF_EXPORT int ConfLibInit()
{
    std::lock_guard<std::mutex> lock(g_lock);
    loadState();
    g_initialised = true;
    return RC_OK;
}

// Leaves g_values filled; they are out of reach until the next ConfLibInit, which rebuilds them.
OSCONF_EXPORT int ConfLibUnInit()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_initialised = false;
    return RC_OK;
}

OSCONF_EXPORT int CreateDeviceList()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_initialised ? RC_OK : RC_NOT_INITIALISED;
}

OSCONF_EXPORT int GetDeviceCount(int flow, uint32_t* count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!count) return RC_BAD_ARGUMENT;
    if (!g_initialised) return RC_NOT_INITIALISED;
    if (flow != kOsConfFlowPlayback && flow != kOsConfFlowCapture) return RC_BAD_ARGUMENT;
    *count = 1;
    return RC_OK;
}

OSCONF_EXPORT int GetDeviceById(int flow, uint32_t index, OsConfDevice* device)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!device) return RC_BAD_ARGUMENT;
    if (!g_initialised) return RC_NOT_INITIALISED;
    if (index != 0) return RC_NO_DEVICE;
    if (flow == kOsConfFlowPlayback)
        *device = kPlaybackDevice;
    else if (flow == kOsConfFlowCapture)
        *device = kCaptureDevice;
    else
        return RC_BAD_ARGUMENT;
    return RC_OK;
}

// Finds the endpoint first, then the property within that endpoint, so asking the playback device
// for MuteControl gives RC_UNKNOWN_PROPERTY. Replies are written into the buffer *value points to;
// the pointer itself is not changed.
OSCONF_EXPORT int PropertyControl(OsConfDevice device, const wchar_t* property, unsigned char** value,
                                  unsigned char** param, int operation)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_initialised) return RC_NOT_INITIALISED;
    if (!property || !value || !*value) return RC_BAD_ARGUMENT;
    bool playback;
    if (device.id == kPlaybackDevice.id && device.type == kPlaybackDevice.type)
        playback = true;
    else if (device.id == kCaptureDevice.id && device.type == kCaptureDevice.type)
        playback = false;
    else
        return RC_NO_DEVICE;
    const Property* p = findProperty(playback, wideToNarrow(property));
    if (!p) return RC_UNKNOWN_PROPERTY;
    if (operation == kOsConfRead) return readProperty(*p, *value);
    if (operation == kOsConfWrite) return writeProperty(*p, *value, param ? *param : nullptr);
    return RC_BAD_ARGUMENT;
}

// Present in the vendor's library; the program resolves but never calls them.
OSCONF_EXPORT int RegisterCallbackFunction()
{
    return RC_OK;
}
OSCONF_EXPORT int ShowAsioPanel()
{
    return RC_OK;
}
OSCONF_EXPORT int PlayTestSound()
{
    return RC_OK;
}
OSCONF_EXPORT int StopTestSound()
{
    return RC_OK;
}
OSCONF_EXPORT int CloseTestSound()
{
    return RC_OK;
}
