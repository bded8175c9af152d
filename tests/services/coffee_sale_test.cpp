// A coffee sale through the one sale path, over ingredients, branch stock and
// recipes kept by the coffee repository.
#include <gtest/gtest.h>

#include "models/product.h"
#include "services/sale_recorder.h"
#include "support/coffee_fixture.h"
#include "support/sale_services.h"
#include "utils/app_error.h"
#include "utils/coffee_unit_converter.h"

using namespace qpos;

namespace {

struct CoffeeSaleRig : qpos::test::CoffeeFixture {
    CoffeeSaleRig() : services(db(), QDateTime(QDate(2025, 3, 4), QTime(10, 0))) {
        db().ensureCustomerLedgerSchema();
        db().ensureOpenBillSchema();
        db().ensureInvoiceSeriesSchema();
        db().execute("UPDATE settings SET enable_coffee_shop = 1");
        latte = Product{.id = "latte", .name = "Latte", .sellingPrice = 120};
        latte.isCoffeeItem = true;
        latte.trackStockQuantity = false;
        db().insert("products", latte.toMap(), AppDatabase::Conflict::Abort);
    }

    // Sells `cups` lattes at 120 each; the sale's id.
    QString sellLattes(const QString& id, double cups) {
        PosTransaction t;
        t.id = id;
        t.invoiceNumber = "SI-" + id;
        t.cashierId = "u-cash";
        t.cashierName = "Carla";
        t.subtotal = t.grandTotal = t.cashReceived = 120 * cups;
        t.paymentMethodId = "cash";
        t.paymentMethodName = "Cash";
        t.paymentType = "Cash";
        t.createdAt = "2025-03-04T10:00:00.000";
        t.deviceId = device;
        Payment p;
        p.id = "pay-" + id;
        p.transactionId = id;
        p.method = "Cash";
        p.amount = p.receivedAmount = t.grandTotal;
        p.createdAt = t.createdAt;
        p.paymentMethodId = "cash";
        p.paymentType = "Cash";
        return recorder.saveTransaction({CartItem{.product = latte, .quantity = cups, .unitPrice = 120}}, p, {}, t);
    }

    qpos::test::SaleServices services;
    SaleRecorder recorder{{.db = services.saleDb,
                           .sales = services.salesTables,
                           .invoiceNumbers = services.invoiceNumbers,
                           .offline = services.offline,
                           .deduction = services.deduction,
                           .ledger = services.ledger,
                           .audit = services.trail,
                           .clock = &services.clock}};
    Product latte;
};

}  // namespace

TEST(CoffeeSale, TheRecipeComesOutOfTheTerminalsBranchConvertedByTheSameRules) {
    CoffeeSaleRig f;
    f.twoBranches(/*terminalIn=*/"B");
    const auto both = [](double quantity) {
        return QList<QVariantMap>{{{"branch_id", "A"}, {"quantity", quantity}},
                                  {{"branch_id", "B"}, {"quantity", quantity}}};
    };
    // Units as a shop types them: a kilogram bag stocked in "g", milk in "ml", cups counted.
    f.repo.saveIngredient(CoffeeIngredient{.id = "beans", .name = "Beans", .unit = "g", .unitCost = 0.5}, both(500));
    f.repo.saveIngredient(CoffeeIngredient{.id = "milk", .name = "Milk", .unit = "ml", .unitCost = 0.1}, both(2000));
    f.repo.saveIngredient(CoffeeIngredient{.id = "cups", .name = "Cup", .unit = "pcs", .unitCost = 4}, both(100));
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .unit = "kg", .quantityPerUnit = 0.018},
                       CoffeeRecipeItem{.ingredientId = "milk", .unit = "Litres", .quantityPerUnit = 0.15},
                       CoffeeRecipeItem{.ingredientId = "cups", .unit = "cup item", .quantityPerUnit = 1}},
                      "latte");

    f.sellLattes("s1", 2);

    struct Expect {
        const char* id;
        const char* recipeUnit;
        double perCup;
        const char* unit;
        double start;
    };
    for (const Expect& e : {Expect{"beans", "kg", 0.018, "g", 500}, Expect{"milk", "Litres", 0.15, "ml", 2000},
                            Expect{"cups", "cup item", 1, "pcs", 100}}) {
        SCOPED_TRACE(e.id);
        const double used = *CoffeeUnitConverter::convert(e.recipeUnit, e.unit, e.perCup) * 2;
        EXPECT_DOUBLE_EQ(f.balance("B", e.id), e.start - used);
        EXPECT_DOUBLE_EQ(f.balance("A", e.id), e.start);
        EXPECT_DOUBLE_EQ(f.storedStock(e.id), 2 * e.start - used);
        const QVariantMap log =
            f.db().query("coffee_usage_logs", {}, "ingredient_id = ?", {QString::fromLatin1(e.id)}).value(0);
        EXPECT_EQ(log.value("transaction_id"), "s1");
        EXPECT_EQ(log.value("branch_id"), "B");
        EXPECT_DOUBLE_EQ(log.value("quantity_used").toDouble(), used);
    }
    // The screens see the sale: this terminal's branch stock and the day's usage.
    const auto ingredients = f.repo.getIngredients();
    ASSERT_EQ(ingredients.size(), 3);
    EXPECT_DOUBLE_EQ(ingredients[0].stockQty, 500 - 36);  // Beans
    const CoffeeUsageReport day = f.repo.getReport(QDateTime(QDate(2025, 3, 4), QTime(0, 0)),
                                                   QDateTime(QDate(2025, 3, 4), QTime(23, 59, 59, 999)));
    EXPECT_DOUBLE_EQ(day.totalSales, 240);
    EXPECT_EQ(day.orderCount, 1);
    ASSERT_EQ(day.items.size(), 1);
    EXPECT_EQ(day.items[0], (CoffeeUsageItem{"Latte", 2, 240, 36, 300, 2}));
}

TEST(CoffeeSale, AShortBranchRefusesTheWholeSale) {
    CoffeeSaleRig f;
    f.twoBranches("B");
    f.repo.saveIngredient(CoffeeIngredient{.id = "beans", .name = "Beans", .unit = "g"},
                          {{{"branch_id", "A"}, {"quantity", 1000}}, {{"branch_id", "B"}, {"quantity", 30}}});
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18}}, "latte");
    EXPECT_THROW(f.sellLattes("s1", 2), AppError);  // 36 g wanted, B holds 30 (A's 1000 do not count)
    EXPECT_EQ(f.count("transactions"), 0);
    EXPECT_EQ(f.count("coffee_usage_logs"), 0);
    EXPECT_EQ(f.count("coffee_stock_movements"), 0);
    EXPECT_DOUBLE_EQ(f.balance("B", "beans"), 30);
    EXPECT_DOUBLE_EQ(f.storedStock("beans"), 1030);
}
