#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QtGlobal>

#include "support/database_template.h"

// The core and domain test executables run with a GUI application object
// (no widgets) on the offscreen platform, so fonts, images and windows work
// without a display.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    // New databases start as copies of one initialised file (not when only listing the tests).
    if (!GTEST_FLAG_GET(list_tests)) qpos::test::useSharedDatabaseTemplate();
    return RUN_ALL_TESTS();
}
