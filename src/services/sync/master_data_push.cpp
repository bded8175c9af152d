#include "services/sync/master_data_push.h"

#include <QObject>
#include <QPromise>
#include <QtConcurrent>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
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
const QString kBuiltInAdminUsername = QStringLiteral("quorveladmin");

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

// Every row of a table as stored; none when the table is not there (an
// older file or a module never set up). `table` comes from the fixed list below.
QVariantList rowsOf(AppDatabase& db, const QString& table, const QString& tail = {}) {
    if (!db.instance().tableExists(table)) return {};
    QVariantList out;
    const auto rows = db.rawQuery(QStringLiteral("SELECT * FROM ") + SqlRunner::quoteIdentifier(table) + tail);
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) out.append(row);
    return out;
}

QVariantList newestLogs(AppDatabase& db, const QString& table) {
    if (!db.instance().columnNames(table).contains(QStringLiteral("created_at"))) return rowsOf(db, table);
    return rowsOf(db, table, QStringLiteral(" ORDER BY created_at DESC LIMIT 200"));
}

QVariantList selectedUsers(AppDatabase& db) {
    const QStringList present = db.instance().columnNames(QStringLiteral("users"));
    if (present.isEmpty()) return {};
    QStringList select;
    for (const QString& column : userColumns())
        select << (present.contains(column) ? SqlRunner::quoteIdentifier(column)
                                            : QStringLiteral("NULL AS ") + SqlRunner::quoteIdentifier(column));
    const QString sourceTest = present.contains(QStringLiteral("source"))
                                   ? QStringLiteral(" AND LOWER(TRIM(COALESCE(source, ''))) != 'synced'")
                                   : QString();
    const auto rows = db.rawQuery(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                                      QStringLiteral(" FROM users WHERE id != ? AND LOWER(COALESCE(username, '')) "
                                                     "!= ?") +
                                      sourceTest + QStringLiteral(" ORDER BY rowid"),
                                  {kBuiltInAdminId, kBuiltInAdminUsername});
    QVariantList out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        JsonFields user;
        for (const QString& column : userColumns()) {
            // A PIN leaves the terminal only as a salted, slow credential.
            if (column == QLatin1String("pin_hash") &&
                CredentialHasher::usableIterations(row.value(column).toString()) <= 0)
                continue;
            user.append({column, row.value(column)});
        }
        out.append(QVariant::fromValue(user));
    }
    return out;
}

QVariantList productObjects(AppDatabase& db) {
    if (!db.instance().tableExists(QStringLiteral("products"))) return {};
    const auto rows = db.rawQuery(QStringLiteral("SELECT * FROM products ORDER BY rowid"));
    QVariantList out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        try {
            out.append(
                QVariant::fromValue(ProductPayload::build(Product::fromMap(row), ProductPayload::Form::MasterData)));
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << "Master data push left out product " + row.value("id").toString() + ": " +
                                             errorText(e);
        }
    }
    return out;
}

}  // namespace

MasterDataPush::MasterDataPush(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

MasterDataPush::~MasterDataPush() = default;

MasterDataPush::Body MasterDataPush::buildBody(AppDatabase& db, const JsonFields& settingsFields,
                                               const QString& tenantId, const QString& storeId,
                                               const QString& deviceId) {
    const QVariantList products = productObjects(db);
    const QVariantList categories = rowsOf(db, QStringLiteral("categories"), QStringLiteral(" ORDER BY rowid"));
    const QVariantList brands = rowsOf(db, QStringLiteral("brands"), QStringLiteral(" ORDER BY rowid"));
    const QVariantList customers = rowsOf(db, QStringLiteral("customers"), QStringLiteral(" ORDER BY rowid"));
    const QVariantList ingredients = rowsOf(db, QStringLiteral("coffee_ingredients"));
    const QVariantList recipes = rowsOf(db, QStringLiteral("coffee_recipes"));
    const QVariantList coffeeLogs = newestLogs(db, QStringLiteral("coffee_usage_logs"));
    const QVariantList services = rowsOf(db, QStringLiteral("laundry_services"));
    const QVariantList supplies = rowsOf(db, QStringLiteral("laundry_supplies"));
    const QVariantList supplyLogs = newestLogs(db, QStringLiteral("laundry_supply_logs"));
    const QVariantList users = selectedUsers(db);

    JsonFields body;
    if (!tenantId.trimmed().isEmpty()) body.append({QStringLiteral("tenant_id"), tenantId.trimmed()});
    if (!storeId.trimmed().isEmpty()) body.append({QStringLiteral("store_id"), storeId.trimmed()});
    body.append({QStringLiteral("device_id"), deviceId});
    body.append({QStringLiteral("settings"), QVariant::fromValue(settingsFields)});
    body.append({QStringLiteral("store_settings"), QVariant::fromValue(settingsFields)});
    body.append({QStringLiteral("categories"), categories});
    body.append({QStringLiteral("brands"), brands});
    body.append({QStringLiteral("customers"), customers});
    body.append({QStringLiteral("users"), users});
    body.append({QStringLiteral("products"), products});
    body.append({QStringLiteral("coffee_ingredients"), ingredients});
    body.append({QStringLiteral("coffee_recipes"), recipes});
    body.append({QStringLiteral("coffee_usage_logs"), coffeeLogs});
    body.append({QStringLiteral("laundry_services"), services});
    body.append({QStringLiteral("laundry_supplies"), supplies});
    body.append({QStringLiteral("laundry_supply_logs"), supplyLogs});
    body.append({QStringLiteral("store_code"), QStringLiteral("MAIN")});

    Body out;
    out.records =
        int(products.size() + categories.size() + brands.size() + customers.size() + users.size() + ingredients.size() +
            recipes.size() + coffeeLogs.size() + services.size() + supplies.size() + supplyLogs.size()) +
        1;
    out.json = writeOrdered(body).toUtf8();
    return out;
}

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
                QtConcurrent::run(&workerPool(), [path, settingsFields, tenantId, storeId, deviceId] {
                    AppDatabase db(path);
                    db.openForWorker();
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
                    SyncPushRequest::withOneRefresh(deps_.access, guard_.get(), endpoint, *token,
                                                    [this, endpoint, json](const QString& bearer) {
                                                        return deps_.api.postJsonText(endpoint, QLatin1String(kPath),
                                                                                      json, bearer);
                                                    })
                        .then(guard_.get(), [promise, fail, records = body.records](QFuture<QJsonObject> a) {
                            try {
                                SyncPushRequest::assertAccepted(a.result(), QStringLiteral("Product/catalog sync"));
                            } catch (...) {
                                fail(std::current_exception());
                                return;
                            }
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
