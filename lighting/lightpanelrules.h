#pragma once
// The rules of the light panel that do not need a window: the slider scale (levels shown as
// slider positions), the colour edits' values, and which groups of controls are shown, enabled or
// hidden for a device kind and a mode. The panel (shell/panels) applies them to its controls.
#include <cstdint>
#include <string>

// Slider maxima: brightness levels 0-4 at positions 0, 10, 20, 30, 39; speed levels 0-3 at
// 0, 10, 20, 29. Every device kind uses the same maxima, so each level is reachable and the
// slider snaps to it.
inline constexpr int kBrightnessSliderMax = 39;
inline constexpr int kSpeedSliderMax = 29;

struct SliderLevel {
    int level = -1;     // -1: the position maps to no level
    int position = -1;  // where the slider is put back
};
SliderLevel brightnessForPosition(int position);
SliderLevel speedForPosition(int position);
int brightnessPosition(int level);  // levels above 4 show at 39
int speedPosition(int level);       // levels above 3 show at 29

// A colour edit's text as a component: decimal, above 255 held at 255, empty (or no digits) 0.
// `shown` is what the edit then shows.
struct ComponentValue {
    int value = 0;
    std::string shown;
};
ComponentValue componentFromText(const std::string& text);

// One state of a group of controls.
enum class PanelState : uint8_t { Enabled, Disabled, Hidden, DisabledHidden };

// Which groups of the light panel are usable for a device kind and a mode.
struct LightPanelLayout {
    bool known = true;                             // the mode has a row of its own ("any other" otherwise)
    PanelState multicolour = PanelState::Enabled;  // "deng_7color_check"
    bool colourShown = true;                       // "deng_color_layout" (keyboards: shown/hidden)
    bool colourEnabled = true;                     // mice, pads, headsets: "deng_color_layout" enabled
    PanelState palette = PanelState::Enabled;      // "colorpallet_layout"
    PanelState brightness = PanelState::Enabled;   // "deng_light_layout"
    PanelState speed = PanelState::Enabled;        // "deng_speed_layout"
    PanelState direction = PanelState::Enabled;    // "deng_fx_layout"
    bool sameMode = false;                         // "deng_same_mode" may be offered
    // Keyboards only.
    bool customShown = false;        // "lightcustom_layout"
    bool schemeShown = false;        // "light_combo_ZZCCmodeSelectLayout"
    bool audioShown = false;         // "light_combo_AudiomodeSelectLayout"
    bool colourGroupEnabled = true;  // "color_group_layout"
    bool colourGroupShown = true;
    bool customIconShown = true;  // "custom_icon_layout"
    int multicolourMark = -1;     // 0: the mode clears the multicolour mark; -1 leaves it
    // Caption keys of "deng_FXL_check" / "deng_FXR_check".
    const char* leftCaption = "light_set_right_to_left_text";
    const char* rightCaption = "light_set_left_to_right_text";
};
// kind: 1 keyboard (9 keyboard receiver), 2 mouse (6 mouse receiver), 3 mouse pad, 7 headset.
LightPanelLayout lightPanelLayout(int kind, int mode);

// Whether the panel shows the multicolour mark for a record: always for keyboard modes 9, 12, 19
// and 22, otherwise when the record is multicoloured.
bool multicolourMarkFor(int kind, int mode, bool multiColour);
