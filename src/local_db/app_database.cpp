#include "local_db/app_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>
#include <QtGlobal>

#include "local_db/schema/schema.h"
#include "local_db/seed_data.h"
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
    if (!QDir().mkpath(path))
        throw AppError::plain(QStringLiteral("Cannot create folder %1").arg(path));
}

}  // namespace

QString AppDatabase::getWritableAppDataPath(const QString& subFolder) {
    const QString base = appDataBase();
    const QString root = base.isEmpty() ? QStringLiteral("Quorvel POS")
                                        : QDir(base).filePath(QStringLiteral("Quorvel POS"));
    makePath(root);
    if (subFolder.trimmed().isEmpty()) return root;
    const QString sub = QDir(root).filePath(subFolder);
    makePath(sub);
    return sub;
}

QString AppDatabase::defaultDatabasePath() {
    return QDir(getWritableAppDataPath(QStringLiteral("databases"))).filePath(kDatabaseFileName);
}

AppDatabase::AppDatabase(QString databasePath) : path_(std::move(databasePath)) {}

AppDatabase::~AppDatabase() {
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

void AppDatabase::open() {
    if (path_.isEmpty()) path_ = defaultDatabasePath();
    const QFileInfo target(path_);
    makePath(target.absolutePath());

    if (!target.exists()) {
        const QString legacy = QDir(QDir::currentPath()).filePath(kLegacyDevFolder + QLatin1Char('/') + kDatabaseFileName);
        if (QFileInfo(legacy).isFile() && !QFile::copy(legacy, path_))
            throw AppError::plain(QStringLiteral("Cannot copy the legacy database %1").arg(legacy));
    } else if (!target.isFile()) {
        throw AppError::plain(QStringLiteral("Cannot open database %1: not a file").arg(path_));
    }

    connectionName_ = QStringLiteral("qpos-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    auto fail = [&](const QString& why) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw AppError::plain(QStringLiteral("Cannot open database %1: %2").arg(path_, why));
    };
    if (!db.open()) fail(db.lastError().text());

    auto runner = std::make_unique<SqlRunner>(db);
    try {
        runner->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        runner->select(QStringLiteral("PRAGMA journal_mode = WAL"));
        runner->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The row a REPLACE removes then passes through the delete triggers, so
        // the guards of the append-only audit log also stop a replacing insert.
        runner->exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
        const int current = runner->userVersion();
        if (current != schema::kDatabaseVersion) {
            runner->exec(QStringLiteral("BEGIN EXCLUSIVE"));
            try {
                if (current == 0) {
                    schema::createBaseSchema(*runner, schema::kDatabaseVersion);
                } else if (current < schema::kDatabaseVersion) {
                    schema::upgradeSchema(*runner, current, schema::kDatabaseVersion);
                }
                runner->setUserVersion(schema::kDatabaseVersion);
                runner->exec(QStringLiteral("COMMIT"));
            } catch (...) {
                runner->exec(QStringLiteral("ROLLBACK"));
                throw;
            }
        }
    } catch (const std::exception& e) {
        runner.reset();
        fail(errorText(e));
    }
    runner_ = std::move(runner);
}

void AppDatabase::ensureSchemaForStartup() {
    SqlRunner& db = instance();
    schema::ensureMetadataTable(db);
    const QVariant stored = db.scalar(
        QStringLiteral("SELECT value FROM app_metadata WHERE key = ? LIMIT 1"),
        {QStringLiteral("schema_revision")});
    if (stored.isValid() && stored.toString() == QLatin1String(schema::kSchemaRevision)) return;
    // One transaction: the revision is written exactly when the whole pass has
    // succeeded, and the pass's many statements share one commit.
    transaction([&] {
        schema::ensureLatestSchema(db);
        schema::writeSchemaRevision(db);
    });
}

void AppDatabase::initialize() {
    if (!runner_) open();
    ensureSchemaForStartup();
    seed::runStartupSteps(*this);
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

QList<QVariantMap> AppDatabase::query(const QString& table, const QStringList& columns,
                                      const QString& where, const QVariantList& whereArgs,
                                      const QString& orderBy, int limit) {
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

qint64 AppDatabase::insert(const QString& table, const QVariantMap& values, Conflict conflict) {
    requireOpen();
    QStringList cols;
    QStringList marks;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << SqlRunner::quoteIdentifier(it.key());
        marks << QStringLiteral("?");
        args << it.value();
    }
    QString verb = QStringLiteral("INSERT");
    if (conflict == Conflict::Replace) verb = QStringLiteral("INSERT OR REPLACE");
    if (conflict == Conflict::Ignore) verb = QStringLiteral("INSERT OR IGNORE");
    const QString sql = cols.isEmpty()
        ? QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(verb, SqlRunner::quoteIdentifier(table))
        : QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
              .arg(verb, SqlRunner::quoteIdentifier(table), cols.join(QStringLiteral(", ")),
                   marks.join(QStringLiteral(", ")));
    return runner_->insertReturningId(sql, args);
}

int AppDatabase::update(const QString& table, const QVariantMap& values, const QString& where,
                        const QVariantList& whereArgs) {
    requireOpen();
    if (values.isEmpty()) return 0;
    QStringList sets;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << SqlRunner::quoteIdentifier(it.key()) + QStringLiteral(" = ?");
        args << it.value();
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2")
                      .arg(SqlRunner::quoteIdentifier(table), sets.join(QStringLiteral(", ")));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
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

void AppDatabase::beginTransaction() {
    requireOpen();
    if (inlineFrom_ >= 0 && depth_ >= inlineFrom_) {
        ++depth_;
        return;
    }
    if (depth_ == 0) runner_->exec(QStringLiteral("BEGIN IMMEDIATE"));
    else runner_->exec(QStringLiteral("SAVEPOINT sp_%1").arg(depth_));
    ++depth_;
}

void AppDatabase::commitTransaction() {
    --depth_;
    if (inlineFrom_ >= 0 && depth_ >= inlineFrom_) return;
    if (depth_ == 0) runner_->exec(QStringLiteral("COMMIT"));
    else runner_->exec(QStringLiteral("RELEASE SAVEPOINT sp_%1").arg(depth_));
}

void AppDatabase::rollbackTransaction() {
    if (depth_ <= 0 || !runner_) return;
    --depth_;
    if (inlineFrom_ >= 0 && depth_ >= inlineFrom_) return;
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

void AppDatabase::runEnsureOnce(const char* key, void (*step)(SqlRunner&)) {
    requireOpen();
    const QString k = QString::fromLatin1(key);
    if (repaired_ || ensured_.contains(k)) return;
    step(*runner_);
    ensured_.insert(k);
}

void AppDatabase::resetSchemaMemo() {
    ensured_.clear();
    repaired_ = false;
}

void AppDatabase::repairSchema() {
    if (repaired_) return;
    if (!runner_) open();
    transaction([&] { schema::ensureLatestSchema(*runner_); });
    repaired_ = true;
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
