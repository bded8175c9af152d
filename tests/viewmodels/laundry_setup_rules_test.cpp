/*
 * Pins down the rules behind the laundry set-up forms as plain functions: values go in, and a
 * text, a list or a decision comes out, with no database involved. A form holds numbers as typed
 * text. It is built from a record or from nothing, changed by addEntry and chooseSupply, and ends
 * in checkSupply or checkService, which answer ignore, refuse with a message, or save with the
 * record to store. pricingPreview reads the same form but accepts text that those checks refuse.
 * The tests share no state, and the tables of cases print their input when one fails.
 */
#include <gtest/gtest.h>

#include "repositories/laundry_repository.h"
#include "viewmodels/laundry_setup_rules.h"

using namespace qpos;
using namespace qpos::laundry_setup;

namespace {

// Fields that are not passed stay zero, which matters for cost: a supply built without one counts
// as having no cost per unit.
LaundrySupply supply(const QString& id, const QString& name, const QString& unit, double cost = 0, double stock = 0,
                     double low = 0) {
    LaundrySupply s;
    s.id = id;
    s.name = name;
    s.unit = unit;
    s.costPerUnit = cost;
    s.stockQty = stock;
    s.lowStockLevel = low;
    return s;
}

// Price, pricing type and turnaround keep the defaults of LaundryService, and the first subtitle
// in ServiceRowsAndEntries relies on them.
LaundryService service(const QString& id, const QString& name) {
    LaundryService s;
    s.id = id;
    s.name = name;
    return s;
}

}  // namespace

TEST(LaundrySetupRules, SupplyRows) {
    struct Case {
        double stock, low;
        bool wantLow;
    };
    // The alert level itself already counts as low: 25 against 25 is low, 26 is not. A supply with
    // no stock and an alert level of 0 is therefore low as well.
    for (const Case& c : {Case{25, 25, true}, Case{26, 25, false}, Case{0, 0, true}, Case{-1, 0, true}})
        EXPECT_EQ(isLowStock(supply("a", "Bag", "pcs", 0, c.stock, c.low)), c.wantLow) << c.stock << " " << c.low;
    // The alert level drops needless decimals (1000) while the cost always shows two (2.50).
    EXPECT_EQ(supplySubtitle(supply("a", "Fabcon", "ml", 2.5, 0, 1000)), "Alert 1000 ml | Cost PHP 2.50/ml");
    EXPECT_EQ(supplyStockText(supply("a", "Fabcon", "ml", 0, 12.5)), "12.5 ml");
    // A unit from the standard list returns that list as it is. The comparison minds case, so a
    // stored "ml" is not taken for "mL": it is put in front and makes the list one longer, which
    // keeps the unit of an older record selectable.
    EXPECT_EQ(unitChoices("mL"), supplyUnits());
    EXPECT_EQ(unitChoices("ml").first(), "ml");
    EXPECT_EQ(unitChoices("ml").size(), supplyUnits().size() + 1);
    EXPECT_EQ(supplyUnits().first(), "mL");
    EXPECT_EQ(supplyFormFor(std::nullopt).unit, "mL");
    // A stored number enters the form with two decimals, so 3 becomes "3.00".
    EXPECT_EQ(supplyFormFor(supply("a", "Fabcon", "ml", 0, 3)).stock, "3.00");
}

TEST(LaundrySetupRules, SupplySaves) {
    // Both records are the rivals for the duplicate check; "a" also plays the supply being edited
    // in the case "its own name".
    const QList<LaundrySupply> active{supply("a", "Fabcon", "mL"), supply("b", "Bag", "pcs")};
    struct Case {
        const char* what;
        std::optional<LaundrySupply> edited;
        SupplyForm form;
        Outcome want;
        QString message;
    };
    // A blank name is ignored without a message. A duplicate needs both name and unit to match,
    // with case and outer blanks set aside: " fabcon" in "ml" meets "Fabcon" in "mL", but "Fabcon"
    // in "L" is a new supply. The edited record is not compared with itself, or saving without a
    // rename would be refused. A negative amount gets the same message as one that cannot be read.
    const Case cases[] = {
        {"blank name", std::nullopt, {.name = "  "}, Outcome::ignore, {}},
        {"same name and unit",
         std::nullopt,
         {.name = " fabcon", .unit = "ml"},
         Outcome::refuse,
         LaundryRepository::kDuplicateSupply},
        {"another unit", std::nullopt, {.name = "Fabcon", .unit = "L"}, Outcome::save, {}},
        {"its own name", active.first(), {.name = "Fabcon", .unit = "mL"}, Outcome::save, {}},
        {"unreadable stock",
         std::nullopt,
         {.name = "Soap", .stock = "12abc"},
         Outcome::refuse,
         "Current Stock must be a valid number."},
        {"unreadable alert",
         std::nullopt,
         {.name = "Soap", .lowStock = "-1"},
         Outcome::refuse,
         "Low Stock Alert must be a valid number."},
        {"unreadable cost",
         std::nullopt,
         {.name = "Soap", .cost = ""},
         Outcome::refuse,
         "Cost per Unit must be a valid number."},
    };
    for (const Case& c : cases) {
        const SupplyCheck check = checkSupply(c.form, c.edited, active);
        EXPECT_EQ(check.outcome, c.want) << c.what;
        EXPECT_EQ(check.message, c.message) << c.what;
    }
    // Typed numbers may hold thousands separators: "1,250.5" is saved as 1250.5. The name is
    // stored trimmed, and the id stays empty because nothing was being edited.
    const SupplyCheck saved = checkSupply(
        {.name = " Soap ", .unit = "mL", .stock = "1,250.5", .lowStock = "10", .cost = "0.25"}, std::nullopt, active);
    EXPECT_EQ(saved.record.id, "");
    EXPECT_EQ(saved.record.name, "Soap");
    EXPECT_EQ(saved.record.stockQty, 1250.5);
    EXPECT_EQ(saved.record.costPerUnit, 0.25);
    EXPECT_TRUE(saved.record.isActive);
    EXPECT_FALSE(showsCostWarning({.cost = "0.25"}));
    // The warning covers a cost that cannot be read as well as a zero, although checkSupply
    // refuses the empty text and would save the zero.
    for (const char* cost : {"0", "0.00", "abc", ""}) EXPECT_TRUE(showsCostWarning({.cost = cost})) << cost;
}

TEST(LaundrySetupRules, StockQuantities) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // A stock movement needs an amount above zero, so "0" and "-2" give no value, just like text
    // that is not a number. Outer blanks and the thousands separator are accepted: "1,000" gives
    // 1000.
    for (const Case& c : {Case{"", std::nullopt}, Case{"0", std::nullopt}, Case{"0.00", std::nullopt},
                          Case{"-2", std::nullopt}, Case{"abc", std::nullopt}, Case{" 2.5 ", 2.5}, Case{"1,000", 1000}})
        EXPECT_EQ(stockQuantity(c.text), c.want) << c.text;
    EXPECT_EQ(stockModes().first().value, "stock_in");
    EXPECT_EQ(stockModes().last().label, "Stock Out / Waste");
}

TEST(LaundrySetupRules, ServiceRowsAndEntries) {
    // No pricing type or turnaround is set yet, so the "Per Kilo" and "24h" expected below are the
    // defaults of the record.
    LaundryService s = service("s1", "Wash & Dry");
    s.price = 120;
    s.billingMode = "round_up_weight";
    EXPECT_EQ(serviceSubtitle(s), "Per Kilo | Fixed / Round Up | PHP 120.00 | 24h");
    s.pricingType = "fixed";
    s.turnaroundHours = 1.5;
    EXPECT_EQ(serviceSubtitle(s), "Fixed | Fixed / Round Up | PHP 120.00 | 1.5h");

    const QList<LaundrySupply> active{supply("a", "Bag", "pcs", 2), supply("b", "Detergent", "ml", 0.5)};
    ServiceForm form;
    form.pricingType = "fixed";
    // Without an active supply there is nothing an entry could point to, so addEntry returns false
    // and must leave the form untouched.
    EXPECT_FALSE(addEntry(form, {}));
    EXPECT_TRUE(form.entries.isEmpty());
    // Each call takes the first active supply the form does not use yet: "a", then "b". The third
    // finds none left and starts again at "a", so a supply may appear twice.
    ASSERT_TRUE(addEntry(form, active));
    ASSERT_TRUE(addEntry(form, active));
    ASSERT_TRUE(addEntry(form, active));
    EXPECT_EQ(form.entries.at(0).supplyId, "a");
    EXPECT_EQ(form.entries.at(1).supplyId, "b");
    EXPECT_EQ(form.entries.at(2).supplyId, "a");  // all in use: the first
    EXPECT_EQ(form.entries.at(0).usageBasis, "per_order");
    EXPECT_EQ(form.entries.at(0).stage, "washing");
    EXPECT_EQ(form.entries.at(0).quantity, "1.00");
    // The usage basis of a new entry follows the pricing type at the moment it is added: "fixed"
    // gave per_order above, "per_piece" gives per_piece here.
    form.pricingType = "per_piece";
    addEntry(form, active);
    EXPECT_EQ(form.entries.last().usageBasis, "per_piece");

    // The amount added is quantity times cost per unit: 12 × 0.50 = 6.00. The basis and the stage
    // are shown as words, so "ready" reads "Ready for Pickup".
    RecipeEntry e{.supplyId = "b", .quantity = "12", .usageBasis = "per_kilo", .stage = "ready"};
    EXPECT_EQ(entryCostLine(e, active),
              "Cost: PHP 0.50 / ml \u2022 Adds PHP 6.00 per kilo \u2022 Deduct at Ready for Pickup");
    EXPECT_EQ(entryCostWarning(e, active), std::nullopt);
    // The same supply id with a cost of 0: the entry itself is unchanged, and only the supply list
    // decides whether the warning appears.
    const QList<LaundrySupply> free{supply("b", "Detergent", "ml", 0)};
    EXPECT_EQ(entryCostWarning(e, free),
              "Detergent has no cost per unit. Set its cost so it is included in laundry pricing.");
}

// A recipe may name a supply that is no longer active. The entry is kept and flagged instead of
// dropped, so the user notices it and must pick a replacement before saving.
TEST(LaundrySetupRules, AnEntryOfAnInactiveSupplyIsChosenAgain) {
    LaundryRecipeItem gone;
    gone.supplyId = "old";
    gone.quantityPerUnit = 3;
    gone.usageBasis = "per_order";
    gone.stage = "ready";
    const QList<LaundrySupply> active{supply("a", "Bag", "pcs", 2)};
    ServiceForm form = serviceFormFor(service("s1", "Wash"), {gone}, active);
    ASSERT_EQ(form.entries.size(), 1);
    EXPECT_EQ(form.entries.first().supplyId, "old");
    EXPECT_TRUE(form.entries.first().unavailable);
    EXPECT_EQ(form.entries.first().quantity, "3.00");
    // With no active supply behind the entry there is no cost to show, so the line is empty and
    // the preview reports a missing cost.
    EXPECT_EQ(entryCostLine(form.entries.first(), active), "");
    EXPECT_TRUE(pricingPreview(form, active).missingCost);
    const ServiceCheck refused = checkService(form, service("s1", "Wash"), {});
    EXPECT_EQ(refused.outcome, Outcome::refuse);
    EXPECT_EQ(refused.message, kChooseSupplyAgain);
    // An id that is not among the active supplies must not clear the flag, or the service could be
    // saved with a supply that is out of use.
    chooseSupply(form.entries.first(), "nope", active);
    EXPECT_TRUE(form.entries.first().unavailable);
    chooseSupply(form.entries.first(), "a", active);
    EXPECT_FALSE(form.entries.first().unavailable);
    // Choosing another supply replaces only the supply; the basis and stage of the old recipe line
    // survive into the saved one.
    const ServiceCheck saved = checkService(form, service("s1", "Wash"), {});
    ASSERT_EQ(saved.outcome, Outcome::save);
    ASSERT_EQ(saved.recipe.size(), 1);
    EXPECT_EQ(saved.recipe.first().supplyId, "a");
    EXPECT_EQ(saved.recipe.first().usageBasis, "per_order");
    EXPECT_EQ(saved.recipe.first().stage, "ready");
}

TEST(LaundrySetupRules, PricingPreview) {
    const QList<LaundrySupply> active{supply("a", "Bag", "pcs", 2), supply("b", "Detergent", "ml", 0.35),
                                      supply("z", "Tag", "pcs", 0)};
    struct Case {
        const char* what;
        ServiceForm form;
        QString title;
        QStringList lines;
        bool missing;
    };
    // One bag at 2 plus 12 ml at 0.35 is 2 + 4.20 = 6.20, which with the rate of 70 makes the
    // total of 76.20.
    const QList<RecipeEntry> priced{{.supplyId = "a", .quantity = "1"}, {.supplyId = "b", .quantity = "12"}};
    // An empty minimum charge shows the rate. Text that cannot be read falls back to a rate of 0
    // and a weight of 1 kg. The minimum charge is shown but does not raise the total, which stays
    // 0.00 beside a minimum of 45.00. The minimum and billing lines appear only when pricing is
    // per kilo.
    const Case cases[] = {
        {"per kilo",
         {.rate = "70", .minimumWeight = "3", .minimumCharge = "", .entries = priced},
         "Pricing Preview (per kilo)",
         {"Base Service Price=PHP 70.00", "Minimum Charge=PHP 70.00", "Billing=Actual / Range from 3 kg",
          "Included Supply Cost=PHP 6.20", "Computed Service Total Preview=PHP 76.20"},
         false},
        {"round up, unreadable fields",
         {.rate = "abc", .minimumWeight = "x", .minimumCharge = "45", .billingMode = "round_up_weight"},
         "Pricing Preview (per kilo)",
         {"Base Service Price=PHP 0.00", "Minimum Charge=PHP 45.00", "Billing=Fixed / Round Up from 1 kg",
          "Included Supply Cost=PHP 0.00", "Computed Service Total Preview=PHP 0.00"},
         false},
        {"fixed",
         {.pricingType = "fixed", .rate = "250", .entries = {{.supplyId = "a", .quantity = "2"}}},
         "Pricing Preview (per order)",
         {"Base Service Price=PHP 250.00", "Included Supply Cost=PHP 4.00",
          "Computed Service Total Preview=PHP 254.00"},
         false},
        {"a supply without cost",
         {.pricingType = "per_piece", .rate = "30", .entries = {{.supplyId = "z", .quantity = "5"}}},
         "Pricing Preview (per piece)",
         {"Base Service Price=PHP 30.00", "Included Supply Cost=PHP 0.00", "Computed Service Total Preview=PHP 30.00"},
         true},
    };
    for (const Case& c : cases) {
        const PricingPreview p = pricingPreview(c.form, active);
        EXPECT_EQ(p.title, c.title) << c.what;
        QStringList lines;
        // Each line is flattened to "label=value" so that one list comparison checks wording,
        // amounts and order together.
        for (const PreviewLine& l : p.lines) lines << l.label + "=" + l.value;
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(p.missingCost, c.missing) << c.what;
    }
}

TEST(LaundrySetupRules, ServiceSaves) {
    const QList<LaundryService> active{service("s1", "Wash & Dry"), service("s2", "Fold")};
    struct Case {
        const char* what;
        std::optional<LaundryService> edited;
        ServiceForm form;
        Outcome want;
        QString message;
    };
    // Names of services are compared without case or outer blanks, and there is no unit to tell
    // two apart. The optional minimum charge may be empty but not unreadable, whereas an empty
    // rate is refused.
    const Case cases[] = {
        {"blank name", std::nullopt, {.name = " "}, Outcome::ignore, {}},
        {"case and blanks",
         std::nullopt,
         {.name = "  wash & DRY "},
         Outcome::refuse,
         LaundryRepository::kDuplicateService},
        {"its own name", active.first(), {.name = "wash & dry"}, Outcome::save, {}},
        {"empty rate",
         std::nullopt,
         {.name = "Iron", .rate = ""},
         Outcome::refuse,
         "Default Rate must be a valid number."},
        {"unreadable turnaround",
         std::nullopt,
         {.name = "Iron", .turnaround = "a day"},
         Outcome::refuse,
         "Default Turnaround Hours must be a valid number."},
        {"unreadable minimum weight",
         std::nullopt,
         {.name = "Iron", .minimumWeight = "1kg"},
         Outcome::refuse,
         "Minimum Billable Weight must be a valid number."},
        {"unreadable minimum charge",
         std::nullopt,
         {.name = "Iron", .minimumCharge = "--"},
         Outcome::refuse,
         "Minimum Charge must be a valid number."},
    };
    for (const Case& c : cases) {
        const ServiceCheck check = checkService(c.form, c.edited, active);
        EXPECT_EQ(check.outcome, c.want) << c.what;
        EXPECT_EQ(check.message, c.message) << c.what;
    }

    ServiceForm form{.name = " Iron ",
                     .pricingType = "per_piece",
                     .rate = "80",
                     .turnaround = "48",
                     .minimumWeight = "2",
                     .minimumCharge = "",
                     .billingMode = "round_up_weight"};
    // Four of these five entries are dropped without a message: zero, negative and unreadable
    // quantities, and a blank supply id. Only "d" reaches the saved recipe.
    form.entries = {{.supplyId = "a", .quantity = "0"},
                    {.supplyId = "b", .quantity = "-1"},
                    {.supplyId = "c", .quantity = "abc"},
                    {.supplyId = " ", .quantity = "2"},
                    {.supplyId = "d", .quantity = "1.5", .usageBasis = "per_piece", .stage = "ready"}};
    const ServiceCheck added = checkService(form, std::nullopt, active);
    ASSERT_EQ(added.outcome, Outcome::save);
    EXPECT_EQ(added.service.id, "");
    EXPECT_EQ(added.service.name, "Iron");
    EXPECT_EQ(added.service.minimumCharge, 80);  // empty: the rate
    EXPECT_EQ(added.service.minimumBillableWeight, 2);
    EXPECT_EQ(added.service.billingMode, "round_up_weight");  // kept while hidden
    // The form has no field for the per-kilo and per-order figures, so a new service gets fixed
    // starting values for them.
    EXPECT_EQ(added.service.detergentMlPerKg, 0);
    EXPECT_EQ(added.service.plasticPcsPerOrder, 1);
    ASSERT_EQ(added.recipe.size(), 1);
    EXPECT_EQ(added.recipe.first().supplyId, "d");
    EXPECT_EQ(added.recipe.first().quantityPerUnit, 1.5);

    // When a service is edited, those figures must come from the old record. Building the saved
    // service from the form alone would reset 12, 5 and 2 without the user seeing it.
    LaundryService old = service("s1", "Wash & Dry");
    old.detergentMlPerKg = 12;
    old.fabconMlPerKg = 5;
    old.plasticPcsPerOrder = 2;
    const ServiceCheck edited = checkService(serviceFormFor(old, {}, {}), old, active);
    ASSERT_EQ(edited.outcome, Outcome::save);
    EXPECT_EQ(edited.service.id, "s1");
    EXPECT_EQ(edited.service.detergentMlPerKg, 12);
    EXPECT_EQ(edited.service.fabconMlPerKg, 5);
    EXPECT_EQ(edited.service.plasticPcsPerOrder, 2);
    EXPECT_TRUE(edited.recipe.isEmpty());

    // The flag tells whether the service was only marked inactive, which is what deleteService in
    // the view model answers.
    EXPECT_EQ(deleteServiceDone(true), "Service marked inactive.");
    EXPECT_EQ(deleteServiceDone(false), "Service deleted.");
}

TEST(LaundrySetupRules, TheResetWantsThePhraseAndAChoice) {
    struct Case {
        const char* text;
        bool services, supplies, busy, want;
    };
    // Outer blanks and case do not matter in the phrase, but a doubled blank inside it does. One
    // chosen list is enough, none is not, and a reset that is already running blocks a second one.
    const Case cases[] = {
        {" reset laundry setup ", true, true, false, true}, {"RESET LAUNDRY SETUP", false, true, false, true},
        {"RESET LAUNDRY SETUP", true, false, false, true},  {"RESET LAUNDRY SETUP", false, false, false, false},
        {"RESET LAUNDRY", true, true, false, false},        {"RESET  LAUNDRY SETUP", true, true, false, false},
        {"RESET LAUNDRY SETUP", true, true, true, false},   {"", true, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            canReset(
                {.clearServices = c.services, .clearSupplies = c.supplies, .confirmation = c.text, .busy = c.busy}),
            c.want)
            << c.text << c.services << c.supplies << c.busy;
}
