#pragma once
// The macro sections of the device pages: one CMacroControlUI per keyboard and mouse page, built
// into the page's "macro_set_panel" the first time its device is current. Notifications from a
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
    // The key set editor's hook for the macro names of a device.
    std::function<void(CTalvaneUSBDevice*, const QStringList&)> macroNamesChanged;

    // True when the notification came from a macro section (then handled).
    bool handleNotify(TNotifyUI& msg);
    // The device became current: its section exists from now on.
    void deviceShown(CTalvaneUSBDevice* device);
    // Ends every recording (the device left, the window closes).
    void stopRecording();
    // The panel of a device; null for devices without macros.
    CMacroControlUI* panelOf(CTalvaneUSBDevice* device);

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
