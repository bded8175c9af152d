/*
 * Exercises the product repository against a temporary catalogue: reading products and their
 * derived stock, saving and deleting them, categories and brands, stored pictures, and price
 * markups. Tests set up rows either through saveProduct, which validates and normalises, or by
 * direct inserts where the stored state must bypass those checks. The fixture records audit, sync
 * and stock-alert calls, so a test can compare the side effects with the rows. Setting
 * audit.failNext makes the next audit call throw, which shows whether the surrounding change is
 * rolled back with it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <limits>

#include "local_db/app_database.h"
#include "support/catalog_fixture.h"
#include "utils/app_error.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;
using qpos::test::waitResult;

namespace {

// Fields not named here keep their defaults, so the product is active and tracks its stock. An
// empty id makes saveProduct treat it as new and assign one.
Product simple(const QString& id, const QString& name, double stock = 0) {
    return Product{.id = id, .name = name, .stockQty = stock};
}

// Writes the line straight to the table, past the cleaning in saveProduct, so a zero quantity or a
// component that does not exist can be stored.
void addComboLine(CatalogFixture& f, const QString& combo, const QString& component, double qty) {
    f.db().execute(QStringLiteral("INSERT INTO combo_components (id, combo_product_id, component_product_id, "
                                  "qty_used, created_at, updated_at) VALUES (?, ?, ?, ?, 'now', 'now')"),
                   {combo + "-" + component, combo, component, qty});
}

// Writes PNG data whatever the path's extension says. EXPECT is used because the ASSERT macros
// return without a value and cannot compile in a function that returns one.
QString writeImage(const QString& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

// Stores the bytes untouched, so content and extension can disagree. The QFile closes and flushes
// when it goes out of scope, before the caller uses the path.
QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

// Checks the combo rule end to end through the database, including lines whose component row is
// missing.
TEST(ProductRepositoryRead, ComboStockFromComponents) {
    CatalogFixture f;
    Product seven = simple("c7", "Component Seven", 7);
    Product ten = simple("c10", "Component Ten", 10);
    Product untrackedA = simple("ua", "Untracked A", 0);
    untrackedA.trackStockQuantity = false;
    Product negative = simple("neg", "Negative", -1);
    for (const Product& p : {seven, ten, untrackedA, negative}) f.insertProduct(p);

    struct Case {
        QString comboId;
        QList<std::pair<QString, double>> lines;
        double expected;
    };
    // The scarcest component decides: 7 / 2 and 10 / 3 both round down to 3. An untracked
    // component or a zero quantity sets no limit, while no lines at all, or a deleted component,
    // means 0. Rounding goes downwards for negatives too: -1 / 2 gives -1.
    const std::vector<Case> cases = {
        {"k-mixed", {{"c7", 2}, {"c10", 3}}, 3},
        {"k-untracked", {{"ua", 1}}, kUnlimitedStock},
        {"k-zero-qty", {{"c7", 0}}, kUnlimitedStock},
        {"k-none", {}, 0},
        {"k-deleted", {{"gone", 1}}, 0},
        {"k-negative", {{"neg", 2}}, -1},
    };
    for (const auto& c : cases) {
        // The combo's own stock of 500 differs from every expected result, so a read that returned
        // the stored column would fail.
        Product combo = simple(c.comboId, "Combo " + c.comboId, 500);
        combo.productType = "combo";
        f.insertProduct(combo);
        for (const auto& [component, qty] : c.lines) addComboLine(f, c.comboId, component, qty);
    }
    const QList<Product> products = f.repo->getProducts();
    for (const auto& c : cases) {
        const auto it =
            std::find_if(products.begin(), products.end(), [&](const Product& p) { return p.id == c.comboId; });
        // Must stop the test here, since the next line dereferences the iterator.
        ASSERT_NE(it, products.end());
        EXPECT_DOUBLE_EQ(it->stockQty, c.expected) << c.comboId.toStdString();
    }
    const auto mixed =
        std::find_if(products.begin(), products.end(), [](const Product& p) { return p.id == "k-mixed"; });
    // Ordering by component id would put c10 before c7, so the check on the first entry below
    // tells the two orders apart.
    ASSERT_EQ(mixed->comboComponents.size(), 2);
    EXPECT_EQ(mixed->comboComponents[0].componentName, "Component Seven");  // by component name
}

// Applies the same rule to components in memory, without a database, so a failure here points at
// the arithmetic and not at the query.
TEST(ProductRepositoryRead, ComboStockRule) {
    using C = ProductComboComponent;
    struct Case {
        QList<C> components;
        double expected;
    };
    // An empty list gives 0, not unlimited. A negative quantity limits nothing, just like zero. In
    // the last row 10 / 4 = 2.5 leaves 2 whole combos.
    const std::vector<Case> cases = {
        {{}, 0},
        {{C{.qtyUsed = 2, .componentStockQty = 7}, C{.qtyUsed = 3, .componentStockQty = 10}}, 3},
        {{C{.qtyUsed = 1, .componentStockQty = 5, .componentTrackStockQuantity = false}}, kUnlimitedStock},
        {{C{.qtyUsed = -1, .componentStockQty = 5}}, kUnlimitedStock},
        {{C{.qtyUsed = 2, .componentStockQty = -1}}, -1},
        {{C{.qtyUsed = 4, .componentStockQty = 10}}, 2},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ProductRepository::availableComboStock(c.components), c.expected);
}

TEST(ProductRepositoryRead, OrderInactiveAndVariantComponents) {
    CatalogFixture f;
    f.insertProduct(simple("z", "Zebra", 3));
    Product inactive = simple("a", "apple", 1);
    // Inactive products must still be returned, so callers that want only active ones have to
    // filter for themselves.
    inactive.isActive = false;
    f.insertProduct(inactive);
    Product milk = simple("m", "Milk", 12);
    f.insertProduct(milk);
    Product latte = simple("l", "Latte", 50);
    latte.hasVariants = true;
    latte.variantOptions = {"Whole", "Gone"};
    latte.variantComponentProductIds.insert("Whole", "m");
    // Each Whole latte uses 4 of the 12 milk in stock, so 3 can be sold; the latte's own stock of
    // 50 plays no part.
    latte.variantComponentQuantities.insert("Whole", 4);
    // Links a variant to a product that does not exist: it gets no entry in the stock map, and its
    // availability is 0 instead of falling back to 50.
    latte.variantComponentProductIds.insert("Gone", "deleted-id");
    f.insertProduct(latte);

    const QList<Product> products = f.repo->getProducts();
    QStringList names;
    for (const Product& p : products) names << p.name;
    // The order is case-sensitive: capitals sort before small letters, which puts apple after
    // Zebra.
    EXPECT_EQ(names, (QStringList{"Latte", "Milk", "Zebra", "apple"}));
    const Product& read = products.first();
    EXPECT_DOUBLE_EQ(read.variantComponentStockQty.value("Whole"), 12);
    EXPECT_TRUE(read.variantComponentTrackStock.value("Whole"));
    EXPECT_FALSE(read.variantComponentStockQty.contains("Gone"));
    EXPECT_DOUBLE_EQ(read.availableStockForVariant("Whole"), 3);
    EXPECT_DOUBLE_EQ(read.availableStockForVariant("Gone"), 0);
}

TEST(ProductRepositoryRead, BranchesAndAssignments) {
    CatalogFixture f;
    const auto branches = f.repo->getActiveBranches();
    ASSERT_EQ(branches.size(), 1);
    EXPECT_EQ(branches.first().value("name").toString(), "Main Branch");
    // An unknown product id yields an empty list, not an error.
    EXPECT_TRUE(f.repo->getProductBranchAssignments("nothing").isEmpty());
}

// A new product triggers a stock-alert check and a sync but no audit entry; later edits are
// audited only when a price or cost really changes.
TEST(ProductRepositorySave, NewAndPriceAudit) {
    CatalogFixture f;
    const Product created = f.repo->saveProduct(Product{.name = "Coke", .costPrice = 10, .sellingPrice = 20});
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(f.count("products"), 1);
    EXPECT_TRUE(f.audit.calls.isEmpty());
    EXPECT_EQ(f.alertChecks, QStringList{"product_save:" + created.id});
    EXPECT_EQ(f.sync.saved, QStringList{created.id});

    struct Case {
        double cost;
        double selling;
        QString action;
    };
    // The rows run in order against the same stored product, which starts at cost 10 and price 20.
    // Row one changes both and is logged once, as a price change; row two changes only the price,
    // row three only the cost, and row four nothing.
    const std::vector<Case> cases = {
        {12, 25, "PRODUCT_PRICE_CHANGE"},
        {12, 26, "PRODUCT_PRICE_CHANGE"},
        {13, 26, "COST_CHANGE"},
        {13, 26, ""},
    };
    double previousSelling = 20;
    for (const auto& c : cases) {
        f.audit.calls.clear();
        // Every edit starts from the first saved copy, so its predecessor's prices are known only
        // to the database.
        Product edit = created;
        edit.costPrice = c.cost;
        edit.sellingPrice = c.selling;
        f.repo->saveProduct(edit);
        if (c.action.isEmpty()) {
            EXPECT_TRUE(f.audit.calls.isEmpty());
            continue;
        }
        ASSERT_EQ(f.audit.calls.size(), 1);
        const auto& call = f.audit.calls.first();
        EXPECT_EQ(call.action, c.action);
        EXPECT_EQ(call.module, "inventory");
        // The audit entry has to be written inside the save's transaction; the rollback test below
        // depends on that.
        EXPECT_TRUE(call.inTransaction);
        EXPECT_EQ(call.options.referenceNumber, created.id);
        EXPECT_EQ(call.options.reason, "Coke");
        EXPECT_EQ(call.options.deviceId, "device-1");
        EXPECT_EQ(call.options.userId, "u-1");
        // The before value must be the stored price: 20, then 25, then 26.
        EXPECT_DOUBLE_EQ(call.options.beforeValue->value("selling_price").toDouble(), previousSelling);
        previousSelling = c.selling;
    }
}

// If the audit entry cannot be written, the price change must not stay behind without it: the row
// keeps 20, not 99.
TEST(ProductRepositorySave, FailingAuditRollsBackTheSave) {
    CatalogFixture f;
    const Product p = f.repo->saveProduct(Product{.name = "Coke", .sellingPrice = 20});
    f.audit.failNext = true;
    Product edit = p;
    edit.sellingPrice = 99;
    EXPECT_THROW(f.repo->saveProduct(edit), AppError);
    EXPECT_DOUBLE_EQ(f.productRow(p.id).value("selling_price").toDouble(), 20);
}

TEST(ProductRepositorySave, UniqueCodes) {
    CatalogFixture f;
    Product coke = simple("coke", "Coke");
    coke.barcode = "4800-ABC";
    coke.sku = "SKU-1";
    f.insertProduct(coke);

    struct Case {
        QString barcode;
        QString sku;
        QString error;
    };
    // Codes are compared trimmed and without regard to case, but barcode only with barcode and SKU
    // only with SKU. Blank codes never clash, though several of the products saved here have one.
    const std::vector<Case> cases = {
        {" 4800-abc ", "", "Barcode/SKU already exists on Coke."},
        {"", "sku-1", "Barcode/SKU already exists on Coke."},
        {"SKU-1", "", ""},     // a barcode equal to another product's SKU
        {"", "4800-ABC", ""},  // a SKU equal to another product's barcode
        {"", "", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs its own id, because the accepted products stay in the table while later
        // cases run.
        Product p = simple(QStringLiteral("new-%1").arg(n++), "Other");
        p.barcode = c.barcode;
        p.sku = c.sku;
        // errorOf gives an empty string when nothing is thrown, so an empty expected error means
        // the save went through.
        EXPECT_EQ(errorOf([&] { f.repo->saveProduct(p); }), c.error) << c.barcode.toStdString();
    }
    // A product may keep its own codes.
    EXPECT_EQ(errorOf([&] { f.repo->saveProduct(coke); }), "");
}

TEST(ProductRepositorySave, UpdatesInPlaceKeepingMarkupColumns) {
    CatalogFixture f;
    f.insertProduct(simple("p1", "Coke"));
    // Set directly in the table, as the product passed to saveProduct below carries no markup
    // values. A save that replaced the whole row would wipe these two columns.
    f.db().execute("UPDATE products SET last_markup_batch_id = 'b1', last_markup_at = 't1' WHERE id = 'p1'");
    Product edit = simple("p1", "Coke Zero");
    f.repo->saveProduct(edit);
    const QVariantMap row = f.productRow("p1");
    EXPECT_EQ(row.value("name").toString(), "Coke Zero");
    EXPECT_EQ(row.value("last_markup_batch_id").toString(), "b1");
    EXPECT_EQ(row.value("last_markup_at").toString(), "t1");
    EXPECT_EQ(f.count("products"), 1);
}

TEST(ProductRepositorySave, ComboComponents) {
    CatalogFixture f;
    f.insertProduct(simple("a", "Burger", 10));
    f.insertProduct(simple("b", "Fries", 10));
    Product combo = simple("k", "Meal");
    combo.productType = "combo";
    using C = ProductComboComponent;
    // Of six lines two survive. The combo itself, the zero quantity and the blank id are dropped;
    // " a " is trimmed and kept with 2, and the later line for a is ignored, not added, so its
    // quantity is not 7.
    combo.comboComponents = {C{.componentProductId = "k", .qtyUsed = 1},   C{.componentProductId = "a", .qtyUsed = 0},
                             C{.componentProductId = " a ", .qtyUsed = 2}, C{.componentProductId = "a", .qtyUsed = 5},
                             C{.componentProductId = "b", .qtyUsed = 1},   C{.componentProductId = "  ", .qtyUsed = 1}};
    f.repo->saveProduct(combo);
    const auto rows = f.db().query("combo_components", {}, "combo_product_id = 'k'", {}, "component_product_id");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("component_product_id").toString(), "a");
    EXPECT_DOUBLE_EQ(rows[0].value("qty_used").toDouble(), 2);

    // Re-saving keeps the line ids it was given; switching to simple removes every line.
    const QList<Product> all = f.repo->getProducts();
    const Product read = *std::find_if(all.begin(), all.end(), [](const Product& p) { return p.id == "k"; });
    EXPECT_EQ(read.comboComponents.size(), 2);
    // Ten burgers at 2 per meal allow 5, ten fries at 1 allow 10, and the smaller number wins.
    EXPECT_DOUBLE_EQ(read.stockQty, 5);
    f.repo->saveProduct(read);
    EXPECT_EQ(f.count("combo_components", "combo_product_id = 'k'"), 2);
    Product back = read;
    // The product still carries its two component lines here; the type alone decides that they are
    // removed.
    back.productType = "simple";
    f.repo->saveProduct(back);
    EXPECT_EQ(f.count("combo_components", "combo_product_id = 'k'"), 0);
}

// Shows how a given branch list is merged with stored assignments: matching rows are updated, new
// ones added, and those left out switched off.
TEST(ProductRepositorySave, BranchAssignments) {
    CatalogFixture f;
    f.insertProduct(simple("p", "Coke", 5));
    // An assignment written by the snapshot import under another id.
    f.db().execute(
        "INSERT INTO product_branch_assignments (id, product_id, branch_id, is_active, quantity, "
        "sync_status, updated_at) VALUES ('remote-A', 'p', 'A', 1, 1, 'synced', 't')");
    // Branch C is missing from the list saved below, so this row must end up inactive but still
    // present.
    f.db().execute(
        "INSERT INTO product_branch_assignments (id, product_id, branch_id, is_active, quantity, "
        "sync_status, updated_at) VALUES ('p:C', 'p', 'C', 1, 1, 'synced', 't')");
    // B comes without a quantity, which is stored as 0.
    f.repo->saveProduct(simple("p", "Coke", 5), {{{"branch_id", "A"}, {"quantity", 4}}, {{"branch_id", "B"}}});
    const auto rows = f.db().query("product_branch_assignments", {}, "product_id = 'p'", {}, "branch_id");
    ASSERT_EQ(rows.size(), 3);
    struct Expect {
        QString branch;
        int active;
        double quantity;
    };
    // C keeps its quantity of 1 although it is switched off; only its active flag and sync status
    // change.
    const std::vector<Expect> expected = {{"A", 1, 4}, {"B", 1, 0}, {"C", 0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].value("branch_id").toString(), expected[i].branch);
        EXPECT_EQ(rows[i].value("is_active").toInt(), expected[i].active) << expected[i].branch.toStdString();
        EXPECT_DOUBLE_EQ(rows[i].value("quantity").toDouble(), expected[i].quantity);
        // Holds for C as well: switching a branch off is a change that still has to be synced, so
        // its status may not stay at synced.
        EXPECT_EQ(rows[i].value("sync_status").toString(), "pending");
    }
    EXPECT_EQ(rows[0].value("id").toString(), "remote-A");  // updated in place, not replaced
    // An empty list changes nothing.
    f.repo->saveProduct(simple("p", "Coke", 5));
    // Three rows are stored but only A and B come back, because inactive assignments are left out
    // of this read.
    EXPECT_EQ(f.repo->getProductBranchAssignments("p").size(), 2);
}

// A variant name with a separator is refused before anything is written, so the product table
// stays empty.
TEST(ProductRepositorySave, RefusesVariantSeparators) {
    CatalogFixture f;
    Product p = simple("", "Pizza");
    p.hasVariants = true;
    p.variantOptions = {"Ham, Cheese"};
    p.variantPrices.insert("Ham, Cheese", 10);
    EXPECT_EQ(errorOf([&] { f.repo->saveProduct(p); }),
              "Variant name \"Ham, Cheese\" cannot contain \"|\", \"::\" or \",\".");
    EXPECT_EQ(f.count("products"), 0);
}

TEST(ProductRepositorySave, RefusesAmountsNoFormCanMean) {
    CatalogFixture f;
    // NaN compares false with everything, so a plain "less than zero" test would accept it; the
    // save needs a separate check for finite numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(Product&)> change;
        QString message;
    };
    // Stock has a looser rule than prices: it may be negative but must be finite. The last row
    // shows that a variant price is checked even when its name is not among the product's options.
    const std::vector<Case> cases = {
        {"negative price", [](Product& p) { p.sellingPrice = -1; },
         "Selling price must be a valid amount that is not negative."},
        {"price not a number", [&](Product& p) { p.sellingPrice = nan; },
         "Selling price must be a valid amount that is not negative."},
        {"negative cost", [](Product& p) { p.costPrice = -0.5; },
         "Cost price must be a valid amount that is not negative."},
        {"infinite cost", [&](Product& p) { p.costPrice = inf; },
         "Cost price must be a valid amount that is not negative."},
        {"negative wholesale price", [](Product& p) { p.wholesalePrice = -3; },
         "Wholesale price must be a valid amount that is not negative."},
        {"stock not a number", [&](Product& p) { p.stockQty = nan; }, "Stock quantity must be a valid number."},
        {"infinite stock", [&](Product& p) { p.stockQty = -inf; }, "Stock quantity must be a valid number."},
        {"variant price not a number", [&](Product& p) { p.variantPrices.insert("Large", nan); },
         "The price of variant \"Large\" must be a valid amount."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Product p = simple("", "Pizza", 5);
        // Everything else in the product is valid, so only the change made by the case can cause
        // the refusal.
        p.sellingPrice = 100;
        c.change(p);
        EXPECT_EQ(errorOf([&] { f.repo->saveProduct(p); }), c.message);
        EXPECT_EQ(f.count("products"), 0);
        EXPECT_EQ(f.count("audit_logs"), 0);
    }
    // Negative stock stays allowed.
    const Product owed = f.repo->saveProduct(simple("", "Owed", -4));
    // value(0) gives an empty map when the row is missing, so the comparison fails with 0 instead
    // of reading past the end.
    EXPECT_EQ(f.db().query("products", {}, "id = ?", {owed.id}).value(0).value("stock_qty").toDouble(), -4);
}

// Deleting a product also removes it from the combos that use it, and both steps stand or fall
// with the audit entry.
TEST(ProductRepositoryDelete, OneTransactionWithAudit) {
    CatalogFixture f;
    f.insertProduct(simple("a", "Burger"));
    f.insertProduct(simple("b", "Fries"));
    Product combo = simple("k", "Meal");
    combo.productType = "combo";
    f.insertProduct(combo);
    addComboLine(f, "k", "a", 1);
    addComboLine(f, "k", "b", 1);

    // The first attempt must leave all three products and both combo lines. failNext covers one
    // call only, so the same delete succeeds right after.
    f.audit.failNext = true;
    EXPECT_THROW(f.repo->deleteProduct("a"), AppError);
    EXPECT_EQ(f.count("products"), 3);
    EXPECT_EQ(f.count("combo_components"), 2);

    f.repo->deleteProduct("a");
    EXPECT_EQ(f.count("products"), 2);
    // The meal itself stays, with only its fries line left.
    EXPECT_EQ(f.count("combo_components"), 1);
    // Just one call is on record after two attempts: the failed one is not kept in calls.
    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "DELETE_PRODUCT");
    EXPECT_TRUE(f.audit.calls[0].inTransaction);
    EXPECT_EQ(f.audit.calls[0].options.reason, "Burger");
    EXPECT_EQ(f.sync.deletes, QStringList{"products:a"});

    // Deleting an unknown id is not an error and is still audited, with the id in place of the
    // name and no before value.
    f.repo->deleteProduct("missing");
    EXPECT_EQ(f.audit.calls.last().options.reason, "missing");
    EXPECT_FALSE(f.audit.calls.last().options.beforeValue.has_value());
}

TEST(ProductRepositoryCategories, RenameAndDelete) {
    CatalogFixture f;
    const Category drinks = f.repo->saveCategory(Category{"", "Drinks"});
    EXPECT_FALSE(drinks.id.isEmpty());
    Product p = simple("p", "Coke");
    p.categoryId = drinks.id;
    p.categoryName = "Drinks";
    f.insertProduct(p);
    // Products hold their own copy of the category name, so a rename has to update them too, or
    // they would go on showing Drinks.
    f.repo->saveCategory(Category{drinks.id, "Beverages"});
    EXPECT_EQ(f.productRow("p").value("category_name").toString(), "Beverages");
    EXPECT_EQ(f.repo->getCategories(), (QList<Category>{{drinks.id, "Beverages"}}));
    f.repo->deleteCategory(drinks.id);
    // The product outlives its category and merely loses the link to it.
    EXPECT_EQ(f.productRow("p").value("category_id").toString(), "");
    EXPECT_TRUE(f.repo->getCategories().isEmpty());

    const Brand b = f.repo->saveBrand(Brand{"", "Acme"});
    f.repo->saveBrand(Brand{b.id, "Acme Corp"});
    EXPECT_EQ(f.repo->getBrands(), (QList<Brand>{{b.id, "Acme Corp"}}));
    f.repo->deleteBrand(b.id);
    EXPECT_TRUE(f.repo->getBrands().isEmpty());
    // Two category saves and two brand saves; the deletes are not counted among the upserts.
    EXPECT_EQ(f.sync.upserts.size(), 4);
}

TEST(ProductRepositoryImages, StoredAsScaledJpeg) {
    CatalogFixture f;
    QTemporaryDir outside;  // the user's pictures folder
    struct Case {
        int w;
        int h;
        int outW;
        int outH;
    };
    // The longer side is capped at 900 and the shape is kept: 1200 x 800 is scaled by 0.75 to 900
    // x 600. A picture already within the limit is not enlarged.
    const std::vector<Case> cases = {{1200, 800, 900, 600}, {800, 1200, 600, 900}, {640, 480, 640, 480}};
    int n = 0;
    for (const auto& c : cases) {
        const QString src = writeImage(QDir(outside.path()).filePath(QStringLiteral("pic%1.png").arg(n)), c.w, c.h);
        Product p = simple(QStringLiteral("img-%1").arg(n++), "Pic");
        p.imagePath = src;
        // The last argument names the files the user picked. Without it a picture outside the
        // app's folder would be left where it is, as the path rules below show.
        const Product saved = f.repo->saveProduct(p, {}, {src});
        ASSERT_TRUE(saved.imagePath);
        EXPECT_EQ(QFileInfo(*saved.imagePath).fileName(), p.id + ".jpg");
        EXPECT_TRUE(ProductImageStore::isInsideAppData(*saved.imagePath));
        // The reader reports format and size from the file itself, so a PNG merely renamed to .jpg
        // would not pass.
        QImageReader reader(*saved.imagePath);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), QSize(c.outW, c.outH));
        EXPECT_EQ(f.productRow(p.id).value("image_path").toString(), *saved.imagePath);
    }
}

// Decides by place, type and the picked set whether a path is copied into the image folder, left
// as it is, or refused.
TEST(ProductRepositoryImages, PathRules) {
    CatalogFixture f;
    QTemporaryDir outside;
    const QString png = writeImage(QDir(outside.path()).filePath("a.png"), 10, 10);
    const QString gif = writeBytes(QDir(outside.path()).filePath("a.gif"), "GIF89a");
    // One byte over the limit. The content is no picture either, so the expected message shows
    // that size is checked before decoding.
    const QString big =
        writeBytes(QDir(outside.path()).filePath("big.jpg"), QByteArray(ProductImageStore::kMaxSourceBytes + 1, 'x'));
    // An accepted extension with unreadable content, which gets past the type check and fails only
    // at decoding.
    const QString junk = writeBytes(QDir(outside.path()).filePath("junk.jpg"), "not a picture");
    const QString insideSource = writeImage(QDir(f.appData().appDataFolder()).filePath("restored.png"), 20, 20);

    struct Case {
        const char* label;
        QString id;
        QString path;
        bool picked;
        QString error;
        QString storedName;  // empty: the path stays unchanged
    };
    // Web addresses and missing files are kept even when picked. A file outside the app's folder
    // is copied only if picked, whereas one already inside is stored without that.
    const std::vector<Case> cases = {
        {"web address kept", "w", "https://cdn.example/a.png", true, "", ""},
        {"missing file kept", "m", "/nowhere/a.png", true, "", ""},
        {"gif refused", "g", gif, true, "Use JPG, PNG, or WEBP product images only.", ""},
        {"too large", "b", big, true, "Product image is too large. Maximum size is 8MB.", ""},
        {"undecodable", "j", junk, true, "Unable to read the selected product image.", ""},
        {"outside, not picked", "o", png, false, "", ""},
        {"inside, not picked", "i", insideSource, false, "", "i.jpg"},
        {"unsafe id hashed", "../../evil id", png, true, "", ProductImageStore::fileStem("../../evil id") + ".jpg"},
    };
    for (const auto& c : cases) {
        Product p = simple(c.id, "Pic");
        p.imagePath = c.path;
        const QSet<QString> picked = c.picked ? QSet<QString>{c.path} : QSet<QString>{};
        Product saved;
        const QString error = errorOf([&] { saved = f.repo->saveProduct(p, {}, picked); });
        EXPECT_EQ(error, c.error) << c.label;
        // After a refusal saved is still a default product, so there is no path to compare.
        if (!error.isEmpty()) continue;
        if (c.storedName.isEmpty()) {
            EXPECT_EQ(saved.imagePath, c.path) << c.label;
        } else {
            EXPECT_EQ(QFileInfo(*saved.imagePath).fileName(), c.storedName) << c.label;
            // The file must lie directly in the image folder; the "../" parts of the unusual id
            // may not lead the path elsewhere.
            EXPECT_EQ(QFileInfo(*saved.imagePath).absolutePath(), f.images.folder()) << c.label;
        }
    }
    // An id that cannot serve as a file name is replaced by a stem of 64 characters.
    EXPECT_EQ(ProductImageStore::fileStem("../../evil id").size(), 64);
}

TEST(ProductRepositoryImages, VariantImagesAndReSave) {
    CatalogFixture f;
    QTemporaryDir outside;
    const QString src = writeImage(QDir(outside.path()).filePath("v.png"), 50, 50);
    Product p = simple("v1", "Shirt");
    p.hasVariants = true;
    p.variantOptions = {"Red"};
    p.variantPrices.insert("Red", 0);
    p.variantImagePaths.insert("Red", src);
    // Only names listed in variantOptions get their picture stored; this one must come back with
    // its source path unchanged.
    p.variantImagePaths.insert("NotAnOption", src);
    const Product saved = waitResult(f.repo->prepareProductImages(p, {src}));
    const QString stored = saved.variantImagePaths.value("Red");
    EXPECT_EQ(QFileInfo(stored).fileName(), ProductImageStore::variantFileName("v1", "Red"));
    EXPECT_EQ(saved.variantImagePaths.value("NotAnOption"), src);
    // The name must come out the same for the same product and variant, otherwise a later save
    // would not recognise the file it already stored.
    EXPECT_EQ(ProductImageStore::variantFileName("v1", "Red"), ProductImageStore::variantFileName("v1", "Red"));

    // Saving the prepared product keeps the stored file as it is.
    const QDateTime before = QFileInfo(stored).lastModified();
    // With the source gone, the second save can succeed only by using the stored file, and the
    // unchanged modification time shows it was not rewritten.
    QFile::remove(src);
    const Product again = f.repo->saveProduct(saved);
    EXPECT_EQ(again.variantImagePaths.value("Red"), stored);
    EXPECT_EQ(QFileInfo(stored).lastModified(), before);

    // A new product gets its id before its images are named.
    const Product fresh = waitResult(f.repo->prepareProductImages(simple("", "New")));
    EXPECT_FALSE(fresh.id.isEmpty());
    // Failures reach the future.
    Product bad = simple("x", "Bad");
    bad.imagePath = writeBytes(QDir(outside.path()).filePath("none.gif"), "GIF89a");
    // The image work ends in a future, so the refusal appears only when the result is awaited.
    EXPECT_THROW(waitResult(f.repo->prepareProductImages(bad, {*bad.imagePath})), AppError);
}

TEST(ProductMarkup, Rounding) {
    struct Case {
        QString type;
        QString rounding;
        double value;
        double old;
        double expected;
    };
    // Traced: 99.99 + 10% = 109.989, giving 109.99 to the centavo or 110 to the nearest 1; 12.34 +
    // 5 = 17.34 goes to 15; 125 is halfway between tens and goes up to 130, while 124.99 drops to
    // 120. A result below zero becomes 0. 1.005 as a double lies just under the half, so rounding
    // the raw binary value would give 1.00 instead of 1.01.
    const std::vector<Case> cases = {
        {"percentage", "none", 10, 99.99, 109.99},
        {"percentage", "nearest_1", 10, 99.99, 110.00},
        {"fixed", "nearest_5", 5, 12.34, 15.00},
        {"fixed", "none", 0.125, 0, 0.13},
        {"fixed", "nearest_10", 5, 120, 130},
        {"fixed", "nearest_10", 4.99, 120, 120},
        {"percentage", "none", 33.333, 10, 13.33},
        {"percentage", "none", 10, 0, 0},
        {"fixed", "none", 7, 0, 7},
        {"fixed", "none", -50, 10, 0},
        {"fixed", "nearest_1", 0.5, 2, 3},
        {"percentage", "none", 1, 1.115, 1.13},  // 1.12615 → up
        {"fixed", "none", 0.005, 1, 1.01},       // halves of a centavo go up on the decimal value
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ProductRepository::markedUpPrice(c.type, c.rounding, c.value, c.old), c.expected)
            << c.type.toStdString() << " " << c.rounding.toStdString() << " " << c.value << " on " << c.old;
}

TEST(ProductMarkup, AppliesStoredPricesWithAuditAndHistory) {
    CatalogFixture f;
    Product a = simple("a", "Alpha");
    a.sellingPrice = 100;
    a.wholesalePrice = 80;
    Product b = simple("b", "Bravo");
    b.sellingPrice = 50;
    Product off = simple("c", "Charlie");
    off.sellingPrice = 10;
    off.isActive = false;
    for (const Product& p : {a, b, off}) f.insertProduct(p);
    // The copy of Alpha in the request still says 100. The markup must start from the stored 200,
    // so the result is 220, not 110.
    f.db().execute("UPDATE products SET selling_price = 200 WHERE id = 'a'");  // changed since the screen loaded

    // Mixes in an inactive product, a duplicate and a blank title: Charlie is skipped, Bravo is
    // raised once (55, not 60.5), and the title falls back to "Price Markup".
    PriceMarkupRequest r{.title = "  ",
                         .markupType = "percentage",
                         .markupValue = 10,
                         .targetType = "selected",
                         .priceField = "retail",
                         .roundingMode = "none",
                         .notes = " n ",
                         .products = {a, b, off, b}};
    const QString batchId = f.repo->applyPriceMarkup(r);
    EXPECT_DOUBLE_EQ(f.productRow("a").value("selling_price").toDouble(), 220);
    EXPECT_DOUBLE_EQ(f.productRow("b").value("selling_price").toDouble(), 55);
    EXPECT_DOUBLE_EQ(f.productRow("c").value("selling_price").toDouble(), 10);
    EXPECT_DOUBLE_EQ(f.productRow("a").value("wholesale_price").toDouble(), 80);
    EXPECT_EQ(f.productRow("a").value("last_markup_batch_id").toString(), batchId);

    const auto batches = f.repo->getMarkupBatches();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].value("title").toString(), "Price Markup");
    // Counts the products actually changed, Alpha and Bravo, not the four entries in the request.
    EXPECT_EQ(batches[0].value("affected_count").toInt(), 2);
    EXPECT_EQ(batches[0].value("applied_by_user_id").toString(), "u-1");
    EXPECT_EQ(batches[0].value("applied_by_name").toString(), "Ana Admin");
    EXPECT_EQ(batches[0].value("notes").toString(), "n");
    const auto items = f.repo->getMarkupItems(batchId);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].value("product_name").toString(), "Alpha");
    // The history records the price that was really replaced, so it agrees with the stored row and
    // not with the outdated request.
    EXPECT_DOUBLE_EQ(items[0].value("old_price").toDouble(), 200);
    EXPECT_DOUBLE_EQ(items[0].value("difference").toDouble(), 20);

    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "PRICE_MARKUP");
    EXPECT_TRUE(f.audit.calls[0].inTransaction);
    EXPECT_EQ(f.audit.calls[0].options.userId, "u-1");
    EXPECT_EQ(f.audit.calls[0].options.referenceNumber, batchId);

    // Wholesale markup leaves retail prices alone; a later save keeps the markup columns.
    r.priceField = "wholesale";
    r.markupType = "fixed";
    r.markupValue = 5;
    // Reuses the request with a fixed 5 on wholesale: 80 + 5 = 85, while the retail price stays at
    // the 220 of the first run.
    f.repo->applyPriceMarkup(r);
    EXPECT_DOUBLE_EQ(f.productRow("a").value("wholesale_price").toDouble(), 85);
    EXPECT_DOUBLE_EQ(f.productRow("a").value("selling_price").toDouble(), 220);
    EXPECT_EQ(f.repo->getMarkupBatches().size(), 2);
}

// Each refused markup must leave no batch behind and the price at 10.
TEST(ProductMarkup, Refusals) {
    CatalogFixture f;
    Product a = simple("a", "Alpha");
    a.sellingPrice = 10;
    f.insertProduct(a);
    Product inactive = a;
    inactive.isActive = false;
    // A request that would be accepted as it stands; each case spoils one thing in a copy, so the
    // message can be traced to that change.
    const PriceMarkupRequest ok{.markupType = "percentage", .markupValue = 5, .priceField = "retail", .products = {a}};

    struct Case {
        const char* label;
        std::function<void(PriceMarkupRequest&, CatalogFixture&)> change;
        QString error;
    };
    // Types and fields must match exactly: "percent" is not "percentage", and the column name
    // selling_price is not accepted for "retail". The deleted product is marked active in the
    // request, yet it is refused because no stored row backs it.
    const std::vector<Case> cases = {
        {"no active", [&](PriceMarkupRequest& r, CatalogFixture&) { r.products = {inactive}; },
         "No active products selected for markup."},
        {"zero value", [](PriceMarkupRequest& r, CatalogFixture&) { r.markupValue = 0; },
         "Enter a markup value greater than zero."},
        {"bad type", [](PriceMarkupRequest& r, CatalogFixture&) { r.markupType = "percent"; },
         "Choose a valid markup type."},
        {"bad field", [](PriceMarkupRequest& r, CatalogFixture&) { r.priceField = "selling_price"; },
         "Choose a valid price field."},
        {"nobody signed in", [](PriceMarkupRequest&, CatalogFixture& fx) { fx.user.userId.clear(); },
         "Sign in to apply a price markup."},
        {"no right", [](PriceMarkupRequest&, CatalogFixture& fx) { fx.user.rights.clear(); },
         "You do not have permission to edit products."},
        {"product deleted meanwhile",
         [](PriceMarkupRequest& r, CatalogFixture&) { r.products = {simple("gone", "Gone")}; },
         "No active products selected for markup."},
    };
    for (const auto& c : cases) {
        // The fixture is rebuilt for each case, as some of them clear the user's id or rights.
        CatalogFixture fx;
        fx.insertProduct(a);
        PriceMarkupRequest r = ok;
        c.change(r, fx);
        EXPECT_EQ(errorOf([&] { fx.repo->applyPriceMarkup(r); }), c.error) << c.label;
        EXPECT_EQ(fx.count("product_markup_batches"), 0) << c.label;
        EXPECT_DOUBLE_EQ(fx.productRow("a").value("selling_price").toDouble(), 10) << c.label;
    }
}
