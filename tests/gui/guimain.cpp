// GoogleTest entry for the widget tests: one QApplication (offscreen under CTest) for all of them,
// the skin of the source tree, and the program's own controls registered.
#include <gtest/gtest.h>

#include <QApplication>

#include "controls/registercontrols.h"
#include "ui/resourcemanager.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CResourceManager::GetInstance().SetResourcePath(QStringLiteral(KESTRUNE_SOURCE_DIR "/skin"));
    app.setStyleSheet(CResourceManager::GetInstance().StyleSheet());
    registerKestruneControls();
    return RUN_ALL_TESTS();
}
