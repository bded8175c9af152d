#include <QApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "app/quorvel_application.h"

// Every test executable runs with an application object on the offscreen
// platform, so widget tests, fonts and images work without a display.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    qpos::QuorvelApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
