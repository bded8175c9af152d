/*
 * Writes one store snapshot into the local database, row by row and inside a single transaction. A
 * sync fetches the backend's answer through the client, hands it to a worker that opens its own
 * database connection, and reports back through a promise; a caller that already holds a snapshot
 * runs the same import directly on its own connection. Rows are matched by id through a small
 * upsert helper. Before a table with unsent local work is written, the ids concerned are
 * collected, and those rows, or just their stock or balance columns, are left as they are. The
 * settings row comes last.
 */
#include "services/sync/store_snapshot_import.h"

#include <QDebug>
#include <QHash>
#include <QPromise>
#include <QSet>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "repositories/settings_repository.h"
#include "services/session_service.h"
#include "services/sync/remote_settings_merge.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/worker.h"

namespace qpos {

namespace {

// Writes rows of one table by id: a new id is inserted, a stored id gets the
// written columns (the others keep their values). Only columns the table has
// are written; a stored row holding one of the unique keys under another id
// is deleted first.
class TableWriter {
public:
    // The table's columns are read once, here, so a writer has to be created after any schema
    // change it should see. Wanted columns the table lacks are dropped quietly, but the columns of
    // `uniqueKeys` are not filtered: they and "id" must exist, or the prepared DELETE fails.
    TableWriter(SqlRunner& sql, QString table, const QStringList& wanted, QList<QStringList> uniqueKeys = {})
        : sql_(sql), table_(std::move(table)), uniqueKeys_(std::move(uniqueKeys)) {
        const QStringList existing = sql_.columnNames(table_);
        for (const QString& c : wanted)
            if (existing.contains(c)) columns_ << c;
        for (const QStringList& key : uniqueKeys_) {
            QStringList terms;
            for (const QString& c : key) terms << SqlRunner::quoteIdentifier(c) + QStringLiteral(" = ?");
            // One statement per unique key, at the same index as in `uniqueKeys_`. The key
            // {branch_id, resource_type, resource_id} gives three "= ?" terms joined by AND,
            // followed by the test on "id", so the arguments are the key values in order and then
            // the id.
            deletes_ << QStringLiteral("DELETE FROM %1 WHERE %2 AND \"id\" <> ?")
                            .arg(SqlRunner::quoteIdentifier(table_), terms.join(QStringLiteral(" AND ")));
        }
    }

    // `keep`: columns a stored row keeps (a new row still takes them).
    void write(const QVariantMap& row, const QStringList& keep = {}) {
        const QVariant id = row.value(QStringLiteral("id"));
        // These deletes must come before the insert: ON CONFLICT("id") settles a clash of ids
        // only, and a clash on another unique key would fail the statement. If branch "a" is
        // stored with code "B1" and the row to write is "b" with code "B1", branch "a" is deleted
        // and "b" is then inserted. A null key value matches nothing, because "=" with null is not
        // true in SQL.
        for (qsizetype i = 0; i < uniqueKeys_.size(); ++i) {
            QVariantList args;
            for (const QString& c : uniqueKeys_.at(i)) args << row.value(c);
            args << id;
            sql_.exec(deletes_.at(i), args);
        }
        // The arguments follow the order of `columns_`, the same order insertSql uses for its
        // names and marks. A column missing from `row` still gets an argument, an invalid
        // QVariant, and stays in the update list, so the row builders have to supply a value for
        // each column that should survive.
        QVariantList args;
        args.reserve(columns_.size());
        for (const QString& c : columns_) args << row.value(c);
        sql_.exec(insertSql(keep), args);
    }

private:
    // Builds the upsert for one set of kept columns. For the columns id and name it reads, quoting
    // aside, INSERT ... (id,name) VALUES (?,?) ON CONFLICT(id) DO UPDATE SET name = excluded.name,
    // where "excluded" is the row that could not be inserted. Kept columns stay among the inserted
    // names and are left out of the SET list, so a new row gets them and a stored one does not.
    const QString& insertSql(const QStringList& keep) {
        const QString cacheKey = keep.join(QLatin1Char(','));
        auto it = sql_cache_.find(cacheKey);
        if (it != sql_cache_.end()) return it.value();
        QStringList names;
        QStringList marks;
        QStringList updates;
        for (const QString& c : columns_) {
            const QString q = SqlRunner::quoteIdentifier(c);
            names << q;
            marks << QStringLiteral("?");
            if (c != QLatin1String("id") && !keep.contains(c)) updates << q + QStringLiteral(" = excluded.") + q;
        }
        QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(\"id\") DO ")
                .arg(SqlRunner::quoteIdentifier(table_), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        // With nothing left to update, an empty SET list would be a syntax error, so the stored
        // row is simply left alone.
        sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                                 : QStringLiteral("UPDATE SET ") + updates.join(QLatin1Char(','));
        // The reference points into the hash and may dangle after the next insertion, so it is to
        // be used at once, as write does.
        return sql_cache_.insert(cacheKey, sql).value();
    }

    // Not owned: the runner has to outlive the writer.
    SqlRunner& sql_;
    QString table_;
    QStringList columns_;
    QList<QStringList> uniqueKeys_;
    QStringList deletes_;
    // SQL text by the comma-joined kept columns; the empty key is the plain upsert. Products and
    // customers use two entries each at most, however many rows they write.
    QHash<QString, QString> sql_cache_;
};

// Runs a query that must name its result column "id" and returns the values as text, so that they
// compare equal to the text ids of snapshot rows even where the column holds numbers.
QSet<QString> idSet(SqlRunner& sql, const QString& query, const QVariantList& args = {}) {
    QSet<QString> out;
    for (const QVariantMap& r : sql.select(query, args)) out.insert(r.value(QStringLiteral("id")).toString());
    return out;
}

// The column lists below are what an import may write. A column of the local table that is not
// listed keeps its value when a stored row is updated.
const QStringList kBranchColumns = {
    "id",           "name",   "code",       "address",   "contact_number", "manager_user_id",
    "manager_name", "status", "created_at", "updated_at"};
const QStringList kTerminalColumns = {"id",
                                      "name",
                                      "code",
                                      "branch_id",
                                      "device_id",
                                      "machine_id",
                                      "serial_number",
                                      "hardware_fingerprint",
                                      "device_type",
                                      "status",
                                      "assigned_invoice_series_id",
                                      "assigned_cashier_id",
                                      "assigned_role",
                                      "assigned_modules_json",
                                      "pos_version",
                                      "database_version",
                                      "module_version",
                                      "update_status",
                                      "ip_address",
                                      "last_seen_at",
                                      "last_sync_at",
                                      "created_at",
                                      "updated_at"};
const QStringList kBalanceColumns = {"id",          "branch_id",       "resource_type", "resource_id",
                                     "quantity",    "low_stock_level", "is_active",     "version",
                                     "sync_status", "updated_at"};
const QStringList kShiftColumns = {"id",
                                   "cashier_user_id",
                                   "cashier_name",
                                   "device_id",
                                   "device_name",
                                   "opening_cash",
                                   "closing_cash",
                                   "expected_cash",
                                   "cash_sales_total",
                                   "non_cash_sales_total",
                                   "cash_in_total",
                                   "cash_out_total",
                                   "transaction_count",
                                   "difference_amount",
                                   "status",
                                   "opened_at",
                                   "closed_at",
                                   "opening_notes",
                                   "closing_notes",
                                   "sync_status",
                                   "created_at",
                                   "updated_at",
                                   "expected_hours"};
// Shared by categories and brands, whose other columns, if any, are left untouched.
const QStringList kNamedColumns = {"id", "name"};
// "stock_qty" has to stay listed so that new products receive their stock; protecting local stock
// is done per row through `keep`, not by leaving the column out.
const QStringList kProductColumns = {"id",
                                     "name",
                                     "barcode",
                                     "sku",
                                     "category_id",
                                     "category_name",
                                     "brand_id",
                                     "brand_name",
                                     "unit",
                                     "cost_price",
                                     "selling_price",
                                     "wholesale_price",
                                     "wholesale_min_qty",
                                     "stock_qty",
                                     "low_stock_level",
                                     "image_path",
                                     "is_weighted_item",
                                     "requires_quantity_input",
                                     "has_variants",
                                     "variant_options",
                                     "variant_prices",
                                     "variant_stocks",
                                     "variant_groups",
                                     "variant_selection_modes",
                                     "variant_required_groups",
                                     "variant_images",
                                     "track_variant_quantity",
                                     "track_stock_quantity",
                                     "is_coffee_item",
                                     "coffee_grams_per_unit",
                                     "milk_ml_per_unit",
                                     "cups_per_unit",
                                     "is_laundry_item",
                                     "is_serialized_item",
                                     "serial_number_required",
                                     "default_warranty_days",
                                     "warranty_type",
                                     "model_number",
                                     "is_active"};
const QStringList kAssignmentColumns = {"id",       "product_id",  "branch_id", "is_active",
                                        "quantity", "sync_status", "updated_at"};
// "current_balance" and "available_credit" are listed for new customers and are held back per row
// for those with open local entries.
const QStringList kCustomerColumns = {"id",
                                      "name",
                                      "mobile_number",
                                      "address",
                                      "tin",
                                      "business_name",
                                      "email",
                                      "notes",
                                      "credit_enabled",
                                      "credit_limit",
                                      "current_balance",
                                      "available_credit",
                                      "credit_status",
                                      "default_due_days",
                                      "created_at"};

// Used for categories, brands, products and customers; the other tables pass over an unusable row
// without a log line.
void skipped(const char* table) {
    qCDebug(lcSync).noquote()
        << QStringLiteral("Store snapshot: a %1 row without a usable id was left out.").arg(QLatin1String(table));
}

}  // namespace

// `guard_` is the context object of the continuations: they run on its thread, and those still
// waiting when this object is destroyed are dropped instead of touching it.
StoreSnapshotImport::StoreSnapshotImport(Dependencies deps)
    : deps_(std::move(deps)), guard_(std::make_unique<QObject>()) {}

StoreSnapshotImport::~StoreSnapshotImport() = default;

// Called once per import, so all rows that lack a time get the same one.
QString StoreSnapshotImport::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

// The future gives true after a completed import and false when the endpoint is unusable; every
// other failure arrives as its exception, including those of the preparation below, so callers
// need no separate try block around the call.
QFuture<bool> StoreSnapshotImport::syncBootstrapFromBackend(const QString& endpoint, const QString& localChangesSince) {
    QString cleaned;
    try {
        deps_.db.ensureBranchTerminalSchema();
        deps_.db.ensureProductBranchSchema();
        deps_.db.ensureModuleBranchInventorySchema();
        if (!deps_.db.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
        cleaned = AppConstants::normalizeApiEndpoint(endpoint.trimmed());
        // An endpoint that is empty or has no "http" prefix (which "https" also satisfies) is not
        // an error: the result is false and no request is sent.
        if (cleaned.isEmpty() || !cleaned.startsWith(QLatin1String("http"))) return QtFuture::makeReadyFuture(false);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    // Without a stored token the request still goes out, with an empty one.
    const QString token = deps_.session.getBackendAuthToken().value_or(QString());
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Path and time are taken here and copied into the lambdas, so the worker does not reach into
    // this object and can finish after it is gone.
    const QString path = deps_.db.databasePath();
    const QString now = nowText();
    QObject* guard = guard_.get();
    // The continuation takes the future rather than its value because Qt skips a value
    // continuation when the request failed; the promise would then not receive the exception.
    deps_.client.pull(cleaned, token)
        .then(guard, [promise, path, cleaned, localChangesSince, now, guard](QFuture<QJsonObject> answer) {
            QJsonObject body;
            try {
                body = answer.result();
            } catch (...) {
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            // The failure travels back as it was thrown, so callers see the
            // database's own words.
            futureOnWorker([path, body = std::move(body), cleaned, localChangesSince, now] {
                // Unwrapping and reading the tables also happen on the worker, which keeps a large
                // answer off the calling thread. The database object is local to the lambda and is
                // destroyed before the future completes, so the caller is told of success after
                // that connection object is gone.
                const StoreSnapshot snapshot = StoreSnapshot::fromTables(StoreSnapshot::unwrap(body));
                AppDatabase db(path);
                db.openForWorker();
                importInto(db, snapshot, cleaned, localChangesSince, now);
            }).then(guard, [promise](QFuture<void> done) {
                try {
                    done.waitForFinished();  // rethrows the import's failure
                    promise->addResult(true);
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                // Reached on both paths; without it the caller's future would not complete here.
                promise->finish();
            });
        });
    return promise->future();
}

// Blocks until the import is done, on the caller's own connection, and lets failures out as plain
// exceptions. It does not run the schema preparation of syncBootstrapFromBackend, so the branch,
// terminal, assignment and balance tables must already be in place.
void StoreSnapshotImport::importSnapshot(const StoreSnapshot& s, const QString& endpoint,
                                         const QString& localChangesSince) {
    importInto(deps_.db, s, endpoint, localChangesSince, nowText());
}

// Apart from the tables whose synced rows are cleared first, and the settings, the import adds and
// updates: a stored row that the snapshot does not mention stays, unless a snapshot row takes over
// its unique key. `db` must belong to the thread this runs on.
void StoreSnapshotImport::importInto(AppDatabase& db, const StoreSnapshot& s, const QString& endpoint,
                                     const QString& localChangesSince, const QString& now) {
    if (!db.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    SqlRunner& sql = db.instance();
    // Has to precede the settings step, which drops values whose column does not exist; a module
    // switch without its column would be lost.
    for (const QString& c : SettingsRepository::moduleSettingColumns())
        sql.ensureColumn(QStringLiteral("settings"), c, QStringLiteral("INTEGER NOT NULL DEFAULT 0"));

    db.transaction([&] {
        // Branches.
        TableWriter branches(sql, QStringLiteral("branches"), kBranchColumns, {{QStringLiteral("code")}});
        for (const QVariantMap& r : s.branches)
            if (const auto row = snapshot::branchRow(r, now)) branches.write(*row);

        // Terminals, except those with a local change the backend has not agreed to yet.
        const QSet<QString> changedTerminals =
            sql.tableExists(QStringLiteral("offline_transactions"))
                ? idSet(sql,
                        QStringLiteral("SELECT source_id AS id FROM offline_transactions WHERE record_type = ? "
                                       "AND status <> 'synced'"),
                        {QStringLiteral("terminal")})
                : QSet<QString>();
        TableWriter terminals(sql, QStringLiteral("terminals"), kTerminalColumns, {{QStringLiteral("code")}});
        for (const QVariantMap& r : s.terminals) {
            const QString id = snapshot::text(r.value(QStringLiteral("id")));
            // The whole row is passed over, not merged, so the local edit survives until its
            // offline record is marked 'synced'. Where the offline table does not exist the set is
            // empty and no terminal is held back.
            if (changedTerminals.contains(id)) continue;
            // The upsert overwrites the listed columns, so values known only to this device
            // survive only if terminalRow copies them from `stored`. A terminal not held yet gives
            // an empty map.
            const QVariantMap stored =
                sql.select(QStringLiteral("SELECT * FROM terminals WHERE id = ? LIMIT 1"), {id}).value(0);
            if (const auto row = snapshot::terminalRow(r, stored, now)) terminals.write(*row);
        }

        // Module stock balances: the synced ones are replaced by the snapshot's.
        sql.exec(QStringLiteral("DELETE FROM module_branch_inventory_balances WHERE sync_status = 'synced'"));
        // A balance is identified by its branch, resource type and resource id as well as by its
        // own id, so a stored balance for the same three under another id makes way. The synced
        // rows are already gone at this point, which means a snapshot without balances leaves none
        // of them.
        TableWriter balances(
            sql, QStringLiteral("module_branch_inventory_balances"), kBalanceColumns,
            {{QStringLiteral("branch_id"), QStringLiteral("resource_type"), QStringLiteral("resource_id")}});
        for (const QVariantMap& r : s.moduleBalances)
            if (const auto row = snapshot::moduleBalanceRow(r, now)) balances.write(*row);

        // Cashier shifts.
        TableWriter shifts(sql, QStringLiteral("cashier_shifts"), kShiftColumns);
        // Shifts have no second key and are matched by id alone.
        for (const QVariantMap& r : s.cashierShifts)
            if (const auto row = snapshot::cashierShiftRow(r, now)) shifts.write(*row);

        // Categories and brands.
        for (const auto& [table, rows] : {std::pair{"categories", &s.categories}, std::pair{"brands", &s.brands}}) {
            TableWriter writer(sql, QLatin1String(table), kNamedColumns);
            for (const QVariantMap& r : *rows) {
                if (const auto row = snapshot::namedRow(r))
                    writer.write(*row);
                else
                    skipped(table);
            }
        }

        // Products; the stock of one with movements not yet pushed stays local.
        const QSet<QString> movedProducts =
            idSet(sql, QStringLiteral("SELECT DISTINCT CAST(product_id AS TEXT) AS id FROM stock_movements "
                                      "WHERE sync_status IS NULL OR sync_status <> 'synced'"));
        // Groups the variants in one pass, so each product finds its own by id without a scan of
        // the full list. Appending keeps the snapshot order that productRow expects.
        QHash<QString, QList<QVariantMap>> variants;
        for (const QVariantMap& v : s.productVariants) variants[snapshot::variantProductId(v)] << v;
        // The names come from the snapshot, not from the local tables written above, so a category
        // known only locally gives no name here.
        const QHash<QString, QString> categoryNames = snapshot::namesById(s.categories);
        const QHash<QString, QString> brandNames = snapshot::namesById(s.brands);
        TableWriter products(sql, QStringLiteral("products"), kProductColumns);
        const QStringList keepStock{QStringLiteral("stock_qty")};
        for (const QVariantMap& r : s.products) {
            const auto id = snapshot::rowId(r);
            if (!id) {
                skipped("products");
                continue;
            }
            const auto row = snapshot::productRow(r, variants.value(*id), categoryNames, brandNames);
            // Suppose 12 were in stock and 3 were sold with the movement still unsent: the local
            // stock is 9 while the snapshot says 12, and writing that would put the 3 back. So
            // "stock_qty" is kept while the name, prices and other columns are updated. A movement
            // with a null sync_status counts as unsent; the query tests for it separately because
            // null <> 'synced' is not true in SQL.
            products.write(*row, movedProducts.contains(*id) ? keepStock : QStringList());
        }

        // Product branch assignments: the pending ones stay to be pushed.
        sql.exec(QStringLiteral("DELETE FROM product_branch_assignments WHERE sync_status = 'synced'"));
        // Must be filled after the delete above and before the first write: what is left then is
        // just the rows not marked 'synced'. Read earlier, the synced rows would block their own
        // replacements.
        QSet<QString> pendingAssignments;
        for (const QVariantMap& r :
             sql.select(QStringLiteral("SELECT id, product_id, branch_id FROM product_branch_assignments"))) {
            pendingAssignments << r.value(QStringLiteral("id")).toString();
            // One set holds both ids and product-branch pairs. The newline keeps pairs apart that
            // would otherwise run together: "1" with "23" and "12" with "3" would both read "123".
            pendingAssignments << r.value(QStringLiteral("product_id")).toString() + QLatin1Char('\n') +
                                      r.value(QStringLiteral("branch_id")).toString();
        }
        // As pending pairs are skipped below, the delete by unique key meets rows written earlier
        // in this loop: of two snapshot rows for the same product and branch, the later one stays.
        TableWriter assignments(sql, QStringLiteral("product_branch_assignments"), kAssignmentColumns,
                                {{QStringLiteral("product_id"), QStringLiteral("branch_id")}});
        for (const QVariantMap& r : s.productBranchAssignments) {
            const auto row = snapshot::assignmentRow(r, now);
            if (!row) continue;
            const QString pair = row->value(QStringLiteral("product_id")).toString() + QLatin1Char('\n') +
                                 row->value(QStringLiteral("branch_id")).toString();
            // Either match is enough, because the same assignment may carry one id locally and
            // another in the snapshot.
            if (pendingAssignments.contains(row->value(QStringLiteral("id")).toString()) ||
                pendingAssignments.contains(pair))
                continue;
            assignments.write(*row);
        }

        // Customers; the balance of one with ledger entries not yet handed over stays local.
        const QSet<QString> owingCustomers =
            idSet(sql,
                  QStringLiteral("SELECT DISTINCT CAST(e.customer_id AS TEXT) AS id FROM customer_ledger_entries e "
                                 "LEFT JOIN transactions t ON t.id = e.sale_id "
                                 "WHERE (COALESCE(e.sale_id, '') <> '' AND COALESCE(t.sync_status, '') <> 'synced') "
                                 "OR (? <> '' AND e.created_at >= ?)"),
                  {localChangesSince, localChangesSince});
        // A customer counts as owing in two cases. An entry belongs to a sale that is not marked
        // 'synced', and a sale missing from `transactions` counts as such, since the LEFT JOIN
        // then yields null. Or an entry was created at or after `localChangesSince`, which also
        // catches entries without a sale; an empty value switches this second test off. The times
        // are compared as stored, so both need the same text format.
        TableWriter customers(sql, QStringLiteral("customers"), kCustomerColumns);
        const QStringList keepBalance{QStringLiteral("current_balance"), QStringLiteral("available_credit")};
        for (const QVariantMap& r : s.customers) {
            const auto row = snapshot::customerRow(r, now);
            if (!row) {
                skipped("customers");
                continue;
            }
            // The two amounts are held back together; the name, credit limit and other columns
            // still follow the snapshot.
            customers.write(*row, owingCustomers.contains(row->value(QStringLiteral("id")).toString()) ? keepBalance
                                                                                                       : QStringList());
        }

        // The settings row.
        if (!s.hasSettingsRow()) return;
        // A snapshot without a settings row has left the lambda just above, with the other tables
        // written and the stored settings untouched. On a device with no settings yet, the new row
        // gets the id "default".
        QVariantMap stored = SettingsRepository::preferredSettingsRow(db);
        if (stored.isEmpty()) stored.insert(QStringLiteral("id"), QStringLiteral("default"));
        // Only the first settings row of the snapshot is used.
        const QVariantMap merged = mergeRemoteSettings({.remote = s.settingsRows.first(),
                                                        .stored = stored,
                                                        .modules = s.modules,
                                                        .endpoint = endpoint,
                                                        .paymentMethods = s.paymentMethods,
                                                        .deliveryPartners = s.deliveryPartners});
        // Starts from the stored row, so a column the merge does not mention keeps its value:
        // stored a=1, b=2 with merged b=3 gives a=1, b=3.
        QVariantMap row = stored;
        for (auto it = merged.cbegin(); it != merged.cend(); ++it) row.insert(it.key(), it.value());
        const QStringList columns = sql.columnNames(QStringLiteral("settings"));
        // Keys without a column are removed, since the insert would otherwise name a column the
        // table does not have. erase returns the next position, so the iterator advances exactly
        // once either way.
        for (auto it = row.begin(); it != row.end();) it = columns.contains(it.key()) ? std::next(it) : row.erase(it);
        // The table ends up with exactly one row. This must follow the reading of `stored`, which
        // by now lives on in `row` alone, and it leaves no old row for the insert to conflict
        // with.
        sql.exec(QStringLiteral("DELETE FROM settings"));
        db.insert(QStringLiteral("settings"), row, AppDatabase::Conflict::Abort);
    });
}

}  // namespace qpos
