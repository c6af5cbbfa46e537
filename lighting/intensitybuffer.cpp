#include <algorithm>
#include <cstring>

#include "lighting/lightinghost.h"

void IntensityBuffer::clear()
{
    std::memset(intensity, 0, sizeof intensity);
    std::memset(colourIndex, 0, sizeof colourIndex);
    std::memset(counter, 0, sizeof counter);
    std::memset(ring, 0, sizeof ring);
}

void IntensityBuffer::decay(int led, int effect)
{
    if (led < 0 || led >= kMaxLeds) return;
    const int v = intensity[led];
    if (v == 0) return;
    int step;
    switch (effect) {
        case 41:  // snake: a tail of about 25 keys behind the head
            step = 10;
            break;
        case 10:  // twinkle: a quick flash that lingers
            step = v > 128 ? 12 : 6;
            break;
        case 4:
        case 5:
        case 6:
        case 45:  // reactive keys: fast off the peak, then a soft tail
            step = v > 160 ? 12 : (v > 64 ? 6 : 3);
            break;
        case 7:
        case 25:
        case 27:  // ring sweeps: a short bright tail
            step = v > 128 ? 24 : 12;
            break;
        default:
            step = 16;
            break;
    }
    intensity[led] = uint8_t(std::max(0, v - step));
}

void IntensityBuffer::saturateRing()
{
    for (int i = 0; i < kRingSize; ++i)
        if (ring[i]) intensity[i] = 255;
}

void IntensityBuffer::rotateRing(bool forward, int count)
{
    count = std::clamp(count, 1, kRingSize);
    if (forward)
        std::rotate(ring, ring + count - 1, ring + count);
    else
        std::rotate(ring, ring + 1, ring + count);
}
