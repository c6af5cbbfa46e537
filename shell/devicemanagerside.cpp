/*
 * Passes the main window's device calls on to one device manager, and the manager's own requests
 * back to the window. Until initialise has created the manager, those calls do nothing and the
 * queries answer 0 or false. Settings and lighting calls act on the manager's current device, the
 * audio calls on its first keyboard. Game lighting works as a pair: showGameLighting puts the
 * device's lighting record aside in m_beforeGame, and restoreLighting sets it again and forgets
 * it.
 */
#include "shell/devicemanagerside.h"

#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devices/usbdevice.h"
#include "shell/mainwnd.h"

namespace {
// Settings of a device to the device: profile 0, active profile 0; a mouse also takes the screen
// size for its pointer settings.
void writeDeviceSettings(CTalvaneUSBDevice* device, int screenWidth, int screenHeight)
{
    // The screen size reaches only a mouse; for other devices both values are dropped.
    if (auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(device))
        mouse->writeSettings(0, 0, 1, screenWidth, screenHeight);
    else
        device->writeSettings(0, 0);
}
}  // namespace

CDeviceManagerSide::CDeviceManagerSide(std::shared_ptr<HidBackend> backend) : m_backend(std::move(backend)) {}

CDeviceManagerSide::~CDeviceManagerSide()
{
    shutdown();
}

void CDeviceManagerSide::initialise(CMainWnd& window)
{
    // A second call ends here, so the first window and its manager stay bound.
    if (m_manager) return;
    m_window = &window;
    // m_window is set before this because the manager gets this object as its owner, and
    // languageIndex would answer 0 without a window.
    m_manager = std::make_unique<CDeviceManager>(window.PaintManager(), m_backend, this);
    m_manager->initialise();
}

void CDeviceManagerSide::shutdown()
{
    // The manager is shut down but kept, so later calls still reach it and initialise does not
    // build another. The destructor comes here too.
    if (m_manager) m_manager->shutdown();
}

bool CDeviceManagerSide::handleNotify(TNotifyUI& msg)
{
    return m_manager && m_manager->handleNotify(msg);
}

bool CDeviceManagerSide::handleMessage(int message, intptr_t wParam, intptr_t lParam)
{
    return m_manager && m_manager->handleMessage(message, wParam, lParam);
}

bool CDeviceManagerSide::hasCurrentDevice() const
{
    return m_manager && m_manager->currentDevice();
}

int CDeviceManagerSide::shownEntryCount() const
{
    return m_manager ? m_manager->shownEntryCount() : 0;
}

void CDeviceManagerSide::selectPrevious()
{
    if (m_manager) m_manager->selectPrevious();
}

void CDeviceManagerSide::selectNext()
{
    if (m_manager) m_manager->selectNext();
}

int CDeviceManagerSide::keyFunctionMode() const
{
    CTalvaneUSBDevice* device = m_manager ? m_manager->currentDevice() : nullptr;
    // 0 also stands for no current device; hasCurrentDevice tells the two apart.
    return device ? device->getKeyFunctionMode() : 0;
}

void CDeviceManagerSide::setKeyFunctionMode(int section)
{
    if (CTalvaneUSBDevice* device = m_manager ? m_manager->currentDevice() : nullptr)
        device->setKeyFunctionMode(section);
}

void CDeviceManagerSide::applyLightingControl(bool on)
{
    if (m_manager) m_manager->applyLightingControl(on);
}

void CDeviceManagerSide::setWindowActive(bool active)
{
    if (m_manager) m_manager->setWindowActive(active);
}

void CDeviceManagerSide::setWindowShown(bool shown)
{
    if (m_manager) m_manager->setWindowShown(shown);
}

void CDeviceManagerSide::windowBroughtBack()
{
    if (m_manager) m_manager->windowBroughtBack();
}

void CDeviceManagerSide::refreshNoDeviceIndicator()
{
    if (m_manager) m_manager->refreshNoDeviceIndicator();
}

void CDeviceManagerSide::showGameLighting(int mode)
{
    CTalvaneUSBDevice* device = m_manager ? m_manager->currentDevice() : nullptr;
    if (!device) return;
    std::array<uint32_t, 4> words = device->getLightingRecordWords();
    m_beforeGame.try_emplace(device, words);  // the first event of a game keeps the user's lighting
    // Only the low byte of the first word changes: 0x11223344 with mode 5 becomes 0x11223305.
    words[0] = (words[0] & ~0xFFu) | static_cast<uint32_t>(mode & 0xFF);
    device->setLightingRecord(words.data());
    device->refreshLightingPreview();
}

void CDeviceManagerSide::restoreLighting(int screenWidth, int screenHeight)
{
    CTalvaneUSBDevice* device = m_manager ? m_manager->currentDevice() : nullptr;
    if (!device) return;
    // Without a game event before it there is nothing to set back, and the steps below work on the
    // lighting the device has now.
    if (auto it = m_beforeGame.find(device); it != m_beforeGame.end()) {
        device->setLightingRecord(it->second.data());
        // The entry must go, or try_emplace would keep this old record at the next game's first
        // event.
        m_beforeGame.erase(it);
    }
    // The save and the write come after the record is back, so that they work on the user's
    // lighting and not on the game's.
    device->saveCurrentProfile();
    device->refreshLightingPreview();
    writeDeviceSettings(device, screenWidth, screenHeight);
}

void CDeviceManagerSide::writeCurrentSettings(int screenWidth, int screenHeight)
{
    if (CTalvaneUSBDevice* device = m_manager ? m_manager->currentDevice() : nullptr)
        writeDeviceSettings(device, screenWidth, screenHeight);
}

void CDeviceManagerSide::restoreDefaults(int screenWidth, int screenHeight)
{
    CTalvaneUSBDevice* device = m_manager ? m_manager->currentDevice() : nullptr;
    if (!device) return;
    // The profile is loaded before the two writes, so that they follow the loaded values.
    device->loadProfileToPage();
    device->writeCurrentKeyMap(0);
    writeDeviceSettings(device, screenWidth, screenHeight);
}

void CDeviceManagerSide::clearAudioBackground()
{
    CTalvaneUSBDevice* device = m_manager ? m_manager->currentDevice() : nullptr;
    if (!device) return;
    device->setLightPanelState(AudioLightSetting{});
    device->saveCurrentProfile();
    device->refreshLightingPreview();
}

bool CDeviceManagerSide::hasFirstKeyboard() const
{
    return m_manager && m_manager->firstKeyboard();
}

void CDeviceManagerSide::setAudioSpectrum(const uint8_t* block, size_t length)
{
    CTalvaneKeyboardDevice* keyboard = m_manager ? m_manager->firstKeyboard() : nullptr;
    // 25 values of 4 bytes need 100 bytes. A shorter block is ignored as a whole, and bytes beyond
    // 100 are not read.
    if (!keyboard || length < 100) return;
    uint32_t means[25];
    for (size_t j = 0; j < 25; ++j) {
        const uint8_t* p = block + 4 * j;
        // Put together low byte first, so neither the block's alignment nor the machine's byte
        // order matters: bytes 16, 1, 0, 0 give 16 + 256 = 272.
        means[j] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    keyboard->setAudioSpectrum(means, 25, 500);
}

void CDeviceManagerSide::setAudioLevels(const uint8_t* levels, size_t count)
{
    if (CTalvaneKeyboardDevice* keyboard = m_manager ? m_manager->firstKeyboard() : nullptr)
        keyboard->setAudioLevels(levels, static_cast<int>(count));
}

void CDeviceManagerSide::bringToFront()
{
    if (m_window) m_window->bringToFront();
}

void CDeviceManagerSide::closeChildWindows()
{
    if (m_window) m_window->closeChildWindows();
}

void CDeviceManagerSide::firstScanComplete()
{
    if (m_window) m_window->bringToFront();
}

int CDeviceManagerSide::languageIndex() const
{
    return m_window ? m_window->languageIndex() : 0;
}
