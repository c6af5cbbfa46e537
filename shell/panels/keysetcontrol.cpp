/*
 * Shows one key assignment in controls built from an XML layout and turns what those controls hold
 * back into an assignment. A KeySetState sits in between: showAssignment() converts an assignment
 * to a state that showState() spreads over the controls, and readState() gathers them again for
 * the two build methods. Controls are looked up by name when they are used, and one the layout
 * lacks is skipped. No control holds the codes of a captured key, so m_capture carries them from
 * one read to the next. An entry has to be shown before it is built, because the build starts from
 * the stored entry.
 */
#include "shell/panels/keysetcontrol.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>

#include "controls/circleprogress.h"
#include "keys/keycodes.h"
#include "keys/keylabels.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {
const QString kLayoutFile = QStringLiteral("XML/CustomControlXML/KeySetControl.xml");

// Option tables of the editor: name prefix and number of options.
struct OptionTable {
    // An option's control name is the prefix plus its index: "mouse_key_" with a count of 9 covers
    // mouse_key_0 to mouse_key_8. An option numbered past the count is neither read nor cleared.
    const char* prefix;
    int count;
};
constexpr OptionTable kKeyboardRows{"keyboard_key_", 126};
constexpr OptionTable kMouseRows{"mouse_key_", 9};
constexpr OptionTable kSpecialRows{"special_key_", KeyRows::SpecialOptionCount};
constexpr OptionTable kFunctionRows{"Fn_key_", 8};
constexpr OptionTable kLongRows{"long_VexLayer_check_", 4};
constexpr OptionTable kCombinationRows{"combination_VexLayer_check_", 4};
constexpr OptionTable kModifierOptions{"key_ComBox_check_", 5};
// Not in the list of clearSelections(), so the macro end mode survives a change of category.
constexpr OptionTable kMacroEnds{"keyset_macro_over_", 4};

QString translated(const std::string& key)
{
    return CResourceManager::GetInstance().GetText(QString::fromStdString(key));
}
}  // namespace

CKeySetControlUI* CKeySetControlUI::build(CPaintManagerUI& pm, QWidget* host, const QString& groupSuffix)
{
    if (!host) return nullptr;
    auto& res = CResourceManager::GetInstance();
    QFile file(QDir(res.GetResourcePath()).filePath(res.LayoutFile(kLayoutFile)));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QByteArray xml = file.readAll();
    // Renames the option groups in the text before it is parsed: with the suffix "7f10", a group
    // "keyset_rows" becomes "keyset_7f10_rows". Without this, selecting an option in one editor
    // could affect the same group of another.
    xml.replace("group=\"keyset_", "group=\"keyset_" + groupSuffix.toUtf8() + "_");
    auto* editor = new CKeySetControlUI(host);
    editor->setObjectName(QStringLiteral("keyset_control_host"));
    auto* box = new QVBoxLayout(editor);
    box->setContentsMargins(0, 0, 0, 0);
    CDialogBuilder builder;
    QWidget* root = builder.CreateFromText(xml, &pm, nullptr, editor);
    if (!root) {
        // The editor is not yet in the host's layout here, so deleting it takes it out of the host
        // and leaves the page as it was.
        delete editor;
        return nullptr;
    }
    box->addWidget(root);
    if (auto* layout = qobject_cast<QBoxLayout*>(host->layout()))
        layout->addWidget(editor);
    else if (host->layout())
        host->layout()->addWidget(editor);
    else
        (new QVBoxLayout(host))->addWidget(editor);
    // The host is a page of the section switch: that switch shows and hides it.
    editor->clearSelections();
    editor->selectCategory(KeySetCategory::KeyboardKey, false);
    return editor;
}

QWidget* CKeySetControlUI::control(const QString& name) const
{
    // The search covers only descendants of this editor, so a second editor with the same control
    // names is never reached.
    return findChild<QWidget*>(name);
}

bool CKeySetControlUI::contains(const QWidget* w) const
{
    // Walks up the parents, starting at the widget itself: the editor counts as contained, and
    // null gives false.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == this) return true;
    return false;
}

void CKeySetControlUI::setDeviceKind(int kind)
{
    m_kind = kind;
    if (auto* combo = qobject_cast<QComboBox*>(control(QStringLiteral("keyset_function_combo")))) {
        // Rows are hidden, not removed, because the combo's index is used directly as the category
        // number in readState() and showCategory(). Removing a row would shift the categories
        // after it.
        if (auto* view = qobject_cast<QListView*>(combo->view()))
            for (int i = 0; i < combo->count(); ++i) view->setRowHidden(i, !categoryOffered(i, kind));
    }
}

void CKeySetControlUI::setMacroNames(const std::vector<std::string>& names)
{
    m_macros = names;
    QWidget* list = control(QStringLiteral("keyset_macro_list"));
    if (!list) return;
    uiRemoveAllItems(list);
    for (const std::string& n : names) uiAddItemText(list, QString::fromStdString(n));
    // The refilled list starts with no macro selected. A caller that wants the key's macro marked
    // has to show the key after setting the names.
    uiSelectItem(list, -1, false);
}

void CKeySetControlUI::showKey(const KeyEntry& entry)
{
    m_normal = entry;
    // Set before showAssignment(), which reads it to decide how the normal layer is shown.
    m_showingFn = false;
    showAssignment(entry.current, entry.defaultAssignment);
}

void CKeySetControlUI::showFnKey(const KeyEntry& entry)
{
    m_fn = entry;
    m_showingFn = true;
    showAssignment(entry.current, entry.defaultAssignment);
}

void CKeySetControlUI::showDefault()
{
    // Chosen by the entry last shown, not by the tier switch: with the Fn tier on, the normal
    // entry can still be the one on screen.
    const KeyEntry& e = m_showingFn ? m_fn : m_normal;
    showAssignment(e.defaultAssignment, e.defaultAssignment);
}

void CKeySetControlUI::showCurrent()
{
    const KeyEntry& e = m_showingFn ? m_fn : m_normal;
    showAssignment(e.current, e.defaultAssignment);
}

void CKeySetControlUI::showAssignment(const KeyAssignment& a, const KeyAssignment& def)
{
    // The normal layer shown while the Fn tier is on shows the keyboard keys.
    KeySetState s = ::showAssignment(a, def, macroCount(), m_fnTier && !m_showingFn);
    // Remembered for takeTurboSuppressed(), so that the panel takes one change of the rapid-fire
    // option as display and does not apply it.
    m_turboSuppressed = s.rapidFire;
    showState(s);
}

KeyEntry CKeySetControlUI::buildAssignment()
{
    const KeySetState s = readState();
    // The earlier assignment goes in as the starting point and the result replaces it, so the next
    // build starts from this one. The default stays unchanged.
    m_normal.current = ::buildAssignment(s, m_normal.current, m_normal.defaultAssignment, macroCount());
    return m_normal;
}

KeyEntry CKeySetControlUI::buildFnAssignment()
{
    const KeySetState s = readState();
    m_fn.current = ::buildAssignment(s, m_fn.current, m_fn.defaultAssignment, macroCount());
    return m_fn;
}

// Maps a category to its page. For Wheel the combo stays on Wheel while the page shown is the one
// of MouseFunction.
int CKeySetControlUI::pageFor(int category)
{
    // The wheel and rapid-fire fields sit on the mouse function page.
    if (category == KeySetCategory::Wheel || category == KeySetCategory::RapidFire)
        return KeySetCategory::MouseFunction;
    return category;
}

void CKeySetControlUI::selectCategory(int category, bool fnTier)
{
    // Only the category controls change here; clearSelections() then drops the rows and the
    // captured key. Callers that want a row marked must select it afterwards, as showState() does.
    showCategory(category);
    m_fnTier = fnTier;
    clearSelections();
}

void CKeySetControlUI::showCategory(int category)
{
    if (QWidget* combo = control(QStringLiteral("keyset_function_combo"))) uiSelectItem(combo, category, false);
    if (QWidget* tabs = control(QStringLiteral("function_switch_tablayout"))) uiSelectTab(tabs, pageFor(category));
    // Tab numbers differ from category numbers. The panel's handleSelect() holds the opposite
    // mapping, from tab to category, so the two have to be changed together. A category without a
    // tab keeps -1, which matches no index and leaves all six tabs unselected.
    int tab = -1;
    switch (category) {
        case KeySetCategory::MouseFunction:
            tab = 1;
            break;
        case KeySetCategory::KeyboardKey:
            tab = 0;
            break;
        case KeySetCategory::SpecialKey:
            tab = 2;
            break;
        case KeySetCategory::Macro:
            tab = 4;
            break;
        case KeySetCategory::DeviceFunction:
            tab = 3;
            break;
        case KeySetCategory::Layer:
            tab = 5;
            break;
        default:
            break;
    }
    for (int i = 0; i < 6; ++i) {
        QWidget* option = control(QStringLiteral("key_set_%1").arg(i));
        if (!option) continue;
        uiSetSelected(option, i == tab, false);
        // Showing the keyboard key category enables tabs 1 to 5 again. Other categories leave the
        // enabled state as it is.
        if (category == KeySetCategory::KeyboardKey && i > 0) option->setEnabled(true);
    }
}

void CKeySetControlUI::clearSelections()
{
    for (const OptionTable& t :
         {kKeyboardRows, kMouseRows, kSpecialRows, kFunctionRows, kLongRows, kCombinationRows, kModifierOptions})
        selectRow(QString::fromLatin1(t.prefix), t.count, -1);
    if (QWidget* turbo = control(QStringLiteral("turbo_function_check"))) uiSetSelected(turbo, false, false);
    // The captured key is dropped with the rows; otherwise the next readState() would still carry
    // its codes.
    m_capture = KeySetState{};
    showCaptureText();
}

void CKeySetControlUI::setButtonsEnabled(bool on)
{
    // Keeps what was asked for apart from what is shown. If the buttons are turned on during a
    // write they stay disabled, and setWriting(false) enables them from this flag.
    m_buttonsOn = on;
    for (const char* name : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"})
        if (QWidget* b = control(QString::fromLatin1(name))) b->setEnabled(on && !m_writing);
}

bool CKeySetControlUI::buttonsEnabled() const
{
    return m_buttonsOn;
}

void CKeySetControlUI::selectRow(const QString& prefix, int count, int row)
{
    // Goes through the whole table, so the options other than the chosen one are cleared as well.
    // A row of -1 matches none and clears the table.
    for (int i = 0; i < count; ++i)
        if (QWidget* option = control(prefix + QString::number(i))) uiSetSelected(option, i == row, false);
}

int CKeySetControlUI::selectedRow(const QString& prefix, int count) const
{
    // The first selected option wins; -1 means that none is selected or that the table's controls
    // do not exist.
    for (int i = 0; i < count; ++i)
        if (QWidget* option = control(prefix + QString::number(i)); option && uiIsSelected(option)) return i;
    return -1;
}

int CKeySetControlUI::intOf(const QString& edit) const
{
    // Edits that do not hold numbers read as 0.
    QWidget* w = control(edit);
    return w ? uiText(w).trimmed().toInt() : 0;
}

void CKeySetControlUI::setInt(const QString& edit, int value)
{
    if (QWidget* w = control(edit)) uiSetText(w, QString::number(value));
}

KeySetState CKeySetControlUI::readState() const
{
    // Starts from the captured key, whose usage and modifiers cannot be read back from the edit.
    // The fields read below overwrite the rest.
    KeySetState s = m_capture;
    QWidget* layout = control(QStringLiteral("keyset_layout"));
    // isHidden() tells whether the layout itself was hidden. isVisible() would also be false while
    // the surrounding page is hidden, and the state would then come out as invisible.
    s.visible = !layout || !layout->isHidden();
    QWidget* combo = control(QStringLiteral("keyset_function_combo"));
    s.category = combo ? uiCurSel(combo) : 0;
    s.keyboardRow = selectedRow(QString::fromLatin1(kKeyboardRows.prefix), kKeyboardRows.count);
    s.mouseRow = selectedRow(QString::fromLatin1(kMouseRows.prefix), kMouseRows.count);
    s.specialRow = selectedRow(QString::fromLatin1(kSpecialRows.prefix), kSpecialRows.count);
    s.deviceFunctionRow = selectedRow(QString::fromLatin1(kFunctionRows.prefix), kFunctionRows.count);
    s.longPressRow = selectedRow(QString::fromLatin1(kLongRows.prefix), kLongRows.count);
    s.combinationRow = selectedRow(QString::fromLatin1(kCombinationRows.prefix), kCombinationRows.count);
    s.modifierOption = selectedRow(QString::fromLatin1(kModifierOptions.prefix), kModifierOptions.count);
    if (QWidget* turbo = control(QStringLiteral("turbo_function_check"))) s.rapidFire = uiIsSelected(turbo);
    auto item = [this](const char* name) {
        QWidget* w = control(QString::fromLatin1(name));
        return w ? uiCurSel(w) : -1;
    };
    // A missing combo or one without a choice counts as item 0 for swing and wheel. The lookups
    // after these two keep -1 as "nothing chosen".
    s.swingItem = std::max(0, item("keyset_mouseswing_combo"));
    s.wheelItem = std::max(0, item("keyset_mousewheel_combo"));
    s.resolutionItem = item("keyset_mousedpi_combo");
    s.systemItem = item("keyset_system_combo");
    s.recoilItem = item("keyset_gunkey_combo");
    s.macroRow = item("keyset_macro_list");
    s.swingCount = intOf(QStringLiteral("keyset_mouseswing_num_edit"));
    s.swingDelay = intOf(QStringLiteral("keyset_mouseswing_delay_edit"));
    s.swingSpeed = intOf(QStringLiteral("keyset_mouseswing_speed_edit"));
    s.wheelCount = intOf(QStringLiteral("keyset_mousewheel_num_edit"));
    s.wheelDelay = intOf(QStringLiteral("keyset_mousewheel_delay_edit"));
    s.wheelSpeed = intOf(QStringLiteral("keyset_mousewheel_speed_edit"));
    s.fireInterval = intOf(QStringLiteral("keyset_mousefire_interval_edit"));
    s.fireCount = intOf(QStringLiteral("keyset_mousefire_num_edit"));
    s.macroRepeat = intOf(QStringLiteral("keyset_macro_cycle_edit"));
    // The repeat mode has no option of its own, so the combo is asked first. For other modes the
    // options decide: with the combo on 0 and no option selected the result is -1, not 0.
    s.macroEndMode = item("keyset_macro_over_combo") == kMacroRepeatEndMode
                         ? kMacroRepeatEndMode
                         : selectedRow(QString::fromLatin1(kMacroEnds.prefix), kMacroEnds.count);
    return s;
}

void CKeySetControlUI::showState(const KeySetState& s)
{
    if (QWidget* layout = control(QStringLiteral("keyset_layout"))) layout->setVisible(s.visible);
    // A state that is not visible only hides the layout. Rows, edits and the captured key keep
    // their earlier values.
    if (!s.visible) return;
    selectCategory(s.category, m_fnTier);  // clears the rows
    selectRow(QString::fromLatin1(kKeyboardRows.prefix), kKeyboardRows.count, s.keyboardRow);
    selectRow(QString::fromLatin1(kMouseRows.prefix), kMouseRows.count, s.mouseRow);
    selectRow(QString::fromLatin1(kSpecialRows.prefix), kSpecialRows.count, s.specialRow);
    selectRow(QString::fromLatin1(kFunctionRows.prefix), kFunctionRows.count, s.deviceFunctionRow);
    selectRow(QString::fromLatin1(kLongRows.prefix), kLongRows.count, s.longPressRow);
    selectRow(QString::fromLatin1(kCombinationRows.prefix), kCombinationRows.count, s.combinationRow);
    selectRow(QString::fromLatin1(kModifierOptions.prefix), kModifierOptions.count, s.modifierOption);
    if (QWidget* turbo = control(QStringLiteral("turbo_function_check"))) uiSetSelected(turbo, s.rapidFire, false);
    auto setItem = [this](const char* name, int index) {
        if (QWidget* w = control(QString::fromLatin1(name))) uiSelectItem(w, index, false);
    };
    setItem("keyset_mouseswing_combo", s.swingItem);
    setItem("keyset_mousewheel_combo", s.wheelItem);
    // A negative item means the state has no choice for this combo, which then keeps its present
    // one.
    if (s.resolutionItem >= 0) setItem("keyset_mousedpi_combo", s.resolutionItem);
    if (s.systemItem >= 0) setItem("keyset_system_combo", s.systemItem);
    if (s.recoilItem >= 0) setItem("keyset_gunkey_combo", s.recoilItem);
    // Set without a check, because -1 has a use here: it removes the selection from the list.
    setItem("keyset_macro_list", s.macroRow);
    setInt(QStringLiteral("keyset_mouseswing_num_edit"), s.swingCount);
    setInt(QStringLiteral("keyset_mouseswing_delay_edit"), s.swingDelay);
    setInt(QStringLiteral("keyset_mouseswing_speed_edit"), s.swingSpeed);
    setInt(QStringLiteral("keyset_mousewheel_num_edit"), s.wheelCount);
    setInt(QStringLiteral("keyset_mousewheel_delay_edit"), s.wheelDelay);
    setInt(QStringLiteral("keyset_mousewheel_speed_edit"), s.wheelSpeed);
    setInt(QStringLiteral("keyset_mousefire_interval_edit"), s.fireInterval);
    setInt(QStringLiteral("keyset_mousefire_num_edit"), s.fireCount);
    setInt(QStringLiteral("keyset_macro_cycle_edit"), s.macroRepeat);
    // The options cover modes 0 to 3 and the combo also has the repeat mode. Mode 2 selects option
    // 2 and item 2; the repeat mode selects no option, only its item, and shows the count; -1
    // selects no option and puts the combo on item 0.
    const int end = s.macroEndMode;
    selectRow(QString::fromLatin1(kMacroEnds.prefix), kMacroEnds.count, end >= 0 && end <= 3 ? end : -1);
    setItem("keyset_macro_over_combo", end < 0 ? 0 : end);
    if (QWidget* cycle = control(QStringLiteral("keyset_macro_cycle_layout")))
        cycle->setVisible(end == kMacroRepeatEndMode);
    // selectCategory() has cleared the capture above, so it is filled again from the state. Only
    // the three capture fields are copied, which keeps old control values out of the base that
    // readState() starts from.
    m_capture = KeySetState{};
    m_capture.hasCapture = s.hasCapture;
    m_capture.capturedUsage = s.capturedUsage;
    m_capture.capturedModifiers = s.capturedModifiers;
    showCaptureText();
}

void CKeySetControlUI::categoryChosen()
{
    const int category = readState().category;
    if (QWidget* tabs = control(QStringLiteral("function_switch_tablayout"))) uiSelectTab(tabs, pageFor(category));
    // Only the keyboard row is cleared; the rows of the other tables stay selected when the combo
    // changes.
    if (category == KeySetCategory::KeyboardKey)
        selectRow(QString::fromLatin1(kKeyboardRows.prefix), kKeyboardRows.count, -1);
}

void CKeySetControlUI::modifierChosen(int option)
{
    // The captured usage is left alone, so modifiers can be added to a key captured before. A key
    // captured with no modifiers keeps its usage and takes the bits of the chosen option.
    m_capture.hasCapture = true;
    m_capture.capturedModifiers = modifierOptionBits(option);
    selectRow(QString::fromLatin1(kKeyboardRows.prefix), kKeyboardRows.count, -1);
    showCaptureText();
}

void CKeySetControlUI::keyboardRowChosen()
{
    // A table row and a captured key exclude each other. The whole capture goes, modifiers
    // included, before the panel builds the assignment.
    m_capture = KeySetState{};
    selectRow(QString::fromLatin1(kModifierOptions.prefix), kModifierOptions.count, -1);
    showCaptureText();
}

void CKeySetControlUI::macroEndOptionChosen(int option)
{
    // Options and combo items share their numbers, so option 1 selects item 1. The repeat count is
    // hidden because the repeat mode is not among the options.
    if (QWidget* combo = control(QStringLiteral("keyset_macro_over_combo"))) uiSelectItem(combo, option, false);
    if (QWidget* cycle = control(QStringLiteral("keyset_macro_cycle_layout"))) cycle->setVisible(false);
}

void CKeySetControlUI::macroEndComboChosen()
{
    QWidget* combo = control(QStringLiteral("keyset_macro_over_combo"));
    const int item = combo ? uiCurSel(combo) : -1;
    // Choosing the repeat item leaves all four options unselected; readState() then takes the mode
    // from the combo.
    selectRow(QString::fromLatin1(kMacroEnds.prefix), kMacroEnds.count, item >= 0 && item <= 3 ? item : -1);
    if (QWidget* cycle = control(QStringLiteral("keyset_macro_cycle_layout")))
        cycle->setVisible(item == kMacroRepeatEndMode);
}

bool CKeySetControlUI::captureKey(unsigned evdevCode)
{
    // The key is tried on a copy of the state, so an ignored key leaves the controls and the
    // earlier capture untouched.
    KeySetState s = readState();
    std::string nameKey;
    if (!::captureKey(s, evdevCode, &nameKey)) return false;
    // The combo must stand on the keyboard category before the panel applies, because readState()
    // takes the category from it.
    if (QWidget* combo = control(QStringLiteral("keyset_function_combo")))
        uiSelectItem(combo, KeySetCategory::KeyboardKey, false);
    if (QWidget* tabs = control(QStringLiteral("function_switch_tablayout")))
        uiSelectTab(tabs, KeySetCategory::KeyboardKey);
    selectRow(QString::fromLatin1(kKeyboardRows.prefix), kKeyboardRows.count, -1);
    selectRow(QString::fromLatin1(kModifierOptions.prefix), kModifierOptions.count, s.modifierOption);
    m_capture.hasCapture = true;
    m_capture.capturedUsage = s.capturedUsage;
    m_capture.capturedModifiers = s.capturedModifiers;
    showCaptureText();
    return true;
}

void CKeySetControlUI::showCaptureText()
{
    QWidget* edit = control(QStringLiteral("keyset_keyboard_text_edit"));
    if (!edit) return;
    // A capture with neither usage nor modifiers has nothing to name. Modifiers alone still
    // produce a text.
    if (!m_capture.hasCapture || (m_capture.capturedUsage == 0 && m_capture.capturedModifiers == 0)) {
        uiSetText(edit, QString());
        return;
    }
    // A temporary assignment that serves only to get the label; the edited entry is not changed.
    const KeyAssignment a{0, AssignmentType::KeyboardKey, m_capture.capturedModifiers, m_capture.capturedUsage};
    const KeyLabel label = chooseKeyLabel(a, KeyLabelForm::Mouse, {});
    uiSetText(edit, QString::fromStdString(
                        keyLabelText(label, [](const std::string& k) { return translated(k).toStdString(); })));
}

void CKeySetControlUI::setCaptureWindowOnly(bool windowOnly)
{
    if (QWidget* note = control(QStringLiteral("keyset_capture_window_only"))) note->setVisible(windowOnly);
}

void CKeySetControlUI::showLayerBlocks(bool on)
{
    for (const char* name : {"keyset_long_Vex_Layer", "keyset_combination_Vex_Layer"})
        if (QWidget* w = control(QString::fromLatin1(name))) w->setVisible(on && m_kind == 1);
}

bool CKeySetControlUI::takeTurboSuppressed()
{
    // Reading the mark also clears it, so it covers a single selection change.
    const bool was = m_turboSuppressed;
    m_turboSuppressed = false;
    return was;
}

void CKeySetControlUI::setWriting(bool writing)
{
    // Set first, because setButtonsEnabled() at the end combines it with the remembered button
    // state.
    m_writing = writing;
    if (QWidget* ring = control(QStringLiteral("keyset_write_progress"))) {
        ring->setVisible(writing);
        // The ring goes back to 0 both when a write starts and when it ends, so a starting
        // percentage has to be set after this call.
        if (auto* p = qobject_cast<CCircleProgressUI*>(ring)) p->setValue(0);
    }
    // The default button is outside the group of setButtonsEnabled() and is available again after
    // each write, whether or not anything was edited.
    if (QWidget* def = control(QStringLiteral("key_butt_keydefalut"))) def->setEnabled(!writing);
    setButtonsEnabled(m_buttonsOn);
}

void CKeySetControlUI::setProgress(int percent)
{
    if (auto* p = qobject_cast<CCircleProgressUI*>(control(QStringLiteral("keyset_write_progress"))))
        p->setValue(percent);
}
