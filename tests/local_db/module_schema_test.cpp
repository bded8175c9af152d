/*
 * Runs the schema steps of the order display, laundry, queue, kiosk and coffee modules on scratch
 * databases and checks the tables, indexes, defaults and unique keys they leave. Most cases create
 * the base tables first, because steps add columns to settings and products, then call
 * runModuleSteps and read back either the column and index information or a row stored with few
 * columns. Older files are imitated by creating an earlier form of a table before the steps run,
 * which must then extend it and keep its rows. Every test builds its own database, so the cases do
 * not depend on each other's order.
 */
#include <gtest/gtest.h>

#include "local_db/schema/module_tables.h"
#include "local_db/schema/schema.h"
#include "local_db/schema_scratch_db.h"

using namespace qpos;
using qpos::test::SchemaScratchDb;

namespace {

// The order of the calls shows in the result: columns are appended as the steps run, so settings
// gets the display columns first, then enable_laundry_shop, and enable_coffee_shop last.
// ensureQueueTicketDailyNumbers is not among these steps; the test of older queue tables calls it
// separately.
void runModuleSteps(SqlRunner& db) {
    schema::ensureOrderDisplayPromotionColumns(db);
    schema::ensureLaundrySchema(db);
    schema::ensureQueueingKioskSchema(db);
    schema::ensureCoffeeShopSchema(db);
    schema::ensureCoffeeShopInventorySchema(db);
}

// Each name here is checked both for existing and for being empty after the steps, so a step that
// starts to seed one of these tables fails the first test.
const char* const kModuleTables[] = {
    "coffee_usage_logs", "coffee_ingredients", "coffee_recipes",      "coffee_stock_movements", "laundry_services",
    "laundry_supplies",  "laundry_orders",     "laundry_supply_logs", "laundry_recipes",        "laundry_sms_settings",
    "laundry_sms_logs",  "queue_services",     "queue_counters",      "queue_tickets",          "queue_ticket_events",
    "kiosk_orders",      "kiosk_order_items"};

// Checks only the columns named in expected; others in the row are ignored. Values are compared as
// text, so an expected 0 agrees with a stored 0.0 (both read "0") and 24.0 reads "24".
void expectRow(const QVariantMap& row, const QVariantMap& expected) {
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant got = row.value(it.key());
        // Null is compared on its own because a NULL and an empty string give the same text. In
        // the expected maps QVariant() therefore means NULL, and "" means a stored empty string.
        EXPECT_EQ(got.isNull(), it.value().isNull()) << it.key().toStdString();
        if (!it.value().isNull()) {
            EXPECT_EQ(got.toString().toStdString(), it.value().toString().toStdString()) << it.key().toStdString();
        }
    }
}

}  // namespace

TEST(ModuleSchemaTest, StepsCreateEmptyTablesAndTheirIndexes) {
    SchemaScratchDb s;
    s.createBaseTables();
    runModuleSteps(s.db());

    const QStringList tables = s.tableNames();
    for (const char* t : kModuleTables) {
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
        // No service, counter, supply or SMS settings row is seeded here.
        EXPECT_EQ(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toInt(), 0) << t;
    }

    struct IndexCase {
        const char* name;
        const char* table;
        QStringList columns;
    };
    // Column order inside an index is part of the check, since SQLite can search an index only by
    // its leading columns: idx_queue_tickets_call serves a search by status, but not one by
    // priority alone.
    const std::vector<IndexCase> indexCases = {
        {"idx_queue_tickets_status", "queue_tickets", {"status", "created_at"}},
        {"idx_queue_tickets_service", "queue_tickets", {"service_name", "status"}},
        // The first key is the expression substr(created_at, 1, 10), which has no column name.
        {"idx_queue_tickets_day_number", "queue_tickets", {"", "ticket_number"}},
        {"idx_queue_tickets_call", "queue_tickets", {"status", "priority", "created_at"}},
        {"idx_queue_tickets_created", "queue_tickets", {"created_at"}},
        {"idx_kiosk_orders_status", "kiosk_orders", {"status", "created_at"}},
        {"idx_kiosk_order_items_order", "kiosk_order_items", {"order_id"}},
        {"idx_coffee_usage_logs_created", "coffee_usage_logs", {"created_at"}},
    };
    const QVariantMap indexes = s.indexes();
    // The count must match too, so an index added by a step fails here until it gets a row in
    // indexCases.
    EXPECT_EQ(indexes.size(), static_cast<int>(indexCases.size()));
    for (const auto& c : indexCases) {
        EXPECT_EQ(indexes.value(QLatin1String(c.name)).toString(), QLatin1String(c.table)) << c.name;
        EXPECT_EQ(s.indexColumns(QLatin1String(c.name)), c.columns) << c.name;
    }
}

// Rows are stored between the two runs, so the second run meets tables in use and not only empty
// ones.
TEST(ModuleSchemaTest, SecondRunChangesNothing) {
    SchemaScratchDb s;
    s.createBaseTables();
    runModuleSteps(s.db());
    s.db().exec(QStringLiteral("INSERT INTO settings (id) VALUES ('default')"));
    s.db().exec(QStringLiteral("INSERT INTO laundry_sms_settings (id) VALUES ('default')"));
    const QStringList before = s.snapshot();
    runModuleSteps(s.db());
    EXPECT_EQ(s.snapshot(), before);
}

// The settings and products columns arrive at the end of the tables, in order,
// with the exact definitions; the settings row already stored reads the defaults.
TEST(ModuleSchemaTest, SettingsAndProductColumnsAppendInOrder) {
    SchemaScratchDb s;
    s.createBaseTables();
    // Stored before the steps, so its values below come from adding the columns to an existing row
    // and not from an insert.
    s.db().exec(QStringLiteral("INSERT INTO settings (id) VALUES ('default')"));
    runModuleSteps(s.db());
    // Only "id" belongs to the base table; everything after it was appended. For products the base
    // columns are "id" and "name".
    EXPECT_EQ(s.db().columnNames(QStringLiteral("settings")),
              (QStringList{"id", "order_display_promotions_enabled", "order_display_layout_mode",
                           "order_display_media_fit_mode", "order_display_fallback_message", "order_display_media",
                           "enable_laundry_shop", "sync_group_key", "sync_device_role", "enable_coffee_shop"}));
    EXPECT_EQ(s.db().columnNames(QStringLiteral("products")),
              (QStringList{"id", "name", "is_laundry_item", "is_coffee_item", "coffee_grams_per_unit",
                           "milk_ml_per_unit", "cups_per_unit"}));

    const auto rows = s.db().select(QStringLiteral("SELECT * FROM settings"));
    ASSERT_EQ(rows.size(), 1);
    expectRow(rows[0], {{"order_display_promotions_enabled", 0},
                        {"order_display_layout_mode", "orders_only"},
                        {"order_display_media_fit_mode", "contain"},
                        {"order_display_fallback_message", "Welcome to Quorvel POS"},
                        {"order_display_media", "[]"},
                        {"enable_laundry_shop", 0},
                        {"sync_group_key", ""},
                        {"sync_device_role", ""},
                        {"enable_coffee_shop", 0}});

    struct Case {
        const char* table;
        const char* column;
        const char* type;
        // The default as SQL text and not as a value: a text default keeps its single quotes here,
        // while the row above reads it without them.
        const char* dflt;
    };
    const std::vector<Case> cases = {
        {"settings", "order_display_promotions_enabled", "INTEGER", "0"},
        {"settings", "order_display_fallback_message", "TEXT", "'Welcome to Quorvel POS'"},
        {"products", "is_laundry_item", "INTEGER", "0"},
        {"products", "coffee_grams_per_unit", "REAL", "0"},
        {"products", "cups_per_unit", "REAL", "0"},
    };
    for (const auto& c : cases) {
        const QVariantMap info = s.columnInfo(QLatin1String(c.table), QLatin1String(c.column));
        EXPECT_EQ(info.value("type").toString(), QLatin1String(c.type)) << c.column;
        // All these columns are NOT NULL, and SQLite adds such a column only with a default that
        // is not NULL. Removing a default would make the step fail on existing files.
        EXPECT_EQ(info.value("notnull").toInt(), 1) << c.column;
        EXPECT_EQ(info.value("dflt_value").toString(), QLatin1String(c.dflt)) << c.column;
    }
}

// The queue and kiosk tables keep their defaults in double quotes in the schema text.
TEST(ModuleSchemaTest, QueueDefaultsKeepTheirDoubleQuotes) {
    // No createBaseTables() here: the queue and kiosk step works without settings and products,
    // unlike the steps in MissingBaseTableFails.
    SchemaScratchDb s;
    schema::ensureQueueingKioskSchema(s.db());
    struct Case {
        const char* table;
        const char* column;
        const char* dflt;
    };
    // The inner quotes belong to the expected text: for prefix the schema holds "A" with its
    // double quotes. Rewriting a default with single quotes would give rows the same value but
    // fail here, since it is the schema text that is compared. The quantity is a number and has no
    // quotes.
    const std::vector<Case> cases = {
        {"queue_services", "prefix", "\"A\""},           {"queue_services", "icon_name", "\"\""},
        {"queue_tickets", "transfer_history", "\"[]\""}, {"kiosk_orders", "order_type", "\"Dine In\""},
        {"kiosk_order_items", "quantity", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.columnInfo(QLatin1String(c.table), QLatin1String(c.column)).value("dflt_value").toString(),
                  QLatin1String(c.dflt))
            << c.table << "." << c.column;
}

// Rows stored with only their required columns read the defaults.
TEST(ModuleSchemaTest, MinimalRowsReadTheirDefaults) {
    struct Case {
        const char* name;
        const char* insert;
        const char* table;
        QVariantMap expected;
    };
    const std::vector<Case> cases = {
        {"kiosk order",
         "INSERT INTO kiosk_orders (id, order_number, created_at, updated_at) VALUES ('k1', 'K-1', 'c', 'u')",
         "kiosk_orders",
         {{"order_type", "Dine In"},
          {"payment_method", "Cashier Payment"},
          {"payment_status", "pending_counter_payment"},
          {"status", "received"},
          {"customer_name", ""},
          {"subtotal", 0.0},
          {"tax", 0.0},
          {"discount", 0.0},
          {"total", 0.0}}},
        {"kiosk order item",
         "INSERT INTO kiosk_order_items (id, order_id, product_name, created_at) VALUES ('i1', 'k1', 'Latte', 'c')",
         "kiosk_order_items",
         {{"quantity", 1}, {"product_id", ""}, {"unit_price", 0.0}, {"line_total", 0.0}}},
        {"queue ticket",
         "INSERT INTO queue_tickets (id, ticket_number, service_name, created_at, updated_at) "
         "VALUES ('t1', 'A-001', 'Cashier', 'c', 'u')",
         "queue_tickets",
         {{"customer_name", "Walk-in Customer"},
          {"priority", "Normal"},
          {"status", "waiting"},
          {"transfer_history", "[]"},
          {"called_at", ""},
          {"counter_id", ""}}},
        {"queue service",
         "INSERT INTO queue_services (id, name, created_at, updated_at) VALUES ('q1', 'Cashier', 'c', 'u')",
         "queue_services",
         {{"prefix", "A"}, {"icon_name", ""}, {"color_value", 0}, {"status", "active"}, {"sort_order", 0}}},
        {"queue counter",
         "INSERT INTO queue_counters (id, name, created_at, updated_at) VALUES ('c1', 'Counter 1', 'c', 'u')",
         "queue_counters",
         {{"status", "open"}, {"assigned_service_id", ""}, {"served_count", 0}}},
        {"laundry SMS settings",
         "INSERT INTO laundry_sms_settings (id) VALUES ('default')",
         "laundry_sms_settings",
         {{"enabled", 0},
          {"selected_sim", "default"},
          {"send_order_created", 0},
          {"send_ready", 1},
          {"send_payment_reminder", 0},
          {"send_completed", 0},
          {"shop_name", "Quorvel Laundry"},
          {"footer", "Thank you for choosing us."},
          {"completed_auto_remove_minutes", 15}}},
        {"laundry order",
         "INSERT INTO laundry_orders (id, order_number, customer_name, contact_number, service_id, service_name, "
         "created_at) VALUES ('o1', 'L-1', 'Ana', '0917', 's1', 'Wash', 'c')",
         "laundry_orders",
         {{"status", "received"},
          {"payment_status", "unpaid"},
          {"quantity_type", "kilo"},
          {"payment_method", "Cash"},
          {"add_ons_json", "[]"},
          {"keep_on_board", 0},
          {"sales_transaction_id", QVariant()},
          {"pickup_at", QVariant()}}},
        {"laundry service",
         "INSERT INTO laundry_services (id, name) VALUES ('s1', 'Wash')",
         "laundry_services",
         {{"pricing_type", "per_kilo"},
          {"turnaround_hours", 24.0},
          {"billing_mode", "actual_weight"},
          {"minimum_billable_weight", 1.0},
          {"minimum_charge", 0.0},
          {"is_active", 1}}},
        {"coffee ingredient",
         "INSERT INTO coffee_ingredients (id, name, unit) VALUES ('g1', 'Beans', 'g')",
         "coffee_ingredients",
         {{"category", "other"}, {"track_stock", 1}, {"is_active", 1}, {"created_at", QVariant()}}},
        {"coffee recipe",
         "INSERT INTO coffee_recipes (id, product_id, ingredient_id) VALUES ('r1', 'p1', 'g1')",
         "coffee_recipes",
         {{"enabled", 1}, {"variant_name", ""}, {"quantity_per_unit", 0.0}, {"computed_cost", 0.0}}},
    };
    // One database serves all the cases. That works because each case uses a different table; a
    // second case for the same table would find two rows and stop at the size check.
    SchemaScratchDb s;
    s.createBaseTables();
    runModuleSteps(s.db());
    for (const auto& c : cases) {
        // Adds the case name to any failure in this pass of the loop, including those reported
        // from inside expectRow.
        SCOPED_TRACE(c.name);
        // An ASSERT and not an EXPECT: without the stored row there is nothing to read, and
        // rows[0] below relies on there being one.
        ASSERT_TRUE(s.tryExec(QLatin1String(c.insert)));
        const auto rows = s.db().select(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.table)));
        ASSERT_EQ(rows.size(), 1);
        expectRow(rows[0], c.expected);
    }
}

// Older module tables gain the later columns; their stored rows read the defaults.
TEST(ModuleSchemaTest, OlderTablesGainColumnsWithDefaults) {
    struct Case {
        const char* name;
        QStringList setup;
        const char* table;
        QVariantMap expected;
    };
    // Stored values differ from the defaults where both could occur: the SMS row has enabled 1
    // against a default of 0, and the order has 3 kilos and a total of 150. A step that recreated
    // the table or reset its rows would show. Later columns that expect QVariant(), such as
    // completed_at, are nullable and stay NULL in old rows.
    const std::vector<Case> cases = {
        {"laundry order",
         {"CREATE TABLE laundry_orders (id TEXT PRIMARY KEY, order_number TEXT NOT NULL, customer_name TEXT NOT NULL, "
          "contact_number TEXT NOT NULL, service_id TEXT NOT NULL, service_name TEXT NOT NULL, "
          "kilos REAL NOT NULL DEFAULT 0, total REAL NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'received', "
          "created_at TEXT NOT NULL)",
          "INSERT INTO laundry_orders (id, order_number, customer_name, contact_number, service_id, service_name, "
          "kilos, total, created_at) VALUES ('o1', 'L-1', 'Ana', '0917', 's1', 'Wash', 3, 150, 'c')"},
         "laundry_orders",
         {{"kilos", 3.0},
          {"total", 150.0},
          {"quantity_type", "kilo"},
          {"payment_method", "Cash"},
          {"keep_on_board", 0},
          {"paid_amount", 0.0},
          {"sales_transaction_id", QVariant()},
          {"updated_at", QVariant()},
          {"completed_at", QVariant()},
          {"cancelled_at", QVariant()},
          {"hidden_from_board_at", QVariant()}}},
        {"laundry service",
         {"CREATE TABLE laundry_services (id TEXT PRIMARY KEY, name TEXT NOT NULL, price REAL NOT NULL DEFAULT 0)",
          "INSERT INTO laundry_services (id, name, price) VALUES ('s1', 'Wash', 50)"},
         "laundry_services",
         {{"turnaround_hours", 24.0}, {"billing_mode", "actual_weight"}, {"minimum_billable_weight", 1.0}}},
        {"laundry SMS settings",
         {"CREATE TABLE laundry_sms_settings (id TEXT PRIMARY KEY, enabled INTEGER NOT NULL DEFAULT 0)",
          "INSERT INTO laundry_sms_settings (id, enabled) VALUES ('default', 1)"},
         "laundry_sms_settings",
         {{"enabled", 1}, {"completed_auto_remove_minutes", 15}}},
        {"coffee ingredient",
         {"CREATE TABLE coffee_ingredients (id TEXT PRIMARY KEY, name TEXT NOT NULL, unit TEXT NOT NULL, "
          "stock_qty REAL NOT NULL DEFAULT 0, low_stock_level REAL NOT NULL DEFAULT 0, "
          "is_active INTEGER NOT NULL DEFAULT 1)",
          "INSERT INTO coffee_ingredients (id, name, unit, stock_qty) VALUES ('g1', 'Beans', 'g', 1000)"},
         "coffee_ingredients",
         {{"stock_qty", 1000.0},
          {"category", "other"},
          {"track_stock", 1},
          {"unit_cost", 0.0},
          {"created_at", QVariant()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, so each earlier table form is met alone and the other
        // module tables are created in full by the steps.
        SchemaScratchDb s;
        s.createBaseTables();
        // The earlier form has to exist before the steps run; they then find the table present and
        // only add what it lacks.
        for (const QString& sql : c.setup) s.db().exec(sql);
        runModuleSteps(s.db());
        const auto rows = s.db().select(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.table)));
        ASSERT_EQ(rows.size(), 1);
        expectRow(rows[0], c.expected);
    }
}

// A new database makes the coffee tables in its creation step with the shared
// definitions; the coffee steps then only append their later columns.
TEST(ModuleSchemaTest, CoffeeTablesOfTheCreationStepMatchTheSteps) {
    // Two ways lead to the coffee tables: created from the shared definitions and then stepped, or
    // made by the steps alone. Both must end in the same columns, or new and upgraded files would
    // drift apart.
    SchemaScratchDb created;
    created.createBaseTables();
    for (const auto* t : {&schema::kCoffeeUsageLogsTable, &schema::kCoffeeIngredientsTable,
                          &schema::kCoffeeRecipesTable, &schema::kCoffeeStockMovementsTable})
        created.db().exec(schema::createTableSql(*t));
    runModuleSteps(created.db());

    SchemaScratchDb stepped;
    stepped.createBaseTables();
    runModuleSteps(stepped.db());

    for (const char* t : {"coffee_usage_logs", "coffee_ingredients", "coffee_recipes", "coffee_stock_movements"})
        EXPECT_EQ(created.db().select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(t))),
                  stepped.db().select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(t))))
            << t;
    // mid(10) skips the first ten columns, so this pins the four later ones to the end of the
    // table, in this order.
    EXPECT_EQ(created.db().columnNames(QStringLiteral("coffee_usage_logs")).mid(10),
              (QStringList{"ingredient_id", "ingredient_name", "ingredient_unit", "quantity_used"}));
}

// The two inserts of a case always use different ids, so a refusal comes from the key under test
// and not from the primary key.
TEST(ModuleSchemaTest, UniqueKeys) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool secondAccepted;
    };
    // The ticket key is the first ten characters of created_at together with the number. 08:00 and
    // 17:30 on 2025-01-06 both give '2025-01-06' with A-1, so the second is refused. 23:59:59.999
    // and the following midnight are a millisecond apart but give '2025-01-06' and '2025-01-07',
    // so the number may be used again.
    const std::vector<Case> cases = {
        {"queue service name once",
         "INSERT INTO queue_services (id, name, created_at, updated_at) VALUES ('a', 'Cashier', 'c', 'u')",
         "INSERT INTO queue_services (id, name, created_at, updated_at) VALUES ('b', 'Cashier', 'c', 'u')", false},
        {"queue counter name once",
         "INSERT INTO queue_counters (id, name, created_at, updated_at) VALUES ('a', 'C1', 'c', 'u')",
         "INSERT INTO queue_counters (id, name, created_at, updated_at) VALUES ('b', 'C1', 'c', 'u')", false},
        {"ticket number once a day",
         "INSERT INTO queue_tickets (id, ticket_number, service_name, created_at, updated_at) VALUES "
         "('a','A-1','S','2025-01-06T08:00:00.000','u')",
         "INSERT INTO queue_tickets (id, ticket_number, service_name, created_at, updated_at) VALUES "
         "('b','A-1','S','2025-01-06T17:30:00.000','u')",
         false},
        {"ticket number again the next day",
         "INSERT INTO queue_tickets (id, ticket_number, service_name, created_at, updated_at) VALUES "
         "('a','A-1','S','2025-01-06T23:59:59.999','u')",
         "INSERT INTO queue_tickets (id, ticket_number, service_name, created_at, updated_at) VALUES "
         "('b','A-1','S','2025-01-07T00:00:00.000','u')",
         true},
        {"kiosk order number once",
         "INSERT INTO kiosk_orders (id, order_number, created_at, updated_at) VALUES ('a', 'K-1', 'c', 'u')",
         "INSERT INTO kiosk_orders (id, order_number, created_at, updated_at) VALUES ('b', 'K-1', 'c', 'u')", false},
        {"laundry order number may repeat",
         "INSERT INTO laundry_orders (id, order_number, customer_name, contact_number, service_id, service_name, "
         "created_at) VALUES ('a', 'L-1', 'A', '1', 's', 'W', 'c')",
         "INSERT INTO laundry_orders (id, order_number, customer_name, contact_number, service_id, service_name, "
         "created_at) VALUES ('b', 'L-1', 'B', '2', 's', 'W', 'c')",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the ids 'a' and 'b' and some of the same tables, so each one needs an
        // empty database.
        SchemaScratchDb s;
        s.createBaseTables();
        runModuleSteps(s.db());
        // The first insert must succeed, or a refusal of the second would say nothing about the
        // unique key.
        ASSERT_TRUE(s.tryExec(QLatin1String(c.first)));
        EXPECT_EQ(s.tryExec(QLatin1String(c.second)), c.secondAccepted);
    }
}

// The module steps add to settings and products, which must exist: a missing
// base table ends the step with the engine's error instead of passing silently.
TEST(ModuleSchemaTest, MissingBaseTableFails) {
    // createBaseTables() is left out, so there is no settings or products table for the steps to
    // extend.
    SchemaScratchDb s;
    EXPECT_ANY_THROW(schema::ensureLaundrySchema(s.db()));
    EXPECT_ANY_THROW(schema::ensureOrderDisplayPromotionColumns(s.db()));
}

// A file whose queue_tickets made its ticket numbers unique over the whole
// table gets the per-day form with every row and column value kept; a second
// pass finds nothing to do.
TEST(ModuleSchemaTest, QueueTicketsOfOlderFilesAreRebuiltWithTheirRows) {
    SchemaScratchDb s;
    s.createBaseTables();
    // Here UNIQUE is part of the column definition. SQLite cannot remove such a constraint with
    // ALTER TABLE, nor drop the index behind it, so the table has to be built anew and its rows
    // copied.
    s.db().exec(
        QStringLiteral("CREATE TABLE queue_tickets (id TEXT PRIMARY KEY, ticket_number TEXT NOT NULL UNIQUE, "
                       "service_id TEXT NOT NULL DEFAULT \"\", service_name TEXT NOT NULL, "
                       "customer_name TEXT NOT NULL DEFAULT \"Walk-in Customer\", phone TEXT NOT NULL DEFAULT \"\", "
                       "priority TEXT NOT NULL DEFAULT \"Normal\", status TEXT NOT NULL DEFAULT \"waiting\", "
                       "counter_id TEXT NOT NULL DEFAULT \"\", counter_name TEXT NOT NULL DEFAULT \"\", "
                       "transfer_history TEXT NOT NULL DEFAULT \"[]\", created_at TEXT NOT NULL, "
                       "called_at TEXT NOT NULL DEFAULT \"\", served_at TEXT NOT NULL DEFAULT \"\", "
                       "completed_at TEXT NOT NULL DEFAULT \"\", skipped_at TEXT NOT NULL DEFAULT \"\", "
                       "cancelled_at TEXT NOT NULL DEFAULT \"\", updated_at TEXT NOT NULL)"));
    s.db().exec(QStringLiteral("CREATE INDEX idx_queue_tickets_status ON queue_tickets(status, created_at)"));
    // Many values differ from the column defaults, such as VIP, completed and the moved entry, and
    // created_at has six decimals. A copy that lost a column, fell back to a default or
    // reformatted a time would not equal the row read before.
    s.db().exec(QStringLiteral(
        "INSERT INTO queue_tickets (id, ticket_number, service_name, customer_name, priority, status, counter_name, "
        "transfer_history, created_at, served_at, updated_at) VALUES ('t1', 'P001', 'Payments', 'Ana', 'VIP', "
        "'completed', 'Counter 1', '[\"moved\"]', '2025-01-05T09:00:00.000123', '2025-01-05T09:04:00.000', "
        "'2025-01-05T09:10:00.000')"));
    const auto before = s.db().select(QStringLiteral("SELECT * FROM queue_tickets"));
    // Proves that the table starts in its earlier form: P001 is refused on 6 January although the
    // stored ticket is from 5 January. The same insert is accepted after the rebuild.
    EXPECT_FALSE(
        s.tryExec(QStringLiteral("INSERT INTO queue_tickets (id, ticket_number, service_name, created_at, "
                                 "updated_at) VALUES ('t2', 'P001', 'Payments', '2025-01-06T08:00:00.000', 'u')")));

    // The rebuild goes first, so the module steps that follow meet the per-day table. The checks
    // below hold for the two together.
    schema::ensureQueueTicketDailyNumbers(s.db());
    runModuleSteps(s.db());

    EXPECT_EQ(s.db().select(QStringLiteral("SELECT * FROM queue_tickets")), before);
    // In index_list the origin "u" marks an index made by a UNIQUE constraint, "pk" one made by
    // the primary key and "c" one made by CREATE INDEX. No "u" may remain, while the unique
    // per-day index is allowed because it is created by a statement of its own.
    for (const auto& index : s.db().select(QStringLiteral("PRAGMA index_list(queue_tickets)")))
        EXPECT_NE(index.value("origin").toString(), "u") << index.value("name").toString().toStdString();
    EXPECT_TRUE(
        s.tryExec(QStringLiteral("INSERT INTO queue_tickets (id, ticket_number, service_name, created_at, "
                                 "updated_at) VALUES ('t2', 'P001', 'Payments', '2025-01-06T08:00:00.000', 'u')")));
    EXPECT_EQ(s.indexes().value("idx_queue_tickets_day_number").toString(), "queue_tickets");
    // The working name used during the rebuild must be gone, or a copy of the old rows would stay
    // in the file.
    EXPECT_FALSE(s.tableNames().contains("queue_tickets_before_daily_numbers"));

    // Taken with the second ticket stored, so the table now holds P001 twice, on two days. Running
    // the rebuild step again must accept that state and leave it as it is.
    const QStringList settled = s.snapshot();
    schema::ensureQueueTicketDailyNumbers(s.db());
    EXPECT_EQ(s.snapshot(), settled);
}
