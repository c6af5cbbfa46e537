#pragma once
// The main window's handlers for the profile panel of the current device page: the profile
// commands (new, delete, copy, import, export, rename, reset), applying a chosen profile to the
// device (the combo's choice after the window's 400 ms timer), the keyboard's layer options
// "Layer_0" to "Layer_3", the section tabs, "prosavebtn", and what a device takes when it arrives.
// Device writes run as one transfer at a time on a worker thread (devicetransfer.h).
#include <QObject>
#include <filesystem>
#include <functional>

#include "shell/panels/devicetransfer.h"
#include "ui/notify.h"

class CDeviceManager;
class CDeviceProfileUI;
class CTalvaneUSBDevice;
class IPanelWindow;

class CProfilePanel : public QObject {
    Q_OBJECT
public:
    CProfilePanel(CDeviceManager& manager, IPanelWindow& window, QObject* parent = nullptr);
    ~CProfilePanel() override;

    // The profile panel on a device's page; null when the page has none.
    CDeviceProfileUI* panelOf(CTalvaneUSBDevice* device) const;

    // When the page is built: the device's own folder and store; the panel opens on the profile
    // chosen last.
    void preparePage(CTalvaneUSBDevice* device);
    // When the device has read everything after it arrived: the panel's store follows the
    // device's folder (a keyboard knows its model now), the device takes the panel's current
    // profile and then what the device itself holds (re-read), and the page shows it.
    void deviceArrived(CTalvaneUSBDevice* device);

    // Notifications the routing gives the profile panel; true when handled.
    bool handleNotify(TNotifyUI& msg);
    // A section tab (1-8) was chosen on the current page.
    void tabChosen(int section);
    // The window's 400 ms timer after a choice in "device_profile_combo": the last choice is
    // applied to the current device.
    void applyChosenProfile();
    // Applies position `position` to the device: loads it and writes it on the worker.
    // `fromLayer`: the layer options' variant (settings written only for position 0).
    bool applyProfile(CTalvaneUSBDevice* device, int position, bool fromLayer = false);
    // The keyboard's layer option n.
    void switchLayer(int n);
    // "device_reset_btn" / "device_default_set_btn" after confirmation.
    void resetProfiles(CTalvaneUSBDevice* device);

    CDeviceTransfer& transfer() { return m_transfer; }

private:
    void command(const QString& name);
    void importFile(CTalvaneUSBDevice* device, CDeviceProfileUI* panel);
    void exportFile(CDeviceProfileUI* panel);
    void rename(CDeviceProfileUI* panel);
    void saveToDevice(CTalvaneUSBDevice* device);
    // What a write from the panel sends, in this order: the settings block with the screen size,
    // the macro list, then the Fn map (slot 0) or the key map of `keySlot`.
    struct DeviceWrite {
        bool settings = true;
        bool macros = true;
        bool fnLayer = false;
        int keySlot = 0;
    };
    // Starts the write on the worker; the result is reported to the user, then `after` runs.
    void startWrite(CTalvaneUSBDevice* device, const DeviceWrite& write, std::function<void()> after = {});
    // Step 3 and 4 of applying: macros, then the Fn map or the key map of `slot`. The link result
    // (1 ok), or the macro write's own code (-1 no memory, k > 0 too long) with `macroFailed`.
    static int writeMacrosAndKeys(CTalvaneUSBDevice* device, int keySlot, bool fnLayer, bool& macroFailed);
    void reportMacroResult(int result);
    void reportLinkResult(int result);
    bool fnLayerSelected() const;
    void setVisible(const char* name, bool on);

    CDeviceManager& m_manager;
    IPanelWindow& m_window;
    CDeviceTransfer m_transfer;
    bool m_applyAgain = false;  // a choice came while a transfer ran: apply it when it ends
};
