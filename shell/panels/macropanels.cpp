/*
 * Builds the macro section into a device's page on demand and keeps one panel per device in
 * m_panels. ensurePanel is the way in for prepare, deleteMacro and an opened macro tab: it reuses
 * an existing panel or has buildPanel load the XML layout, place it in the page and wire the
 * panel's Host callbacks to the window and the device manager. Notifications go to the current
 * device's panel if their sender lies inside its section. The recording state comes back through
 * lockForRecording, which disables the device list and the profile controls meanwhile.
 */
#include "shell/panels/macropanels.h"

#include <QBoxLayout>
#include <QFileDialog>

#include "devices/catalogue.h"
#include "devices/usbdevice.h"
#include "profiles/profilestore.h"
#include "shell/devicemanager.h"
#include "shell/mainwnd.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/macroactionlist.h"
#include "shell/panels/macrocontrol.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLayout = "XML/CustomControlXML/MacroPanel.xml";

class CMacroLayoutCallback : public IDialogBuilderCallback {
public:
    QWidget* CreateControl(const QString& tag) override
    {
        if (tag == CMacroActionListUI::ClassName()) return new CMacroActionListUI;
        return nullptr;
    }
};

// A null device counts as one without macros, which keeps null out of m_panels: ensurePanel stops
// here before anything is stored.
bool hasMacros(const CTalvaneUSBDevice* device)
{
    return device && (device->kind() == KIND_KEYBOARD || device->kind() == KIND_MOUSE ||
                      device->kind() == KIND_MOUSE_RECEIVER || device->kind() == KIND_KEYBOARD_RECEIVER);
}

// Macros live in the device's profile folder, the one its profile store uses (named after a
// keyboard's model once the keyboard has told it).
fs::path macroFolderOf(const CTalvaneUSBDevice* device)
{
    const fs::path folder = device->profileFolder();
    return folder.empty() ? device->dataFolder() : folder;
}

// Walks up the parent chain from w. The root itself counts as inside; a null w or a null root
// gives false.
bool inside(const QWidget* w, const QWidget* root)
{
    for (; w; w = w->parentWidget())
        if (w == root) return true;
    return false;
}

}  // namespace

CMacroPanels::CMacroPanels(CPaintManagerUI& pm, CDeviceManager& manager, CMainWnd* window)
    : m_pm(pm), m_manager(manager), m_window(window)
{
}

// Recordings end while m_panels is still whole. A panel that reports the end comes back through
// lockForRecording, so the paint manager and the device manager must outlive this object.
CMacroPanels::~CMacroPanels()
{
    stopRecording();
}

CMacroControlUI* CMacroPanels::panelOf(CTalvaneUSBDevice* device)
{
    auto it = m_panels.find(device);
    return it == m_panels.end() ? nullptr : it->second.get();
}

void CMacroPanels::deviceShown(CTalvaneUSBDevice* device)
{
    if (CMacroControlUI* panel = panelOf(device)) panel->setFolder(macroFolderOf(device));
}

void CMacroPanels::prepare(CTalvaneUSBDevice* device)
{
    ensurePanel(device);
}

void CMacroPanels::deviceRead(CTalvaneUSBDevice* device)
{
    if (CMacroControlUI* panel = panelOf(device)) panel->setFolder(macroFolderOf(device));
}

void CMacroPanels::stopRecording()
{
    for (auto& [device, panel] : m_panels) panel->stopRecording();
}

// Gives the device's panel, built if needed, or null when the device has no macros, its page
// cannot take the section or a build is already running. A reused panel is first pointed at the
// current macro folder, which may have changed since it was built.
CMacroControlUI* CMacroPanels::ensurePanel(CTalvaneUSBDevice* device)
{
    if (!hasMacros(device)) return nullptr;
    if (CMacroControlUI* panel = panelOf(device)) {
        panel->setFolder(macroFolderOf(device));
        return panel;
    }
    // Building the section sends notifications of its own, which come back here.
    if (m_building) return nullptr;
    // buildPanel stores the panel in m_panels as its last step, so during the build panelOf still
    // finds nothing; without this flag a nested call would build a second section.
    m_building = true;
    CMacroControlUI* panel = buildPanel(device);
    m_building = false;
    return panel;
}

CMacroControlUI* CMacroPanels::buildPanel(CTalvaneUSBDevice* device)
{
    CDevicePage* page = m_manager.pageOf(device);
    QWidget* container = page ? page->find("macro_set_panel") : nullptr;
    if (!container) return nullptr;
    CMacroLayoutCallback callback;
    CDialogBuilder builder;
    QWidget* root = builder.Create(QString::fromLatin1(kLayout), &m_pm, &callback);
    if (!root) return nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(container->layout()))
        box->addWidget(root);
    else
        root->setParent(container);
    if (QWidget* tab = page->find("macro_Op_tab")) tab->setEnabled(true);

    const fs::path folder = macroFolderOf(device);

    CMacroControlUI::Host host;
    // Looked up at call time, so makeCapture may be set after the section is built.
    host.makeCapture = [this] { return makeCapture ? makeCapture() : nullptr; };
    // Without a main window the answer is 1, so confirmations pass.
    host.ask = [this](const QString& key, int buttons) { return m_window ? m_window->askUser(key, buttons) : 1; };
    host.tell = [this](const QString& text) {
        if (m_window) m_window->tellUser(text);
    };
    host.chooseFile = [this](bool save) {
        const QString filter = QStringLiteral("Macro Files(*.mac)");
        const QString title = CResourceManager::GetInstance().GetText(save ? QStringLiteral("macro_export_text")
                                                                           : QStringLiteral("macro_import_text"));
        return save ? QFileDialog::getSaveFileName(m_window, title, QString(), filter)
                    : QFileDialog::getOpenFileName(m_window, title, QString(), filter);
    };
    host.currentProfile = [this, device] { return m_manager.profileFileOf(device); };
    host.currentProfilePosition = [this, device] {
        // Worked out again on each call, because the folder can change after the panel is built.
        // The position is 0 when no stored profile path matches the current file.
        const fs::path folder = macroFolderOf(device);
        const fs::path current = m_manager.profileFileOf(device);
        std::error_code ec;
        if (!fs::exists(folder / CProfileStore::kListFileName, ec)) return 0;  // never make a store here
        CProfileStore store(folder, {}, device->kind());
        store.initialiseStore(true);
        for (int i = 0; i < store.profileCount(); ++i)
            if (store.profilePathAt(i) == current) return i;
        return 0;
    };
    host.recordingChanged = [this, device](bool on) { lockForRecording(device, on); };
    auto panel = std::make_unique<CMacroControlUI>(root, device, folder, std::move(host));
    QObject::connect(panel.get(), &CMacroControlUI::macroNamesChanged, [this, device](const QStringList& names) {
        if (macroNamesChanged) macroNamesChanged(device, names);
    });
    return (m_panels[device] = std::move(panel)).get();
}

bool CMacroPanels::deleteMacro(CTalvaneUSBDevice* device, int index)
{
    CMacroControlUI* panel = ensurePanel(device);
    return panel && panel->deleteMacro(index);
}

void CMacroPanels::lockForRecording(CTalvaneUSBDevice* device, bool on)
{
    if (recordingChanged) recordingChanged(device, on);
    if (QWidget* list = m_pm.FindControl(QStringLiteral("device_select_layout"))) list->setEnabled(!on);
    if (CDevicePage* page = m_manager.pageOf(device))
        for (const char* name : {"device_profile_layout", "DeviceProfileItem"})
            if (QWidget* w = page->find(name)) w->setEnabled(!on);
}

bool CMacroPanels::handleNotify(TNotifyUI& msg)
{
    CTalvaneUSBDevice* device = m_manager.currentDevice();
    const bool tabOpened =
        msg.type == UiNotify::kSelectChanged && msg.senderName == QLatin1String("macro_Op_tab") && msg.wParam != 0;
    // Opening the macro tab builds the section unless prepare() came first; nothing else needs it
    // (a notification from inside the section means it is built).
    CMacroControlUI* panel = tabOpened ? ensurePanel(device) : panelOf(device);
    if (!panel) return false;
    // The macro tab: the list is read again; with no macro yet the user is asked to name one.
    // The section switch itself stays with the device list.
    if (tabOpened) {
        CDevicePage* page = m_manager.pageOf(device);
        // The name alone does not say which page's tab was opened, so the sender is compared with
        // this device's own tab. The list is not refreshed while a recording runs.
        if (page && page->find("macro_Op_tab") == msg.sender && !panel->editor().recording()) {
            panel->refreshList();
            if (panel->entries().empty() && !panel->editor().hasMacro()) panel->editor().beginNew();
        }
        return false;
    }
    if (!msg.sender || !inside(msg.sender, panel->root())) return false;
    // The panel's own result is dropped: what was sent from inside the section ends here, even if
    // the panel did nothing with it.
    panel->handleNotify(msg);
    return true;
}
