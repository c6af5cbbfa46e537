/*
 * Fills the language selector and reports a newly chosen index through a callback, using the
 * stored index to tell a real change from a repeated one.
 */
#include "ui/setwnd.h"

#include <QVBoxLayout>

#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

CSetWndUI::CSetWndUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CSetWndUI::setLanguages(const QVector<LanguageEntry>& list, int current)
{
    auto* combo = findChild<QWidget*>(QStringLiteral("Language_combox_info1"));
    // Set before the combo changes, so a selection notice for `current` is dropped by Notify.
    m_index = current;
    if (!combo) return;
    uiRemoveAllItems(combo);
    for (const LanguageEntry& e : list) uiAddItemText(combo, e.text, e.name);
    uiSelectItem(combo, current >= 0 && current < list.size() ? current : -1, false);
}

void CSetWndUI::Notify(TNotifyUI& msg)
{
    if (msg.type != UiNotify::kItemSelect || msg.senderName != "Language_combox_info1") return;
    const int index = static_cast<int>(msg.wParam);
    if (index < 0 || index == m_index) return;
    // Stored before the callback, so languageIndex() already gives the new choice inside it.
    m_index = index;
    if (onLanguageChosen) onLanguageChosen(index);
}
