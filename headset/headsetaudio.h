#pragma once
// The headset's sound settings, reached through the audio chip's configuration library:
// choosing the playback and capture endpoints, their feature words, putting every property the
// program uses into a known state, reading the current state and each change the voice,
// equaliser and voice-changer controls make.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "headset/audiolibrary.h"
#include "profiles/profiletypes.h"

inline constexpr int kEqBandCount = 10;
inline constexpr int kEqPresetCount = 12;
inline constexpr int kEqTypeCustom = 13;
inline constexpr int kMaxCustomEqCurves = 20;
using EqBands = std::array<int, kEqBandCount>;
// Band values (dB) of the twelve equaliser presets; entry 0 is preset 1.
extern const EqBands kEqPresets[kEqPresetCount];

// Capture feature word 0: the chip offers the voice changer.
inline constexpr int kFeatureVoiceChanger = 0x20000;

// Message-box texts of the audio start-up.
inline constexpr const char* kConfLibInitFailedText = "ConfLibInit called failed!";
inline constexpr const char* kFeatureReadFailedText = "UpdateAPOAvailable failed!";

struct AudioEndpoint {
    OsConfDevice device;            // all zero when no endpoint matched
    std::array<int, 3> features{};  // items 0, 4 and 6 of "GetSupportFeature"
    bool found = false;
};

// What the headset keeps of its sound settings: the profile's eight-integer block plus the
// library's two mute flags (1 = muted).
struct HeadsetAudioState {
    HeadsetSystemSettings block;
    int micMuted = 0;
    int monitorMuted = 0;
};

class CHeadsetAudio {
public:
    explicit CHeadsetAudio(IAudioConfLib* library = nullptr) : m_lib(library) {}
    void setLibrary(IAudioConfLib* library) { m_lib = library; }
    IAudioConfLib* library() const { return m_lib; }
    bool available() const { return m_lib != nullptr; }

    // The start-up of a headset page: ConfLibInit, the device list, and when at least one
    // playback device exists the endpoints, their features and the initial property values.
    // Texts for the message box are appended to *messages. False when there is no library or no
    // playback device (nothing further is usable then).
    bool startUp(std::vector<std::string>* messages);

    bool chooseEndpoints();
    // Reads "GetSupportFeature" of both endpoints; false when either reply has fewer than 7 items.
    bool readFeatures();
    // For every property the program uses: read it and write its initial value when the read fails.
    void initialiseProperties();

    const AudioEndpoint& playback() const { return m_playback; }
    const AudioEndpoint& capture() const { return m_capture; }
    bool voiceChangerAvailable() const { return (m_capture.features[0] & kFeatureVoiceChanger) != 0; }

    // Reads the current state into *state; fields whose read fails keep their value.
    void readState(HeadsetAudioState& state);

    // Changes made from the voice and voice-changer controls. Each returns whether the library
    // took the setting. The microphone and monitoring changes leave *state as it was on failure;
    // the voice-changer changes keep the user's choice in *state either way.
    bool setMicrophoneOn(HeadsetAudioState& state, bool on);
    bool setMicrophoneLevel(HeadsetAudioState& state, int level);  // 0..100
    bool setMonitoringOn(HeadsetAudioState& state, bool on);
    bool setMonitoringLevel(HeadsetAudioState& state, int level);  // 0..100
    bool setVoiceChangerOn(HeadsetAudioState& state, bool on);
    bool selectVoice(HeadsetAudioState& state, int voice);  // 1..4
    // Equaliser: switch it on and write the ten bands; true when every write was taken.
    bool writeEqualiser(const EqBands& bands);
    // One band, index 0..9 (property "EQ_Slider" index+1).
    bool writeBand(int index, int value);

    // Single values. Endpoint: false = capture, true = playback. The parameter, when given, is a
    // block of 32-bit integers put at the start of the parameter buffer.
    bool readText(bool playback, const char* property, const std::vector<int32_t>* param, std::string& text);
    bool readInt(bool playback, const char* property, const std::vector<int32_t>* param, int& value);
    bool readDouble(bool playback, const char* property, const std::vector<int32_t>* param, double& value);
    bool writeInt(bool playback, const char* property, int32_t value, const std::vector<int32_t>* param = nullptr);
    bool writeFloat(bool playback, const char* property, float value, const std::vector<int32_t>* param = nullptr);

private:
    bool readFeatureWord(AudioEndpoint& endpoint, bool playback);
    bool call(bool playback, const char* property, unsigned char* value, const std::vector<int32_t>* param,
              int operation);
    // Reads a property only to show it in the diagnostics ("%.2f").
    void readForDiagnostics(const char* property, const std::vector<int32_t>* param);

    IAudioConfLib* m_lib = nullptr;
    AudioEndpoint m_playback;
    AudioEndpoint m_capture;
};

// A level reply (fraction 0..1) as a level 0..100; false for text that is not a number.
bool levelFromFraction(double fraction, int& level);
