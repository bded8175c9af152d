/*
 * Puts the rows of a local database in order at start-up and empties tables for a reset. At start,
 * old role spellings are rewritten first, then rows of an old demo seed are removed, and last the
 * API endpoint is repaired and a settings row is inserted if there is none. The demo cleanup runs
 * once for a database: a marker in app_metadata, written in the same transaction as the deletions,
 * stops later runs. The full reset empties its tables and seeds settings again, while the
 * operational clear leaves products, users and settings as they are.
 */
#include "local_db/seed_data.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

#include "local_db/app_database.h"
#include "utils/app_constants.h"
#include "utils/iso_time.h"

namespace qpos::seed {

namespace {

// Builds the marks of an IN list: 3 gives "?, ?, ?". The values are then bound, so they need no
// quoting.
QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Keeps the order of the list, so the values line up with the marks made by placeholders for the
// same list.
QVariantList toArgs(const QStringList& values) {
    QVariantList out;
    for (const auto& v : values) out << v;
    return out;
}

// Maps one stored role name to the spellings that are turned into it. Spellings are written in
// lower case without spaces, underscores or hyphens, since the query reduces the stored role to
// that form; 'store_admin' in this list would never match.
struct RoleSpellings {
    const char* key;
    QStringList spellings;
};

// A spelling belongs to one role only, and a key reduced to the compared form is found in its own
// list: laundry_cashier becomes laundrycashier. So the order of the roles does not matter and a
// converted role is not converted again.
const QList<RoleSpellings>& legacyRoles() {
    static const QList<RoleSpellings> roles = {
        {"owner", {"owner"}},
        {"admin", {"admin", "storeadmin", "quorveladmin", "superadmin"}},
        {"manager", {"manager"}},
        {"cashier", {"cashier"}},
        {"auditor", {"auditor"}},
        {"viewer", {"viewer"}},
        {"staff", {"staff"}},
        {"laundry_cashier", {"laundry", "laundrycashier"}},
        {"kitchen", {"kds", "kitchen", "kitchendisplay"}},
        {"order_display", {"display", "orderdisplay"}},
        {"queue_counter", {"queue", "queuecounter"}},
    };
    return roles;
}

// A reference to a demo row from another table: (table, column).
struct Reference {
    const char* table;
    const char* column;
};

// The names serve twice: they show that the old seed is present, and they select the rows to
// delete. The references list the columns that can still point to such a row and so protect it.
struct DemoSet {
    const char* table;
    QStringList names;
    QList<Reference> references;
};

// Products come before categories and brands on purpose. A category used by a product is kept, so
// with categories first the demo products would still protect them, and the marker would prevent a
// second attempt.
QList<DemoSet> demoSets() {
    return {
        {"products",
         {"Mineral Water 500ml", "Chocolate Biscuits", "Instant Noodles"},
         {{"transaction_items", "product_id"},
          {"combo_components", "combo_product_id"},
          {"combo_components", "component_product_id"},
          {"coffee_recipes", "product_id"}}},
        {"categories",
         {"Beverages", "Snacks", "Groceries"},
         {{"products", "category_id"}, {"transaction_items", "category_id"}}},
        {"brands", {"Quorvel", "Sunny Mart", "Daily Goods"}, {{"products", "brand_id"}}},
        {"customers",
         {"Walk-in Customer", QString::fromLatin1(kLegacyDemoCustomerName)},
         {{"transactions", "customer_id"}, {"customer_ledger_entries", "customer_id"}}},
        {"coffee_ingredients",
         {"Coffee Beans", "Fresh Milk", "16oz Cup", "16oz Lid"},
         {{"coffee_recipes", "ingredient_id"}, {"coffee_stock_movements", "ingredient_id"}}},
    };
}

// Deletes the demo rows of one table that nothing refers to, or none at all if the set is
// incomplete.
void purgeDemoSet(SqlRunner& sql, const DemoSet& set) {
    const QString table = QString::fromLatin1(set.table);
    if (!sql.tableExists(table) || !sql.hasColumn(table, QStringLiteral("name"))) return;
    const QString t = SqlRunner::quoteIdentifier(table);
    const QVariantList names = toArgs(set.names);
    // Only a table that still holds every demo name carries the old seed.
    const int present = sql.scalar(QStringLiteral("SELECT COUNT(DISTINCT name) FROM %1 WHERE name IN (%2)")
                                       .arg(t, placeholders(names.size())),
                                   names)
                            .toInt();
    // If a store renamed "Snacks", 2 of 3 names are found and the table is left untouched.
    // DISTINCT matters: two rows called "Beverages" count once and cannot make up for a missing
    // name.
    if (present != names.size()) return;
    QString sqlText = QStringLiteral("DELETE FROM %1 WHERE name IN (%2)").arg(t, placeholders(names.size()));
    // Each reference adds one condition on the id of the row being deleted. A brand that a store's
    // own product uses stays, while the other demo brands go.
    for (const Reference& r : set.references) {
        const QString refTable = QString::fromLatin1(r.table);
        const QString refColumn = QString::fromLatin1(r.column);
        // Naming a missing table or column would make the whole DELETE fail, and a table that does
        // not exist cannot hold a reference.
        if (!sql.tableExists(refTable) || !sql.hasColumn(refTable, refColumn)) continue;
        sqlText += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 AS r WHERE r.%2 = %3.\"id\")")
                       .arg(SqlRunner::quoteIdentifier(refTable), SqlRunner::quoteIdentifier(refColumn), t);
    }
    sql.exec(sqlText, names);
}

// Recognises the demo store by its name. A store that entered its own name keeps all its settings,
// even if other demo values remain.
void resetDemoSettingsRow(SqlRunner& sql) {
    if (!sql.tableExists(QStringLiteral("settings"))) return;
    const QList<QPair<QString, QVariant>> values = {
        {"store_name", ""},
        {"address", ""},
        {"contact_number", ""},
        {"receipt_header", ""},
        {"receipt_footer", ""},
        {"sync_device_role", ""},
        {"rider_partners", "[]"},
        {"payment_methods", "[]"},
        {"order_display_promotions_enabled", 0},
        {"order_display_layout_mode", "orders_only"},
        {"order_display_media_fit_mode", "contain"},
        {"order_display_fallback_message", "Welcome to Quorvel POS"},
        {"order_display_media", "[]"},
    };
    const QStringList columns = sql.columnNames(QStringLiteral("settings"));
    QStringList sets;
    QVariantList args;
    for (const auto& [column, value] : values) {
        // Older files may lack some columns, and the UPDATE would fail on an unknown one. Name and
        // value are skipped together so that the marks and arguments stay paired.
        if (!columns.contains(column)) continue;
        sets << SqlRunner::quoteIdentifier(column) + QStringLiteral(" = ?");
        args << value;
    }
    // Must be appended after the loop, because it binds the last mark, the one in the WHERE
    // clause. SQLite tests the old store_name there, although the same statement sets it to ''.
    args << QStringLiteral("Quorvel Mini Mart");
    sql.exec(QStringLiteral("UPDATE settings SET %1 WHERE store_name = ?").arg(sets.join(QStringLiteral(", "))), args);
}

// The first settings row of a new store; every other column takes its SQL default.
QList<QPair<QString, QVariant>> seededSettingsRow() {
    // seedDatabase drops the names the table does not have, so a column may be listed before every
    // database has it. Several values repeat SQL defaults from the schema steps, such as port
    // 8456, and have to be changed along with them. The tax rate is a fraction: 0.12 is 12
    // percent.
    return {
        {"id", "default"},
        {"store_name", ""},
        {"address", ""},
        {"contact_number", ""},
        {"receipt_logo_path", ""},
        {"receipt_header", ""},
        {"receipt_footer", ""},
        {"tax_rate", 0.12},
        {"currency", "PHP"},
        {"dark_mode", 0},
        {"api_endpoint", AppConstants::kDefaultApiEndpoint},
        {"backend_mode", "live"},
        {"enable_backend_sync", 0},
        {"auto_sync_sales_to_backend", 1},
        {"sync_interval_minutes", 10},
        {"sync_on_sale_completed", 1},
        {"sync_on_app_start", 1},
        {"sync_on_reconnect", 1},
        {"sync_group_key", ""},
        {"sync_device_role", ""},
        {"printer_connection_type", "bluetooth"},
        {"printer_name", ""},
        {"printer_mac_address", ""},
        {"printer_paper_size", "58mm"},
        {"receipt_template", "standard"},
        {"receipt_store_details_font_size", "medium"},
        {"receipt_logo_size", "medium"},
        {"receipt_preview_after_payment", 1},
        {"auto_print_after_payment", 0},
        {"printer_usb_vendor_id", ""},
        {"printer_usb_product_id", ""},
        {"printer_usb_device_name", ""},
        {"open_cash_drawer_after_print", 0},
        {"cash_drawer_open_timing", "after_print"},
        {"enable_label_printing", 1},
        {"label_default_size", "50x30"},
        {"label_default_copies", 1},
        {"label_default_paper_type", "thermal"},
        {"label_show_price", 1},
        {"label_show_barcode_number", 1},
        {"label_show_barcode_image", 1},
        {"label_show_store_name", 0},
        {"label_auto_generate_barcode", 1},
        {"enable_kitchen_display", 0},
        {"enable_order_display", 0},
        {"enable_restaurant_features", 0},
        {"enable_coffee_shop", 0},
        {"enable_wholesale", 0},
        {"enable_laundry_shop", 0},
        {"enable_electronics_appliances", 0},
        {"enable_keyboard_shortcuts", 0},
        {"enable_pay_later", 0},
        {"enable_idle_auto_logout", 0},
        {"kds_connection_mode", "backend"},
        {"kds_local_host_enabled", 0},
        {"kds_host_ip", ""},
        {"kds_port", 8456},
        {"kds_ready_auto_complete_seconds", 10},
        {"kitchen_output_mode", "kitchen_device"},
        {"rider_partners", "[]"},
        {"payment_methods", "[]"},
        {"order_display_promotions_enabled", 0},
        {"order_display_layout_mode", "orders_only"},
        {"order_display_media_fit_mode", "contain"},
        {"order_display_fallback_message", "Welcome to Quorvel POS"},
        {"order_display_media", "[]"},
    };
}

// The 42 tables a factory reset empties, children before parents.
const QStringList& clearedTables() {
    // A new table that refers to one of these belongs ahead of it, or enforced foreign keys would
    // block the delete. app_metadata is not listed, so the demo cleanup marker outlives a reset.
    static const QStringList tables = {
        "compliance_settings",
        "correction_audit_logs",
        "refund_transactions",
        "void_transactions",
        "correction_sequences",
        "transaction_items",
        "payments",
        "transactions",
        "cashier_shifts",
        "stock_movements",
        "coffee_usage_logs",
        "coffee_stock_movements",
        "coffee_recipes",
        "coffee_ingredients",
        "laundry_supply_logs",
        "laundry_orders",
        "laundry_recipes",
        "laundry_supplies",
        "laundry_services",
        "supplier_payments",
        "supplier_ledger_entries",
        "supplier_payables",
        "suppliers",
        "coffee_expiry_movements",
        "coffee_expiry_batches",
        "expiry_movements",
        "product_expiry_batches",
        "supplier_returns",
        "stock_receipt_items",
        "stock_receipts",
        "purchase_order_history",
        "purchase_order_items",
        "purchase_orders",
        "product_markup_items",
        "product_markup_batches",
        "stock_alert_logs",
        "products",
        "categories",
        "brands",
        "customers",
        "users",
        "settings",
    };
    return tables;
}

void deleteAll(SqlRunner& sql, const QString& table) {
    // A table name cannot be bound as an argument, so it is quoted into the text. DELETE keeps the
    // table with its columns and indexes.
    sql.exec(QStringLiteral("DELETE FROM %1").arg(SqlRunner::quoteIdentifier(table)));
}

}  // namespace

// Brings user roles to the names in legacyRoles. ' Store-Admin ' is trimmed, loses its hyphen,
// becomes 'storeadmin' and is stored as 'admin'. A role found in no list, or a null one, is left
// as it is.
void normalizeLegacyUserRoles(AppDatabase& db) {
    SqlRunner& sql = db.instance();
    if (!sql.tableExists(QStringLiteral("users"))) return;
    for (const RoleSpellings& r : legacyRoles()) {
        // The arguments follow the marks in the text: the new role, then the spellings, then the
        // role again. The last one excludes rows that are already right, so a later start writes
        // nothing.
        QVariantList args{QString::fromLatin1(r.key)};
        args << toArgs(r.spellings);
        args << QString::fromLatin1(r.key);
        sql.exec(QStringLiteral("UPDATE users SET role = ? WHERE "
                                "lower(replace(replace(replace(trim(role), ' ', ''), '_', ''), '-', '')) IN (%1) "
                                "AND role IS NOT ?")
                     .arg(placeholders(r.spellings.size())),
                 args);
    }
}

// Without app_metadata there is nowhere to record that the cleanup was done, so it is not started.
void purgeLegacySeedData(AppDatabase& db) {
    SqlRunner& sql = db.instance();
    if (!sql.tableExists(QStringLiteral("app_metadata"))) return;
    const QString marker = QString::fromLatin1(kDemoCleanupMarker);
    // Selects the constant 1 so that the presence of the marker row decides, not the value stored
    // in it.
    if (sql.scalar(QStringLiteral("SELECT 1 FROM app_metadata WHERE key = ?"), {marker}).isValid()) return;
    // Deletions, settings reset and marker succeed or fail together; after a failure no marker is
    // left and the next start tries again.
    db.transaction([&] {
        for (const DemoSet& set : demoSets()) purgeDemoSet(sql, set);
        resetDemoSettingsRow(sql);
        // Written even if no demo rows were found. Otherwise a store that later used the same
        // names for its own goods could lose them at a later start.
        sql.exec(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                 {marker, isoTimestamp(QDateTime::currentDateTime())});
    });
}

// Repairs the endpoint of existing rows on each run, then inserts the first settings row if the
// table is empty. An endpoint that is filled in and in neither list is kept.
void seedDatabase(AppDatabase& db) {
    SqlRunner& sql = db.instance();
    if (!sql.tableExists(QStringLiteral("settings"))) return;
    // These two columns must be added before the column names are read below, or the seeded row
    // would leave out their values.
    sql.ensureColumn(QStringLiteral("settings"), QStringLiteral("enable_restaurant_features"),
                     QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    sql.ensureColumn(QStringLiteral("settings"), QStringLiteral("enable_electronics_appliances"),
                     QStringLiteral("INTEGER NOT NULL DEFAULT 0"));

    const QString endpoint = AppConstants::kDefaultApiEndpoint;
    const QStringList retired = AppConstants::retiredDevelopmentEndpoints();
    const QStringList legacy = AppConstants::legacyApiEndpoints();
    sql.exec(QStringLiteral("UPDATE settings SET api_endpoint = ? WHERE api_endpoint IN (%1)")
                 .arg(placeholders(retired.size())),
             QVariantList{endpoint} + toArgs(retired));
    // Handled apart from the lists because null never matches IN, and trim also catches values
    // made only of spaces.
    sql.exec(
        QStringLiteral("UPDATE settings SET api_endpoint = ? WHERE api_endpoint IS NULL OR trim(api_endpoint) = ''"),
        {endpoint});
    sql.exec(QStringLiteral("UPDATE settings SET api_endpoint = ? WHERE api_endpoint IN (%1)")
                 .arg(placeholders(legacy.size())),
             QVariantList{endpoint} + toArgs(legacy));

    // The check and the insert share a transaction, so the row is added on the same state that was
    // found empty.
    db.transaction([&] {
        // One row of whatever content is enough to skip seeding. The return leaves the lambda
        // only, not seedDatabase.
        if (!sql.select(QStringLiteral("SELECT 1 FROM settings LIMIT 1")).isEmpty()) return;
        const QStringList existing = sql.columnNames(QStringLiteral("settings"));
        QVariantMap row;
        for (const auto& [column, value] : seededSettingsRow())
            if (existing.contains(column)) row.insert(column, value);
        db.insert(QStringLiteral("settings"), row, AppDatabase::Conflict::Abort);
    });
}

// Called again on a later start, it finds the roles converted, the marker set and a settings row
// present. Each step returns early if the table it depends on is missing.
void runStartupSteps(AppDatabase& db) {
    normalizeLegacyUserRoles(db);
    purgeLegacySeedData(db);
    seedDatabase(db);
}

// Full reset: empties the listed tables in one transaction, then restores the default settings. No
// user is created, so the users table is empty afterwards.
void clearAllData(AppDatabase& db) {
    SqlRunner& sql = db.instance();
    db.transaction([&] {
        // A table this database does not have is skipped; any other failure
        // rolls the whole clear back.
        for (const QString& table : clearedTables())
            if (sql.tableExists(table)) deleteAll(sql, table);
        // PIN fingerprints are credential material of the users just removed.
        const QString fingerprints = QStringLiteral("user_pin_fingerprints");
        // This table is not in clearedTables, so it is emptied here, inside the same transaction
        // as users; fingerprints cannot outlast a completed reset.
        if (sql.tableExists(fingerprints)) deleteAll(sql, fingerprints);
    });
    // Runs after the clear is committed, as seedDatabase opens a transaction of its own and needs
    // to find settings empty. If it fails, the clear stands and the next start inserts the row.
    seedDatabase(db);
}

// Removes sales, payments, shifts, corrections and movement logs. Settings is not touched, so no
// seeding follows, and stock quantities stored on products are not reset.
void clearOperationalData(AppDatabase& db) {
    SqlRunner& sql = db.instance();
    db.transaction([&] {
        // These tables may be absent, so each is looked up first. They are emptied ahead of the
        // sales tables, in the same order as in clearedTables.
        for (const char* table :
             {"correction_audit_logs", "refund_transactions", "void_transactions", "correction_sequences"}) {
            const QString t = QString::fromLatin1(table);
            if (sql.tableExists(t)) deleteAll(sql, t);
        }
        // No lookup here: these seven tables are expected to exist, and a missing one makes the
        // clear fail and roll back, including the deletions above.
        for (const char* table : {"transaction_items", "payments", "transactions", "cashier_shifts", "stock_movements",
                                  "coffee_usage_logs", "coffee_stock_movements"})
            deleteAll(sql, QString::fromLatin1(table));
    });
}

}  // namespace qpos::seed
