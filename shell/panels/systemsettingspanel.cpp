/*
 * Turns page notifications into changes of the current device's settings. handleNotify matches the
 * sender's name, takes the number from its end and passes setting, stage and value to change,
 * which stores the setting, commits it and reports a failed commit through the panel window.
 * Colours reach change by way of pickStageColour, typed resolutions by way of the mouse's step
 * conversion, and a slider in motion updates just its edit box. The device is looked up anew for
 * each notification, so no pointer to it is kept between calls.
 */
#include "shell/panels/systemsettingspanel.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "devicelink/devicelink.h"
#include "devices/devicesettings.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "platform/desktopsettings.h"
#include "shell/devicemanager.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/colorselectwnd.h"
#include "shell/panels/devicetransfer.h"
#include "shell/panels/panelwindow.h"
#include "ui/uicontrols.h"

namespace {
// "prefix" + decimal number.
bool numbered(const QString& name, const char* prefix, int& n)
{
    // "DPI_slider_3" with the prefix "DPI_slider_" gives n = 3. The bare prefix leaves nothing to
    // convert: toInt fails and sets n to 0, so n counts only after a true result.
    const QLatin1String p(prefix);
    if (!name.startsWith(p)) return false;
    bool ok = false;
    n = name.mid(p.size()).toInt(&ok);
    return ok && n >= 0;
}

// Falls back on wParam when the sending control is gone; nonzero then means selected.
bool selected(const TNotifyUI& msg)
{
    return msg.sender ? uiIsSelected(msg.sender) : msg.wParam != 0;
}
}  // namespace

CSystemSettingsPanel::CSystemSettingsPanel(CDeviceManager& manager, IPanelWindow& window,
                                           const CDeviceTransfer* transfer, QObject* parent)
    : QObject(parent), m_manager(manager), m_window(window), m_transfer(transfer)
{
    // Program and arguments stay separate up to the new process, which is detached and so outlives
    // this one.
    launch = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    findProgram = [](const QString& program) { return QStandardPaths::findExecutable(program); };
}

// True means that the name belongs to this panel, even if nothing was changed; false leaves the
// notification to other handlers.
bool CSystemSettingsPanel::handleNotify(TNotifyUI& msg)
{
    const QString& name = msg.senderName;
    int n = 0;
    if (msg.type == UiNotify::kClick) {
        if (numbered(name, "windowdeviceset_", n)) {
            // Without a current device, or with a number other than 0 and 1, the click is consumed
            // and nothing opens. The message appears just when openDesktopSettings was tried and
            // returned false.
            if (m_manager.currentDevice() && (n == 0 || n == 1) && !openDesktopSettings(n))
                m_window.ask(QStringLiteral("desktop_settings_missing_text"), 0);
            return true;
        }
        if (numbered(name, "DPI_color_option_", n)) {
            pickStageColour(n);
            return true;
        }
        if (name == QLatin1String("reset_repeat_btn")) {
            change(int(DeviceSetting::RepeatReset), -1, 1);
            return true;
        }
        return false;
    }
    if (msg.type == UiNotify::kSelectChanged) {
        // Enabling names the stage and passes 1 or 0; selecting passes the stage number as the
        // value, with -1 in the stage's place. DPI_enable_check_2 switched on becomes stage 2,
        // value 1, while DPI_select_check_2 becomes stage -1, value 2. A numbered choice that is
        // switched off is consumed without a change, since the one switched on carries the new
        // value.
        if (numbered(name, "DPI_enable_check_", n))
            change(int(DeviceSetting::StageEnable), n, selected(msg) ? 1 : 0);
        else if (numbered(name, "DPI_select_check_", n))
            selected(msg) ? change(int(DeviceSetting::StageSelect), -1, n) : void();
        else if (numbered(name, "polling_rate_option_", n))
            selected(msg) ? change(int(DeviceSetting::ReportRate), -1, n) : void();
        else if (numbered(name, "repeat_delay_check_", n))
            selected(msg) ? change(int(DeviceSetting::RepeatDelay), -1, n) : void();
        else if (name == QLatin1String("winlockflag_option"))
            change(int(DeviceSetting::WinLock), -1, selected(msg));
        else if (name == QLatin1String("wflag_option"))
            change(int(DeviceSetting::WFlag), -1, selected(msg));
        else if (name == QLatin1String("6flag_option"))
            change(int(DeviceSetting::SixKey), -1, selected(msg));
        else if (name == QLatin1String("pointer_precision_check"))
            change(int(DeviceSetting::PointerPrecision), -1, selected(msg));
        else if (name == QLatin1String("scrolls_page_check"))
            change(int(DeviceSetting::ScrollPage), -1, selected(msg));
        else if (numbered(name, "mouse_device_seting_option_", n)) {
            // Switches a tab on the mouse's page and changes no setting. The cast gives null for
            // another kind of device or none, and the option is still consumed.
            auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(m_manager.currentDevice());
            if (mouse && selected(msg))
                if (CDevicePage* page = m_manager.pageOf(mouse)) page->selectTab("mouse_device_seting_switch", n);
        } else
            return false;
        return true;
    }
    if (msg.type == UiNotify::kValueChanged) {
        const long value = long(msg.wParam);
        if (numbered(name, "DPI_slider_", n) || numbered(name, "morvel_DPI_slider_", n))
            change(int(DeviceSetting::StageStep), n, value);
        else if (name == QLatin1String("repeat_rate_slider"))
            change(int(DeviceSetting::RepeatRate), -1, value);
        else if (name == QLatin1String("pointer_speed_slider"))
            change(int(DeviceSetting::PointerSpeed), -1, value);
        else if (name == QLatin1String("scroll_speed_slider"))
            change(int(DeviceSetting::ScrollSpeed), -1, value);
        else if (name == QLatin1String("double_click_slider"))
            change(int(DeviceSetting::DoubleClick), -1, value);
        else
            return false;
        return true;
    }
    if (msg.type == UiNotify::kMoveValueChanged) {
        // While the slider moves its edit box follows; the stage changes when it is let go.
        if (numbered(name, "DPI_slider_", n) || numbered(name, "morvel_DPI_slider_", n)) {
            showEditFromSlider(n, int(msg.wParam));
            return true;
        }
        return false;
    }
    if (msg.type == UiNotify::kKillFocus) {
        if (numbered(name, "DPI_edit_", n) || numbered(name, "morvel_DPI_edit_", n)) {
            auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(m_manager.currentDevice());
            // Without a mouse or an edit box there is no text to convert, but the notification is
            // still this panel's.
            if (!mouse || !msg.sender) return true;
            // A finished edit sets the stage as the slider does, through the mouse's step rules.
            const int step = mouse->resolution().resolutionTextToStep(uiText(msg.sender).toStdString());
            change(int(DeviceSetting::StageStep), n, step);
            mouse->showStages();  // the box shows the resolution the step stands for
            return true;
        }
        return false;
    }
    return false;
}

// Preview for a slider in motion: the step is converted to a resolution and written into the edit
// box by name, while the stage itself stays as it was. The stage number was parsed from a control
// name, so it is held to the mouse's range first.
void CSystemSettingsPanel::showEditFromSlider(int stage, int step)
{
    auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(m_manager.currentDevice());
    CDevicePage* page = mouse ? m_manager.pageOf(mouse) : nullptr;
    if (!page || stage < 0 || stage >= kMouseStageCount) return;
    page->setText("DPI_edit_" + std::to_string(stage), std::to_string(mouse->stepToResolution(step)));
}

// While a transfer is busy the change is dropped, not queued. A result of zero or less ends the
// method before anything is committed.
void CSystemSettingsPanel::change(int setting, int stage, long value)
{
    CTalvaneUSBDevice* device = m_manager.currentDevice();
    if (!device || (m_transfer && m_transfer->busy())) return;
    const int result = changeDeviceSetting(*device, DeviceSetting(setting), stage, value);
    if (result <= 0) {
        // Not this device's setting, or a value it cannot take: the page goes back to its values.
        if (result == SETTING_BAD_VALUE) device->loadProfileToPage();
        return;
    }
    if (DeviceSetting(setting) == DeviceSetting::RepeatDelay)
        if (CDevicePage* page = m_manager.pageOf(device)) page->showRepeatDelay(int(value));
    const QSize screen = m_window.screenSize();
    // The positive result is handed on to the commit. LINK_OK ends quietly, the two link failures
    // below share one message, and another code is shown to the user as a number.
    const int written = commitDeviceSetting(*device, result, screen.width(), screen.height());
    if (written == LINK_OK) return;
    if (written == LINK_NO_REPLY || written == LINK_WRITE_FAILED) {
        m_window.ask(QStringLiteral("message_text_7"), 0);
        return;
    }
    QString text = m_window.text(QStringLiteral("message_text_16"));
    // The code replaces %d in the translated text, or follows it after a space when there is no
    // %d: 12 turns "a %d b" into "a 12 b" and "a b" into "a b 12".
    const qsizetype at = text.indexOf(QLatin1String("%d"));
    if (at >= 0)
        text.replace(at, 2, QString::number(written));
    else
        text += QLatin1Char(' ') + QString::number(written);
    m_window.tell(text);
}

void CSystemSettingsPanel::pickStageColour(int stage)
{
    auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(m_manager.currentDevice());
    if (!mouse || stage < 0 || stage >= kMouseStageCount) return;
    const DpiStage current = mouse->stages()[size_t(stage)];
    // The lighting's colour picker; a stage has one colour, never the multicoloured choice.
    ColourPick pick;
    // Packs the stage's colour under an opaque top byte: red 0x12, green 0x34 and blue 0x56 give
    // 0xFF123456. The casts widen red and green before they are shifted.
    pick.colour = 0xFF000000u | (quint32(current.red) << 16) | (quint32(current.green) << 8) | current.blue;
    pick.allowMulticolour = false;
    CDevicePage* page = m_manager.pageOf(mouse);
    if (!::pickColour(page ? page->root() : nullptr, pick)) return;
    // The picker is modal: another device may have become the current one meanwhile.
    if (m_manager.currentDevice() != mouse) return;
    // Takes the top byte off again, so 0xFF123456 goes on as 0x123456. change looks up the current
    // device by itself, which is why the mouse had to be compared with it first.
    change(int(DeviceSetting::StageColour), stage, long(pick.colour & 0xFFFFFF));
}

// Walks the desktop's candidates in order and starts the first one found on PATH. Later ones are
// tried only when the earlier ones are absent: a program that is found but does not start ends the
// search with false.
bool CSystemSettingsPanel::openDesktopSettings(int which)
{
    const auto programs = desktopSettingsPrograms(which, qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString());
    for (const DesktopSettingsProgram& p : programs) {
        const QString path = findProgram ? findProgram(QString::fromStdString(p.program)) : QString();
        if (path.isEmpty()) continue;
        QStringList arguments;
        for (const std::string& a : p.arguments) arguments << QString::fromStdString(a);
        return launch && launch(path, arguments);
    }
    return false;
}
