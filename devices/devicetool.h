#pragma once
// What kestrunectl's dump and apply do, as core operations so that tests run them in-process.
//
// dumpDevice reads what the device object reads when the device is activated (plus the settings
// and Fn-layer maps of every on-board profile) and returns it as JSON: device information, model,
// active profile, each profile's settings decoded into the profile file's keys, key maps and
// Fn-layer maps with the names of their assignments, the LED index table.
//
// applyProfileFile writes a profile file to one on-board profile the way the program does when
// the user applies a profile: keyboards settings, macros, key map and Fn-layer map; mice settings
// (with the screen size), macros, buttons and recoil patterns; mouse pads and the headset their
// lighting settings. Macros and recoil patterns come from the device's data folder.
#include <json/json.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/devicefactory.h"
#include "devices/keyboarddevice.h"
#include "devices/usbdevice.h"

// *failedReads (when given) receives one line per read that did not work; the JSON then lacks
// those parts ("settingsError" and the like say so in place).
Json::Value dumpDevice(CTalvaneUSBDevice& device, const FoundDevice& found,
                       std::vector<std::string>* failedReads = nullptr);

struct ApplyStep {
    std::string what;  // "settings", "macros", "key map", "fn map", "buttons", "recoil"
    int result = 1;    // link result (1 = ok); for macros the macro write's own code when not 0
    std::string text;  // one-line description
    bool ok = true;
};
// Calls progress after every transfer. False when any transfer failed (the file is not changed).
bool applyProfileFile(CTalvaneUSBDevice& device, const std::filesystem::path& file, int slot, int screenWidth,
                      int screenHeight, const std::function<void(const ApplyStep&)>& progress);
// kestrunectl light: reads the keyboard and makes `light` its current effect. For the effects the
// host drives (29 music, 30 wave) the active profile's settings get the effect byte 0xFE, which
// hands the keyboard's lighting to the host, and host lighting is switched on. The keyboard's own
// lighting thread renders the effect and its sendLightFrame places each page position on the
// keyboard's LED for it. LINK_OK, LINK_NO_REPLY when the keyboard does not answer, else the code
// of the first frame that failed.
int startHostLighting(CTalvaneKeyboardDevice& keyboard, const LightSetting& light);

// A short text for a link result code.
const char* linkResultText(int result);
