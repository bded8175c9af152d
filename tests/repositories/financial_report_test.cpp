/*
 * Checks the financial report that TransactionRepository computes from stored sales, lines, shifts
 * and refunds. The fixture writes the rows straight into a fresh database, so a test can store
 * combinations such as a sale without lines or a line whose product is gone, and then calls
 * getFinancialReport and compares the summary and the rows per cashier. Most expected figures come
 * from the lines, since the sale helper stores zero as subtotal and grand total.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "local_db/app_database.h"
#include "models/financial_report.h"
#include "repositories/transaction_repository.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::insertRow;

namespace {

struct ProfitFixture {
    // Built in the body, when the database and clock members already exist.
    ProfitFixture() {
        repo = std::make_unique<TransactionRepository>(
            TransactionRepository::Dependencies{.db = fresh.db(), .clock = &clock});
    }
    SqlRunner& sql() { return fresh.db().instance(); }
    // Subtotal and grand total are stored as 0 whatever the lines add up to, so a report that read
    // them would show no sales. A default shift is a null value, a sale that names no shift.
    void sale(const QString& id, const QString& cashier, const QString& at, double discount, const QString& pay,
              const QString& status = "completed", const QVariant& shift = {}) {
        insertRow(sql(), "transactions",
                  {{"id", id},
                   {"invoice_number", "SI-" + id},
                   {"cashier_id", cashier},
                   {"cashier_name", cashier == "c1" ? "Carla" : "Ben"},
                   {"subtotal", 0.0},
                   {"discount_total", discount},
                   {"tax_total", 0.0},
                   {"grand_total", 0.0},
                   {"payment_method", pay},
                   {"cash_received", 0.0},
                   {"change_amount", 0.0},
                   {"status", status},
                   {"created_at", at},
                   {"sync_status", "local"},
                   {"shift_id", shift}});
    }
    // The sale id is not checked here. An empty QVariant as snapshot stores NULL, a line without a
    // recorded cost, which is a different case from a stored 0.
    void line(const QString& saleId, const QString& product, double price, double qty, double discount,
              const QVariant& snapshot) {
        insertRow(sql(), "transaction_items",
                  {{"id", QStringLiteral("line-%1").arg(++lines)},
                   {"transaction_id", saleId},
                   {"product_id", product},
                   {"product_name", "Product " + product},
                   {"quantity", qty},
                   {"price", price},
                   {"discount", discount},
                   {"total", price * qty - discount},
                   {"unit_cost_snapshot", snapshot}});
    }
    // The cashier name is a dummy, so a name in the report must come from elsewhere.
    void shift(const QString& id, const QString& cashier, const QString& openedAt, const QString& status) {
        insertRow(sql(), "cashier_shifts",
                  {{"id", id},
                   {"cashier_user_id", cashier},
                   {"cashier_name", "x"},
                   {"device_id", "d"},
                   {"device_name", "d"},
                   {"status", status},
                   {"opened_at", openedAt},
                   {"created_at", openedAt},
                   {"updated_at", openedAt}});
    }

    test::FreshDatabase fresh;
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0))};
    std::unique_ptr<TransactionRepository> repo;
    int lines = 0;
};

}  // namespace

// A line stored with a cost snapshot of 0 (a cashier's catalogue copy hid the
// cost) counts at the product's current cost, like a line without one.
TEST(FinancialReportRepository, AZeroCostSnapshotCountsAtTheCurrentCost) {
    ProfitFixture f;
    insertRow(f.sql(), "products",
              {{"id", "shirt"},
               {"name", "T-Shirt"},
               {"unit", "pc"},
               {"cost_price", 150.0},
               {"selling_price", 300.0},
               {"stock_qty", 0.0},
               {"low_stock_level", 0.0}});
    f.sale("A", "c1", "2026-12-13T09:00:00", 0, "Cash");
    f.line("A", "shirt", 300, 1, 0, 0.0);
    f.line("A", "shirt", 300, 1, 0, 140.0);  // its own snapshot
    f.line("A", "gone", 50, 1, 0, 0.0);      // no product: cost 0, still a fallback line
    // An empty filter takes in the stored sales without narrowing by search.
    const FinancialReportSummary s = f.repo->getFinancialReport({}).summary;
    // 150 current cost + 140 snapshot + 0 for the missing product = 290.
    EXPECT_DOUBLE_EQ(s.costOfGoods, 290);
    EXPECT_DOUBLE_EQ(s.grossProfit, 650 - 290);
    // The first and third lines count; the second has a usable snapshot of 140.
    EXPECT_EQ(s.fallbackCostLines, 2);
}

// Two cashiers over four completed sales and a voided one: the order
// discount spread by gross, a net clamped at zero, snapshot and fallback
// costs, the cash split and the shifts named by the sales or opened in the
// sales' window.
TEST(FinancialReportRepository, SumsTheCompletedSalesPerCashier) {
    ProfitFixture f;
    // Only c1 gets a user row, so that Ben's role has to fall back to a default.
    insertRow(f.sql(), "users",
              {{"id", "c1"}, {"name", "Carla"}, {"username", "carla"}, {"password", "x"}, {"role", "cashier"}});
    insertRow(f.sql(), "products",
              {{"id", "p2"},
               {"name", "P2"},
               {"unit", "pc"},
               {"cost_price", 20.0},
               {"selling_price", 50.0},
               {"stock_qty", 0.0},
               {"low_stock_level", 0.0}});
    // The discount of 30 covers the whole sale: 10 is already on the first line and the remaining
    // 20 is spread by gross, 20 * 200 / 250 = 16 and 20 * 50 / 250 = 4.
    f.sale("A", "c1", "2026-12-13T09:00:00", 30, "Cash", "completed", "s1");
    f.line("A", "p1", 100, 2, 10, 40.0);      // share 16 of the order discount 20
    f.line("A", "p2", 50, 1, 0, QVariant());  // share 4; current cost 20
    f.sale("B", "c2", "2026-12-13T08:00:00", 0, "GCash");
    f.line("B", "gone", 30, 1.5, 0, 10.0);
    f.line("B", "gone2", 10, 1, 0, QVariant());           // no product, no snapshot: cost 0
    f.sale("D", "c1", "2026-12-13T07:00:00", 0, "Cash");  // no lines
    // The payment method is in lower case here, unlike in the other cash sales.
    f.sale("E", "c2", "2026-12-13T07:30:00", 100, "cash");
    f.line("E", "p3", 20, 1, 0, 5.0);  // discount beyond the gross: net 0
    // The latest sale of all, but voided: it adds no money and does not stretch the shift window
    // past 09:00.
    f.sale("V", "c1", "2026-12-13T09:30:00", 0, "Cash", "voided");
    f.line("V", "p1", 1000, 1, 0, 1.0);
    f.shift("s1", "c9", "2026-12-01T08:00:00", "closing");  // named by sale A
    f.shift("s2", "c2", "2026-12-13T07:15:00", "open");     // in the window
    f.shift("s3", "c2", "2026-12-12T07:15:00", "closed");   // before the window
    f.shift("s4", "c1", "2026-12-13T09:00:00", "closed");   // the window's last instant

    const FinancialReport r = f.repo->getFinancialReport({});
    const FinancialReportSummary& s = r.summary;
    // A 250 + B 55 + E 20 = 325; the voided 1000 stays out.
    EXPECT_DOUBLE_EQ(s.grossSales, 325);
    // The full 30 of A and the full 100 of E, although E had only 20 to discount.
    EXPECT_DOUBLE_EQ(s.discounts, 130);
    // A 250 - 30 = 220, B 55, and E 0 instead of -80, so this is not simply gross less discounts
    // (195).
    EXPECT_DOUBLE_EQ(s.netSales, 275);
    // A 2 * 40 + 1 * 20 = 100, B 1.5 * 10 + 0 = 15, E 5.
    EXPECT_DOUBLE_EQ(s.costOfGoods, 120);
    EXPECT_DOUBLE_EQ(s.grossProfit, 155);
    // Fractional quantities add up as they are: 2 + 1 + 1.5 + 1 + 1.
    EXPECT_DOUBLE_EQ(s.itemsSold, 6.5);
    // D counts here although it has no lines.
    EXPECT_EQ(s.transactionCount, 4);
    // The lines for p2 and gone2, the two stored without a snapshot.
    EXPECT_EQ(s.fallbackCostLines, 2);

    ASSERT_EQ(r.cashiers.size(), 2);
    const CashierProfitRow& carla = r.cashiers[0];
    EXPECT_EQ(carla.cashierName, "Carla");
    EXPECT_EQ(carla.roleLabel(), "cashier");
    // Only A: sale D is also hers, but without lines it does not enter her row, so the rows add up
    // to 3 and the summary says 4.
    EXPECT_EQ(carla.transactionCount, 1);
    EXPECT_DOUBLE_EQ(carla.netSales, 220);
    // 220 net less 100 cost.
    EXPECT_DOUBLE_EQ(carla.grossProfit, 120);
    EXPECT_DOUBLE_EQ(carla.cashSales, 220);
    EXPECT_DOUBLE_EQ(carla.nonCashSales, 0);
    EXPECT_EQ(carla.openShifts, 0);
    // s1 counts for Carla because her sale names it, although the shift row belongs to c9, and its
    // status "closing" counts as closed. s4 is her own, opened at the last instant of the window.
    EXPECT_EQ(carla.closedShifts, 2);
    const CashierProfitRow& ben = r.cashiers[1];
    // c2 has no user row, so the label falls back to "User".
    EXPECT_EQ(ben.roleLabel(), "User");
    EXPECT_EQ(ben.transactionCount, 2);
    EXPECT_DOUBLE_EQ(ben.grossSales, 75);
    EXPECT_DOUBLE_EQ(ben.discounts, 100);
    EXPECT_DOUBLE_EQ(ben.netSales, 55);
    EXPECT_DOUBLE_EQ(ben.costOfGoods, 20);
    // 55 net less 15 for B and 5 for E; E loses its cost although it brought in nothing.
    EXPECT_DOUBLE_EQ(ben.grossProfit, 35);
    // E is the cash sale, but its net was clamped to 0; the 55 paid by GCash form the other side
    // of the split.
    EXPECT_DOUBLE_EQ(ben.cashSales, 0);
    EXPECT_DOUBLE_EQ(ben.nonCashSales, 55);
    // s2 is counted; s3 was opened the day before the window and is left out.
    EXPECT_EQ(ben.openShifts, 1);
    EXPECT_EQ(ben.closedShifts, 0);

    // The search narrows the report to the one sale.
    const FinancialReport one = f.repo->getFinancialReport({.search = "si-b"});
    // The search ignores case: "si-b" finds the invoice number "SI-B".
    EXPECT_EQ(one.summary.transactionCount, 1);
    ASSERT_EQ(one.cashiers.size(), 1);
    EXPECT_DOUBLE_EQ(one.summary.netSales, 55);
}

TEST(FinancialReportRepository, OnlyVoidedAndRefundedSalesGiveTheEmptyReport) {
    // Sales exist, so this is the path where rows are present but none may count.
    ProfitFixture f;
    f.sale("V", "c1", "2026-12-13T09:00:00", 0, "Cash", "voided");
    f.line("V", "p1", 100, 1, 0, 40.0);
    f.sale("R", "c1", "2026-12-13T09:10:00", 0, "Cash", "refunded");
    f.line("R", "p1", 100, 1, 0, 40.0);
    const FinancialReport r = f.repo->getFinancialReport({});
    EXPECT_EQ(r.summary.transactionCount, 0);
    EXPECT_DOUBLE_EQ(r.summary.grossSales, 0);
    EXPECT_TRUE(r.cashiers.isEmpty());
}

// A partly refunded sale counts at what remains (103.50 refunded 18.50
// counts 85.00), in its money and its cost alike; its items count whole, as
// a refund of an amount returns no goods.
TEST(FinancialReportRepository, APartlyRefundedSaleCountsAtWhatRemains) {
    ProfitFixture f;
    // Called before the refund row below is stored.
    f.fresh.db().ensureCorrectionSchema();
    // The rows are written without the sale helper because the part that remains is measured
    // against a real grand total, which the helper leaves at 0.
    for (const auto& [id, total, status] : {std::tuple{"P", 103.5, "partially_refunded"},
                                            std::tuple{"C", 50.0, "completed"}, std::tuple{"R", 70.0, "refunded"}}) {
        insertRow(f.sql(), "transactions",
                  {{"id", id},
                   {"invoice_number", QStringLiteral("SI-") + id},
                   {"cashier_id", "c1"},
                   {"cashier_name", "Carla"},
                   {"subtotal", total},
                   {"discount_total", 0.0},
                   {"tax_total", 0.0},
                   {"grand_total", total},
                   {"payment_method", "Cash"},
                   {"cash_received", total},
                   {"change_amount", 0.0},
                   {"status", status},
                   {"created_at", "2026-12-13T09:00:00"},
                   {"sync_status", "local"}});
        f.line(id, "p1", total, 1, 0, 10.0);
    }
    // The refund is tied to sale P by sale_id; 103.5 - 18.5 leaves 85.
    insertRow(f.sql(), "refund_transactions",
              {{"id", "r1"},
               {"refund_reference", "REF-1"},
               {"sale_id", "P"},
               {"invoice_number", "SI-P"},
               {"refund_amount", 18.5},
               {"reason", "r"},
               {"approved_by", "m"},
               {"refunded_at", "2026-12-13T09:30:00"}});
    const FinancialReport r = f.repo->getFinancialReport({});
    // P and C count; R is fully refunded and drops out.
    EXPECT_EQ(r.summary.transactionCount, 2);
    // 85 + 50 = 135: the refund lowers the gross itself and is not shown as a discount.
    EXPECT_DOUBLE_EQ(r.summary.grossSales, 135);
    EXPECT_DOUBLE_EQ(r.summary.netSales, 135);
    // About 0.821, so P's cost of 10 counts as about 8.21 and the total cost is about 18.21.
    const double share = 85.0 / 103.5;
    EXPECT_DOUBLE_EQ(r.summary.costOfGoods, 10 * share + 10);
    EXPECT_DOUBLE_EQ(r.summary.grossProfit, 135 - (10 * share + 10));
    // One item each for P and C, not scaled by the share.
    EXPECT_DOUBLE_EQ(r.summary.itemsSold, 2);
    ASSERT_EQ(r.cashiers.size(), 1);
    EXPECT_DOUBLE_EQ(r.cashiers[0].cashSales, 135);
}
