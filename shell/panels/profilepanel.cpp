#include "shell/panels/profilepanel.h"

#include <QTimer>
#include <QWidget>
#include <memory>

#include "devicelink/devicelink.h"
#include "devices/devicesettings.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devices/usbdevice.h"
#include "macro/macrofiles.h"
#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/jsonfile.h"
#include "shell/devicemanager.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/deviceprofileui.h"
#include "shell/panels/panelwindow.h"
#include "ui/uicontrols.h"

namespace {
bool hasKeyMap(CTalvaneUSBDevice* device)
{
    return dynamic_cast<CTalvaneKeyboardDevice*>(device) || dynamic_cast<CTalvaneMouseDevice*>(device);
}

// The on-board slot a position's key map goes to: the first three positions are the keyboard's
// three on-board profiles; the settings of every profile go to slot 0, and so does the key map of
// a profile beyond the third.
int keySlotFor(int position)
{
    return position >= 0 && position <= 2 ? position : 0;
}

// An imported file must be a JSON object carrying a profile's name and identifier.
bool looksLikeProfile(const std::filesystem::path& file)
{
    const Json::Value doc = readJsonFile(file);
    return doc.isObject() && doc.isMember("profilename") && doc.isMember("profileUUID");
}
}  // namespace

CProfilePanel::CProfilePanel(CDeviceManager& manager, IPanelWindow& window, QObject* parent)
    : QObject(parent), m_manager(manager), m_window(window)
{
    m_transfer.setProgressControls(window.findControl(QStringLiteral("setting_progress")),
                                   window.findControl(QStringLiteral("setting_progress_circle")));
}

CProfilePanel::~CProfilePanel()
{
    m_transfer.wait();
}

CDeviceProfileUI* CProfilePanel::panelOf(CTalvaneUSBDevice* device) const
{
    CDevicePage* page = device ? m_manager.pageOf(device) : nullptr;
    return page ? qobject_cast<CDeviceProfileUI*>(page->find("DeviceProfileItem")) : nullptr;
}

void CProfilePanel::preparePage(CTalvaneUSBDevice* device)
{
    CDeviceProfileUI* panel = panelOf(device);
    if (!panel) return;
    panel->setDeviceKind(device->kind() == KIND_MOUSE_RECEIVER ? int(KIND_MOUSE) : device->kind());
    // A keyboard names its folder by its model, known once it has been read: its store comes
    // with its arrival, never one under the model its product number suggests.
    if (auto* keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(device); keyboard && keyboard->modelName().empty()) {
        panel->selectTab(1);
        return;
    }
    const std::filesystem::path folder = device->bindProfileFolder();
    if (folder.empty()) return;
    panel->setStorePaths(folder, defaultProfileFileFor(device->profileDeviceName()));
    panel->initialiseStore();
    panel->selectTab(1);
}

void CProfilePanel::deviceArrived(CTalvaneUSBDevice* device)
{
    CDeviceProfileUI* panel = panelOf(device);
    if (!panel) return;
    const std::filesystem::path folder = device->bindProfileFolder();
    if (folder.empty()) return;
    if (!panel->hasStore() || panel->profileFolder() != folder) {
        panel->setStorePaths(folder, defaultProfileFileFor(device->profileDeviceName()));
        panel->initialiseStore();
    }
    const std::filesystem::path file = panel->currentProfilePath();
    if (file.empty()) return;
    device->loadProfile(file);
    // The device's own state (the keyboard's key flags, the lighting it shows) joins the profile.
    device->resyncFromDevice();
    device->refreshMacroList();
    device->refreshPage();
}

// ---- notifications

bool CProfilePanel::handleNotify(TNotifyUI& msg)
{
    const QString& name = msg.senderName;
    if (msg.type == UiNotify::kItemSelect && name == QLatin1String("device_profile_combo")) return true;
    if (msg.type == UiNotify::kSelectChanged && name.startsWith(QLatin1String("Layer_"))) {
        bool ok = false;
        const int n = name.mid(6).toInt(&ok);
        if (ok && msg.wParam != 0) switchLayer(n);
        return true;
    }
    if (msg.type != UiNotify::kClick) return false;
    command(name);
    return true;
}

void CProfilePanel::command(const QString& name)
{
    CTalvaneUSBDevice* device = m_manager.currentDevice();
    CDeviceProfileUI* panel = panelOf(device);
    if (!device || !panel || !panel->hasStore()) return;  // no current device: nothing to do
    if (name == QLatin1String("profile_fun_spread_btn")) {
        panel->showMenu(!panel->isMenuShown());
        return;
    }
    if (name == QLatin1String("keydefalutbtn")) return;
    if (m_transfer.busy()) return;  // the page waits for the device

    if (name == QLatin1String("device_add_btn")) {
        if (m_window.ask(QStringLiteral("message_text_27"), 1) != 1) return;
        if (!panel->createProfile()) m_window.ask(QStringLiteral("profile_limit_text"), 0);
    } else if (name == QLatin1String("device_sub_btn")) {
        if (m_window.ask(QStringLiteral("message_text_29"), 1) != 1) return;
        if (panel->deleteProfile()) {
            // The list shows the neighbour the store recorded: the device takes it.
            applyProfile(device, panel->storePosition());
        } else {
            m_window.ask(QStringLiteral("profile_delete_last_text"), 0);
        }
    } else if (name == QLatin1String("device_copy_btn")) {
        if (m_window.ask(QStringLiteral("message_text_26"), 1) != 1) return;
        panel->copyProfile();
    } else if (name == QLatin1String("device_import_btn")) {
        importFile(device, panel);
    } else if (name == QLatin1String("device_export_btn")) {
        exportFile(panel);
    } else if (name == QLatin1String("device_profile_edit_save_btn")) {
        rename(panel);
    } else if (name == QLatin1String("device_reset_btn") || name == QLatin1String("device_default_set_btn")) {
        if (m_window.ask(QStringLiteral("message_text_22"), 1) == 1) resetProfiles(device);
    } else if (name == QLatin1String("prosavebtn")) {
        if (m_window.ask(QStringLiteral("message_text_33"), 1) == 1) saveToDevice(device);
    }
}

void CProfilePanel::importFile(CTalvaneUSBDevice* /*device*/, CDeviceProfileUI* panel)
{
    if (panel->currentPosition() < 0) return;
    const QString chosen = m_window.chooseProfileFile(false);
    if (chosen.isEmpty()) return;
    const std::filesystem::path file = chosen.toStdString();
    // A file that is not a profile changes nothing; the user learns why.
    if (!looksLikeProfile(file) || !panel->importProfile(file))
        m_window.ask(QStringLiteral("profile_import_bad_text"), 0);
}

void CProfilePanel::exportFile(CDeviceProfileUI* panel)
{
    if (panel->currentPosition() < 0) return;
    const QString chosen = m_window.chooseProfileFile(true);
    if (chosen.isEmpty()) return;
    if (!panel->exportProfile(chosen.toStdString())) m_window.ask(QStringLiteral("profile_export_failed_text"), 0);
}

void CProfilePanel::rename(CDeviceProfileUI* panel)
{
    const std::string name = panel->getNameText();
    if (name.empty()) return;
    const int result = panel->renameProfile(name);
    if (result == CProfileStore::RENAME_NAME_TAKEN)
        m_window.ask(QStringLiteral("message_text_5"), 0);
    else if (result == CProfileStore::RENAME_BLANK)
        m_window.ask(QStringLiteral("message_text_25"), 0);
}

// ---- applying a profile

void CProfilePanel::applyChosenProfile()
{
    if (m_transfer.busy()) {
        m_applyAgain = true;  // the last choice wins once the device is free
        return;
    }
    CTalvaneUSBDevice* device = m_manager.currentDevice();
    CDeviceProfileUI* panel = panelOf(device);
    if (!device || !panel) return;
    const int position = panel->currentPosition();
    if (position >= 0) applyProfile(device, position);
}

bool CProfilePanel::fnLayerSelected() const
{
    const QWidget* fn = m_window.findControl(QStringLiteral("key_set_FN_tier"));
    return fn && uiIsSelected(fn);
}

int CProfilePanel::writeMacrosAndKeys(CTalvaneUSBDevice* device, int keySlot, bool fnLayer, bool& macroFailed)
{
    macroFailed = false;
    if (!hasKeyMap(device)) return LINK_OK;
    const int macros = device->writeMacros(device->getMacroList());
    if (macros != 0) {
        macroFailed = true;
        return macros;
    }
    if (device->lastTransferResult() != LINK_OK) return device->lastTransferResult();
    return fnLayer ? device->writeCurrentFnMap(0) : device->writeCurrentKeyMap(keySlot);
}

bool CProfilePanel::applyProfile(CTalvaneUSBDevice* device, int position, bool fromLayer)
{
    CDeviceProfileUI* panel = panelOf(device);
    if (!device || !panel || m_transfer.busy()) return false;
    const std::filesystem::path file = panel->profilePathAt(position);
    if (file.empty()) return false;
    // The device takes the profile and the page shows it; the worker starts writing it at once,
    // and the list records the choice (a synced file write) while the device is being written.
    device->loadProfile(file);
    device->refreshMacroList();
    device->refreshPage();
    DeviceWrite write;
    write.settings = !fromLayer || position == 0;
    write.fnLayer = fnLayerSelected() && dynamic_cast<CTalvaneKeyboardDevice*>(device);
    write.keySlot = keySlotFor(position);
    startWrite(device, write, [this] {
        if (m_applyAgain) {
            m_applyAgain = false;
            applyChosenProfile();
        }
    });
    // In the next turn of the event loop, so the window answers in between.
    QTimer::singleShot(0, panel, [panel, position, file] {
        if (!panel->selectProfile(position)) debugOut("profiles: the choice of " + file.string() + " was not recorded");
    });
    return true;
}

void CProfilePanel::startWrite(CTalvaneUSBDevice* device, const DeviceWrite& write, std::function<void()> after)
{
    const QSize screen = m_window.screenSize();
    auto macroFailed = std::make_shared<bool>(false);
    m_transfer.start(
        [device, write, screen, macroFailed](const std::function<void(int)>& step) {
            int result = LINK_OK;
            if (write.settings) result = writeSettingsWithScreen(*device, screen.width(), screen.height());
            step(40);
            // A device that did not take its settings will not take the rest either.
            if (result != LINK_OK || !hasKeyMap(device)) return result;
            if (!write.macros)
                return write.fnLayer ? device->writeCurrentFnMap(0) : device->writeCurrentKeyMap(write.keySlot);
            return writeMacrosAndKeys(device, write.keySlot, write.fnLayer, *macroFailed);
        },
        [this, macroFailed, after = std::move(after)](int result) {
            if (*macroFailed)
                reportMacroResult(result);
            else
                reportLinkResult(result);
            if (after) after();
        });
}

void CProfilePanel::reportMacroResult(int result)
{
    if (result == -1) {
        m_window.ask(QStringLiteral("message_text_7"), 0);
        return;
    }
    QString text = m_window.text(QStringLiteral("message_text_16"));
    const qsizetype at = text.indexOf(QLatin1String("%d"));
    if (at >= 0)
        text.replace(at, 2, QString::number(result));
    else
        text += QLatin1Char(' ') + QString::number(result);
    m_window.tell(text);
}

void CProfilePanel::reportLinkResult(int result)
{
    if (result == LINK_OK) return;
    // No reply at all (the device went away or stopped answering) and a failed write read alike.
    if (result == LINK_NO_REPLY || result == -1) {
        m_window.ask(QStringLiteral("message_text_7"), 0);
        return;
    }
    reportMacroResult(result);
}

// ---- layers, tabs, reset, save

void CProfilePanel::setVisible(const char* name, bool on)
{
    if (QWidget* w = m_window.findControl(QString::fromLatin1(name))) w->setVisible(on);
}

void CProfilePanel::switchLayer(int n)
{
    auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(m_manager.currentDevice());
    CDevicePage* page = kb ? m_manager.pageOf(kb) : nullptr;
    if (!kb || !page || m_transfer.busy()) return;
    if (n < 0 || n > 3) n = 0;
    KeyboardSystemSettings s = kb->systemSettings();
    s.layerIndex = uint16_t(n);
    kb->changeSystemSettings(s);
    kb->saveCurrentProfile();
    for (int i = 0; i < 4; ++i) page->setSelected("Layer_" + std::to_string(i), i == n);
    setVisible("keyset_layout", false);
    setVisible("keyset_long_Vex_Layer", true);
    setVisible("keyset_combination_Vex_Layer", true);
    QWidget* fnTier = m_window.findControl(QStringLiteral("key_set_FN_tier"));
    QWidget* baseTier = m_window.findControl(QStringLiteral("key_set_base_tier"));
    if (n == 1) {
        if (fnTier) uiSetSelected(fnTier, true);  // the key editor shows the Fn layer
        return;
    }
    if (fnTier && uiIsSelected(fnTier)) {
        if (baseTier)
            uiSetSelected(baseTier, true);
        else
            uiSetSelected(fnTier, false);
    }
    static const int kPositionOfLayer[4] = {0, -1, 1, 2};
    const int position = kPositionOfLayer[n];
    CDeviceProfileUI* panel = panelOf(kb);
    if (panel && position < panel->profileCount()) applyProfile(kb, position, true);
}

void CProfilePanel::tabChosen(int section)
{
    CTalvaneUSBDevice* device = m_manager.currentDevice();
    CDevicePage* page = device ? m_manager.pageOf(device) : nullptr;
    CDeviceProfileUI* panel = panelOf(device);
    if (!device || !page || section < 1) return;
    const bool keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(device) != nullptr;
    // The picture sections share the first page of the section switch.
    if (section <= 3) page->selectTab("device_function_switch", 0);
    device->setKeyFunctionMode(section);
    if (panel && section <= CDeviceProfileUI::kTabCount) panel->selectTab(section);
    if (section == 2 || section == 3) {
        // The layer switch belongs to the keys; the macro section shows it once there is a macro
        // to put on a key (the macro panel starts the first one otherwise).
        const bool layers = section == 2 || !readMacroList(device->dataFolder()).empty();
        setVisible("Vex_Layer", layers);
        if (keyboard) page->setVisible("space", layers);
        if (section == 2) {
            setVisible("keyset_long_Vex_Layer", true);
            setVisible("keyset_combination_Vex_Layer", true);
        }
    } else {
        setVisible("Vex_Layer", false);
        if (keyboard && section == 1) page->setVisible("space", false);
    }
}

void CProfilePanel::resetProfiles(CTalvaneUSBDevice* device)
{
    CDeviceProfileUI* panel = panelOf(device);
    if (!device || !panel || m_transfer.busy()) return;
    if (!panel->resetProfiles()) debugOut("profiles: reset did not rewrite every profile");
    const std::filesystem::path file = panel->currentProfilePath();
    if (!file.empty()) device->loadProfile(file);
    device->refreshKeyRecords();
    device->refreshPage();
    // The music lighting settings go back to their template; the colour option file is made
    // again from its template by the colour picker.
    const std::filesystem::path userData = userDataFolder();
    const Json::Value audio = readJsonFile(defaultDataFolder() / "AudioFile.json");
    if (audio.isObject() && ensureFolder(userData)) writeJsonFile(userData / "AudioFile.json", audio);
    std::error_code ec;
    std::filesystem::remove(userData / "color_option_info.config", ec);

    auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(device);
    const bool fn = kb && fnLayerSelected();
    if (kb) setVisible("keyset_layout", false);
    DeviceWrite write;
    write.fnLayer = fn;
    write.keySlot = kb ? keySlotFor(panel->storePosition()) : 0;
    startWrite(device, write);
}

void CProfilePanel::saveToDevice(CTalvaneUSBDevice* device)
{
    CDeviceProfileUI* panel = panelOf(device);
    if (!panel) return;
    device->saveCurrentProfile();
    DeviceWrite write;
    write.macros = false;  // settings and the key map, as the key editor's own write
    write.fnLayer = fnLayerSelected() && dynamic_cast<CTalvaneKeyboardDevice*>(device);
    write.keySlot = keySlotFor(panel->storePosition());
    startWrite(device, write);
}
