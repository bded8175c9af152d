/*
 * Covers the expiry screen at two levels. The filter tests call its helper functions on batches
 * made in memory with a fixed date, so they need no database. The view model tests work on the
 * inventory fixture's database and check the batch list, the summary, product stock and the
 * movement logs after loads, disposals and returns. Disposals and returns report a refusal by
 * throwing, whereas load() returns false or true and keeps its message, and a bump of the shared
 * revision reloads through a queued call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "local_db/app_database.h"
#include "support/event_loop.h"
#include "support/inventory_fixture.h"

using namespace qpos;
using namespace qpos::expiry_view;
using test::InventoryFixture;

namespace {

// Builds a batch relative to the given day, in the stored text form: with 2025-01-06 and -1 the
// date becomes 2025-01-05T00:00:00.000. Negative days lie in the past.
ProductExpiryBatch batch(const QDate& today, int expiresIn, double quantity, const QString& status = "active") {
    ProductExpiryBatch b;
    b.expiryDate = today.addDays(expiresIn).toString(Qt::ISODate) + "T00:00:00.000";
    b.quantity = quantity;
    b.status = status;
    return b;
}

}  // namespace

TEST(ExpiryFilters, EachChipShowsItsBatches) {
    const QDate today(2025, 1, 6);
    struct Case {
        const char* what;
        ProductExpiryBatch b;
        const char* shownUnder;  // chips, in order, as letters: A E X D R
        const char* chip;
    };
    // The window is 30 days. A batch expiring today still counts as active and expiring; it turns
    // expired the day after. The status "expired" overrides a future date, and "Returned" is
    // recognised despite its capital. A batch with an unreadable date stays under Active, so it
    // doesn't vanish from the screen. Filters and chip text are decided separately: the returned
    // batch is listed under R but, at 60 days, is labelled Active.
    const std::vector<Case> cases = {
        {"expires today", batch(today, 0, 4), "AE", "Expiring"},
        {"in 20 days", batch(today, 20, 4), "AE", "Expiring"},
        {"in 45 days", batch(today, 45, 4), "A", "Active"},
        {"expired yesterday", batch(today, -1, 4), "X", "Expired"},
        {"marked expired, future date", batch(today, 10, 4, "expired"), "X", "Expired"},
        {"sold down to 0", batch(today, 45, 0), "A", "Active"},
        {"disposed, future date", batch(today, 5, 0, "disposed"), "ED", "Expiring"},
        {"returned", batch(today, 60, 0, "Returned"), "R", "Active"},
        {"unreadable date",
         [&] {
             auto b = batch(today, 1, 2);
             b.expiryDate = "soon";
             return b;
         }(),
         "A", "Active"},
    };
    const QString letters = "AEXDR";
    for (const Case& c : cases) {
        QString shown;
        // The cast ties the letters to the order of the Filter enumerators. A reordered or added
        // filter means changing the letters, and a new one also the bound of 5.
        for (int i = 0; i < 5; ++i)
            if (passes(c.b, static_cast<Filter>(i), 30, today)) shown += letters.at(i);
        EXPECT_EQ(shown, QString::fromLatin1(c.shownUnder)) << c.what;
        EXPECT_EQ(statusChip(c.b, 30, today).label, QString::fromLatin1(c.chip)) << c.what;
    }
    EXPECT_EQ(filterFromLabel("Expiring Soon"), Filter::expiringSoon);
    // A label has to match in full; a part of one gives no filter.
    EXPECT_FALSE(filterFromLabel("Soon").has_value());
}

TEST(ExpiryFilters, DatesAndDialogTexts) {
    EXPECT_EQ(displayDate("2026-03-05T00:00:00.000"), "2026-03-05");
    EXPECT_EQ(displayDate("2026-03-05"), "2026-03-05");
    // Text that isn't a date is shown as it stands, so odd stored values remain visible.
    EXPECT_EQ(displayDate("next week"), "next week");
    EXPECT_EQ(dialogTitle(Action::dispose), "Dispose Batch");
    EXPECT_EQ(dialogTitle(Action::returnToSupplier), "Return to Supplier");
    EXPECT_EQ(successMessage(Action::returnToSupplier), "Supplier return saved.");
    EXPECT_DOUBLE_EQ(quantityFromText(" 3 "), 3);
    EXPECT_DOUBLE_EQ(quantityFromText("1,200"), 1200);
    EXPECT_TRUE(std::isnan(quantityFromText("three")));  // refused by the disposal, never 0
    EXPECT_EQ(createdByName(""), "System");
    EXPECT_EQ(createdByName("Ana"), "Ana");
}

TEST(ExpiryViewModel, WarningDaysWidenTheExpiringCountWhileCriticalStaysAtSevenDays) {
    InventoryFixture f;
    const Product milk = f.addProduct("m", "Milk", 50, 1);
    f.addBatch(milk, 5, 3);
    f.addBatch(milk, 45, 4);
    f.addBatch(milk, -1, 2);
    const ProductExpiryBatch empty = f.addBatch(milk, 20, 1);
    f.db().execute("UPDATE product_expiry_batches SET quantity = 0 WHERE id = ?", {empty.id});  // counts nowhere
    ASSERT_TRUE(f.expiry.load());
    EXPECT_EQ(f.expiry.summary().expiringCount, 1);
    ASSERT_TRUE(f.expiry.load(60));
    EXPECT_EQ(f.expiry.warningDays(), 60);
    // With 60 days the batch at 45 days joins the one at 5, giving 3 + 4 = 7 pieces. The batch at
    // 20 days was set to 0 and is left out of the count, and only the one at 5 days is critical.
    EXPECT_EQ(f.expiry.summary().expiringCount, 2);
    EXPECT_DOUBLE_EQ(f.expiry.summary().expiringQuantity, 7);
    EXPECT_EQ(f.expiry.summary().criticalCount, 1);
    EXPECT_EQ(f.expiry.summary().expiredCount, 1);
    EXPECT_EQ(f.expiry.batches().size(), 4);
    // The list, unlike the summary, also shows the batch sold down to 0.
    EXPECT_EQ(filtered(f.expiry.batches(), Filter::expiringSoon, 60, f.expiry.today()).size(), 3);
    // Days of 0 or less keep the stored ones.
    ASSERT_TRUE(f.expiry.load(0));
    EXPECT_EQ(f.expiry.warningDays(), 60);
}

TEST(ExpiryViewModel, DisposalChangesBatchStockAndBothLogsThenBumpsAndReloads) {
    InventoryFixture f;
    const Product milk = f.addProduct("m", "Milk", 2, 1);
    const ProductExpiryBatch b = f.addBatch(milk, -1, 5);
    ASSERT_TRUE(f.expiry.load());
    const int revision = f.refresh.revision();
    // The batch holds 5 but the product's stock is only 2, which is the case where the stock must
    // stop at 0 while the log keeps the full quantity.
    f.expiry.disposeBatch(b.id, "  spoiled ", "Ana", 5);
    EXPECT_GT(f.refresh.revision(), revision);
    EXPECT_FALSE(f.expiry.isSaving());
    // No load() is called in between, so the list seen here comes from the reload that the
    // disposal itself makes.
    ASSERT_EQ(f.expiry.batches().size(), 1);
    EXPECT_DOUBLE_EQ(f.expiry.batches().first().quantity, 0);
    EXPECT_EQ(f.expiry.batches().first().status, "disposed");
    EXPECT_DOUBLE_EQ(f.stockOf("m"), 0);  // never below 0; the movement keeps 5
    const auto moves = f.db().rawQuery("SELECT type, quantity, note FROM stock_movements");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_DOUBLE_EQ(moves.first().value("quantity").toDouble(), 5);
    // The reason is appended untrimmed, hence three spaces after the colon: one from the prefix
    // and two from the input.
    EXPECT_EQ(moves.first().value("note").toString(), "Expired disposal:   spoiled ");
    EXPECT_EQ(f.count("expiry_movements", "movement_type = 'disposed'"), 1);
    EXPECT_EQ(f.expiry.summary().expiredCount, 0);
}

TEST(ExpiryViewModel, FailuresReachTheCallerWithTheBusyFlagClearedAndOneActionRunsAtATime) {
    InventoryFixture f;
    const Product milk = f.addProduct("m", "Milk", 20, 1);
    const ProductExpiryBatch b = f.addBatch(milk, 10, 5);
    ASSERT_TRUE(f.expiry.load());
    EXPECT_EQ(test::errorOf([&] { f.expiry.returnBatchToSupplier(b.id, "late", "Ana", 9); }),
              "Return quantity exceeds available batch stock.");
    EXPECT_EQ(test::errorOf([&] { f.expiry.disposeBatch(b.id, "x", "Ana", 0); }), "Dispose quantity is required.");
    EXPECT_FALSE(f.expiry.isSaving());

    QString inner;
    // changed is emitted while the return is still running, and this handler runs inside that
    // emit, so it can try a second action in the middle of the first. The check for an empty text
    // limits it to one attempt. A final stock of 18 proves that the inner disposal of 1 took
    // nothing: 20 - 2.
    QObject::connect(&f.expiry, &ExpiryViewModel::changed, &f.expiry, [&] {
        if (f.expiry.isSaving() && inner.isEmpty())
            inner = test::errorOf([&] { f.expiry.disposeBatch(b.id, "again", "Ana", 1); });
    });
    f.expiry.returnBatchToSupplier(b.id, "late", "Ana", 2);
    EXPECT_EQ(inner, "Expiry action already in progress.");
    EXPECT_DOUBLE_EQ(f.stockOf("m"), 18);
}

TEST(ExpiryViewModel, FailedLoadClearsTheBusyFlagAndRevisionsReloadOnlyAfterAFirstLoad) {
    InventoryFixture f;
    const Product milk = f.addProduct("m", "Milk", 20, 1);
    f.addBatch(milk, 10, 5);
    f.refresh.bump();
    test::drainQueuedCalls();
    EXPECT_TRUE(f.expiry.batches().isEmpty());  // never loaded: stays empty
    ASSERT_TRUE(f.expiry.load());
    // A view in the table's place whose rows fail to read (integer overflow).
    f.db().execute("ALTER TABLE product_expiry_batches RENAME TO batches_away");
    // The rename comes first to free the name for the view. The smallest 64-bit integer has no
    // positive counterpart, so abs() raises an error in SQLite when a row is read, while creating
    // the view still succeeds. The one batch in the renamed table makes sure that a row is there
    // to trigger it.
    f.db().execute(
        "CREATE VIEW product_expiry_batches AS SELECT * FROM batches_away "
        "WHERE abs(-9223372036854775807 - 1) > 0");
    f.refresh.bump();
    test::drainQueuedCalls();
    EXPECT_FALSE(f.expiry.isLoading());
    EXPECT_FALSE(f.expiry.errorMessage().isEmpty());
    EXPECT_EQ(f.expiry.batches().size(), 1);  // the last good list stays
}
