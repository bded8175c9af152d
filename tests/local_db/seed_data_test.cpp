/*
 * Checks how start-up seeds the settings table, how old endpoints, role spellings and demo rows
 * are cleaned up, and what the two clear operations remove or keep. Apart from the last test, each
 * case begins with a database that has been through start-up, so the default settings row and the
 * clean-up marker are already there. A test that needs an older state removes these first, plants
 * its own rows, runs the step under test and reads the tables back.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "local_db/seed_data.h"
#include "models/store_settings.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

class SeedDataTest : public ::testing::Test {
protected:
    AppDatabase& db() { return fresh.db(); }
    SqlRunner& sql() { return db().instance(); }
    // Counts the matching rows, or the whole table when `where` is empty. The table name is quoted
    // as an identifier, but `where` goes into the SQL as written, so bound values belong in
    // `args`.
    int count(const QString& table, const QString& where = {}, const QVariantList& args = {}) {
        return sql()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2")
                        .arg(SqlRunner::quoteIdentifier(table), where.isEmpty() ? QString() : " WHERE " + where),
                    args)
            .toInt();
    }
    void addSettingsRow(const QString& id, const QString& endpoint, const QString& storeName = QStringLiteral("")) {
        sql().exec(
            "INSERT INTO settings (id, store_name, address, contact_number, receipt_header, receipt_footer, "
            "tax_rate, currency, api_endpoint) VALUES (?, ?, '', '', '', '', 0.12, 'PHP', ?)",
            {id, storeName, endpoint});
    }
    void row(const char* table, const QVariantMap& values) {
        test::insertRow(sql(), QString::fromLatin1(table), values);
    }
    // Simulates a database of an older version on which the clean-up never ran.
    void forgetDemoCleanup() {
        // Start-up has left this marker behind, so a test that calls purgeLegacySeedData on
        // planted demo rows deletes it first.
        sql().exec("DELETE FROM app_metadata WHERE key = ?", {QString::fromLatin1(seed::kDemoCleanupMarker)});
    }
    void insertDemoCatalogue() {
        // Product ids are the first five letters of the name: 'Miner', 'Choco' and 'Insta'. The
        // other tables use the whole name as the id, so a test can refer to a row by name.
        for (const char* n : {"Mineral Water 500ml", "Chocolate Biscuits", "Instant Noodles"})
            row("products", {{"id", QString::fromLatin1(n).left(5)}, {"name", n}});
        for (const char* n : {"Beverages", "Snacks", "Groceries"}) row("categories", {{"id", n}, {"name", n}});
        for (const char* n : {"Quorvel", "Sunny Mart", "Daily Goods"}) row("brands", {{"id", n}, {"name", n}});
        for (const char* n : {"Walk-in Customer", seed::kLegacyDemoCustomerName})
            row("customers", {{"id", n}, {"name", n}});
        // The full set is 3 products, 3 categories, 3 brands, 2 customers and 4 ingredients. Later
        // tests expect these counts, so a name added or dropped here changes them.
        for (const char* n : {"Coffee Beans", "Fresh Milk", "16oz Cup", "16oz Lid"})
            row("coffee_ingredients", {{"id", n}, {"name", n}});
    }

    test::FreshDatabase fresh;
};

}  // namespace

TEST_F(SeedDataTest, EmptyTableGetsOneDefaultRow) {
    // No seeding call comes first: the row is the work of the start-up that the fixture has run.
    const auto rows = db().query("settings");
    ASSERT_EQ(rows.size(), 1);
    const StoreSettings s = StoreSettings::fromMap(rows.first());
    EXPECT_EQ(s.id, "default");
    EXPECT_DOUBLE_EQ(s.taxRate, 0.12);
    EXPECT_EQ(s.apiEndpoint, AppConstants::kDefaultApiEndpoint);
    EXPECT_EQ(s.backendMode, "live");
    EXPECT_EQ(s.kdsPort, 8456);
    EXPECT_EQ(s.printerPaperSize, "58mm");
    EXPECT_EQ(s.invoiceTitle, "SALES INVOICE");
    EXPECT_EQ(s.paymentMethods().size(), 6);  // "[]" reads as the defaults
    EXPECT_EQ(rows.first().value("restore_stock_on_void").toInt(), 1);

    seed::runStartupSteps(db());
    EXPECT_EQ(count("settings"), 1);
}

TEST_F(SeedDataTest, AnyExistingRowPreventsSeeding) {
    // The seeded row has to go, so that the table holds just a row with another id. Seeding that
    // looked for the id 'default' instead of an empty table would leave two rows.
    sql().exec("DELETE FROM settings");
    addSettingsRow("remote-42", "https://shop.example.ph");
    seed::seedDatabase(db());
    EXPECT_EQ(count("settings"), 1);
    EXPECT_EQ(count("settings", "id = 'remote-42'"), 1);
}

TEST_F(SeedDataTest, RetiredAndBlankEndpointsAreReplaced) {
    sql().exec("DELETE FROM settings");
    struct Case {
        QString endpoint;
        QString want;
    };
    const QString def = AppConstants::kDefaultApiEndpoint;
    // A text of spaces counts as blank. Two entries differ only in the letter case of their path,
    // and just the lower-case one is replaced, so the comparison with known addresses is exact.
    std::vector<Case> cases = {
        {"", def},
        {"   ", def},
        {"https://shop.example.ph", "https://shop.example.ph"},
        {"http://127.0.0.1:8000/api", def},
        {AppConstants::kPlaceholderApiEndpoint, def},
        {"http://127.0.0.1:8000/API", "http://127.0.0.1:8000/API"},
    };
    for (const QString& legacy : AppConstants::legacyApiEndpoints()) cases.push_back({legacy, def});
    for (const QString& retired : AppConstants::retiredDevelopmentEndpoints()) cases.push_back({retired, def});
    // All rows are stored before the single seeding call, so the replacement must reach each of
    // them. The ids are the case indexes, 0 to 23: 6 cases from above, 12 legacy and 6 retired
    // addresses.
    for (size_t i = 0; i < cases.size(); ++i) addSettingsRow(QString::number(i), cases[i].endpoint);
    seed::seedDatabase(db());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sql().scalar("SELECT api_endpoint FROM settings WHERE id = ?", {QString::number(i)}).toString(),
                  cases[i].want)
            << cases[i].endpoint.toStdString();
    // The loops above take their cases from these lists, so a lost entry would merely shorten the
    // test. The fixed sizes make such a loss fail.
    EXPECT_EQ(AppConstants::legacyApiEndpoints().size(), 12);
    EXPECT_EQ(AppConstants::retiredDevelopmentEndpoints().size(), 6);
}

TEST_F(SeedDataTest, LegacyRoleSpellingsBecomeRoleKeys) {
    struct Case {
        const char* stored;
        const char* want;
    };
    // Letter case, outer spaces and the choice of space, hyphen or underscore make no difference
    // to a known role. An unknown one keeps its stored spelling: 'Head Chef' does not become
    // 'head_chef'.
    const std::vector<Case> cases = {
        {"Store Admin", "admin"},       {"  store_admin  ", "admin"},       {"STORE-ADMIN", "admin"},
        {"Super Admin", "admin"},       {"QuorvelAdmin", "admin"},          {"Laundry Cashier", "laundry_cashier"},
        {"laundry", "laundry_cashier"}, {"Order-Display", "order_display"}, {"KDS", "kitchen"},
        {"Kitchen Display", "kitchen"}, {"Queue", "queue_counter"},         {"OWNER", "owner"},
        {"cashier", "cashier"},         {"supervisor", "supervisor"},       {"Head Chef", "Head Chef"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        row("users", {{"id", QString::number(i)}, {"username", QString("u%1").arg(i)}, {"role", cases[i].stored}});
    // The second pass meets keys that are not among the stored inputs, such as 'kitchen' and
    // 'queue_counter', and must leave them alone.
    seed::normalizeLegacyUserRoles(db());
    seed::normalizeLegacyUserRoles(db());  // idempotent
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sql().scalar("SELECT role FROM users WHERE id = ?", {QString::number(i)}).toString(),
                  QString::fromLatin1(cases[i].want))
            << cases[i].stored;
}

TEST_F(SeedDataTest, DemoCleanupRemovesOnlyUnusedRowsOfTheWholeDemoSet) {
    forgetDemoCleanup();
    insertDemoCatalogue();
    // A sale refers to one demo product and one demo customer.
    row("transactions", {{"id", "t1"}, {"invoice_number", "INV-1"}, {"customer_id", "Walk-in Customer"}});
    row("transaction_items", {{"id", "i1"}, {"transaction_id", "t1"}, {"product_id", "Instan"}});
    // The catalogue helper cut this id to 'Insta'. The rename makes it match product_id 'Instan'
    // of sale item i1; without it the noodles would count as unused and be removed.
    sql().exec("UPDATE products SET id = 'Instan' WHERE name = 'Instant Noodles'");
    // A user product still uses the demo category "Snacks".
    row("products", {{"id", "mine"}, {"name", "Chicharon"}, {"category_id", "Snacks"}});
    // A user recipe uses the demo ingredient "Fresh Milk".
    row("coffee_recipes", {{"id", "r1"}, {"product_id", "mine"}, {"ingredient_id", "Fresh Milk"}});

    seed::purgeLegacySeedData(db());

    EXPECT_EQ(count("products", "name = 'Instant Noodles'"), 1);
    EXPECT_EQ(count("products", "name IN ('Mineral Water 500ml', 'Chocolate Biscuits')"), 0);
    EXPECT_EQ(count("products", "id = 'mine'"), 1);
    // No product names Beverages or Groceries, so they go, while product 'mine' keeps Snacks
    // through its category_id.
    EXPECT_EQ(count("categories"), 1);
    EXPECT_EQ(count("categories", "name = 'Snacks'"), 1);
    EXPECT_EQ(count("brands"), 0);
    EXPECT_EQ(count("customers"), 1);
    EXPECT_EQ(count("customers", "name = 'Walk-in Customer'"), 1);
    EXPECT_EQ(count("coffee_ingredients"), 1);
    EXPECT_EQ(count("coffee_ingredients", "name = 'Fresh Milk'"), 1);
}

TEST_F(SeedDataTest, StoreRowsWithDemoNamesSurvive) {
    // The marker must be gone here too, or the rows could survive merely because the clean-up had
    // already run. Nothing refers to them either, so what saves them is that each set is
    // incomplete, for example two categories out of three.
    forgetDemoCleanup();
    // Only part of a demo set: these are the store's own rows.
    row("categories", {{"id", "c1"}, {"name", "Beverages"}});
    row("categories", {{"id", "c2"}, {"name", "Snacks"}});
    row("customers", {{"id", "k1"}, {"name", "Walk-in Customer"}});
    row("coffee_ingredients", {{"id", "g1"}, {"name", "Coffee Beans"}});
    seed::purgeLegacySeedData(db());
    EXPECT_EQ(count("categories"), 2);
    EXPECT_EQ(count("customers"), 1);
    EXPECT_EQ(count("coffee_ingredients"), 1);
}

TEST_F(SeedDataTest, DemoCleanupRunsOncePerDatabase) {
    // The fixture's start-up already ran the clean-up and left its marker.
    EXPECT_EQ(count("app_metadata", "key = ?", {QString::fromLatin1(seed::kDemoCleanupMarker)}), 1);
    insertDemoCatalogue();  // a store that later names its rows like the old demo
    // The demo sets are complete and unused, so a purge would take them. The marker alone protects
    // them, both when the steps are called directly and when the database is initialized again.
    seed::runStartupSteps(db());
    db().initialize();
    EXPECT_EQ(count("products"), 3);
    EXPECT_EQ(count("categories"), 3);
    EXPECT_EQ(count("customers"), 2);
}

TEST_F(SeedDataTest, DemoSettingsRowLosesItsDemoTexts) {
    forgetDemoCleanup();
    sql().exec("DELETE FROM settings");
    addSettingsRow("demo", "https://shop.example.ph", "Quorvel Mini Mart");
    // This update has no WHERE clause, so it must run before the second row is added.
    sql().exec(
        "UPDATE settings SET address = 'Demo St', payment_methods = '[\"Cash\"]', rider_partners = 'Grab', "
        "order_display_layout_mode = 'split', kds_port = 9100, tax_rate = 0.05");
    addSettingsRow("real", "https://shop.example.ph", "Aling Nena Store");
    seed::purgeLegacySeedData(db());
    const auto demo = db().query("settings", {}, "id = ?", {"demo"}).first();
    EXPECT_EQ(demo.value("store_name").toString(), "");
    EXPECT_EQ(demo.value("address").toString(), "");
    EXPECT_EQ(demo.value("payment_methods").toString(), "[]");
    EXPECT_EQ(demo.value("rider_partners").toString(), "[]");
    EXPECT_EQ(demo.value("order_display_layout_mode").toString(), "orders_only");
    // The port and the tax rate are not demo texts, so the values set above, 9100 and 0.05, must
    // come through the purge.
    EXPECT_EQ(demo.value("kds_port").toInt(), 9100);
    EXPECT_DOUBLE_EQ(demo.value("tax_rate").toDouble(), 0.05);
    EXPECT_EQ(db().query("settings", {}, "id = ?", {"real"}).first().value("store_name").toString(),
              "Aling Nena Store");
}

TEST_F(SeedDataTest, ClearAllDataEmptiesTheListedTablesAndSeedsAgain) {
    insertDemoCatalogue();
    row("users", {{"id", "u"}, {"username", "u"}, {"role", "owner"}});
    row("user_pin_fingerprints", {{"user_id", "u"}, {"pin_hash", "h"}, {"fingerprint", "f"}, {"updated_at", "t"}});
    row("transactions", {{"id", "t1"}, {"invoice_number", "INV-1"}});
    // Values unlike the defaults tell a newly seeded row from the old one: a tax rate still at 0
    // would mean that the row had survived the clear.
    sql().exec("UPDATE settings SET store_name = 'Mine', tax_rate = 0");
    sql().exec("CREATE TABLE keep_me (id TEXT)");
    sql().exec("INSERT INTO keep_me VALUES ('x')");

    db().clearAllData();
    for (const char* t : {"products", "categories", "brands", "customers", "users", "user_pin_fingerprints",
                          "transactions", "coffee_ingredients"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 0) << t;
    EXPECT_EQ(count("keep_me"), 1);
    EXPECT_EQ(count("app_metadata", "key = 'schema_revision'"), 1);
    ASSERT_EQ(count("settings"), 1);
    EXPECT_EQ(StoreSettings::fromMap(db().query("settings").first()).storeName, "");
    EXPECT_DOUBLE_EQ(StoreSettings::fromMap(db().query("settings").first()).taxRate, 0.12);

    db().clearAllData();
    EXPECT_EQ(count("settings"), 1);
}

TEST_F(SeedDataTest, ClearAllDataIsAllOrNothing) {
    insertDemoCatalogue();
    // SQLite fires the trigger once per deleted row, so the clear fails only because the catalogue
    // has put rows into brands.
    sql().exec("CREATE TRIGGER brands_locked BEFORE DELETE ON brands BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_THROW(db().clearAllData(), AppError);
    EXPECT_EQ(count("products"), 3);
    EXPECT_EQ(count("coffee_ingredients"), 4);
    EXPECT_EQ(count("settings"), 1);
    // The failed clear must also end its transaction, or later work would still run inside it.
    EXPECT_FALSE(db().inTransaction());
}

// Plain SQL drops the table without the memo noticing, so the second call does nothing. The clear
// gets through with the table missing and resets the memo, after which the third call creates the
// table again.
TEST_F(SeedDataTest, ClearResetsTheSchemaMemo) {
    db().ensureCorrectionSchema();
    sql().exec("DROP TABLE void_transactions");
    db().ensureCorrectionSchema();
    EXPECT_FALSE(sql().tableExists("void_transactions"));  // remembered for this run
    db().clearOperationalData();
    db().ensureCorrectionSchema();
    EXPECT_TRUE(sql().tableExists("void_transactions"));
}

TEST_F(SeedDataTest, ClearOperationalDataKeepsCatalogueAndSettings) {
    insertDemoCatalogue();
    row("users", {{"id", "u"}, {"username", "u"}, {"role", "owner"}});
    row("transactions", {{"id", "t1"}, {"invoice_number", "INV-1"}});
    row("transaction_items", {{"id", "i1"}, {"transaction_id", "t1"}, {"product_id", "p"}});
    row("payments", {{"id", "p1"}, {"transaction_id", "t1"}});
    row("stock_movements", {{"id", "m1"}, {"product_id", "p"}});
    db().ensureCorrectionSchema();
    row("correction_sequences", {{"type", "void"}, {"year", 2025}, {"current_number", 3}});

    db().clearOperationalData();
    for (const char* t : {"transactions", "transaction_items", "payments", "stock_movements", "correction_sequences"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 0) << t;
    EXPECT_EQ(count("products"), 3);
    EXPECT_EQ(count("customers"), 2);
    EXPECT_EQ(count("users"), 1);
    EXPECT_EQ(count("settings"), 1);

    // A missing history table fails the clear and leaves everything in place.
    row("transactions", {{"id", "t2"}, {"invoice_number", "INV-2"}});
    sql().exec("DROP TABLE coffee_stock_movements");
    EXPECT_THROW(db().clearOperationalData(), AppError);
    // The clear empties this table when it succeeds, so the survival of t2 shows that a failed
    // clear commits no deletes.
    EXPECT_EQ(count("transactions"), 1);
}

TEST(SeedDataNoDatabaseTest, ClearsNeedAnOpenDatabase) {
    test::TempAppData appData;
    AppDatabase db;
    for (auto fn : {&AppDatabase::clearAllData, &AppDatabase::clearOperationalData}) {
        try {
            (db.*fn)();
            // ADD_FAILURE does not throw, so a clear that returns normally is reported and the
            // loop still tries the other one.
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Database has not been initialized");
        }
    }
}
