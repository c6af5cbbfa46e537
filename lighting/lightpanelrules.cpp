/*
 * Turns slider positions, typed colour values and a device kind with its mode into plain values
 * for a panel to apply, keeping no state between calls. lightPanelLayout picks a table by kind;
 * the table starts from a default LightPanelLayout, lets row() fill the common fields and then
 * changes the few that row() leaves alone. Slider positions map to a level and back to that
 * level's resting point, so both directions must use the same numbers. multicolourMarkFor also
 * takes the record's own flag, which the layout does not see.
 */
#include "lighting/lightpanelrules.h"

#include <algorithm>
#include <initializer_list>

// Each test relies on the ones before it having failed, so 16 to 25 all give level 2 at 20.
// Negative positions fall into level 0. From 40 up the result is level -1, which a caller must
// check for, because brightnessPosition would turn it into 0.
SliderLevel brightnessForPosition(int p)
{
    if (p <= 5) return {0, 0};
    if (p <= 15) return {1, 10};
    if (p <= 25) return {2, 20};
    if (p <= 35) return {3, 30};
    if (p < 40) return {4, 39};
    return {};
}

// The scale ends at 29 here: 26 to 29 give level 3, and 30 or more gives no level.
SliderLevel speedForPosition(int p)
{
    if (p <= 5) return {0, 0};
    if (p <= 15) return {1, 10};
    if (p <= 25) return {2, 20};
    if (p < 30) return {3, 29};
    return {};
}

int brightnessPosition(int level)
{
    static const int positions[] = {0, 10, 20, 30, 39};
    // Clamping keeps the index inside the table, so a level of -1 shows at 0 just as level 0 does.
    return positions[std::clamp(level, 0, 4)];
}

int speedPosition(int level)
{
    // The last entry is 29 and not 30, since speedForPosition maps 30 to no level.
    static const int positions[] = {0, 10, 20, 29};
    return positions[std::clamp(level, 0, 3)];
}

ComponentValue componentFromText(const std::string& text)
{
    // Leading digits count (as a decimal number would be read); anything else reads as 0.
    long long v = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // The cap keeps a long run of digits from overflowing and only has to stay above 255 for
        // the final limit to work. "300" ends as 255, "12a" as 12 and "-5" as 0.
        v = std::min<long long>(v * 10 + (text[i] - '0'), 100000);
    }
    ComponentValue out;
    out.value = digits ? int(std::min<long long>(v, 255)) : 0;
    out.shown = std::to_string(out.value);
    return out;
}

namespace {
using S = PanelState;
constexpr S E = S::Enabled, D = S::Disabled, DH = S::DisabledHidden;

bool isIn(int mode, std::initializer_list<int> modes)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// A row of the tables: multicolour, colour (shown / enabled), palette, brightness, speed, direction.
void row(LightPanelLayout& l, S multi, bool colour, S palette, S bright, S speed, S dir, bool same = false)
{
    // Fields not passed in, such as known, the captions and the colour group flags, keep what they
    // had, so a branch sets its exceptions besides this call.
    l.multicolour = multi;
    l.colourShown = colour;
    l.colourEnabled = colour;
    l.palette = palette;
    l.brightness = bright;
    l.speed = speed;
    l.direction = dir;
    l.sameMode = same;
}

LightPanelLayout keyboardLayout(int m)
{
    LightPanelLayout l;
    if (m == 1)
        row(l, E, true, E, E, DH, D, true);
    else if (m == 3)
        row(l, E, true, D, E, E, D);
    else if (isIn(m, {4, 5, 6, 10, 17, 18, 25, 27, 42, 45}))
        row(l, E, true, E, E, E, D);
    else if (m == 7)
        row(l, E, true, E, E, DH, D);
    else if (m == 8 || m == 44) {
        row(l, E, true, E, E, E, E);
        l.leftCaption = "light_set_clockwise_text";
        l.rightCaption = "light_set_anticlockwise_text";
    } else if (m == 9) {
        row(l, D, false, D, E, DH, E);
        l.colourGroupEnabled = false;
        l.leftCaption = "light_set_outside_to_inside_text";
        l.rightCaption = "light_set_inside_to_outside_text";
    } else if (m == 12) {
        row(l, D, false, D, E, E, E);
        l.colourGroupEnabled = false;
        l.leftCaption = "light_set_down_to_up_text";
        l.rightCaption = "light_set_up_to_down_text";
    } else if (m == 19) {
        row(l, D, false, D, E, E, D, true);
        l.colourGroupEnabled = false;
    } else if (m == 21) {
        row(l, DH, true, E, E, DH, D);
        l.customShown = true;
        // Agrees with multicolourMarkFor, which gives false for this mode even when the record is
        // multicoloured.
        l.multicolourMark = 0;
    } else if (m == 22) {
        // Multicolour stays enabled although no colour can be picked; multicolourMarkFor gives
        // true for this mode whatever the record holds.
        row(l, E, false, D, E, E, D);
        l.colourGroupEnabled = false;
    } else if (m == 23) {
        row(l, E, true, E, E, E, E);
    } else if (m == 26) {
        // The speed group stays enabled but is not shown.
        row(l, D, false, D, E, S::Hidden, D);
        l.schemeShown = true;
        l.colourGroupShown = false;
        l.customIconShown = false;
    } else if (m == 29) {
        row(l, E, true, E, E, DH, E);
        l.audioShown = true;
    } else if (m == 30) {
        row(l, D, false, D, E, D, D);
    } else if (m == 41) {
        row(l, E, true, E, E, E, E);
        l.leftCaption = "light_set_up_to_down_text";
        l.rightCaption = "light_set_down_to_up_text";
    } else if (m == 43 || m == 46) {
        row(l, E, true, E, E, E, D, true);
    } else if (m == 47) {
        row(l, D, false, D, E, E, D);
    } else if (m == 48) {
        row(l, D, false, D, D, D, D, true);
    } else {
        row(l, D, false, D, D, D, D);
        // Tells a mode without a row from mode 48, whose row disables the same controls but is
        // known.
        l.known = false;
    }
    return l;
}

LightPanelLayout mouseLayout(int m)
{
    LightPanelLayout l;
    if (m == 0 || m == 5)
        row(l, E, true, E, E, E, E);
    else if (m == 1)
        row(l, D, false, D, E, E, D, true);
    else if (isIn(m, {2, 4, 6}))
        row(l, E, true, E, E, E, D, true);
    else if (m == 3)
        row(l, D, true, E, E, D, D, true);
    else if (m == 7 || m == 8)
        row(l, D, false, D, E, E, D);
    else if (m == 9)
        row(l, D, false, D, D, D, D, true);
    else {
        row(l, D, false, D, D, D, D);
        // Modes 0 to 9 are taken above, so only a negative mode ends up unknown here.
        l.known = m >= 10;
    }
    // Has to follow row(), which sets colourShown and colourEnabled to the same value; mode 1 thus
    // ends shown but disabled.
    l.colourShown = true;  // mice only enable and disable
    return l;
}

// Modes 5 to 7 have no branch and come out unknown, while mode 8 disables the same controls but is
// known and sets sameMode.
LightPanelLayout padLayout(int m)
{
    LightPanelLayout l;
    if (m == 0)
        row(l, E, true, E, E, E, E);
    else if (m == 1)
        row(l, D, false, D, E, E, D, true);
    else if (m == 2 || m == 4)
        row(l, E, true, E, E, E, D, true);
    else if (m == 3)
        row(l, D, true, E, E, D, D, true);
    else if (m == 8)
        row(l, D, false, D, D, D, D, true);
    else {
        row(l, D, false, D, D, D, D);
        l.known = false;
    }
    l.colourShown = true;
    return l;
}
}  // namespace

LightPanelLayout lightPanelLayout(int kind, int mode)
{
    switch (kind) {
        case 1:
        case 9:
            return keyboardLayout(mode);
        case 2:
        case 6:
            return mouseLayout(mode);
        case 3:
        case 7:
            return padLayout(mode);
        default:
            // No branch matches -1, so an unlisted kind gets the fallback row with known false.
            return padLayout(-1);
    }
}

bool multicolourMarkFor(int kind, int mode, bool multiColour)
{
    const bool keyboard = kind == 1 || kind == 9;
    // The mode wins over the record only on keyboards: a mouse in mode 19 still follows
    // multiColour.
    if (keyboard && isIn(mode, {9, 12, 19, 22})) return true;
    if (keyboard && mode == 21) return false;
    return multiColour;
}
