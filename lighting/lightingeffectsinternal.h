#pragma once
// Small helpers shared by the renderers of the lighting engine.
#include <algorithm>

#include "lighting/lightingtables.h"

namespace lightingfx {

inline void put(LedRecord& l, Rgb c, uint8_t alpha)
{
    l.red = c.r;
    l.green = c.g;
    l.blue = c.b;
    l.alpha = alpha;
}
inline Rgb recColour(const LightSetting& s)
{
    return {s.red, s.green, s.blue};
}
inline uint8_t brightOf(const LightSetting& s)
{
    return kBrightness[std::min<size_t>(s.brightness, 4)];
}
inline uint8_t scale(int value, int bright)
{
    return uint8_t(value * bright / 256);
}
inline uint8_t wheelStep(int index, int step)
{
    return uint8_t((index + step) % kWheelSize);
}

// True when the form has no renderer of its own for the effect, so the profile's user-defined
// steps play.
bool isUserDefined(LightingForm form, int effect);

}  // namespace lightingfx
