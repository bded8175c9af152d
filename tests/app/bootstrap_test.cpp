#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "app/bootstrap.h"
#include "app/app_services.h"
#include "app/navigator.h"
#include "app/quorvel_pos_app.h"
#include <QTest>
#include "local_db/app_database.h"
#include "support/temp_app_data.h"

using namespace qpos;

TEST(BootstrapTest, EmptyFolderStartsWithDatabaseAndWindow) {
    test::TempAppData appData;
    StartupResult started = bootstrap();
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(started.window);
    EXPECT_EQ(started.window->objectName(), QStringLiteral("quorvelPosApp"));
    EXPECT_TRUE(QFile::exists(QDir(appData.appDataFolder()).filePath(QStringLiteral("databases/quorvel_pos_mobile.db"))));
    EXPECT_EQ(started.database->instance().userVersion(), 39);
    EXPECT_FALSE(QFile::exists(appData.crashLogPath()));
}

TEST(BootstrapTest, UnopenableDatabaseLeavesEmptyWindowAndOneZoneRecord) {
    test::TempAppData appData;
    QDir().mkpath(QDir(appData.appDataFolder()).filePath(QStringLiteral("databases/quorvel_pos_mobile.db")));
    StartupResult started = bootstrap();
    EXPECT_FALSE(started.ok());
    ASSERT_TRUE(started.window);
    EXPECT_EQ(started.window->objectName(), QStringLiteral("emptyFrame"));
    EXPECT_TRUE(started.window->findChildren<QWidget*>().isEmpty());

    QFile log(appData.crashLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("] source=zone route=")), 1);
    EXPECT_TRUE(text.startsWith(QLatin1Char('[')));
    EXPECT_TRUE(text.contains(QStringLiteral("\nlibrary=-\ncontext=-\nerror=")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n")));
}

TEST(BootstrapTest, SplashHandsOverToTheLoginScreenWhenNobodyIsSignedIn) {
    test::TempAppData appData;
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", "first-start-secret");
    StartupResult started = bootstrap();
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    ASSERT_TRUE(started.ok());
    auto* app = qobject_cast<QuorvelPosApp*>(started.window.get());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->navigator()->currentRoute(), QStringLiteral("/"));
    QTRY_COMPARE_WITH_TIMEOUT(app->navigator()->currentRoute(), QStringLiteral("/login"), 5000);
    EXPECT_NE(app->findChild<QWidget*>(QStringLiteral("loginButton")), nullptr);
    EXPECT_EQ(app->findChild<QWidget*>(QStringLiteral("initialAdminPasswordDialog")), nullptr);
}
