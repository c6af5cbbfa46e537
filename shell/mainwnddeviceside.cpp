#include "shell/mainwnddeviceside.h"

#include <algorithm>

#include "devices/devicesettings.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "devices/usbdevice.h"
#include "shell/mainwnd.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/devicepanels.h"
#include "shell/panels/deviceprofileui.h"
#include "shell/panels/keysetpanel.h"
#include "shell/panels/macropanels.h"
#include "shell/panels/profilepanel.h"
#include "shell/panels/systemsettingspanel.h"
#include "shell/routing.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

// The key set panel's view of the main window.
class CMainWndDeviceSide::KeySetHost : public IKeySetHost {
public:
    explicit KeySetHost(CMainWnd* window) : m_window(window) {}
    int ask(const QString& textKey, int buttons) override
    {
        return m_window && m_window->askUser ? m_window->askUser(textKey, buttons) : 0;
    }
    void tell(const QString& text) override
    {
        if (m_window && m_window->tellUser) m_window->tellUser(text);
    }
    void hookMessage(int wParam) override
    {
        if (m_window) m_window->hookMessage(wParam);
    }
    bool captureIsGlobal() const override { return !m_window || m_window->inputCaptureGlobal(); }
    int screenWidth() const override { return m_window ? m_window->screenWidth() : 0; }
    int screenHeight() const override { return m_window ? m_window->screenHeight() : 0; }
    void showLayerSwitch(bool on) override
    {
        if (!m_window) return;
        if (QWidget* layers = m_window->PaintManager().FindControl(QStringLiteral("Vex_Layer"))) layers->setVisible(on);
    }
    void showMacroSection() override
    {
        if (!m_window) return;
        if (QWidget* tab = m_window->PaintManager().FindControl(QStringLiteral("macro_Op_tab")))
            uiSetSelected(tab, true);
    }

private:
    CMainWnd* m_window;
};

CMainWndDeviceSide::CMainWndDeviceSide(std::shared_ptr<HidBackend> backend)
    : m_backend(std::move(backend)), m_idle(std::make_unique<CIdleQueue>())
{
}

CMainWndDeviceSide::~CMainWndDeviceSide()
{
    shutdown();
    m_settingsPanel.reset();
    m_profilePanel.reset();
}

void CMainWndDeviceSide::initialise()
{
    if (m_manager || !m_window) return;
    CDeviceProfileUI::Register();
    m_manager = std::make_unique<CDeviceManager>(m_window->PaintManager(), m_backend, this);
    m_keySetHost = std::make_unique<KeySetHost>(m_window);
    m_keySet = std::make_unique<CKeySetPanel>(*m_manager, *m_keySetHost);
    m_macros = std::make_unique<CMacroPanels>(m_window->PaintManager(), *m_manager, m_window);
    m_macros->makeCapture = [this] { return m_makeCapture ? m_makeCapture() : nullptr; };
    m_profilePanel = std::make_unique<CProfilePanel>(*m_manager, *this);
    m_settingsPanel = std::make_unique<CSystemSettingsPanel>(*m_manager, *this, &m_profilePanel->transfer());
    m_manager->onPageBuilt = [this](CTalvaneUSBDevice* device) { m_profilePanel->preparePage(device); };
    m_manager->onDeviceRead = [this](CTalvaneUSBDevice* device) {
        m_profilePanel->deviceArrived(device);
        m_macros->deviceRead(device);
    };
    m_macros->macroNamesChanged = [this](CTalvaneUSBDevice* device, const QStringList&) {
        if (m_keySet && device) m_keySet->macrosChanged(device);
    };
    m_manager->initialise(true);
}

void CMainWndDeviceSide::shutdown()
{
    m_idle->clear();
    if (m_keySet) m_keySet->shutdown();
    if (m_macros) m_macros->stopRecording();
    // A transfer under way ends first (it gives up after the link's time-outs).
    if (m_profilePanel) m_profilePanel->transfer().wait();
    if (m_manager) stopDevicePanels(*m_manager);
    if (m_manager) m_manager->shutdown();
}

bool CMainWndDeviceSide::handleNotify(TNotifyUI& msg)
{
    if (m_keySet && m_keySet->handleNotify(msg)) return true;
    if (m_macros && m_macros->handleNotify(msg)) return true;
    if (!m_manager) return false;
    const Route route = routeNotify(msg.type, msg.senderName);
    if (route.owner == RouteOwner::Profiles && m_profilePanel->handleNotify(msg)) return true;
    if (route.owner == RouteOwner::SystemSettings && m_settingsPanel->handleNotify(msg)) return true;
    // The section tabs were handled with the key function mode (setKeyFunctionMode).
    if (route.action == ShellAction::PageTab) return true;
    PanelServices services;
    if (m_window) {
        services.askUser = m_window->askUser;
        services.tellUser = m_window->tellUser;
        services.reportResult = [window = m_window](int result) { window->reportDeviceResult(result); };
        services.window = m_window;
    }
    if (handlePanelNotify(*m_manager, route, msg, services)) return true;
    return m_manager->handleNotify(msg);
}

void CMainWndDeviceSide::captureKey(const CapturedInput& input)
{
    if (m_keySet) m_keySet->captureKey(input);
}

void CMainWndDeviceSide::captureClick(const CapturedInput& input)
{
    if (m_keySet) m_keySet->captureClick(input);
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
    if (m_profilePanel) m_profilePanel->tabChosen(mode);
}

void CMainWndDeviceSide::applyChosenProfile()
{
    if (m_profilePanel) m_profilePanel->applyChosenProfile();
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
    if (m_keySet && device) m_keySet->deviceShown(device);
    if (m_macros) m_macros->deviceShown(device);
    // The key set editor and the macro section stay hidden until their tab is opened: they are
    // built when the window is idle, each in a turn of its own, for the device current by then.
    if (device && m_keySet && m_macros) {
        m_idle->post(m_keySet.get(), [this] { m_keySet->prepare(m_manager->currentDevice()); });
        m_idle->post(m_keySet.get(), [this] { m_macros->prepare(m_manager->currentDevice()); });
    }
}

int CMainWndDeviceSide::languageIndex() const
{
    return m_window ? std::max(0, m_window->languageIndex()) : 0;
}

// The first discovery pass is the start-up's activation: the window is refreshed and comes up.
void CMainWndDeviceSide::firstScanComplete()
{
    // The devices present at the start have their entries and pages: the hidden work may begin
    // once what they show has been painted.
    m_idle->open();
    if (m_window && !m_window->isShutDown()) m_window->bringToFront();
}

QWidget* CMainWndDeviceSide::findControl(const QString& name) const
{
    return m_window ? m_window->FindControl(name) : nullptr;
}

int CMainWndDeviceSide::ask(const QString& key, int buttons)
{
    return m_window && m_window->askUser ? m_window->askUser(key, buttons) : 0;
}

void CMainWndDeviceSide::tell(const QString& text)
{
    if (m_window && m_window->tellUser) m_window->tellUser(text);
}

QSize CMainWndDeviceSide::screenSize() const
{
    return m_window ? m_window->screenSize() : QSize();
}

QString CMainWndDeviceSide::chooseProfileFile(bool save)
{
    return m_window && m_window->chooseProfileFile ? m_window->chooseProfileFile(save) : QString();
}

void CMainWndDeviceSide::startApplyTimer()
{
    if (m_window) m_window->startApplyTimer();
}

QString CMainWndDeviceSide::text(const QString& key) const
{
    return CResourceManager::GetInstance().GetText(key);
}
