/*
 * Runs the real start-up sequence, mostly through startWith(), on temporary data folders and
 * checks what comes back in StartupResult. Failures are forced with a hook that throws at a chosen
 * step, or by a database file prepared beforehand. A step that stops the start puts a message box
 * in the window slot, while a failed first load is only logged. The crash log is read back as
 * evidence. Where a test starts the application, the temporary folder is declared before the
 * result, so the result is destroyed first, while its folder still exists.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>

#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/shell/navigator.h"
#include "support/event_loop.h"
#include "support/fake_access_context.h"
#include "support/temp_app_data.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

namespace {

// A log that cannot be opened reads as an empty string, so a missing record shows up as a count of
// 0 in the caller's check.
QString readLog(const test::TempAppData& appData) {
    QFile log(appData.crashLogPath());
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll());
}

// Starts with the built-in administrator's password set, so no first-run dialog opens.
StartupResult startWith(const StartupHooks& hooks = {}) {
    // The variable is set only around this one call; left in place, it would also reach a later
    // bootstrap() in the same process that does not go through here.
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", "first-start-secret");
    StartupResult started = bootstrap(hooks);
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    return started;
}

// The step is captured by value because the returned hook runs after this function's parameter is
// gone. Steps other than the chosen one pass through untouched.
StartupHooks failAt(StartupStep failing) {
    return {[failing](StartupStep step) {
        if (step == failing) throw AppError::plain(QStringLiteral("injected failure"));
    }};
}

}  // namespace

TEST(BootstrapTest, EmptyFolderStartsWithDatabaseAndWindow) {
    test::TempAppData appData;
    StartupResult started = bootstrap();
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(started.window);
    EXPECT_EQ(started.window->objectName(), QStringLiteral("quorvelPosApp"));
    EXPECT_FALSE(started.failedStep.has_value());
    EXPECT_TRUE(
        QFile::exists(QDir(appData.appDataFolder()).filePath(QStringLiteral("databases/quorvel_pos_mobile.db"))));
    // A fresh file ends at user version 39, so raising the schema version means changing this
    // number too. The 41 used for the newer file further down has to stay above it.
    EXPECT_EQ(started.database->instance().userVersion(), 39);
    EXPECT_FALSE(QFile::exists(appData.crashLogPath()));
}

// A step that stops start-up leaves no half-built window: a message box says
// which step failed, with the error and the crash log's place, and the crash
// log holds one record with the source "zone".
TEST(BootstrapTest, AFailedStartShowsWhatFailedAndWhereTheCrashLogIs) {
    // The step that throws and the step the result must name are separate fields, though they are
    // equal in each row here. The loop dereferences injected without a check, so a row must set
    // it.
    struct Case {
        const char* name;
        std::optional<StartupStep> injected;
        StartupStep reported;
        const char* error;
    };
    // These steps end the start when they throw. The first loads, which do not, have their own
    // test below, and OpenDatabase is reached there through a locked file.
    const Case cases[] = {
        {"SQLite", StartupStep::LoadSqlite, StartupStep::LoadSqlite, "injected failure"},
        {"services", StartupStep::BuildServices, StartupStep::BuildServices, "injected failure"},
        {"background tasks", StartupStep::StartBackgroundTasks, StartupStep::StartBackgroundTasks, "injected failure"},
        {"window", StartupStep::BuildWindow, StartupStep::BuildWindow, "injected failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the crash logs apart; with a shared one the second case
        // would count two records instead of one.
        test::TempAppData appData;
        StartupResult started = startWith(failAt(*c.injected));
        EXPECT_FALSE(started.ok());
        ASSERT_EQ(started.failedStep, c.reported);
        // On failure the window slot holds the message box itself, so the cast gives null if any
        // other widget was returned.
        auto* message = qobject_cast<QMessageBox*>(started.window.get());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->objectName(), QStringLiteral("startupFailureMessage"));
        EXPECT_EQ(message->icon(), QMessageBox::Critical);
        EXPECT_TRUE(message->text().contains(startupStepDescription(c.reported))) << message->text().toStdString();
        const QString details = message->informativeText();
        EXPECT_TRUE(details.contains(QString::fromLatin1(c.error))) << details.toStdString();
        // The message shows the path in the platform's own form, with backslashes on Windows, so
        // the expected path is converted before comparing.
        EXPECT_TRUE(details.contains(QDir::toNativeSeparators(appData.crashLogPath()))) << details.toStdString();
        EXPECT_TRUE(details.contains(QStringLiteral("quorvel_pos_logs")));

        const QString text = readLog(appData);
        // One record opens with a bracketed part, then has the source and route, the library,
        // context and error lines, and ends with a blank line that separates it from the next
        // record.
        EXPECT_EQ(text.count(QStringLiteral("] source=zone route=")), 1);
        EXPECT_TRUE(text.startsWith(QLatin1Char('[')));
        EXPECT_TRUE(text.contains(QStringLiteral("\nlibrary=-\ncontext=-\nerror=")));
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.error)));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n")));
    }
}

TEST(BootstrapTest, SplashHandsOverToTheLoginScreenWhenNobodyIsSignedIn) {
    test::TempAppData appData;
    StartupResult started = startWith();
    ASSERT_TRUE(started.ok());
    auto* app = qobject_cast<QuorvelPosApp*>(started.window.get());
    ASSERT_NE(app, nullptr);
    // Start-up ends on the splash route and the move to the login screen follows later, so the
    // next check waits up to 5000 ms instead of looking once.
    EXPECT_EQ(app->navigator()->currentRoute(), QStringLiteral("/"));
    ASSERT_TRUE(test::waitUntil([&] { return app->navigator()->currentRoute() == QStringLiteral("/login"); }, 5000));
    EXPECT_NE(app->findChild<QWidget*>(QStringLiteral("loginButton")), nullptr);
    EXPECT_EQ(app->findChild<QWidget*>(QStringLiteral("initialAdminPasswordDialog")), nullptr);
}

// A first load that fails is recorded and start-up goes on: the window opens
// on the splash screen and hands over to the login screen as usual.
TEST(BootstrapTest, AFailingFirstLoadStillLeadsFromTheSplashToTheLoginScreen) {
    for (StartupStep failing : {StartupStep::LoadSettings, StartupStep::LoadCompliance, StartupStep::LoadPreferences,
                                StartupStep::LoadProducts, StartupStep::RepairSales}) {
        SCOPED_TRACE(startupStepDescription(failing).toStdString());
        // Guards the list above: a step that stopped counting as a first load would fail here,
        // before its start is judged by the wrong rules.
        ASSERT_TRUE(isFirstLoad(failing));
        test::TempAppData appData;
        StartupResult started = startWith(failAt(failing));
        ASSERT_TRUE(started.ok());
        EXPECT_FALSE(started.failedStep.has_value());
        auto* app = qobject_cast<QuorvelPosApp*>(started.window.get());
        ASSERT_NE(app, nullptr);
        app->show();
        EXPECT_EQ(app->navigator()->currentRoute(), QStringLiteral("/"));
        ASSERT_TRUE(
            test::waitUntil([&] { return app->navigator()->currentRoute() == QStringLiteral("/login"); }, 5000));
        EXPECT_NE(app->findChild<QWidget*>(QStringLiteral("loginButton")), nullptr);

        const QString text = readLog(appData);
        EXPECT_EQ(text.count(QStringLiteral("] source=zone ")), 1) << text.toStdString();
        // The log puts "Exception: " before the message the hook threw.
        EXPECT_TRUE(text.contains(QStringLiteral("\nerror=Exception: injected failure\n"))) << text.toStdString();
    }
}

// Start-ups in one process, each torn down before its queued background work
// ran, leave nothing behind that a later event loop would run.
TEST(BootstrapTest, AStartTornDownBeforeItsBackgroundWorkRanLeavesNothingQueued) {
    // Each pass destroys its result and then its folder without this test running the event loop,
    // so work queued by that start is still pending when its services go.
    for (int i = 0; i < 3; ++i) {
        test::TempAppData appData;
        StartupResult started = startWith();
        ASSERT_TRUE(started.ok());
    }
    test::TempAppData appData;
    StartupResult started = startWith();
    ASSERT_TRUE(started.ok());
    // Leftovers of the three earlier starts would run here along with the fourth start's own work,
    // and an error they logged would create the crash log. The second call delivers events still
    // posted after the first.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(QFile::exists(appData.crashLogPath()));
}

// A session restore that fails is recorded and the splash screen still hands
// over to the login screen instead of staying as the only page.
TEST(BootstrapTest, AFailingSessionRestoreStillLeadsToTheLoginScreen) {
    test::TempAppData appData;
    QStackedWidget stack;
    test::FakeAccessContext access;
    Navigator nav(&stack, &access);
    // The splash screen is built here without bootstrap(), so the failing restore is the one thing
    // under test. The factory has to be set before the push that asks for the screen.
    nav.setScreenFactory(QStringLiteral("/"), [&](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        actions.restoreSession = [] { throw AppError::plain(QStringLiteral("session store unreadable")); };
        return new SplashScreen(&access, &nav, actions, nullptr, 0);
    });
    nav.push(QStringLiteral("/"));
    ASSERT_TRUE(test::waitUntil([&] { return nav.currentRoute() == QStringLiteral("/login"); }, 2000));
    // The login route replaces the splash instead of lying on top of it, so nothing is left to go
    // back to.
    EXPECT_EQ(nav.routeStack(), QStringList{"/login"});
    const QString text = readLog(appData);
    EXPECT_EQ(text.count(QStringLiteral("] source=zone ")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("\nerror=Exception: session store unreadable\n"))) << text.toStdString();
}

// A database file start-up cannot use stops it with a message that names the
// file and offers Retry, Open Folder and Quit; a retry after the cause is gone starts.
TEST(BootstrapTest, ABadDatabaseFileOffersRetryOpenFolderAndQuit) {
    test::TempAppData appData;
    const QString file = QDir(appData.appDataFolder()).filePath(QStringLiteral("databases/quorvel_pos_mobile.db"));
    {
        // Creates a complete file first, so that the lock below has an app_metadata table to write
        // to. The block ends this connection before the other one opens.
        AppDatabase first;
        first.initialize();
    }
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
    other.setDatabaseName(file);
    ASSERT_TRUE(other.open());
    QSqlQuery lock(other);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    // Setting the column to itself keeps the data as it was but makes the open transaction a
    // writing one.
    ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE app_metadata SET value = value")));

    StartupResult started = startWith();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.failedStep, StartupStep::OpenDatabase);
    EXPECT_EQ(started.databaseProblem, DatabaseFileProblem::Locked);
    EXPECT_FALSE(started.database);
    auto* message = qobject_cast<QMessageBox*>(started.window.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->objectName(), QStringLiteral("startupDatabaseProblem"));
    EXPECT_EQ(message->text(), QStringLiteral("The database is in use by another program."));
    EXPECT_TRUE(message->informativeText().contains(QDir::toNativeSeparators(file)));
    QStringList labels;
    // Only buttons carrying the startupChoice property count, so a button the box holds for
    // another purpose does not disturb the comparison.
    for (QAbstractButton* b : message->buttons())
        if (b->property("startupChoice").isValid()) labels << b->text();
    // Button order is not part of the check, so both lists are in alphabetical order.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Open Folder", "Quit", "Retry"}));
    EXPECT_EQ(readLog(appData).count(QStringLiteral("] source=zone route=")), 1);

    // The rollback gives up the lock the retry would run into. The handle is then replaced by an
    // empty one because removeDatabase() expects no QSqlDatabase to refer to the connection any
    // more.
    lock.exec(QStringLiteral("ROLLBACK"));
    lock.finish();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
    started = startWith();
    EXPECT_TRUE(started.ok());
}

TEST(BootstrapTest, AFileFromANewerBuildIsToldOnce) {
    test::TempAppData appData;
    {
        AppDatabase db;
        db.initialize();
        // Version 41 is above the 39 a fresh file gets, which makes the file look newer than this
        // build. The block closes it before the start opens it.
        db.instance().setUserVersion(41);
    }
    {
        StartupResult started = startWith();
        ASSERT_TRUE(started.ok());
        ASSERT_EQ(started.notices.size(), 1);
        EXPECT_TRUE(started.notices.first().contains(QStringLiteral("newer version")))
            << started.notices.first().toStdString();
        // The start must leave the higher number alone and not stamp its own version over it.
        EXPECT_EQ(started.database->instance().userVersion(), 41);
    }
    // The file is still at 41, so the empty notice list shows that the first telling was
    // remembered after that start was torn down.
    StartupResult again = startWith();
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.notices.isEmpty());
}
