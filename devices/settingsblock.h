#pragma once
// The settings blocks the devices keep per on-board profile, and their conversion to and from the
// profile's records. The effect-number table maps the page's mode number to the device's own
// effect number (entry m is sent for mode m; a number read back selects the first mode whose
// entry equals it).
#include <array>
#include <cstdint>
#include <vector>

#include "profiles/profiletypes.h"

using EffectTable = std::vector<int>;

// Mode number -> device effect number; 0 when the table has no such entry.
uint8_t effectNumberFor(const EffectTable& table, int mode);
// Device effect number -> first mode whose entry equals it; -1 when none does.
int modeForEffectNumber(const EffectTable& table, int effectNumber);

// ---- Keyboard: 44 bytes, profile p at p x 64; byte 0 of the area is the active profile.
inline constexpr int kKeyboardSettingsSize = 44;
inline constexpr int kKeyboardSettingsStride = 64;
using KeyboardSettingsBlock = std::array<uint8_t, kKeyboardSettingsSize>;
inline constexpr uint8_t kKeepEffect = 0xFE;  // "host drives the lighting": the effect is not changed

// Fills the fields the program owns into a copy of the block last read.
KeyboardSettingsBlock encodeKeyboardSettings(const KeyboardSettingsBlock& cached, const LightSetting& light,
                                             const KeyboardSystemSettings& system, const EffectTable& effects,
                                             uint8_t activeProfile);
// Decodes a block read from the keyboard into the records (fields not in the block keep their value).
void decodeKeyboardSettings(const KeyboardSettingsBlock& block, const EffectTable& effects, LightSetting& light,
                            KeyboardSystemSettings& system);

// ---- Mouse: 66 bytes written (71 read), profile p at p x 128.
inline constexpr int kMouseSettingsWriteSize = 66;
inline constexpr int kMouseSettingsReadSize = 71;
inline constexpr int kMouseSettingsCacheSize = 68;
inline constexpr int kMouseSettingsStride = 128;
inline constexpr int kMouseStageCount = 5;
inline constexpr int kMouseStageRecordSize = 9;

struct MouseSettingsInput {
    LightSetting light;
    std::vector<DpiStage> stages;
    uint8_t activeStage = 0;
    uint8_t reportRate = 0;
    std::vector<CorrectionEntry> corrections;
};
std::array<uint8_t, kMouseSettingsWriteSize> encodeMouseSettings(const MouseSettingsInput& in,
                                                                 const EffectTable& effects, uint8_t activeProfile,
                                                                 uint8_t flag, uint16_t screenWidth,
                                                                 uint16_t screenHeight);
struct MouseSettingsRead {
    std::array<uint8_t, kMouseSettingsCacheSize> cache{};
    std::array<uint8_t, 2> extra{};  // bytes 68-69
    uint8_t byte70 = 0;
};
// Decodes the 71 bytes read: lighting fields (direction is not read back) and the active stage.
MouseSettingsRead decodeMouseSettings(const uint8_t* block, const EffectTable& effects, LightSetting& light,
                                      uint8_t& activeStage);

// ---- Mouse pad: a 21-byte lighting record at p x 64 (44 bytes read back).
inline constexpr int kPadRecordSize = 21;
inline constexpr int kPadSettingsReadSize = 44;
inline constexpr int kPadSettingsStride = 64;
using PadRecord = std::array<uint8_t, kPadRecordSize>;
// Byte 0 active profile, 1 effect index, 2 brightness, 3 speed, 5 multicolour, 6-8 colour.
void fillPadRecordFromLight(PadRecord& record, const LightSetting& light);
LightSetting padRecordToLight(const PadRecord& record);
PadRecord encodePadSettings(const PadRecord& record, const EffectTable& effects);
PadRecord decodePadSettings(const uint8_t* block, const EffectTable& effects);
