#pragma once
// A device after its macros changed: the keys of its current profile that play macros, and the
// write of its macros and key map (what the macro page and kestrunectl do after a change).
#include <functional>

#include "devices/usbdevice.h"

// True when a key of the device's current profile (keyboards: the key and Fn-layer lists; mice:
// the buttons) plays macro `index`.
bool deviceKeysUseMacro(CTalvaneUSBDevice& device, int index);
// Re-points those keys for the deletion of macro `deleted` in the device object, and stores its
// key lists in its loaded profile, which is saved: the profile file then holds what the page shows
// and the device gets, also where the file and the device's own key map had differed (a key the
// device reported with another function keeps no macro number in the file). With `store` false
// only the device object changes (kestrunectl: its files are re-pointed already, and its device
// object holds the device's own map, not the file's). True when a key of the device object changed.
bool repointDeviceMacroKeys(CTalvaneUSBDevice& device, int deleted, bool store = true);

// Writes the macros the device's keys play, then the key map of on-board profile `slot` and, on a
// keyboard whose Fn-layer list is loaded, the Fn-layer map of profile 0: both maps name macros by
// their numbers, which change when a macro is deleted. `step` is told 1, 2 (and 3) as the
// transfers finish. 1 when all went through; the macro write's own code (-1 no memory, k > 0 the
// macros are k - 1 events too long) or the first failing link result otherwise. Devices without
// macros give 1 and write nothing.
int writeMacrosAndKeyMap(CTalvaneUSBDevice& device, int slot, const std::function<void(int step)>& step = {});
