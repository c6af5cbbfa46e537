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

bool repointDeviceMacroKeys(CTalvaneUSBDevice& device, int deleted)
{
    bool changed = false;
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device)) {
        std::vector<KeyEntry> keys = kb->keyRecords();
        if (repointMacroKeys(keys, deleted)) {
            kb->setKeyRecords(keys);
            kb->profileData().setKeyList(keys);
            changed = true;
        }
        std::vector<KeyEntry> fn = kb->fnKeyRecords();
        if (repointMacroKeys(fn, deleted)) {
            kb->setFnKeyRecords(fn);
            kb->profileData().setFnKeyList(fn);
            changed = true;
        }
    } else if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(&device)) {
        std::vector<KeyEntry> buttons = mouse->buttonRecords();
        if (repointMacroKeys(buttons, deleted)) {
            mouse->setButtonRecords(buttons);
            mouse->profileData().setKeyList(buttons);
            changed = true;
        }
    }
    if (changed) device.saveCurrentProfile();
    return changed;
}

int writeMacrosAndKeyMap(CTalvaneUSBDevice& device, int slot, bool fnLayer, const std::function<void(int)>& step)
{
    const bool keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(&device) != nullptr;
    if (!keyboard && !dynamic_cast<CTalvaneMouseDevice*>(&device)) return 1;
    const int macros = device.writeMacros(device.getMacroList());
    if (macros != 0) return macros;
    if (device.lastTransferResult() != 1) return device.lastTransferResult();
    if (step) step(1);
    const int keys = keyboard && fnLayer ? device.writeCurrentFnMap(0) : device.writeCurrentKeyMap(slot);
    if (step) step(2);
    return keys;
}
