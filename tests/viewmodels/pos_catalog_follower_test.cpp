/*
 * Checks how PosCatalogFollower keeps the product catalogue current around a sale, and counts full
 * reads to tell a targeted refresh from a whole reload. The fixture holds a combo and a variant
 * product that both draw on rice, so one stock change must show in three rows. A stored sale is
 * played as a follow call that opens it with the cart, a direct SQL stock update, a follow call
 * that closes it, and a bump of the shared refresh controller. Queued calls have to be drained, or
 * waited for, before the final state is compared.
 */
#include <gtest/gtest.h>

#include "services/app_refresh_controller.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

namespace {

// Counts the full catalogue reads.
class CountingRepository : public ProductRepository {
public:
    using ProductRepository::ProductRepository;
    // Counts, then defers to the base class so the catalogue still gets real rows. The fixture's
    // own load already counts once, so tests compare with a number taken beforehand and not with
    // zero.
    QList<Product> getProducts() override {
        ++fullReads;
        return ProductRepository::getProducts();
    }
    int fullReads = 0;
};

// The pointer points into the caller's list and holds only while that list is unchanged. An
// unknown id gives null; the tests ask only for ids the fixture inserted.
const Product* find(const QList<Product>& list, const QString& id) {
    for (const Product& p : list)
        if (p.id == id) return &p;
    return nullptr;
}

struct FollowerFixture : test::CatalogFixture {
    FollowerFixture() {
        user.grantAll();
        insertProduct(Product{.id = "rice", .name = "Rice", .sellingPrice = 50, .stockQty = 10});
        insertProduct(
            Product{.id = "meal", .name = "Meal", .sellingPrice = 120, .stockQty = 0, .productType = "combo"});
        Product bowl{.id = "bowl",
                     .name = "Bowl",
                     .sellingPrice = 80,
                     .stockQty = 5,
                     .hasVariants = true,
                     .variantOptions = {"Extra Rice"}};
        bowl.variantComponentProductIds.insert("Extra Rice", "rice");
        insertProduct(bowl);
        insertProduct(Product{.id = "other", .name = "Other", .sellingPrice = 5, .stockQty = 3});
        db().execute(
            "INSERT INTO combo_components (id, combo_product_id, component_product_id, qty_used, created_at, "
            "updated_at) VALUES ('cc1', 'meal', 'rice', 1, 'now', 'now')");
        counting = std::make_unique<CountingRepository>(deps());
        catalog = std::make_unique<ProductViewModel>(*counting, &user);
        catalog->revisions().follow(&refresh);
        catalog->loadProducts();
    }
    // Writes straight to the table, so the catalogue keeps its old stock until a follow or a bump
    // makes it read again.
    void sellRice(double left) { db().execute("UPDATE products SET stock_qty = ? WHERE id = 'rice'", {left}); }
    QList<CartItem> cart() {
        QList<CartItem> lines;
        for (const char* id : {"meal", "bowl"})
            lines << CartItem{.product = *find(catalog->products(), id), .quantity = 1};
        return lines;
    }

    // Members are destroyed in reverse order, so the catalogue goes before the repository it reads
    // and the controller it follows.
    AppRefreshController refresh;
    std::unique_ptr<CountingRepository> counting;
    std::unique_ptr<ProductViewModel> catalog;
    PosViewModel pos;
};

}  // namespace

TEST(PosCatalogFollower, TheProductsASaleChangesAreItsLinesAndTheirComponents) {
    FollowerFixture fx;
    // Rice belongs to both the combo and the bowl's variant option, yet is listed once, at the
    // combo's place.
    EXPECT_EQ(PosCatalogFollower::changedProductIds(fx.cart()), (QStringList{"meal", "rice", "bowl"}));
}

TEST(PosCatalogFollower, AStoredSaleRefreshesOnlyItsProductsWithoutAFullReload) {
    FollowerFixture fx;
    PosCatalogFollower follower(fx.pos, *fx.catalog);
    const int reads = fx.counting->fullReads;
    follower.follow(true, std::nullopt, fx.cart());
    fx.sellRice(7);
    // The id differs from the one given at the opening call (none, then sale-1), which marks the
    // sale as stored. The cart passed here is empty, so the products must come from the opening
    // call.
    follower.follow(false, QStringLiteral("sale-1"), {});
    fx.refresh.bump();  // the sale's own revision
    test::drainQueuedCalls();
    EXPECT_EQ(fx.counting->fullReads, reads);
    const QList<Product>& all = fx.catalog->products();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(find(all, "rice")->stockQty, 7);
    // Bowl and meal carry their own copies of rice's stock, so refreshing the rice row alone would
    // leave these two at 10.
    EXPECT_EQ(find(all, "bowl")->variantComponentStockQty.value("Extra Rice"), 7);
    ASSERT_EQ(find(all, "meal")->comboComponents.size(), 1);
    EXPECT_EQ(find(all, "meal")->comboComponents.first().componentStockQty, 7);
    // Another writer's change still reloads everything.
    fx.refresh.bump();
    test::drainQueuedCalls();
    EXPECT_EQ(fx.counting->fullReads, reads + 1);
}

TEST(PosCatalogFollower, ARefusedSaleGivesTheRevisionBack) {
    FollowerFixture fx;
    PosCatalogFollower follower(fx.pos, *fx.catalog);
    const int reads = fx.counting->fullReads;
    follower.follow(true, QStringLiteral("sale-0"), fx.cart());
    // The same id before and after means no new sale was stored, so the next bump is not taken for
    // this sale's and causes one full reload.
    follower.follow(false, QStringLiteral("sale-0"), fx.cart());
    fx.sellRice(2);
    fx.refresh.bump();  // someone else's stock change
    test::drainQueuedCalls();
    EXPECT_EQ(fx.counting->fullReads, reads + 1);
    EXPECT_EQ(find(fx.catalog->products(), "rice")->stockQty, 2);
}

TEST(PosCatalogFollower, WithADatabaseTheSoldProductsAreReadOnAWorkerAfterThePress) {
    FollowerFixture fx;
    PosCatalogFollower follower(fx.pos, *fx.catalog);
    follower.setDatabasePath(fx.db().databasePath());
    const int reads = fx.counting->fullReads;
    follower.follow(true, std::nullopt, fx.cart());
    fx.sellRice(4);
    follower.follow(false, QStringLiteral("sale-1"), {});
    // The press has returned: the catalogue still shows what it showed.
    EXPECT_EQ(find(fx.catalog->products(), "rice")->stockQty, 10);
    fx.refresh.bump();  // the sale's own revision
    // The worker's result arrives at an unknown moment, so this polls; a single drain could run
    // before it is there.
    ASSERT_TRUE(test::waitUntil([&] { return find(fx.catalog->products(), "rice")->stockQty == 4; }));
    EXPECT_EQ(find(fx.catalog->products(), "bowl")->variantComponentStockQty.value("Extra Rice"), 4);
    EXPECT_EQ(find(fx.catalog->products(), "meal")->comboComponents.first().componentStockQty, 4);
    // Lets a reload queued by the bump run first, so that the count below would show it.
    test::drainQueuedCalls();
    EXPECT_EQ(fx.counting->fullReads, reads);
}
