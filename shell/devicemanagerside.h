/*
 * Stands between two interfaces: the window calls in through IMainWndDevices, and the device
 * manager calls back through IDeviceManagerOwner. The object can exist before the window is known;
 * initialise then supplies the window and creates the manager.
 */
#pragma once
// The main window's device side on the device manager: discovery, entries, pages and the device
// objects behind the calls the window makes.
#include <array>
#include <map>
#include <memory>

#include "platform/hidbackend.h"
#include "shell/devicemanager.h"
#include "shell/mainwnddevices.h"

class CDeviceManagerSide : public IMainWndDevices, public IDeviceManagerOwner {
public:
    explicit CDeviceManagerSide(std::shared_ptr<HidBackend> backend);
    ~CDeviceManagerSide() override;

    // Null until initialise has run. The object keeps ownership, so the pointer must not be
    // deleted or outlive it.
    CDeviceManager* manager() const { return m_manager.get(); }

    // IMainWndDevices
    void initialise(CMainWnd& window) override;
    void shutdown() override;
    bool handleNotify(TNotifyUI& msg) override;
    bool handleMessage(int message, intptr_t wParam, intptr_t lParam) override;
    bool hasCurrentDevice() const override;
    int shownEntryCount() const override;
    void selectPrevious() override;
    void selectNext() override;
    int keyFunctionMode() const override;
    void setKeyFunctionMode(int section) override;
    void applyLightingControl(bool on) override;
    void setWindowActive(bool active) override;
    void setWindowShown(bool shown) override;
    void windowBroughtBack() override;
    void refreshNoDeviceIndicator() override;
    void showGameLighting(int mode) override;
    void restoreLighting(int screenWidth, int screenHeight) override;
    void writeCurrentSettings(int screenWidth, int screenHeight) override;
    void restoreDefaults(int screenWidth, int screenHeight) override;
    void clearAudioBackground() override;
    bool hasFirstKeyboard() const override;
    void setAudioSpectrum(const uint8_t* block, size_t length) override;
    void setAudioLevels(const uint8_t* levels, size_t count) override;

    // IDeviceManagerOwner
    void bringToFront() override;
    void closeChildWindows() override;
    void firstScanComplete() override;
    int languageIndex() const override;

private:
    // Held from construction on, because the manager that uses it is created later.
    std::shared_ptr<HidBackend> m_backend;
    // Not owned. While it is null, requests to the window are ignored and the language index is 0.
    CMainWnd* m_window = nullptr;
    // Declared after m_backend and therefore destroyed before it, while this object still holds
    // the back end.
    std::unique_ptr<CDeviceManager> m_manager;
    // The lighting record of each device as it was before a game event changed it.
    std::map<CTalvaneUSBDevice*, std::array<uint32_t, 4>> m_beforeGame;
};
