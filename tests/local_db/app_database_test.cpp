/*
 * Checks how AppDatabase finds, creates, opens and guards its SQLite file, and how it reports a
 * file it cannot open. Tests of ordinary work take a FreshDatabase, which is already open; tests
 * of start-up prepare the file themselves under a TempAppData and then call initialize(). The
 * temporary folder has to exist before a path is asked for, because the path follows the
 * application-data folder in force at that moment. Several tests open the same file twice and
 * close the first connection by leaving its scope.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "local_db/app_database.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// Turns the outcome into one string, so a single comparison covers three failures: nothing thrown,
// an AppError of another kind, or the wrong message. Exceptions of other types pass through and
// fail the test.
QString stateMessage(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.kind() == AppError::Kind::State ? e.message() : QStringLiteral("wrong kind");
    }
    return QStringLiteral("no error");
}

}  // namespace

TEST(AppDatabaseTest, NewFileLandsInAppDataWithVersionAndRevision) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    const QString expected =
        QDir(fresh.appData().appDataFolder()).filePath(QStringLiteral("databases/quorvel_pos_mobile.db"));
    EXPECT_EQ(QFileInfo(db.databasePath()).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(expected));
    // Two separate marks are checked: the number SQLite keeps in the file header, and the revision
    // stored as a row of app_metadata.
    EXPECT_EQ(db.instance().userVersion(), 39);
    EXPECT_EQ(
        db.instance().scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key='schema_revision'")).toString(),
        QStringLiteral("65"));
}

// The shop's data is its user's alone: the application-data folder and the
// database file (and so its journal files) give nobody else any access.
TEST(AppDatabaseTest, TheDataFolderAndDatabaseAreTheOwnersOnly) {
    test::FreshDatabase fresh;
    // The mask joins all six group and other bits, so the check below fails if even one of them is
    // set on the folder or the file.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    for (const QString& path : {fresh.appData().appDataFolder(), fresh.db().databasePath()}) {
        const QFile::Permissions p = QFile::permissions(path);
        EXPECT_TRUE(p & QFile::ReadOwner) << path.toStdString();
        EXPECT_FALSE(p & others) << path.toStdString();
    }
}

TEST(AppDatabaseTest, FolderFollowsEnvironmentFallbacks) {
    test::TempAppData appData;
    // With APPDATA gone the lookup has to fall back to LOCALAPPDATA, which is pointed at the
    // temporary folder.
    qunsetenv("APPDATA");
    qputenv("LOCALAPPDATA", appData.path().toUtf8());
    EXPECT_EQ(AppDatabase::getWritableAppDataPath(), QDir(appData.path()).filePath(QStringLiteral("Quorvel POS")));
    // A subfolder name of blanks counts as no subfolder, so both calls give the same path.
    EXPECT_EQ(AppDatabase::getWritableAppDataPath(QStringLiteral("   ")), AppDatabase::getWritableAppDataPath());
    // Asking for a nested path also creates it, both levels at once; callers can write there
    // straight away.
    const QString nested = AppDatabase::getWritableAppDataPath(QStringLiteral("exports/daily"));
    EXPECT_TRUE(QFileInfo(nested).isDir());
}

TEST(AppDatabaseTest, EveryOperationNeedsAnOpenDatabase) {
    test::TempAppData appData;
    AppDatabase db;
    const QString msg = QStringLiteral("Database has not been initialized");
    // Table t does not exist either, but the expected message is the one about initialisation, so
    // the state check must come before any SQL runs.
    EXPECT_EQ(stateMessage([&] { db.query(QStringLiteral("settings")); }), msg);
    EXPECT_EQ(stateMessage([&] { db.insert(QStringLiteral("t"), {}, AppDatabase::Conflict::Abort); }), msg);
    EXPECT_EQ(stateMessage([&] { db.update(QStringLiteral("t"), {{"a", 1}}); }), msg);
    EXPECT_EQ(stateMessage([&] { db.remove(QStringLiteral("t")); }), msg);
    EXPECT_EQ(stateMessage([&] { db.ensureAuditTrailSchema(); }), msg);
    EXPECT_EQ(stateMessage([&] { db.instance(); }), msg);
}

TEST(AppDatabaseTest, InsertPoliciesAndTransactions) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, code TEXT UNIQUE, n INTEGER)"));
    db.insert(QStringLiteral("t"), {{"id", "a"}, {"code", "X"}, {"n", 1}}, AppDatabase::Conflict::Abort);
    // A plain insert refuses a duplicate instead of deleting the other row.
    EXPECT_THROW(db.insert(QStringLiteral("t"), {{"id", "b"}, {"code", "X"}, {"n", 2}}, AppDatabase::Conflict::Abort),
                 AppError);
    // The new row clashes with the stored one on both id and code. Replace removes that row and
    // inserts this one, so the count stays 1 and n goes from 1 to 3.
    db.insert(QStringLiteral("t"), {{"id", "a"}, {"code", "X"}, {"n", 3}}, AppDatabase::Conflict::Replace);
    EXPECT_EQ(db.query(QStringLiteral("t")).size(), 1);
    EXPECT_EQ(db.query(QStringLiteral("t")).first().value("n").toInt(), 3);

    // A failing nested step rolls back to its savepoint; the outer work commits.
    db.transaction([&] {
        db.update(QStringLiteral("t"), {{"n", 10}}, QStringLiteral("id = ?"), {"a"});
        // The inner exception has to be caught inside the outer callback; if it escaped, the outer
        // transaction would roll back too. Traced: n is 3, the outer step sets 10, the inner one
        // sets 20 and is undone, and 10 is committed.
        EXPECT_THROW(db.transaction([&] {
            db.update(QStringLiteral("t"), {{"n", 20}}, QStringLiteral("id = ?"), {"a"});
            throw AppError::plain(QStringLiteral("inner"));
        }),
                     AppError);
    });
    EXPECT_EQ(db.query(QStringLiteral("t")).first().value("n").toInt(), 10);

    // An exception in the outer transaction undoes everything.
    EXPECT_THROW(db.transaction([&] {
        // Without a WHERE text the update touches every row; n must still read 10 afterwards.
        db.update(QStringLiteral("t"), {{"n", 99}});
        throw AppError::plain(QStringLiteral("outer"));
    }),
                 AppError);
    EXPECT_EQ(db.query(QStringLiteral("t")).first().value("n").toInt(), 10);
    EXPECT_FALSE(db.inTransaction());
    // transaction() hands back what the callback returns.
    EXPECT_EQ(db.transaction([&] { return 7; }), 7);

    // A COMMIT the engine refuses (a deferred foreign key checked only then)
    // leaves no transaction open: the row is gone and the next one works.
    db.execute(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY)"));
    db.execute(
        QStringLiteral("CREATE TABLE child (id TEXT PRIMARY KEY, parent_id TEXT REFERENCES parent(id) DEFERRABLE "
                       "INITIALLY DEFERRED)"));
    // The insert itself succeeds, since the deferred key is not checked until COMMIT. The
    // exception therefore comes from the commit, after the callback has already returned normally.
    EXPECT_THROW(db.transaction([&] {
        db.insert(QStringLiteral("child"), {{"id", "c1"}, {"parent_id", "none"}}, AppDatabase::Conflict::Abort);
    }),
                 AppError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(db.query(QStringLiteral("child")).isEmpty());
    db.transaction([&] { db.update(QStringLiteral("t"), {{"n", 11}}); });
    EXPECT_EQ(db.query(QStringLiteral("t")).first().value("n").toInt(), 11);
}

TEST(AppDatabaseTest, RevisionOtherThanCurrentRunsThePassOnce) {
    // One stored value below the current revision, one that differs from it as well, and an empty
    // string, which stands for no revision row at all. Each must end at 65 after the next start.
    for (const char* stored : {"49", "51", ""}) {
        test::TempAppData appData;
        {
            // The inner scope closes this connection before the second one opens the same file, as
            // a restart of the application would.
            AppDatabase db;
            db.initialize();
            if (QByteArray(stored).isEmpty())
                db.execute(QStringLiteral("DELETE FROM app_metadata"));
            else
                db.execute(QStringLiteral("UPDATE app_metadata SET value = ?"), {QString::fromLatin1(stored)});
        }
        AppDatabase again;
        again.initialize();
        EXPECT_EQ(again.instance()
                      .scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key='schema_revision'"))
                      .toString(),
                  QStringLiteral("65"))
            << stored;
    }
}

TEST(AppDatabaseTest, UnopenableFileFailsInitialize) {
    test::TempAppData appData;
    // A folder where the database file should be.
    QDir().mkpath(QDir(appData.appDataFolder()).filePath(QStringLiteral("databases/quorvel_pos_mobile.db")));
    AppDatabase db;
    EXPECT_THROW(db.initialize(), AppError);
    // A failed initialize() must not leave the object looking open.
    EXPECT_FALSE(db.isOpen());

    test::TempAppData damaged;
    // Asked for after the second TempAppData is made, so the file does not meet the folder created
    // above under the same name.
    const QString path = QDir(AppDatabase::getWritableAppDataPath(QStringLiteral("databases")))
                             .filePath(QStringLiteral("quorvel_pos_mobile.db"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes that do not begin with the SQLite header. The file must not be empty, because SQLite
    // accepts an empty file as a new database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    AppDatabase broken;
    EXPECT_THROW(broken.initialize(), AppError);
}

namespace {

// getWritableAppDataPath() also creates the "databases" folder, so a test can write a file at the
// returned path without making the folder first.
QString defaultFile() {
    return QDir(AppDatabase::getWritableAppDataPath(QStringLiteral("databases")))
        .filePath(QStringLiteral("quorvel_pos_mobile.db"));
}

// Gives None both when the file opens and when some other exception is thrown. A test that expects
// a named problem thus fails in either case.
DatabaseFileProblem problemOpening(AppDatabase& db) {
    try {
        db.initialize();
    } catch (const DatabaseOpenError& e) {
        return e.problem();
    } catch (const std::exception&) {
        return DatabaseFileProblem::None;
    }
    return DatabaseFileProblem::None;
}

}  // namespace

TEST(AppDatabaseTest, EngineMessagesNameTheProblemTheUserCanActOn) {
    const std::pair<const char*, DatabaseFileProblem> cases[] = {
        {"database is locked", DatabaseFileProblem::Locked},
        {"DatabaseException(database table is locked) sql 'x'", DatabaseFileProblem::Locked},
        {"file is not a database Unable to execute statement", DatabaseFileProblem::NotADatabase},
        {"database disk image is malformed", DatabaseFileProblem::NotADatabase},
        {"attempt to write a readonly database", DatabaseFileProblem::ReadOnlyFile},
        {"unable to open database file", DatabaseFileProblem::FolderNotWritable},
        {"UNIQUE constraint failed: users.id", DatabaseFileProblem::None},
    };
    // The engine text is recognised inside a longer message, as the wrapped "database table is
    // locked" case shows. A constraint failure concerns a row and not the file, so it maps to
    // None.
    for (const auto& [message, problem] : cases)
        EXPECT_EQ(problemOfEngineMessage(QString::fromLatin1(message)), problem) << message;
}

TEST(AppDatabaseTest, ABadFileIsNamedAndLeftUntouched) {
    test::TempAppData appData;
    const QString path = defaultFile();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 22 bytes repeated 300 times make 6600 bytes, well past the 100-byte header SQLite reads
    // first.
    const QByteArray garbage = QByteArray("not a database at all ").repeated(300);
    f.write(garbage);
    f.close();
    {
        AppDatabase db;
        EXPECT_EQ(problemOpening(db), DatabaseFileProblem::NotADatabase);
        EXPECT_FALSE(db.isOpen());
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes must be the same as before: a file that is not a database may be something the
    // user still needs, so opening must neither overwrite nor replace it.
    EXPECT_EQ(f.readAll(), garbage);
    // No write-ahead log may appear beside the file either.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));

    test::TempAppData folderInstead;
    // Makes a folder with the database file's own name, which is reported as NotAFile and not as a
    // damaged database.
    QDir().mkpath(defaultFile());
    AppDatabase db;
    EXPECT_EQ(problemOpening(db), DatabaseFileProblem::NotAFile);
}

TEST(AppDatabaseTest, AFileLockedByAnotherProgramIsReportedWithoutWaitingOutTheTimeout) {
    test::TempAppData appData;
    {
        // Creates a complete, valid database first, so the lock is the one thing that can stop the
        // later opening.
        AppDatabase first;
        first.initialize();
    }
    {
        // A separate connection made directly through Qt, under its own name, plays the other
        // program.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
        other.setDatabaseName(defaultFile());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Sets each value to itself: the transaction holds a real write while the data stays the
        // same.
        ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE app_metadata SET value = value")));
        {
            AppDatabase db;
            EXPECT_EQ(problemOpening(db), DatabaseFileProblem::Locked);
        }
        lock.exec(QStringLiteral("ROLLBACK"));
        lock.finish();
        other.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery object left on a connection when it is removed, so
    // this stands after the scope that held them.
    QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
    AppDatabase again;  // the lock is gone: the same file opens
    EXPECT_NO_THROW(again.initialize());
}

TEST(AppDatabaseTest, KeptColumnListsFollowAlterAndRollback) {
    test::FreshDatabase fresh;
    SqlRunner& db = fresh.db().instance();
    db.exec(QStringLiteral("CREATE TABLE kept (id TEXT PRIMARY KEY)"));
    EXPECT_EQ(db.columnNames(QStringLiteral("kept")), QStringList{QStringLiteral("id")});

    db.ensureColumn(QStringLiteral("kept"), QStringLiteral("a"), QStringLiteral("TEXT"));
    db.exec(QStringLiteral("ALTER TABLE kept ADD COLUMN b TEXT"));  // not through ensureColumn
    EXPECT_EQ(db.columnNames(QStringLiteral("kept")), (QStringList{"id", "a", "b"}));
    // Column b was added behind ensureColumn's back; the call must see it and do nothing, since
    // SQLite refuses to add a column twice.
    EXPECT_NO_THROW(db.ensureColumn(QStringLiteral("kept"), QStringLiteral("b"), QStringLiteral("TEXT")));

    // SQLite undoes ALTER TABLE with the transaction, so column c disappears again. A column list
    // remembered from inside the transaction would still name it, and the ensureColumn() call
    // below would then skip adding it.
    EXPECT_THROW(fresh.db().transaction([&] {
        db.ensureColumn(QStringLiteral("kept"), QStringLiteral("c"), QStringLiteral("TEXT"));
        throw AppError::plain(QStringLiteral("undo"));
    }),
                 AppError);
    EXPECT_FALSE(db.hasColumn(QStringLiteral("kept"), QStringLiteral("c")));
    db.ensureColumn(QStringLiteral("kept"), QStringLiteral("c"), QStringLiteral("TEXT"));
    EXPECT_TRUE(db.hasColumn(QStringLiteral("kept"), QStringLiteral("c")));

    // A table looked up before it existed is read again once created.
    EXPECT_TRUE(db.columnNames(QStringLiteral("later")).isEmpty());
    db.exec(QStringLiteral("CREATE TABLE later (x INTEGER)"));
    EXPECT_EQ(db.columnNames(QStringLiteral("later")), QStringList{QStringLiteral("x")});
}
