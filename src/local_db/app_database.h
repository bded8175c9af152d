#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <type_traits>

#include "local_db/sql_runner.h"
#include "utils/app_error.h"

// Which reader first: AppDatabase::rawQuery (readTransaction around reads
// that must agree); a long read off the window's thread a ReadConnection
// with a ReadSnapshot; a scan comparing most cells RawRowReader.

namespace qpos {

class BatchStatement;
class ReadConnection;
class SeedHooks;

// Why the database file could not be opened, as far as the user can act on it.
enum class DatabaseFileProblem {
    None,
    NotAFile,           // a folder or device stands where the file should be
    FolderNotWritable,  // the folder cannot be created or written (the journal lives beside the file)
    ReadOnlyFile,       // the file exists but cannot be written
    NotADatabase,       // the file is not SQLite, or its header is damaged
    Locked,             // another program holds a lock that start-up cannot wait out
};

// The failure of opening the database file. The file is left as it was found.
class DatabaseOpenError : public AppError {
public:
    DatabaseOpenError(DatabaseFileProblem problem, QString path, const QString& detail);
    DatabaseFileProblem problem() const { return problem_; }
    const QString& path() const { return path_; }

private:
    DatabaseFileProblem problem_;
    QString path_;
};

// The problem an engine message names (the texts SQLite gives for BUSY,
// LOCKED, NOTADB, READONLY and CANTOPEN), else None.
DatabaseFileProblem problemOfEngineMessage(const QString& message);

// The single owner of the terminal's local SQLite database. One connection,
// used on the UI thread; calls are synchronous.
//
// Writers. The window's connection writes what the counter and the screens
// change. Only these jobs write on a worker's connection of their own
// (openForWorker), and SQLite's one write lock puts the window's writes
// behind the transaction they have open (a statement waits up to
// kBusyTimeoutMs, then fails busy). At most, a transaction:
//  - the product import: kImportRecordsPerCommit records (each its product,
//    audit and stock rows), letting waiting writers in between two;
//  - the Z reading: the reading with its shift close, audit rows and the
//    lock stamped on each sale of the shift (a day's sales);
//  - the sales push: one answered batch of sales settled (the push's batch
//    size, a few rows a sale), the next one only after the backend answers;
//  - the host's catalogue received on a joined terminal: kRemoteSalesPerCommit
//    of the host's sales, letting waiting writers in between two; then the
//    catalogue in one, all or nothing (every category, brand, product and
//    setting row of the host);
//  - the store snapshot import: the whole snapshot, all or nothing;
//  - backup: its audit and log rows; restore: every restored table, all or
//    nothing (every row of the backup).
// A sale at the counter waits for the transaction in progress: at most
// kSaleWaitMs behind the product import, the Z reading, the push and the
// receiver's sales on a counter machine. Behind the all or nothing ones it
// waits as long as they take to commit and, past kBusyTimeoutMs, is refused
// busy (the cashier tries again). Any other job reads on its worker and
// hands what it decided to the window's thread to write.
class AppDatabase {
public:
    enum class Conflict { Abort, Ignore, Replace };

    // The bounds stated above.
    static constexpr int kImportRecordsPerCommit = 50;
    static constexpr int kRemoteSalesPerCommit = 2500;
    static constexpr int kSaleWaitMs = 1000;

    // databasePath empty: the standard file under the application-data folder.
    explicit AppDatabase(QString databasePath = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // Opens (creating or upgrading), runs the start-up schema check, then the
    // clean-up and seeding steps. May be called again; every step is idempotent.
    //
    // Start-up waits at most kStartupBusyTimeoutMs for another program's lock
    // (then fails with DatabaseFileProblem::Locked); afterwards statements wait
    // up to kBusyTimeoutMs. A file whose user_version is newer than this build
    // keeps it: the upgrade steps are not run and newerFileVersion() tells.
    void initialize();
    static constexpr int kStartupBusyTimeoutMs = 250;
    static constexpr int kBusyTimeoutMs = 5000;
    bool isOpen() const;
    // The user_version of a file written by a newer build, else 0.
    int newerFileVersion() const { return newerFileVersion_; }
    const QString& databasePath() const { return path_; }

    // The open connection. Throws the state error "Database has not been initialized".
    SqlRunner& instance();

    QList<QVariantMap> query(const QString& table, const QStringList& columns = {}, const QString& where = {},
                             const QVariantList& whereArgs = {}, const QString& orderBy = {}, int limit = -1);
    // Every insert states its conflict policy. Replace deletes a colliding row
    // (also through a unique key other than the id): use it only where that is meant.
    qint64 insert(const QString& table, const QVariantMap& values, Conflict conflict);
    int update(const QString& table, const QVariantMap& values, const QString& where = {},
               const QVariantList& whereArgs = {});
    int remove(const QString& table, const QString& where = {}, const QVariantList& whereArgs = {});
    QList<QVariantMap> rawQuery(const QString& sql, const QVariantList& args = {});
    int execute(const QString& sql, const QVariantList& args = {});

    // The statement of `sql` on this connection, prepared on its first use
    // and kept until the connection closes, its values bound straight to
    // SQLite (BatchStatement): for the writes that run with every sale, so
    // that each is only bound and stepped. SQLite prepares a kept statement
    // again by itself after a change of the schema. Throws the state error
    // "Database has not been initialized" when the file is not open.
    BatchStatement& keptStatement(const QString& sql);
    // Reads on this connection through statements kept the same way
    // (ReadConnection::statement), on this connection's thread only.
    ReadConnection& keptReads();
    // rawQuery's answer for a read whose values are all texts, through a kept
    // statement: for the reads that run with every sale.
    QList<QVariantMap> keptRows(const QString& sql, const QStringList& texts = {});

    // Runs fn inside BEGIN IMMEDIATE … COMMIT; a nested call becomes a SAVEPOINT.
    // Any exception rolls back (to the savepoint when nested) and is rethrown.
    template <typename F>
    auto transaction(F&& fn) -> std::invoke_result_t<F> {
        beginTransaction();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                fn();
                commitTransaction();
            } else {
                auto value = fn();
                commitTransaction();
                return value;
            }
        } catch (...) {
            rollbackTransaction();
            throw;
        }
    }
    bool inTransaction() const { return depth_ > 0; }
    // For a job writing in many transactions: between two of them, lets the
    // connections of this process waiting to write to this file begin first
    // (waiting at most `maxMs` for them to begin), so a sale waits for one
    // of the job's transactions, not for the job.
    void letWaitingWritersIn(int maxMs = kLetInMaxMs);
    static constexpr int kLetInMaxMs = 250;

    // Runs fn inside one read transaction (a deferred BEGIN … COMMIT): every
    // statement of fn sees the same moment of the file while other
    // connections keep writing. fn only reads. Inside a transaction already
    // open on this connection (a read one or transaction()), fn runs in that
    // one; where the engine refuses the BEGIN (a transaction opened on the
    // connection some other way) fn runs in what is open. Whatever fn throws
    // ends the transaction and is rethrown.
    template <typename F>
    auto readTransaction(F&& fn) -> std::invoke_result_t<F> {
        struct End {
            AppDatabase& db;
            bool own;
            ~End() {
                if (own) db.endRead();
            }
        } end{*this, beginRead()};
        return fn();
    }

    // Like transaction(), but the transaction() calls nested inside fn open no
    // savepoints of their own: fn lets every failure reach this call (it never
    // catches one to carry on), so the one rollback here takes back all of it.
    // For long atomic writes made of many small helpers (storing a sale).
    template <typename F>
    auto flatTransaction(F&& fn) -> std::invoke_result_t<F> {
        struct Scope {
            AppDatabase& db;
            int saved;
            ~Scope() { db.inlineFrom_ = saved; }
        } scope{*this, inlineFrom_};
        return transaction([&]() -> std::invoke_result_t<F> {
            if (inlineFrom_ < 0) inlineFrom_ = depth_;
            return fn();
        });
    }

    // Public ensure operations, one per table family. Each succeeds at most once
    // per run and database; a restore or a data clear calls resetSchemaMemo().
    void ensureInvoiceSeriesSchema();
    void ensureCorrectionSchema();
    void ensureOpenBillSchema();
    void ensureCustomerLedgerSchema();
    void ensureCustomerActivitySchema();
    void ensureProductBranchSchema();
    void ensureModuleBranchInventorySchema();
    void ensureExpirySchema();
    void ensureStockTransferSchema();
    void ensurePurchaseOrderSchema();
    void ensureReceivingSchema();
    void ensureSupplierLedgerSchema();
    void ensureRolePermissionSchema();
    void ensureSignInGuardSchema();
    void ensureBranchTerminalSchema();
    void ensureBirProfileSchema();
    void ensureComplianceConfigurationSchema();
    void ensureAuditTrailSchema();
    void ensureEInvoiceSchema();
    void ensureInspectionSchema();
    void ensureReprintControlSchema();
    void ensureBackupComplianceSchema();
    void ensureOfflineComplianceSchema();
    void ensureCashDrawerSchema();
    void ensureXReadingSchema();
    void ensureZReadingSchema();
    void ensureQueueingKioskSchema();
    // The whole latest-schema pass and the one-time data steps not recorded
    // yet, opening the database first when needed; once it has succeeded in
    // this run, later calls return at once.
    void repairSchema();
    // The tables under this connection were replaced (a restore, a data
    // clear): the schema steps and the one-time data steps are due again.
    void resetSchemaMemo();
    // Whether this run has brought the schema up to date: initialize() ran
    // the start-up pass or found the file at this build's revision, or
    // repairSchema() succeeded. Code that only needs the schema current asks
    // this before repairing.
    bool schemaCurrent() const { return schemaCurrent_ || repaired_; }
    // Opens this file's own connection for a worker thread, used on that
    // thread only: no start-up pass, seeding or repair (the UI thread's
    // connection ran them at start-up), so opening takes no write lock. The
    // schema counts as current on it.
    void openForWorker();
    // Whether the named ensure operation ("ensureAuditTrailSchema") has
    // succeeded in this run, or the whole latest-schema pass has. One that ran
    // inside a transaction counts once that transaction has committed.
    bool schemaEnsured(const char* ensureName) const;

    // Factory reset of the tables: empties the local data tables (settings,
    // users and catalogue included) in one transaction, then seeds the
    // settings row again. Roles, invoice series, readings and the audit trail stay.
    void clearAllData();
    // Empties the sales, correction, shift and stock-movement history in one
    // transaction; catalogue, customers, users and settings stay.
    void clearOperationalData();

    // Further steps run by initialize() after the built-in clean-up and
    // seeding. Set by the code that owns them.
    void setStartupSteps(std::function<void(AppDatabase&)> steps) { startupSteps_ = std::move(steps); }

    // The application-data folder ("Quorvel POS" under APPDATA, else
    // LOCALAPPDATA, else the working directory) or a sub-folder of it, created.
    static QString getWritableAppDataPath(const QString& subFolder = {});
    static QString defaultDatabasePath();

private:
    friend class RawRowReader;
    // A RawRowReader's statement kept by its SQL (opaque here): taken out
    // while a reader runs it (none when it is not kept yet, or runs in
    // another reader), given back when the reader is done.
    std::shared_ptr<void> takeKeptReader(const QString& sql);
    void giveKeptReader(const QString& sql, std::shared_ptr<void> statement);

    void open();
    void ensureSchemaForStartup();
    void requireOpen() const;
    void runEnsureOnce(const char* key, void (*step)(SqlRunner&));
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    // Whether a read transaction was begun here (endRead() then ends it).
    bool beginRead();
    void endRead();

    QString path_;
    QString connectionName_;
    std::unique_ptr<SqlRunner> runner_;
    // Closed before the connection (keptStatement, keptReads).
    struct Kept;
    std::unique_ptr<Kept> kept_;
    QSet<QString> ensured_;
    bool repaired_ = false;
    bool schemaCurrent_ = false;
    bool dataStepsDue_ = false;
    // Ensure operations that succeeded inside the open transaction: a rollback
    // takes their tables back, so it takes them out of the memo too.
    QStringList ensuredInTransaction_;
    bool repairedInTransaction_ = false;
    int newerFileVersion_ = 0;
    int depth_ = 0;
    bool reading_ = false;  // a read transaction is open
    // Nesting levels deeper than this one run inline (no savepoint); -1: none.
    int inlineFrom_ = -1;
    std::function<void(AppDatabase&)> startupSteps_;
};

}  // namespace qpos
