/*
 * Renders the light frames of one device, picking the renderer by device form and by the effect
 * number in `setting`. Renderers advance by small steps per frame and keep their position in
 * shared members such as `phase` and `colourIndex`, while fading and ring lights live in the
 * caller's IntensityBuffer. The effect must therefore be set before reset(), which clears that
 * state and seeds the buffer for it. After that the caller alternates renderFrame() with a wait of
 * frameIntervalMs(). On keyboards a per-key list is drawn over the base effect. Effects without a
 * renderer play the `steps` list, timed by the clock passed in.
 */
#include "lighting/lightingengine.h"

#include <algorithm>
#include <cstring>

#include "lighting/lightingeffectsinternal.h"

using namespace lightingfx;

LightingEngine::LightingEngine(LightingForm f) : form(f), m_arrangement(&keyboardArrangement(""))
{
    // All bits start set; setModel replaces the whole set.
    m_modelLeds.set();
}

void LightingEngine::setModel(const std::string& name, const std::bitset<kMaxLeds>& leds)
{
    // The arrangement is looked up again only when the name changes, whereas the LED set is taken
    // over on each call. The engine keeps a pointer to the arrangement, so that object must
    // outlive its use here.
    if (name != m_modelName) {
        m_modelName = name;
        m_arrangement = &keyboardArrangement(name);
    }
    m_modelLeds = leds;
}

namespace {

bool keyboardHasRenderer(int effect)
{
    // An effect number not listed here, such as 2 or 11, makes frameIntervalMs use the timing of
    // the user-defined steps instead of a fixed period.
    switch (effect) {
        case 1:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 12:
        case 17:
        case 18:
        case 19:
        case 21:
        case 22:
        case 23:
        case 25:
        case 26:
        case 27:
        case 29:
        case 30:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
            return true;
        default:
            return false;
    }
}

bool deviceHasRenderer(LightingForm form, int effect)
{
    // These ranges must agree with the cases in renderMouseEffect, or the wait between frames
    // would follow the wrong clock. Effect 5 shows the difference between forms: a mouse has a
    // renderer for it, while the other devices play the user's steps.
    if (effect >= 0 && effect <= 4) return true;
    if (form == LightingForm::Mouse) return effect >= 5 && effect <= 9;
    return effect >= 6 && effect <= 8;
}

}  // namespace

bool lightingfx::isUserDefined(LightingForm form, int effect)
{
    return form == LightingForm::Keyboard ? !keyboardHasRenderer(effect) : !deviceHasRenderer(form, effect);
}

void LightingEngine::reset(IntensityBuffer& ib)
{
    // Only running state is cleared. The setting, the steps, the light list and the last audio
    // input stay as they are, and a step list begins again at its first step with the next frame.
    ib.clear();
    phase = 0;
    colourIndex = 0;
    blinkOn = false;
    m_blinkStarted = false;
    m_calls = 0;
    m_ringStage = 0;
    m_ringStep = 0;
    m_held.reset();
    m_ripples.clear();
    m_stepStarted = false;
    m_stepIndex = 0;
    m_list.fill(ListState{});

    const int effect = setting.mode;
    if (form != LightingForm::Keyboard) {
        if (effect == 6 || effect == 7) ib.ring[0] = 1;  // one light runs round the ring
        return;
    }
    switch (effect) {
        case 7:  // two comets chase each other round the board
            ib.ring[0] = 1;
            ib.ring[12] = 1;
            break;
        case 25:
            ib.ring[0] = 1;
            break;
        case 42:  // every key at its own point of the pulse
            for (int i = 0; i < kMaxLeds; ++i) {
                ib.counter[i] = uint8_t(random.below(192));
                ib.colourIndex[i] = uint8_t(random.below(192));
            }
            break;
        case 17:
            for (int i = 0; i < kMaxLeds; ++i) {
                // Doubling spreads the starting intensities over even values, up to 190 for a draw
                // of 95.
                ib.intensity[i] = uint8_t(2 * random.below(96));
                ib.colourIndex[i] = uint8_t(random.below(192));
            }
            break;
        case 22:  // a rainbow across the board that every key then cycles on its own
            // Neighbouring columns start 8 wheel entries apart, so column 5 starts at 40. A key
            // with a negative column is treated as column 0.
            for (int i = 0; i < kMaxLeds; ++i) ib.colourIndex[i] = uint8_t(std::max(0, layoutColumn(i)) * 8);
            break;
        default:
            break;
    }
}

int LightingEngine::effectPeriodTicks(int effect, int speed) const
{
    return form == LightingForm::Keyboard ? keyboardPeriodTicks(effect, speed) : mousePeriodTicks(speed);
}

int LightingEngine::frameIntervalMs(uint64_t nowMs) const
{
    if (!isUserDefined(form, setting.mode)) return effectPeriodTicks(setting.mode, setting.speed) * kLightingTickMs;
    if (steps.empty() || !m_stepStarted) return 100;  // all off; look again for new steps
    // The list may have become shorter since the last frame, so the index is limited before use.
    const LedEffectStep& st = steps[std::min(m_stepIndex, steps.size() - 1)];
    // The extra millisecond matches renderUserDefined, which switches only once more than `time`
    // has passed. A step begun at 1000 with time 500 is due at 1501. A negative time counts as 0.
    const uint64_t switchAt = m_stepStartMs + uint64_t(std::max<int32_t>(0, st.time)) + 1;
    const uint64_t next = std::min(switchAt, m_stepNextRenderMs);
    // The wait runs to the step switch or the next redraw, whichever comes first, and is kept
    // between 1 and 1000 ms. A moment already past gives 1, so the caller never gets a zero or
    // negative wait.
    return next > nowMs ? int(std::min<uint64_t>(next - nowMs, 1000)) : 1;
}

void LightingEngine::renderFrame(LedRecord* leds, int count, IntensityBuffer& ib, uint64_t nowMs)
{
    // Per-LED state is indexed by LED number, so the count is limited here once, and the renderers
    // rely on it.
    Frame f{leds, std::clamp(count, 0, kMaxLeds), ib, nowMs};
    // renderDeviceRing uses this count to move its lights on every second frame.
    ++m_calls;
    if (form == LightingForm::Keyboard) {
        // The order matters: the list overwrites single keys of the finished base effect.
        renderKeyboardEffect(f);
        renderLightList(f);
    } else {
        renderMouseEffect(f);
    }
}

// ---- base renderers

void LightingEngine::renderStatic(Frame& f, const LightSetting& s)
{
    // Brightness goes into alpha alone; the colour components stay unscaled until the record is
    // sent.
    const Rgb c = recColour(s);
    const uint8_t a = brightOf(s);
    for (int i = 0; i < f.count; ++i) put(f.leds[i], c, a);
}

void LightingEngine::renderBreathing(Frame& f, const LightSetting& s)
{
    phase = stepPhase(s.direction, 128, phase, 1);
    // The colour changes only when the phase comes back to 0, so one pass of the curve keeps one
    // colour. The index moves 0, 16, 32 and so on, and starts over at 0 instead of passing the end
    // of the wheel.
    if (phase == 0 && s.multiColor) colourIndex = colourIndex + 16 >= kWheelSize ? 0 : colourIndex + 16;
    const Rgb c = s.multiColor ? kColourWheel[colourIndex] : recColour(s);
    const uint8_t a = scale(kBreathingCurve[phase], brightOf(s));
    for (int i = 0; i < f.count; ++i) put(f.leds[i], c, a);
}

void LightingEngine::renderBreathingFourColours(Frame& f, const LightSetting& s)
{
    // Other effects use colourIndex as a position on the colour wheel, so a leftover value such as
    // 48 must be brought back into 0 to 3 before it indexes the four colours.
    if (colourIndex > 3) colourIndex = 0;
    phase = stepPhase(s.direction, 128, phase, 1);
    if (phase == 0) colourIndex = colourIndex >= 3 ? 0 : colourIndex + 1;
    const uint8_t a = scale(kBreathingCurve[phase], brightOf(s));
    for (int i = 0; i < f.count; ++i) put(f.leds[i], kFourColours[colourIndex], a);
}

void LightingEngine::renderSpectrum(Frame& f, const LightSetting& s)
{
    phase = stepPhase(s.direction, kWheelSize, phase, 1);
    const uint8_t a = brightOf(s);
    for (int i = 0; i < f.count; ++i) put(f.leds[i], kColourWheel[phase], a);
}

namespace {
// Advances the blink state; true when it toggled.
bool blinkStep(bool& started, bool& on, uint64_t& changedMs, uint64_t now, int speed)
{
    // The first call switches the LEDs on and reports no toggle, so the starting colour is shown
    // before any change of colour.
    if (!started) {
        started = true;
        on = true;
        changedMs = now;
        return false;
    }
    // The half period is 200 ms per tick: 3 ticks toggle after 600 ms. The time is measured from
    // the last toggle actually made, so a late frame delays the next toggle and causes no burst of
    // catching up. The difference is unsigned, so `now` must not run backwards.
    if (now - changedMs >= uint64_t(mousePeriodTicks(speed)) * 200) {
        on = !on;
        changedMs = now;
        return true;
    }
    return false;
}
}  // namespace

void LightingEngine::renderBlink(Frame& f, const LightSetting& s)
{
    // The colour moves on at both toggles, off and on. A first flash at index 0 is followed by 16
    // while dark and 32 at the next flash.
    if (blinkStep(m_blinkStarted, blinkOn, m_blinkChangedMs, f.nowMs, s.speed) && s.multiColor)
        colourIndex = colourIndex + 16 >= kWheelSize ? 0 : colourIndex + 16;
    if (!blinkOn) return renderOff(f);
    const Rgb c = s.multiColor ? kColourWheel[colourIndex] : recColour(s);
    const uint8_t a = brightOf(s);
    for (int i = 0; i < f.count; ++i) put(f.leds[i], c, a);
}

void LightingEngine::renderBlinkFourColours(Frame& f, const LightSetting& s)
{
    if (colourIndex > 3) colourIndex = 0;
    // The colour moves on as the LEDs come back on, so that every one of the four shows.
    if (blinkStep(m_blinkStarted, blinkOn, m_blinkChangedMs, f.nowMs, s.speed) && blinkOn)
        colourIndex = colourIndex >= 3 ? 0 : colourIndex + 1;
    if (!blinkOn) return renderOff(f);
    const uint8_t a = brightOf(s);
    for (int i = 0; i < f.count; ++i) put(f.leds[i], kFourColours[colourIndex], a);
}

void LightingEngine::renderOff(Frame& f)
{
    // All-zero bytes equal a default LedRecord. The cast to void* avoids the compiler warning
    // about memset on a type with default member initialisers.
    std::memset(static_cast<void*>(f.leds), 0, sizeof(LedRecord) * size_t(f.count));
}

// ---- user-defined effects

void LightingEngine::renderUserDefined(Frame& f)
{
    if (steps.empty()) {
        // Steps that arrive later then begin with the first one, and until then frameIntervalMs
        // asks for a look every 100 ms.
        m_stepStarted = false;
        return renderOff(f);
    }
    // Guards the lookups below when the list was replaced by a shorter one during play.
    if (m_stepIndex >= steps.size()) m_stepIndex = 0;
    bool due = false;
    if (!m_stepStarted) {
        m_stepStarted = true;
        m_stepIndex = 0;
        m_stepStartMs = f.nowMs;
        due = true;
    } else if (f.nowMs - m_stepStartMs > uint64_t(std::max<int32_t>(0, steps[m_stepIndex].time))) {
        // The modulo returns to the first step after the last; a list with one step simply starts
        // that step again.
        m_stepIndex = (m_stepIndex + 1) % steps.size();
        m_stepStartMs = f.nowMs;
        m_blinkStarted = false;  // a blinking step starts lit
        due = true;
    }
    // Nothing is written on this path, so the caller must hand in the same LED buffer with the
    // previous frame still in it. A step that has just started is drawn at once, whatever the
    // redraw time.
    if (!due && f.nowMs < m_stepNextRenderMs) return;
    const LedEffectStep& st = steps[m_stepIndex];
    m_stepNextRenderMs = f.nowMs + uint64_t(effectPeriodTicks(0, st.speed)) * kLightingTickMs;
    renderStepMode(f, st);
}

// Step modes: 0 static, 1 colour spectrum, 2 breathing, 4 blink, 5 off. Other modes leave the
// LEDs as they are.
bool LightingEngine::renderStepMode(Frame& f, const LedEffectStep& st)
{
    // The step is copied into a LightSetting so that the base renderers can draw it just like a
    // profile setting.
    LightSetting s;
    s.mode = st.mode;
    s.brightness = st.brightness;
    s.speed = st.speed;
    s.direction = st.direction;
    s.multiColor = st.multiColor;
    s.red = st.red;
    s.green = st.green;
    s.blue = st.blue;
    switch (st.mode) {
        case 0:
            renderStatic(f, s);
            return true;
        case 1:
            renderSpectrum(f, s);
            return true;
        case 2:
            renderBreathing(f, s);
            return true;
        case 4:
            renderBlink(f, s);
            return true;
        case 5:
            renderOff(f);
            return true;
        default:
            return false;
    }
}

// ---- per-LED list (keyboards): breathing, blinking or cycling single keys over the effect

void LightingEngine::renderLightList(Frame& f)
{
    const int n = std::min<int>(f.count, int(lightList.size()));
    for (int i = 0; i < n; ++i) {
        const LightSetting& e = lightList[size_t(i)];
        ListState& st = m_list[size_t(i)];
        // Such a key keeps what the base effect drew. Clearing its state makes it start from the
        // beginning when a usable entry returns.
        if (!e.present || (e.mode != 0 && e.mode != 2 && e.mode != 3)) {
            st = ListState{};
            continue;
        }
        const uint8_t bright = brightOf(e);
        const uint64_t periodMs = uint64_t(keyboardPeriodTicks(0, e.speed)) * kLightingTickMs;
        // `due` governs only the advance of the state. The key itself is written on every frame,
        // because the base effect may have painted over it.
        const bool due = !st.started || f.nowMs - st.lastMs >= periodMs;
        // Blinking keeps its own clock in blinkStep and does not use `due`. In the dark half the
        // key is blanked, even where the base effect has lit it.
        if (e.mode == 2) {
            bool started = st.started;
            if (blinkStep(started, st.blinkOn, st.blinkMs, f.nowMs, e.speed) && e.multiColor)
                st.colour = st.colour + 16 >= kWheelSize ? 0 : st.colour + 16;
            st.started = started;
            if (st.blinkOn)
                put(f.leds[i], e.multiColor ? kColourWheel[st.colour] : recColour(e), bright);
            else
                f.leds[i] = LedRecord{};
            continue;
        }
        if (due) {
            st.started = true;
            st.lastMs = f.nowMs;
            if (e.mode == 0) {
                st.phase = stepPhase(e.direction, 128, st.phase, 1);
                if (st.phase == 0 && e.multiColor) st.colour = st.colour + 16 >= kWheelSize ? 0 : st.colour + 16;
            } else {
                st.phase = stepPhase(e.direction, kWheelSize, st.phase, 1);
            }
        }
        // A phase left over from colour cycling can exceed the breathing curve when the entry
        // changes mode before its next advance. The mask folds it back, for example 150 to 22.
        if (e.mode == 0)
            put(f.leds[i], e.multiColor ? kColourWheel[st.colour] : recColour(e),
                scale(kBreathingCurve[st.phase & 127], bright));
        else
            put(f.leds[i], kColourWheel[st.phase], bright);
    }
}

// ---- mice, mouse pads, headsets

void LightingEngine::renderMouseEffect(Frame& f)
{
    const LightSetting& s = setting;
    const uint8_t bright = brightOf(s);
    // Effects common to mice, mouse pads and headsets are settled first. The numbers left over
    // depend on the form: 8 blinks in four colours on a mouse but turns the other devices off.
    switch (s.mode) {
        case 0:
            return renderDeviceWave(f, bright);
        case 1:
            return renderSpectrum(f, s);
        case 2:
            return renderBreathing(f, s);
        case 3:
            return renderStatic(f, s);
        case 4:
            return renderBlink(f, s);
        case 6:
            return renderDeviceRing(f, bright, false);
        case 7:
            return renderDeviceRing(f, bright, true);
        default:
            break;
    }
    if (form == LightingForm::Mouse) {
        switch (s.mode) {
            case 5:
                return renderBreathingFourColours(f, s);
            case 8:
                return renderBlinkFourColours(f, s);
            case 9:
                return renderOff(f);
            default:
                return renderUserDefined(f);
        }
    }
    if (s.mode == 8) return renderOff(f);
    renderUserDefined(f);
}

// Effect 0: a colour wave over the LEDs (multicolour), or a breathing wave in the record's colour.
void LightingEngine::renderDeviceWave(Frame& f, uint8_t bright)
{
    if (setting.multiColor) {
        phase = stepPhase(setting.direction, kWheelSize, phase, 1);
        uint8_t b = uint8_t(phase + 1);
        for (int i = 0; i < f.count; ++i) {
            put(f.leds[i], kColourWheel[b], bright);
            // Byte overflow does the wrapping: 180 + 80 is 260, which is stored as 4, the same as
            // 196 less 192. Below 176 the next LED is simply 16 entries further on.
            b = uint8_t(b >= 176 && b <= 239 ? b + 80 : b + 16);
        }
        return;
    }
    phase = stepPhase(setting.direction, 96, phase, 3);
    int k = phase;
    const Rgb c = recColour(setting);
    for (int i = 0; i < f.count; ++i) {
        put(f.leds[i], c, uint8_t((bright * kWaveCurve[size_t(k)]) >> 8));
        // Each LED is 10 entries ahead of the one before it, wrapping within 96: 85 gives 95, and
        // 90 gives 4.
        k = (k >= 86) ? k - 86 : k + 10;
    }
}

// Effects 6 and 7: lights run round the ring and fade behind; effect 7 lights pairs of LEDs
// facing each other.
void LightingEngine::renderDeviceRing(Frame& f, uint8_t bright, bool pairs)
{
    IntensityBuffer& ib = f.ib;
    // The colour phase runs with a fixed direction; the setting's direction affects only the
    // rotation of the ring below.
    phase = stepPhase(1, kWheelSize, phase, 1);
    // The ring turns on every second frame while the fading below runs on each one, so a light
    // fades twice between moves.
    if (m_calls % 2 == 0) {
        ib.saturateRing();
        const bool fx = setting.direction != 0;
        // Pairs rotate over the first 8 positions instead of the whole ring, and with the
        // direction flag reversed.
        ib.rotateRing(pairs ? !fx : fx, pairs ? 8 : kRingSize);
    }
    for (int i = 0; i < f.count; ++i) ib.decay(i, 0);
    // Read after the rotation. While the first ring position is lit, a multicolour effect leaves
    // the LEDs their colour from the previous frame and updates just the alpha.
    const bool keepColour = setting.multiColor && ib.ring[0];
    // `source` selects the intensity and `slot` the colour offset, so slot 3 shows the wheel 36
    // entries past the phase. The alpha of 0 given to put() is a placeholder, replaced by the
    // faded brightness before the lambda returns.
    const auto paint = [&](int led, int source, int slot) {
        if (led >= f.count) return;
        LedRecord& l = f.leds[led];
        if (!setting.multiColor)
            put(l, recColour(setting), 0);
        else if (!keepColour)
            put(l, kColourWheel[(phase + 12 * slot) % kWheelSize], 0);
        l.alpha = uint8_t((bright * ib.intensity[source]) >> 8);
    };
    if (!pairs) {
        for (int i = 0; i < f.count; ++i) paint(i, i, i);
        return;
    }
    // Entry p lights both of its LEDs from intensity p. LED 0 belongs to no pair and is not
    // written, and on a device with 10 LEDs the first entry paints LED 1 only.
    static constexpr int kPairs[7][2] = {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}};
    for (int p = 0; p < 7; ++p) {
        paint(kPairs[p][0], p, p);
        paint(kPairs[p][1], p, p);
    }
}

// ---- inputs

void LightingEngine::buttonEvent(IntensityBuffer& ib)
{
    // A press matters only to effect 6 on devices other than keyboards. It raises all intensities
    // to full, and renderDeviceRing then applies its usual decay from there.
    if (form == LightingForm::Keyboard || setting.mode != 6) return;
    for (int i = 0; i < kMaxLeds; ++i) {
        ib.intensity[i] = 255;
        ib.colourIndex[i] = uint8_t(random.below(kWheelSize));
    }
}

// Each band level v maps to 600 - v x 600 / 2000 (600 silent, 0 at full scale); a level beyond
// full scale maps to 500. The caller's level limit (at most 500) does not change the mapping.
void LightingEngine::setAudioSpectrum(const uint32_t* levels, int count, int /*limit*/)
{
    // Missing input keeps the previous average instead of counting as silence.
    if (!levels || count <= 0) return;
    count = std::min(count, 25);
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        // The product is formed in 64 bits, since levels above 7158278 would overflow 32. Level
        // 500 gives 150 and adds 450 to the sum. Because the division rounds down, 2003 still
        // gives 600 and adds 0, while 2004 gives 601 and adds 500.
        const uint64_t scaled = uint64_t(levels[i]) * 600 / 2000;
        sum += scaled > 600 ? 500 : int64_t(600 - scaled);
    }
    // The divisor is the limited count, so bands past the 25th affect neither the sum nor the
    // average.
    m_musicAverage = int(sum / count);
}

void LightingEngine::setAudioLevels(const uint8_t* values, int count)
{
    if (!values || count <= 0) return;
    m_levelCount = std::min(count, 6);
    // Clearing first keeps old levels from surviving when fewer values arrive than last time. The
    // values are copied, so the caller may reuse its buffer afterwards.
    m_levels.fill(0);
    std::memcpy(m_levels.data(), values, size_t(m_levelCount));
}
