#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "models/product.h"
#include "repositories/catalog_sync_hook.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "support/temp_app_data.h"

namespace qpos::test {

// Runs the event loop until the future is done (continuations with a context
// object need it), then returns its result or rethrows its failure.
template <typename T>
T waitResult(QFuture<T> future) {
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.result();
}

// The message of the AppError that fn throws, or "" when it throws none.
QString errorOf(const std::function<void()>& fn);

// Records every audit call, and whether it came inside a database transaction.
class FakeAuditTrail : public AuditTrailService {
public:
    struct Call {
        QString action;
        QString module;
        AuditRecordOptions options;
        bool inTransaction = false;
    };
    explicit FakeAuditTrail(AppDatabase& db) : AuditTrailService(db) {}
    AuditLog record(const QString& action, const QString& module, const AuditRecordOptions& options) override;

    QList<Call> calls;
    bool failNext = false;  // the next call throws, as a failing audit write would
};

// A signed-in user with a fixed set of rights.
class FakePermissions : public PermissionChecker {
public:
    bool can(const QString& key) const override { return rights.contains(key); }
    QString currentUserId() const override { return userId; }
    QString currentUserName() const override { return userName; }
    QString currentUserRole() const override { return role; }

    void grantAll();
    QSet<QString> rights;
    QString userId = QStringLiteral("u-1");
    QString userName = QStringLiteral("Ana Admin");
    QString role = QStringLiteral("admin");
};

class RecordingSyncHook : public CatalogSyncHook {
public:
    void productSaved(const Product& product, const QList<QVariantMap>&) override { saved << product.id; }
    void masterDataSaved(const QString& table, const QVariantMap& data) override {
        upserts << table + QLatin1Char(':') + data.value(QStringLiteral("id")).toString();
    }
    void masterDataDeleted(const QString& table, const QString& id) override {
        deletes << table + QLatin1Char(':') + id;
    }
    QStringList saved, upserts, deletes;
};

// Makes sure every catalogue table exists (repair pass, branch tables).
void ensureCatalogTables(AppDatabase& db);

// A fresh database with the catalogue tables, the fakes and a repository.
class CatalogFixture {
public:
    CatalogFixture();
    AppDatabase& db() { return fresh_.db(); }
    // The dependencies the fixture's repository was built with (for subclasses in tests).
    ProductRepository::Dependencies deps();
    TempAppData& appData() { return fresh_.appData(); }

    // Inserts a products row straight into the table (fields not given keep
    // their defaults) and returns the product as given.
    Product insertProduct(const Product& product);
    QVariantMap productRow(const QString& id);
    int count(const QString& table, const QString& where = {}, const QVariantList& args = {});

    FreshDatabase fresh_;
    FakeAuditTrail audit;
    FakePermissions user;
    RecordingSyncHook sync;
    ProductImageStore images;
    QStringList alertChecks;
    std::unique_ptr<ProductRepository> repo;
};

}  // namespace qpos::test
