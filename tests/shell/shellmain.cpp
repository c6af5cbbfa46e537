// Entry of the window tests: one QApplication (offscreen under CTest), the skin of the source tree
// and the program's controls registered.
#include <gtest/gtest.h>

#include <QApplication>

#include "controls/registercontrols.h"
#include "ui/resourcemanager.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    auto& resources = CResourceManager::GetInstance();
    resources.SetResourcePath(QStringLiteral(KESTRUNE_SOURCE_DIR "/skin"));
    resources.LoadResourceList();
    app.setStyleSheet(resources.StyleSheet());
    registerKestruneControls();
    return RUN_ALL_TESTS();
}
