/*
 * Brings a device into line after its macros changed. The key lists are checked or re-pointed in
 * the device object and, if asked, stored in its profile; the write then sends macros, key map and
 * Fn map in that order, stopping at the first failure.
 */
#include "devices/macrowrite.h"

#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "macro/macrolibrary.h"

bool deviceKeysUseMacro(CTalvaneUSBDevice& device, int index)
{
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device))
        return keysUseMacro(kb->keyRecords(), index) || keysUseMacro(kb->fnKeyRecords(), index);
    if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device)) return keysUseMacro(mouse->buttonRecords(), index);
    return false;
}

bool repointDeviceMacroKeys(CTalvaneUSBDevice& device, int deleted, bool store)
{
    bool changed = false;
    bool stored = false;
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device)) {
        std::vector<KeyEntry> keys = kb->keyRecords();
        if (repointMacroKeys(keys, deleted)) {
            kb->setKeyRecords(keys);
            changed = true;
        }
        std::vector<KeyEntry> fn = kb->fnKeyRecords();
        if (repointMacroKeys(fn, deleted)) {
            kb->setFnKeyRecords(fn);
            changed = true;
        }
        // The device object already holds the new lists here; only the profile is left alone.
        if (!store) return changed;
        // An empty list means nothing was loaded and must not replace the profile's keys. A filled
        // list is stored even when no key was re-pointed.
        if (!keys.empty()) kb->profileData().setKeyList(keys);
        if (!fn.empty()) kb->profileData().setFnKeyList(fn);
        stored = !keys.empty() || !fn.empty();
    } else if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device)) {
        std::vector<KeyEntry> buttons = mouse->buttonRecords();
        if (repointMacroKeys(buttons, deleted)) {
            mouse->setButtonRecords(buttons);
            changed = true;
        }
        if (!store) return changed;
        if (!buttons.empty()) mouse->profileData().setKeyList(buttons);
        stored = !buttons.empty();
    }
    if (stored) device.saveCurrentProfile();
    return changed;
}

int writeMacrosAndKeyMap(CTalvaneUSBDevice& device, int slot, const std::function<void(int)>& step)
{
    auto* keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(&device);
    if (!keyboard && !dynamic_cast<CTalvaneMouseDevice*>(&device)) return 1;
    const int macros = device.writeMacros(device.getMacroList());
    // A nonzero code is the macro write's own failure; zero still leaves the link result to be
    // checked. Either failure leaves the key maps unwritten.
    if (macros != 0) return macros;
    if (device.lastTransferResult() != 1) return device.lastTransferResult();
    if (step) step(1);
    const int keys = device.writeCurrentKeyMap(slot);
    if (step) step(2);
    // Without a loaded Fn-layer list the keyboard's own Fn map stays as it is.
    if (keys != 1 || !keyboard || keyboard->fnKeyRecords().empty()) return keys;
    const int fn = device.writeCurrentFnMap(0);
    if (step) step(3);
    return fn;
}
