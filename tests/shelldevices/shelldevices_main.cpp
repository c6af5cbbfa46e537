// Entry of the device-side window tests: one QApplication (offscreen under CTest), the skin of the
// source tree, the program's controls registered and a private user data folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "tests/shelldevices/offscreenskin.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    loadSourceSkinAndControls(app);
    return RUN_ALL_TESTS();
}
