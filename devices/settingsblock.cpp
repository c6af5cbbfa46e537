/*
 * Converts lighting and system settings between the records the page and profiles use and the byte
 * blocks the devices store. Encoding maps the mode to the device's effect number, limits
 * brightness and inverts speed; decoding maps the effect back and inverts speed again. The
 * functions keep no state: the effect table and any earlier block come from the caller.
 */
#include "devices/settingsblock.h"

#include <algorithm>
#include <cstring>

// An empty table gives 0. With the table {4, 7, 9}, mode 1 gives 7 and mode 5 falls back to entry
// 0, giving 4.
uint8_t effectNumberFor(const EffectTable& table, int mode)
{
    if (table.empty()) return 0;
    if (mode < 0 || size_t(mode) >= table.size()) mode = 0;  // unknown modes count as mode 0
    return uint8_t(table[size_t(mode)]);
}

// When two modes share an effect number the lower mode is returned, so a round trip through the
// device can change the mode.
int modeForEffectNumber(const EffectTable& table, int effectNumber)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == effectNumber) return int(i);
    return -1;
}

// Speeds are stored inverted (3 - speed) in a byte. Levels run 0-3: a larger speed from a file is
// sent as the fastest instead of wrapping to 0xFF, and a byte above 3 reads as the slowest.
static uint8_t invertSpeed(uint8_t v)
{
    // The limit comes before the subtraction: 5 becomes 3 and then 0. For 0-3 a second call
    // restores the value, so encoding and decoding share this function.
    return uint8_t(3 - std::min<uint8_t>(v, 3));
}
static uint8_t brightnessLevel(uint8_t v)
{
    return std::min<uint8_t>(v, 4);
}

KeyboardSettingsBlock encodeKeyboardSettings(const KeyboardSettingsBlock& cached, const LightSetting& light,
                                             const KeyboardSystemSettings& system, const EffectTable& effects,
                                             uint8_t activeProfile)
{
    // Bytes not assigned below, such as 9-15 and 26-43, go back to the keyboard as they were last
    // read.
    KeyboardSettingsBlock b = cached;
    b[0] = activeProfile;
    uint8_t effect = effectNumberFor(effects, light.mode > 30 ? 0 : light.mode);
    // The test is on the device's effect number, after the table lookup, not on the page's mode.
    b[1] = (effect == 29 || effect == 30) ? kKeepEffect : effect;
    b[2] = brightnessLevel(light.brightness);
    b[3] = invertSpeed(light.speed);
    b[4] = light.direction;
    b[5] = light.multiColor;
    b[6] = light.red;
    b[7] = light.green;
    b[8] = light.blue;
    b[16] = 0;
    b[18] = light.zzccMode;
    b[19] = uint8_t(system.wFlag);
    b[20] = uint8_t(system.key6Flag);
    b[21] = uint8_t(system.winFlag);
    b[22] = uint8_t(system.pollingRate);
    b[25] = light.customGroup;
    return b;
}

void decodeKeyboardSettings(const KeyboardSettingsBlock& b, const EffectTable& effects, LightSetting& light,
                            KeyboardSystemSettings& system)
{
    // kKeepEffect names no mode, so the mode already in the record stays.
    if (b[1] != kKeepEffect) {
        int mode = modeForEffectNumber(effects, b[1]);
        // An effect number missing from the table is kept raw as the mode.
        light.mode = mode >= 0 ? uint8_t(mode) : b[1];
    }
    light.brightness = b[2];
    light.speed = invertSpeed(b[3]);
    light.direction = b[4];
    light.multiColor = b[5];
    light.red = b[6];
    light.green = b[7];
    light.blue = b[8];
    light.zzccMode = b[18];
    light.customGroup = b[25];
    system.wFlag = b[19];
    system.key6Flag = b[20];
    system.winFlag = b[21];
    system.layerIndex = 0;
}

std::array<uint8_t, kMouseSettingsWriteSize> encodeMouseSettings(const MouseSettingsInput& in,
                                                                 const EffectTable& effects, uint8_t activeProfile,
                                                                 uint8_t flag, uint16_t screenWidth,
                                                                 uint16_t screenHeight)
{
    // Nothing is carried over from an earlier read here: bytes 9, 10 and 13 are sent as zero.
    std::array<uint8_t, kMouseSettingsWriteSize> b{};
    b[0] = activeProfile;
    b[1] = effectNumberFor(effects, in.light.mode >= 10 ? 0 : in.light.mode);
    b[2] = brightnessLevel(in.light.brightness);
    b[3] = invertSpeed(in.light.speed);
    b[4] = in.light.direction;
    b[5] = in.light.multiColor;
    b[6] = in.light.red;
    b[7] = in.light.green;
    b[8] = in.light.blue;
    b[11] = in.reportRate;
    b[12] = in.activeStage;
    // Stage i starts at 14 + 9i, so the fifth occupies bytes 50-58, right before the flag at 59.
    // Extra stages are dropped and missing ones stay zero.
    for (size_t i = 0; i < in.stages.size() && i < size_t(kMouseStageCount); ++i) {
        const DpiStage& s = in.stages[i];
        uint8_t* r = b.data() + 14 + i * kMouseStageRecordSize;
        r[0] = s.active;
        r[1] = s.xySeparate;
        r[2] = uint8_t(s.dpiX);
        r[3] = uint8_t(s.dpiX >> 8);
        r[4] = uint8_t(s.dpiY);
        r[5] = uint8_t(s.dpiY >> 8);
        r[6] = s.red;
        r[7] = s.green;
        r[8] = s.blue;
    }
    b[59] = flag;
    b[60] = uint8_t(screenWidth);
    b[61] = uint8_t(screenWidth >> 8);
    b[62] = uint8_t(screenHeight);
    b[63] = uint8_t(screenHeight >> 8);
    // Only the first selected entry counts; with none selected bytes 64 and 65 stay zero.
    for (const CorrectionEntry& c : in.corrections) {
        if (c.selected) {
            b[64] = c.minSquare;
            b[65] = c.pixelThreshold;
            break;
        }
    }
    return b;
}

MouseSettingsRead decodeMouseSettings(const uint8_t* block, const EffectTable& effects, LightSetting& light,
                                      uint8_t& activeStage)
{
    MouseSettingsRead r;
    // The caller's block must hold all 71 bytes: 68 go to the cache and the last three are kept
    // separately.
    std::memcpy(r.cache.data(), block, kMouseSettingsCacheSize);
    r.extra = {block[68], block[69]};
    r.byte70 = block[70];
    int mode = modeForEffectNumber(effects, block[1]);
    // The cache holds the page's mode here instead of the device's effect number, while its speed
    // byte stays inverted as read.
    r.cache[1] = mode >= 0 ? uint8_t(mode) : block[1];
    r.cache[9] = 0;
    light.mode = r.cache[1];
    light.brightness = block[2];
    light.speed = invertSpeed(block[3]);
    light.multiColor = block[5];
    light.red = block[6];
    light.green = block[7];
    light.blue = block[8];
    activeStage = block[12];
    return r;
}

// The pad record holds page values, so speed is copied uninverted; bytes 0, 4 and 9-20 are left
// alone.
void fillPadRecordFromLight(PadRecord& r, const LightSetting& light)
{
    r[1] = light.mode;
    r[2] = light.brightness;
    r[3] = light.speed;
    r[5] = light.multiColor;
    r[6] = light.red;
    r[7] = light.green;
    r[8] = light.blue;
}

LightSetting padRecordToLight(const PadRecord& r)
{
    LightSetting l;
    l.mode = r[1];
    l.brightness = r[2];
    l.speed = r[3];
    l.multiColor = r[5];
    l.red = r[6];
    l.green = r[7];
    l.blue = r[8];
    return l;
}

// The result is in device form and must not be encoded again, since that would turn the speed
// back.
PadRecord encodePadSettings(const PadRecord& record, const EffectTable& effects)
{
    PadRecord b = record;
    b[1] = effectNumberFor(effects, record[1]);
    b[2] = brightnessLevel(record[2]);
    b[3] = invertSpeed(record[3]);
    return b;
}

PadRecord decodePadSettings(const uint8_t* block, const EffectTable& effects)
{
    PadRecord r;
    std::memcpy(r.data(), block, kPadRecordSize);
    int mode = modeForEffectNumber(effects, block[1]);
    // An unknown effect number stays as copied from the block.
    if (mode >= 0) r[1] = uint8_t(mode);
    r[3] = invertSpeed(block[3]);
    return r;
}
