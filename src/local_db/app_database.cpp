#include "local_db/app_database.h"

#ifdef QPOS_HAVE_SQLITE3
#include <sqlite3.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>
#include <QHash>
#include <QThread>
#include <QtGlobal>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "local_db/batch_statement.h"
#include "local_db/new_file_template.h"
#include "local_db/read_connection.h"
#include "local_db/schema/schema.h"
#include "local_db/seed_data.h"
#include "platform/owner_only.h"
#include "utils/app_error.h"

namespace qpos {

namespace {

const QString kNotInitialized = QStringLiteral("Database has not been initialized");
const QString kDatabaseFileName = QStringLiteral("quorvel_pos_mobile.db");
// Where the development builds of the previous database layer kept their file,
// relative to the working directory. Copied once when no database exists yet.
const QString kLegacyDevFolder = QStringLiteral(".dart_tool/sqflite_common_ffi/databases");

QString appDataBase() {
    // A variable that is set but empty is used unchanged (a relative folder).
    if (qEnvironmentVariableIsSet("APPDATA")) return qEnvironmentVariable("APPDATA").trimmed();
    if (qEnvironmentVariableIsSet("LOCALAPPDATA")) return qEnvironmentVariable("LOCALAPPDATA").trimmed();
    return QDir::currentPath();
}

void makePath(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    if (!QDir().mkpath(path)) throw AppError::plain(QStringLiteral("Cannot create folder %1").arg(path));
}

// Where the default file would be, without creating any folder.
QString intendedDefaultPath() {
    const QString base = appDataBase();
    const QString root =
        base.isEmpty() ? QStringLiteral("Quorvel POS") : QDir(base).filePath(QStringLiteral("Quorvel POS"));
    return QDir(QDir(root).filePath(QStringLiteral("databases"))).filePath(kDatabaseFileName);
}

QString& newFileTemplatePath() {
    static QString path;
    return path;
}

// Set while initialize() opens the file: only the full start-up may begin from
// the template, which holds what that start-up makes (the seeds included); a
// repair or a worker's open of a missing file builds only what it builds.
thread_local bool openingForStartup = false;

// The engine's own text of a failure (a database failure's detail), which
// names the problem in SQLite's words.
QString engineWords(const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    if (app && app->isDatabaseFailure()) return app->databaseDetail();
    return app ? app->message() : errorText(e);
}

}  // namespace

void setNewDatabaseFileTemplate(const QString& path) { newFileTemplatePath() = path; }

QString newDatabaseFileTemplate() { return newFileTemplatePath(); }

DatabaseOpenError::DatabaseOpenError(DatabaseFileProblem problem, QString path, const QString& detail)
    : AppError(Kind::Plain, detail), problem_(problem), path_(std::move(path)) {}

DatabaseFileProblem problemOfEngineMessage(const QString& message) {
    const QString m = message.toLower();
    if (m.contains(QLatin1String("database is locked")) || m.contains(QLatin1String("database table is locked")) ||
        m.contains(QLatin1String("database schema is locked")))
        return DatabaseFileProblem::Locked;
    if (m.contains(QLatin1String("file is not a database")) || m.contains(QLatin1String("file is encrypted")) ||
        m.contains(QLatin1String("database disk image is malformed")))
        return DatabaseFileProblem::NotADatabase;
    if (m.contains(QLatin1String("readonly database")) || m.contains(QLatin1String("read-only")))
        return DatabaseFileProblem::ReadOnlyFile;
    if (m.contains(QLatin1String("unable to open database file"))) return DatabaseFileProblem::FolderNotWritable;
    return DatabaseFileProblem::None;
}

QString AppDatabase::getWritableAppDataPath(const QString& subFolder) {
    const QString base = appDataBase();
    const QString root =
        base.isEmpty() ? QStringLiteral("Quorvel POS") : QDir(base).filePath(QStringLiteral("Quorvel POS"));
    makePath(root);
    // The shop's data (database, preferences, backups, the host's key) is
    // its user's alone.
    keepToOwner(root);
    if (subFolder.trimmed().isEmpty()) return root;
    const QString sub = QDir(root).filePath(subFolder);
    makePath(sub);
    return sub;
}

QString AppDatabase::defaultDatabasePath() {
    return QDir(getWritableAppDataPath(QStringLiteral("databases"))).filePath(kDatabaseFileName);
}

struct AppDatabase::Kept {
    std::unordered_map<QString, std::unique_ptr<BatchStatement>> statements;
    std::unique_ptr<ReadConnection> reads;
    std::unordered_map<QString, std::shared_ptr<void>> readers;
};

AppDatabase::AppDatabase(QString databasePath) : path_(std::move(databasePath)) {}

AppDatabase::~AppDatabase() {
    kept_.reset();
    if (runner_) {
        runner_->clearStatementCache();
        runner_->connection().close();
        runner_.reset();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

bool AppDatabase::isOpen() const { return runner_ != nullptr; }

void AppDatabase::requireOpen() const {
    if (!runner_) throw AppError::state(kNotInitialized);
}

SqlRunner& AppDatabase::instance() {
    requireOpen();
    return *runner_;
}

namespace {

// SQLite counts every allocation under one process-wide lock unless told not
// to, and the worker connections that read a catalogue side by side spent
// most of their time waiting on it. It only takes this before its first
// connection (later it refuses and nothing changes); nothing here reads the
// counts.
void configureSqliteOnce() {
#ifdef QPOS_HAVE_SQLITE3
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
#endif
}

}  // namespace

void AppDatabase::open() {
    configureSqliteOnce();
    if (path_.isEmpty()) {
        try {
            path_ = defaultDatabasePath();
        } catch (const AppError& e) {
            throw DatabaseOpenError(DatabaseFileProblem::FolderNotWritable, intendedDefaultPath(), e.message());
        }
    }
    const QFileInfo target(path_);
    try {
        makePath(target.absolutePath());
    } catch (const AppError& e) {
        throw DatabaseOpenError(DatabaseFileProblem::FolderNotWritable, path_, e.message());
    }
    if (target.exists() && !target.isFile())
        throw DatabaseOpenError(DatabaseFileProblem::NotAFile, path_,
                                QStringLiteral("Cannot open database %1: not a file").arg(path_));
    if (!QFileInfo(target.absolutePath()).isWritable())
        throw DatabaseOpenError(DatabaseFileProblem::FolderNotWritable, path_,
                                QStringLiteral("Cannot open database %1: the folder cannot be written").arg(path_));
    if (target.exists() && !target.isWritable())
        throw DatabaseOpenError(DatabaseFileProblem::ReadOnlyFile, path_,
                                QStringLiteral("Cannot open database %1: the file is read-only").arg(path_));

    if (!target.exists()) {
        const QString legacy =
            QDir(QDir::currentPath()).filePath(kLegacyDevFolder + QLatin1Char('/') + kDatabaseFileName);
        if (QFileInfo(legacy).isFile()) {
            if (!QFile::copy(legacy, path_))
                throw AppError::plain(QStringLiteral("Cannot copy the legacy database %1").arg(legacy));
        } else if (const QString& model = newFileTemplatePath(); openingForStartup && !model.isEmpty() &&
                                                                 path_ != QLatin1String(":memory:") &&
                                                                 !path_.startsWith(QLatin1String("file:"))) {
            // A failed copy leaves no file behind: the file is then built as usual.
            if (!QFile::copy(model, path_)) QFile::remove(path_);
        }
    } else if (!target.isFile()) {
        throw AppError::plain(QStringLiteral("Cannot open database %1: not a file").arg(path_));
    }

    connectionName_ = QStringLiteral("qpos-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kStartupBusyTimeoutMs));
    // `why` is told; the engine's own words (`engine`) decide the problem.
    auto fail = [&](const QString& why, const QString& engine) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        const QString text = QStringLiteral("Cannot open database %1: %2").arg(path_, why);
        const DatabaseFileProblem problem = problemOfEngineMessage(engine);
        if (problem != DatabaseFileProblem::None) throw DatabaseOpenError(problem, path_, text);
        throw AppError::plain(text);
    };
    if (!db.open()) fail(db.lastError().text(), db.lastError().text());
    // The engine opens (or creates) the file lazily; its journal files take
    // the file's mode, so owner-only here keeps them the owner's too.
    auto runner = std::make_unique<SqlRunner>(db);
    try {
        runner->exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kStartupBusyTimeoutMs));
        // Reading the header first: a file that is not a database fails here,
        // before anything (the journal mode) would be written to it.
        runner->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        keepToOwner(path_);
        runner->select(QStringLiteral("PRAGMA journal_mode = WAL"));
        runner->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The row a REPLACE removes then passes through the delete triggers, so
        // the guards of the append-only audit log also stop a replacing insert.
        runner->exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
        const int current = runner->userVersion();
        // A newer build's file keeps its version, or that build would run its
        // upgrade steps a second time; the tables this build needs are still
        // ensured by the start-up schema pass, which only adds.
        if (current > schema::kDatabaseVersion) newerFileVersion_ = current;
        if (current < schema::kDatabaseVersion) {
            runner->exec(QStringLiteral("BEGIN EXCLUSIVE"));
            try {
                if (current == 0)
                    schema::createBaseSchema(*runner, schema::kDatabaseVersion);
                else
                    schema::upgradeSchema(*runner, current, schema::kDatabaseVersion);
                runner->setUserVersion(schema::kDatabaseVersion);
                runner->exec(QStringLiteral("COMMIT"));
            } catch (...) {
                runner->exec(QStringLiteral("ROLLBACK"));
                throw;
            }
        }
    } catch (const std::exception& e) {
        runner.reset();
        fail(errorText(e), engineWords(e));
    }
    runner_ = std::move(runner);
}

void AppDatabase::ensureSchemaForStartup() {
    SqlRunner& db = instance();
    schema::ensureMetadataTable(db);
    const QVariant stored = db.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ? LIMIT 1"),
                                      {QStringLiteral("schema_revision")});
    if (stored.isValid() && stored.toString() == QLatin1String(schema::kSchemaRevision)) {
        schemaCurrent_ = true;
        return;
    }
    // One transaction: the revision is written exactly when the whole pass has
    // succeeded, and the pass's many statements share one commit.
    transaction([&] {
        schema::ensureLatestSchema(db);
        schema::runOneTimeDataSteps(db);
        schema::writeSchemaRevision(db);
    });
    schemaCurrent_ = true;
}

void AppDatabase::openForWorker() {
    if (!runner_) open();
    runner_->exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs));
    schemaCurrent_ = true;
    repaired_ = true;  // the ensure steps too: the UI thread's connection ran them
}

void AppDatabase::initialize() {
    try {
        if (!runner_) {
            struct Scope {
                Scope() { openingForStartup = true; }
                ~Scope() { openingForStartup = false; }
            } startup;
            open();
        }
        ensureSchemaForStartup();
        seed::runStartupSteps(*this);
    } catch (const DatabaseOpenError&) {
        throw;
    } catch (const AppError& e) {
        // Another program's lock met during the start-up writes.
        if (problemOfEngineMessage(engineWords(e)) == DatabaseFileProblem::Locked)
            throw DatabaseOpenError(DatabaseFileProblem::Locked, path_, e.message());
        throw;
    }
    runner_->exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs));
    if (startupSteps_) startupSteps_(*this);
}

void AppDatabase::clearAllData() {
    requireOpen();
    seed::clearAllData(*this);
    resetSchemaMemo();
}

void AppDatabase::clearOperationalData() {
    requireOpen();
    seed::clearOperationalData(*this);
    resetSchemaMemo();
}

QList<QVariantMap> AppDatabase::query(const QString& table, const QStringList& columns, const QString& where,
                                      const QVariantList& whereArgs, const QString& orderBy, int limit) {
    requireOpen();
    QStringList cols;
    for (const auto& c : columns) cols << SqlRunner::quoteIdentifier(c);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(cols.isEmpty() ? QStringLiteral("*") : cols.join(QStringLiteral(", ")),
                           SqlRunner::quoteIdentifier(table));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit >= 0) sql += QStringLiteral(" LIMIT %1").arg(limit);
    return runner_->select(sql, whereArgs);
}

namespace {

// Appends the identifier quoted as SqlRunner::quoteIdentifier quotes it,
// without a temporary string for the usual name that holds no quote.
void appendQuoted(QString& sql, const QString& name) {
    sql += QLatin1Char('"');
    if (name.contains(QLatin1Char('"')))
        sql += QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    else
        sql += name;
    sql += QLatin1Char('"');
}

}  // namespace

// The statement text is built in one buffer: an insert of a wide row (a sale,
// an audit entry) runs many times per checkout, and the runner keeps the
// prepared statement for each distinct text.
qint64 AppDatabase::insert(const QString& table, const QVariantMap& values, Conflict conflict) {
    requireOpen();
    QString sql;
    sql.reserve(48 + table.size() + values.size() * 28);
    if (conflict == Conflict::Replace)
        sql += QLatin1String("INSERT OR REPLACE INTO ");
    else if (conflict == Conflict::Ignore)
        sql += QLatin1String("INSERT OR IGNORE INTO ");
    else
        sql += QLatin1String("INSERT INTO ");
    appendQuoted(sql, table);
    if (values.isEmpty()) {
        sql += QLatin1String(" DEFAULT VALUES");
        return runner_->insertReturningId(sql, {});
    }
    QVariantList args;
    args.reserve(values.size());
    sql += QLatin1String(" (");
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it != values.cbegin()) sql += QLatin1String(", ");
        appendQuoted(sql, it.key());
        args << it.value();
    }
    sql += QLatin1String(") VALUES (?");
    for (qsizetype i = 1; i < values.size(); ++i) sql += QLatin1String(", ?");
    sql += QLatin1Char(')');
    return runner_->insertReturningId(sql, args);
}

int AppDatabase::update(const QString& table, const QVariantMap& values, const QString& where,
                        const QVariantList& whereArgs) {
    requireOpen();
    if (values.isEmpty()) return 0;
    QString sql;
    sql.reserve(32 + table.size() + where.size() + values.size() * 28);
    sql += QLatin1String("UPDATE ");
    appendQuoted(sql, table);
    sql += QLatin1String(" SET ");
    QVariantList args;
    args.reserve(values.size() + whereArgs.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it != values.cbegin()) sql += QLatin1String(", ");
        appendQuoted(sql, it.key());
        sql += QLatin1String(" = ?");
        args << it.value();
    }
    if (!where.isEmpty()) sql += QLatin1String(" WHERE ") + where;
    args << whereArgs;
    return runner_->exec(sql, args);
}

int AppDatabase::remove(const QString& table, const QString& where, const QVariantList& whereArgs) {
    requireOpen();
    QString sql = QStringLiteral("DELETE FROM %1").arg(SqlRunner::quoteIdentifier(table));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    return runner_->exec(sql, whereArgs);
}

QList<QVariantMap> AppDatabase::rawQuery(const QString& sql, const QVariantList& args) {
    requireOpen();
    return runner_->select(sql, args);
}

int AppDatabase::execute(const QString& sql, const QVariantList& args) {
    requireOpen();
    return runner_->exec(sql, args);
}

namespace {

// The connections of this process waiting to begin a write transaction, by
// file: SQLite lets a waiting writer retry only now and then, so a job that
// begins its next transaction at once after each commit can keep it out for
// as long as the job runs.
std::mutex waitingWritersMutex;
QHash<QString, int>& waitingWriters() {
    static QHash<QString, int> byFile;
    return byFile;
}

struct WaitingWriter {
    explicit WaitingWriter(const QString& path) : path_(path) {
        std::lock_guard lock(waitingWritersMutex);
        ++waitingWriters()[path_];
    }
    ~WaitingWriter() {
        std::lock_guard lock(waitingWritersMutex);
        auto it = waitingWriters().find(path_);
        if (it != waitingWriters().end() && --*it <= 0) waitingWriters().erase(it);
    }
    const QString& path_;
};

}  // namespace

void AppDatabase::letWaitingWritersIn(int maxMs) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(maxMs);
    while (steady_clock::now() < until) {
        {
            std::lock_guard lock(waitingWritersMutex);
            if (!waitingWriters().contains(path_)) return;
        }
        QThread::msleep(1);
    }
}

BatchStatement& AppDatabase::keptStatement(const QString& sql) {
    requireOpen();
    if (!kept_) kept_ = std::make_unique<Kept>();
    auto it = kept_->statements.find(sql);
    if (it == kept_->statements.end())
        it = kept_->statements.emplace(sql, std::make_unique<BatchStatement>(runner_->connection(), sql)).first;
    return *it->second;
}

std::shared_ptr<void> AppDatabase::takeKeptReader(const QString& sql) {
    if (!kept_) return {};
    const auto it = kept_->readers.find(sql);
    if (it == kept_->readers.end()) return {};
    return std::exchange(it->second, {});
}

void AppDatabase::giveKeptReader(const QString& sql, std::shared_ptr<void> statement) {
    if (!runner_ || !statement) return;
    if (!kept_) kept_ = std::make_unique<Kept>();
    // The texts of one-off reads (lists of ids, filters) are not kept past a bound.
    constexpr size_t kKeptReaders = 64;
    const auto it = kept_->readers.find(sql);
    if (it != kept_->readers.end()) {
        if (!it->second) it->second = std::move(statement);
    } else if (kept_->readers.size() < kKeptReaders) {
        kept_->readers.emplace(sql, std::move(statement));
    }
}

QList<QVariantMap> AppDatabase::keptRows(const QString& sql, const QStringList& texts) {
    ReadStatement& read = keptReads().statement(sql);
    for (qsizetype i = 0; i < texts.size(); ++i) read.bind(int(i) + 1, texts.at(i));
    return read.rows();
}

ReadConnection& AppDatabase::keptReads() {
    requireOpen();
    if (!kept_) kept_ = std::make_unique<Kept>();
    if (!kept_->reads) kept_->reads = std::make_unique<ReadConnection>(*this);
    return *kept_->reads;
}

void AppDatabase::beginTransaction() {
    requireOpen();
    if (inlineFrom_ >= 0 && depth_ >= inlineFrom_) {
        ++depth_;
        return;
    }
    if (depth_ == 0) {
        const WaitingWriter waiting(path_);
        runner_->exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else
        runner_->exec(QStringLiteral("SAVEPOINT sp_%1").arg(depth_));
    ++depth_;
}

// The depth drops only once the COMMIT or RELEASE has run: a failed one (a
// deferred foreign key, some I/O errors) leaves the transaction open in the
// engine, and the caller's rollback must still end it, or every later BEGIN
// on this connection would fail.
void AppDatabase::commitTransaction() {
    if (inlineFrom_ >= 0 && depth_ - 1 >= inlineFrom_) {
        --depth_;
        return;
    }
    if (depth_ == 1) {
        runner_->exec(QStringLiteral("COMMIT"));
        --depth_;
        ensuredInTransaction_.clear();
        repairedInTransaction_ = false;
    } else {
        runner_->exec(QStringLiteral("RELEASE SAVEPOINT sp_%1").arg(depth_ - 1));
        --depth_;
    }
}

void AppDatabase::rollbackTransaction() {
    if (depth_ <= 0 || !runner_) return;
    --depth_;
    if (inlineFrom_ >= 0 && depth_ >= inlineFrom_) return;
    runner_->forgetColumns();  // a rolled-back ALTER must not stay in the kept column lists
    // A rolled-back CREATE must not stay in the memo either (a savepoint's
    // share is not told apart: those steps simply run again).
    for (const QString& k : std::as_const(ensuredInTransaction_)) ensured_.remove(k);
    ensuredInTransaction_.clear();
    if (repairedInTransaction_) repaired_ = false;
    repairedInTransaction_ = false;
    try {
        if (depth_ == 0) {
            runner_->exec(QStringLiteral("ROLLBACK"));
        } else {
            runner_->exec(QStringLiteral("ROLLBACK TO SAVEPOINT sp_%1").arg(depth_));
            runner_->exec(QStringLiteral("RELEASE SAVEPOINT sp_%1").arg(depth_));
        }
    } catch (const std::exception&) {
        // The engine may already have rolled back (for example after a full disk);
        // the original error is the one the caller needs to see.
    }
}

bool AppDatabase::beginRead() {
    if (depth_ > 0 || reading_) return false;
    try {
        instance().exec(QStringLiteral("BEGIN"));
    } catch (const AppError&) {
        return false;
    }
    reading_ = true;
    return true;
}

void AppDatabase::endRead() {
    reading_ = false;
    try {
        runner_->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Nothing was written: a read transaction the engine has already
        // ended (a closed connection) leaves nothing to keep.
    }
}

void AppDatabase::runEnsureOnce(const char* key, void (*step)(SqlRunner&)) {
    requireOpen();
    const QString k = QString::fromLatin1(key);
    if (repaired_ || ensured_.contains(k)) return;
    step(*runner_);
    ensured_.insert(k);
    if (depth_ > 0) ensuredInTransaction_ << k;
}

bool AppDatabase::schemaEnsured(const char* ensureName) const {
    return repaired_ || ensured_.contains(QString::fromLatin1(ensureName));
}

void AppDatabase::resetSchemaMemo() {
    schemaCurrent_ = false;
    dataStepsDue_ = true;
    ensured_.clear();
    ensuredInTransaction_.clear();
    repairedInTransaction_ = false;
    if (runner_) runner_->forgetColumns();
    repaired_ = false;
}

void AppDatabase::repairSchema() {
    if (repaired_) return;
    if (!runner_) open();
    transaction([&] {
        schema::ensureLatestSchema(*runner_);
        schema::runOneTimeDataSteps(*runner_, dataStepsDue_);
    });
    dataStepsDue_ = false;
    repaired_ = true;
    if (depth_ > 0) repairedInTransaction_ = true;
}

#define QPOS_ENSURE(Name) \
    void AppDatabase::Name() { runEnsureOnce(#Name, &schema::Name); }

QPOS_ENSURE(ensureInvoiceSeriesSchema)
QPOS_ENSURE(ensureCorrectionSchema)
QPOS_ENSURE(ensureOpenBillSchema)
QPOS_ENSURE(ensureCustomerLedgerSchema)
QPOS_ENSURE(ensureCustomerActivitySchema)
QPOS_ENSURE(ensureProductBranchSchema)
QPOS_ENSURE(ensureModuleBranchInventorySchema)
QPOS_ENSURE(ensureExpirySchema)
QPOS_ENSURE(ensureStockTransferSchema)
QPOS_ENSURE(ensurePurchaseOrderSchema)
QPOS_ENSURE(ensureSupplierLedgerSchema)
QPOS_ENSURE(ensureRolePermissionSchema)
QPOS_ENSURE(ensureSignInGuardSchema)
QPOS_ENSURE(ensureBranchTerminalSchema)
QPOS_ENSURE(ensureBirProfileSchema)
QPOS_ENSURE(ensureComplianceConfigurationSchema)
QPOS_ENSURE(ensureAuditTrailSchema)
QPOS_ENSURE(ensureEInvoiceSchema)
QPOS_ENSURE(ensureInspectionSchema)
QPOS_ENSURE(ensureReprintControlSchema)
QPOS_ENSURE(ensureBackupComplianceSchema)
QPOS_ENSURE(ensureOfflineComplianceSchema)
QPOS_ENSURE(ensureCashDrawerSchema)
QPOS_ENSURE(ensureXReadingSchema)
QPOS_ENSURE(ensureZReadingSchema)
QPOS_ENSURE(ensureQueueingKioskSchema)
#undef QPOS_ENSURE

void AppDatabase::ensureReceivingSchema() {
    runEnsureOnce("ensurePurchaseOrderSchema", &schema::ensurePurchaseOrderSchema);
    runEnsureOnce("ensureReceivingSchema", &schema::ensureReceivingSchema);
}

}  // namespace qpos
