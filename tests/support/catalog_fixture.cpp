/*
 * Gives catalogue tests a real product repository over a fresh database, with fakes around it that
 * write down what they were asked to do. deps() ties the fixture's members together, and the same
 * set can build further repositories. The row helpers go to the tables directly, so a test can
 * prepare and check data without passing through the repository it is testing.
 */
#include "support/catalog_fixture.h"

#include "local_db/app_database.h"
#include "utils/app_error.h"

namespace qpos::test {

// Other exception types pass through to the test. An AppError with an empty message looks the same
// as no error.
QString errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

AuditLog FakeAuditTrail::record(const QString& action, const QString& module, const AuditRecordOptions& options) {
    // The flag is cleared before the throw, so one call fails and the next succeeds. The failed
    // call is not added to calls.
    if (failNext) {
        failNext = false;
        throw AppError::plain(QStringLiteral("audit write failed"));
    }
    calls.append({action, module, options, db_.inTransaction()});
    AuditLog log;
    log.action = action;
    log.module = module;
    return log;
}

void FakePermissions::grantAll() {
    rights = {permission_keys::kAddProduct, permission_keys::kEditProduct, permission_keys::kDeleteProduct,
              permission_keys::kViewCost};
}

void ensureCatalogTables(AppDatabase& db) {
    // The repository's own reads bring the schema up to date; doing it here
    // lets tests insert rows before the first repository call.
    db.repairSchema();
    db.ensureBranchTerminalSchema();
    db.ensureProductBranchSchema();
}

// fresh_ is declared first, so its database is open when audit takes it. The tables come before
// the repository that reads them.
CatalogFixture::CatalogFixture() : audit(fresh_.db()) {
    ensureCatalogTables(db());
    user.grantAll();
    repo = std::make_unique<ProductRepository>(deps());
}

ProductRepository::Dependencies CatalogFixture::deps() {
    return ProductRepository::Dependencies{
        .db = db(),
        .audit = audit,
        .images = images,
        .sync = &sync,
        .user = &user,
        .deviceId = [] { return QStringLiteral("device-1"); },
        .uuid = {},
        .clock = nullptr,
        .stockAlertCheck =
            [this](const QStringList& ids, const QString& source) {
                // Ids p1 and p2 from source "sale" are logged as "sale:p1,p2".
                alertChecks << source + QLatin1Char(':') + ids.join(QLatin1Char(','));
            },
    };
}

Product CatalogFixture::insertProduct(const Product& product) {
    const QVariantMap row = product.toMap();
    db().insert(QStringLiteral("products"), row, AppDatabase::Conflict::Abort);
    return product;
}

QVariantMap CatalogFixture::productRow(const QString& id) {
    const auto rows = db().query(QStringLiteral("products"), {}, QStringLiteral("id = ?"), {id});
    // A missing row comes back as an empty map, so isEmpty() tells a test that the product is
    // gone.
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

int CatalogFixture::count(const QString& table, const QString& where, const QVariantList& args) {
    return db().query(table, {}, where, args).size();
}

}  // namespace qpos::test
