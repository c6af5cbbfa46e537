#pragma once
// The headset page's voice-changer panel ("MagicControlItem"): the switch and the four voices.
// Like the voice panel it only shows values; changes go to the headset object.
#include <QWidget>

#include "ui/notify.h"

class CTalvaneDE6533Device;

class CMagicControlUI : public QWidget {
    Q_OBJECT
public:
    explicit CMagicControlUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("MagicControl"); }
    static void Register();

    // "magic_enable_option" and "magic_option_1".."magic_option_4". True when it was one of these.
    static bool handleNotify(TNotifyUI& msg, CTalvaneDE6533Device& headset);
};
