#pragma once
// What the main window asks of the device side (the device list, the device objects and their
// pages). Every call the main window makes about devices goes through this one interface, so the
// window's flows can be driven without devices and the device side can grow on its own.
#include <cstddef>
#include <cstdint>

#include "platform/inputcapture.h"
#include "ui/notify.h"

class IMainWndDevices {
public:
    virtual ~IMainWndDevices() = default;

    // Window initialisation: discovery started (entries are made as devices arrive).
    virtual void initialise() {}
    // Stops discovery and every device thread (each given at most 1000 ms).
    virtual void shutdown() {}

    // Notifications of the device list and the device pages; true when handled.
    virtual bool handleNotify(TNotifyUI&) { return false; }
    // Device messages (receiver link report and the like); true when handled.
    virtual bool handleMessage(int, intptr_t, intptr_t) { return false; }

    virtual bool hasCurrentDevice() const { return false; }
    virtual int shownEntryCount() const { return 0; }
    virtual void selectPrevious() {}
    virtual void selectNext() {}
    // The current device's key function mode (2: keys page, where the layer switch shows).
    virtual int keyFunctionMode() const { return 0; }
    // A page tab was chosen: its section number for the current device.
    virtual void setKeyFunctionMode(int) {}

    // Window state passed on to every keyboard, mouse and mouse pad.
    virtual void applyLightingControl(bool) {}
    virtual void setWindowActive(bool) {}
    virtual void setWindowShown(bool) {}
    virtual void windowBroughtBack() {}
    // "No_device_Link": shown when no entry is, with the image of the language.
    virtual void refreshNoDeviceIndicator() {}
    // Language changed: pages reload the texts they compose.
    virtual void reloadTexts(bool /*fnLayer*/) {}

    // Game lighting: show a lighting mode on the current device / restore its stored lighting.
    virtual void showGameLighting(int /*mode*/) {}
    virtual void restoreLighting(int /*screenWidth*/, int /*screenHeight*/) {}
    // Writes the current device's settings (profile 0, active profile 0, flag 1).
    virtual void writeCurrentSettings(int /*screenWidth*/, int /*screenHeight*/) {}
    // "default_btn": reload the current device's profile from its file, write its key map and its
    // settings. 1 when everything reached the device, else the first failing result code.
    virtual int restoreDefaults(int /*screenWidth*/, int /*screenHeight*/) { return 0; }
    // Timer 1055: apply the profile chosen last in the current page's "device_profile_combo".
    virtual void applyChosenProfile() {}
    // "Close_bkColor_btn": clear the audio lighting of the current device.
    virtual void clearAudioBackground() {}

    // The global input hook: a key captured for the key set editor, and input recorded into a
    // macro (mode: the hook mode of the recording).
    virtual void captureKey(const CapturedInput&) {}
    // A mouse button pressed anywhere while a key is being captured (a click away ends it).
    virtual void captureClick(const CapturedInput&) {}
    virtual void recordInput(int /*mode*/, const CapturedInput&) {}

    // Music lighting data for the first keyboard; false when there is none.
    virtual bool hasFirstKeyboard() const { return false; }
    virtual void setAudioSpectrum(const uint8_t*, size_t) {}
    virtual void setAudioLevels(const uint8_t*, size_t) {}
};
