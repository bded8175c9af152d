/*
 * Sends the terminal's master data to the backend as one JSON body: settings, catalogue,
 * customers, users and module tables. A push gets a token, lets pending module stock and transfers
 * go first, reads the settings and ids, and has `buildBody` write the text on a worker connection
 * before posting it. `BodyWriter` holds the growing text, and the list helpers append to it and
 * return how many rows they wrote. Those counts add up to the push's result, while a push that
 * cannot start gives 0.
 */
#include "services/sync/master_data_push.h"

#include <QObject>
#include <QPromise>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "local_db/worker_connection.h"
#include "models/product.h"
#include "models/store_settings.h"
#include "repositories/settings_repository.h"
#include "services/module_branch_inventory_service.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/product_payload.h"
#include "services/sync/sync_context.h"
#include "services/sync/sync_push_request.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/credentials.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// The built-in offline administrator, never sent.
const QString kBuiltInAdminId = QStringLiteral("offline-quorvel-admin");
// Must stay in lower case: the query in `selectedUsers` compares it with `LOWER(username)`, so a
// capital letter here would let the row through.
const QString kBuiltInAdminUsername = QStringLiteral("quorveladmin");

// Serves both as the select list and as the order of the keys written for each user. A column of
// the table that is not named here is not sent.
const QStringList& userColumns() {
    static const QStringList columns{"id",
                                     "name",
                                     "username",
                                     "role",
                                     "pin_hash",
                                     "is_active",
                                     "source",
                                     "sync_status",
                                     "sync_enabled",
                                     "offline_login_allowed",
                                     "backend_status",
                                     "created_at",
                                     "updated_at"};
    return columns;
}

// The body is written piece by piece, each row as soon as it is read, so a
// catalogue of tens of thousands of products never exists as one document
// in memory besides the finished text.
class BodyWriter {
public:
    // Reserves 1 << 20 = 1048576 bytes at once, so a small body is built without the buffer being
    // moved as it grows.
    BodyWriter() { out_.reserve(1 << 20); }

    // Opens the object on the first call and writes a comma on later ones, so each key must be
    // followed by exactly one `value`, `raw` or `list`. The name is written without escaping and
    // has to be plain text.
    void key(const char* name) {
        out_ += first_ ? "{\"" : ",\"";
        first_ = false;
        out_ += name;
        out_ += "\":";
    }
    void value(const QVariant& v) { out_ += writeOrdered(v).toUtf8(); }
    void raw(const QByteArray& json) { out_ += json; }
    // A list of the rows a query returns, each written by `write`; the row count.
    int list(AppDatabase& db, const QString& sql, const QVariantList& args,
             const std::function<bool(const QSqlRecord&, QByteArray&)>& write) {
        out_ += '[';
        int rows = 0;
        QSqlQuery q(db.instance().connection());
        // Rows are read once from front to back, so the query need not keep those already passed;
        // this is what holds memory down on a large table.
        q.setForwardOnly(true);
        // A throw here or below leaves a half-written array in `out_`. The exception also leaves
        // `buildBody`, so that text is dropped with the writer.
        if (!q.prepare(sql)) throwDatabaseFailure(q.lastError().databaseText(), sql);
        for (const QVariant& a : args) q.addBindValue(a);
        if (!q.exec()) throwDatabaseFailure(q.lastError().databaseText(), sql);
        QByteArray item;
        while (q.next()) {
            item.clear();
            // Skipped before the comma is written, so a refused row leaves no gap: of three rows
            // with the first refused, the text is [b,c] and the count is 2.
            if (!write(q.record(), item)) continue;
            if (rows++) out_ += ',';
            out_ += item;
        }
        out_ += ']';
        return rows;
    }
    // Moves the buffer out, so the writer must not be used afterwards. With no key written the
    // result is {}.
    QByteArray finish() {
        out_ += first_ ? "{}" : "}";
        return std::move(out_);
    }

private:
    QByteArray out_;
    bool first_ = true;
};

// A row under its column names, in the order the database gives them.
bool writeStored(const QSqlRecord& record, QByteArray& out) {
    // The columns are whatever the table has, so a column added to one of these tables is sent
    // without a change here.
    JsonFields fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) fields.append({record.fieldName(i), record.value(i)});
    out = writeOrdered(fields).toUtf8();
    return true;
}

// Every row of a table as stored; none when the table is not there (an
// older file or a module never set up). `table` comes from the fixed list below.
int storedList(BodyWriter& w, AppDatabase& db, const QString& table, const QString& tail = {}) {
    // Without this check, preparing the query on a missing table would fail and end the whole
    // push. The key has already been written, so an empty list must follow it.
    if (!db.instance().tableExists(table)) {
        w.raw("[]");
        return 0;
    }
    return w.list(db, QStringLiteral("SELECT * FROM ") + SqlRunner::quoteIdentifier(table) + tail, {}, writeStored);
}

// Keeps the log lists short: of 500 rows only the 200 with the latest `created_at` are sent,
// newest first. Without that column there is nothing to order by, so the table goes through
// `storedList` whole.
int newestLogs(BodyWriter& w, AppDatabase& db, const QString& table) {
    if (!db.instance().columnNames(table).contains(QStringLiteral("created_at"))) return storedList(w, db, table);
    return storedList(w, db, table, QStringLiteral(" ORDER BY created_at DESC LIMIT 200"));
}

int selectedUsers(BodyWriter& w, AppDatabase& db) {
    const QStringList present = db.instance().columnNames(QStringLiteral("users"));
    if (present.isEmpty()) {
        w.raw("[]");
        return 0;
    }
    QStringList select;
    // A column the table lacks is selected as NULL under its own name, so the row writer finds all
    // of `userColumns` and the query still prepares on such a table.
    for (const QString& column : userColumns())
        select << (present.contains(column) ? SqlRunner::quoteIdentifier(column)
                                            : QStringLiteral("NULL AS ") + SqlRunner::quoteIdentifier(column));
    // Leaves out users whose source is "synced", whatever its case or outer spaces. COALESCE keeps
    // the rows with no source, since comparing NULL would give NULL and drop them. Without the
    // column the test itself must go, or the query would not prepare.
    const QString sourceTest = present.contains(QStringLiteral("source"))
                                   ? QStringLiteral(" AND LOWER(TRIM(COALESCE(source, ''))) != 'synced'")
                                   : QString();
    return w.list(
        db,
        QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM users WHERE id != ? AND LOWER(COALESCE(username, '')) != ?") + sourceTest +
            QStringLiteral(" ORDER BY rowid"),
        {kBuiltInAdminId, kBuiltInAdminUsername}, [](const QSqlRecord& record, QByteArray& out) {
            JsonFields user;
            for (const QString& column : userColumns()) {
                const QVariant v = record.value(column);
                // A PIN leaves the terminal only as a salted, slow credential.
                if (column == QLatin1String("pin_hash") && CredentialHasher::usableIterations(v.toString()) <= 0)
                    continue;
                user.append({column, v});
            }
            out = writeOrdered(user).toUtf8();
            return true;
        });
}

int productObjects(BodyWriter& w, AppDatabase& db) {
    if (!db.instance().tableExists(QStringLiteral("products"))) {
        w.raw("[]");
        return 0;
    }
    // `Product::fromValues` takes the values by position, so they must be selected in the order of
    // `Product::columns()`, and not with `SELECT *`.
    QStringList select;
    for (const QString& column : Product::columns()) select << SqlRunner::quoteIdentifier(column);
    return w.list(
        db,
        QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM products ORDER BY rowid"),
        {}, [](const QSqlRecord& record, QByteArray& out) {
            QVariantList values;
            values.reserve(record.count());
            for (int i = 0; i < record.count(); ++i) values << record.value(i);
            try {
                out = writeOrdered(ProductPayload::build(Product::fromValues(values), ProductPayload::Form::MasterData))
                          .toUtf8();
                return true;
            } catch (const std::exception& e) {
                qCDebug(lcSync).noquote()
                    << "Master data push left out product " + values.value(0).toString() + ": " + errorText(e);
                // One product that cannot be built is logged, left out and not counted, and the
                // rest of the catalogue still goes. Database errors are raised outside this
                // function and do end the push.
                return false;
            }
        });
}

}  // namespace

// Continuations run in the thread of `guard_`, and those still pending are dropped once it is
// destroyed with this object.
MasterDataPush::MasterDataPush(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

MasterDataPush::~MasterDataPush() = default;

// Runs on a worker, so it uses only its arguments and no member of the object. The keys are
// written in the order of the calls below, and tenant and store are left out when blank.
MasterDataPush::Body MasterDataPush::buildBody(AppDatabase& db, const JsonFields& settingsFields,
                                               const QString& tenantId, const QString& storeId,
                                               const QString& deviceId) {
    BodyWriter w;
    if (!tenantId.trimmed().isEmpty()) {
        w.key("tenant_id");
        w.value(tenantId.trimmed());
    }
    if (!storeId.trimmed().isEmpty()) {
        w.key("store_id");
        w.value(storeId.trimmed());
    }
    w.key("device_id");
    w.value(deviceId);
    // Serialised once and written under two keys, so `settings` and `store_settings` are
    // identical.
    const QByteArray settings = writeOrdered(settingsFields).toUtf8();
    w.key("settings");
    w.raw(settings);
    w.key("store_settings");
    w.raw(settings);
    // Starts at 1 for the settings, which count once although they are written twice. With 2
    // categories, 3 products and nothing else the result is 1 + 2 + 3 = 6.
    int records = 1;
    const QString byRow = QStringLiteral(" ORDER BY rowid");
    w.key("categories");
    records += storedList(w, db, QStringLiteral("categories"), byRow);
    w.key("brands");
    records += storedList(w, db, QStringLiteral("brands"), byRow);
    w.key("customers");
    records += storedList(w, db, QStringLiteral("customers"), byRow);
    w.key("users");
    records += selectedUsers(w, db);
    w.key("products");
    records += productObjects(w, db);
    w.key("coffee_ingredients");
    records += storedList(w, db, QStringLiteral("coffee_ingredients"));
    w.key("coffee_recipes");
    records += storedList(w, db, QStringLiteral("coffee_recipes"));
    w.key("coffee_usage_logs");
    records += newestLogs(w, db, QStringLiteral("coffee_usage_logs"));
    w.key("laundry_services");
    records += storedList(w, db, QStringLiteral("laundry_services"));
    w.key("laundry_supplies");
    records += storedList(w, db, QStringLiteral("laundry_supplies"));
    w.key("laundry_supply_logs");
    records += newestLogs(w, db, QStringLiteral("laundry_supply_logs"));
    w.key("store_code");
    w.value(QStringLiteral("MAIN"));
    return Body{w.finish(), records};
}

// Gives 0 when there is no usable endpoint, sync is off or no token can be had. Past that point a
// failure is passed on as an exception in the future, except for a failed transfer sync, which is
// only logged.
QFuture<int> MasterDataPush::pushLocalMasterDataToBackend(const QString& given) {
    // Only https, or plain http to this machine; and only with backend sync on.
    const QString endpoint = SyncContextReader::usableEndpoint(given.trimmed());
    try {
        if (endpoint.isEmpty() || !deps_.access.isBackendSyncEnabled()) return QtFuture::makeReadyFuture(0);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<int>(std::current_exception());
    }

    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    // Each path ends either here or in `addResult` with `finish`, and only once. An exit without
    // one of them would leave the caller's future unfinished.
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };

    deps_.access.ensureBackendAuthToken(endpoint).then(guard_.get(), [this, endpoint, promise, fail](
                                                                         QFuture<std::optional<QString>> tokenAnswer) {
        std::optional<QString> token;
        try {
            token = tokenAnswer.result();
        } catch (...) {}
        if (!token || token->trimmed().isEmpty()) {
            promise->addResult(0);
            promise->finish();
            return;
        }
        // The pending module stock and transfers go first.
        QFuture<int> moduleStock = deps_.moduleStock ? deps_.moduleStock->syncPending() : QtFuture::makeReadyFuture(0);
        // The future has finished by now, so `waitForFinished` does not block; it is called to
        // rethrow a stored exception. A failure here stops the push before anything is read. The
        // stock count is not part of the result.
        moduleStock.then(guard_.get(), [this, endpoint, token, promise, fail](QFuture<int> stockDone) {
            try {
                stockDone.waitForFinished();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            QFuture<void> transfers = deps_.transfers ? deps_.transfers->syncPending() : QtFuture::makeReadyFuture();
            transfers.then(guard_.get(), [this, endpoint, token, promise, fail](QFuture<void> transfersDone) {
                try {
                    transfersDone.waitForFinished();
                } catch (const std::exception& e) {
                    qCDebug(lcSync).noquote() << "Stock transfer sync failed: " + errorText(e);
                }
                JsonFields settingsFields;
                QString tenantId, storeId, deviceId;
                // Read only after stock and transfers are done, then handed to the worker by
                // value, so the worker touches neither the repositories nor the session.
                try {
                    for (const auto& [key, value] : deps_.settings.getSettings().toMap())
                        settingsFields.append({key, value});
                    tenantId = deps_.session.getBackendTenantId().value_or(QString());
                    storeId = deps_.session.getBackendStoreId().value_or(QString());
                    deviceId = deps_.session.getOrCreateDeviceId();
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
                // Read and written on a worker over its own connection.
                const QString path = deps_.db.databasePath();
                // A Qt database connection may only be used in the thread that opened it, so the
                // worker gets the path and not `deps_.db` itself.
                futureOnWorkerConnection(path, [settingsFields, tenantId, storeId, deviceId](AppDatabase& db) {
                    return buildBody(db, settingsFields, tenantId, storeId, deviceId);
                }).then(guard_.get(), [this, endpoint, token, promise, fail](QFuture<Body> built) {
                    Body body;
                    try {
                        body = built.result();
                    } catch (...) {
                        fail(std::current_exception());
                        return;
                    }
                    const QByteArray json = body.json;
                    // The request is passed as a function of the token, so it can be repeated with
                    // another one. The text is captured as a `QByteArray`, whose copies share one
                    // buffer, so a repeat does not build or duplicate the body.
                    SyncPushRequest::withOneRefresh(deps_.access, guard_.get(), endpoint, *token,
                                                    [this, endpoint, json](const QString& bearer) {
                                                        return deps_.api.postJsonText(endpoint, QLatin1String(kPath),
                                                                                      json, bearer);
                                                    })
                        .then(guard_.get(), [promise, fail, records = body.records](QFuture<QJsonObject> a) {
                            try {
                                // `a.result()` rethrows a failed request, and `assertAccepted` can
                                // still reject an answer that did arrive. Both go to the caller
                                // through `fail`.
                                SyncPushRequest::assertAccepted(a.result(), QStringLiteral("Product/catalog sync"));
                            } catch (...) {
                                fail(std::current_exception());
                                return;
                            }
                            // The count of what was written into the body, not a number taken from
                            // the backend's answer.
                            promise->addResult(records);
                            promise->finish();
                        });
                });
            });
        });
    });
    return future;
}

}  // namespace qpos
