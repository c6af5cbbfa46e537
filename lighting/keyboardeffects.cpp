// The keyboard's own effect renderers: they walk the keys by columns, rows, paths and random
// picks over the model's LED arrangement.
#include <algorithm>
#include <cstring>

#include "lighting/lightingeffectsinternal.h"
#include "lighting/lightingengine.h"

using namespace lightingfx;

void LightingEngine::renderKeyboardEffect(Frame& f)
{
    const LightSetting& s = setting;
    const uint8_t bright = brightOf(s);
    switch (s.mode) {
        case 1:
            return renderGridStatic(f, bright);
        case 3:
            return renderBreathingFourColours(f, s);
        case 4:
        case 5:
        case 6:
        case 45:
            return renderReactive(f, bright);
        case 7:
        case 25:
        case 27:
            return renderRing(f, bright);
        case 8:
            return renderKeyPath(f, bright);
        case 9:
            return renderGridWheel(f, bright);
        case 10:
            return renderTwinkle(f, bright);
        case 12:
            return renderRows(f, bright);
        case 17:
            return renderPulse(f, bright, true);
        case 18:
            return renderColumns(f, bright);
        case 19:
            return renderSpectrum(f, s);
        case 21:
            return renderCustom(f);
        case 22:
            return renderCycleEach(f, bright);
        case 23:
            return renderColumnPulse(f, bright);
        case 26:
            return renderScheme(f, bright);
        case 29:
            return renderMusic(f, bright);
        case 30:
            return renderHostWave(f, bright);
        case 41:
            return renderSnake(f, bright);
        case 42:
            return renderPulse(f, bright, false);
        case 43:
            return renderBlink(f, s);
        case 44:
            return renderSweep(f, bright);
        case 46:
            return renderColumnBreathing(f, bright);
        case 47:
            return renderBlinkFourColours(f, s);
        case 48:
            return renderOff(f);
        default:
            return renderUserDefined(f);
    }
}

namespace {
inline bool present(uint8_t led, int count)
{
    return led < kNoLed && led < count;
}
}  // namespace

void LightingEngine::colourFromPlanes(Frame& f, int led, uint8_t bright)
{
    put(f.leds[led], setting.multiColor ? kColourWheel[f.ib.colourIndex[led]] : recColour(setting),
        scale(f.ib.intensity[led], bright));
}

// 1: static; in multicolour a rainbow across the twelve groups of the 12x12 grid.
void LightingEngine::renderGridStatic(Frame& f, uint8_t bright)
{
    if (!setting.multiColor) return renderStatic(f, setting);
    renderOff(f);
    for (int g = 0; g < 12; ++g)
        for (int k = 0; k < 12; ++k) {
            const uint8_t led = m_arrangement->grid12[size_t(12 * g + k)];
            if (present(led, f.count) && m_modelLeds[led]) put(f.leds[led], kColourWheel[size_t(138 - 12 * g)], bright);
        }
}

// 9: the rainbow of the 12x12 grid moving sideways.
void LightingEngine::renderGridWheel(Frame& f, uint8_t bright)
{
    phase = stepPhase(setting.direction, kWheelSize, phase, 1);
    int a = phase;
    renderOff(f);
    for (int g = 0; g < 12; ++g) {
        a = (a + 7) % kWheelSize;
        for (int k = 0; k < 12; ++k) {
            const uint8_t led = m_arrangement->grid12[size_t(12 * g + k)];
            if (present(led, f.count) && m_modelLeds[led]) put(f.leds[led], kColourWheel[size_t(a)], bright);
        }
    }
}

namespace {
template <typename Fn>
void forColumn(const KeyboardArrangement& a, int c, int count, Fn&& fn)
{
    for (int r = 0; r < 6; ++r) {
        const uint8_t led = a.columnGrid[size_t(6 * c + r)];
        if (present(led, count)) fn(led);
    }
}
}  // namespace

// 18: a rainbow (multicolour) or a brightness wave running across the columns.
void LightingEngine::renderColumns(Frame& f, uint8_t bright)
{
    renderOff(f);
    if (setting.multiColor) {
        phase = stepPhase(setting.direction, kWheelSize, phase, 1);
        int b = (phase + 1) % kWheelSize;
        for (int c = 0; c < 23; ++c) {
            forColumn(*m_arrangement, c, f.count,
                      [&](uint8_t led) { put(f.leds[led], kColourWheel[size_t(b)], bright); });
            b = (b + 7) % kWheelSize;
        }
        return;
    }
    phase = stepPhase(setting.direction, 96, phase, 1);
    int k = (phase + 1) % 96;
    for (int c = 0; c < 23; ++c) {
        const uint8_t a = scale(bright, kWaveCurve[size_t(k)]);
        forColumn(*m_arrangement, c, f.count, [&](uint8_t led) { put(f.leds[led], recColour(setting), a); });
        k = (k + 7) % 96;
    }
}

// 12: the rainbow running down the rows, 24 wheel entries apart.
void LightingEngine::renderRows(Frame& f, uint8_t bright)
{
    renderOff(f);
    phase = stepPhase(setting.direction, kWheelSize, phase, 1);
    int b = (phase + 1) % kWheelSize;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 23; ++c) {
            const uint8_t led = m_arrangement->columnGrid[size_t(6 * c + r)];
            if (present(led, f.count)) put(f.leds[led], kColourWheel[size_t(b)], bright);
        }
        b = (b + 24) % kWheelSize;
    }
}

// 23: columns pulsing one after another.
void LightingEngine::renderColumnPulse(Frame& f, uint8_t bright)
{
    renderOff(f);
    if (setting.multiColor) {
        int a = phase = stepPhase(setting.direction, kWheelSize, phase, 1);
        for (int c = 0; c < 23; ++c) {
            forColumn(*m_arrangement, c, f.count,
                      [&](uint8_t led) { put(f.leds[led], kColourWheel[size_t(a)], bright); });
            a = (a + 2) % kWheelSize;
        }
        return;
    }
    int k = phase = stepPhase(setting.direction, 128, phase, 1);
    for (int c = 0; c < 23; ++c) {
        const uint8_t a = scale(bright, kPulseCurve[size_t(k)]);
        forColumn(*m_arrangement, c, f.count, [&](uint8_t led) { put(f.leds[led], recColour(setting), a); });
        k = (k + 7) % 128;
    }
}

// 46: the whole board breathing, every column in its own wheel colour when multicolour.
void LightingEngine::renderColumnBreathing(Frame& f, uint8_t bright)
{
    renderOff(f);
    phase = phase + 1 >= 128 ? 0 : phase + 1;
    const uint8_t a = scale(kBreathingCurve[phase], bright);
    for (int c = 0; c < 23; ++c) {
        const Rgb colour = setting.multiColor ? kColourWheel[size_t(7 * c)] : recColour(setting);
        forColumn(*m_arrangement, c, f.count, [&](uint8_t led) { put(f.leds[led], colour, a); });
    }
}

// 8: a rainbow or a brightness wave flowing along the key path.
void LightingEngine::renderKeyPath(Frame& f, uint8_t bright)
{
    renderOff(f);
    if (setting.multiColor) {
        int a = phase = stepPhase(setting.direction, kWheelSize, phase, 1);
        for (uint8_t led : m_arrangement->keyPath) {
            if (!present(led, f.count)) continue;
            put(f.leds[led], kColourWheel[size_t(a)], bright);
            a = (a + 5) % kWheelSize;
        }
        return;
    }
    int k = phase = stepPhase(setting.direction, 96, phase, 1);
    for (uint8_t led : m_arrangement->keyPath) {
        if (!present(led, f.count)) continue;
        put(f.leds[led], recColour(setting), scale(bright, kWaveCurve[size_t(k)]));
        k = (k + 5) % 96;
    }
}

// 41: a snake crawling along the rows, its tail fading.
void LightingEngine::renderSnake(Frame& f, uint8_t bright)
{
    IntensityBuffer& ib = f.ib;
    const auto light = [&](int position) {
        if (position >= int(kSnakePath.size())) return;  // past the end names no LED
        const uint8_t led = kSnakePath[size_t(position)];
        if (led >= kNoLed) return;
        ib.intensity[led] = 254;
        ib.colourIndex[led] = uint8_t(position * 3 % kWheelSize);
    };
    if (setting.direction) {
        if (phase > 125) {
            phase = 0;
        } else {
            light(phase);
            ++phase;
        }
    } else {
        if (phase > 126) phase = 126;
        if (phase == 0) {
            phase = 126;
        } else {
            light(phase);
            --phase;
        }
    }
    renderOff(f);
    for (uint8_t led : m_arrangement->keyPath) {
        if (led >= kNoLed) continue;
        ib.decay(led, 41);
        if (led < f.count) colourFromPlanes(f, led, bright);
    }
}

// 42 (key path) and 17 (common key path): every key pulsing on its own clock, with a new random
// colour at each pulse.
void LightingEngine::renderPulse(Frame& f, uint8_t bright, bool common)
{
    IntensityBuffer& ib = f.ib;
    renderOff(f);
    const auto& path = common ? kCommonKeyPath : m_arrangement->keyPath;
    for (uint8_t led : path) {
        if (!present(led, f.count)) continue;
        uint8_t& counter = common ? ib.intensity[led] : ib.counter[led];
        const int next = counter + (common ? 2 : 1);
        if (next >= 192) {
            counter = 0;
            ib.colourIndex[led] = uint8_t(random.below(kWheelSize));
        } else {
            counter = uint8_t(next);
        }
        put(f.leds[led], setting.multiColor ? kColourWheel[ib.colourIndex[led]] : recColour(setting),
            scale(bright, kPulseCurve[counter]));
    }
}

// 10: six random keys flash up each frame and fade.
void LightingEngine::renderTwinkle(Frame& f, uint8_t bright)
{
    IntensityBuffer& ib = f.ib;
    for (int n = 0; n < 6; ++n) {
        const uint32_t r = random.below(112);
        const uint8_t led = kTwinkleMap[kTwinkleShuffle[r]];
        const uint8_t colour = uint8_t(random.below(kWheelSize));
        if (led >= kNoLed) continue;
        ib.colourIndex[led] = colour;
        ib.intensity[led] = 255;
    }
    for (int led = 0; led < f.count; ++led) {
        ib.decay(led, 10);
        colourFromPlanes(f, led, bright);
    }
}

// 22: every key cycling through the wheel from its own starting colour.
void LightingEngine::renderCycleEach(Frame& f, uint8_t bright)
{
    for (int led = 0; led < f.count; ++led) {
        uint8_t& ci = f.ib.colourIndex[led];
        ci = uint8_t((ci + 1) % kWheelSize);
        put(f.leds[led], kColourWheel[ci], bright);
    }
}

// 26: one colour scheme for the whole board.
void LightingEngine::renderScheme(Frame& f, uint8_t bright)
{
    int entry;
    switch (setting.zzccMode) {
        case 1:
            entry = 25;
            break;
        case 2:
            entry = 70;
            break;
        case 3:
            entry = 95;
            break;
        default:
            entry = 174;
            break;
    }
    for (int led = 0; led < f.count; ++led) put(f.leds[led], kColourWheel[size_t(entry)], bright);
}

// 44: a bar sweeping across the board and back, leaving a fading (or colour-shifting) trail.
void LightingEngine::renderSweep(Frame& f, uint8_t bright)
{
    IntensityBuffer& ib = f.ib;
    phase = stepPhase(setting.direction, 52, phase, 1);
    for (uint8_t led : kSweepTable[phase]) {
        if (led >= kNoLed) continue;
        ib.intensity[led] = 255;
        ib.colourIndex[led] = 0;
    }
    for (int led = 0; led < f.count; ++led) {
        ib.intensity[led] = uint8_t(ib.intensity[led] >= 5 ? ib.intensity[led] - 5 : 0);
        if (ib.colourIndex[led] != 255) ib.colourIndex[led] = uint8_t(std::min(255, ib.colourIndex[led] + 3));
        if (setting.multiColor)
            put(f.leds[led], kColourWheel[ib.colourIndex[led]], bright);
        else
            put(f.leds[led], recColour(setting), scale(bright, ib.intensity[led]));
    }
}

// 21: the current custom colour group, one colour per key (red, green, blue, alpha from the
// lowest byte up).
void LightingEngine::renderCustom(Frame& f)
{
    for (int led = 0; led < f.count; ++led) {
        const CustomColour c = size_t(led) < customColours.size() ? customColours[size_t(led)] : 0;
        f.leds[led] = LedRecord{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    }
}

// ---- reactive effects 4, 5, 6, 45

void LightingEngine::keyEvent(IntensityBuffer& ib, int led, int keyPhase)
{
    const int effect = setting.mode;
    if (form != LightingForm::Keyboard) return;
    if (effect != 4 && effect != 5 && effect != 6 && effect != 45) return;
    if (led < 0 || led >= kMaxLeds || layoutRow(led) < 0) return;
    if (keyPhase == 2) {
        if (effect == 45) m_held.reset(size_t(led));
        return;
    }
    if (keyPhase != 1) return;
    const uint8_t colour = uint8_t(random.below(kWheelSize));
    const auto light = [&](int l) {
        ib.intensity[l] = 255;
        ib.colourIndex[l] = colour;
    };
    light(led);
    const int row = layoutRow(led), column = layoutColumn(led);
    switch (effect) {
        case 5:  // the key's whole row and column
            for (int l = 0; l < kMaxLeds; ++l)
                if (layoutRow(l) == row || layoutColumn(l) == column) light(l);
            break;
        case 6:  // a ripple spreading out from the key
            if (m_ripples.size() >= 8) m_ripples.erase(m_ripples.begin());
            m_ripples.push_back({row, column, 0, colour});
            break;
        case 45:  // lit while held
            m_held.set(size_t(led));
            break;
        default:
            break;
    }
}

void LightingEngine::renderReactive(Frame& f, uint8_t bright)
{
    IntensityBuffer& ib = f.ib;
    const int effect = setting.mode;
    for (Ripple& r : m_ripples) {
        ++r.radius;
        for (int l = 0; l < kMaxLeds; ++l) {
            const int d = std::max(std::abs(layoutRow(l) - r.row), std::abs(layoutColumn(l) - r.column));
            if (d == r.radius) {
                ib.intensity[l] = 255;
                ib.colourIndex[l] = r.colour;
            }
        }
    }
    std::erase_if(m_ripples, [](const Ripple& r) { return r.radius > 22; });
    for (int led = 0; led < f.count; ++led) {
        if (!(effect == 45 && m_held[size_t(led)])) ib.decay(led, effect);
        colourFromPlanes(f, led, bright);
    }
    ib.rotateRing(setting.direction != 0);
}

// ---- ring effects 7, 25, 27: the ring's 23 entries name segments of the board (stretches of
// the common key path for 7, columns for 25 and 27); marked entries light their segment, the
// ring turns and the lit segments fade behind.

void LightingEngine::renderRing(Frame& f, uint8_t bright)
{
    IntensityBuffer& ib = f.ib;
    const int effect = setting.mode;
    static const int kPathLength =
        int(std::count_if(kCommonKeyPath.begin(), kCommonKeyPath.end(), [](uint8_t l) { return l < kNoLed; }));
    phase = stepPhase(1, kWheelSize, phase, 1);
    const auto mark = [&](int segment) {
        const uint8_t colour = uint8_t((phase + segment * 8) % kWheelSize);
        const auto light = [&](uint8_t led) {
            ib.intensity[led] = 255;
            ib.colourIndex[led] = colour;
        };
        if (effect == 7) {
            for (int p = segment * kPathLength / kRingSize; p < (segment + 1) * kPathLength / kRingSize; ++p)
                light(kCommonKeyPath[size_t(p)]);
        } else {
            forColumn(*m_arrangement, segment, kMaxLeds, light);
        }
    };
    const bool forward = setting.direction != 0;
    if (m_calls % 2 == 0) {
        if (effect == 27) {
            // The script: a bar out to the right, back to the left, a flash of the whole board,
            // then two bars from the middle outwards.
            static constexpr int kStageLength[4] = {23, 23, 12, 12};
            switch (m_ringStage) {
                case 0:
                    mark(m_ringStep);
                    break;
                case 1:
                    mark(22 - m_ringStep);
                    break;
                case 2:
                    if (m_ringStep == 0)
                        for (int s = 0; s < kRingSize; ++s) mark(s);
                    break;
                default:
                    mark(std::max(0, 11 - m_ringStep));
                    mark(std::min(22, 11 + m_ringStep));
                    break;
            }
            if (++m_ringStep >= kStageLength[m_ringStage]) {
                m_ringStep = 0;
                m_ringStage = (m_ringStage + 1) % 4;
            }
        } else {
            for (int s = 0; s < kRingSize; ++s)
                if (ib.ring[s]) mark(s);
            ib.rotateRing(forward);
        }
    }
    renderOff(f);
    const auto shade = [&](uint8_t led) {
        ib.decay(led, effect);
        if (led < f.count) colourFromPlanes(f, led, bright);
    };
    if (effect == 7) {
        for (uint8_t led : kCommonKeyPath)
            if (led < kNoLed) shade(led);
    } else {
        for (int led = 0; led < kMaxLeds; ++led) shade(uint8_t(led));
    }
}

// ---- host-driven effects

// 29: a level meter across the columns. With the spectrum (audio mode 2) the board fills from
// the left as the music gets louder; otherwise each of the six rows shows one of the six level
// values. Lit keys take the foreground colour (a rainbow when seven-colour is set), the rest
// the background colour.
void LightingEngine::renderMusic(Frame& f, uint8_t bright)
{
    const Rgb fg{audio.fgRed, audio.fgGreen, audio.fgBlue};
    const Rgb bg{audio.bkRed, audio.bkGreen, audio.bkBlue};
    renderOff(f);
    const int spectrumLit = std::clamp((600 - m_musicAverage) * 23 / 600, 0, 23);
    for (int c = 0; c < 23; ++c)
        for (int r = 0; r < 6; ++r) {
            const uint8_t led = m_arrangement->columnGrid[size_t(6 * c + r)];
            if (!present(led, f.count)) continue;
            const int lit = audio.audioMode == 2 ? spectrumLit : m_levels[size_t(r)] * 23 / 255;
            if (c < lit)
                put(f.leds[led], audio.sevenColour ? kColourWheel[size_t(c * 8)] : fg, bright);
            else
                put(f.leds[led], bg, bright);
        }
}

// 30: a smooth rainbow (multicolour) or brightness wave streamed across the columns. It moves
// with the clock, not the frame count, so it flows at the same pace however often it is sent;
// the speed level sets the pace (one turn of the wheel in 3 s at speed 0).
void LightingEngine::renderHostWave(Frame& f, uint8_t bright)
{
    const uint64_t travelled = f.nowMs * uint64_t(std::clamp<int>(setting.speed, 0, 3) + 1) / 16;
    const int offset = int(travelled % kWheelSize);
    const int base = setting.direction ? offset : (kWheelSize - offset) % kWheelSize;
    renderOff(f);
    for (int c = 0; c < 23; ++c) {
        const Rgb colour = setting.multiColor ? kColourWheel[size_t((base + c * 8) % kWheelSize)] : recColour(setting);
        const uint8_t a = setting.multiColor ? bright : scale(bright, kWaveCurve[size_t((base / 2 + c * 4) % 96)]);
        forColumn(*m_arrangement, c, f.count, [&](uint8_t led) { put(f.leds[led], colour, a); });
    }
}
