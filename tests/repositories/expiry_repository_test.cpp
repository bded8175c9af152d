/*
 * Checks how stock is taken from expiry batches, earliest date first, for products and for coffee
 * ingredients, and how new batches are received. The fixture fixes the clock at 10 March 2025,
 * stores a tracked product "milk" and writes batches directly into the table; a sale then goes
 * through the repository inside a database transaction, and the tests read back quantities and
 * movements. That transaction is part of the contract: the sale refuses to run without one, and a
 * refusal undoes the caller's other writes too.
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

struct ExpiryFixture : CatalogFixture {
    // Dates before 10 March 2025 are expired for these tests, whatever the real date.
    ExpiryFixture() : clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0))), expiry({.db = db(), .clock = &clock}) {
        // The batch and movement tables must be in place before the first insert into them.
        db().ensureExpirySchema();
        Product milk{.id = "milk", .name = "Milk", .stockQty = 50};
        milk.trackExpiryDate = true;
        insertProduct(milk);
    }
    // createdAt can be set because it decides between batches with the same expiry date.
    void addBatch(const QString& id, double qty, const QString& expiryDate, const QString& createdAt = "2025-01-01") {
        db().execute(
            "INSERT INTO product_expiry_batches (id, product_id, product_name, expiry_date, quantity, "
            "original_quantity, created_at, updated_at) VALUES (?, 'milk', 'Milk', ?, ?, ?, ?, ?)",
            {id, expiryDate, qty, qty, createdAt, createdAt});
    }
    double qtyOf(const QString& id) {
        return db().query("product_expiry_batches", {"quantity"}, "id = ?", {id}).value(0).value("quantity").toDouble();
    }
    // Wraps the sale in the transaction it requires; an error thrown by the sale passes through to
    // the caller after the rollback.
    void sell(double qty) {
        db().transaction([&] { expiry.sellFefoForProduct("Carla", "milk", "INV-7", qty, true); });
    }

    FakeClock clock;
    ExpiryRepository expiry;
};

}  // namespace

TEST(ExpiryRepository, SellsEarliestExpiryFirst) {
    ExpiryFixture f;
    f.addBatch("later", 10, "2025-06-01T00:00:00.000");
    f.addBatch("early", 5, "2025-04-01T00:00:00.000");
    // 7 are sold: 5 empty "early" and the other 2 come from "later", leaving 8, although "later"
    // was inserted first.
    f.sell(7);
    EXPECT_DOUBLE_EQ(f.qtyOf("early"), 0);
    EXPECT_DOUBLE_EQ(f.qtyOf("later"), 8);
    // Selling a batch down to 0 does not change its status.
    EXPECT_EQ(f.db().query("product_expiry_batches", {}, "id = 'early'").first().value("status").toString(), "active");
    // One movement is written per batch touched, and sorting by quantity gives the 5 and the 2 a
    // fixed order.
    const auto moves = f.db().query("expiry_movements", {}, {}, {}, "quantity DESC");
    ASSERT_EQ(moves.size(), 2);
    EXPECT_DOUBLE_EQ(moves[0].value("quantity").toDouble(), 5);
    EXPECT_EQ(moves[0].value("batch_id").toString(), "early");
    EXPECT_DOUBLE_EQ(moves[1].value("quantity").toDouble(), 2);
    for (const auto& m : moves) {
        EXPECT_EQ(m.value("note").toString(), "Sold via INV-7");
        EXPECT_EQ(m.value("movement_type").toString(), "sold");
        EXPECT_EQ(m.value("reference_number").toString(), "INV-7");
    }
}

TEST(ExpiryRepository, ExpiredStockIsNeverSoldAndNothingChanges) {
    ExpiryFixture f;
    f.addBatch("expired", 10, "2025-03-09T00:00:00.000");
    f.addBatch("valid", 3, "2025-03-10T00:00:00.000");  // expires today: still sellable
    // The batches hold 13 together, but just 3 of them are unexpired, so a sale of 5 is refused
    // before anything is taken.
    EXPECT_EQ(errorOf([&] { f.sell(5); }), "Cannot sell this item because inventory batch is expired.");
    EXPECT_DOUBLE_EQ(f.qtyOf("expired"), 10);
    EXPECT_DOUBLE_EQ(f.qtyOf("valid"), 3);
    EXPECT_TRUE(f.db().query("expiry_movements").isEmpty());
    EXPECT_EQ(errorOf([&] { f.db().transaction([&] { f.expiry.validateCanSellProduct("milk", 5); }); }),
              "Cannot sell this item because inventory batch is expired.");
    // The same check passes for 3, exactly what is sellable; an exception here would fail the
    // test.
    f.db().transaction([&] { f.expiry.validateCanSellProduct("milk", 3); });
    f.sell(3);
    EXPECT_DOUBLE_EQ(f.qtyOf("valid"), 0);
}

TEST(ExpiryRepository, RefusalRollsBackTheCallersWholeTransaction) {
    ExpiryFixture f;
    f.addBatch("b", 2, "2025-05-01");
    EXPECT_FALSE(errorOf([&] {
                     f.db().transaction([&] {
                         // Stands for the caller's own write in the same transaction, which must
                         // vanish when the sale after it fails.
                         f.db().execute("UPDATE products SET stock_qty = 1 WHERE id = 'milk'");
                         f.expiry.sellFefoForProduct("Carla", "milk", "INV-8", 3, true);
                     });
                 }).isEmpty());
    // Back at 50 and not 1: the error left the lambda, so the whole transaction was rolled back.
    EXPECT_DOUBLE_EQ(f.productRow("milk").value("stock_qty").toDouble(), 50);
    EXPECT_DOUBLE_EQ(f.qtyOf("b"), 2);
    // Outside a transaction nothing runs.
    EXPECT_FALSE(errorOf([&] { f.expiry.sellFefoForProduct("Carla", "milk", "INV-8", 1, true); }).isEmpty());
    EXPECT_DOUBLE_EQ(f.qtyOf("b"), 2);
}

TEST(ExpiryRepository, OrderTiesUnreadableDatesAndTrackingOff) {
    ExpiryFixture f;
    // Inserted in reverse, so that insertion order alone would give the wrong result.
    f.addBatch("second", 4, "2025-05-01T00:00:00.000", "2025-01-02");
    f.addBatch("first", 4, "2025-05-01T00:00:00.000", "2025-01-01");
    f.addBatch("odd", 4, "someday");
    // The dates are equal, so the earlier createdAt goes first: 4 from "first" and 2 from
    // "second".
    f.sell(6);
    EXPECT_DOUBLE_EQ(f.qtyOf("first"), 0);
    EXPECT_DOUBLE_EQ(f.qtyOf("second"), 2);
    EXPECT_DOUBLE_EQ(f.qtyOf("odd"), 4);
    // Takes the last 2 of "second" and then the 4 of "odd".
    f.sell(6);  // the unreadable date sorts after the ISO texts and is sold from
    EXPECT_DOUBLE_EQ(f.qtyOf("odd"), 0);

    f.insertProduct(Product{.id = "salt", .name = "Salt"});
    // With the last argument false no batches are needed: 100 can be sold though "salt" has none.
    f.db().transaction([&] { f.expiry.sellFefoForProduct("Carla", "salt", "INV-9", 100, false); });
    ExpiryFixture g;  // tracking on, no batches at all
    // A tracked product without batches is refused with the same message, even though nothing has
    // expired.
    EXPECT_EQ(errorOf([&] { g.sell(1); }), "Cannot sell this item because inventory batch is expired.");
}

TEST(ExpiryRepository, AddBatchStoresMidnightAndTurnsTrackingOn) {
    ExpiryFixture f;
    f.insertProduct(Product{.id = "egg", .name = "Egg"});
    // The transaction hands back what the lambda returns, here the stored batch.
    const ProductExpiryBatch b = f.db().transaction([&] {
        return f.expiry.addProductBatch({.productId = "egg",
                                         .productName = "Egg",
                                         .expiryDate = " 2026-03-05 ",
                                         .quantity = 12,
                                         .stockReceiptNumber = "SR-2025-000001",
                                         .createdBy = " Ben "});
    });
    // The spaces are trimmed and a plain date becomes midnight of that day, the same text form as
    // the other stored dates.
    EXPECT_EQ(b.expiryDate, "2026-03-05T00:00:00.000");
    EXPECT_DOUBLE_EQ(b.originalQuantity, 12);
    // Receiving a batch switched tracking on for a product that was inserted without asking for
    // it.
    EXPECT_EQ(f.productRow("egg").value("track_expiry_date").toInt(), 1);
    const auto moves = f.db().query("expiry_movements", {}, "batch_id = ?", {b.id});
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("movement_type").toString(), "received");
    EXPECT_EQ(moves[0].value("note").toString(), "Expiry batch received");
    EXPECT_EQ(moves[0].value("created_by").toString(), "Ben");

    // Returns the message of a refused batch; each call has its own transaction, so one failure
    // does not affect the next.
    const auto addErr = [&](double qty, const QString& date) {
        return errorOf([&] {
            f.db().transaction([&] {
                f.expiry.addProductBatch(
                    {.productId = "egg", .productName = "Egg", .expiryDate = date, .quantity = qty});
            });
        });
    };
    // Both values are bad here, and the message shows that the quantity is checked before the
    // date.
    EXPECT_EQ(addErr(0, "bad"), "Expiry quantity is required.");
    EXPECT_EQ(addErr(1, "not a date"), "Expiry date is required.");
}

TEST(ExpiryRepository, CoffeeIngredientBatches) {
    ExpiryFixture f;
    const auto addCoffee = [&](const QString& id, double qty, const QString& date) {
        f.db().execute(
            "INSERT INTO coffee_expiry_batches (id, ingredient_id, ingredient_name, expiry_date, quantity, "
            "original_quantity, created_at, updated_at) VALUES (?, 'beans', 'Beans', ?, ?, ?, 't', 't')",
            {id, date, qty, qty});
    };
    // Gives the error text, or an empty string when the transaction went through.
    const auto inTx = [&](const std::function<void()>& fn) { return errorOf([&] { f.db().transaction(fn); }); };
    // No rows: never limited.
    EXPECT_EQ(inTx([&] { f.expiry.deductFefoForCoffeeIngredient("beans", "INV-1", 1000); }), "");

    addCoffee("old", 100, "2025-03-01");
    // Once an ingredient has a batch row it is limited: 100 are stored but expired, so not even 1
    // is available.
    EXPECT_EQ(inTx([&] { f.expiry.validateCoffeeIngredientAvailable("beans", 1); }),
              "Cannot sell this item because inventory batch is expired.");
    addCoffee("fresh", 50, "2025-04-01");
    // 60 would fit in the 150 stored, but only the 50 of "fresh" may be used.
    EXPECT_EQ(inTx([&] { f.expiry.deductFefoForCoffeeIngredient("beans", "INV-2", 60); }),
              "Cannot sell this item because inventory batch is expired.");
    EXPECT_EQ(inTx([&] { f.expiry.deductFefoForCoffeeIngredient("beans", "INV-3", 20); }), "");
    EXPECT_DOUBLE_EQ(f.db().query("coffee_expiry_batches", {}, "id = 'fresh'").first().value("quantity").toDouble(),
                     30);
    const auto moves = f.db().query("coffee_expiry_movements");
    // Only INV-3 left a movement: INV-1 had no batch to take from and INV-2 was refused.
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("note").toString(), "Used via INV-3");
}
