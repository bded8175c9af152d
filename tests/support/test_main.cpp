#include <gtest/gtest.h>
#include <QApplication>
#include <QtGlobal>

#include "app/quorvel_application.h"

// The interface tests run with the application's own application object on
// the offscreen platform, so widgets, fonts and images work without a display.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    qpos::QuorvelApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
