#include "shell/mainwnddeviceside.h"

#include <algorithm>

#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "devices/usbdevice.h"
#include "shell/mainwnd.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/devicepanels.h"
#include "shell/panels/macropanels.h"
#include "shell/routing.h"

CMainWndDeviceSide::CMainWndDeviceSide(std::shared_ptr<HidBackend> backend) : m_backend(std::move(backend)) {}

CMainWndDeviceSide::~CMainWndDeviceSide()
{
    shutdown();
}

void CMainWndDeviceSide::initialise()
{
    if (m_manager || !m_window) return;
    m_manager = std::make_unique<CDeviceManager>(m_window->PaintManager(), m_backend, this);
    m_macros = std::make_unique<CMacroPanels>(m_window->PaintManager(), *m_manager, m_window);
    m_macros->makeCapture = [this] { return m_makeCapture ? m_makeCapture() : nullptr; };
    m_manager->initialise(true);
}

void CMainWndDeviceSide::shutdown()
{
    if (m_macros) m_macros->stopRecording();
    if (m_manager) stopDevicePanels(*m_manager);
    if (m_manager) m_manager->shutdown();
}

bool CMainWndDeviceSide::handleNotify(TNotifyUI& msg)
{
    if (m_macros && m_macros->handleNotify(msg)) return true;
    if (!m_manager) return false;
    PanelServices services;
    if (m_window) {
        services.askUser = m_window->askUser;
        services.tellUser = m_window->tellUser;
        services.reportResult = [window = m_window](int result) { window->reportDeviceResult(result); };
        services.window = m_window;
    }
    if (handlePanelNotify(*m_manager, routeNotify(msg.type, msg.senderName), msg, services)) return true;
    return m_manager->handleNotify(msg);
}

bool CMainWndDeviceSide::handleMessage(int message, intptr_t wParam, intptr_t lParam)
{
    return m_manager && m_manager->handleMessage(message, wParam, lParam);
}

bool CMainWndDeviceSide::hasCurrentDevice() const
{
    return m_manager && m_manager->currentDevice();
}

int CMainWndDeviceSide::shownEntryCount() const
{
    return m_manager ? m_manager->shownEntryCount() : 0;
}

void CMainWndDeviceSide::selectPrevious()
{
    if (m_manager) m_manager->selectPrevious();
}

void CMainWndDeviceSide::selectNext()
{
    if (m_manager) m_manager->selectNext();
}

int CMainWndDeviceSide::keyFunctionMode() const
{
    CTalvaneUSBDevice* dev = m_manager ? m_manager->currentDevice() : nullptr;
    return dev ? dev->getKeyFunctionMode() : 0;
}

void CMainWndDeviceSide::setKeyFunctionMode(int mode)
{
    CTalvaneUSBDevice* dev = m_manager ? m_manager->currentDevice() : nullptr;
    if (!dev) return;
    // The picture sections share the first page of the section switch.
    if (mode >= 1 && mode <= 3)
        if (CDevicePage* page = m_manager->currentPage()) page->selectTab("device_function_switch", 0);
    dev->setKeyFunctionMode(mode);
}

void CMainWndDeviceSide::applyLightingControl(bool on)
{
    if (m_manager) m_manager->applyLightingControl(on);
}

void CMainWndDeviceSide::setWindowActive(bool active)
{
    if (m_manager) m_manager->setWindowActive(active);
}

void CMainWndDeviceSide::setWindowShown(bool shown)
{
    if (m_manager) m_manager->setWindowShown(shown);
}

void CMainWndDeviceSide::windowBroughtBack()
{
    if (m_manager) m_manager->windowBroughtBack();
}

void CMainWndDeviceSide::refreshNoDeviceIndicator()
{
    if (m_manager) m_manager->refreshNoDeviceIndicator();
}

void CMainWndDeviceSide::reloadTexts(bool)
{
    // Page texts are language keys and follow the language by themselves; the repeat test box
    // composes its placeholder, so it is set again.
    if (!m_manager) return;
    for (CTalvaneKeyboardDevice* kb : m_manager->keyboards())
        if (CDevicePage* page = m_manager->pageOf(kb)) page->showRepeatTestBox();
}

void CMainWndDeviceSide::showGameLighting(int mode)
{
    CTalvaneUSBDevice* dev = m_manager ? m_manager->currentDevice() : nullptr;
    if (!dev) return;
    // A game's lighting is the device's own: it leaves the lighting kept in step.
    dev->setSynchronised(false);
    m_manager->refreshSynchroHighlights();
    auto words = dev->getLightingRecordWords();
    m_beforeGame.try_emplace(dev, words);  // the first event of a game keeps the user's lighting
    words[0] = (words[0] & ~0xFFu) | uint32_t(mode & 0xFF);
    dev->setLightingRecord(words.data());
    dev->refreshLightingPreview();
}

void CMainWndDeviceSide::restoreLighting(int screenWidth, int screenHeight)
{
    CTalvaneUSBDevice* dev = m_manager ? m_manager->currentDevice() : nullptr;
    if (!dev) return;
    dev->setSynchronised(false);
    m_manager->refreshSynchroHighlights();
    // The game's mode is never saved: the lighting from before the game goes back.
    if (auto it = m_beforeGame.find(dev); it != m_beforeGame.end()) {
        dev->setLightingRecord(it->second.data());
        m_beforeGame.erase(it);
    }
    dev->saveCurrentProfile();
    dev->refreshLightingPreview();
    writeDeviceSettings(*dev, screenWidth, screenHeight);
}

void CMainWndDeviceSide::writeCurrentSettings(int screenWidth, int screenHeight)
{
    if (CTalvaneUSBDevice* dev = m_manager ? m_manager->currentDevice() : nullptr)
        writeDeviceSettings(*dev, screenWidth, screenHeight);
}

int CMainWndDeviceSide::restoreDefaults(int screenWidth, int screenHeight)
{
    CTalvaneUSBDevice* dev = m_manager ? m_manager->currentDevice() : nullptr;
    if (!dev) return 0;
    const std::filesystem::path file = m_manager->profileFileOf(dev);
    // What the device is given is the profile as stored: unsaved changes on the page are dropped.
    if (!file.empty()) dev->loadProfile(file);
    // Mouse pads and headsets keep no key map.
    const bool hasKeyMap = dynamic_cast<CTalvaneKeyboardDevice*>(dev) || dynamic_cast<CTalvaneMouseDevice*>(dev);
    const int keys = hasKeyMap ? dev->writeCurrentKeyMap(0) : LINK_OK;
    const int settings = writeDeviceSettings(*dev, screenWidth, screenHeight);
    return keys != LINK_OK ? keys : settings;
}

void CMainWndDeviceSide::clearAudioBackground()
{
    CTalvaneUSBDevice* dev = m_manager ? m_manager->currentDevice() : nullptr;
    if (!dev) return;
    dev->setLightPanelState(AudioLightSetting{});
    dev->saveCurrentProfile();
    dev->refreshLightingPreview();
}

bool CMainWndDeviceSide::hasFirstKeyboard() const
{
    return m_manager && m_manager->firstKeyboard();
}

void CMainWndDeviceSide::setAudioSpectrum(const uint8_t* data, size_t length)
{
    CTalvaneKeyboardDevice* kb = m_manager ? m_manager->firstKeyboard() : nullptr;
    if (!kb || !data) return;
    // The block holds the 25 band means as little-endian 32-bit values at its start; `length` is
    // its size in 32-bit values.
    constexpr size_t kBands = 25;
    const size_t count = std::min(kBands, length);
    uint32_t levels[kBands] = {};
    for (size_t i = 0; i < count; ++i)
        levels[i] = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 | uint32_t(data[4 * i + 2]) << 16 |
                    uint32_t(data[4 * i + 3]) << 24;
    kb->setAudioSpectrum(levels, int(count), 500);
}

void CMainWndDeviceSide::setAudioLevels(const uint8_t* data, size_t length)
{
    CTalvaneKeyboardDevice* kb = m_manager ? m_manager->firstKeyboard() : nullptr;
    if (kb && data) kb->setAudioLevels(data, int(std::min<size_t>(length, 6)));
}

void CMainWndDeviceSide::bringToFront()
{
    if (m_window) m_window->bringToFront();
}

// The selected device went away: the windows about it close and a capture for it ends.
void CMainWndDeviceSide::closeChildWindows()
{
    if (!m_window) return;
    m_window->closeChildWindows();
    m_window->stopInputHook();
    if (m_macros) m_macros->stopRecording();
}

void CMainWndDeviceSide::currentDeviceChanged(CTalvaneUSBDevice* device)
{
    if (m_macros) m_macros->deviceShown(device);
}
