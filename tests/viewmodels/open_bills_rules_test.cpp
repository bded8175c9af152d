/*
 * Checks the rules behind the open bills list and its payment dialog on plain values, with no
 * window or database. The bill() helper makes unpaid bills whose id equals their invoice number,
 * so a filter result can be compared by id alone. The payment test is one running story: each step
 * starts from the state the step before it left, so moving a line changes what later lines see.
 */
#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "viewmodels/open_bills_rules.h"

using namespace qpos;
using namespace qpos::open_bills;

namespace {

PosTransaction bill(const QString& invoice, const QString& notes, const QString& orderType,
                    std::optional<QString> customer, const QString& kitchen, double total = 250) {
    PosTransaction b;
    b.id = invoice;
    b.invoiceNumber = invoice;
    b.notes = notes;
    b.orderType = orderType;
    b.customerName = customer;
    b.status = "unpaid";
    b.kitchenStatus = kitchen;
    b.grandTotal = total;
    return b;
}

}  // namespace

TEST(OpenBillsRules, Labels) {
    EXPECT_EQ(tableLabel(bill("A", "Table: 12 | no onions", "dine_in", {}, "")), "Table 12");
    EXPECT_EQ(tableLabel(bill("A", "table:7", "dine_in", {}, "")), "Table 7");
    EXPECT_EQ(tableLabel(bill("A", "", "take_out", {}, "")), "Take-out");
    // A table note that is blank up to the bar names no table, so the label falls back to the
    // order type, as it does without a note. An unknown type is shown as written.
    EXPECT_EQ(tableLabel(bill("A", "Table:  |x", "delivery", {}, "")), "Delivery");
    EXPECT_EQ(tableLabel(bill("A", "", "drive_thru", {}, "")), "drive_thru");
    // A status of blanks counts as none, and letter case does not matter for a known one.
    EXPECT_EQ(kitchenStatusLabel(bill("A", "", "", {}, "  ")), "No KDS");
    EXPECT_EQ(kitchenStatusLabel(bill("A", "", "", {}, "READY")), "Ready");
    PosTransaction other = bill("A", "", "", {}, "new");
    other.status = "processing";
    EXPECT_EQ(statusLabel(other), "PROCESSING");
    EXPECT_EQ(customerLabel(other), "Walk-in");
    EXPECT_EQ(gridColumns(899), 1);
    EXPECT_EQ(gridColumns(900), 2);
    EXPECT_EQ(gridColumns(1280), 3);
}

TEST(OpenBillsRules, SearchAndStatusFilter) {
    const QList<PosTransaction> bills = {bill("SI-1", "Table: 12", "dine_in", {}, "ready"),
                                         bill("SI-2", "", "take_out", QStringLiteral("Maria"), "preparing"),
                                         bill("SI-3", "", "dine_in", QStringLiteral("Jose"), "completed")};
    struct Case {
        const char* search;
        const char* status;
        QStringList ids;
    };
    // Search and status must both hold: "si-" matches all three bills, and "Kitchen Completed"
    // then leaves SI-3. The search ignores case and also reads labels that are derived: "WALK-IN"
    // finds the bill without a customer name, "table 12" the one noted as "Table: 12".
    const Case cases[] = {
        {"", "All", {"SI-1", "SI-2", "SI-3"}},
        {"WALK-IN", "All", {"SI-1"}},
        {"table 12", "All", {"SI-1"}},
        {"preparing", "All", {"SI-2"}},
        {"", "Kitchen Ready", {"SI-1"}},
        {"jose", "Kitchen Ready", {}},
        {"si-", "Kitchen Completed", {"SI-3"}},
        {"", "Unpaid", {"SI-1", "SI-2", "SI-3"}},
        {"nothing", "All", {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const auto& b : filtered(bills, c.search, c.status)) ids << b.id;
        EXPECT_EQ(ids, c.ids) << c.search << " / " << c.status;
    }
}

TEST(OpenBillsRules, PaymentDialogState) {
    StoreSettings s;
    PaymentMethodConfig gcash = PaymentMethodConfig::fromName("GCash");
    gcash.requiresReferenceNumber = true;
    s.paymentMethodConfigs = {PaymentMethodConfig::fromName("Cash"), gcash};
    PayState p = PayState::open(&s, bill("SI-1", "", "dine_in", {}, "new", 250));
    EXPECT_EQ(p.methods, QStringList({"Cash", "GCash", "Utang / Credit"}));
    EXPECT_EQ(p.amountText, "250.00");
    EXPECT_TRUE(p.payable());
    // The third decimal is cut, not rounded. Rounding would turn 249.999 into 250.00 and let a
    // bill be paid with less than was typed.
    p.typeAmount("249.999");
    EXPECT_EQ(p.amountText, "249.99");
    EXPECT_FALSE(p.payable());
    EXPECT_EQ(p.lastRowValue(), "Insufficient");
    p.typeAmount("12345678901234567890");
    EXPECT_FALSE(p.payable());
    EXPECT_EQ(p.lastRowValue(), "Invalid amount");
    p.typeAmount("");
    EXPECT_DOUBLE_EQ(p.received(), 0);
    p.exactAmount();
    EXPECT_EQ(p.lastRowValue(), AppFormatters::currency(0));

    p.reference = "old";
    // A reference belongs to the method it was typed for, so a switch drops it and the new method
    // asks for its own.
    p.selectMethod("GCash", QDate(2026, 12, 15));
    EXPECT_EQ(p.reference, "");
    EXPECT_FALSE(p.payable()) << "reference required";
    EXPECT_EQ(p.referenceLabel(), "GCash Reference Number");
    p.reference = "R-1";
    EXPECT_TRUE(p.payable());
    EXPECT_EQ(p.lastRowName(), "Paid Amount");

    p.selectMethod("Utang / Credit", QDate(2026, 12, 15));
    EXPECT_TRUE(p.isCredit());
    // Thirty days from 15 December: 16 to the end of the month and 14 more, across the year's end.
    EXPECT_EQ(p.dueDate, "2027-01-14");
    EXPECT_FALSE(p.payable()) << "credit needs a customer";
    p.customerId = "c-1";
    EXPECT_TRUE(p.payable());
    // The payment is complete at this point; the running save alone blocks it, so it cannot be
    // started twice.
    p.saving = true;
    EXPECT_FALSE(p.payable());
}
