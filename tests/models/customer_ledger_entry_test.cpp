/*
 * Sums a customer's ledger entries into debit and credit totals. Each entry's type is matched
 * without regard to case, amounts are added in whole centavos so that binary rounding cannot build
 * up, and entries of another type are skipped.
 */
#include <gtest/gtest.h>

#include "models/customer_ledger_entry.h"

using namespace qpos;

namespace {
CustomerLedgerEntry entry(const char* type, double amount) {
    CustomerLedgerEntry e;
    e.entryType = QString::fromLatin1(type);
    e.amount = amount;
    return e;
}
}  // namespace

// The totals the profile panel and the printed statement both show.
TEST(CustomerStatementTotals, SumsDebitsAndCreditsInWholeCentavos) {
    struct Case {
        const char* name;
        QList<CustomerLedgerEntry> entries;
        double debit;
        double credit;
    };
    const Case cases[] = {
        {"none", {}, 0, 0},
        {"sale and payment", {entry("debit", 150.25), entry("credit", 100)}, 150.25, 100},
        {"type in any case", {entry("DEBIT", 10), entry("Credit", 4)}, 10, 4},
        // Ten times 0.1 is 0.9999999999999999 in binary; in centavos it is 1.00.
        {"binary noise",
         QList<CustomerLedgerEntry>(10, entry("debit", 0.1)) + QList<CustomerLedgerEntry>(3, entry("credit", 0.1)), 1.0,
         0.3},
        {"other types count for neither", {entry("adjustment", 99), entry("debit", 1)}, 1, 0},
    };
    for (const Case& c : cases) {
        const StatementTotals t = statementTotals(c.entries);
        // Exact equality holds because 0.1 becomes 10 centavos, ten of them make 100, and that
        // converts back to exactly 1.0. A running sum in doubles would fail here.
        EXPECT_EQ(t.debit, c.debit) << c.name;
        EXPECT_EQ(t.credit, c.credit) << c.name;
    }
}
