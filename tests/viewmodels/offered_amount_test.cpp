#include <gtest/gtest.h>

#include "models/pos_transaction.h"
#include "utils/app_formatters.h"
#include "utils/money.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/customer_screen_rules.h"
#include "viewmodels/open_bills_rules.h"
#include "viewmodels/payment_screen_rules.h"

using namespace qpos;

namespace {

// Totals whose binary value lies just below a half centavo: each is shown
// rounded up, so the amount offered for it must be the rounded-up one too.
struct Total {
    double total;
    const char* offered;
};
const Total kTotals[] = {
    {1.15 * 1.1, "1.27"},    // an item at 1.15 with a 10 % markup: 1.2649999999999999
    {1.15 + 0.115, "1.27"},  // the same as price plus markup
    {2.675, "2.68"},         // 2.67499999999999982
    {1.005, "1.01"},         // 1.00499999999999989
    {0.285, "0.29"},         // 0.284999999999999976
    {10.075, "10.08"},       // 10.0749999999999993
    {234.565, "234.57"},     // 234.564999999999998
    {250, "250.00"},
};

}  // namespace

TEST(OfferedAmounts, EveryPrefilledAmountPaysTheTotalItWasTakenFrom) {
    for (const Total& t : kTotals) {
        SCOPED_TRACE(t.offered);
        ASSERT_EQ(AppFormatters::currency(t.total), QStringLiteral("PHP ") + t.offered);

        CheckoutDialogState checkout = CheckoutDialogState::open({.total = t.total, .hasLines = true});
        EXPECT_EQ(checkout.amountText, t.offered);
        EXPECT_EQ(checkout.changeText(), "PHP 0.00");
        EXPECT_TRUE(checkout.canComplete());
        checkout.setAmountText("0");
        checkout.selectMethod("Cash", true, QDate(2025, 3, 7));  // the "Exact Cash" chip
        EXPECT_EQ(checkout.amountText, t.offered);
        EXPECT_TRUE(checkout.canComplete());

        PaymentScreenState payment;
        payment.follow({.total = t.total, .hasLines = true});
        payment.exactAmount();
        EXPECT_EQ(payment.cashText, t.offered);
        EXPECT_TRUE(payment.canConfirm());
        EXPECT_EQ(payment.changeRowValue(), "PHP 0.00");

        PosTransaction bill;
        bill.grandTotal = t.total;
        open_bills::PayState openBill = open_bills::PayState::open(nullptr, bill);
        EXPECT_EQ(openBill.amountText, t.offered);
        EXPECT_TRUE(openBill.payable());
        openBill.typeAmount("");
        openBill.exactAmount();
        EXPECT_EQ(openBill.amountText, t.offered);
        EXPECT_EQ(openBill.lastRowValue(), "PHP 0.00");

        // A balance due offered for collection.
        EXPECT_EQ(customer_rules::amountText(t.total), t.offered);
        EXPECT_FALSE(customer_rules::paymentRefusal(
            {.amountText = customer_rules::amountText(t.total), .ledgerBalance = t.total}));
    }
}
