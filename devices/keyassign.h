#pragma once
// Writing a keyboard's or mouse's key assignments, the one way the window's "write" button and
// `kestrunectl keys set` both do it.
#include <string>

#include "devices/usbdevice.h"

struct KeyWriteOutcome {
    int result = 1;          // link result of the first transfer that failed (1: all went through)
    int macroResult = 0;     // the macro write's own code: 0 done, -1 no memory, k > 0 k - 1 events too many
    std::string failedStep;  // "settings", "macros", "key map", "fn map"; empty when nothing failed
    bool ok() const { return result == 1 && macroResult == 0; }
};

// The settings (profile 0, active profile 0; a mouse also takes the screen size), the macros the
// keys use, then the key map of the keyboard's selected on-board profile or the mouse's, or with
// fnLayer the keyboard's Fn-layer map (on-board profile 0). The transfers stop at the first
// failure. The key list (or Fn-layer list) is saved in the profile file whatever the device did,
// so the user's choice is not lost when the device did not take it.
KeyWriteOutcome writeKeyAssignments(CTalvaneUSBDevice& device, bool fnLayer, int screenWidth, int screenHeight);
