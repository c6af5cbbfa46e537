/*
 * Lays out the headset's voice-changer panel and turns its option notifications into calls on the
 * headset's audio object. handleNotify is static and keeps no state: it changes the headset, then
 * has refreshPage show the result.
 */
#include "shell/panels/magiccontrol.h"

#include <QBoxLayout>

#include "headset/de6533device.h"
#include "ui/controlfactory.h"
#include "ui/uicontrols.h"

CMagicControlUI::CMagicControlUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CMagicControlUI::Register()
{
    CControlFactory& factory = CControlFactory::GetInstance();
    // Registered under two names; the checks let Register run more than once.
    if (!factory.IsRegistered(ClassName())) factory.RegistControl(ClassName(), [] { return new CMagicControlUI; });
    if (!factory.IsRegistered(QStringLiteral("CMagicControlUI")))
        factory.RegistControl(QStringLiteral("CMagicControlUI"), [] { return new CMagicControlUI; });
}

bool CMagicControlUI::handleNotify(TNotifyUI& msg, CTalvaneDE6533Device& headset)
{
    if (msg.type != UiNotify::kSelectChanged) return false;
    const bool on = msg.sender ? uiIsSelected(msg.sender) : msg.wParam != 0;
    const QString& name = msg.senderName;
    if (name == QLatin1String("magic_enable_option")) {
        headset.audio().setVoiceChangerOn(on);
    } else if (name.startsWith(QLatin1String("magic_option_"))) {
        bool ok = false;
        // The prefix is 13 characters long, so "magic_option_3" gives 3; "magic_option_5" or a
        // non-number is left unhandled.
        const int voice = name.mid(13).toInt(&ok);
        if (!ok || voice < 1 || voice > 4) return false;
        if (!on) return true;  // the option that lost the selection
        headset.audio().selectVoice(voice);
    } else {
        return false;
    }
    headset.refreshPage();
    return true;
}
