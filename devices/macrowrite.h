#pragma once
// A device after its macros changed: the keys of its current profile that play macros, and the
// write of its macros and key map (what the macro page and kestrunectl do after a change).
#include <functional>

#include "devices/usbdevice.h"

// True when a key of the device's current profile (keyboards: the key and Fn-layer lists; mice:
// the buttons) plays macro `index`.
bool deviceKeysUseMacro(CTalvaneUSBDevice& device, int index);
// Re-points those keys for the deletion of macro `deleted` in the device object and in its loaded
// profile (the profile file is saved). True when a key changed.
bool repointDeviceMacroKeys(CTalvaneUSBDevice& device, int deleted);

// Writes the macros the device's keys play, then the key map of on-board profile `slot` (keyboards
// with `fnLayer`: the Fn-layer map of profile 0 instead). `step` is told 1 and 2 as the two
// transfers finish. 1 when both went through; the macro write's own code (-1 no memory, k > 0 the
// macros are k - 1 events too long) or the first failing link result otherwise. Devices without
// macros give 1 and write nothing.
int writeMacrosAndKeyMap(CTalvaneUSBDevice& device, int slot, bool fnLayer,
                         const std::function<void(int step)>& step = {});
