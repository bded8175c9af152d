/*
 * Builds a shop over a test database for inventory tests: repositories and view models are wired
 * together first, then helpers insert rows for products, movements, ingredients and expiry
 * batches. Dates come from the fixture's clock, so "today" is whatever that clock says. seedShop
 * combines the helpers into one fixed data set whose stock levels, movement types and expiry dates
 * cover the different cases.
 */
#include "support/inventory_fixture.h"

#include "local_db/app_database.h"

namespace qpos::test {

InventoryFixture::InventoryFixture()
    : settingsRepository(db(), session, audit),
      settings(settingsRepository, localHost),
      inventoryRepo(InventoryRepository::Dependencies{.db = db(), .user = &user, .clock = &clock}),
      expiryRepo(ExpiryRepository::Dependencies{.db = db(), .clock = &clock, .audit = &audit, .user = &user}),
      products(*repo, &user),
      inventory(InventoryViewModel::Dependencies{.repository = inventoryRepo,
                                                 .clock = &clock,
                                                 .approvalRequired = [this] { return approvalNeeded; },
                                                 .approve =
                                                     [this](const QString& pin, const QString& reason) {
                                                         // Recorded before the PIN is compared, so refused
                                                         // attempts appear in approvals as well, as
                                                         // "pin:reason".
                                                         approvals << pin + QLatin1Char(':') + reason;
                                                         return pin == acceptedPin;
                                                     }}),
      expiry(expiryRepo, &clock) {
    user.rights.insert(permission_keys::kAdjustInventory);
    db().ensureExpirySchema();
    // All four view models follow the same refresh object, and do so before the settings are
    // loaded.
    settings.revisions().follow(&refresh);
    products.revisions().follow(&refresh);
    inventory.revisions().follow(&refresh);
    expiry.revisions().follow(&refresh);
    settings.loadSettings();
}

// Price and SKU are derived: cost 10 gives a selling price of 15, and id "p01" gives "SKU-P01".
Product InventoryFixture::addProduct(const QString& id, const QString& name, double stock, double lowLevel,
                                     const QString& category, double cost, bool tracked) {
    Product p;
    p.id = id;
    p.name = name;
    p.stockQty = stock;
    p.lowStockLevel = lowLevel;
    p.categoryName = category;
    p.costPrice = cost;
    p.sellingPrice = cost * 1.5;
    p.trackStockQuantity = tracked;
    p.sku = QStringLiteral("SKU-") + id.toUpper();
    return insertProduct(p);
}

void InventoryFixture::addMovement(const QString& productId, const QString& type, double quantity,
                                   const QString& createdAt, const QString& note) {
    // Static, so movement ids keep counting up across all fixtures in the process.
    static int n = 0;
    const auto rows = db().rawQuery(QStringLiteral("SELECT name FROM products WHERE id = ?"), {productId});
    // A movement may name a product that has no row; its id then serves as the name. No product
    // row is updated here, so the stock has to be set to match by the caller if a test needs that.
    const QString name = rows.isEmpty() ? productId : rows.first().value(QStringLiteral("name")).toString();
    db().execute(QStringLiteral("INSERT INTO stock_movements (id, product_id, product_name, type, quantity, note, "
                                "created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, 'pending')"),
                 {QStringLiteral("mv-%1").arg(++n), productId, name, type, quantity, note, createdAt});
}

void InventoryFixture::addIngredient(const QString& id, const QString& name, double stock, double lowLevel,
                                     bool active) {
    db().execute(
        QStringLiteral("INSERT INTO coffee_ingredients (id, name, unit, stock_qty, low_stock_level, is_active) "
                       "VALUES (?, ?, 'g', ?, ?, ?)"),
        {id, name, stock, lowLevel, active ? 1 : 0});
}

// Only the id and name of the product are read. A negative expiresInDays gives a batch that has
// already expired.
ProductExpiryBatch InventoryFixture::addBatch(const Product& product, int expiresInDays, double quantity,
                                              const QString& receipt, const QString& supplier) {
    NewExpiryBatch b;
    b.productId = product.id;
    b.productName = product.name;
    b.expiryDate = clock.nowDateTime().date().addDays(expiresInDays).toString(Qt::ISODate);
    b.quantity = quantity;
    b.stockReceiptNumber = receipt;
    b.supplierName = supplier;
    b.createdBy = QStringLiteral("Ana Admin");
    return db().transaction([&] { return expiryRepo.addProductBatch(b); });
}

// The hour must be 0 to 23, as QTime is invalid outside that range.
QString InventoryFixture::isoAt(int daysFromToday, int hour) const {
    return LocalTimestamp(QDateTime(clock.nowDateTime().date().addDays(daysFromToday), QTime(hour, 0))).toIso();
}

void InventoryFixture::seedShop() {
    const QStringList names{
        "Jasmine Rice 5kg", "Brown Sugar 1kg", "Cooking Oil 1L", "Instant Noodles", "Canned Sardines",
        "Evaporated Milk",  "Coffee 3-in-1",   "Laundry Soap",   "Dish Liquid",     "Shampoo Sachet",
        "Toothpaste",       "Bath Soap",       "Bottled Water",  "Cola 1.5L",       "Orange Juice",
        "Corned Beef",      "Luncheon Meat",   "Spaghetti 1kg",  "Tomato Sauce",    "Soy Sauce",
        "Vinegar",          "Fish Sauce",      "Eggs (tray)",    "Pandesal Pack",   "Peanut Butter"};
    const QStringList categories{"Groceries", "Beverages", "Household", "Personal Care"};
    for (int i = 0; i < names.size(); ++i) {
        // The order of the tests matters: 0, 7, 14 and 21 are out of stock, then 5, 10, 15 and 20
        // get 3, below the low level of 5. The rest are well stocked, from 15 at i = 1 to 84 at i
        // = 24.
        const double stock = i % 7 == 0 ? 0 : i % 5 == 0 ? 3 : 12 + i * 3;
        // Ids are padded to two digits, p00 to p24. The last product, p24, is the one without
        // stock tracking.
        addProduct(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), names.at(i), stock, 5,
                   categories.at(i % categories.size()), 8 + i * 2.5, i != 24);
    }
    addIngredient("ing-1", "Espresso Beans", 1200, 500);
    // Below its low level of 1000, while the syrup after it is at zero; the other two are above
    // theirs.
    addIngredient("ing-2", "Whole Milk", 300, 1000);
    addIngredient("ing-3", "Caramel Syrup", 0, 200);
    addIngredient("ing-4", "Vanilla Syrup", 900, 200);
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
        // Types rotate by index: p00 stock_in, p01 stock_out, p02 adjustment, and so on.
        // Quantities run from 2 to 13 and are positive for stock_out too.
        addMovement(id,
                    i % 3 == 0   ? "stock_in"
                    : i % 3 == 1 ? "stock_out"
                                 : "adjustment",
                    2 + i, isoAt(0, 7),
                    i % 3 == 1 ? QStringLiteral("Sold via SI-0001-%1").arg(i) : QStringLiteral("Restock"));
    }
    // Dated yesterday, so p01 has history on two days and a filter on today has something to leave
    // out.
    addMovement("p01", "stock_in", 24, isoAt(-1, 15), QStringLiteral("Receiving SR-2025-000001"));
    // Partial products are enough for addBatch, but ids and names must match positions 0, 5 and 22
    // of the list above.
    const Product rice{.id = "p00", .name = "Jasmine Rice 5kg"};
    const Product milk{.id = "p05", .name = "Evaporated Milk"};
    const Product eggs{.id = "p22", .name = "Eggs (tray)"};
    // Against the clock's today, the batches are two days past expiry, then 5, 20 and 120 days
    // ahead.
    addBatch(milk, -2, 6);
    addBatch(milk, 5, 12);
    addBatch(eggs, 20, 30, QStringLiteral("SR-2025-000002"), QStringLiteral("Farm Fresh"));
    addBatch(rice, 120, 40);
}

// Goes through the product's row, not a Product value a test still holds, which would keep its old
// quantity.
double InventoryFixture::stockOf(const QString& productId) {
    return productRow(productId).value(QStringLiteral("stock_qty")).toDouble();
}

}  // namespace qpos::test
