#pragma once
// What a window test or bench needs before it builds the main window: the skin of the source tree
// in English, its style sheet, and the program's controls registered.
#include <QApplication>

#include "controls/registercontrols.h"
#include "shell/deviceoption.h"
#include "shell/panels/deviceprofileui.h"
#include "ui/resourcemanager.h"

inline void loadSourceSkinAndControls(QApplication& app)
{
    CResourceManager::GetInstance().SetResourcePath(QStringLiteral(KESTRUNE_SOURCE_DIR "/skin"));
    CResourceManager::GetInstance().LoadLanguage(QStringLiteral("lan_en.xml"));
    app.setStyleSheet(CResourceManager::GetInstance().StyleSheet());
    registerKestruneControls();
    CDeviceOptionUI::Register();
    CDeviceProfileUI::Register();
}
