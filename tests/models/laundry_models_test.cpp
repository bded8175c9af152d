/*
 * Tests the laundry records and the price computation built on them. Records are read from rows
 * with defaults; the computation then takes a service, a recipe, supplies and add-ons and returns
 * the billable quantity, supply costs and total. Order columns throw on a value of the wrong type,
 * while add-on JSON is lenient and drops members it cannot use. A recipe's usage basis links the
 * two halves, as it decides how much supply an order consumes.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "models/laundry_computation.h"
#include "models/laundry_models.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

QVariantMap orderRow(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap row;
    for (const auto& [k, v] : values) row.insert(QString::fromLatin1(k), v);
    return row;
}

}  // namespace

TEST(LaundryModels, OrderReadsItsDefaults) {
    const LaundryOrder bare = LaundryOrder::fromMap({});
    EXPECT_EQ(bare.quantityType, "kilo");
    EXPECT_EQ(bare.status, "received");
    EXPECT_EQ(bare.paymentStatus, "unpaid");
    EXPECT_EQ(bare.paymentMethod, "Cash");
    EXPECT_EQ(bare.quantity, 0);
    EXPECT_FALSE(bare.pickupAt.has_value());
    EXPECT_FALSE(bare.isCompleted());
    EXPECT_FALSE(bare.isCancelled());
    // kilos is a fallback for quantity: alone it gives 3.5, and with both present quantity wins
    // with 2.
    EXPECT_EQ(LaundryOrder::fromMap(orderRow({{"kilos", 3.5}})).quantity, 3.5);
    EXPECT_EQ(LaundryOrder::fromMap(orderRow({{"kilos", 3.5}, {"quantity", 2}})).quantity, 2);
    EXPECT_TRUE(LaundryOrder::fromMap(orderRow({{"status", "claimed"}})).isCompleted());
    EXPECT_TRUE(LaundryOrder::fromMap(orderRow({{"washing_supplies_deducted", 2}})).washingSuppliesDeducted);
}

TEST(LaundryModels, OrderRefusesValuesOfTheWrongKind) {
    // Each row has a single entry, so firstKey names the column at fault. Number text is refused
    // here: "3" throws, although the number 3.5 is accepted for the same column.
    for (const QVariantMap& row : {orderRow({{"customer_name", 12}}), orderRow({{"kilos", "3"}}),
                                   orderRow({{"keep_on_board", "yes"}}), orderRow({{"pickup_at", 5}})})
        EXPECT_THROW(LaundryOrder::fromMap(row), AppError) << row.firstKey().toStdString();
}

TEST(LaundryModels, OrderKeepsEveryColumnThroughItsMap) {
    LaundryOrder o;
    o.id = "o1";
    o.orderNumber = "L-1";
    o.addOns = {{.name = "Hanger", .price = 20, .supplyId = "s-h", .quantity = 3, .unit = "pcs"}};
    o.pickupAt = "2025-01-07T10:00:00.000";
    o.keepOnBoard = true;
    const QVariantMap map = o.toMap();
    EXPECT_EQ(map.size(), 32);
    EXPECT_TRUE(map.value("sales_transaction_id").isNull());
    EXPECT_EQ(map.value("keep_on_board"), 1);
    EXPECT_EQ(LaundryOrder::fromMap(map), o);
    // A change keeps what it does not name and cannot clear.
    const LaundryOrder moved = o.copyWith({.status = QStringLiteral("washing"), .completedAt = std::nullopt});
    EXPECT_EQ(moved.status, "washing");
    EXPECT_EQ(moved.pickupAt, o.pickupAt);
}

TEST(LaundryModels, AddOnsDecodeLeniently) {
    struct Case {
        const char* text;
        int count;
    };
    // The text must be an array, and its members objects with a name that is not blank. A bad
    // member is dropped alone, so Tag survives next to the 4.
    const Case cases[] = {{"not json", 0},
                          {"{\"name\":\"x\"}", 0},
                          {"[1, 2]", 0},
                          {"[{\"name\":\" \"}]", 0},
                          {"[{\"name\":\"Tag\"}, 4]", 1}};
    for (const Case& c : cases) EXPECT_EQ(LaundryAddOn::decode(c.text).size(), c.count) << c.text;

    const auto list =
        LaundryAddOn::decode(R"([{"name":"A","price":"12.5"},{"name":"B","price":"lots","quantity":"2"}])");
    ASSERT_EQ(list.size(), 2);
    // Number text is parsed and an unreadable price becomes 0, but an absent quantity is 1, not 0.
    EXPECT_EQ(list[0].price, 12.5);
    EXPECT_EQ(list[0].quantity, 1);
    EXPECT_EQ(list[1].price, 0);
    EXPECT_EQ(list[1].quantity, 2);

    LaundryOrder o;
    o.addOns = {{.name = "A", .price = 20, .quantity = 5}, {.name = "B", .price = 15, .quantity = 0.5}};
    // Prices are summed without the quantities: 20 + 15 = 35, not 20 * 5 + 15 * 0.5 = 107.5.
    EXPECT_EQ(o.addOnTotal(), 35);
    // Members in record order, and back again.
    EXPECT_EQ(LaundryAddOn::encode({{.name = "A", .price = 2, .supplyId = "s", .quantity = 1, .unit = "pcs"}}),
              R"([{"name":"A","price":2.0,"supply_id":"s","quantity":1.0,"unit":"pcs"}])");
    EXPECT_EQ(LaundryAddOn::decode(LaundryAddOn::encode(o.addOns)), o.addOns);
}

TEST(LaundryModels, RecipeBasisAndStage) {
    struct Case {
        QVariantMap row;
        const char* basis;
        const char* stage;
    };
    // variant_name can pack two values as basis|stage, and a part left blank falls back to
    // per_kilo or washing. In the last case the separate usage columns supply both values, and
    // Large is just a variant.
    const Case cases[] = {
        {{{"variant_name", ""}}, "per_kilo", "washing"},
        {{{"variant_name", "per_piece"}}, "per_piece", "washing"},
        {{{"variant_name", "per_order|ready"}}, "per_order", "ready"},
        {{{"variant_name", " | "}}, "per_kilo", "washing"},
        {{{"variant_name", "Large"}, {"usage_basis", "per_piece"}, {"usage_stage", "ready"}}, "per_piece", "ready"},
    };
    for (const Case& c : cases) {
        const LaundryRecipeItem item = LaundryRecipeItem::fromMap(c.row);
        EXPECT_EQ(item.usageBasis, c.basis) << c.row.value("variant_name").toString().toStdString();
        EXPECT_EQ(item.stage, c.stage) << c.row.value("variant_name").toString().toStdString();
    }
    LaundryRecipeItem item;
    item.usageBasis = "per_order";
    item.stage = "ready";
    item.variantName = " Large ";
    // The packed text takes the place of Large in toMap, so the variant is lost there.
    // toProductMap keeps the trimmed variant and gives the stage its own column, so the two
    // outputs are not interchangeable.
    EXPECT_EQ(item.toMap().value("variant_name"), "per_order|ready");
    EXPECT_EQ(item.toProductMap().value("variant_name"), "Large");
    EXPECT_EQ(item.toProductMap().value("usage_stage"), "ready");
}

TEST(LaundryModels, ProductVariantOfStoredTexts) {
    struct Case {
        const char* stored;
        const char* basis;
        const char* variant;
    };
    // With an empty basis the stored text may be packed, so the basis and stage are removed and
    // what follows them is the variant. With a basis given, the text is the variant as it stands,
    // even with a bar in it.
    const Case cases[] = {
        {"per_kilo|washing|Large", "", "Large"}, {"per_kilo|washing", "", ""}, {" Small ", "", "Small"}, {"", "", ""},
        {"Large", "per_kilo", "Large"},          {"a|b", "per_kilo", "a|b"}};
    for (const Case& c : cases)
        EXPECT_EQ(LaundryRecipeItem::productVariantOf(c.stored, c.basis), c.variant) << c.stored;
}

TEST(LaundryModels, ServiceSupplyAndSmsDefaults) {
    const LaundryService s = LaundryService::fromMap({{"id", "s1"}});
    EXPECT_EQ(s.plasticPcsPerOrder, 1);
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.toMap().size(), 12);
    EXPECT_EQ(LaundryService::fromMap(s.toMap()), s);
    const LaundrySupply supply = LaundrySupply::fromMap({{"name", "Fabcon"}});
    EXPECT_EQ(supply.unit, "pcs");
    EXPECT_EQ(supply.copyWith({.stockQty = 4}).stockQty, 4);

    EXPECT_TRUE(LaundrySmsSettings::fromMap({}).sendReady);
    EXPECT_EQ(LaundrySmsSettings::fromMap({}).completedAutoRemoveMinutes, 15);
    // A fraction of a minute is cut off, not rounded.
    EXPECT_EQ(LaundrySmsSettings::fromMap({{"completed_auto_remove_minutes", 20.7}}).completedAutoRemoveMinutes, 20);
    EXPECT_EQ(LaundrySmsSettings().toMap().value("id"), "default");
    EXPECT_EQ(LaundrySmsLog::fromMap({}).status, "failed");
    EXPECT_THROW(LaundrySmsLog::fromMap({{"order_no", 7}}), AppError);
}

// ---- computation ---------------------------------------------------------------

namespace {

// Leaves supplies, add-ons, fee and discount at their defaults, so a case depends on the service
// rules alone.
LaundryComputation priced(const QString& type, double quantity, double rate, double minimumWeight, double minimumCharge,
                          const QString& billing = QStringLiteral("actual_weight")) {
    LaundryComputationHelper::Input in;
    in.quantityType = type;
    in.quantity = quantity;
    in.rate = rate;
    in.service.minimumBillableWeight = minimumWeight;
    in.service.minimumCharge = minimumCharge;
    in.service.billingMode = billing;
    return LaundryComputationHelper::compute(in);
}

}  // namespace

TEST(LaundryComputation, ServiceTotals) {
    struct Case {
        const char* type;
        double quantity, rate, minimumWeight, minimumCharge;
        const char* billing;
        double billable, service;
    };
    // For kilos at or below the minimum weight, a minimum charge above 0 is the price itself: 2.5
    // bills as 3 but costs 120, not 150. Above it the rate applies, 3.1 * 50 = 155. A minimum
    // weight of 0 acts as 1, a fixed service bills one unit even for a quantity of 7, and
    // round_up_weight lifts 3.2 to 4.
    const Case cases[] = {
        {"kilo", 0.5, 50, 1, 0, "actual_weight", 1, 50},    {"kilo", 2.5, 50, 3, 120, "actual_weight", 3, 120},
        {"kilo", 3, 50, 3, 120, "actual_weight", 3, 120},   {"kilo", 3.1, 50, 3, 120, "actual_weight", 3.1, 155},
        {"kilo", 3, 50, 3, 100, "actual_weight", 3, 100},   {"kilo", 3.2, 50, 1, 0, "actual_weight", 3.2, 160},
        {"kilo", 3.2, 50, 1, 0, "round_up_weight", 4, 200}, {"piece", 1, 30, 1, 50, "actual_weight", 1, 50},
        {"piece", 2, 30, 1, 50, "actual_weight", 2, 60},    {"piece", 1, 30, 1, 0, "actual_weight", 1, 30},
        {"fixed", 7, 250, 1, 0, "actual_weight", 1, 250},   {"kilo", 0.5, 50, 0, 0, "actual_weight", 1, 50},
        {"kilo", -2, 50, 1, 0, "actual_weight", 1, 50},
    };
    for (const Case& c : cases) {
        const auto r = priced(c.type, c.quantity, c.rate, c.minimumWeight, c.minimumCharge, c.billing);
        EXPECT_DOUBLE_EQ(r.billableQuantity, c.billable) << c.type << " " << c.quantity;
        EXPECT_DOUBLE_EQ(r.serviceTotal, c.service) << c.type << " " << c.quantity;
    }
    // roundedKilos is filled in even when the actual weight is billed.
    EXPECT_EQ(priced("kilo", 3.2, 50, 1, 0).roundedKilos, 4);
    // A negative quantity is reported as 0, though the minimum of 1 is still billed.
    EXPECT_EQ(priced("kilo", -2, 50, 1, 0).quantity, 0);
}

TEST(LaundryComputation, SuppliesAddOnsFeeAndDiscount) {
    LaundryComputationHelper::Input in;
    in.quantityType = "kilo";
    in.quantity = 3.2;
    in.rate = 50;
    in.service.billingMode = "round_up_weight";  // service total 200
    in.supplies = {{.id = "det", .name = "Detergent", .unit = "ml", .costPerUnit = 0.5},
                   {.id = "free", .name = "Water", .unit = "l"}};
    LaundryRecipeItem kilo{.supplyId = "det", .quantityPerUnit = 30};
    LaundryRecipeItem once{.supplyId = "det", .quantityPerUnit = 30, .usageBasis = "per_order"};
    // No supply in the input has this id, so the line is skipped and three of the four remain.
    LaundryRecipeItem inactive{.supplyId = "gone", .quantityPerUnit = 30};
    LaundryRecipeItem costless{.supplyId = "free", .quantityPerUnit = 2};
    in.recipe = {kilo, once, inactive, costless};
    in.addOns = {{.name = "Hanger", .price = 20, .quantity = 4}, {.name = "Tag", .price = 15}};
    in.fee = 50;
    const auto r = LaundryComputationHelper::compute(in);
    ASSERT_EQ(r.supplies.size(), 3);
    // 3.2 kilos count as 4, so 4 * 30 = 120 ml at 0.5 cost 60. The per-order line uses 30 ml once
    // for 15, and the water line stays in the list at cost 0, which makes 75.
    EXPECT_EQ(r.supplies[0].multiplier, 4);
    EXPECT_DOUBLE_EQ(r.supplies[0].quantity, 120);
    EXPECT_DOUBLE_EQ(r.supplies[0].cost, 60);
    EXPECT_DOUBLE_EQ(r.supplies[1].quantity, 30);
    EXPECT_DOUBLE_EQ(r.supplies[1].cost, 15);
    EXPECT_DOUBLE_EQ(r.supplies[2].cost, 0);
    EXPECT_DOUBLE_EQ(r.supplyTotal, 75);
    EXPECT_DOUBLE_EQ(r.addOnTotal, 35);
    EXPECT_DOUBLE_EQ(r.total, 200 + 75 + 35 + 50);

    in.recipe = {kilo};
    in.discount = 400;  // 200 + 60 + 35 + 50 - 400
    // The sum of 345 less 400 would be -55, so the total stops at 0.
    EXPECT_EQ(LaundryComputationHelper::compute(in).total, 0);
}

TEST(LaundryComputation, SupplyDeductionQuantity) {
    // A started kilo counts in full, so 2.01 uses 3 * 30 = 90, while 0 kilos use nothing.
    // Per-piece use multiplies by the pieces, and per-order use stays at 2 even for a quantity of
    // 9.
    const LaundryRecipeItem kilo{.quantityPerUnit = 30};
    EXPECT_EQ(LaundryComputationHelper::supplyDeductionQuantity(kilo, 0), 0);
    EXPECT_EQ(LaundryComputationHelper::supplyDeductionQuantity(kilo, 2.01), 90);
    EXPECT_EQ(LaundryComputationHelper::supplyDeductionQuantity({.quantityPerUnit = 1, .usageBasis = "per_piece"}, 6),
              6);
    EXPECT_EQ(LaundryComputationHelper::supplyDeductionQuantity({.quantityPerUnit = 2, .usageBasis = "per_order"}, 9),
              2);
}
