/*
 * Checks what removing stock from an expiry batch does to the batch, the product's level and the
 * logs, and how the stock movement log is summed over a period. Each disposal test builds its own
 * fixture with a clock fixed at 10 March 2025, writes batch rows straight into the table, calls
 * the repository and then reads the tables back. The period test instead feeds an inventory
 * repository with log entries and queries their totals, counts and pages.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/expiry_repository.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;

namespace {

struct DisposalFixture : CatalogFixture {
    // The base class is built first, so db(), audit and user exist when the repository receives
    // them, and clock is declared before expiry so that it also outlives it.
    DisposalFixture()
        : clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0))),
          expiry({.db = db(), .clock = &clock, .audit = &audit, .user = &user}) {
        // Must come before addBatch, which inserts into product_expiry_batches.
        db().ensureExpirySchema();
        user.rights = {QStringLiteral("inventory.adjust")};
        // The product's level of 2 is lower than the batch of 5 used below, which brings out the
        // floor at zero.
        insertProduct(Product{.id = "milk", .name = "Milk", .stockQty = 2});
    }
    // Writes the row directly, without the repository, so no "received" movement is logged and
    // expired or empty batches can be set up at will.
    void addBatch(const QString& id, double qty, const QString& expiryDate) {
        db().execute(
            "INSERT INTO product_expiry_batches (id, product_id, product_name, expiry_date, quantity, "
            "original_quantity, stock_receipt_number, created_at, updated_at) VALUES (?, 'milk', 'Milk', ?, "
            "?, ?, 'SR-1', '2025-01-01', '2025-01-01')",
            {id, expiryDate, qty, qty});
    }
    // Gives an empty map when the id is unknown, since value(0) on an empty list returns a default
    // value.
    QVariantMap batch(const QString& id) { return db().query("product_expiry_batches", {}, "id = ?", {id}).value(0); }

    FakeClock clock;
    ExpiryRepository expiry;
};

}  // namespace

TEST(ExpiryDisposal, WholeDisposalEmptiesBatchLowersStockAndWritesBothMovements) {
    DisposalFixture f;
    f.addBatch("b1", 5, "2025-03-01T00:00:00.000");
    f.expiry.disposeBatch("b1", "  spoiled ", "", 5);
    EXPECT_DOUBLE_EQ(f.batch("b1").value("quantity").toDouble(), 0);
    EXPECT_EQ(f.batch("b1").value("status").toString(), "disposed");
    // The level was 2 and 5 are disposed of: 2 - 5 would be -3, but the stored level stops at 0.
    EXPECT_DOUBLE_EQ(f.db().query("products", {"stock_qty"}, "id = 'milk'").value(0).value("stock_qty").toDouble(), 0);
    const auto moves = f.db().query("stock_movements");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("type").toString(), "stock_out");
    // The log keeps the 5 disposed of, not the 2 by which the level really fell.
    EXPECT_DOUBLE_EQ(moves[0].value("quantity").toDouble(), 5);
    // The stock movement carries the reason as typed, spaces included, while the expiry movement
    // below carries it trimmed.
    EXPECT_EQ(moves[0].value("note").toString(), "Expired disposal:   spoiled ");
    const auto expiryMoves = f.db().query("expiry_movements");
    ASSERT_EQ(expiryMoves.size(), 1);
    EXPECT_EQ(expiryMoves[0].value("movement_type").toString(), "disposed");
    EXPECT_EQ(expiryMoves[0].value("note").toString(), "spoiled");
    // The emptied batch stays in the full list, yet the dashboard no longer counts it as expired
    // although its date has passed.
    EXPECT_EQ(f.expiry.getAllBatches().size(), 1);
    EXPECT_EQ(f.expiry.getDashboardSummary(30).expiredCount, 0);
    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "EXPIRY_DISPOSAL");
    // The user name passed in was empty, so the audit entry falls back to "System".
    EXPECT_EQ(f.audit.calls[0].options.userName, "System");
}

TEST(ExpiryDisposal, RefusalsWriteNothing) {
    struct Case {
        double qty;
        const char* message;
        bool withRight;
    };
    // The batch holds 5, so 0 and 6 lie just outside what may be returned, while 1 would be
    // accepted if the right were there.
    for (const Case& c : {Case{0, "Return quantity is required.", true},
                          Case{6, "Return quantity exceeds available batch stock.", true},
                          Case{1, "You do not have permission to adjust stock.", false}}) {
        DisposalFixture f;
        if (!c.withRight) f.user.rights.clear();
        f.addBatch("b1", 5, "2025-04-01T00:00:00.000");
        EXPECT_EQ(errorOf([&] { f.expiry.returnBatchToSupplier("b1", "r", "Ana", c.qty); }), c.message);
        // A refusal leaves the batch quantity untouched and logs no stock movement.
        EXPECT_DOUBLE_EQ(f.batch("b1").value("quantity").toDouble(), 5);
        EXPECT_EQ(f.count("stock_movements"), 0);
    }
}

TEST(ExpiryDisposal, PartialReturnKeepsStatusAndSummaryCountsOnlyStock) {
    DisposalFixture f;
    f.addBatch("soon", 4, "2025-03-15T00:00:00.000");     // 5 days: expiring and critical
    f.addBatch("later", 3, "2025-03-30T00:00:00.000");    // 20 days: expiring only
    f.addBatch("expired", 2, "2025-03-09T00:00:00.000");  // yesterday
    f.addBatch("empty", 0, "2025-03-09T00:00:00.000");
    f.expiry.returnBatchToSupplier("soon", "damaged", "Ana", 1);
    // One of 4 goes back and 3 remain, so the batch stays active and still counts below.
    EXPECT_EQ(f.batch("soon").value("status").toString(), "active");
    const ExpiryDashboardSummary s = f.expiry.getDashboardSummary(30);
    // Only "expired" with its 2 units counts; "empty" has the same date but nothing left in it.
    EXPECT_EQ(s.expiredCount, 1);
    EXPECT_DOUBLE_EQ(s.expiredQuantity, 2);
    EXPECT_EQ(s.expiringCount, 2);
    // The 3 left in "soon" and the 3 in "later" make 6.
    EXPECT_DOUBLE_EQ(s.expiringQuantity, 6);
    EXPECT_EQ(s.criticalCount, 1);
}

#include "repositories/inventory_repository.h"

TEST(InventoryTotals, PeriodSumsAndAdjustmentCountComeFromTheWholeLog) {
    CatalogFixture f;
    // No user is handed over: these tests only append to the log and read it.
    InventoryRepository repo({.db = f.db()});
    struct Move {
        const char* type;
        double qty;
        const char* at;
    };
    int n = 0;
    // The times probe the edges: one entry exactly at the period's start, one a millisecond before
    // it and one that is no date.
    for (const Move& m :
         {Move{"stock_in", 4, "2026-12-15T08:00:00.000"}, Move{"stock_out", 3, "2026-12-15T09:00:00.000"},
          Move{"adjustment", 10, "2026-12-15T00:00:00.000"}, Move{"stock_adjustment", 1, "2026-12-15T10:00:00.000"},
          Move{"stock_in", 7, "2026-12-14T23:59:59.999"}, Move{"adjustment", 2, "not a date"}}) {
        StockMovement mv{.id = QString::number(++n),
                         .productId = "p",
                         .productName = "P",
                         .type = m.type,
                         .quantity = m.qty,
                         .note = "",
                         .createdAt = m.at};
        // No product "p" is stored, so the figures below can come from the log alone.
        repo.addMovement(mv);
    }
    const auto totals = repo.movementTotalsBetween("2026-12-15T00:00:00.000", "2026-12-16T00:00:00.000");
    // The 7 received a millisecond before the period stay out.
    EXPECT_DOUBLE_EQ(totals.value("p").stockIn, 4);
    EXPECT_DOUBLE_EQ(totals.value("p").stockOut, 3);
    // Both "adjustment" and "stock_adjustment" count, and the entry at the very start is included;
    // the undated one falls outside.
    EXPECT_EQ(repo.countAdjustmentsBetween("2026-12-15T00:00:00.000", "2026-12-16T00:00:00.000"), 2);
    EXPECT_EQ(repo.movementCount(), 6);
    const auto first = repo.getMovementsPage(0, 4);
    // The arguments are offset and page size: 6 entries give a page of 4 and a rest of 2.
    const auto rest = repo.getMovementsPage(4, 4);
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(rest.size(), 2);
    // Times are ordered as text, newest first, and a letter sorts after the digits of the ISO
    // times.
    EXPECT_EQ(first[0].createdAt, "not a date");
}
