/*
 * Runs CashierShiftRepository::isCashPayment over a table of payment rows and compares each
 * verdict with the expected one.
 */
#include <gtest/gtest.h>

#include "repositories/cashier_shift_repository.h"

using namespace qpos;

TEST(CashPaymentTest, TheJoinedMethodTextsDecide) {
    struct Case {
        QVariantMap row;
        bool cash;
    };
    // The columns are judged together: a GCash row whose payment_type is Cash counts as cash. Cash
    // inside a longer word, as in GCash or Cashless, does not, while a row with only blanks, nulls
    // or no columns does.
    const QList<Case> cases = {
        {{{"payment_method", "Cash"}}, true},
        {{{"payment_method", "Exact Cash"}}, true},
        {{{"method", "cash"}, {"payment_method_name", "Cash Drawer"}}, true},
        {{{"payment_method", "GCash"}}, false},
        {{{"payment_method", "Maya"}}, false},
        {{{"payment_method", "Card"}}, false},
        {{{"payment_method", "Bank Transfer"}}, false},
        {{{"payment_method", "Utang / Credit"}}, false},
        {{{"payment_method", "GCash"}, {"payment_type", "Cash"}}, true},
        {{{"payment_method", "  "}, {"method", QVariant()}}, true},
        {{}, true},
        {{{"payment_method", "Cashless"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CashierShiftRepository::isCashPayment(c.row), c.cash)
            << QVariant(c.row).toString().toStdString() << c.row.value("payment_method").toString().toStdString();
}
