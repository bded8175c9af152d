/*
 * Checks how amounts held as double become whole centavos, and how comparing and writing amounts
 * follow from that. An amount is read by its shortest decimal form and rounded half away from
 * zero, so display, field text and payment check agree on the same centavo. Amounts of 1e13 and
 * beyond, NaN and infinities are no money amounts: they convert to 0 and never cover a total.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/app_formatters.h"
#include "utils/money.h"

using namespace qpos;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Money, CentavosRoundTheShortestDecimalHalfAwayFromZero) {
    struct Case {
        double amount;
        qint64 centavos;
    };
    // As a double, 1.005 lies just under its written value, so 1.005 * 100 would round to 100.
    // Reading the decimal 1.005 instead gives 101.
    const Case cases[] = {
        {0, 0},
        {-0.0, 0},
        {1.005, 101},
        {2.675, 268},
        {-2.675, -268},
        {0.1 + 0.2, 30},
        {1.15 * 1.1, 127},    // stored as 1.2649999999999999, written 1.265
        {1.15 + 0.115, 127},  // an item and its 10 % markup
        {126.49999999999999, 12650},
        {-0.004, 0},
        {-0.005, -1},
        {9999999999999.99, 999999999999999},
        {1e13, 0},  // beyond what is held in centavos
        {1e19, 0},
        {-1e20, 0},
        {std::nan(""), 0},
        {kInf, 0},
        {-kInf, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toCentavos(c.amount), c.centavos) << c.amount;
        // Values outside the range have become 0 centavos and cannot lead back to the amount, so
        // the round trip is asked of money amounts only.
        if (isMoneyAmount(c.amount)) EXPECT_EQ(fromCentavos(toCentavos(c.amount)), roundMoney(c.amount)) << c.amount;
    }
}

TEST(Money, CoversComparesCentavosAndRefusesWhatIsNoMoneyAmount) {
    struct Case {
        double paid, total;
        bool covered;
    };
    const double markedUp = 1.15 + 1.15 * 10 / 100.0;
    // The marked-up total is 1.15 + 0.115 = 1.265, thus 127 centavos: 1.26 falls short, while
    // 1.265 itself counts as 127 and covers it. Comparing centavos alone would let 100 cover 1e20,
    // because 1e20 converts to 0; the range has to be checked as well.
    const Case cases[] = {
        {1.26, markedUp, false},  // shown as PHP 1.27
        {1.27, markedUp, true},
        {1.265, markedUp, true},
        {100, 100.004, true},
        {99.99, 100, false},
        {100.004, 100.005, false},
        {0, 0, true},
        {1e20, 100, false},  // twenty typed digits: invalid, not "enough"
        {12345678901234567890.0, 100, false},
        {100, 1e20, false},
        {std::nan(""), 0, false},
        {kInf, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(covers(c.paid, c.total), c.covered) << c.paid << " for " << c.total;
    EXPECT_EQ(AppFormatters::currency(markedUp), "PHP 1.27");
}

TEST(Money, AmountFieldTextWritesTheCentavosOfTheShownAmount) {
    struct Case {
        double amount;
        const char* text;
    };
    const Case cases[] = {
        {1.15 * 1.1, "1.27"},  // QString::number(.., 'f', 2) writes "1.26"
        {2.675, "2.68"},
        {1.005, "1.01"},
        {-2.675, "-2.68"},
        {-0.004, "0.00"},
        {-0.05, "-0.05"},
        {0, "0.00"},
        {1234567.5, "1234567.50"},
        {9999999999999.99, "9999999999999.99"},
        {1e13, "0.00"},
        {std::nan(""), "0.00"},
        {-kInf, "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amountFieldText(c.amount), c.text) << c.amount;
        // The text read back as a payment must cover the amount it was written from. For 1.005 the
        // text "1.00" would be one centavo short.
        if (isMoneyAmount(c.amount)) EXPECT_TRUE(covers(amountFieldText(c.amount).toDouble(), c.amount)) << c.amount;
    }
}

TEST(Money, MoneyAmounts) {
    for (double yes : {0.0, -5.0, 9999999999999.99, -9999999999999.99}) EXPECT_TRUE(isMoneyAmount(yes)) << yes;
    for (double no : {1e13, -1e13, 1e19, std::nan(""), kInf, -kInf}) EXPECT_FALSE(isMoneyAmount(no)) << no;
}

}  // namespace
