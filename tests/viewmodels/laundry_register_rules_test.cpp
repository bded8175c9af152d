/*
 * Checks how typed cash amounts are read and how an open cashier shift is listed, comparing plain
 * functions with exact numbers and texts.
 */
#include <gtest/gtest.h>

#include "viewmodels/laundry_register_rules.h"

using namespace qpos;
using namespace qpos::laundry_register;

TEST(LaundryRegisterRules, TypedAmountsReadLikeTheShiftDialogs) {
    struct Case {
        const char* text;
        std::optional<double> opening;  // none: refused
        // -1 marks text that gives no count, because 0 is a real count of an empty drawer.
        double counted;
        // Here 0 covers both unusable text and a typed zero, so a caller cannot tell them apart.
        double movement;
    } cases[] = {
        {"", 0.0, -1, 0},
        {"  ", 0.0, -1, 0},
        {"1,000", 1000.0, 1000, 1000},
        {"250.50", 250.5, 250.5, 250.5},
        {"1,0", std::nullopt, -1, 0},
        {"abc", std::nullopt, -1, 0},
        {"-5", std::nullopt, -1, 0},
        {"0", 0.0, 0, 0},
    };
    // A comma is accepted as a thousands separator only in its proper place: "1,000" reads as
    // 1000, but "1,0" is refused.
    for (const Case& c : cases) {
        EXPECT_EQ(openingCash(c.text), c.opening) << c.text;
        EXPECT_EQ(countedCash(c.text), c.counted) << c.text;
        EXPECT_EQ(movementAmount(c.text), c.movement) << c.text;
    }
    EXPECT_EQ(movementSaved("cash_in"), "Cash in saved.");
    EXPECT_EQ(movementSaved("cash_out"), "Cash out saved.");
    EXPECT_EQ(movementTitle("cash_in"), "Cash In");
    EXPECT_EQ(movementTitle("cash_out"), "Cash Out");
}

TEST(LaundryRegisterRules, TheOpenShiftShowsEightLines) {
    CashierShift s;
    s.openingCash = 500;
    s.cashInTotal = 100;
    s.cashOutTotal = 50.25;
    s.cashSalesTotal = 1200;
    s.nonCashSalesTotal = 300;
    // Equals 500 + 100 - 50.25 + 1200; the non-cash 300 stays out.
    s.expectedCash = 1749.75;
    s.transactionCount = 7;
    s.openedAt = "2026-03-02T08:00:00.000";
    // The order of the lines counts, and the start shows its date without the time.
    EXPECT_EQ(shiftLines(s), (QList<Line>{{"Opening Cash", "PHP 500.00"},
                                          {"Cash In", "PHP 100.00"},
                                          {"Cash Out", "PHP 50.25"},
                                          {"Cash Sales", "PHP 1,200.00"},
                                          {"Non-Cash Sales", "PHP 300.00"},
                                          {"Expected Cash", "PHP 1,749.75"},
                                          {"Transactions", "7"},
                                          {"Started", "Mar 02, 2026"}}));
}
