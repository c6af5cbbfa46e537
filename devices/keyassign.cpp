/*
 * Casts the device to a keyboard or a mouse, then chains its transfers through a helper that keeps
 * the first failing result and step name. Each transfer is gated by the success of the one before
 * it, while the save stands outside those gates.
 */
#include "devices/keyassign.h"

#include "devicelink/devicelink.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"

KeyWriteOutcome writeKeyAssignments(CTalvaneUSBDevice& device, bool fnLayer, int screenWidth, int screenHeight)
{
    KeyWriteOutcome out;
    auto* keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(&device);
    auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device);
    auto step = [&](const char* what, int result) {
        if (out.failedStep.empty() && result != 1) {
            out.result = result;
            out.failedStep = what;
        }
        return result == 1;
    };
    if (keyboard || mouse) {
        const bool fn = keyboard && fnLayer;
        bool ok = step("settings",
                       mouse ? mouse->writeSettings(0, 0, 1, screenWidth, screenHeight) : device.writeSettings(0, 0));
        if (ok) {
            out.macroResult = device.writeMacros(device.getMacroList());
            // A macro code other than 0 leaves result at 1, so ok() turns false through
            // macroResult alone; the link result is looked at only after code 0.
            if (out.macroResult != 0) {
                out.failedStep = "macros";
                ok = false;
            } else {
                ok = step("macros", device.lastTransferResult());
            }
        }
        if (ok) {
            if (fn)
                step("fn map", device.writeCurrentFnMap(0));
            else
                step("key map", device.writeCurrentKeyMap(keyboard ? keyboard->selectedSlot() : 0));
        }
        device.saveKeyEntries(fn);
    } else {
        out.result = 0;
        out.failedStep = "key map";
    }
    return out;
}
