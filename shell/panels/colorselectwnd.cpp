/*
 * Runs the colour picker dialog that panels open through pickColour(). Presets, collected slots,
 * the palette and the three component edits feed one current colour, m_colour, which is pushed
 * back to the other controls; colourChanged() also stores it in the selected collected slot.
 * Preset and slot changes go both to the in-memory JSON document and to the option file as they
 * happen, so cancelling the dialog does not undo them. The caller's ColourPick is written only
 * when the dialog ends with result 1.
 */
#include "shell/panels/colorselectwnd.h"

#include <QPointer>

#include "controls/colorpalette.h"
#include "lighting/lightpanelrules.h"
#include "platform/debugout.h"
#include "platform/paths.h"
#include "ui/dialogs.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {
constexpr const char* kMultiImage = "common/base.png";
// Red, green, blue: showComponents() and editsChanged() index their values in this same order.
const char* const kEdits[] = {"color_edit_r", "color_edit_g", "color_edit_b"};

QString presetName(int n)
{
    return QStringLiteral("color_option_%1").arg(n);
}
// Slots count from 0, and Notify() reads the number back from this name, so the prefix here and
// the one there must stay the same.
QString slotName(int n)
{
    return QStringLiteral("collect_color_option_%1").arg(n);
}

// The one open picker. As a QPointer it turns null by itself if the window is destroyed, so it
// cannot dangle.
QPointer<CColorSelectWnd>& openPicker()
{
    static QPointer<CColorSelectWnd> picker;
    return picker;
}
}  // namespace

// An empty path selects the standard location: the user data folder for the option file, the
// default data folder for the template.
CColorSelectWnd::CColorSelectWnd(QWidget* owner, std::filesystem::path optionFile, std::filesystem::path templateFile)
    : WindowImplBase(owner),
      m_file(optionFile.empty() ? userDataFolder() / kColourOptionFileName : std::move(optionFile)),
      m_template(templateFile.empty() ? defaultDataFolder() / kColourOptionFileName : std::move(templateFile))
{
}

void CColorSelectWnd::InitWindow()
{
    m_document = loadColourOptionFile(m_file, m_template);
    setColour(m_colour);
    setMulticolour(m_multicolour);
    const ColourOptions o = colourOptionsFrom(m_document);
    // Without a usable document the preset selection keeps its earlier value.
    if (m_document.isObject()) m_selectedPreset = o.selectedPreset;
    // The presets keep the layout's colours; the collected slots come from the file.
    loadCollectedColours();
}

void CColorSelectWnd::setDisplayScale(int dpi)
{
    if (!CMsgWnd::IsSupportedDpi(dpi)) {
        debugOut("SET_WND DPI SET ERROR");
        dpi = 96;
    }
    m_scale = dpi;
    SetDPI(dpi);
}

// Alpha has no edit and is dropped: 0xFF3366CC shows as 51, 102, 204.
void CColorSelectWnd::showComponents(quint32 argb)
{
    const int values[] = {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
    for (int i = 0; i < 3; ++i)
        if (QWidget* e = FindControl(QString::fromLatin1(kEdits[i]))) uiSetText(e, QString::number(values[i]));
}

// Clears the swatch's image, since the multicolour picture would otherwise stay on it, but leaves
// m_multicolour alone. Call setMulticolour() afterwards to bring picture and flag back into step.
// Nothing is saved here.
void CColorSelectWnd::setColour(quint32 argb)
{
    m_colour = argb;
    if (QWidget* show = FindControl("color_show_btn")) {
        uiSetImage(show, "bkimage", {});
        uiSetBkColor(show, argb);
    }
    if (auto* palette = FindControl<CColorPaletteUI>("Pallet")) palette->setColour(argb);
    showComponents(argb);
}

void CColorSelectWnd::showMulticolourImage(bool on)
{
    if (QWidget* show = FindControl("color_show_btn"))
        uiSetImage(show, "bkimage", on ? QString::fromLatin1(kMultiImage) : QString());
}

void CColorSelectWnd::setMulticolour(bool on)
{
    m_multicolour = on;
    if (QWidget* check = FindControl("7color")) uiSetSelected(check, on, false);
    showMulticolourImage(on);
}

// The check box, when the layout has one, overrides the stored flag.
bool CColorSelectWnd::getMulticolour()
{
    if (QWidget* check = FindControl("7color")) m_multicolour = uiIsSelected(check);
    return m_multicolour;
}

// Disallowing also clears the current choice; allowing it again enables and shows the control but
// does not bring that choice back.
void CColorSelectWnd::allowMulticolour(bool allow)
{
    if (QWidget* check = FindControl("7color")) {
        check->setEnabled(allow);
        if (!allow) uiSetSelected(check, false, false);
    }
    if (QWidget* layout = FindControl("7color_layout")) layout->setVisible(allow);
    if (!allow) {
        m_multicolour = false;
        showMulticolourImage(false);
    }
}

// The user data "1" or "0" is what marks a slot as filled; selectCollected() and saveCollected()
// read it back. The colour cannot serve for this, because an empty slot is white and white may
// also be collected.
void CColorSelectWnd::fillSlot(int n, quint32 argb, bool filled)
{
    QWidget* slot = FindControl(slotName(n));
    if (!slot) return;
    uiSetBkColor(slot, filled ? argb : 0xFFFFFFFFu);
    uiSetUserData(slot, filled ? QStringLiteral("1") : QStringLiteral("0"));
    // A slot says what it holds.
    const QString what = filled ? QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper()
                                : CResourceManager::GetInstance().GetText(QStringLiteral("picker_empty_slot_tip"));
    // People see slots counted from 1: slot 0 holding 0xFF00A0FF is labelled with 1 and "#00A0FF".
    const QString label =
        CResourceManager::GetInstance().GetText(QStringLiteral("picker_slot_text")).arg(n + 1).arg(what);
    slot->setToolTip(label);
    slot->setAccessibleName(label);
}

void CColorSelectWnd::loadCollectedColours()
{
    if (m_document.isObject()) {
        const ColourOptions o = colourOptionsFrom(m_document);
        // A slot the document has no entry for keeps its present look.
        for (int n = 0; n < kColourSlots; ++n)
            if (o.collectedKnown[size_t(n)]) fillSlot(n, o.collected[size_t(n)], o.filled[size_t(n)]);
    }
    // With no slot selected, a colour change cannot overwrite a collected colour until the user
    // picks a slot.
    m_selectedCollected = -1;
    for (int n = 0; n < kColourSlots; ++n)
        if (QWidget* slot = FindControl(slotName(n))) uiSetSelected(slot, false, false);
}

void CColorSelectWnd::clearCollectedColours()
{
    for (int n = 0; n < kColourSlots; ++n) fillSlot(n, 0xFFFFFFFFu, false);
    saveCollected();
}

void CColorSelectWnd::savePresets()
{
    std::array<uint32_t, kColourSlots> presets{};
    const ColourOptions known = colourOptionsFrom(m_document);
    for (int n = 0; n < kColourSlots; ++n) {
        QWidget* swatch = FindControl(presetName(n));
        // A preset without a swatch in the layout keeps the document's value, so saving does not
        // lose it.
        presets[size_t(n)] = swatch ? uiBkColor(swatch) : known.presets[size_t(n)];
    }
    // The document is updated along with the file because later reads, such as
    // loadCollectedColours(), use the document and do not reload the file.
    storePresetColours(m_document, presets, m_selectedPreset);
    savePresetColours(m_file, presets, m_selectedPreset);
}

void CColorSelectWnd::saveCollected()
{
    std::array<uint32_t, kColourSlots> colours{};
    std::array<bool, kColourSlots> filled{};
    for (int n = 0; n < kColourSlots; ++n) {
        QWidget* slot = FindControl(slotName(n));
        filled[size_t(n)] = slot && uiUserData(slot) == QLatin1String("1");
        colours[size_t(n)] = slot ? uiBkColor(slot) : 0xFFFFFFFFu;
    }
    storeCollectedColours(m_document, colours, filled, m_selectedCollected);
    saveCollectedColours(m_file, colours, filled, m_selectedCollected);
}

// Callers set m_colour first. If the chosen collected slot is still selected, it takes the new
// colour and is saved at once, replacing what it held. A single colour also ends multicolour.
void CColorSelectWnd::colourChanged()
{
    if (m_selectedCollected >= 0) {
        QWidget* slot = FindControl(slotName(m_selectedCollected));
        if (slot && uiIsSelected(slot)) {
            fillSlot(m_selectedCollected, m_colour, true);
            saveCollected();
        }
    }
    if (QWidget* show = FindControl("color_show_btn")) uiSetBkColor(show, m_colour);
    setMulticolour(false);
}

void CColorSelectWnd::selectPreset(int n)
{
    QWidget* swatch = FindControl(presetName(n));
    if (!swatch) return;
    // Set before savePresets(), which writes this index. The later colourChanged() means that a
    // preset also fills a selected collected slot.
    m_selectedPreset = n;
    savePresets();
    m_colour = uiBkColor(swatch);
    if (auto* palette = FindControl<CColorPaletteUI>("Pallet")) palette->setColour(m_colour);
    colourChanged();
    showComponents(m_colour);
}

void CColorSelectWnd::selectCollected(int n)
{
    QWidget* slot = FindControl(slotName(n));
    if (!slot) return;
    m_selectedCollected = n;
    // The next colour change fills it through colourChanged(), and the selection is saved then.
    if (uiUserData(slot) != QLatin1String("1")) return;  // an empty slot only becomes the selected one
    saveCollected();
    m_colour = uiBkColor(slot);
    if (QWidget* show = FindControl("color_show_btn")) uiSetBkColor(show, m_colour);
    setMulticolour(false);
    if (auto* palette = FindControl<CColorPaletteUI>("Pallet")) palette->setColour(m_colour);
    showComponents(m_colour);
}

// Rebuilds the colour from the edits. componentFromText() supplies both the number and the text to
// show, and an edit is rewritten only where its text differs. An edit not in the layout counts as
// 0.
void CColorSelectWnd::editsChanged()
{
    int v[3] = {};
    for (int i = 0; i < 3; ++i) {
        QWidget* e = FindControl(QString::fromLatin1(kEdits[i]));
        if (!e) continue;
        const ComponentValue c = componentFromText(uiText(e).toStdString());
        v[i] = c.value;
        if (uiText(e) != QString::fromStdString(c.shown)) uiSetText(e, QString::fromStdString(c.shown));
    }
    // Alpha is always full: 18, 52 and 86 give 0xFF123456.
    m_colour = 0xFF000000u + quint32(v[0]) * 65536u + quint32(v[1]) * 256u + quint32(v[2]);
    if (auto* palette = FindControl<CColorPaletteUI>("Pallet")) palette->setColour(m_colour);
    colourChanged();
}

void CColorSelectWnd::Notify(TNotifyUI& msg)
{
    const QString& name = msg.senderName;
    if (msg.type == UiNotify::kSelectChanged) {
        if (name.startsWith(QLatin1String("collect_color_option_"))) {
            // A zero wParam means the option was deselected, which is ignored. The prefix is 21
            // characters long, so "collect_color_option_3" gives 3; the preset prefix below has
            // 13.
            if (msg.wParam) selectCollected(name.mid(21).toInt());
            return;
        }
        if (name.startsWith(QLatin1String("color_option_"))) {
            if (msg.wParam) selectPreset(name.mid(13).toInt());
            return;
        }
    }
    if (msg.type == UiNotify::kClick && name == QLatin1String("7color")) {
        m_multicolour = msg.sender ? uiIsSelected(msg.sender) : !m_multicolour;
        showMulticolourImage(m_multicolour);
        return;
    }
    if (msg.type == UiNotify::kSelectChanged && name == QLatin1String("7color")) {
        m_multicolour = msg.wParam != 0;
        showMulticolourImage(m_multicolour);
        return;
    }
    if (msg.type == UiNotify::kColorChanged && name == QLatin1String("Pallet")) {
        // The palette is the source here, so it is read and not set again.
        if (auto* palette = FindControl<CColorPaletteUI>("Pallet")) m_colour = palette->colour();
        colourChanged();
        showComponents(m_colour);
        return;
    }
    if (msg.type == UiNotify::kKillFocus && name.startsWith(QLatin1String("color_edit_"))) {
        editsChanged();
        return;
    }
    if (msg.type == UiNotify::kReturn && name.startsWith(QLatin1String("color_edit_"))) {
        editsChanged();
        return;
    }
    if (msg.type == UiNotify::kClick) {
        if (name == QLatin1String("okbtn")) {
            if (!FindControl("Pallet")) {
                // A result other than 1 makes pickColour() report that nothing was chosen.
                Close(2);
                return;
            }
            editsChanged();  // a component typed and not yet left counts
            QWidget* show = FindControl("color_show_btn");
            m_colour = show ? uiBkColor(show) : 0;
            getMulticolour();
            Close(1);
            return;
        }
        if (name == QLatin1String("closebtn") || name == QLatin1String("laterbtn")) {
            Close(0);
            return;
        }
        if (name == QLatin1String("menubtn")) return;
    }
    WindowImplBase::Notify(msg);
}

// ---- the entry point of the panels

std::function<int(CColorSelectWnd&)>& colourPickerRunner()
{
    // When set, this function runs in place of ShowModal(), and its return value is taken as the
    // dialog's result.
    static std::function<int(CColorSelectWnd&)> runner;
    return runner;
}

bool colourPickerOpen()
{
    return !openPicker().isNull();
}

// Blocks until the picker ends. Returns false, leaving pick untouched, when a picker is already
// open, creation fails or the result is not 1.
bool pickColour(QWidget* owner, ColourPick& pick)
{
    if (colourPickerOpen()) return false;
    QWidget* top = owner ? owner->window() : nullptr;
    auto* picker = new CColorSelectWnd(top);
    // The colour is read from the picker after it has closed, so closing must not delete it; it is
    // deleted by hand below.
    picker->setAttribute(Qt::WA_DeleteOnClose, false);
    openPicker() = picker;
    int result = 0;
    if (picker->Create(QStringLiteral("PalletDialog"), true,
                       QSize(CColorSelectWnd::kWidth, CColorSelectWnd::kHeight))) {
        auto* base = qobject_cast<WindowImplBase*>(top);
        picker->setDisplayScale(base ? base->GetDPI() : 96);
        // The colour goes first because setColour() removes the image that setMulticolour() may
        // put on the swatch.
        picker->setColour(pick.colour);
        picker->setMulticolour(pick.multicolour);
        picker->loadCollectedColours();
        if (!pick.allowMulticolour) {
            picker->allowMulticolour(false);
            picker->setMulticolour(false);
        }
        picker->CenterWindow();
        const auto& runner = colourPickerRunner();
        result = runner ? runner(*picker) : picker->ShowModal();
        if (result == 1) {
            pick.colour = picker->getColour();
            pick.multicolour = pick.allowMulticolour && picker->getMulticolour();
        }
    }
    openPicker() = nullptr;
    delete picker;
    return result == 1;
}
