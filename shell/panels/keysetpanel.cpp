/*
 * Turns the notifications of a device page into changes of the selected key and writes them to the
 * device. A click on the device picture selects a key and shows it in the device's editor, which
 * is built on first need; later changes in the editor go through apply() into the device object,
 * and write() sends them on a worker thread. The worker's result is posted back to
 * writeFinished(), which joins the thread and updates the page. The Fn tier flag is shared by
 * these steps and decides which layer is shown, applied and written.
 */
#include "shell/panels/keysetpanel.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <filesystem>

#include "devices/keyassign.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "keys/keycodes.h"
#include "platform/debugout.h"
#include "shell/devicemanager.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/keysetcontrol.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {
// Accepts a name only when everything after the prefix is a number. With the prefix "key_",
// "key_12" gives 12, while "key_set_3" is refused because "set_3" is not a number; that keeps the
// device keys apart from the tabs and buttons whose names begin alike.
bool numbered(const QString& name, const char* prefix, int& n)
{
    const QLatin1String p(prefix);
    if (!name.startsWith(p)) return false;
    bool ok = false;
    n = name.mid(p.size()).toInt(&ok);
    return ok && n >= 0;
}
bool isKeyboard(CTalvaneUSBDevice* d)
{
    return dynamic_cast<CTalvaneKeyboardDevice*>(d) != nullptr;
}
}  // namespace

CKeySetPanel::CKeySetPanel(CDeviceManager& manager, IKeySetHost& host, QObject* parent)
    : QObject(parent), m_manager(manager), m_host(host)
{
}

CKeySetPanel::~CKeySetPanel()
{
    shutdown();
}

void CKeySetPanel::shutdown()
{
    // Blocks until a running write has ended. A second call finds nothing to join, so calling it
    // before the destructor does no harm.
    if (m_writer.joinable()) m_writer.join();
}

CTalvaneUSBDevice* CKeySetPanel::keyDevice() const
{
    CTalvaneUSBDevice* dev = m_manager.currentDevice();
    // Other device kinds count as no device, and a null current device fails both casts.
    if (dynamic_cast<CTalvaneKeyboardDevice*>(dev) || dynamic_cast<CTalvaneMouseDevice*>(dev)) return dev;
    return nullptr;
}

CKeySetControlUI* CKeySetPanel::editorOf(CTalvaneUSBDevice* device)
{
    if (!device) return nullptr;
    auto it = m_editors.find(device);
    // An entry whose widget has been destroyed with its page tests as null, and the editor is
    // built anew below.
    if (it != m_editors.end() && it->second) return it->second;
    CDevicePage* page = m_manager.pageOf(device);
    QWidget* host = page ? page->find("key_set_panel") : nullptr;
    CPaintManagerUI* pm = host ? CPaintManagerUI::ManagerOf(host) : nullptr;
    if (!pm) return nullptr;
    const bool keyboard = isKeyboard(device);
    // Building sends notifications of its own (tabs, first selections): none of them is ours.
    if (m_building) return nullptr;
    // While this is set, a notification that comes back into editorOf() gets null instead of
    // starting a second build. It is cleared after a failed build too, so a later call can try
    // again.
    m_building = true;
    CKeySetControlUI* editor =
        CKeySetControlUI::build(*pm, host, QString::number(reinterpret_cast<quintptr>(device), 16));
    m_building = false;
    if (!editor) {
        debugOut("key set editor: layout not built");
        return nullptr;
    }
    editor->setDeviceKind(keyboard ? 1 : 2);
    editor->setCaptureWindowOnly(!m_host.captureIsGlobal());
    // Nothing has been edited yet; apply() turns the buttons on after the first accepted change.
    editor->setButtonsEnabled(false);
    editor->setMacroNames(device->macroNames());
    // The key section of the page becomes available.
    page->setEnabled("key_Op_tab", true);
    // Stored only once the editor is complete, so a failed build leaves no entry behind.
    m_editors[device] = editor;
    return editor;
}

bool CKeySetPanel::ensureKeyList(CTalvaneUSBDevice* device)
{
    if (!device) return false;
    // The page can be shown before the device has read itself and taken its profile (that is
    // the profile panel's on arrival): until then the keys come from the selected profile.
    if (device->keyEntries(false).empty()) ensureProfileLoaded(*device);
    // Asked again after loading, because the list may still be empty.
    return !device->keyEntries(false).empty();
}

void CKeySetPanel::deviceShown(CTalvaneUSBDevice* device)
{
    if (!dynamic_cast<CTalvaneKeyboardDevice*>(device) && !dynamic_cast<CTalvaneMouseDevice*>(device)) return;
    auto it = m_editors.find(device);
    // Only an editor that already exists is refreshed. Showing a device does not build one;
    // prepare() does that ahead of need.
    if (it != m_editors.end() && it->second) it->second->setMacroNames(device->macroNames());
    device->relabelKeys(isKeyboard(device) && m_fnTier);
}

void CKeySetPanel::prepare(CTalvaneUSBDevice* device)
{
    if (!dynamic_cast<CTalvaneKeyboardDevice*>(device) && !dynamic_cast<CTalvaneMouseDevice*>(device)) return;
    editorOf(device);
}

void CKeySetPanel::macrosChanged(CTalvaneUSBDevice* device)
{
    auto it = m_editors.find(device);
    // Without an editor the labels on the page are left alone as well.
    if (it == m_editors.end() || !it->second) return;
    it->second->setMacroNames(device->macroNames());
    device->relabelKeys(isKeyboard(device) && m_fnTier);
}

bool CKeySetPanel::handleNotify(TNotifyUI& msg)
{
    const QString& name = msg.senderName;
    CTalvaneUSBDevice* dev = keyDevice();
    if (msg.type == UiNotify::kSelectChanged &&
        (name == QLatin1String("key_set_FN_tier") || name == QLatin1String("key_set_base_tier"))) {
        // Both tier options report here, and only the one being selected counts. This comes before
        // the device check, so the tier is remembered even when no keyboard or mouse is current.
        if (msg.wParam != 0) setFnTier(name == QLatin1String("key_set_FN_tier"));
        return true;
    }
    if (!dev) return false;
    // The editor is built by the first notification that needs it, unless prepare() came first;
    // notifications of the page's own building (tabs, first selections) leave it unbuilt.
    const auto built = m_editors.find(dev);
    // A plain lookup that builds nothing; the branches that need an editor call editorOf()
    // themselves.
    CKeySetControlUI* editor = built != m_editors.end() ? built->second.data() : nullptr;
    // The keys of the device picture.
    int n = 0;
    if (msg.type == UiNotify::kClick && numbered(name, "key_", n)) {
        CDevicePage* page = m_manager.pageOf(dev);
        // The sender must lie within this device's page, since another page can have keys of the
        // same names.
        if (!page || !msg.sender || !page->root() || !page->root()->isAncestorOf(msg.sender)) return false;
        // Only the keys section edits assignments; the lighting and macro sections use the same
        // picture for their own purposes, and the device list still notes the selected key.
        const int mode = dev->getKeyFunctionMode();
        if (mode != 2 && mode != 6) return false;
        if (!editorOf(dev)) return false;
        // On the Fn tier both positions are set to the same key: showSelectedKey() and apply() use
        // selectedKey() as the index for either layer.
        if (m_fnTier && isKeyboard(dev)) dev->setSelectedFnKey(n);
        dev->setSelectedKey(n);
        showSelectedKey();
        return false;
    }
    // The sections of the page: the layer switch belongs to the keys section.
    if (msg.type == UiNotify::kSelectChanged && msg.wParam != 0 &&
        (name == QLatin1String("deng_Op_tab") || name == QLatin1String("system_Op_tab") ||
         name == QLatin1String("cursor_Op_tab")))
        m_host.showLayerSwitch(false);
    if (msg.type == UiNotify::kSelectChanged && name == QLatin1String("key_Op_tab")) {
        if (msg.wParam != 0) {
            editor = editorOf(dev);
            if (!editor) return false;
            m_host.showLayerSwitch(true);
            // The key list is filled before the labels are renewed, so that the labels can come
            // from loaded keys.
            ensureKeyList(dev);
            dev->relabelKeys(isKeyboard(dev) && m_fnTier);
            editor->showLayerBlocks(true);
        }
        return false;  // the page's own section switch follows
    }
    // Past this point only controls inside the editor are handled. The repeat reset button is
    // served here because it lies outside the editor.
    if (!editor || !msg.sender || !editor->contains(msg.sender)) {
        if (msg.type == UiNotify::kClick && name == QLatin1String("reset_repeat_btn")) {
            if (CDevicePage* page = m_manager.pageOf(dev)) page->setText("repeat_input_richedit", "");
            return false;
        }
        return false;
    }
    if (msg.type == UiNotify::kClick) return handleClick(name, msg);
    if (msg.type == UiNotify::kSelectChanged) return handleSelect(name, msg);
    if (msg.type == UiNotify::kItemSelect) {
        if (name == QLatin1String("keyset_function_combo")) {
            editor->categoryChosen();
        } else if (name == QLatin1String("keyset_macro_over_combo")) {
            editor->macroEndComboChosen();
        }
        // Any item choice inside the editor is applied, including those of combos that need no
        // adjustment of other controls.
        apply();
        return true;
    }
    // The editor's edits are applied when they lose the focus, not at each typed character. The
    // key text edit is the exception: its content comes from the capture.
    if (msg.type == UiNotify::kKillFocus) {
        if (name == QLatin1String("keyset_keyboard_text_edit")) {
            // On X11 the capture's keyboard grab takes the focus from the window itself; only the
            // user moving the focus inside the window ends the capture here (a click elsewhere
            // ends it through captureClick).
            if (QApplication::activeWindow()) m_host.hookMessage(0);
        } else
            apply();
        return true;
    }
    return true;  // the editor's other notifications need nothing
}

bool CKeySetPanel::handleClick(const QString& name, TNotifyUI&)
{
    CTalvaneUSBDevice* dev = keyDevice();
    CKeySetControlUI* editor = editorOf(dev);
    if (!editor) return false;
    if (name == QLatin1String("key_butt_keysave")) {
        // Saving changes only the device object; sending it to the device is left to write().
        apply();
    } else if (name == QLatin1String("key_butt_keycancel")) {
        editor->showCurrent();
        editor->setButtonsEnabled(false);
    } else if (name == QLatin1String("key_butt_keydefalut")) {
        editor->showDefault();
        // Leaves the combo on Default with no row selected, so that apply() builds from that
        // category. apply() has to come before write(), because it refuses to change anything
        // while a write runs.
        editor->selectCategory(KeySetCategory::Default, m_fnTier);
        apply();
        write(true);
        editor->clearSelections();
        editor->selectCategory(KeySetCategory::Default, m_fnTier);
        editor->setButtonsEnabled(false);
    } else if (name == QLatin1String("key_butt_prosave") || name == QLatin1String("keyset_macro_save_btn")) {
        write(true);
    } else {
        return false;
    }
    return true;
}

bool CKeySetPanel::handleSelect(const QString& name, TNotifyUI& msg)
{
    CTalvaneUSBDevice* dev = keyDevice();
    CKeySetControlUI* editor = editorOf(dev);
    if (!editor) return false;
    int n = 0;
    const bool selected = msg.wParam != 0;
    if (numbered(name, "key_set_", n)) {
        if (!selected || n > 5) return true;
        // The category for each tab, in tab order: key_set_3 selects category 11. It must match
        // the tab numbers in the editor's showCategory(). Nothing is applied here, so the
        // assignment stays as it is until a row is chosen.
        static const int kCategories[] = {6, 1, 7, 11, 9, 12};
        // With no macros to choose from, the host is asked to show its macro section; the tab's
        // category is still selected afterwards.
        if (n == 4 && dev->macroNames().empty()) m_host.showMacroSection();
        editor->selectCategory(kCategories[n], m_fnTier);
        return true;
    }
    if (numbered(name, "keyboard_key_", n)) {
        if (!selected) return true;
        // showCategory() and not selectCategory(), which would clear the row just chosen.
        // keyboardRowChosen() must run before apply(), so that an earlier captured key does not
        // enter the new assignment.
        editor->showCategory(KeySetCategory::KeyboardKey);
        editor->keyboardRowChosen();
        apply();
        return true;
    }
    // A row of a table stands for its category.
    static const struct {
        const char* prefix;
        int category;
    } kRowTables[] = {{"mouse_key_", KeySetCategory::MouseFunction},
                      {"special_key_", KeySetCategory::SpecialKey},
                      {"Fn_key_", KeySetCategory::DeviceFunction},
                      {"long_VexLayer_check_", KeySetCategory::Layer},
                      {"combination_VexLayer_check_", KeySetCategory::Layer}};
    for (const auto& t : kRowTables) {
        if (!numbered(name, t.prefix, n)) continue;
        // A row being deselected is taken as handled without applying, so moving from one row to
        // another builds the assignment once.
        if (selected) {
            editor->showCategory(t.category);
            apply();
        }
        return true;
    }
    if (numbered(name, "key_ComBox_check_", n)) {
        if (!selected) return true;
        editor->modifierChosen(n);
        apply();
        return true;
    }
    if (numbered(name, "keyset_macro_over_", n)) {
        if (!selected) return true;
        editor->macroEndOptionChosen(n);
        apply();
        return true;
    }
    if (name == QLatin1String("turbo_function_check")) {
        // Unlike the rows, this option is applied when it goes off as well, unless the change came
        // from showing a key with rapid fire.
        if (!editor->takeTurboSuppressed()) apply();
        return true;
    }
    return true;
}

void CKeySetPanel::setFnTier(bool on)
{
    // Kept even when the current device is no keyboard, and used once a keyboard is current.
    m_fnTier = on;
    CTalvaneUSBDevice* dev = keyDevice();
    if (!dev || !isKeyboard(dev)) return;
    static_cast<CTalvaneKeyboardDevice*>(dev)->setFnLayerEdited(on);
    // This clears the editor and hands it the tier, which it needs to show the normal layer
    // correctly. showSelectedKey() at the end puts the key's assignment back on screen.
    if (CKeySetControlUI* editor = editorOf(dev)) editor->selectCategory(KeySetCategory::KeyboardKey, on);
    dev->relabelKeys(on);
    showSelectedKey();
}

void CKeySetPanel::showSelectedKey()
{
    CTalvaneUSBDevice* dev = keyDevice();
    CKeySetControlUI* editor = editorOf(dev);
    if (!editor) return;
    const int position = dev->selectedKey();
    ensureKeyList(dev);
    const std::vector<KeyEntry> normal = dev->keyEntries(false);
    // A negative position means no key is selected; one past the list can occur while the device
    // has no keys loaded.
    if (position < 0 || size_t(position) >= normal.size()) return;
    // Set before the key is shown: refilling the list drops its selection, and showing an
    // assignment depends on the number of macros.
    editor->setMacroNames(dev->macroNames());
    if (QWidget* title = editor->control(QStringLiteral("keyset_key_title"))) {
        // The title is looked up by the default assignment, so it keeps naming the same key after
        // a reassignment. A default not in the table gives a number counted from 1: position 4
        // becomes "#5".
        const std::string_view nameKey = [&]() -> std::string_view {
            for (const VirtualKeyRow& r : kVirtualKeyTable)
                if (r.type == normal[size_t(position)].defaultAssignment.type &&
                    r.code1 == normal[size_t(position)].defaultAssignment.code1 &&
                    r.code2 == normal[size_t(position)].defaultAssignment.code2)
                    return r.nameKey;
            return {};
        }();
        QString text = nameKey.empty() ? QStringLiteral("#%1").arg(position + 1)
                                       : CResourceManager::GetInstance().GetText(QString::fromLatin1(nameKey));
        uiSetText(title, text);
    }
    if (m_fnTier && isKeyboard(dev)) {
        const std::vector<KeyEntry> fn = dev->keyEntries(true);
        if (size_t(position) < fn.size()) {
            // The editor gets both entries, and the Fn one last, because the entry shown last is
            // the one that stays on screen. A key without an Fn entry falls through to its normal
            // one.
            editor->showKey(normal[size_t(position)]);
            editor->showFnKey(fn[size_t(position)]);
            return;
        }
    }
    editor->showKey(normal[size_t(position)]);
}

void CKeySetPanel::apply()
{
    CTalvaneUSBDevice* dev = keyDevice();
    CKeySetControlUI* editor = editorOf(dev);
    // No edits are taken during a write, since the worker is using the device object at that time.
    if (!editor || editor->writing()) return;
    const int position = dev->selectedKey();
    const bool fn = m_fnTier && isKeyboard(dev);
    if (position < 0) return;
    const KeyEntry entry = fn ? editor->buildFnAssignment() : editor->buildAssignment();
    // If the device does not take the entry, labels and buttons stay as they were.
    if (!dev->setKeyEntry(position, entry, fn)) return;
    dev->relabelKeys(fn);
    editor->setButtonsEnabled(true);
}

void CKeySetPanel::write(bool confirm)
{
    CTalvaneUSBDevice* dev = keyDevice();
    CKeySetControlUI* editor = editorOf(dev);
    // The thread is checked besides the editor: after a switch to another device that editor is
    // not writing, yet the earlier write may still run. Only one write runs at a time.
    if (!editor || editor->writing() || m_writer.joinable()) return;
    if (confirm && m_host.ask(QStringLiteral("message_text_33"), 1) != 1) return;
    const bool fn = m_fnTier && isKeyboard(dev);
    const int width = m_host.screenWidth(), height = m_host.screenHeight();
    editor->setWriting(true);
    // Must follow setWriting(), which puts the ring back to 0.
    editor->setProgress(10);
    // Runs the write on the calling thread, so writeFinished() is done before write() returns.
    if (m_synchronous) {
        writeFinished(dev, fn, writeKeyAssignments(*dev, fn, width, height));
        return;
    }
    QPointer<CKeySetPanel> self(this);
    m_writer = std::thread([self, dev, fn, width, height] {
        const KeyWriteOutcome outcome = writeKeyAssignments(*dev, fn, width, height);
        // Posted as a queued call, so that widgets are touched on the panel's own thread and not
        // on the worker. The pointer is tested again when the call runs.
        QMetaObject::invokeMethod(
            self.data(),
            [self, dev, fn, outcome] {
                if (self) self->writeFinished(dev, fn, outcome);
            },
            Qt::QueuedConnection);
    });
}

void CKeySetPanel::writeFinished(CTalvaneUSBDevice* device, bool fnLayer, const KeyWriteOutcome& outcome)
{
    // The worker has already handed over its result, so this wait is short. The join is required:
    // write() refuses to start while the thread is joinable, and assigning over a joinable
    // std::thread would end the program.
    if (m_writer.joinable()) m_writer.join();
    // Uses the device that was written, which need not be the current one any more.
    CKeySetControlUI* editor = editorOf(device);
    if (editor) {
        editor->setProgress(100);
        editor->setWriting(false);
        editor->setButtonsEnabled(false);
    }
    if (!outcome.ok()) {
        // A macro failure takes precedence over the general result: macroResult 0 with result 5
        // reports 5, and macroResult 3 with result 5 reports 3. Code -1 has a message of its own;
        // other codes are put into the text.
        const int code = outcome.macroResult != 0 ? outcome.macroResult : outcome.result;
        debugOut("key write failed at " + outcome.failedStep + ": " + std::to_string(code));
        if (code == -1) {
            m_host.ask(QStringLiteral("message_text_7"), 0);
        } else {
            // The translation holds one "%d" for the code.
            QString text = CResourceManager::GetInstance().GetText(QStringLiteral("message_text_16"));
            text.replace(QStringLiteral("%d"), QString::number(code));
            m_host.tell(text);
        }
    }
    device->relabelKeys(fnLayer);
    device->refreshPage();
    // Called last, after failures too, when the editor has already left the writing state.
    if (onWriteFinished) onWriteFinished(outcome);
}

void CKeySetPanel::captureClick(const CapturedInput& input)
{
    CKeySetControlUI* editor = editorOf(keyDevice());
    QWidget* edit = editor ? editor->control(QStringLiteral("keyset_keyboard_text_edit")) : nullptr;
    // The click position is compared in screen coordinates. A click inside the visible key edit
    // keeps the capture going; any other click ends it, also when there is no editor.
    if (edit && edit->isVisible() && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(input.x, input.y))
        return;
    m_host.hookMessage(0);
}

void CKeySetPanel::captureKey(const CapturedInput& input)
{
    // Releases and the repeats of a held key are dropped, so one press gives one assignment.
    if (input.kind != CapturedKind::KeyDown || input.autoRepeat) return;
    CTalvaneUSBDevice* dev = keyDevice();
    CKeySetControlUI* editor = editorOf(dev);
    if (!editor) return;
    // Only a key the editor accepted is applied.
    if (editor->captureKey(input.evdevCode)) apply();
}
