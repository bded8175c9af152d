/*
 * Checks how much of a sale still counts after refunds and which statuses count at all. The amount
 * and the share are tested on the same inputs, so the two functions have to agree on their limits.
 */
#include "models/sales_figures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qpos;

TEST(SalesFigures, WhatRemainsOfASaleIsKeptBetweenZeroAndItsTotal) {
    struct Case {
        double total, refunded, remains, share;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The share is what remains divided by the total: 103.5 - 18.5 = 85, and 85 / 103.5. Totals of
    // zero or below give a share of 1, which avoids a division by zero.
    const Case cases[] = {
        {103.5, 18.5, 85, 85 / 103.5},
        {224, 24, 200, 200.0 / 224},
        {100, 0, 100, 1},
        {100, 100, 0, 0},
        {100, 150, 0, 0},    // more refunded than sold
        {100, -5, 100, 1},   // a negative refund never adds
        {0, 5, 0, 1},        // nothing to refund
        {-10, 0, -10, 1},    // a negative total stays as stored
        {100, nan, 100, 1},  // an unreadable refund counts as none
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(sales_figures::remainingAmount(c.total, c.refunded), c.remains)
            << c.total << " " << c.refunded;
        EXPECT_DOUBLE_EQ(sales_figures::remainingShare(c.total, c.refunded), c.share) << c.total << " " << c.refunded;
    }
}

TEST(SalesFigures, CompletedAndPartlyRefundedSalesCount) {
    // Status text is compared after trimming and without regard to case.
    for (const char* status : {"completed", " Completed ", "partially_refunded", "PARTIALLY_REFUNDED"})
        EXPECT_TRUE(sales_figures::counts(QString::fromLatin1(status))) << status;
    for (const char* status : {"refunded", "voided", "cancelled", "held", "open", "unpaid", ""})
        EXPECT_FALSE(sales_figures::counts(QString::fromLatin1(status))) << status;
}
