#pragma once
// The macro sections of the device pages: one CMacroControlUI per keyboard and mouse page, built
// into the page's "macro_set_panel" after its device first became current (see prepare). Notifications from a
// section's controls go to its panel; a recording ends when the device leaves or the window
// closes, and while it runs the device list and the profile panel are locked.
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "platform/inputcapture.h"
#include "ui/notify.h"

class CDeviceManager;
class CMacroControlUI;
class CMainWnd;
class CPaintManagerUI;
class CTalvaneUSBDevice;

class CMacroPanels {
public:
    CMacroPanels(CPaintManagerUI& pm, CDeviceManager& manager, CMainWnd* window);
    ~CMacroPanels();

    // The capture recordings use (set once by the program; tests give their own).
    std::function<std::unique_ptr<IInputCapture>()> makeCapture;
    // For the key set editor: the macro names of a device after every change of its list, and
    // whether a recording runs (keys are then not captured for the key set editor).
    std::function<void(CTalvaneUSBDevice*, const QStringList&)> macroNamesChanged;
    std::function<void(CTalvaneUSBDevice*, bool)> recordingChanged;

    // True when the notification came from a macro section (then handled).
    bool handleNotify(TNotifyUI& msg);
    // The device became current: its section, once built, follows its macro folder.
    void deviceShown(CTalvaneUSBDevice* device);
    // Builds the device's section unless it has one. It is hidden until the page's macro tab is
    // opened, so the window builds it when idle; a notification of the section's tab or controls
    // before that builds it at once.
    void prepare(CTalvaneUSBDevice* device);
    // The device has read itself (a keyboard now knows its model, which names its profile folder):
    // its section follows the folder.
    void deviceRead(CTalvaneUSBDevice* device);
    // Ends every recording (the device left, the window closes).
    void stopRecording();
    // The panel of a device; null for devices without macros.
    CMacroControlUI* panelOf(CTalvaneUSBDevice* device);
    // Deletes macro `index` of a device with the page's flow (confirmations, re-pointing every
    // profile, the device write): the key set editor's delete buttons use it. False when nothing
    // was deleted.
    bool deleteMacro(CTalvaneUSBDevice* device, int index);

private:
    CMacroControlUI* ensurePanel(CTalvaneUSBDevice* device);
    CMacroControlUI* buildPanel(CTalvaneUSBDevice* device);
    void lockForRecording(CTalvaneUSBDevice* device, bool on);

    CPaintManagerUI& m_pm;
    CDeviceManager& m_manager;
    CMainWnd* m_window = nullptr;
    std::map<CTalvaneUSBDevice*, std::unique_ptr<CMacroControlUI>> m_panels;
    bool m_building = false;
};
