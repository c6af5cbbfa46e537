#pragma once
// Records shared by the profile files, the device objects, the lighting engine and the panels.
#include <cstdint>
#include <string>
#include <vector>

// A device's lighting record ("LightInfo", and the elements of "LightList").
struct LightSetting {
    uint8_t mode = 0;         // "SelectItem" / "LEDREGMode"
    uint8_t brightness = 0;   // "Light" / "LEDBrightness", 0-4
    uint8_t speed = 0;        // "Speed" / "LEDSpeed", 0-3 (devices are sent 3 - speed)
    uint8_t direction = 0;    // "Fx" / "LEDDirection"
    uint8_t multiColor = 0;   // "MultiColor" / "LEDMultiColor"
    uint8_t red = 0;          // "Red" / "red"
    uint8_t green = 0;        // "Green" / "green"
    uint8_t blue = 0;         // "Blue" / "blue"
    uint8_t present = 0;      // "LightList" elements only: the element exists
    uint8_t zzccMode = 0;     // "ZZCCLedMode": colour scheme of keyboard mode 26
    uint8_t customGroup = 0;  // "CustomGroup"
    uint8_t oldMode = 0;      // "OldLedmode": mode to return to after a game event
    bool operator==(const LightSetting&) const = default;
};

// The keyboard's audio (music) lighting record ("AudioLightInfo").
struct AudioLightSetting {
    uint8_t audioMode = 0;                       // "AudioMode"
    uint8_t bkRed = 0, bkGreen = 0, bkBlue = 0;  // "BkColorR", "BkColorG", "BkColorB"
    uint8_t fgRed = 0, fgGreen = 0, fgBlue = 0;  // "FgColorR", "FgColorG", "FgColorB"
    uint8_t sevenColour = 0;                     // "7ColorFlags"
    uint8_t colourType = 0;                      // "ColorTypeFlags": 1 foreground being edited, 0 background
    bool operator==(const AudioLightSetting&) const = default;
};

// One step of a user-defined effect ("LEDEffectList" of a ".light" file).
struct LedEffectStep {
    uint8_t mode = 0, brightness = 0, speed = 0, direction = 0, multiColor = 0;
    uint8_t red = 0, green = 0, blue = 0;
    int32_t time = 0;   // "Time": milliseconds the step is shown
    int32_t cycle = 0;  // "Cyle": kept, unused
    bool operator==(const LedEffectStep&) const = default;
};

// A 24-bit key assignment: type, code1, code2 (JSON: type * 65536 + code1 * 256 + code2).
struct KeyAssignment {
    uint16_t keyIndex = 0;
    uint8_t type = 0;
    uint8_t code1 = 0;
    uint8_t code2 = 0;
    uint32_t value() const { return (uint32_t(type) << 16) | (uint32_t(code1) << 8) | code2; }
    static KeyAssignment fromValue(uint16_t index, uint32_t v)
    {
        return KeyAssignment{index, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    }
    // Equal when type and codes are equal; the key index does not take part.
    bool operator==(const KeyAssignment& o) const { return type == o.type && code1 == o.code1 && code2 == o.code2; }
};

struct KeyEntry {
    KeyAssignment current;
    KeyAssignment defaultAssignment;
};

struct KeyboardSystemSettings {  // "SystemStages" of a keyboard
    uint16_t repeat = 0, repeatDelay = 0, key6Flag = 0, pollingRate = 0, wFlag = 0, winFlag = 0, layerIndex = 0;
    bool operator==(const KeyboardSystemSettings&) const = default;
};

struct MouseSystemSettings {
    uint16_t doubleClickTime = 0, mouseSpeed = 0, pointerPrecision = 0, scrollPage = 0, wheelScrollLines = 0,
             reportRateStage = 0;
    bool operator==(const MouseSystemSettings&) const = default;
};

struct HeadsetSystemSettings {  // "SystemSetStages"
    int32_t magicEnable = 0, magicType = 0, eqType = 0, customEqSelectIndex = 0, micInSelect = 0, micInValue = 0,
            micMonitorSelect = 0, micMonitorValue = 0;
    bool operator==(const HeadsetSystemSettings&) const = default;
};

struct DpiStage {
    uint8_t active = 0;      // "StageActive"
    uint8_t xySeparate = 0;  // "StageXY"
    uint16_t dpiX = 0, dpiY = 0;
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const DpiStage&) const = default;
};

struct CorrectionEntry {
    uint8_t pixelThreshold = 0, minSquare = 0, selected = 0;
    std::string name;
};

// Custom colour: bytes, lowest first, red, green, blue, alpha.
using CustomColour = uint32_t;
