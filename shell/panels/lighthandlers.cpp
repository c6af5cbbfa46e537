/*
 * Turns notifications from the light panels and the key picture into changes of the current
 * device's lighting. handleNotify finds the panel a notification belongs to and tries audioNotify,
 * then lightNotify, which copies the device's record, edits one part and hands it to apply. From
 * there the record is updated, the device write is queued on m_writer and the profile is stored.
 * Audio settings go through storeAudio and queue no device write. A panel can change nothing until
 * deviceActivated has run for its device. Lighting in step lives in m_sync, and many edits take
 * the device out of it first.
 */
#include "shell/panels/lighthandlers.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

#include "controls/devicekeybutton.h"
#include "controls/selectpanel.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "devices/usbdevice.h"
#include "lighting/lightfiles.h"
#include "lighting/lightpanelrules.h"
#include "platform/debugout.h"
#include "shell/devicemanager.h"
#include "shell/deviceoption.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/colorselectwnd.h"
#include "shell/panels/lightcontrol.h"
#include "ui/uicontrols.h"

namespace {
// Matches names made of a prefix and a non-negative number: "key_12" with prefix "key_" gives 12,
// while "key_" alone or "key_x" fails. The prefix must stand at the very start, so
// "audiocolor_option_3" is not taken for a "color_option_" name. Once the prefix matches, n is
// overwritten even on failure, so callers may use it only after a true result.
bool numbered(const QString& name, const char* prefix, int& n)
{
    const QString p = QString::fromLatin1(prefix);
    if (!name.startsWith(p)) return false;
    bool ok = false;
    n = name.mid(p.size()).toInt(&ok);
    return ok && n >= 0;
}

// The casts keep the low byte of each shift and the top byte is dropped: 0xFF336699 gives red
// 0x33, green 0x66 and blue 0x99.
void setRgb(LightSetting& l, quint32 argb)
{
    l.red = uint8_t(argb >> 16);
    l.green = uint8_t(argb >> 8);
    l.blue = uint8_t(argb);
}

// The top byte is set to 0xFF, so even black comes out as 0xFF000000 and never as 0. openPicker
// relies on this, since it treats 0 as "no colour".
quint32 rgbOf(const LightSetting& l)
{
    return 0xFF000000u | (quint32(l.red) << 16) | (quint32(l.green) << 8) | l.blue;
}

bool isKeyboard(const CTalvaneUSBDevice& dev)
{
    return dev.kind() == KIND_KEYBOARD || dev.kind() == KIND_KEYBOARD_RECEIVER;
}
}  // namespace

CLightPanelHandlers::CLightPanelHandlers(CDeviceManager& manager) : m_manager(manager)
{
    // Without a primary screen both sizes keep their initial 0 until setScreenSize is called.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m_screenWidth = screen->size().width();
        m_screenHeight = screen->size().height();
    }
}

CLightPanelHandlers::~CLightPanelHandlers()
{
    // m_sync was given raw pointers to the entries of m_syncDevices, and those are destroyed
    // before m_sync because they are declared after it. It has to be stopped while they still
    // exist.
    stopSync();
}

CLightControlUI* CLightPanelHandlers::panelOf(CDevicePage* page)
{
    if (!page || !page->root()) return nullptr;
    return page->root()->findChild<CLightControlUI*>(QString::fromLatin1(CLightControlUI::kItemName));
}

// Loads the mode table even when the page has no light panel, because writes to the device need it
// as well. The panel then gets its kind and slider maxima before the record is shown on it.
void CLightPanelHandlers::attachPage(CTalvaneUSBDevice* device, CDevicePage* page)
{
    if (!device) return;
    // The device's mode table: without it every mode would be sent as effect 0.
    device->loadLightingLists();
    CLightControlUI* panel = panelOf(page);
    if (!panel) return;
    panel->setDeviceKind(device->kind());
    panel->setSliderMaxima(kBrightnessSliderMax, kSpeedSliderMax);
    panel->setMultiDevice(m_multiDevice);
    panel->showLighting(device->lightingRecord());
    if (isKeyboard(*device)) panel->SetAudioLightInfo(device->getLightPanelState());
}

void CLightPanelHandlers::deviceActivated(CTalvaneUSBDevice& device)
{
    // Opens the gate in handleNotify: from here on the panel's notifications for this device are
    // acted on.
    m_activated.insert(&device);
    CBasicProfiledata* profile = device.profileDataObject();
    // Asked before ensureProfileLoaded, because an empty path is the sign that no profile was
    // loaded so far. Only a first load writes to the device; a later activation just refreshes the
    // page.
    const bool fresh = profile && profile->getProfilePath().empty();
    if (ensureProfileLoaded(device) && fresh) {
        // The device takes the lighting of the profile the page now shows, so that what is seen
        // is what the device shows (a device that forgot it, or another computer's choice).
        writeDeviceSettings(device, m_screenWidth, m_screenHeight);
        // Mode 21 is the custom colour effect, whose per-key colours are reloaded in addition to
        // the settings just written.
        if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device); kb && kb->lightingRecord().mode == 21)
            kb->reloadCustomColours();
    }
    device.showLightingOnPage();
}

CTalvaneUSBDevice* CLightPanelHandlers::current() const
{
    return m_manager.currentDevice();
}

CLightControlUI* CLightPanelHandlers::currentPanel() const
{
    CTalvaneUSBDevice* dev = current();
    return dev ? panelOf(m_manager.pageOf(dev)) : nullptr;
}

void CLightPanelHandlers::setMultiDevice(bool flag)
{
    // Kept as well as passed on, so that attachPage can give the same flag to pages built later.
    m_multiDevice = flag;
    auto each = [&](auto& list) {
        for (auto* dev : list)
            if (CLightControlUI* panel = panelOf(m_manager.pageOf(dev))) panel->setMultiDevice(flag);
    };
    each(m_manager.keyboards());
    each(m_manager.mice());
    each(m_manager.mousePads());
    each(m_manager.headsets());
    if (!flag) refreshSyncMarkers();
}

void CLightPanelHandlers::apply(CTalvaneUSBDevice& dev, const LightSetting& light, bool write)
{
    // Clamped once at the top, so the device object, the queued write and the stored profile work
    // from the same values.
    const LightSetting l = clampLightSetting(light);
    if (write) {
        // The record first, then the device is asked for it before the profile is saved (a save
        // waits for the disk): the worker sends the settings as they stand when it gets to them,
        // so a drag that outruns the device sends only its latest value.
        dev.setLightingRecordValue(l);
        CTalvaneUSBDevice* device = &dev;
        const int width = m_screenWidth, height = m_screenHeight;
        // The device pointer is also the queue key, so a newer write replaces only a waiting one
        // for the same device. The job carries no lighting values, and the device must outlive it.
        // The screen size is copied so that the worker does not read members which setScreenSize
        // may change on another thread.
        m_writer.post(device, [device, width, height] { return writeLightingToDevice(*device, width, height); });
    }
    storeLightingRecord(dev, l);
}

void CLightPanelHandlers::leaveSync(CTalvaneUSBDevice& dev)
{
    // Does nothing for a device that is not in step, so handlers can call it before every edit
    // without redrawing the markers each time.
    if (!dev.isSynchronised()) return;
    dev.setSynchronised(false);
    refreshSyncMarkers();
}

// ---- lighting in step

void CLightPanelHandlers::addSyncDevices()
{
    // Can be called repeatedly: devices already wrapped are recognised by address and skipped.
    // With a keyboard wrapped and a mouse newly listed, a second call adds only the mouse.
    auto add = [&](auto& list) {
        for (auto* dev : list) {
            bool known = false;
            for (const auto& s : m_syncDevices) known = known || &s->device() == dev;
            if (known) continue;
            CTalvaneUSBDevice* device = dev;
            // The panel is looked up on each call instead of being captured, since a device's page
            // may be absent now and built later.
            auto show = [this, device](const LightSetting& l) {
                if (CLightControlUI* panel = panelOf(m_manager.pageOf(device))) panel->showLighting(l);
            };
            // The unique_ptr keeps each object at a fixed address when the vector grows, which the
            // raw pointer given to m_sync on the next line depends on.
            m_syncDevices.push_back(std::make_unique<CSyncLightingDevice>(*dev, show, m_screenWidth, m_screenHeight));
            m_sync.addDevice(m_syncDevices.back().get());
        }
    };
    add(m_manager.keyboards());
    add(m_manager.mice());
    add(m_manager.mousePads());
    add(m_manager.headsets());
}

void CLightPanelHandlers::startSync()
{
    m_sync.start();
}

void CLightPanelHandlers::stopSync()
{
    m_sync.stop(1000);
}

bool CLightPanelHandlers::applySameMode()
{
    CTalvaneUSBDevice* dev = current();
    if (!dev) return false;
    addSyncDevices();
    // Profiles are loaded for devices with an open transport before anything is captured, so that
    // the shared lighting is not applied to a device that still lacks its profile.
    for (const auto& s : m_syncDevices)
        if (s->transportOpen()) ensureProfileLoaded(s->device());
    // Finds the wrapper of the current device, the source of the lighting to share. It stays null
    // if that device is in none of the four lists.
    CSyncLightingDevice* cur = nullptr;
    for (const auto& s : m_syncDevices)
        if (&s->device() == dev) cur = s.get();
    const bool applied = m_sync.captureAndApply(cur);
    refreshSyncMarkers();
    return applied;
}

void CLightPanelHandlers::refreshSyncMarkers()
{
    for (int i = 0; i < m_manager.entryCount(); ++i) {
        CDeviceOptionUI* item = m_manager.entry(i);
        CTalvaneUSBDevice* dev = item ? item->boundDevice() : nullptr;
        if (!dev) continue;
        // The marker needs both the flag and an open link. A device that is unplugged while in
        // step loses its marker but keeps its flag, so the marker can return on a refresh after
        // the link opens again.
        const bool on = dev->isSynchronised() && dev->commandLink().isOpen();
        if (item->isSynchronised() != on) item->setSynchronised(on);
        item->showSynchroMarker(on);
    }
}

// ---- per-key colours

CTalvaneKeyboardDevice* CLightPanelHandlers::paintingKeyboard() const
{
    // Null unless the current device is a keyboard in mode 21 with key function mode 1. The cast
    // also gives null when there is no current device, so callers need to test only the result.
    auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(current());
    if (!kb || kb->lightingRecord().mode != 21 || kb->getKeyFunctionMode() != 1) return nullptr;
    return kb;
}

void CLightPanelHandlers::paintKeys(CTalvaneKeyboardDevice& kb, const std::vector<int>& leds)
{
    ensureProfileLoaded(kb);
    CLightControlUI* panel = panelOf(m_manager.pageOf(&kb));
    const LightSetting l = kb.lightingRecord();
    // The colour comes from the record without its top byte: 0xFF112233 paints 0x112233. When the
    // panel is set to paint "off", the keys get 0 instead.
    const uint32_t rgb = panel && panel->paintsOff() ? 0 : (rgbOf(l) & 0xFFFFFF);
    kb.paintCustomLeds(leds, rgb);
}

// ---- notifications

bool CLightPanelHandlers::handleNotify(TNotifyUI& msg)
{
    const QString& name = msg.senderName;
    // Keys of the picture paint in the custom colour effect; the key stays selected as well.
    int n = 0;
    if (msg.type == UiNotify::kClick && numbered(name, "key_", n)) {
        if (CTalvaneKeyboardDevice* kb = paintingKeyboard()) paintKeys(*kb, {n});
        return false;
    }
    if (msg.type == UiNotify::kClickSelectEnd) {
        CTalvaneKeyboardDevice* kb = paintingKeyboard();
        auto* band = qobject_cast<CSelectPanelUI*>(msg.sender.data());
        if (!kb || !band) return false;
        std::vector<int> leds;
        const QRect area = band->selectionRect();
        // Collects the numbers of visible keys touched by the selection rectangle; partial overlap
        // is enough. Children without a "key_" number are passed over, and a band that hits no key
        // is still reported as handled.
        for (auto* key : band->findChildren<CDeviceKeyButtonUI*>()) {
            if (!key->isVisible() || !numbered(key->objectName(), "key_", n)) continue;
            if (area.intersects(key->geometry())) leds.push_back(n);
        }
        if (!leds.empty()) paintKeys(*kb, leds);
        return true;
    }
    if (name == QLatin1String("deng_same_mode")) {
        if (msg.type == UiNotify::kClick) applySameMode();
        return true;
    }

    // Everything else belongs to a light panel's control.
    CLightControlUI* owner = nullptr;
    // The sender is usually a part inside the panel, so its parents are climbed up to the first
    // light panel. With no sender the loop does not run, and the notification is left to other
    // handlers.
    for (QWidget* w = msg.sender; w; w = w->parentWidget())
        if ((owner = qobject_cast<CLightControlUI*>(w))) break;
    if (!owner) return false;
    CTalvaneUSBDevice* dev = current();
    CLightControlUI* panel = currentPanel();
    // Only the current device's panel acts.
    if (!dev || panel != owner) return true;
    // Until the device has read itself and taken its profile, the panel shows nothing to change
    // (a focus moving through its edits at start-up must not load or write anything).
    if (!m_activated.count(dev)) return true;
    ensureProfileLoaded(*dev);
    // Audio goes first because lightNotify accepts whatever reaches it. The result is true in
    // either case, since the notification came from inside this panel.
    if (audioNotify(msg, *dev, *panel)) return true;
    lightNotify(msg, *dev, *panel);
    return true;
}

bool CLightPanelHandlers::lightNotify(TNotifyUI& msg, CTalvaneUSBDevice& dev, CLightControlUI& panel)
{
    const QString& name = msg.senderName;
    const QString& type = msg.type;
    // A working copy: each branch changes its own field and passes the whole record to apply, so
    // the other fields keep their current values. A branch that returns early leaves the device
    // untouched.
    LightSetting l = dev.lightingRecord();
    int n = 0;

    // A change of selection is also reported for the option that loses it. The wParam test lets
    // only the newly selected option through, so one switch of mode gives one write.
    if ((type == UiNotify::kSelectChanged && numbered(name, "light_modeSelect_", n) && msg.wParam) ||
        (type == UiNotify::kItemSelect && name == QLatin1String("light_combo_modeSelect"))) {
        int m = panel.getMode();
        if (type == UiNotify::kItemSelect) {
            auto* combo = qobject_cast<QComboBox*>(msg.sender.data());
            if (!combo) return true;
            // A combo box reports an index in its list, which the panel translates to a mode. A
            // negative mode means nothing usable was chosen, and the record stays as it is.
            m = panel.comboMode(combo->currentIndex());
        }
        if (m < 0) return true;
        leaveSync(dev);
        panel.selectMode(m);
        panel.setMulticolourMark(multicolourMarkFor(dev.kind(), m, panel.getMulticolourCheck()));
        l.mode = uint8_t(m);
        apply(dev, l);
        return true;
    }
    if (type == UiNotify::kValueChanged && name == QLatin1String("deng_light_slider")) {
        // Several slider positions share one level. The handle is moved to the position returned
        // for the level even when the level itself is unchanged, while the device is written only
        // on a real change. A negative level is ignored.
        const SliderLevel s = brightnessForPosition(panel.brightnessPosition());
        if (s.level < 0) return true;
        leaveSync(dev);
        panel.setBrightnessPosition(s.position);
        if (l.brightness == s.level) return true;  // moved within its level
        l.brightness = uint8_t(s.level);
        apply(dev, l);
        return true;
    }
    if (type == UiNotify::kValueChanged && name == QLatin1String("deng_speed_slider")) {
        // Works like the brightness slider, with the level going to l.speed.
        const SliderLevel s = speedForPosition(panel.speedPosition());
        if (s.level < 0) return true;
        leaveSync(dev);
        panel.setSpeedPosition(s.position);
        if (l.speed == s.level) return true;  // moved within its level
        l.speed = uint8_t(s.level);
        apply(dev, l);
        return true;
    }
    if ((type == UiNotify::kKillFocus || type == UiNotify::kReturn) &&
        (name == QLatin1String("deng_edit_R") || name == QLatin1String("deng_edit_G") ||
         name == QLatin1String("deng_edit_B"))) {
        // The last letter selects the component: "deng_edit_G" gives 1, which picks &l.green in
        // the table below. The edit is then rewritten with the text that matches the parsed value.
        const int component = name.endsWith('R') ? 0 : name.endsWith('G') ? 1 : 2;
        const ComponentValue v = componentFromText(panel.componentText(component).toStdString());
        panel.setComponentText(component, QString::fromStdString(v.shown));
        uint8_t* fields[] = {&l.red, &l.green, &l.blue};
        // Focus leaving an edit whose value was not changed changes nothing.
        if (*fields[component] == v.value) return true;
        *fields[component] = uint8_t(v.value);
        l.multiColor = 0;
        leaveSync(dev);
        apply(dev, l);
        panel.setMulticolourCheck(false);
        panel.setPaletteColour(rgbOf(l));
        return true;
    }
    if (type == UiNotify::kColorChanged && name == QLatin1String("deng_Color_Pallet")) {
        setRgb(l, panel.getPaletteColour());
        // Picking a single colour ends multicolour in the record; the check on the panel is
        // cleared to match after apply.
        l.multiColor = 0;
        leaveSync(dev);
        apply(dev, l);
        panel.showComponents(rgbOf(l));
        panel.setMulticolourCheck(false);
        panel.setLabelColour(rgbOf(l));
        return true;
    }
    if (type == UiNotify::kClick && numbered(name, "color_option_", n)) {
        // A swatch keeps the device in the lighting kept in step.
        const quint32 c = panel.getSwatchColour(n);
        setRgb(l, c);
        l.multiColor = 0;
        apply(dev, l);
        panel.showComponents(c);
        panel.setMulticolourCheck(false);
        panel.setPaletteColour(c);
        return true;
    }
    if (type == UiNotify::kSelectChanged && name == QLatin1String("deng_7color_check")) {
        // The state is read from the control itself while it exists, and from wParam only when the
        // notification has no sender.
        const bool f = msg.sender ? uiIsSelected(msg.sender) : msg.wParam != 0;
        leaveSync(dev);
        panel.setMulticolourCheck(f);
        panel.setMulticolourMark(f);
        l.multiColor = f ? 1 : 0;
        apply(dev, l);
        return true;
    }
    if (type == UiNotify::kSelectChanged &&
        (name == QLatin1String("deng_FXL_check") || name == QLatin1String("deng_FXR_check"))) {
        // The two direction checks form a pair, and the one being cleared is ignored. FXL stores
        // direction 1 and FXR stores 0.
        if (!msg.wParam) return true;
        const int d = name == QLatin1String("deng_FXL_check") ? 1 : 0;
        panel.setDirection(d);
        leaveSync(dev);
        l.direction = uint8_t(d);
        apply(dev, l);
        return true;
    }
    auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&dev);
    if (!kb) return true;
    if ((type == UiNotify::kClick || (type == UiNotify::kSelectChanged && msg.wParam)) &&
        numbered(name, "ZZCCcolor_option_", n)) {
        panel.selectZzccScheme(n);
        l.zzccMode = uint8_t(n);
        apply(dev, l);
        return true;
    }
    if (type == UiNotify::kItemSelect && name == QLatin1String("light_combo_custommodeSelect")) {
        const int g = panel.getCustomGroupItem();
        if (g < 0) return true;
        kb->selectCustomGroup(g);
        // The group is selected first so that the settings and the colours sent next belong to it.
        // The colours follow the settings, as in deviceActivated, and the preview is drawn last.
        // This write runs on the calling thread and does not pass through m_writer.
        writeDeviceSettings(*kb, m_screenWidth, m_screenHeight);
        kb->reloadCustomColours();
        kb->refreshLightingPreview();
        return true;
    }
    if (type == UiNotify::kClick &&
        (name == QLatin1String("custom_bright_color_btn") || name == QLatin1String("custom_off_color_btn"))) {
        // One call serves both buttons: true for the bright button, false for the off button.
        kb->fillCustomColours(name == QLatin1String("custom_bright_color_btn"));
        return true;
    }
    if (type == UiNotify::kClick && name == QLatin1String("deng_colordp_btn")) {
        openPicker(dev, panel);
        return true;
    }
    return true;
}

void CLightPanelHandlers::openPicker(CTalvaneUSBDevice& dev, CLightControlUI& panel)
{
    // The picker is modal but notifications can still arrive while it runs, so a second click on
    // the button must not open another one.
    if (m_pickerOpen || colourPickerOpen()) return;
    LightSetting l = dev.lightingRecord();
    ColourPick pick;
    // A label colour of 0 counts as not set, and the record's colour is used instead.
    pick.colour = panel.labelColour() ? panel.labelColour() : rgbOf(l);
    pick.multicolour = l.multiColor != 0;
    const bool mouse = dev.kind() == KIND_MOUSE || dev.kind() == KIND_MOUSE_RECEIVER;
    // Multicolour is not offered for a mouse in mode 3 or for a keyboard in mode 21, where keys
    // have their own colours.
    pick.allowMulticolour = !(mouse && l.mode == 3) && !(isKeyboard(dev) && l.mode == 21);
    m_pickerOpen = true;
    QWidget* owner = panel.window();
    bool ok = false;
    if (runPicker) {
        // The replacement runner is installed for this one call and the saved one is put back, so
        // that other users of the picker are not affected.
        auto& runner = colourPickerRunner();
        const auto saved = runner;
        runner = runPicker;
        ok = pickColour(owner, pick);
        runner = saved;
    } else {
        ok = pickColour(owner, pick);
    }
    m_pickerOpen = false;
    if (!ok) return;
    // The device may have changed while the picker was open: the choice is for the one it was
    // opened for, which is still the current one only if nothing else was chosen.
    if (current() != &dev) return;
    // Read again because the record may have changed while the picker was open. Only the colour
    // and multiColor are replaced, so a brightness changed meanwhile is kept.
    l = dev.lightingRecord();
    setRgb(l, pick.colour);
    l.multiColor = pick.multicolour ? 1 : 0;
    leaveSync(dev);
    apply(dev, l);
    panel.showLighting(dev.lightingRecord());
}

// ---- audio lighting (keyboards; the music effect reads it, nothing is written to the device)

void CLightPanelHandlers::storeAudio(CTalvaneUSBDevice& dev, CLightControlUI& panel, const AudioLightSetting& audio,
                                     bool show)
{
    // The device object and its profile both take the new values before the save and the preview,
    // which would otherwise work from the old ones. A device without a profile object skips the
    // profile step.
    dev.setLightPanelState(audio);
    if (CBasicProfiledata* profile = dev.profileDataObject()) profile->setAudioLightInfo(audio);
    dev.saveCurrentProfile();
    dev.refreshLightingPreview();
    if (show) panel.SetAudioLightInfo(audio);
}

bool CLightPanelHandlers::audioNotify(TNotifyUI& msg, CTalvaneUSBDevice& dev, CLightControlUI& panel)
{
    const QString& name = msg.senderName;
    const QString& type = msg.type;
    int n = 0;
    if ((type == UiNotify::kItemSelect && name == QLatin1String("light_combo_audiomodeSelect")) ||
        (type == UiNotify::kSelectChanged && name == QLatin1String("deng_7audiocolor_check"))) {
        // The panel is filled again only after a choice in the combo box; a toggled check already
        // shows its new state.
        storeAudio(dev, panel, panel.GetAudioLightInfo(true), type == UiNotify::kItemSelect);
        return true;
    }
    if (type == UiNotify::kSelectChanged &&
        (name == QLatin1String("audio_BkColor_check") || name == QLatin1String("audio_FgColor_check"))) {
        if (!msg.wParam) return true;
        storeAudio(dev, panel, panel.GetAudioLightInfo(false), true);
        return true;
    }
    // Writes the colour to the side being edited: foreground for colourType 1, otherwise
    // background. sevenColour is cleared only if the foreground really changes, so 0xFF102030 over
    // a stored 10 20 30 leaves it on. Background changes do not touch it.
    auto setSide = [](AudioLightSetting& a, quint32 c) {
        if (a.colourType == 1) {
            const bool changed = a.fgRed != uint8_t(c >> 16) || a.fgGreen != uint8_t(c >> 8) || a.fgBlue != uint8_t(c);
            a.fgRed = uint8_t(c >> 16);
            a.fgGreen = uint8_t(c >> 8);
            a.fgBlue = uint8_t(c);
            if (changed) a.sevenColour = 0;
        } else {
            a.bkRed = uint8_t(c >> 16);
            a.bkGreen = uint8_t(c >> 8);
            a.bkBlue = uint8_t(c);
        }
    };
    if (type == UiNotify::kColorChanged && name == QLatin1String("deng_audioColor_Pallet")) {
        const quint32 c = panel.audioPaletteColour();
        AudioLightSetting a = panel.GetAudioLightInfo(true);
        setSide(a, c);
        storeAudio(dev, panel, a, true);
        return true;
    }
    if ((type == UiNotify::kKillFocus || type == UiNotify::kReturn) &&
        (name == QLatin1String("deng_audioedit_R") || name == QLatin1String("deng_audioedit_G") ||
         name == QLatin1String("deng_audioedit_B"))) {
        const int component = name.endsWith('R') ? 0 : name.endsWith('G') ? 1 : 2;
        const int v = componentFromText(panel.componentText(component, true).toStdString()).value;
        AudioLightSetting a = panel.GetAudioLightInfo(false);
        const bool fg = a.colourType == 1;
        // The table points at the side being edited, so component 2 with colourType 1 writes
        // fgBlue and with another type bkBlue.
        uint8_t* fields[] = {fg ? &a.fgRed : &a.bkRed, fg ? &a.fgGreen : &a.bkGreen, fg ? &a.fgBlue : &a.bkBlue};
        *fields[component] = uint8_t(v);
        if (fg) a.sevenColour = 0;
        storeAudio(dev, panel, a, true);
        return true;
    }
    if (type == UiNotify::kClick && numbered(name, "audiocolor_option_", n)) {
        QWidget* swatch = panel.part(name);
        const quint32 c = swatch ? uiBkColor(swatch) : 0;
        AudioLightSetting a = panel.GetAudioLightInfo(true);
        setSide(a, c);
        // A click on a swatch is a deliberate choice of one colour, so sevenColour is cleared even
        // when the colour equals the stored one, a case setSide leaves alone.
        if (a.colourType == 1) a.sevenColour = 0;
        storeAudio(dev, panel, a, true);
        debugOut(name.toStdString() + " GetLightAudioColor");
        return true;
    }
    // Not an audio control: handleNotify passes the notification on to lightNotify.
    return false;
}
