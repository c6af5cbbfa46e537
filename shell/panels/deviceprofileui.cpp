/*
 * Ties a profile store to the widgets of the panel: an operation goes to the store first, and the
 * combo and name edit change only after it succeeds. Device kind and paths must be set before
 * initialiseStore, which builds the store from them, fills the combo, shows the tabs that suit the
 * kind and selects a profile. Until then there is no store, and the operations report failure or
 * return empty values. Child widgets are found by name at each use, so a layout may leave some
 * out.
 */
#include "shell/panels/deviceprofileui.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <vector>

#include "devices/catalogue.h"
#include "ui/controlfactory.h"
#include "ui/uicontrols.h"

namespace {
// The order is the tab numbering: entry 0 is tab 1, so tabName(3) gives "macro_Op_tab". selectTab
// and selectedTab count the same way.
const char* const kTabs[CDeviceProfileUI::kTabCount] = {
    "deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
    "cursor_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab",
};
constexpr const char* kCombo = "device_profile_combo";
constexpr const char* kNameEdit = "device_profile_name_edit";
constexpr const char* kMenu = "profile_menu_layout";
// The mouse's recoil patterns: a section of its own beside the eight.
constexpr const char* kRecoilTab = "shoot_Op_tab";
}  // namespace

CDeviceProfileUI::CDeviceProfileUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

CDeviceProfileUI::~CDeviceProfileUI() = default;

void CDeviceProfileUI::Register()
{
    // The same creator serves both names, so a layout may use either tag. IsRegistered is asked
    // first, which makes a repeated call harmless.
    auto create = [] { return static_cast<QWidget*>(new CDeviceProfileUI); };
    CControlFactory& factory = CControlFactory::GetInstance();
    if (!factory.IsRegistered(ClassName())) factory.RegistControl(ClassName(), create);
    if (!factory.IsRegistered(QStringLiteral("CDeviceProfileUI")))
        factory.RegistControl(QStringLiteral("CDeviceProfileUI"), create);
}

const char* CDeviceProfileUI::tabName(int n)
{
    return n >= 1 && n <= kTabCount ? kTabs[n - 1] : nullptr;
}

QWidget* CDeviceProfileUI::child(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void CDeviceProfileUI::setStorePaths(const std::filesystem::path& profileFolder,
                                     const std::filesystem::path& defaultProfileFile)
{
    // Setting the same paths again keeps the open store. Different paths drop it, and hasStore()
    // is false until initialiseStore runs again.
    if (m_store && profileFolder == m_folder && defaultProfileFile == m_defaultFile) return;
    m_folder = profileFolder;
    m_defaultFile = defaultProfileFile;
    m_store.reset();
}

// The layout names one option group for the tabs of every page; each panel keeps its tabs in a
// group of its own, so that choosing a section on one page leaves the other pages alone.
void CDeviceProfileUI::takeTabs()
{
    // The group is made once and is a child of the panel, so later calls of initialiseStore find
    // the tabs already taken.
    if (m_tabs) return;
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    std::vector<const char*> names(std::begin(kTabs), std::end(kTabs));
    names.push_back(kRecoilTab);
    for (const char* name : names) {
        auto* b = qobject_cast<QAbstractButton*>(child(name));
        if (!b) continue;
        // A button belongs to one group at a time; it leaves the shared one here, so checking it
        // no longer unchecks tabs on other pages.
        if (QButtonGroup* shared = b->group()) shared->removeButton(b);
        m_tabs->addButton(b);
    }
}

void CDeviceProfileUI::initialiseStore()
{
    takeTabs();
    // A screen reader names the list by what it is (its tooltip), not by the profile it shows.
    if (QWidget* combo = child(kCombo); combo && !combo->toolTip().isEmpty())
        combo->setAccessibleName(combo->toolTip());
    // Without a folder the tabs are still grouped, but no store is made and no tab is shown or
    // hidden.
    if (m_folder.empty()) return;
    m_store = std::make_unique<CProfileStore>(m_folder, m_defaultFile, m_kind);
    // The profile chosen last, so that the page shows what the device was last given.
    m_store->initialiseStore(true);
    fillCombo();
    applyTabTable();
    // The store may have no current position: -1 becomes 0, the first profile, while a remembered
    // 3 stays 3.
    selectProfile(std::max(0, m_store->currentPosition()));
}

void CDeviceProfileUI::fillCombo()
{
    QWidget* combo = child(kCombo);
    if (!combo || !m_store) return;
    uiRemoveAllItems(combo);
    for (const std::string& name : m_store->names()) {
        const QString text = QString::fromStdString(name);
        uiAddItemText(combo, text, text);
    }
    // Refilling empties the combo, so the store's position has to be selected again afterwards.
    uiSelectItem(combo, m_store->currentPosition(), false);
}

void CDeviceProfileUI::applyTabTable()
{
    // What each kind of device lacks; the voice tabs are for the headset only.
    auto show = [this](const char* name, bool on) {
        if (QWidget* w = child(name)) w->setVisible(on);
    };
    const bool headset = m_kind == KIND_HEADSET;
    // Mouse pads and headsets share this case: they lose the macro, system and key tabs, and the
    // headset gets its two sound tabs instead.
    const bool pictureOnly = m_kind == KIND_MOUSEPAD || headset;
    show("cursor_Op_tab", m_kind == KIND_MOUSE || m_kind == KIND_MOUSE_RECEIVER);
    show("macro_Op_tab", !pictureOnly);
    show("system_Op_tab", !pictureOnly);
    show("key_Op_tab", !pictureOnly);
    show("6533_voice_Op_tab", headset);
    show("magic_Op_tab", headset);
    // The audio library offers no surround setting beyond switching it off at start-up.
    show("Virtual7.1_Op_tab", false);
    show(kRecoilTab, m_kind == KIND_MOUSE || m_kind == KIND_MOUSE_RECEIVER);
    show("keyboard_layer_bar", m_kind == KIND_KEYBOARD || m_kind == KIND_KEYBOARD_RECEIVER);
}

bool CDeviceProfileUI::selectProfile(int position)
{
    // When the store refuses the position, the combo and the name edit keep what they showed.
    if (!m_store || !m_store->selectProfile(position)) return false;
    if (QWidget* combo = child(kCombo)) uiSelectItem(combo, position, false);
    const auto& names = m_store->names();
    // The bounds are checked again before indexing; a position outside the list would give an
    // empty name.
    setNameText(position >= 0 && size_t(position) < names.size() ? names[size_t(position)] : std::string());
    return true;
}

std::string CDeviceProfileUI::currentProfileId() const
{
    return m_store ? m_store->currentProfileId() : std::string();
}

int CDeviceProfileUI::profileCount() const
{
    return m_store ? m_store->profileCount() : 0;
}

std::filesystem::path CDeviceProfileUI::profilePathAt(int position) const
{
    return m_store ? m_store->profilePathAt(position) : std::filesystem::path();
}

int CDeviceProfileUI::storePosition() const
{
    return m_store ? m_store->currentPosition() : -1;
}

std::string CDeviceProfileUI::lastError() const
{
    return m_store ? m_store->lastError() : std::string();
}

bool CDeviceProfileUI::createProfile()
{
    if (!m_store || !m_store->createProfile()) return false;
    // The new list is shown with the store's position selected. The name edit is not touched here;
    // selectProfile is what updates it.
    fillCombo();
    return true;
}

bool CDeviceProfileUI::copyProfile()
{
    if (!m_store || !m_store->copyProfile()) return false;
    fillCombo();
    return true;
}

bool CDeviceProfileUI::deleteProfile()
{
    if (!m_store || !m_store->deleteProfile()) return false;
    fillCombo();
    // The combo shows the neighbour the store recorded; the caller applies it.
    setNameText(storePosition() >= 0 ? m_store->names()[size_t(storePosition())] : std::string());
    return true;
}

bool CDeviceProfileUI::importProfile(const std::filesystem::path& file)
{
    if (!m_store || !m_store->importProfile(file)) return false;
    fillCombo();
    return true;
}

bool CDeviceProfileUI::exportProfile(const std::filesystem::path& destination)
{
    return m_store && m_store->exportProfile(destination);
}

int CDeviceProfileUI::renameProfile(const std::string& name)
{
    // Having no store is reported with a failure code, so a caller that tests for RENAME_DONE
    // needs no separate check.
    if (!m_store) return CProfileStore::RENAME_NAME_TAKEN;
    const int result = m_store->renameProfile(name);
    // After any other result the combo and the name edit stay as they are, so the text the user
    // typed is not lost.
    if (result == CProfileStore::RENAME_DONE) {
        fillCombo();
        setNameText(name);
    }
    return result;
}

bool CDeviceProfileUI::resetProfiles()
{
    return m_store && m_store->resetProfiles();
}

int CDeviceProfileUI::currentPosition() const
{
    // This is what the combo shows, whereas storePosition() is what the store holds. The two can
    // differ after the user picks an item and before selectProfile is called.
    const QWidget* combo = child(kCombo);
    return combo ? uiCurSel(combo) : -1;
}

std::string CDeviceProfileUI::getNameText() const
{
    const QWidget* edit = child(kNameEdit);
    return edit ? uiText(edit).toStdString() : std::string();
}

void CDeviceProfileUI::setNameText(const std::string& text)
{
    if (QWidget* edit = child(kNameEdit)) uiSetText(edit, QString::fromStdString(text));
}

void CDeviceProfileUI::showMenu(bool on)
{
    if (QWidget* menu = child(kMenu)) menu->setVisible(on);
}

bool CDeviceProfileUI::isMenuShown() const
{
    const QWidget* menu = child(kMenu);
    // isHidden reads the menu's own state, so an open menu counts as shown even while the page
    // around it is not on screen.
    return menu && !menu->isHidden();
}

void CDeviceProfileUI::selectTab(int n)
{
    QWidget* tabs[kTabCount];
    // All eight are looked up before anything changes, so a missing tab leaves the selection
    // untouched.
    for (int i = 0; i < kTabCount; ++i)
        if (!(tabs[i] = child(kTabs[i]))) return;
    // An exclusive group keeps one option checked: it is lifted while all are cleared.
    if (m_tabs) m_tabs->setExclusive(false);
    // With n = 3 only index 2 is selected; with n = 0 no index matches and all are cleared.
    for (int i = 0; i < kTabCount; ++i) uiSetSelected(tabs[i], i + 1 == n, false);
    // The recoil tab is in the same group but outside the numbering, so it is cleared separately;
    // otherwise it could stay selected beside the new tab.
    if (QWidget* recoil = child(kRecoilTab)) uiSetSelected(recoil, false, false);
    if (m_tabs) m_tabs->setExclusive(true);
}

int CDeviceProfileUI::selectedTab() const
{
    // The recoil tab is not looked at, so the result is 0 while that one is selected.
    for (int i = 0; i < kTabCount; ++i)
        if (const QWidget* w = child(kTabs[i]); w && uiIsSelected(w)) return i + 1;
    return 0;
}
