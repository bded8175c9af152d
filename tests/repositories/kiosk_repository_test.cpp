/*
 * Checks how kiosk orders are numbered and stored, and how the product catalogue is prepared for
 * the kiosk. The fixture empties the products table of a fresh database and drives the repository
 * with a clock that each order can set, since both the order number and the stored times come from
 * it. Orders go in through createOrder and are read back from the tables. Two tests build a second
 * repository on the same database with their own id source, to get predictable or clashing ids.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/kiosk_repository.h"
#include "support/catalog_fixture.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::errorOf;

namespace {

struct KioskRepoFixture {
    // Initialisation follows the order of the members: db() reads fresh, so fresh must stay
    // declared before repo.
    KioskRepoFixture() : clock(QDateTime(QDate(2024, 12, 15), QTime(9, 30))), repo({.db = db(), .clock = &clock}) {
        // Clears whatever a new database starts with, so that the catalogue tests see just their
        // own products.
        db().execute(QStringLiteral("DELETE FROM products"));
    }
    AppDatabase& db() { return fresh.db(); }
    // Abort makes a repeated id fail instead of silently replacing the earlier product.
    void addProduct(Product p) { db().insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort); }
    int rows(const char* table) {
        return db()
            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(QLatin1String(table)))
            .value(0)
            .value("n")
            .toInt();
    }
    // Sets the clock before ordering, because the number and times depend on it. An order without
    // lines gets a default one (2 * 129 = 258), so a refusal of empty orders has to be tested
    // through createOrder directly.
    QString place(const QDateTime& at, KioskOrderInput order = {}) {
        clock.set(at);
        if (order.lines.isEmpty()) order.lines = {{"demo-iced-coffee", "Iced Coffee", "Coffee", 2, 129, 258, ""}};
        return repo.createOrder(order);
    }

    test::FreshDatabase fresh;
    FakeClock clock;
    KioskRepository repo;
};

// Builds a local time, as the order number follows the local calendar day.
QDateTime kioskAt(int y, int m, int d, int h, int min, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

}  // namespace

TEST(KioskRepository, NumbersOrdersPerLocalDayFromOne) {
    KioskRepoFixture f;
    struct Case {
        QDateTime at;
        const char* number;
        const char* createdAt;
    };
    // The cases share one database and run in this order, so each number depends on the orders
    // placed before it.
    const Case cases[] = {
        {kioskAt(2024, 12, 14, 10, 0), "K-241214-0001", "2024-12-14T10:00:00.000"},
        {kioskAt(2024, 12, 14, 18, 5), "K-241214-0002", "2024-12-14T18:05:00.000"},
        // Earlier days hold orders: the day still starts at 0001.
        {kioskAt(2024, 12, 15, 0, 0), "K-241215-0001", "2024-12-15T00:00:00.000"},
        {kioskAt(2024, 12, 15, 12, 0), "K-241215-0002", "2024-12-15T12:00:00.000"},
        // The last millisecond counts for its own day.
        {kioskAt(2024, 12, 15, 23, 59, 59, 999), "K-241215-0003", "2024-12-15T23:59:59.999"},
        {kioskAt(2024, 12, 16, 0, 0), "K-241216-0001", "2024-12-16T00:00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(f.place(c.at), c.number);
        const auto stored = f.db().query("kiosk_orders", {}, "order_number = ?", {QString(c.number)});
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].value("created_at").toString(), c.createdAt);
        EXPECT_EQ(stored[0].value("updated_at").toString(), c.createdAt);
    }
    // The number is padded to four digits but not cut, so order 10000 of a day simply gets a fifth
    // digit.
    EXPECT_EQ(KioskRepository::orderNumber(QDate(2024, 12, 15), 10000), "K-241215-10000");
}

TEST(KioskRepository, ATakenNumberMovesOnToTheNextFreeOne) {
    KioskRepoFixture f;
    // Stored with another day's time (a clock that was set back): counting
    // the 15th alone would hand out its number again.
    f.db().execute(
        "INSERT INTO kiosk_orders (id, order_number, created_at, updated_at) VALUES "
        "('old-1', 'K-241215-0001', '2024-12-14T23:00:00.000', '2024-12-14T23:00:00.000'), "
        "('old-2', 'K-241215-0002', '2024-12-14T23:10:00.000', '2024-12-14T23:10:00.000')");
    // 0001 and 0002 are both taken, though neither row is dated on the 15th, so the search ends at
    // 0003.
    EXPECT_EQ(f.place(kioskAt(2024, 12, 15, 9, 0)), "K-241215-0003");
    // One order is now dated on the 15th; a plain count plus one would give 0002, which is taken,
    // as is 0003.
    EXPECT_EQ(f.place(kioskAt(2024, 12, 15, 9, 1)), "K-241215-0004");
    EXPECT_EQ(f.rows("kiosk_orders"), 4);
}

TEST(KioskRepository, StoresTheOrderTrimmedWithItsPaymentStatusAndLines) {
    struct Case {
        const char* method;
        const char* status;
    };
    // Only the exact text "Cashier Payment" leads to the counter status; the lower-case spelling
    // is treated like the other methods.
    const Case cases[] = {{"Cashier Payment", "pending_counter_payment"},
                          {"GCash", "pending"},
                          {"cashier payment", "pending"},
                          {"Online Payment Ready", "pending"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        KioskRepoFixture f;
        int next = 0;
        // Ids are handed out in sequence, so the order's id and the order of its lines can be
        // predicted.
        KioskRepository repo(
            {.db = f.db(), .uuid = [&] { return QStringLiteral("id-%1").arg(++next); }, .clock = &f.clock});
        KioskOrderInput order;
        order.customerName = "   ";
        order.phone = " \t ";
        order.tableNumber = "  ";
        order.notes = "  ";
        order.orderType = "Take Out";
        order.paymentMethod = c.method;
        order.lines = {{"demo-iced-coffee", "Iced Coffee", "Coffee", 2, 129, 258, ""},
                       {"p-7", " Burger ", "Food", 1, 185.5, 185.5, " no onions "}};
        // 258 + 185.5, matching the two line totals.
        order.subtotal = order.total = 443.5;
        const QString number = repo.createOrder(order);
        const auto o = f.db().query("kiosk_orders").value(0);
        // The order takes the first id, before its lines, which need it as their order_id.
        EXPECT_EQ(o.value("id").toString(), "id-1");
        EXPECT_EQ(o.value("order_number").toString(), number);
        for (const char* col : {"customer_name", "phone", "table_number", "notes"})
            EXPECT_EQ(o.value(col).toString(), "") << col;
        EXPECT_EQ(o.value("order_type").toString(), "Take Out");
        EXPECT_EQ(o.value("payment_method").toString(), c.method);
        EXPECT_EQ(o.value("payment_status").toString(), c.status);
        EXPECT_EQ(o.value("status").toString(), "received");
        EXPECT_DOUBLE_EQ(o.value("subtotal").toDouble(), 443.5);
        EXPECT_DOUBLE_EQ(o.value("total").toDouble(), 443.5);
        // Tax and discount were not set on the input and are stored as 0.
        EXPECT_DOUBLE_EQ(o.value("tax").toDouble(), 0);
        EXPECT_DOUBLE_EQ(o.value("discount").toDouble(), 0);
        // The lines received id-2 and id-3, so sorting by id gives them back in the order they
        // were entered.
        const auto items = f.db().query("kiosk_order_items", {}, {}, {}, "id ASC");
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0].value("product_id").toString(), "demo-iced-coffee");
        EXPECT_EQ(items[0].value("quantity").toInt(), 2);
        EXPECT_DOUBLE_EQ(items[0].value("line_total").toDouble(), 258);
        // Lines are stored as given, untrimmed.
        EXPECT_EQ(items[1].value("product_name").toString(), " Burger ");
        EXPECT_EQ(items[1].value("notes").toString(), " no onions ");
        EXPECT_DOUBLE_EQ(items[1].value("unit_price").toDouble(), 185.5);
        for (const auto& item : items) {
            EXPECT_EQ(item.value("order_id").toString(), "id-1");
            // Lines carry the same time as their order.
            EXPECT_EQ(item.value("created_at").toString(), o.value("created_at").toString());
        }
    }
}

TEST(KioskRepository, KeepsNoTextsOfOnlySpacesAndTrimsTheOthers) {
    KioskRepoFixture f;
    KioskOrderInput order;
    order.customerName = "  Ana  ";
    order.phone = " 0917 123 4567 ";
    order.tableNumber = " 12 ";
    // Line breaks are trimmed like spaces, while the space inside the text stays.
    order.notes = "\n less ice \n";
    f.place(kioskAt(2024, 12, 15, 9, 0), order);
    const auto o = f.db().query("kiosk_orders").value(0);
    EXPECT_EQ(o.value("customer_name").toString(), "Ana");
    EXPECT_EQ(o.value("phone").toString(), "0917 123 4567");
    EXPECT_EQ(o.value("table_number").toString(), "12");
    EXPECT_EQ(o.value("notes").toString(), "less ice");
}

TEST(KioskRepository, RefusesAnEmptyOrderAndRollsBackAFailedOne) {
    KioskRepoFixture f;
    KioskOrderInput empty;
    EXPECT_EQ(errorOf([&] { f.repo.createOrder(empty); }), "Cannot place an empty kiosk order.");
    EXPECT_EQ(f.rows("kiosk_orders"), 0);

    // Two lines given the same id: the second insert fails, and the order
    // and its first line go with it.
    KioskRepository clashing({.db = f.db(), .uuid = [] { return QStringLiteral("same"); }, .clock = &f.clock});
    KioskOrderInput order;
    order.lines = {{"a", "A", "Food", 1, 10, 10, ""}, {"b", "B", "Food", 1, 20, 20, ""}};
    // The order row may share the id "same" with its first line, as they are in different tables;
    // the clash comes with the second line. The text of the error is left open, and the test asks
    // just that there is one.
    EXPECT_NE(errorOf([&] { clashing.createOrder(order); }), "");
    EXPECT_EQ(f.rows("kiosk_orders"), 0);
    EXPECT_EQ(f.rows("kiosk_order_items"), 0);
    // A transaction left open here would affect the next order on this connection.
    EXPECT_FALSE(f.db().inTransaction());
    // The next order still takes the day's first number.
    EXPECT_EQ(f.place(kioskAt(2024, 12, 15, 9, 0)), "K-241215-0001");
}

TEST(KioskRepository, AnOrderIsNoSaleAndMovesNoStock) {
    KioskRepoFixture f;
    f.addProduct({.id = "p-1", .name = "Latte", .sellingPrice = 120, .stockQty = 5});
    KioskOrderInput order;
    // Asks for 3 of the 5 in stock, so a deduction would show as 2 below.
    order.lines = {{"p-1", "Latte", "Coffee", 3, 120, 360, ""}};
    f.place(kioskAt(2024, 12, 15, 9, 0), order);
    EXPECT_EQ(f.rows("transactions"), 0);
    EXPECT_EQ(f.rows("payments"), 0);
    EXPECT_EQ(f.rows("stock_movements"), 0);
    EXPECT_DOUBLE_EQ(f.db().query("products", {"stock_qty"}, "id = 'p-1'").value(0).value("stock_qty").toDouble(), 5);
}

TEST(KioskRepository, ListsTheActiveCatalogueInCategoryAndNameByteOrder) {
    KioskRepoFixture f;
    auto product = [](const char* id, const char* name, const char* category) {
        Product p{.id = id, .name = name};
        p.categoryName = category;
        p.unit = "";
        p.trackStockQuantity = false;
        p.sellingPrice = 50;
        return p;
    };
    f.addProduct(product("p-tea-b", "banana tea", "Tea"));
    f.addProduct(product("p-tea-a", "Apple tea", "Tea"));
    f.addProduct(product("p-lower", "Cake", "desserts"));
    // Blank categories are shown as "Retail" but sorted as stored. Sorting by the shown name would
    // put "Bag" before "Box"; as stored, the empty text comes before the spaces, so "Box" leads.
    f.addProduct(product("p-blank", "Bag", "   "));
    f.addProduct(product("p-empty", "Box", ""));
    Product off = product("p-off", "Hidden", "Tea");
    off.isActive = false;
    f.addProduct(off);
    // A tracked product at 0 stays in the list, while the inactive one before it is left out.
    Product out = product("p-out", "Out of stock", "Tea");
    out.trackStockQuantity = true;
    out.stockQty = 0;
    f.addProduct(out);

    QStringList ids, categories;
    for (const KioskCatalogItem& item : f.repo.getCatalogItems()) {
        ids << item.id;
        categories << item.category;
    }
    // "   " and "" sort first as stored; upper case before lower case.
    EXPECT_EQ(ids, QStringList({"p-empty", "p-blank", "p-tea-a", "p-out", "p-tea-b", "p-lower"}));
    EXPECT_EQ(categories, QStringList({"Retail", "Retail", "Tea", "Tea", "Tea", "desserts"}));
}

TEST(KioskRepository, LeavesOutAProductWhoseActiveFlagIsNull) {
    KioskRepoFixture f;
    // An older file's products table, whose flag may be NULL (the product's
    // own reading would take a missing flag as active).
    f.db().execute("DROP TABLE products");
    // Besides allowing NULL, this table has few columns, so reading a product must cope with the
    // ones that are absent.
    f.db().execute(
        "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT, sku TEXT, category_name TEXT, unit TEXT, "
        "selling_price REAL, stock_qty REAL, track_stock_quantity INTEGER, is_active INTEGER)");
    f.db().execute(
        "INSERT INTO products (id, name, is_active) VALUES ('null', 'Null', NULL), ('zero', 'Zero', 0), "
        "('one', 'One', 1)");
    const QList<KioskCatalogItem> items = f.repo.getCatalogItems();
    // Both NULL and 0 keep a product out; the flag has to be 1.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, "one");
    EXPECT_EQ(items[0].category, "Retail");
    // A missing unit reads as "pc" and a missing tracking switch as on.
    EXPECT_EQ(items[0].description, "Unit: pc \u2022 Stock 0");
}

TEST(KioskRepository, DescribesAProductBySkuUnitAndTrackedStock) {
    struct Case {
        const char* sku;
        const char* unit;
        bool tracks;
        double stock;
        const char* description;
    };
    // Parts that are empty after trimming are skipped along with their separator, and the fallback
    // text appears when none is left. Stock is rounded to a whole number with halves away from
    // zero, so 2.5 gives 3 and -2.5 gives -3, and a negative level is shown as it is. An untracked
    // product shows no stock even at 12.
    const Case cases[] = {
        {"A-1", "pc", true, 12, "SKU A-1 \u2022 Unit: pc \u2022 Stock 12"},
        {" A-1 ", " pc ", true, -3, "SKU A-1 \u2022 Unit: pc \u2022 Stock -3"},
        {"", "pc", false, 12, "Unit: pc"},
        {"", "", false, 12, "Available menu item."},
        {"  ", "  ", false, 0, "Available menu item."},
        {"", "", true, 2.5, "Stock 3"},
        {"", "", true, -2.5, "Stock -3"},
        {"", "kg", true, 0.4, "Unit: kg \u2022 Stock 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Product p{.id = "p", .name = "P"};
        p.sku = c.sku;
        p.unit = c.unit;
        p.trackStockQuantity = c.tracks;
        p.stockQty = c.stock;
        // The description is static and needs no database, so the products here are never stored.
        // fromUtf8 is needed for the bullet in the expected text.
        EXPECT_EQ(KioskRepository::descriptionFor(p), QString::fromUtf8(c.description));
    }
}

TEST(KioskRepository, ReportsAClosedDatabase) {
    test::TempAppData data;
    // The object has a path but is never opened, so the query has to fail with a clear message
    // instead of returning an empty catalogue.
    AppDatabase closed(data.path() + "/never-opened.db");
    KioskRepository repo({.db = closed});
    EXPECT_EQ(errorOf([&] { repo.getCatalogItems(); }), "Database has not been initialized");
}
