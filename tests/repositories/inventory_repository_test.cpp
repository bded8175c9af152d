/*
 * Checks how the inventory repository changes a product's stock, logs the movement and reports the
 * change onward. The fixture hands the repository a user with the adjusting right, a sync hook and
 * an alert callback that both record their calls, so a test can compare the stored level, the log
 * and these notifications after each change. Refused changes must leave no trace in the level or
 * the log and must not reach the hook.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/inventory_repository.h"
#include "repositories/stock_sync_hook.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;

namespace {

class RecordingStockSync : public StockSyncHook {
public:
    // Keeps the ids in call order, so a test can tell which movements were announced and how
    // often.
    void movementWritten(const StockMovement& movement) override { pushed << movement.id; }
    QStringList pushed;
};

struct InventoryFixture : CatalogFixture {
    InventoryFixture() {
        user.rights.insert(permission_keys::kAdjustInventory);
        // Built in the body because the dependencies point at members, which exist by then. The
        // callback captures this, so the fixture must not be moved or copied.
        repo = std::make_unique<InventoryRepository>(InventoryRepository::Dependencies{
            .db = db(),
            .user = &user,
            .sync = &stockSync,
            .uuid = {},
            .clock = &clock,
            .stockAlertCheck =
                [this](const QStringList& ids, const QString& source) {
                    alerts << source + QLatin1Char(':') + ids.join(QLatin1Char(','));
                },
        });
    }
    double stockOf(const QString& id) { return productRow(id).value(QStringLiteral("stock_qty")).toDouble(); }

    FakeClock clock;
    RecordingStockSync stockSync;
    QStringList alerts;
    std::unique_ptr<InventoryRepository> repo;
};

}  // namespace

TEST(InventoryRepository, ChangesLevelFromStoredValueAndLogsQuantityAsEntered) {
    struct Case {
        const char* type;
        double start;
        double quantity;
        double expected;
    };
    // "stock_in" adds, "stock_out" subtracts and "adjustment" replaces the level, so 7 adjusted to
    // 12 gives 12 and not 19. Results below zero are stored as 0: 3 - 5 and an adjustment to -2
    // both end there.
    const std::vector<Case> cases = {
        {"stock_in", 4, 6, 10},    {"stock_out", 3, 5, 0},   {"stock_out", 10, 4, 6},
        {"adjustment", 7, 12, 12}, {"adjustment", 7, -2, 0}, {"stock_in", 2, 0, 2},
    };
    for (const Case& c : cases) {
        InventoryFixture f;
        f.insertProduct(Product{.id = "p", .name = "Rice", .stockQty = c.start});
        // The caller's copy is stale: the database's own level must be used.
        const Product stale{.id = "p", .name = "Rice", .stockQty = 999};
        EXPECT_TRUE(f.repo->applyStockChange(stale, QString::fromLatin1(c.type), c.quantity, "count"));
        EXPECT_DOUBLE_EQ(f.stockOf("p"), c.expected) << c.type << " " << c.quantity;
        const auto moves = f.repo->getMovements();
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].type, QString::fromLatin1(c.type));
        // The log keeps the figure as entered, even where the level was cut off at 0: 5 for the
        // stock_out from 3, and -2 for the adjustment.
        EXPECT_DOUBLE_EQ(moves[0].quantity, c.quantity);
        EXPECT_EQ(moves[0].productName, "Rice");
        EXPECT_EQ(moves[0].note, "count");
        const auto row = f.db().query("stock_movements").first();
        EXPECT_EQ(row.value("sync_status").toString(), "pending");
        EXPECT_EQ(f.stockSync.pushed, QStringList{moves[0].id});
        // The source text is the same for the three movement types.
        EXPECT_EQ(f.alerts, QStringList{"stock_adjustment:p"});
    }
}

TEST(InventoryRepository, RepeatedSaveWithSameKeyAppliesOnce) {
    InventoryFixture f;
    f.insertProduct(Product{.id = "p", .name = "Rice", .stockQty = 5});
    const Product p{.id = "p", .name = "Rice", .stockQty = 5};
    EXPECT_TRUE(f.repo->applyStockChange(p, "stock_in", 3, "", "move-1"));
    // The key "move-1" is already used, so the call returns false without throwing: the level ends
    // at 8, not 11, and the hook is not called again.
    EXPECT_FALSE(f.repo->applyStockChange(p, "stock_in", 3, "", "move-1"));
    EXPECT_DOUBLE_EQ(f.stockOf("p"), 8);
    EXPECT_EQ(f.repo->getMovements().size(), 1);
    EXPECT_EQ(f.stockSync.pushed.size(), 1);
}

TEST(InventoryRepository, RefusesWithoutRightAndForUnknownProduct) {
    InventoryFixture f;
    f.insertProduct(Product{.id = "p", .name = "Rice", .stockQty = 5});
    EXPECT_EQ(errorOf([&] { f.repo->applyStockChange(Product{.id = "x", .name = "Ghost"}, "stock_in", 1, ""); }),
              "Product was not found.");
    EXPECT_TRUE(f.repo->getMovements().isEmpty());  // the movement row rolled back with it

    // A negative quantity is refused for "stock_out", which would otherwise raise the level, while
    // an "adjustment" accepts one.
    EXPECT_EQ(errorOf([&] { f.repo->applyStockChange(Product{.id = "p", .name = "Rice"}, "stock_out", -4, ""); }),
              "Quantity cannot be negative.");
    EXPECT_DOUBLE_EQ(f.stockOf("p"), 5);

    f.user.rights.remove(permission_keys::kAdjustInventory);
    EXPECT_EQ(errorOf([&] { f.repo->applyStockChange(Product{.id = "p", .name = "Rice"}, "stock_in", 1, ""); }),
              "You do not have permission to adjust stock.");
    EXPECT_DOUBLE_EQ(f.stockOf("p"), 5);
    // None of the three refusals reached the sync hook.
    EXPECT_TRUE(f.stockSync.pushed.isEmpty());
}

TEST(InventoryRepository, MovementsNewestFirstAndLowStockList) {
    InventoryFixture f;
    EXPECT_TRUE(f.repo->getMovements().isEmpty());
    f.repo->addMovement(StockMovement{.productId = "a",
                                      .productName = "A",
                                      .type = "stock_in",
                                      .quantity = 1,
                                      .createdAt = "2025-01-01T08:00:00.000"});
    f.repo->addMovement(StockMovement{.productId = "a",
                                      .productName = "A",
                                      .type = "stock_in",
                                      .quantity = 2,
                                      .createdAt = "2025-01-02T08:00:00.000"});
    const auto moves = f.repo->getMovements();
    ASSERT_EQ(moves.size(), 2);
    EXPECT_DOUBLE_EQ(moves[0].quantity, 2);
    // The entries were added without an id, so the repository supplied one.
    EXPECT_FALSE(moves[0].id.isEmpty());

    f.insertProduct(Product{.id = "eq", .name = "Equal", .stockQty = 5, .lowStockLevel = 5});
    f.insertProduct(Product{.id = "lo", .name = "Low", .stockQty = 1, .lowStockLevel = 5});
    f.insertProduct(Product{.id = "ok", .name = "Fine", .stockQty = 9, .lowStockLevel = 5});
    Product untracked{.id = "un", .name = "Untracked", .stockQty = 0, .lowStockLevel = 5};
    untracked.trackStockQuantity = false;
    f.insertProduct(untracked);
    QStringList ids;
    for (const Product& p : f.repo->getLowStockProducts()) ids << p.id;
    // A level equal to its limit counts as low, an untracked product does not even at 0, and the
    // lowest level comes first: 1 before 5, against the insertion order.
    EXPECT_EQ(ids, (QStringList{"lo", "eq"}));
}
