// Entry of the device-side window tests: one QApplication (offscreen under CTest), the skin of the
// source tree, the program's controls registered and a private user data folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "controls/registercontrols.h"
#include "shell/deviceoption.h"
#include "shell/panels/deviceprofileui.h"
#include "ui/resourcemanager.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CResourceManager::GetInstance().SetResourcePath(QStringLiteral(KESTRUNE_SOURCE_DIR "/skin"));
    CResourceManager::GetInstance().LoadLanguage(QStringLiteral("lan_en.xml"));
    app.setStyleSheet(CResourceManager::GetInstance().StyleSheet());
    registerKestruneControls();
    CDeviceOptionUI::Register();
    CDeviceProfileUI::Register();
    return RUN_ALL_TESTS();
}
