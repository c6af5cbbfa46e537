/*
 * Carries the headset panel's notifications to the device's audio control and brings the result
 * back to the page. handleNotify recognises a control by its name, calls the matching audio method
 * and then, unless the branch clears refresh, has the headset refresh the whole page. Saving a
 * curve runs the other way and reads bands and name from the panel. The panel may be absent, in
 * which case the audio calls still go ahead and the panel updates are skipped.
 */
#include "shell/panels/voice6533control.h"

#include <QAbstractSlider>
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>

#include "headset/de6533device.h"
#include "ui/controlfactory.h"
#include "ui/uicontrols.h"

namespace {
constexpr const char* kBandPrefix = "6533_eq_hz_slider_";
constexpr const char* kEqOptionPrefix = "6533_eq_option_";

// "prefix" followed by a decimal number within [low, high]; -1 otherwise.
int numberAfter(const QString& name, const char* prefix, int low, int high)
{
    // With the limits 0 and 9, "6533_eq_hz_slider_9" gives 9 and "6533_eq_hz_slider_12" gives -1.
    // The callers use a low limit of 0, so -1 cannot be mistaken for a match.
    const QString p = QString::fromLatin1(prefix);
    if (!name.startsWith(p)) return -1;
    bool ok = false;
    const int n = name.mid(p.size()).toInt(&ok);
    return ok && n >= low && n <= high ? n : -1;
}

bool selected(const TNotifyUI& msg)
{
    return msg.sender ? uiIsSelected(msg.sender) : msg.wParam != 0;
}

// The value a slider notification carries (the slider itself when it is there).
int sliderValueOf(const TNotifyUI& msg)
{
    // The cast also gives null for a missing sender or one that is not a slider, and wParam is
    // used then.
    if (auto* s = qobject_cast<QAbstractSlider*>(msg.sender.data())) return s->value();
    return int(msg.wParam);
}

// Null when there is no page or no panel in it; handleNotify tests for this before each use.
CVoice6533ControlUI* panelIn(QWidget* page)
{
    return page ? page->findChild<CVoice6533ControlUI*>(QStringLiteral("Voice6533ControlItem")) : nullptr;
}
}  // namespace

CVoice6533ControlUI::CVoice6533ControlUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Registers the control under two names and skips a name already taken, so repeated calls change
// nothing.
void CVoice6533ControlUI::Register()
{
    CControlFactory& factory = CControlFactory::GetInstance();
    if (!factory.IsRegistered(ClassName())) factory.RegistControl(ClassName(), [] { return new CVoice6533ControlUI; });
    if (!factory.IsRegistered(QStringLiteral("CVoice6533ControlUI")))
        factory.RegistControl(QStringLiteral("CVoice6533ControlUI"), [] { return new CVoice6533ControlUI; });
}

QWidget* CVoice6533ControlUI::control(const QString& name) const
{
    return findChild<QWidget*>(name);
}

// Returns -1 when there is no such slider. The save branch therefore looks for the control first,
// or a missing band would be stored as -1.
int CVoice6533ControlUI::sliderValue(const QString& name) const
{
    auto* s = qobject_cast<QAbstractSlider*>(control(name));
    return s ? s->value() : -1;
}

int CVoice6533ControlUI::comboCount() const
{
    QWidget* combo = control(QStringLiteral("custom_eq_name_combo"));
    return combo ? uiItemCount(combo) : 0;
}

// -1 stands for a missing combo box.
int CVoice6533ControlUI::comboSelection() const
{
    QWidget* combo = control(QStringLiteral("custom_eq_name_combo"));
    return combo ? uiCurSel(combo) : -1;
}

QString CVoice6533ControlUI::curveNameText() const
{
    QWidget* edit = control(QStringLiteral("custom_eq_name_edit"));
    return edit ? uiText(edit).trimmed() : QString();
}

// Gives each band slider a spoken description made of its frequency label and value, ending for a
// value of 3 in "3 dB". The text does not follow the slider by itself, so it is renewed on show
// and after each handled change.
void CVoice6533ControlUI::describeBands()
{
    for (int i = 0; i < 10; ++i) {
        QWidget* s = control(QString::fromLatin1(kBandPrefix) + QString::number(i));
        if (!s) continue;
        const int value = sliderValue(s->objectName());
        s->setAccessibleDescription(
            QStringLiteral("%1 %2 dB").arg(QString::fromLatin1(kEqBandFrequencies[i])).arg(value));
    }
}

void CVoice6533ControlUI::showEvent(QShowEvent* event)
{
    // The constructor creates just the empty layout, so the sliders are described when the panel
    // is shown.
    QWidget::showEvent(event);
    describeBands();
}

bool CVoice6533ControlUI::handleNotify(TNotifyUI& msg, CTalvaneDE6533Device& headset, QWidget* page,
                                       const std::function<int(const QString&, int)>& ask)
{
    CDe6533AudioControl& audio = headset.audio();
    CVoice6533ControlUI* panel = panelIn(page);
    const QString& name = msg.senderName;
    bool refresh = true;  // push the whole state back into the panels afterwards

    if (msg.type == UiNotify::kSelectChanged && name == QLatin1String("6533_MicIn_option")) {
        audio.setMicrophoneOn(selected(msg));
    } else if (msg.type == UiNotify::kSelectChanged && name == QLatin1String("6533_MicMoniter_option")) {
        audio.setMonitoringOn(selected(msg));
    } else if (msg.type == UiNotify::kValueChanged && name == QLatin1String("6533_MicIn_slider")) {
        audio.setMicrophoneLevel(sliderValueOf(msg));
    } else if (msg.type == UiNotify::kValueChanged && name == QLatin1String("6533_MicMoniter_slider")) {
        audio.setMonitoringLevel(sliderValueOf(msg));
    } else if (msg.type == UiNotify::kSelectChanged && numberAfter(name, kEqOptionPrefix, 0, 1000) >= 0) {
        // The option being switched off is consumed here; the one switched on brings the new type.
        if (!selected(msg)) return true;
        audio.applyEqType(numberAfter(name, kEqOptionPrefix, 0, 1000));
    } else if (msg.type == UiNotify::kValueChanged && numberAfter(name, kBandPrefix, 0, 9) >= 0) {
        // Only what the move changes is shown: a name being typed for a new curve stays.
        const bool wasCustom = audio.block().eqType == kEqTypeCustom;
        // The type in use was read before this call, because the code below has to know whether
        // the panel was already showing the custom type.
        audio.moveBand(numberAfter(name, kBandPrefix, 0, 9), sliderValueOf(msg));
        refresh = false;
        if (!wasCustom && panel) {
            // Leaves the custom option as the one selected, then clears the saved curve's
            // selection and name, since the moved bands no longer stand for that curve.
            for (int n = 1; n <= kEqTypeCustom; ++n)
                if (QWidget* o = panel->control(QString::fromLatin1(kEqOptionPrefix) + QString::number(n)))
                    uiSetSelected(o, n == kEqTypeCustom, false);
            if (QWidget* combo = panel->control(QStringLiteral("custom_eq_name_combo"))) uiSelectItem(combo, -1, false);
            if (QWidget* edit = panel->control(QStringLiteral("custom_eq_name_edit"))) uiSetText(edit, QString());
            if (QWidget* custom = panel->control(QStringLiteral("custom_eq_option_layout"))) custom->setEnabled(true);
        }
    } else if (msg.type == UiNotify::kItemSelect && name == QLatin1String("custom_eq_name_combo")) {
        const int index = msg.sender ? uiCurSel(msg.sender) : int(msg.wParam);
        audio.applyCustomCurve(index);
    } else if (msg.type == UiNotify::kClick && name == QLatin1String("hs_EQ_btn_save")) {
        // The curve takes what the sliders show (a band the panel lacks keeps the value in use).
        EqBands bands = audio.bands();
        // Without a panel the loop does not run and the bands in use are saved as they are, under
        // an empty name.
        for (int i = 0; panel && i < kEqBandCount; ++i) {
            const QString band = QString::fromLatin1(kBandPrefix) + QString::number(i);
            if (panel->control(band)) bands[size_t(i)] = panel->sliderValue(band);
        }
        const std::string curveName = panel ? panel->curveNameText().toStdString() : std::string();
        // A duplicate name brings up a message and skips the refresh, so the typed name and the
        // slider positions stay for another try.
        if (audio.saveCustomCurve(curveName, bands) == SaveCurveResult::Duplicate) {
            if (ask) ask(QStringLiteral("message_text_5"), 0);
            refresh = false;
        }
    } else if (msg.type == UiNotify::kClick && name == QLatin1String("hs_EQ_btn_delete")) {
        audio.deleteSelectedCurve();
    } else {
        return false;
    }
    // Refreshing comes before describeBands, so the descriptions are built from the values the
    // sliders end up with.
    if (refresh) headset.refreshPage();
    if (panel) panel->describeBands();
    return true;
}
