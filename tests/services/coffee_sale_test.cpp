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

// Joins the coffee repository's database to a complete sale recorder, so that a test can set up
// stock and a recipe and then sell against them. The base fixture is built first because the
// services and the recorder both work on its database.
struct CoffeeSaleRig : qpos::test::CoffeeFixture {
    // The clock stands at 10:00 on 4 March 2025, the same moment sellLattes writes into createdAt.
    // The report checks ask for that day, so the dates have to be changed together.
    CoffeeSaleRig() : services(db(), QDateTime(QDate(2025, 3, 4), QTime(10, 0))) {
        db().ensureCustomerLedgerSchema();
        db().ensureOpenBillSchema();
        db().ensureInvoiceSeriesSchema();
        // This changes an existing settings row and would do nothing on an empty table, so it
        // relies on the schema having put one there.
        db().execute("UPDATE settings SET enable_coffee_shop = 1");
        latte = Product{.id = "latte", .name = "Latte", .sellingPrice = 120};
        // The latte keeps no stock count of its own. What a sale takes out of stock is therefore
        // seen in the ingredients of its recipe, which the tests attach to the id "latte".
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
        // Subtotal, total and cash received are equal, so there is no discount and no change to
        // account for: two cups give 240 in all three, and the payment below repeats that amount.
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
    // Must stay declared after services, since members are initialised in order of declaration and
    // the recorder is put together from its parts, including the address of its clock.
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
    // Gives both branches the same opening quantity, so a deduction from the wrong branch shows up
    // at once and the ingredient's total starts at twice that figure.
    const auto both = [](double quantity) {
        return QList<QVariantMap>{{{"branch_id", "A"}, {"quantity", quantity}},
                                  {{"branch_id", "B"}, {"quantity", quantity}}};
    };
    // Units as a shop types them: a kilogram bag stocked in "g", milk in "ml", cups counted.
    f.repo.saveIngredient(CoffeeIngredient{.id = "beans", .name = "Beans", .unit = "g", .unitCost = 0.5}, both(500));
    f.repo.saveIngredient(CoffeeIngredient{.id = "milk", .name = "Milk", .unit = "ml", .unitCost = 0.1}, both(2000));
    f.repo.saveIngredient(CoffeeIngredient{.id = "cups", .name = "Cup", .unit = "pcs", .unitCost = 4}, both(100));
    // The recipe units differ from the stock units on purpose. One latte takes 0.018 kg, which is
    // 18 g of beans, 0.15 litres, which is 150 ml of milk, and one cup counted in pcs.
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .unit = "kg", .quantityPerUnit = 0.018},
                       CoffeeRecipeItem{.ingredientId = "milk", .unit = "Litres", .quantityPerUnit = 0.15},
                       CoffeeRecipeItem{.ingredientId = "cups", .unit = "cup item", .quantityPerUnit = 1}},
                      "latte");

    f.sellLattes("s1", 2);

    // The recipe line and stock unit of one ingredient, with the quantity each branch starts from.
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
        // Two lattes were sold, so beans come to 18 g times 2, or 36 g. The expected value goes
        // through the same converter as the rule it checks. The fixed figures 36, 300 and 2 in the
        // report at the end hold the converter itself to account.
        const double used = *CoffeeUnitConverter::convert(e.recipeUnit, e.unit, e.perCup) * 2;
        EXPECT_DOUBLE_EQ(f.balance("B", e.id), e.start - used);
        EXPECT_DOUBLE_EQ(f.balance("A", e.id), e.start);
        // The stock kept on the ingredient is the sum over both branches: for beans 500 + 500 - 36
        // = 964, while branch B alone holds 464.
        EXPECT_DOUBLE_EQ(f.storedStock(e.id), 2 * e.start - used);
        const QVariantMap log =
            f.db().query("coffee_usage_logs", {}, "ingredient_id = ?", {QString::fromLatin1(e.id)}).value(0);
        EXPECT_EQ(log.value("transaction_id"), "s1");
        EXPECT_EQ(log.value("branch_id"), "B");
        EXPECT_DOUBLE_EQ(log.value("quantity_used").toDouble(), used);
    }
    // The screens see the sale: this terminal's branch stock and the day's usage.
    const auto ingredients = f.repo.getIngredients();
    // Stops the test here if the count is wrong, because the next check reads the first element
    // directly.
    ASSERT_EQ(ingredients.size(), 3);
    EXPECT_DOUBLE_EQ(ingredients[0].stockQty, 500 - 36);  // Beans
    const CoffeeUsageReport day = f.repo.getReport(QDateTime(QDate(2025, 3, 4), QTime(0, 0)),
                                                   QDateTime(QDate(2025, 3, 4), QTime(23, 59, 59, 999)));
    EXPECT_DOUBLE_EQ(day.totalSales, 240);
    EXPECT_EQ(day.orderCount, 1);
    ASSERT_EQ(day.items.size(), 1);
    // Two lattes for 240, using 36 g of coffee, 300 ml of milk and 2 cups.
    EXPECT_EQ(day.items[0], (CoffeeUsageItem{"Latte", 2, 240, 36, 300, 2}));
}

TEST(CoffeeSale, AShortBranchRefusesTheWholeSale) {
    CoffeeSaleRig f;
    f.twoBranches("B");
    f.repo.saveIngredient(CoffeeIngredient{.id = "beans", .name = "Beans", .unit = "g"},
                          {{{"branch_id", "A"}, {"quantity", 1000}}, {{"branch_id", "B"}, {"quantity", 30}}});
    // No unit is given on the recipe line, so the 18 is taken in the ingredient's own unit, grams.
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18}}, "latte");
    EXPECT_THROW(f.sellLattes("s1", 2), AppError);  // 36 g wanted, B holds 30 (A's 1000 do not count)
    // The refusal is all or nothing: no sale is left without its deduction and no usage log or
    // stock movement without a sale. The branch balance and the total of 1000 + 30 both stay as
    // they were.
    EXPECT_EQ(f.count("transactions"), 0);
    EXPECT_EQ(f.count("coffee_usage_logs"), 0);
    EXPECT_EQ(f.count("coffee_stock_movements"), 0);
    EXPECT_DOUBLE_EQ(f.balance("B", "beans"), 30);
    EXPECT_DOUBLE_EQ(f.storedStock("beans"), 1030);
}

// What the owner records in the ingredient dialog ("grams", "liter", "kg")
// is what the usage figures add up: by the unit's kind, in grams,
// millilitres and pieces.
TEST(CoffeeSale, UsageFiguresAddUpByTheKindOfTheIngredientsUnit) {
    // Units as they might be typed, the quantity per latte in that unit, and the figures expected
    // in the usage log. In the last row milk is measured in cups of 240 ml: 0.625 x 240 = 150 ml a
    // latte, so 450 ml for three.
    struct Case {
        const char* beansUnit;
        double beansPerCup;
        const char* milkUnit;
        double milkPerCup;
        const char* cupUnit;
        double grams, ml, cups;  // the logged figures of three lattes
    } cases[] = {
        {"grams", 18, "ml", 150, "pcs", 54, 450, 3},
        {"g", 18, "liter", 0.15, "pieces", 54, 450, 3},
        {"kg", 0.018, "Liters", 0.15, "pc", 54, 450, 3},
        {"Grams ", 18, "cup", 0.625, "straw", 54, 450, 0},  // a straw is no cup
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beansUnit);
        // A new rig for each case starts with an empty usage log, so the sums below cover just the
        // one sale.
        CoffeeSaleRig f;
        f.ingredient("beans", "Beans", c.beansUnit, 2000);
        f.ingredient("milk", "Milk", c.milkUnit, 5000);
        f.ingredient("cups", "Cup", c.cupUnit, 100);
        // The recipe lines carry no unit and so follow the ingredient's unit. Beans at 0.018 in kg
        // and at 18 in grams must both end up as 54 g for three lattes.
        f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = c.beansPerCup},
                           CoffeeRecipeItem{.ingredientId = "milk", .quantityPerUnit = c.milkPerCup},
                           CoffeeRecipeItem{.ingredientId = "cups", .quantityPerUnit = 1}},
                          "latte");
        f.sellLattes("s1", 3);

        // A column name cannot be bound as an SQL parameter, so it is placed into the text. The
        // callers pass fixed names.
        const auto sum = [&](const char* column) {
            return f.db()
                .rawQuery(QStringLiteral("SELECT SUM(%1) AS s FROM coffee_usage_logs").arg(QLatin1String(column)))
                .value(0)
                .value("s")
                .toDouble();
        };
        // Compared with a small tolerance because values such as 0.018 and 0.15 have no exact
        // binary form, and the conversion and the sum may carry the rounding along.
        EXPECT_NEAR(sum("coffee_grams"), c.grams, 1e-9);
        EXPECT_NEAR(sum("milk_ml"), c.ml, 1e-9);
        EXPECT_NEAR(sum("cups"), c.cups, 1e-9);

        const CoffeeUsageReport day = f.repo.getReport(QDateTime(QDate(2025, 3, 4), QTime(0, 0)),
                                                       QDateTime(QDate(2025, 3, 4), QTime(23, 59, 59, 999)));
        ASSERT_EQ(day.items.size(), 1);
        EXPECT_NEAR(day.items[0].coffeeGrams, c.grams, 1e-9);
        EXPECT_NEAR(day.items[0].milkMl, c.ml, 1e-9);
        EXPECT_NEAR(day.items[0].cups, c.cups, 1e-9);
        // The single sale gives one day of usage, whose figures must agree with the log and with
        // the per-product line above.
        ASSERT_EQ(day.dailyUsage.size(), 1);
        EXPECT_NEAR(day.dailyUsage[0].coffeeGrams, c.grams, 1e-9);
        EXPECT_NEAR(day.dailyUsage[0].milkMl, c.ml, 1e-9);
    }
}
