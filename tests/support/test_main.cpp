#include <gtest/gtest.h>
#include <QApplication>
#include <QtGlobal>

#include "app/quorvel_application.h"
#include "support/database_template.h"
#include "utils/credentials.h"

// The interface tests run with the application's own application object on
// the offscreen platform, so widgets, fonts and images work without a display.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    qpos::QuorvelApplication app(argc, argv);
    // New databases start as copies of one initialised file (not when only listing the tests).
    if (!GTEST_FLAG_GET(list_tests)) qpos::test::useSharedDatabaseTemplate();
    // The application objects these tests start write cheap credentials;
    // the tests of the derivation's cost name their count themselves.
    qpos::CredentialHasher::setApplicationIterations(2);
    return RUN_ALL_TESTS();
}
