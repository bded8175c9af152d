#include <gtest/gtest.h>
#include <QDir>
#include <iostream>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "local_db/schema_dump.h"
#include "local_db/schema_test_support.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

const test::SchemaDumpOptions kAsSets{true, true, false};

// Writes a file as an earlier release at `version` left it, with one row in
// settings, products and transactions.
void writeOldFile(const QString& path, int version) {
    test::ScratchDatabase reference;
    schema::createBaseSchema(reference.db(), schema::kDatabaseVersion);
    test::ScratchDatabase old(path);
    test::buildOldDatabase(reference.db(), old.db(), version);
    test::insertMinimalRow(old.db(), QStringLiteral("settings"), QStringLiteral("default"));
    test::insertMinimalRow(
        old.db(), QStringLiteral("products"), QStringLiteral("p1"),
        {{"cost_price", 10.0}, {"selling_price", 12.5}, {"stock_qty", 3.0}, {"low_stock_level", 1.0}});
    test::insertMinimalRow(old.db(), QStringLiteral("transactions"), QStringLiteral("t1"),
                           {{"invoice_number", "SI-0001"}, {"status", "completed"}, {"grand_total", 12.5}});
}

}  // namespace

// An old file, once opened, has the same tables, columns, indexes and
// triggers as a new one. Columns compare as sets: in an upgraded file the
// added ones sit at the end of their table, in a new one in creation order.
TEST(UpgradeSchemaTest, OldFilesEndLikeANewOne) {
    test::TempAppData appData;
    AppDatabase fresh(QDir(appData.path()).filePath(QStringLiteral("new.db")));
    fresh.initialize();
    const QStringList expected = test::schemaLines(fresh.instance(), kAsSets);

    for (int version : {1, 27, 37, 38}) {
        const QString path = QDir(appData.path()).filePath(QStringLiteral("v%1.db").arg(version));
        writeOldFile(path, version);
        AppDatabase db(path);
        db.initialize();
        SqlRunner& r = db.instance();
        EXPECT_EQ(r.userVersion(), 39) << version;
        EXPECT_EQ(r.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_revision'")).toString(),
                  QStringLiteral("65"));
        const QStringList got = test::schemaLines(r, kAsSets);
        EXPECT_TRUE(got == expected) << "version " << version << "\n"
                                     << test::schemaDifference(expected, got).toStdString();

        // Existing rows read the defaults of the columns that arrived.
        const QVariantMap settings = r.select(QStringLiteral("SELECT * FROM settings")).value(0);
        EXPECT_EQ(settings.value("kds_port").toInt(), 8456) << version;
        EXPECT_EQ(settings.value("receipt_template").toString(), QStringLiteral("standard")) << version;
        EXPECT_EQ(settings.value("label_default_size").toString(), QStringLiteral("50x30")) << version;
        const QVariantMap sale = r.select(QStringLiteral("SELECT * FROM \"transactions\"")).value(0);
        EXPECT_EQ(sale.value("order_type").toString(), QStringLiteral("dine_in")) << version;
        EXPECT_EQ(sale.value("kitchen_status").toString(), QStringLiteral("new")) << version;
        EXPECT_EQ(sale.value("grand_total").toDouble(), 12.5) << version;
        const QVariantMap product = r.select(QStringLiteral("SELECT * FROM products")).value(0);
        EXPECT_EQ(product.value("track_stock_quantity").toInt(), 1) << version;
        EXPECT_EQ(product.value("variant_groups").toString(), QString()) << version;
        EXPECT_EQ(product.value("variant_groups").isNull(), false) << version;
    }
}

// Which numbered steps run for which old version: each case names a column
// that one step adds, on a file that lacks every later column.
TEST(UpgradeSchemaTest, NumberedStepsRunAboveTheOldVersion) {
    struct Case {
        int oldVersion;
        const char* table;
        const char* column;
        bool added;
    };
    const Case cases[] = {
        {1, "settings", "receipt_logo_path", true},
        {2, "settings", "receipt_logo_path", false},
        {2, "products", "is_weighted_item", true},
        {3, "products", "is_weighted_item", false},
        {9, "users", "pin", true},
        {10, "users", "pin", false},
        {17, "transactions", "order_type", true},
        {18, "transactions", "order_type", false},
        {25, "settings", "enable_pay_later", true},
        {26, "settings", "enable_pay_later", false},
        {33, "settings", "enable_backend_sync", true},
        {34, "settings", "enable_backend_sync", false},
        {37, "products", "is_weighted_item", false},
        {38, "settings", "kds_port", false},
        // Added only by the latest-schema pass, never by an upgrade.
        {1, "products", "variant_groups", false},
        {1, "settings", "enable_label_printing", false},
    };
    test::ScratchDatabase reference;
    schema::createBaseSchema(reference.db(), schema::kDatabaseVersion);
    for (const Case& c : cases) {
        test::ScratchDatabase old;
        test::buildOldDatabase(reference.db(), old.db(), 1);
        // The closing steps extend the shift tables, which a file of version 28
        // or later has.
        if (!old.db().tableExists(QStringLiteral("cashier_shifts")))
            old.db().exec(
                QStringLiteral("CREATE TABLE cashier_shifts %1").arg(QLatin1String(schema::kCashierShiftsColumns)));
        if (!old.db().tableExists(QStringLiteral("cashier_shift_cash_movements")))
            old.db().exec(QStringLiteral("CREATE TABLE cashier_shift_cash_movements %1")
                              .arg(QLatin1String(schema::kCashierShiftCashMovementsColumns)));
        ASSERT_FALSE(old.db().hasColumn(QLatin1String(c.table), QLatin1String(c.column)));
        schema::upgradeSchema(old.db(), c.oldVersion, schema::kDatabaseVersion);
        EXPECT_EQ(old.db().hasColumn(QLatin1String(c.table), QLatin1String(c.column)), c.added)
            << "from " << c.oldVersion << ": " << c.table << "." << c.column;
    }
}

TEST(UpgradeSchemaTest, UpgradeAddsColumnsInStepOrderAtTheEnd) {
    test::ScratchDatabase reference;
    schema::createBaseSchema(reference.db(), schema::kDatabaseVersion);
    test::ScratchDatabase old;
    test::buildOldDatabase(reference.db(), old.db(), 10);
    const QStringList before = old.db().columnNames(QStringLiteral("settings"));
    schema::upgradeSchema(old.db(), 10, schema::kDatabaseVersion);
    const QStringList after = old.db().columnNames(QStringLiteral("settings"));
    ASSERT_EQ(after.mid(0, before.size()), before);
    // Steps 11, 13, 15, 16 and 17 in their order.
    const QStringList added = after.mid(before.size());
    const QStringList order = {"rider_partners",
                               "printer_paper_size",
                               "enable_kitchen_display",
                               "kds_connection_mode",
                               "kds_local_host_enabled",
                               "kds_host_ip",
                               "kds_port",
                               "kitchen_output_mode"};
    int last = -1;
    for (const QString& c : order) {
        const int at = added.indexOf(c);
        EXPECT_GT(at, last) << c.toStdString();
        last = at;
    }
}

TEST(UpgradeSchemaTest, FailedUpgradeKeepsTheOldFileUnchanged) {
    test::TempAppData appData;
    const QString path = AppDatabase::defaultDatabasePath();
    writeOldFile(path, 1);
    {
        // Without users, step 10 fails after steps 2 to 9 ran.
        test::ScratchDatabase old(path);
        old.db().exec(QStringLiteral("DROP TABLE users"));
    }
    {
        AppDatabase db;
        EXPECT_THROW(db.initialize(), AppError);
    }
    test::ScratchDatabase check(path);
    EXPECT_EQ(check.db().userVersion(), 1);
    EXPECT_FALSE(check.db().hasColumn(QStringLiteral("products"), QStringLiteral("is_weighted_item")));
    EXPECT_FALSE(check.db().hasColumn(QStringLiteral("settings"), QStringLiteral("receipt_logo_path")));
    EXPECT_FALSE(check.db().tableExists(QStringLiteral("app_metadata")));
}

// A newer build's file keeps its version, so that build never runs its
// upgrade steps twice; the file still gets the tables this build needs.
TEST(UpgradeSchemaTest, NewerVersionIsKeptWithoutSteps) {
    test::TempAppData appData;
    {
        AppDatabase db;
        db.initialize();
        EXPECT_EQ(db.newerFileVersion(), 0);
        db.instance().setUserVersion(45);
    }
    AppDatabase db;
    db.initialize();
    EXPECT_EQ(db.instance().userVersion(), 45);
    EXPECT_EQ(db.newerFileVersion(), 45);
    EXPECT_TRUE(db.instance().tableExists(QStringLiteral("transactions")));
}

// A file of an earlier revision keeps a trigger whose text has changed since
// until the next start replaces it: here the mark of a new sale, which that
// revision set on the sale's day.
TEST(UpgradeSchemaTest, ATriggerOfAnEarlierRevisionIsReplaced) {
    test::TempAppData appData;
    QString current;
    {
        AppDatabase db;
        db.initialize();
        SqlRunner& r = db.instance();
        current = r.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                          "'dashboard_days_transactions_insert'"))
                      .toString();
        r.exec(QStringLiteral("DROP TRIGGER dashboard_days_transactions_insert"));
        r.exec(QStringLiteral(
            "CREATE TRIGGER dashboard_days_transactions_insert AFTER INSERT ON transactions BEGIN "
            "INSERT INTO dashboard_stale_days (day, n) SELECT substr(NEW.created_at, 1, 10), 1 "
            "WHERE NEW.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
            "ON CONFLICT(day) DO UPDATE SET n = n + 1; END"));
        r.exec(QStringLiteral("UPDATE app_metadata SET value = '64' WHERE key = 'schema_revision'"));
    }
    AppDatabase db;
    db.initialize();
    SqlRunner& r = db.instance();
    EXPECT_EQ(r.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                      "'dashboard_days_transactions_insert'"))
                  .toString(),
              current);
    test::insertMinimalRow(r, QStringLiteral("transactions"), QStringLiteral("t1"),
                           {{"invoice_number", "SI-0001"}, {"created_at", "2026-03-08T09:00:00.000"}});
    EXPECT_EQ(r.scalar(QStringLiteral("SELECT COUNT(*) FROM dashboard_stale_sales WHERE sale_id = 't1'")).toInt(), 1);
    EXPECT_EQ(r.scalar(QStringLiteral("SELECT COUNT(*) FROM dashboard_stale_days")).toInt(), 0);
}
