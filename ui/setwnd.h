#pragma once
// The settings panel embedded in the main window (control "SetWndUIItem", class "SetWnd"): the
// language selector and the program's general settings. It sees every notification of the main
// window; the main window passes them on after its own handling.
#include <QVector>
#include <QWidget>
#include <functional>

#include "ui/languagesettings.h"
#include "ui/notify.h"

class CSetWndUI : public QWidget, public INotifyUI {
    Q_OBJECT
public:
    explicit CSetWndUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("SetWnd"); }

    // Fills "Language_combox_info1" with the languages' names and selects `current`.
    void setLanguages(const QVector<LanguageEntry>& list, int current);
    int languageIndex() const { return m_index; }

    // Called with the chosen index when the user picks another language (the main window then
    // applies it: its language-changed message).
    std::function<void(int)> onLanguageChosen;

    void Notify(TNotifyUI& msg) override;

    // A message another program addressed to the settings window, passed on unchanged by the main
    // window while the panel is open (the update checker's requests arrive this way).
    void relayMessage(qint64 wParam, qint64 lParam) { emit relayReceived(wParam, lParam); }

signals:
    void relayReceived(qint64 wParam, qint64 lParam);

private:
    QWidget* m_content = nullptr;
    int m_index = -1;
};
