#pragma once
#include <cstdint>

// One LED of a device's preview and light frames. A component is sent as component * alpha / 256.
struct LedRecord {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    bool operator==(const LedRecord&) const = default;
};

// Writes a record as a light frame carries it: three bytes, each component * alpha / 256.
inline void putScaledLed(const LedRecord& r, uint8_t* out)
{
    out[0] = uint8_t(r.red * r.alpha / 256);
    out[1] = uint8_t(r.green * r.alpha / 256);
    out[2] = uint8_t(r.blue * r.alpha / 256);
}

// Packed colour as the colour controls use it: 0xAARRGGBB.
inline uint32_t packColour(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}
