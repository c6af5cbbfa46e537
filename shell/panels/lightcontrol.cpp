/*
 * Puts a lighting record into the panel's named controls and reads the user's choices back out of
 * them. Controls are reached by name through part(), and a control that is absent is skipped or
 * answered with a default. setDeviceKind has to come first, since the mode list and the layout
 * depend on the kind, then setSliderMaxima, then showLighting, which ends in applyLayout to show
 * or enable the groups for the mode. The mode, colours and positions live only in the widgets,
 * whereas the audio record is also kept in m_audio, which GetAudioLightInfo updates from the
 * controls.
 */
#include "shell/panels/lightcontrol.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <string>

#include "controls/colorpalette.h"
#include "lighting/lightfiles.h"
#include "lighting/lightpanelrules.h"
#include "platform/debugout.h"
#include "platform/paths.h"
#include "ui/controlfactory.h"
#include "ui/uicontrols.h"

namespace {
// Indexed by colour component, so the order must stay red, green, blue in both tables.
const char* const kEdits[] = {"deng_edit_R", "deng_edit_G", "deng_edit_B"};
const char* const kAudioEdits[] = {"deng_audioedit_R", "deng_audioedit_G", "deng_audioedit_B"};
// The presence of this image on the colour label is itself the multicolour state;
// multicolourMark() reads it back from the label and no separate flag is kept.
constexpr const char* kMultiMark = "common/base.png";

// Builds an opaque ARGB value. Each component is cut to its low 8 bits, so 256 becomes 0 instead
// of spilling into the next component; (255, 128, 0) gives 0xFFFF8000.
quint32 packed(int r, int g, int b)
{
    return 0xFF000000u | (quint32(r & 0xFF) << 16) | (quint32(g & 0xFF) << 8) | quint32(b & 0xFF);
}

// Picks the row of the lighting lists for a device kind. Kinds 1 and 9 reach the keyboard row
// through the default, as does the initial kind 0.
int lightTypeIndex(int kind)
{
    switch (kind) {
        case 2:
        case 6:
            return LIGHT_TYPE_MOUSE;
        case 3:
            return LIGHT_TYPE_MOUSEPAD;
        case 7:
            return LIGHT_TYPE_HEADSET;
        default:
            return LIGHT_TYPE_KEYBOARD;
    }
}
}  // namespace

CLightControlUI::CLightControlUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Registers the same creator under two names, the one from ClassName() and the C++ class name.
// Each name is tested on its own, so a repeated call adds nothing.
void CLightControlUI::Register()
{
    CControlFactory& factory = CControlFactory::GetInstance();
    if (!factory.IsRegistered(ClassName())) factory.RegistControl(ClassName(), [] { return new CLightControlUI; });
    if (!factory.IsRegistered("CLightControlUI"))
        factory.RegistControl("CLightControlUI", [] { return new CLightControlUI; });
}

// Only hits are kept. A name that was not found is searched again on the next call, so a control
// created later is still picked up. The QPointer turns null when its widget is deleted, which
// leads to a new search and replaces the old entry.
QWidget* CLightControlUI::part(const QString& name) const
{
    auto it = m_parts.find(name);
    if (it != m_parts.end() && it.value()) return it.value();
    QWidget* w = findChild<QWidget*>(name);
    if (w) m_parts.insert(name, w);
    return w;
}

// ---- kind, modes, sliders

void CLightControlUI::ownGroups()
{
    // The panel comes into each page from one layout file, so its option groups would be shared
    // by the panels of all pages: each panel takes its options into groups of its own.
    if (m_groupsOwned) return;
    // Set before the loop and never reset, so the options must already be children of the panel at
    // the first setDeviceKind; buttons added afterwards stay in their shared groups.
    m_groupsOwned = true;
    // Maps each shared group to this panel's replacement, so options that were grouped together
    // end up together again, with the same exclusivity. Button ids are not carried over: addButton
    // without an id assigns new ones.
    QHash<QButtonGroup*, QButtonGroup*> own;
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        QButtonGroup* shared = b->group();
        if (!shared) continue;
        QButtonGroup*& mine = own[shared];
        if (!mine) {
            mine = new QButtonGroup(this);
            mine->setExclusive(shared->exclusive());
        }
        shared->removeButton(b);
        mine->addButton(b);
    }
}

// Can be called again for another kind: the combo and m_comboModes are emptied and refilled
// together. It selects no mode, so showLighting or selectMode has to follow.
void CLightControlUI::setDeviceKind(int kind)
{
    ownGroups();
    m_kind = kind;
    LightModeTable table;
    std::vector<std::string> names;
    loadLightingLists(defaultDataFolder(), {}, lightTypeIndex(kind), table, names);
    QWidget* combo = part("light_combo_modeSelect");
    if (combo) {
        // Clearing and filling the combo moves its current index, which would otherwise be
        // signalled as if the user had picked a mode.
        const QSignalBlocker block(combo);
        uiRemoveAllItems(combo);
    }
    m_comboModes.clear();
    for (int n = 0; n < kModeOptions; ++n) {
        QWidget* option = part(QStringLiteral("light_modeSelect_%1").arg(n));
        // A mode is offered only when it has both a name and a visible flag that is set; the size
        // checks cover lists shorter than kModeOptions or of unequal length.
        const bool offered =
            size_t(n) < table.names.size() && size_t(n) < table.visible.size() && table.visible[size_t(n)];
        if (option) {
            option->setVisible(offered);
            if (offered) uiSetTextKey(option, QString::fromStdString(table.names[size_t(n)]));
        }
        if (offered && combo) {
            const QSignalBlocker block(combo);
            uiAddItemKey(combo, QString::fromStdString(table.names[size_t(n)]), QString::number(n));
            // Must stay in step with uiAddItemKey, because the position in this vector is the
            // combo item. With modes 0, 2 and 5 offered it holds {0, 2, 5}, so item 1 is mode 2.
            m_comboModes.push_back(n);
        }
    }
    // The custom colour, colour scheme and music groups belong to keyboards only.
    if (!isKeyboard())
        for (const char* g :
             {"lightcustom_layout", "light_combo_ZZCCmodeSelectLayout", "light_combo_AudiomodeSelectLayout"})
            setShown(g, false);
}

// Call this before setting positions: QSlider limits a value to its range, so a position above the
// old maximum would be cut. Shrinking the range also pulls the current value down, and the blocker
// keeps that change silent.
void CLightControlUI::setSliderMaxima(int brightness, int speed)
{
    if (auto* s = qobject_cast<QSlider*>(part("deng_light_slider"))) {
        const QSignalBlocker block(s);
        s->setRange(0, brightness);
    }
    if (auto* s = qobject_cast<QSlider*>(part("deng_speed_slider"))) {
        const QSignalBlocker block(s);
        s->setRange(0, speed);
    }
}

int CLightControlUI::brightnessPosition() const
{
    auto* s = qobject_cast<QSlider*>(part("deng_light_slider"));
    return s ? s->value() : 0;
}

int CLightControlUI::speedPosition() const
{
    auto* s = qobject_cast<QSlider*>(part("deng_speed_slider"));
    return s ? s->value() : 0;
}

void CLightControlUI::setBrightnessPosition(int position)
{
    if (auto* s = qobject_cast<QSlider*>(part("deng_light_slider"))) {
        const QSignalBlocker block(s);
        s->setValue(position);
    }
}

void CLightControlUI::setSpeedPosition(int position)
{
    if (auto* s = qobject_cast<QSlider*>(part("deng_speed_slider"))) {
        const QSignalBlocker block(s);
        s->setValue(position);
    }
}

QString CLightControlUI::componentText(int component, bool audio) const
{
    if (component < 0 || component > 2) return {};
    QWidget* e = part(QString::fromLatin1((audio ? kAudioEdits : kEdits)[component]));
    return e ? uiText(e) : QString();
}

void CLightControlUI::setComponentText(int component, const QString& text, bool audio)
{
    if (component < 0 || component > 2) return;
    if (QWidget* e = part(QString::fromLatin1((audio ? kAudioEdits : kEdits)[component]))) {
        const QSignalBlocker block(e);
        uiSetText(e, text);
    }
}

// Writes the colour as decimal text and ignores alpha: 0xFFFF8000 shows 255, 128 and 0.
void CLightControlUI::showComponents(quint32 argb)
{
    setComponentText(0, QString::number((argb >> 16) & 0xFF));
    setComponentText(1, QString::number((argb >> 8) & 0xFF));
    setComponentText(2, QString::number(argb & 0xFF));
}

// ---- the record

void CLightControlUI::showLighting(const LightSetting& l)
{
    // Uses m_kind for the layout, so the kind must be set already.
    selectMode(l.mode);
    // The leading :: selects the free functions that turn record values into slider positions;
    // without it the members of the same name, which take no argument, would hide them.
    setBrightnessPosition(::brightnessPosition(l.brightness));
    setSpeedPosition(::speedPosition(l.speed));
    const quint32 c = packed(l.red, l.green, l.blue);
    showComponents(c);
    setPaletteColour(c);
    setMulticolourCheck(l.multiColor != 0);
    setMulticolourMark(multicolourMarkFor(m_kind, l.mode, l.multiColor != 0));
    selectZzccScheme(l.zzccMode);
    setCustomGroupItem(l.customGroup);
    setDirection(l.direction);
    // Needed again although selectMode already applied the layout: the mark was set in between,
    // and on a keyboard the layout may have to take it away.
    applyLayout(m_kind, l.mode);
}

// Brings the option buttons, the combo and the layout to the same mode. A mode that is not offered
// has no combo item, so comboItemOf gives -1 and the combo ends up with no current item.
void CLightControlUI::selectMode(int mode)
{
    for (int n = 0; n < kModeOptions; ++n)
        if (QWidget* o = part(QStringLiteral("light_modeSelect_%1").arg(n))) uiSetSelected(o, n == mode, false);
    if (auto* c = qobject_cast<QComboBox*>(part("light_combo_modeSelect"))) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(comboItemOf(mode));
    }
    applyLayout(m_kind, mode);
}

int CLightControlUI::comboMode(int item) const
{
    return item >= 0 && size_t(item) < m_comboModes.size() ? m_comboModes[size_t(item)] : -1;
}

// The reverse of comboMode. Modes are added in ascending order without repeats, so there is at
// most one match.
int CLightControlUI::comboItemOf(int mode) const
{
    for (size_t i = 0; i < m_comboModes.size(); ++i)
        if (m_comboModes[i] == mode) return int(i);
    return -1;
}

// Reads the option buttons, not the combo; a combo choice therefore counts only after selectMode
// has carried it over to the options.
int CLightControlUI::getMode() const
{
    for (int n = 0; n < kModeOptions; ++n)
        if (QWidget* o = part(QStringLiteral("light_modeSelect_%1").arg(n)); o && uiIsSelected(o)) return n;
    return -1;
}

void CLightControlUI::setMulticolourMark(bool on)
{
    if (QWidget* label = part("deng_label_Color_dp_1"))
        uiSetImage(label, "bkimage", on ? QString::fromLatin1(kMultiMark) : QString());
}

// Any image name that is not blank counts as the mark, not just kMultiMark.
bool CLightControlUI::multicolourMark() const
{
    QWidget* label = part("deng_label_Color_dp_1");
    return label && !uiImage(label, "bkimage").trimmed().isEmpty();
}

void CLightControlUI::setMulticolourCheck(bool on)
{
    if (QWidget* c = part("deng_7color_check")) uiSetSelected(c, on, false);
}

bool CLightControlUI::getMulticolourCheck() const
{
    QWidget* c = part("deng_7color_check");
    return c && uiIsSelected(c);
}

// Only 1 selects the left option; every other value, 0 included, selects the right one, so exactly
// one of the two is asked to be selected.
void CLightControlUI::setDirection(int d)
{
    if (QWidget* l = part("deng_FXL_check")) uiSetSelected(l, d == 1, false);
    if (QWidget* r = part("deng_FXR_check")) uiSetSelected(r, d != 1, false);
}

void CLightControlUI::selectZzccScheme(int n)
{
    // The number of options is not fixed here: the loop stops at the first missing number, so the
    // layout must number them from 0 without gaps or the later ones are never updated.
    for (int i = 0;; ++i) {
        QWidget* o = part(QStringLiteral("ZZCCcolor_option_%1").arg(i));
        if (!o) break;
        uiSetSelected(o, i == n, false);
    }
    if (QWidget* combo = part("light_combo_ZZCCmodeSelect")) uiSelectItem(combo, n, false);
}

void CLightControlUI::setCustomGroupItem(int group)
{
    if (QWidget* combo = part("light_combo_custommodeSelect")) uiSelectItem(combo, group, false);
}

int CLightControlUI::getCustomGroupItem() const
{
    QWidget* combo = part("light_combo_custommodeSelect");
    return combo ? uiCurSel(combo) : -1;
}

// Colours the label along with the palette, so the two agree; the label is coloured even when
// there is no palette.
void CLightControlUI::setPaletteColour(quint32 argb)
{
    if (auto* p = qobject_cast<CColorPaletteUI*>(part("deng_Color_Pallet"))) p->setColour(argb);
    setLabelColour(argb);
}

quint32 CLightControlUI::getPaletteColour() const
{
    auto* p = qobject_cast<CColorPaletteUI*>(part("deng_Color_Pallet"));
    return p ? p->colour() : 0xFF000000u;
}

quint32 CLightControlUI::getSwatchColour(int n) const
{
    QWidget* s = part(QStringLiteral("color_option_%1").arg(n));
    return s ? uiBkColor(s) : 0;
}

quint32 CLightControlUI::labelColour() const
{
    QWidget* label = part("deng_label_Color_dp_1");
    return label ? uiBkColor(label) : 0;
}

void CLightControlUI::setLabelColour(quint32 argb)
{
    if (QWidget* label = part("deng_label_Color_dp_1")) uiSetBkColor(label, argb);
}

// The button needs both the mode's permission and more than one device. The permission is not
// stored, which is why setMultiDevice runs the whole layout again.
void CLightControlUI::showSameMode(bool on)
{
    if (QWidget* b = part("deng_same_mode")) b->setVisible(on && m_multiDevice);
}

void CLightControlUI::setMultiDevice(bool flag)
{
    m_multiDevice = flag;
    applyLayout(m_kind, getMode());
}

bool CLightControlUI::paintsOff() const
{
    QWidget* c = part("custom_paint_off_check");
    return c && uiIsSelected(c);
}

// ---- layout by kind and mode

void CLightControlUI::setShown(const char* group, bool shown)
{
    if (QWidget* w = part(QString::fromLatin1(group))) w->setVisible(shown);
}

void CLightControlUI::setGroupEnabled(const char* group, bool enabled)
{
    if (QWidget* w = part(QString::fromLatin1(group))) w->setEnabled(enabled);
}

// Each state sets both enabled and visible, so nothing remains from the state before. Hidden
// leaves the group enabled, so it is usable as soon as something shows it; a value outside the
// four states changes nothing.
void CLightControlUI::setState(const char* group, int state)
{
    QWidget* w = part(QString::fromLatin1(group));
    if (!w) return;
    const auto s = PanelState(state);
    switch (s) {
        case PanelState::Enabled:
            w->setEnabled(true);
            w->setVisible(true);
            break;
        case PanelState::Disabled:
            w->setEnabled(false);
            w->setVisible(true);
            break;
        case PanelState::Hidden:
            w->setEnabled(true);
            w->setVisible(false);
            break;
        case PanelState::DisabledHidden:
            w->setEnabled(false);
            w->setVisible(false);
            break;
    }
}

// Works from the kind and mode passed in, not from the selected controls, so it can run before or
// after the options change. It adjusts visibility, enabling, captions and the mark, but no colours
// or slider positions.
void CLightControlUI::applyLayout(int kind, int mode)
{
    const LightPanelLayout l = lightPanelLayout(kind, mode);
    const bool keyboard = kind == 1 || kind == 9;
    setGroupEnabled("lighteffect_layout", true);
    if (keyboard) {
        setState("deng_7color_check", int(l.multicolour));
        setShown("deng_color_layout", l.colourShown);
        setGroupEnabled("deng_color_layout", true);
        setShown("lightcustom_layout", l.customShown);
        setShown("light_combo_ZZCCmodeSelectLayout", l.schemeShown);
        setShown("light_combo_AudiomodeSelectLayout", l.audioShown);
        setShown("color_group_layout", l.colourGroupShown);
        setGroupEnabled("color_group_layout", l.colourGroupEnabled);
        setShown("custom_icon_layout", l.customIconShown);
        setState("colorpallet_layout", int(l.palette));
        setState("deng_light_layout", int(l.brightness));
        setState("deng_speed_layout", int(l.speed));
        setState("deng_fx_layout", int(l.direction));
        // The layout can only remove the mark here; any other value leaves it as it was, since
        // setting it is up to showLighting or the caller.
        if (l.multicolourMark == 0) setMulticolourMark(false);
    } else {
        // Mice, pads and headsets only enable and disable.
        auto enable = [this](const char* g, PanelState s) {
            // Hidden counts as enabled because these kinds keep their groups on view: a speed
            // group that is Hidden stays visible and usable, while Disabled and DisabledHidden
            // both just grey it out.
            setGroupEnabled(g, s == PanelState::Enabled || s == PanelState::Hidden);
        };
        enable("deng_7color_check", l.multicolour);
        setGroupEnabled("deng_color_layout", l.colourEnabled);
        enable("colorpallet_layout", l.palette);
        enable("deng_light_layout", l.brightness);
        enable("deng_speed_layout", l.speed);
        enable("deng_fx_layout", l.direction);
        // Undoes any hiding left from a keyboard layout. The three groups for keyboards only are
        // left out on purpose: setDeviceKind has hidden them, and this branch must not bring them
        // back.
        for (const char* g : {"deng_7color_check", "deng_color_layout", "colorpallet_layout", "deng_light_layout",
                              "deng_speed_layout", "deng_fx_layout", "color_group_layout", "custom_icon_layout"})
            setShown(g, true);
    }
    if (QWidget* left = part("deng_FXL_check")) uiSetTextKey(left, QString::fromLatin1(l.leftCaption));
    if (QWidget* right = part("deng_FXR_check")) uiSetTextKey(right, QString::fromLatin1(l.rightCaption));
    showSameMode(l.sameMode);
}

// ---- audio lighting

quint32 CLightControlUI::audioButtonColour() const
{
    QWidget* b = part("deng_audiocolordp_btn");
    return b ? uiBkColor(b) : 0;
}

void CLightControlUI::setAudioButtonColour(quint32 argb)
{
    if (QWidget* b = part("deng_audiocolordp_btn")) uiSetBkColor(b, argb);
}

quint32 CLightControlUI::audioPaletteColour() const
{
    auto* p = qobject_cast<CColorPaletteUI*>(part("deng_audioColor_Pallet"));
    return p ? p->colour() : 0xFF000000u;
}

void CLightControlUI::SetAudioLightInfo(const AudioLightSetting& a)
{
    // Stored before the controls are looked up, so GetAudioLightInfo can still return this record
    // when the panel lacks them.
    m_audio = a;
    QWidget* combo = part("light_combo_audiomodeSelect");
    if (!combo) {
        debugOut(" SetAudioLightInfo control is NULL");
        return;
    }
    uiSelectItem(combo, a.audioMode, false);
    QWidget* fg = part("audio_FgColor_check");
    QWidget* bk = part("audio_BkColor_check");
    QWidget* seven = part("deng_7audiocolor_check");
    quint32 c = 0;
    // The edits, palette and button show one colour at a time: colourType 1 means the foreground,
    // anything else the background. The seven-colour check can be used only with the foreground.
    if (a.colourType == 1) {
        c = packed(a.fgRed, a.fgGreen, a.fgBlue);
        if (fg) uiSetSelected(fg, true, false);
        if (bk) uiSetSelected(bk, false, false);
        if (seven) {
            seven->setEnabled(true);
            uiSetSelected(seven, a.sevenColour != 0, false);
        }
    } else {
        c = packed(a.bkRed, a.bkGreen, a.bkBlue);
        if (bk) uiSetSelected(bk, true, false);
        if (fg) uiSetSelected(fg, false, false);
        if (seven) seven->setEnabled(false);
    }
    setComponentText(0, QString::number((c >> 16) & 0xFF), true);
    setComponentText(1, QString::number((c >> 8) & 0xFF), true);
    setComponentText(2, QString::number(c & 0xFF), true);
    if (auto* p = qobject_cast<CColorPaletteUI*>(part("deng_audioColor_Pallet"))) p->setColour(c);
    setAudioButtonColour(c);
    // Audio mode 3 disables the palette group; the colour is still filled in, so it is there when
    // another mode enables the group again.
    setGroupEnabled("audiocolorpallet_layout", a.audioMode != 3);
}

// Starts from the last record, so fields without a control here keep their values, and stores the
// result for the next call. If one of the four controls is missing, the last record is returned
// unchanged.
AudioLightSetting CLightControlUI::GetAudioLightInfo(bool takeButtonColour)
{
    QWidget* combo = part("light_combo_audiomodeSelect");
    QWidget* fg = part("audio_FgColor_check");
    QWidget* bk = part("audio_BkColor_check");
    QWidget* seven = part("deng_7audiocolor_check");
    if (!combo || !fg || !bk || !seven) {
        debugOut("GetAudioLightInfo control is NULL");
        return m_audio;
    }
    AudioLightSetting a = m_audio;
    // With no current item uiCurSel can be negative, and -1 cast to uint8_t would become mode 255.
    a.audioMode = uint8_t(std::max(0, uiCurSel(combo)));
    a.sevenColour = uiIsSelected(seven) ? 1 : 0;
    const bool bkSelected = uiIsSelected(bk);
    // When both checks are selected, the one not in effect before wins, as it is the newly chosen
    // one: with a stored colourType of 1 the result is 0, and with 0 it is 1. With only one
    // selected that one counts, and with neither the foreground does.
    a.colourType = (bkSelected && (m_audio.colourType == 1 || !uiIsSelected(fg))) ? 0 : 1;
    // Only the side chosen above takes the button's colour; the other side keeps its stored one.
    // The uint8_t casts drop the higher bits: for 0xFFFF8000, c >> 16 is 0xFFFF and becomes red
    // 255.
    if (takeButtonColour) {
        const quint32 c = audioButtonColour();
        if (a.colourType == 1) {
            a.fgRed = uint8_t(c >> 16);
            a.fgGreen = uint8_t(c >> 8);
            a.fgBlue = uint8_t(c);
        } else {
            a.bkRed = uint8_t(c >> 16);
            a.bkGreen = uint8_t(c >> 8);
            a.bkBlue = uint8_t(c);
        }
    }
    // The next call compares the checks against this colourType, so it has to be stored even when
    // the colour was not taken.
    m_audio = a;
    return a;
}
