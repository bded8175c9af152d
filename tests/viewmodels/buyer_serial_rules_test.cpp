/*
 * Checks two sets of free rule functions with plain values: which cart lines need serial numbers
 * and which entries or stock units may still be taken, then which buyer details a sale must carry,
 * how customers are found and matched, and when one is saved. Two helpers build a cart line and a
 * customer, so each test varies just the fields its rule reads. The serial checks share a record
 * of what is already used, and its content decides later refusals and offers.
 */
#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "viewmodels/buyer_details_rules.h"
#include "viewmodels/serial_capture_rules.h"

using namespace qpos;

namespace {

// Both serial flags default to true, so a test has to switch one off to get an untracked line. The
// unit price of 1200 and the cost of 800 differ on purpose for the check of the sold input, where
// a mix-up of the two would show.
CartItem line(const QString& name, double qty, bool serial = true, bool required = true) {
    CartItem item;
    item.product.id = QStringLiteral("p-") + name;
    item.product.name = name;
    item.product.isSerializedItem = serial;
    item.product.serialNumberRequired = required;
    item.product.modelNumber = "M-1";
    item.product.costPrice = 800;
    item.product.defaultWarrantyDays = 365;
    item.product.warrantyType = "store";
    item.quantity = qty;
    item.unitPrice = 1200;
    return item;
}

Customer customer(const QString& name, const QString& mobile, const QString& tin, const QString& business = {}) {
    Customer c;
    c.id = QStringLiteral("c-") + name;
    c.name = name;
    c.mobileNumber = mobile;
    c.tin = tin;
    c.businessName = business;
    return c;
}

}  // namespace

TEST(SerialCaptureRules, WholeUnitsPerTrackedLine) {
    // 2.00005 still counts as 2 units, so a quantity a hair off a whole number is accepted. The
    // Cable quantity of 1.5 causes no refusal because that line is not tracked.
    const auto plan = serial_capture::planFor({line("Phone", 2.00005), line("Cable", 1.5, false), line("TV", 1)});
    ASSERT_TRUE(plan.refusal.isEmpty());
    ASSERT_EQ(plan.lines.size(), 2);
    EXPECT_EQ(plan.lines[0].cartIndex, 0);
    EXPECT_EQ(plan.lines[0].count, 2);
    // The index is the position in the cart, not in the plan: the untracked Cable at position 1 is
    // skipped, so the TV keeps 2.
    EXPECT_EQ(plan.lines[1].cartIndex, 2);
    EXPECT_TRUE(serial_capture::planFor({line("Radio", 3, true, false)}).lines.isEmpty()) << "both flags needed";
    // Zero is refused although it is whole, and 0.4 is not rounded down to nothing. The TV line
    // before the bad one is fine by itself, yet one refusal leaves the whole plan empty.
    for (double qty : {2.5, 0.4, 0.0}) {
        const auto refused = serial_capture::planFor({line("TV", 1), line("Phone", qty)});
        EXPECT_EQ(refused.refusal, "Phone needs a whole-number quantity for serial tracking.") << qty;
        EXPECT_TRUE(refused.lines.isEmpty());
    }
}

TEST(SerialCaptureRules, EntriesAndOfferedUnits) {
    serial_capture::Used used;
    EXPECT_EQ(serial_capture::entryRefusal("  ", "", used), serial_capture::kEnterSerial);
    EXPECT_EQ(serial_capture::entryRefusal("", "3566", used), std::nullopt) << "an IMEI alone will do";
    used.add(" SN-1 ", "3566");
    // Each pair collides through one field alone. The first two match the used serial once case
    // and outer spaces are ignored; the last has a new serial but repeats the IMEI.
    const std::pair<const char*, const char*> taken[] = {{"sn-1", ""}, {"  Sn-1", "999"}, {"SN-2", " 3566 "}};
    for (const auto& [serial, imei] : taken)
        EXPECT_EQ(serial_capture::entryRefusal(serial, imei, used), serial_capture::kAlreadySelected) << serial;
    // The same serial without the repeated IMEI passes, so the refusal of the last pair came from
    // its IMEI.
    EXPECT_EQ(serial_capture::entryRefusal("SN-2", "", used), std::nullopt);

    const QList<ElectronicsSerialItem> stock = {{.id = "u1", .serialNumber = "SN-1", .imeiNumber = ""},
                                                {.id = "u2", .serialNumber = "", .imeiNumber = "IMEI-9"},
                                                {.id = "u3", .serialNumber = "SN-3", .imeiNumber = ""}};
    // Of the three units, u1 drops out because SN-1 is used, which leaves u2 and u3 in stock
    // order.
    const auto offered = serial_capture::offeredUnits(stock, used);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].id, "u2") << "units without a serial are always offered";
    EXPECT_EQ(serial_capture::unitLabel(offered[0]), "IMEI-9");
    EXPECT_EQ(serial_capture::dialogTitle(1, 1), "Serial / IMEI Required");
    EXPECT_EQ(serial_capture::dialogTitle(2, 3), "Serial / IMEI 2 of 3");

    // Typed values are trimmed but keep their case. The selling price comes from the cart line,
    // while cost and warranty days come from its product.
    const auto sold = serial_capture::soldInputFor(line("Phone", 1), "", " sn-7 ", " 123 ");
    EXPECT_EQ(sold.serialNumber, "sn-7");
    EXPECT_EQ(sold.imeiNumber, "123");
    EXPECT_EQ(sold.serialItemId, "");
    EXPECT_DOUBLE_EQ(sold.sellingPrice, 1200);
    EXPECT_DOUBLE_EQ(sold.cost, 800);
    EXPECT_EQ(sold.warrantyDays, 365);
}

TEST(BuyerDetailsRules, ValidationFollowsTheStore) {
    StoreSettings s;
    s.customerInvoiceRequireName = s.customerInvoiceRequireTin = s.customerInvoiceRequireAddress = true;
    struct Case {
        buyer_details::Buyer buyer;
        std::optional<QString> error;
    };
    // Each case fills in one more field, which pins the order of the checks: name, then TIN, then
    // address, with one message at a time. An address of a single space counts as missing.
    const Case cases[] = {
        {{}, QStringLiteral("Customer name is required.")},
        {{.name = "Ana"}, QStringLiteral("Customer TIN is required.")},
        {{.name = "Ana", .tin = "123"}, QStringLiteral("Customer address is required.")},
        {{.name = "Ana", .tin = "123", .address = " "}, QStringLiteral("Customer address is required.")},
        {{.name = "Ana", .tin = "123", .address = "Cebu"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buyer_details::validationError(&s, c.buyer), c.error) << c.buyer.name.toStdString();
    EXPECT_EQ(buyer_details::sectionSubtitle(&s), "Required customer details must be completed.");
    s.customerInvoiceCheckoutEnabled = false;
    EXPECT_EQ(buyer_details::validationError(&s, {}), std::nullopt) << "section off: nothing required";
    EXPECT_FALSE(buyer_details::sectionShown(&s));
    // Without settings the section is still shown, and its subtitle calls the details optional.
    EXPECT_TRUE(buyer_details::sectionShown(nullptr));
    EXPECT_EQ(buyer_details::sectionSubtitle(nullptr), "Optional buyer details for the Sales Invoice.");
}

TEST(BuyerDetailsRules, SearchMatchAndSave) {
    const QList<Customer> all = {customer("Ana Cruz", "0917", "111", "Cruz Store"), customer("Ben", "0918", "")};
    EXPECT_TRUE(buyer_details::suggestions(all, "  ").isEmpty());
    EXPECT_EQ(buyer_details::suggestions(all, "CRUZ 0917").size(), 1) << "matches across name and mobile";
    // The word is found in the business name, whatever its case; the next search hits the start of
    // both mobile numbers.
    EXPECT_EQ(buyer_details::suggestions(all, "store").size(), 1);
    EXPECT_EQ(buyer_details::suggestions(all, "09").size(), 2);

    // Contact or TIN is enough to match, even under a different name, and the contact is trimmed
    // first.
    EXPECT_TRUE(buyer_details::sameBuyer(all[0], {.name = "x", .contact = " 0917 "}));
    EXPECT_TRUE(buyer_details::sameBuyer(all[0], {.name = "x", .tin = "111"}));
    EXPECT_FALSE(buyer_details::sameBuyer(all[1], {.name = "Ben"})) << "no contact nor TIN: never the same";
    // Ben has no TIN stored. Two empty TINs must not count as equal, or all buyers without one
    // would be taken for the same person.
    EXPECT_FALSE(buyer_details::sameBuyer(all[1], {.name = "Ben", .tin = ""}));

    StoreSettings s;
    EXPECT_FALSE(buyer_details::saveRequested(&s, {.name = "Ana"}));
    // Saving needs both the store's switch and a name that is not blank.
    s.customerInvoiceSaveToList = true;
    EXPECT_FALSE(buyer_details::saveRequested(&s, {.name = "  "}));
    EXPECT_TRUE(buyer_details::saveRequested(&s, {.name = "Ana"}));

    const Customer fresh =
        buyer_details::newCustomerFor({.name = " Ana ", .contact = " 0917 "}, "2026-12-15T10:00:00.000");
    EXPECT_EQ(fresh.name, "Ana");
    EXPECT_EQ(fresh.mobileNumber, "0917");
    EXPECT_EQ(fresh.notes, QStringLiteral("Saved during checkout"));
    EXPECT_EQ(fresh.defaultDueDays, 30);
    EXPECT_TRUE(fresh.id.isEmpty());
    const auto back = buyer_details::fromCustomer(all[0]);
    EXPECT_EQ(back.contact, "0917");
    EXPECT_EQ(back.businessName, "Cruz Store");
}
