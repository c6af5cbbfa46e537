#pragma once
// The main window's handlers of the light panels: every notification of a light panel control
// acts on the current device through the device object (its record, its profile, its preview,
// the device), lighting in step across devices ("deng_same_mode"), per-key colours on the key
// picture, and the colour picker of the colour button. Owned by the device manager, which hands
// it each page it builds and each notification first.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "lighting/synclighting.h"
#include "profiles/profiletypes.h"
#include "shell/panels/lightwriter.h"
#include "ui/notify.h"

class CDeviceManager;
class CDevicePage;
class CLightControlUI;
class CTalvaneUSBDevice;
class CTalvaneKeyboardDevice;
class CColorSelectWnd;
class CSyncLightingDevice;

class CLightPanelHandlers {
public:
    explicit CLightPanelHandlers(CDeviceManager& manager);
    ~CLightPanelHandlers();
    CLightPanelHandlers(const CLightPanelHandlers&) = delete;
    CLightPanelHandlers& operator=(const CLightPanelHandlers&) = delete;

    static CLightControlUI* panelOf(CDevicePage* page);

    // A device's page was built: the panel learns the kind and the slider maxima.
    void attachPage(CTalvaneUSBDevice* device, CDevicePage* page);
    // The device has read itself: the page shows the lighting of its selected profile.
    void deviceActivated(CTalvaneUSBDevice& device);
    // True when the notification belongs to a light panel (or to the key picture in the custom
    // colour effect and was fully handled).
    bool handleNotify(TNotifyUI& msg);

    // Whether more than one device entry is shown: set on every panel together.
    void setMultiDevice(bool flag);
    // "deng_same_mode": the current device's lighting on every open device, kept in step.
    bool applySameMode();
    // Shows on the device list who takes part in the lighting kept in step.
    void refreshSyncMarkers();
    SyncLighting& syncLighting() { return m_sync; }
    void startSync();
    void stopSync();

    // The screen size a mouse's settings carry.
    void setScreenSize(int width, int height)
    {
        m_screenWidth = width;
        m_screenHeight = height;
    }
    // The panels' device writes run on a worker (see CLightWriter): wait for them, or send what
    // is queued and stop it (shutdown).
    void waitForWrites() { m_writer.drain(); }
    void finishWrites() { m_writer.finish(); }
    CLightWriter& writer() { return m_writer; }

    // Replaceable for tests: the modal run of the colour picker (1 OK).
    std::function<int(CColorSelectWnd&)> runPicker;
    bool pickerOpen() const { return m_pickerOpen; }

private:
    CTalvaneUSBDevice* current() const;
    CLightControlUI* currentPanel() const;
    // The record to the device object, its profile and its preview at once; the device itself is
    // written on the worker.
    void apply(CTalvaneUSBDevice& dev, const LightSetting& light, bool write = true);
    void leaveSync(CTalvaneUSBDevice& dev);
    bool lightNotify(TNotifyUI& msg, CTalvaneUSBDevice& dev, CLightControlUI& panel);
    bool audioNotify(TNotifyUI& msg, CTalvaneUSBDevice& dev, CLightControlUI& panel);
    void storeAudio(CTalvaneUSBDevice& dev, CLightControlUI& panel, const AudioLightSetting& audio, bool show);
    void openPicker(CTalvaneUSBDevice& dev, CLightControlUI& panel);
    // Per-key colours: the keyboard in the custom colour effect with its lighting section shown.
    CTalvaneKeyboardDevice* paintingKeyboard() const;
    void paintKeys(CTalvaneKeyboardDevice& kb, const std::vector<int>& leds);
    void addSyncDevices();

    CDeviceManager& m_manager;
    SyncLighting m_sync;
    std::vector<std::unique_ptr<CSyncLightingDevice>> m_syncDevices;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    bool m_pickerOpen = false;
    bool m_multiDevice = false;
    std::set<const CTalvaneUSBDevice*> m_activated;  // devices that have read themselves
    CLightWriter m_writer;                           // last member: ends (sending what is queued) before the rest goes
};
