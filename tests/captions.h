#pragma once
// The buttons under a widget whose caption is wider than the button (a caption that does not fit
// is cut off at both ends), or that reach out of the area their parent shows. Key caps fit their
// labels themselves and are left out of the first check.
#include <QAbstractButton>
#include <QStringList>

#include "controls/devicekeybutton.h"
#include "ui/resourcemanager.h"

inline QStringList clippedCaptions(const QWidget* root)
{
    QStringList out;
    for (auto* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        if (!b->parentWidget()->rect().contains(b->geometry()))
            out << QStringLiteral("%1 (%2): reaches out of its parent").arg(b->objectName(), b->text());
        if (b->text().isEmpty() || qobject_cast<CDeviceKeyButtonUI*>(b)) continue;
        if (b->sizeHint().width() > b->width() + 1)
            out << QStringLiteral("%1 (%2): needs %3 px, has %4")
                       .arg(b->objectName(), b->text())
                       .arg(b->sizeHint().width())
                       .arg(b->width());
    }
    return out;
}

// Runs check once in English and once in Chinese (the longer captions), and leaves English on.
template <typename Check>
void inEveryLanguage(Check check)
{
    auto& rm = CResourceManager::GetInstance();
    for (const char* file : {"lan_cn.xml", "lan_en.xml"}) {
        rm.LoadLanguage(QString::fromLatin1(file));
        rm.ReloadText();
        check(QString::fromLatin1(file));
    }
}
