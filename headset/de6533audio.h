#pragma once
// The headset's sound settings as the device object keeps them: the audio state, the equaliser
// in use, the preset and custom equaliser curves, and every change the voice, equaliser and
// voice-changer controls make. Changes go to the chip through CHeadsetAudio; "store" hands the
// state to the owner (who puts it in the headset profile and saves the profile).
#include <functional>
#include <string>
#include <vector>

#include "headset/headsetaudio.h"

struct CustomEqCurve {
    std::string name;
    EqBands bands{};
};

enum class SaveCurveResult {
    Nothing,    // empty name and no curve selected, or the list is full
    Updated,    // the selected curve took the current band values
    Added,      // a new curve was added and selected
    Duplicate,  // a curve of that name exists (letter case ignored): tell the user ("message_text_5")
};

class CDe6533AudioControl {
public:
    explicit CDe6533AudioControl(IAudioConfLib* library = nullptr) : m_audio(library) {}

    CHeadsetAudio& audio() { return m_audio; }
    // Called for every change that is to be kept in the profile.
    void setStoreHandler(std::function<void(const CDe6533AudioControl&)> handler) { m_store = std::move(handler); }

    // The audio start-up of the page (library, endpoints, features, initial values), then the
    // current state is read from the chip. Message-box texts go to *messages.
    bool startUp(std::vector<std::string>* messages);
    void readState() { m_audio.readState(m_state); }

    // Takes the profile's values: the audio block, the twelve preset curves, the custom curves.
    // The bands in use become the selected custom curve (type 13) or the type's preset.
    void loadFromProfile(const HeadsetSystemSettings& block, const std::vector<EqBands>& presets,
                         const std::vector<CustomEqCurve>& curves);

    const HeadsetAudioState& state() const { return m_state; }
    const HeadsetSystemSettings& block() const { return m_state.block; }
    const EqBands& bands() const { return m_bands; }
    const std::vector<CustomEqCurve>& customCurves() const { return m_curves; }
    const EqBands& presetBands(int type) const;  // type 1..12; other types give preset 1

    // Microphone and monitoring: kept only when the chip takes them.
    bool setMicrophoneOn(bool on);
    bool setMicrophoneLevel(int level);
    bool setMonitoringOn(bool on);
    bool setMonitoringLevel(int level);
    // Voice changer: always kept.
    bool setVoiceChangerOn(bool on);
    bool selectVoice(int voice);

    // Equaliser type 1..12 (preset) or 13 (custom: the selected curve). False for other types.
    bool applyEqType(int type);
    // A band moved by the user (index 0..9): switches to custom (no curve selected) when a preset
    // was active, and writes only that band. The profile is not changed by this.
    bool moveBand(int index, int value);
    // Applies custom curve `index` (from the curve list); false when there is no such curve.
    bool applyCustomCurve(int index);
    SaveCurveResult saveCustomCurve(const std::string& name, const EqBands& sliderBands);
    // Deletes the selected curve; false when none is selected.
    bool deleteSelectedCurve();

private:
    void store();

    CHeadsetAudio m_audio;
    HeadsetAudioState m_state;
    EqBands m_bands{};
    std::vector<EqBands> m_presets{std::begin(kEqPresets), std::end(kEqPresets)};
    std::vector<CustomEqCurve> m_curves;
    std::function<void(const CDe6533AudioControl&)> m_store;
};
