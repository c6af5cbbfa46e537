#pragma once
// The device side of the main window: the window's device interface (IMainWndDevices) carried
// out by the device manager. Built before the window; the manager itself is made at window
// initialisation, when the window's controls exist.
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "platform/hidbackend.h"
#include "platform/inputcapture.h"
#include "shell/devicemanager.h"
#include "shell/mainwnddevices.h"
#include "shell/panels/panelwindow.h"
#include "ui/idlequeue.h"

class CProfilePanel;
class CSystemSettingsPanel;

class CMainWnd;
class CKeySetPanel;
class CMacroPanels;

class CMainWndDeviceSide : public IMainWndDevices, public IDeviceManagerOwner, public IPanelWindow {
public:
    explicit CMainWndDeviceSide(std::shared_ptr<HidBackend> backend);
    ~CMainWndDeviceSide() override;
    // The window whose controls hold the device list and pages; set before it is created.
    void attachWindow(CMainWnd* window) { m_window = window; }
    CDeviceManager* manager() const { return m_manager.get(); }
    // The panels of the device pages (made with the manager).
    CProfilePanel* profilePanel() const { return m_profilePanel.get(); }
    CSystemSettingsPanel* settingsPanel() const { return m_settingsPanel.get(); }
    CKeySetPanel* keySetPanel() const { return m_keySet.get(); }
    // The macro sections of the pages (made at initialisation).
    CMacroPanels* macroPanels() const { return m_macros.get(); }
    // Work for when the window is idle (the hidden sections of the pages); open once the devices
    // present at the start have been found.
    CIdleQueue* idleQueue() const { return m_idle.get(); }
    // The capture macro recordings use.
    void setMacroCapture(std::function<std::unique_ptr<IInputCapture>()> make) { m_makeCapture = std::move(make); }

    // IMainWndDevices
    void initialise() override;
    void shutdown() override;
    bool handleNotify(TNotifyUI& msg) override;
    bool handleMessage(int message, intptr_t wParam, intptr_t lParam) override;
    bool hasCurrentDevice() const override;
    int shownEntryCount() const override;
    void selectPrevious() override;
    void selectNext() override;
    int keyFunctionMode() const override;
    void setKeyFunctionMode(int mode) override;
    void applyLightingControl(bool on) override;
    void setWindowActive(bool active) override;
    void setWindowShown(bool shown) override;
    void windowBroughtBack() override;
    void refreshNoDeviceIndicator() override;
    void reloadTexts(bool fnLayer) override;
    void showGameLighting(int mode) override;
    void restoreLighting(int screenWidth, int screenHeight) override;
    void writeCurrentSettings(int screenWidth, int screenHeight) override;
    int restoreDefaults(int screenWidth, int screenHeight) override;
    void clearAudioBackground() override;
    void applyChosenProfile() override;
    bool hasFirstKeyboard() const override;
    void setAudioSpectrum(const uint8_t* data, size_t length) override;
    void setAudioLevels(const uint8_t* data, size_t length) override;
    void captureKey(const CapturedInput& input) override;
    void captureClick(const CapturedInput& input) override;

    // IDeviceManagerOwner
    void bringToFront() override;
    void closeChildWindows() override;
    void currentDeviceChanged(CTalvaneUSBDevice* device) override;
    int languageIndex() const override;
    void firstScanComplete() override;

    // IPanelWindow
    QWidget* findControl(const QString& name) const override;
    int ask(const QString& key, int buttons) override;
    void tell(const QString& text) override;
    QSize screenSize() const override;
    QString chooseProfileFile(bool save) override;
    void startApplyTimer() override;
    QString text(const QString& key) const override;

private:
    std::shared_ptr<HidBackend> m_backend;
    CMainWnd* m_window = nullptr;
    std::unique_ptr<CDeviceManager> m_manager;
    class KeySetHost;
    std::unique_ptr<KeySetHost> m_keySetHost;
    std::unique_ptr<CKeySetPanel> m_keySet;
    // After the manager: it goes first, while the devices its writes use still exist.
    std::unique_ptr<CMacroPanels> m_macros;
    std::function<std::unique_ptr<IInputCapture>()> m_makeCapture;
    std::unique_ptr<CProfilePanel> m_profilePanel;
    std::unique_ptr<CSystemSettingsPanel> m_settingsPanel;
    // The lighting record of each device as it was before a game event changed it.
    std::map<CTalvaneUSBDevice*, std::array<uint32_t, 4>> m_beforeGame;
    // Hidden sections built when the window is idle; goes first, before the panels its jobs use.
    std::unique_ptr<CIdleQueue> m_idle;
};
