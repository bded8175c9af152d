#include "support/catalog_fixture.h"

#include "local_db/app_database.h"
#include "utils/app_error.h"

namespace qpos::test {

QString errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

AuditLog FakeAuditTrail::record(const QString& action, const QString& module, const AuditRecordOptions& options) {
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
    const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS categories (id TEXT PRIMARY KEY, name TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS brands (id TEXT PRIMARY KEY, name TEXT NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS products (id TEXT PRIMARY KEY, name TEXT NOT NULL, barcode TEXT, sku TEXT, "
            "category_id TEXT, category_name TEXT, brand_id TEXT, brand_name TEXT, unit TEXT NOT NULL, "
            "cost_price REAL NOT NULL, selling_price REAL NOT NULL, wholesale_price REAL NOT NULL DEFAULT 0, "
            "wholesale_min_qty REAL NOT NULL DEFAULT 0, stock_qty REAL NOT NULL, low_stock_level REAL NOT NULL, "
            "image_path TEXT, is_weighted_item INTEGER NOT NULL DEFAULT 0, "
            "requires_quantity_input INTEGER NOT NULL DEFAULT 0, has_variants INTEGER NOT NULL DEFAULT 0, "
            "variant_options TEXT NOT NULL DEFAULT '', variant_prices TEXT NOT NULL DEFAULT '', "
            "variant_stocks TEXT NOT NULL DEFAULT '', variant_groups TEXT NOT NULL DEFAULT '', "
            "variant_selection_modes TEXT NOT NULL DEFAULT '', variant_required_groups TEXT NOT NULL DEFAULT '', "
            "variant_images TEXT NOT NULL DEFAULT '', variant_component_product_ids TEXT NOT NULL DEFAULT '', "
            "variant_component_quantities TEXT NOT NULL DEFAULT '', "
            "track_variant_quantity INTEGER NOT NULL DEFAULT 1, track_stock_quantity INTEGER NOT NULL DEFAULT 1, "
            "is_coffee_item INTEGER NOT NULL DEFAULT 0, coffee_grams_per_unit REAL NOT NULL DEFAULT 0, "
            "milk_ml_per_unit REAL NOT NULL DEFAULT 0, cups_per_unit REAL NOT NULL DEFAULT 0, "
            "is_laundry_item INTEGER NOT NULL DEFAULT 0, is_serialized_item INTEGER NOT NULL DEFAULT 0, "
            "serial_number_required INTEGER NOT NULL DEFAULT 0, default_warranty_days INTEGER NOT NULL DEFAULT 0, "
            "warranty_type TEXT NOT NULL DEFAULT '', model_number TEXT NOT NULL DEFAULT '', "
            "is_active INTEGER NOT NULL DEFAULT 1, product_type TEXT NOT NULL DEFAULT 'simple', "
            "track_expiry_date INTEGER NOT NULL DEFAULT 0, tax_type TEXT NOT NULL DEFAULT 'vatable', "
            "last_markup_batch_id TEXT, last_markup_at TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS combo_components (id TEXT PRIMARY KEY, "
                       "combo_product_id TEXT NOT NULL, component_product_id TEXT NOT NULL, "
                       "qty_used REAL NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
                       "UNIQUE(combo_product_id, component_product_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS product_branch_assignments (id TEXT PRIMARY KEY, "
                       "product_id TEXT NOT NULL, branch_id TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1, "
                       "quantity REAL NOT NULL DEFAULT 0, sync_status TEXT NOT NULL DEFAULT 'pending', "
                       "updated_at TEXT NOT NULL, UNIQUE(product_id, branch_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS product_markup_batches (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
                       "markup_type TEXT NOT NULL, markup_value REAL NOT NULL, target_type TEXT NOT NULL, "
                       "price_field TEXT NOT NULL, rounding_mode TEXT NOT NULL DEFAULT 'none', "
                       "affected_count INTEGER NOT NULL DEFAULT 0, applied_by_user_id TEXT, applied_by_name TEXT, "
                       "notes TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
                       "sync_status TEXT NOT NULL DEFAULT 'local')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS product_markup_items (id TEXT PRIMARY KEY, batch_id TEXT NOT NULL, "
                       "product_id TEXT NOT NULL, product_name TEXT NOT NULL, old_price REAL NOT NULL, "
                       "new_price REAL NOT NULL, difference REAL NOT NULL, created_at TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS branches (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
                       "code TEXT NOT NULL UNIQUE, address TEXT NOT NULL DEFAULT '', "
                       "contact_number TEXT NOT NULL DEFAULT '', manager_user_id TEXT NOT NULL DEFAULT '', "
                       "manager_name TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'active', "
                       "created_at TEXT NOT NULL, updated_at TEXT NOT NULL)"),
    };
    for (const QString& sql : statements) db.execute(sql);
    // The schema steps that exist add these columns to older tables; a table
    // made above already has them.
    db.instance().ensureColumn(QStringLiteral("products"), QStringLiteral("last_markup_batch_id"),
                               QStringLiteral("TEXT"));
    db.instance().ensureColumn(QStringLiteral("products"), QStringLiteral("last_markup_at"), QStringLiteral("TEXT"));
    if (db.rawQuery(QStringLiteral("SELECT 1 FROM branches WHERE id = 'MAIN'")).isEmpty())
        db.execute(QStringLiteral("INSERT INTO branches (id, name, code, status, created_at, updated_at) "
                                  "VALUES ('MAIN', 'Main Branch', 'MAIN', 'active', ?, ?)"),
                   {QStringLiteral("2025-01-01T00:00:00.000"), QStringLiteral("2025-01-01T00:00:00.000")});
}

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
        .stockAlertCheck = [this](const QStringList& ids, const QString& source) {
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
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

int CatalogFixture::count(const QString& table, const QString& where, const QVariantList& args) {
    return db().query(table, {}, where, args).size();
}

}  // namespace qpos::test
