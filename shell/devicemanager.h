#pragma once
// Everything the main window does with devices: the interface table and the discovery thread,
// arrival and removal of devices (on the UI thread), the device option entries in
// "device_select_layout", the device pages in "device_switch" and the power indicators in
// "device_power_switch", the current device, and the device-related notifications.
//
// CMainWnd owns one CDeviceManager, calls initialise() at "windowinit" and shutdown() before it
// is destroyed, and hands it every notification (handleNotify) and device message
// (handleMessage). Device objects, pages and entries are created once per product and live until
// the manager is destroyed; hot-plug only opens and closes handles and shows and hides entries.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/discovery.h"
#include "platform/hidbackend.h"
#include "ui/notify.h"

class CPaintManagerUI;
class QWidget;
class CDeviceOptionUI;
class CDevicePage;
class CMpDevicePowerUI;
class CTalvaneUSBDevice;
class CTalvaneKeyboardDevice;
class CTalvaneMouseDevice;
class CTalvaneMousePadDevice;

// Device-related application messages handled by handleMessage.
enum DeviceManagerMessage : int {
    UWM_DEVICE_ARRIVED_MSG = 3090,  // wParam: interface row (handled internally; listed for routing)
    UWM_DEVICE_REMOVED_MSG = 3091,
    UWM_RECEIVER_LINK_MSG = 3331,  // wParam: model row of the device, lParam 1 shown / 0 gone
};

// What the main window provides to the device side. Every call is made on the UI thread.
class IDeviceManagerOwner {
public:
    virtual ~IDeviceManagerOwner() = default;
    // A device arrived: show "No_device_Link" state (already done), restore the window and bring
    // it to the front.
    virtual void bringToFront() {}
    // The selected entry is being hidden: close the child windows and leave recording mode
    // (uninstall the input hook).
    virtual void closeChildWindows() {}
    // The first discovery pass is complete (the activation message of the start-up).
    virtual void firstScanComplete() {}
    // The current device changed (another entry selected, or none).
    virtual void currentDeviceChanged(CTalvaneUSBDevice* /*device*/) {}
    // Language index for the "No_device_Link" image (0 Chinese image, other English image).
    virtual int languageIndex() const { return 0; }
    // A device message other than the ones handled here (profile switched 3328, power 3329).
    virtual void deviceMessage(int /*message*/, intptr_t /*wParam*/, intptr_t /*lParam*/) {}
};

class CLightPanelHandlers;
class CDeviceManager : public QObject, public IDiscoverySink {
    Q_OBJECT
public:
    // `pm` is the main window's paint manager (holding "device_select_layout", "device_switch",
    // "device_power_switch" and "No_device_Link"). The backend is the real HID backend or the
    // emulator's.
    CDeviceManager(CPaintManagerUI& pm, std::shared_ptr<HidBackend> backend, IDeviceManagerOwner* owner = nullptr,
                   QObject* parent = nullptr);
    ~CDeviceManager() override;

    // At "windowinit": copies the interface table and starts discovery (unless startDiscovery is
    // false: tests drive scanOnce themselves). Entries, pages and device objects are made as their
    // products first arrive.
    bool initialise(bool startDiscovery = true);
    // Stops discovery and every device thread (each within 1000 ms) and every entry timer.
    // Idempotent; also done by the destructor.
    void shutdown();

    // One discovery pass on the calling thread (tests, or after resume).
    void scanNow();

    // ---- Routing from CMainWnd
    // Notifications of the device list ("device_select", "device_select_prev"/"_next"), the
    // device pages (key buttons "key_N", the section tabs "deng_Op_tab" ... "Virtual7.1_Op_tab",
    // the keyboard system settings "polling_rate_option_N", "repeat_delay_check_N",
    // "repeat_rate_slider", "winlockflag_option", "wflag_option", "6flag_option"). True when
    // handled.
    bool handleNotify(TNotifyUI& msg);
    // 3331 and the device messages (3328, 3329). True when handled.
    bool handleMessage(int message, intptr_t wParam, intptr_t lParam);

    // ---- Entries and the current device
    int entryCount() const;
    int shownEntryCount() const;
    CDeviceOptionUI* entry(int index) const;
    int entryIndexOf(const CTalvaneUSBDevice* device) const;
    // The device of the first entry that is shown and selected; null when none.
    CTalvaneUSBDevice* currentDevice() const;
    int currentEntryIndex() const;  // -1 when none
    CDevicePage* currentPage() const;
    CDevicePage* pageOf(const CTalvaneUSBDevice* device) const;
    // Shows or hides an entry, optionally selecting it (switches the page and the power tab).
    void showEntry(int index, bool show, bool select);
    // Hides an entry; when it was the selected one selects another shown entry.
    void hideEntry(int index);
    // Clears the synchronised highlight of every entry whose device no longer takes part in the
    // lighting kept in step (after a device left it).
    void refreshSynchroHighlights();
    // "device_select_prev" / "device_select_next": the nearest shown entry before / after the
    // selected one; nothing at the ends.
    void selectPrevious();
    void selectNext();

    // ---- Device lists (grow only, UI thread)
    const std::vector<CTalvaneKeyboardDevice*>& keyboards() const { return m_keyboards; }
    const std::vector<CTalvaneMouseDevice*>& mice() const { return m_mice; }
    const std::vector<CTalvaneMousePadDevice*>& mousePads() const { return m_mousePads; }
    const std::vector<CTalvaneUSBDevice*>& headsets() const { return m_headsets; }
    // The profile file a device works with: the one loaded into it, else the one selected in its
    // profile store (made when the device has none yet). Empty for a device without profiles.
    std::filesystem::path profileFileOf(CTalvaneUSBDevice* device) const;
    // The first keyboard (audio spectrum and levels of the copied-data protocol); null when none.
    CTalvaneKeyboardDevice* firstKeyboard() const;

    // ---- Window state passed on to the devices
    // Lighting-control flag: false hands the lighting back to the devices (the preview stops,
    // a keyboard gets the hand-back command); true resumes the program's lighting.
    void applyLightingControl(bool on);
    bool lightingControl() const { return m_lightingControl; }
    void setWindowActive(bool active);
    void setWindowShown(bool shown);
    void windowBroughtBack();
    // Waits until the light panels' device writes (sent on their worker) have been sent.
    void waitForLightWrites();
    CLightPanelHandlers& lightHandlers();
    // "No_device_Link" visibility and image for the current language.
    void refreshNoDeviceIndicator();

    // ---- Hooks of the panels (set before initialise)
    // A device's page was built (its profile panel is there to be set up).
    std::function<void(CTalvaneUSBDevice*)> onPageBuilt;
    // A device has read everything after it arrived (the profile panel gives it its profile).
    std::function<void(CTalvaneUSBDevice*)> onDeviceRead;

    // ---- Interface table (device-list reply, diagnostics)
    std::vector<InterfaceEntry> interfaceTable() const;

    // IDiscoverySink: called on the discovery thread; handled on the UI thread before returning.
    void deviceArrived(int row) override;
    void deviceRemoved(int row) override;
    void firstScanComplete() override;

    // UI-thread handlers (public for tests that drive the table by hand).
    void onDeviceArrived(int row);
    void onDeviceRemoved(int row);
    void onReceiverLink(int entryIndex, bool present);

private:
    int createEntry(int row);
    int productRow(int row) const;
    int entryForProductRow(int productRow) const;
    bool partnerPresent(int row, const std::vector<InterfaceEntry>& table) const;
    bool stillClaimedElsewhere(const std::string& path) const;
    int listPosition(int model) const;
    std::vector<int> listOrder() const;
    int shownBeside(int index, int step) const;
    void handOver(std::function<void()> call);
    void attachCommand(int row, int entry);
    void attachNotification(int row, int entry);
    void reattachEqualRows(int row);
    void switchLink(int entry, const std::string& path, bool toReceiver);
    void tellShownCount();
    void showPowerArea(int entry);
    void handleDeviceMessage(const CTalvaneUSBDevice* from, int message, intptr_t wParam, intptr_t lParam);
    void pollReceiver(int entry, int polls);
    bool handleKeyboardSystemSetting(TNotifyUI& msg);
    bool selectSection(TNotifyUI& msg);

    struct Impl;
    std::unique_ptr<Impl> d;

    std::vector<CTalvaneKeyboardDevice*> m_keyboards;
    std::vector<CTalvaneMouseDevice*> m_mice;
    std::vector<CTalvaneMousePadDevice*> m_mousePads;
    std::vector<CTalvaneUSBDevice*> m_headsets;
    bool m_lightingControl = true;
};
