/*
 * Reaches the audio chip through named properties of the configuration library. Reads come back as
 * text that is parsed strictly, whereas writes send a raw four-byte number in a zeroed buffer;
 * both end in call(), which picks the playback or capture endpoint. startUp has to come before
 * other use, because it initialises the library, chooses those endpoints and reads their features.
 * The settings themselves live in a state object owned by the caller, which readState and the
 * setters update. Without a library, the calls return failure or do nothing.
 */
#include "headset/headsetaudio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debugout.h"

// Type n is row n - 1, and the columns go to EQ_Slider1 to EQ_Slider10 in that order. Row 4, type
// 5, is the flat curve.
const EqBands kEqPresets[kEqPresetCount] = {
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},  {7, 11, 6, -3, -11, -1, 6, 13, 6, 13}, {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
    {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3}, {2, 1, -2, -3, -5, -1, 7, 11, 15, 13}, {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
    {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0}, {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},   {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
};

namespace {
// Playback endpoint types in order of preference (all must be active).
constexpr uint32_t kPlaybackTypes[] = {1, 12, 7, 4};
constexpr uint32_t kCaptureType = 2;
// A library reporting more devices than this is not believed.
constexpr uint32_t kMaxDevicesPerFlow = 64;

// Parameter blocks that call() copies byte for byte as 32-bit integers, so the element type is
// part of the format: kSurroundBlock takes 12 bytes.
const std::vector<int32_t> kChannelMaster{-1};
const std::vector<int32_t> kChannel0{0};
const std::vector<int32_t> kChannel1{1};
const std::vector<int32_t> kSurroundBlock{4, -1, 0};

std::wstring wideName(const char* property)
{
    // Each byte becomes one wide character, which is right for the plain ASCII property names used
    // here. Going through unsigned char avoids sign extension of bytes above 127.
    std::wstring out;
    for (const char* p = property; *p; ++p) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

std::string bandProperty(int index)
{
    // Band indices start at 0 and property names at 1, so index 9 gives "EQ_Slider10".
    return "EQ_Slider" + std::to_string(index + 1);
}

// Strict decimal parse of the whole text (surrounding blanks allowed).
bool parseLong(const std::string& text, long& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    // strtol does not reset errno on success, so an old ERANGE would make a good number look like
    // an overflow.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // No digits at all or a number outside the range of long fails, and out stays unchanged. "
    // 42\r\n" gives 42, while "42dB" fails at the last check.
    if (end == s || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end) return false;
    out = v;
    return true;
}

bool parseDouble(const std::string& text, double& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // strtod also accepts "inf" and "nan" and returns infinity on overflow; the finite check turns
    // all of these away.
    if (end == s || !std::isfinite(v)) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end) return false;
    out = v;
    return true;
}

std::string formatDb(double value)
{
    char text[64];
    // A very large double can print more than 300 digits; snprintf cuts it to 63 characters and
    // still terminates it.
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}
}  // namespace

bool levelFromFraction(double fraction, int& level)
{
    // NaN and infinity are refused with level left alone, so the caller keeps its former value.
    if (!std::isfinite(fraction)) return false;
    // A small allowance so that a level written as level / 100 reads back as the same level
    // (0.37 in binary is slightly below 0.37); the rest is cut off.
    double scaled = std::floor(fraction * 100.0 + 1e-4);
    // Limited before the cast, since converting a double outside int's range is undefined. For
    // example, 0.29 * 100 is 28.999999999999996, which the allowance lifts to 29; 0.376 gives 37
    // and 1.2 gives 100.
    if (scaled < 0) scaled = 0;
    if (scaled > 100) scaled = 100;
    level = static_cast<int>(scaled);
    return true;
}

bool CHeadsetAudio::call(bool playback, const char* property, unsigned char* value, const std::vector<int32_t>* param,
                         int operation)
{
    if (!m_lib) return false;
    unsigned char paramBuffer[kOsConfParamBufferSize];
    std::memset(paramBuffer, 0, sizeof paramBuffer);
    unsigned char* paramPtr = nullptr;
    if (param) {
        // Bounded by the buffer, so an overlong parameter list is cut rather than written past the
        // end.
        size_t bytes = std::min(param->size() * sizeof(int32_t), sizeof paramBuffer);
        std::memcpy(paramBuffer, param->data(), bytes);
        paramPtr = paramBuffer;
    }
    // The library takes the address of a pointer. This one is a local copy, so callers see what is
    // written into their buffer but not a changed pointer. A read needs a buffer of the size the
    // property's reply calls for.
    unsigned char* valuePtr = value;
    std::wstring name = wideName(property);
    const OsConfDevice& device = playback ? m_playback.device : m_capture.device;
    int rc = m_lib->propertyControl(device, name.c_str(), &valuePtr, paramPtr ? &paramPtr : nullptr, operation);
    return rc == 0;
}

bool CHeadsetAudio::readText(bool playback, const char* property, const std::vector<int32_t>* param, std::string& text)
{
    // Starting from zeros means that a call which succeeds without writing anything yields an
    // empty text, which the number parsers then reject.
    unsigned char value[kOsConfValueBufferSize];
    std::memset(value, 0, sizeof value);
    if (!call(playback, property, value, param, kOsConfRead)) return false;
    value[sizeof value - 1] = 0;  // never trust the reply to be terminated
    text.assign(reinterpret_cast<const char*>(value));
    return true;
}

bool CHeadsetAudio::readInt(bool playback, const char* property, const std::vector<int32_t>* param, int& value)
{
    std::string text;
    long v = 0;
    if (!readText(playback, property, param, text) || !parseLong(text, v)) return false;
    // long has 64 bits on some of the supported processors and 32 on others; the check keeps the
    // cast exact on both.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool CHeadsetAudio::readDouble(bool playback, const char* property, const std::vector<int32_t>* param, double& value)
{
    std::string text;
    return readText(playback, property, param, text) && parseDouble(text, value);
}

bool CHeadsetAudio::writeInt(bool playback, const char* property, int32_t value, const std::vector<int32_t>* param)
{
    unsigned char buffer[kOsConfValueBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    // The value goes out in the machine's own byte order, with the rest of the buffer zero.
    std::memcpy(buffer, &value, sizeof value);
    return call(playback, property, buffer, param, kOsConfWrite);
}

bool CHeadsetAudio::writeFloat(bool playback, const char* property, float value, const std::vector<int32_t>* param)
{
    unsigned char buffer[kOsConfValueBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    // The float's bit pattern is sent, not its text and not a rounded integer; this is what sets
    // the scalar volumes apart from the switches.
    std::memcpy(buffer, &value, sizeof value);
    return call(playback, property, buffer, param, kOsConfWrite);
}

bool CHeadsetAudio::chooseEndpoints()
{
    // Cleared first, so a failed search cannot leave an endpoint from an earlier device list in
    // use.
    m_playback = AudioEndpoint{};
    m_capture = AudioEndpoint{};
    if (!m_lib) return false;

    // The outputs are collected before choosing because the order of types decides, not the order
    // of devices. With an active type 7 at index 0 and an active type 12 at index 1, type 12 is
    // chosen.
    std::vector<OsConfDevice> outputs;
    uint32_t count = 0;
    if (m_lib->getDeviceCount(kOsConfFlowPlayback, &count) == 0) {
        for (uint32_t i = 0; i < std::min(count, kMaxDevicesPerFlow); ++i) {
            OsConfDevice d;
            if (m_lib->getDeviceById(kOsConfFlowPlayback, i, &d) == 0) outputs.push_back(d);
        }
    }
    for (uint32_t type : kPlaybackTypes) {
        for (const OsConfDevice& d : outputs) {
            if (d.type == type && d.state == 1) {
                m_playback.device = d;
                m_playback.found = true;
                break;
            }
        }
        if (m_playback.found) break;
    }

    count = 0;
    if (m_lib->getDeviceCount(kOsConfFlowCapture, &count) == 0) {
        for (uint32_t i = 0; i < std::min(count, kMaxDevicesPerFlow); ++i) {
            OsConfDevice d;
            // The first capture device of the right type is taken whatever its state, unlike
            // playback, where state must be 1.
            if (m_lib->getDeviceById(kOsConfFlowCapture, i, &d) == 0 && d.type == kCaptureType) {
                m_capture.device = d;
                m_capture.found = true;
                break;
            }
        }
    }
    return m_playback.found && m_capture.found;
}

bool CHeadsetAudio::readFeatureWord(AudioEndpoint& endpoint, bool playback)
{
    unsigned char reply[kOsConfFeatureBufferSize];
    std::memset(reply, 0, sizeof reply);
    if (!call(playback, "GetSupportFeature", reply, nullptr, kOsConfRead)) return false;
    reply[sizeof reply - 1] = 0;
    // The reply is a comma-separated list in which position carries the meaning, so empty items
    // have to be counted. "1,,3" becomes 1, 0, 3, and an empty reply gives no items and fails
    // below.
    std::vector<long> items;
    const char* p = reinterpret_cast<const char*>(reply);
    while (*p) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p) v = 0;
        items.push_back(v);
        // Searching from the end of the number skips any text left in the item: "3x,4" reads as 3
        // and 4.
        const char* comma = std::strchr(end, ',');
        if (!comma) break;
        p = comma + 1;
        if (!*p) items.push_back(0);  // trailing comma: an empty last item
    }
    // Items 0, 4 and 6 are used, so at least seven are needed. "1,0,0,0,3,0,5" yields the features
    // 1, 3 and 5.
    if (items.size() < 7) return false;
    endpoint.features = {static_cast<int>(items[0]), static_cast<int>(items[4]), static_cast<int>(items[6])};
    return true;
}

bool CHeadsetAudio::readFeatures()
{
    // Both are cleared up front, so an endpoint whose read fails ends up with no features rather
    // than old ones.
    m_playback.features = {};
    m_capture.features = {};
    // Both reads run before the results are combined; joining them directly with && would skip the
    // capture side after a playback failure.
    bool playbackOk = readFeatureWord(m_playback, true);
    bool captureOk = readFeatureWord(m_capture, false);
    return playbackOk && captureOk;
}

void CHeadsetAudio::initialiseProperties()
{
    // Writes 0 just where a property cannot be read, so values already set on the chip survive
    // start-up. writeInt also serves the scalar volumes because 0 and 0.0f have the same four
    // bytes. A failed write is ignored.
    auto ensure = [this](bool playback, const char* property, const std::vector<int32_t>* param) {
        std::string text;
        if (!readText(playback, property, param, text)) writeInt(playback, property, 0, param);
    };
    ensure(true, "VirtualSurroundEffectControl", &kSurroundBlock);
    ensure(true, "Enable_EQ_GFX", nullptr);
    for (int i = 0; i < kEqBandCount; ++i) ensure(true, bandProperty(i).c_str(), nullptr);
    ensure(true, "Enable_RFX_GFX", nullptr);
    ensure(true, "RFX_ENVIRONMENT", nullptr);
    ensure(true, "RFX_ROOMSIZE", nullptr);
    ensure(false, "Enable_ENC_LFX", nullptr);
    ensure(false, "VolumeControl", &kChannelMaster);
    ensure(false, "MuteControl", nullptr);
    ensure(false, "VolumeScalarControl", &kChannelMaster);
    ensure(false, "AAVolumeControl", &kChannel0);
    ensure(false, "AAMuteControl", nullptr);
    ensure(false, "AAVolumeScalarControl", &kChannel0);
    ensure(false, "Enable_MAGICVOICE", nullptr);
    ensure(false, "MagicVoice_Selection", nullptr);
}

bool CHeadsetAudio::startUp(std::vector<std::string>* messages)
{
    if (!m_lib) return false;
    // A failed initialisation is reported but does not end the start-up; a missing library or
    // playback device does.
    if (m_lib->confLibInit() != 0) {
        debugOut(kConfLibInitFailedText);
        if (messages) messages->push_back(kConfLibInitFailedText);
    }
    m_lib->createDeviceList();
    uint32_t count = 0;
    if (m_lib->getDeviceCount(kOsConfFlowPlayback, &count) != 0 || count < 1) {
        debugOut("headset audio: no playback device");
        return false;
    }
    // Must come before readFeatures and initialiseProperties, which address the endpoints chosen
    // here. Its result is not used, so start-up goes on with an endpoint missing.
    chooseEndpoints();
    if (!readFeatures()) {
        debugOut(kFeatureReadFailedText);
        if (messages) messages->push_back(kFeatureReadFailedText);
    }
    initialiseProperties();
    return true;
}

void CHeadsetAudio::readForDiagnostics(const char* property, const std::vector<int32_t>* param)
{
    double v = 0;
    // Reads the capture endpoint and sends the value to the debug output; the state is not touched
    // and a failed read is silent.
    if (readDouble(false, property, param, v)) debugOut(std::string(property) + " " + formatDb(v));
}

void CHeadsetAudio::readState(HeadsetAudioState& state)
{
    if (!m_lib) return;
    readForDiagnostics("GetMaxVol", nullptr);
    readForDiagnostics("GetMinVol", nullptr);
    readForDiagnostics("GetVolStep", nullptr);
    readForDiagnostics("VolumeControl", &kChannelMaster);
    int v = 0;
    double f = 0;
    // Each field is replaced only when its own read succeeds, so a property the chip does not
    // answer keeps the value it had. The chip reports muting while the block keeps "on", hence the
    // inversion.
    if (readInt(false, "MuteControl", nullptr, v)) {
        state.micMuted = v != 0;
        state.block.micInSelect = !state.micMuted;
    }
    if (readDouble(false, "VolumeScalarControl", &kChannelMaster, f)) levelFromFraction(f, state.block.micInValue);

    double maxAa = 0;
    // This read decides whether monitoring is looked at: if it fails, the monitoring switch and
    // level stay as they were.
    if (readDouble(false, "GetAAMaxVol", nullptr, maxAa)) {
        debugOut("GetAAMaxVol " + formatDb(maxAa));
        readForDiagnostics("GetAAMinVol", nullptr);
        readForDiagnostics("GetAAVolStep", nullptr);
        readForDiagnostics("AAVolumeControl", &kChannel0);
        if (readInt(false, "AAMuteControl", nullptr, v)) {
            state.monitorMuted = v != 0;
            state.block.micMonitorSelect = !state.monitorMuted;
        }
        if (readDouble(false, "AAVolumeScalarControl", &kChannel0, f))
            levelFromFraction(f, state.block.micMonitorValue);
        for (int i = 0; i < kEqBandCount; ++i) {
            int band = 0;
            // The result is dropped on purpose, so the bands the caller holds are not affected.
            readInt(true, bandProperty(i).c_str(), nullptr, band);  // shown by the profile, not the chip
        }
    }
    if (voiceChangerAvailable() && readInt(false, "Enable_MAGICVOICE", nullptr, v)) state.block.magicEnable = v != 0;
    // The chip counts voices from 0 and the block from 1: a reply of 2 becomes type 3. Other
    // numbers are ignored, which keeps the type within 1 to 4.
    if (readInt(false, "MagicVoice_Selection", nullptr, v) && v >= 0 && v <= 3) state.block.magicType = v + 1;
}

bool CHeadsetAudio::setMicrophoneOn(HeadsetAudioState& state, bool on)
{
    // The property means "muted", so switching on writes 0. The state changes after the write
    // succeeds and thus does not run ahead of the chip.
    if (!writeInt(false, "MuteControl", on ? 0 : 1)) return false;
    state.micMuted = on ? 0 : 1;
    state.block.micInSelect = on ? 1 : 0;
    return true;
}

bool CHeadsetAudio::setMonitoringOn(HeadsetAudioState& state, bool on)
{
    if (!writeInt(false, "AAMuteControl", on ? 0 : 1)) return false;
    state.monitorMuted = on ? 0 : 1;
    state.block.micMonitorSelect = on ? 1 : 0;
    return true;
}

bool CHeadsetAudio::setMicrophoneLevel(HeadsetAudioState& state, int level)
{
    // The limited value is both sent and kept: 130 becomes 100 and goes out as 1.0f. A level of 37
    // goes out as 0.37f, which levelFromFraction turns back into 37.
    level = std::clamp(level, 0, 100);
    if (!writeFloat(false, "VolumeScalarControl", static_cast<float>(level) / 100.0f, &kChannelMaster)) return false;
    readForDiagnostics("VolumeControl", &kChannelMaster);
    state.block.micInValue = level;
    return true;
}

bool CHeadsetAudio::setMonitoringLevel(HeadsetAudioState& state, int level)
{
    level = std::clamp(level, 0, 100);
    if (!writeFloat(false, "AAVolumeScalarControl", static_cast<float>(level) / 100.0f, &kChannel0)) return false;
    readForDiagnostics("AAVolumeControl", &kChannel1);
    state.block.micMonitorValue = level;
    return true;
}

// The voice changer and the equaliser keep the user's choice in the profile even when the chip
// does not take it, so the choice is applied again the next time the headset is set up.
bool CHeadsetAudio::setVoiceChangerOn(HeadsetAudioState& state, bool on)
{
    // The returned result covers this write alone; whether the echo effect could be switched off
    // is not reported.
    bool ok = writeInt(false, "Enable_MAGICVOICE", on ? 1 : 0);
    if (on) writeInt(false, "Enable_MICECHO", 0);  // the echo effect and the voice changer exclude each other
    state.block.magicEnable = on ? 1 : 0;
    return ok;
}

bool CHeadsetAudio::selectVoice(HeadsetAudioState& state, int voice)
{
    if (voice < 1 || voice > 4) return false;
    // Voice 3 is sent as 2; readState adds the 1 back.
    bool ok = writeInt(false, "MagicVoice_Selection", voice - 1);
    state.block.magicType = voice;
    return ok;
}

bool CHeadsetAudio::writeEqualiser(const EqBands& bands)
{
    // The equaliser is switched on before its bands are written, including for a flat curve.
    bool ok = writeInt(true, "Enable_EQ_GFX", 1);
    // writeBand stands left of && so that it runs for each band even after a failure; with ok
    // first, one failed write would skip all later bands.
    for (int i = 0; i < kEqBandCount; ++i) ok = writeBand(i, bands[static_cast<size_t>(i)]) && ok;
    return ok;
}

bool CHeadsetAudio::writeBand(int index, int value)
{
    // Only the index is checked; the value is sent as given, so limits on band values are up to
    // the caller.
    if (index < 0 || index >= kEqBandCount) return false;
    return writeInt(true, bandProperty(index).c_str(), value);
}
