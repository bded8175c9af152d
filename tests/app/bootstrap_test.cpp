#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "app/bootstrap.h"
#include "app/app_services.h"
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
