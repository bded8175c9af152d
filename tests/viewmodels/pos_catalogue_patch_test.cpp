#include <gtest/gtest.h>

#include "support/catalog_fixture.h"
#include "viewmodels/barcode_scan_rules.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

namespace {

// A counter following a catalogue of drinks and food.
struct PatchedCounterFixture : test::CatalogFixture {
    PatchedCounterFixture() {
        user.grantAll();
        const struct {
            const char* id;
            const char* name;
            const char* category;
            const char* barcode;
        } rows[] = {
            {"cola", "Cola", "Drinks", "4800000000017"}, {"rice", "Rice", "Food", "4800000000024"},
            {"soda", "Soda", "Drinks", "4800000000031"}, {"bread", "Bread", "Food", "4800000000048"},
            {"tea", "Iced Tea", "Drinks", "4800000000055"},
        };
        for (const auto& r : rows)
            insertProduct(Product{.id = r.id,
                                  .name = r.name,
                                  .barcode = r.barcode,
                                  .categoryName = r.category,
                                  .sellingPrice = 20,
                                  .stockQty = 10});
        catalog = std::make_unique<ProductViewModel>(*repo, &user);
        catalog->loadProducts();
        pos = std::make_unique<PosViewModel>(PosViewModel::Dependencies{.catalog = catalog.get()});
        pos->initialize();
    }
    void write(const QString& sql) { db().execute(sql); }
    // A counter that derived everything from the catalogue as it is now.
    std::unique_ptr<PosViewModel> rebuilt() const {
        auto fresh = std::make_unique<PosViewModel>(PosViewModel::Dependencies{.catalog = catalog.get()});
        fresh->initialize();
        fresh->setCategory(pos->selectedCategory());
        fresh->setSearch(pos->searchQuery());
        return fresh;
    }

    std::unique_ptr<ProductViewModel> catalog;
    std::unique_ptr<PosViewModel> pos;
};

// What the grid shows of a list: each row's id, name, category and stock.
QStringList shownRows(const QList<Product>& list) {
    QStringList out;
    for (const Product& p : list)
        out << QStringLiteral("%1 %2 %3 %4").arg(p.id, p.name, p.categoryName).arg(p.stockQty);
    return out;
}

}  // namespace

// A sale's stock patch (and any patch in place) leaves the counter's lists as
// a counter deriving them from the whole catalogue again would have them:
// rows written again, leaving the search or entering it in catalogue order.
TEST(PosCataloguePatch, ThePatchedListsAreTheListsDerivedAgain) {
    const struct {
        const char* name;
        const char* category;
        const char* search;
        const char* change;
        const char* id;
    } cases[] = {
        {"no filter, stock", "All", "", "UPDATE products SET stock_qty = 3 WHERE id = 'rice'", "rice"},
        {"category, stock", "Drinks", "", "UPDATE products SET stock_qty = 4 WHERE id = 'soda'", "soda"},
        {"category, stock of a row not shown", "Drinks", "", "UPDATE products SET stock_qty = 1 WHERE id = 'bread'",
         "bread"},
        {"search, the row leaves", "All", "cola", "UPDATE products SET name = 'Pop' WHERE id = 'cola'", "cola"},
        {"search, a row enters", "All", "cola", "UPDATE products SET name = 'Cola Light' WHERE id = 'tea'", "tea"},
        {"search and category, a row enters in order", "Drinks", "o",
         "UPDATE products SET name = 'Lemon Tea' WHERE id = 'tea'", "tea"},
        {"a category name moves", "Drinks", "", "UPDATE products SET category_name = 'Food' WHERE id = 'soda'",
         "soda"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatchedCounterFixture fx;
        fx.pos->setCategory(c.category);
        fx.pos->setSearch(c.search);
        const int codes = fx.pos->codesRevision();
        fx.write(c.change);
        fx.catalog->refreshProducts({c.id});
        ASSERT_TRUE(fx.catalog->patchToCurrent().has_value());
        const auto again = fx.rebuilt();
        EXPECT_EQ(shownRows(fx.pos->products()), shownRows(again->products()));
        EXPECT_EQ(shownRows(fx.pos->filteredProducts()), shownRows(again->filteredProducts()));
        EXPECT_EQ(fx.pos->categories(), again->categories());
        EXPECT_EQ(fx.pos->selectedCategory(), again->selectedCategory());
        // No barcode moved; a moved category name derives everything again.
        if (QString(c.change).contains("category_name"))
            EXPECT_NE(fx.pos->codesRevision(), codes);
        else
            EXPECT_EQ(fx.pos->codesRevision(), codes);
    }
}

// The patch names the rows it wrote and whether a category or a code moved.
TEST(PosCataloguePatch, TheCataloguePatchNamesItsRows) {
    PatchedCounterFixture fx;
    const int version = fx.catalog->catalogueVersion();
    fx.write("UPDATE products SET stock_qty = 2 WHERE id IN ('soda', 'cola')");
    fx.catalog->refreshProducts({"soda", "cola"});
    auto patch = fx.catalog->patchToCurrent();
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->from, version);
    EXPECT_EQ(patch->to, fx.catalog->catalogueVersion());
    EXPECT_EQ(patch->rows, (QList<qsizetype>{1, 4}));  // catalogue order: Bread, Cola, Iced Tea, Rice, Soda
    EXPECT_FALSE(patch->categoriesMoved);
    EXPECT_FALSE(patch->codesMoved);

    fx.write("UPDATE products SET category_name = 'Snacks', barcode = '4800000000062' WHERE id = 'rice'");
    fx.catalog->refreshProducts({"rice"});
    patch = fx.catalog->patchToCurrent();
    ASSERT_TRUE(patch.has_value());
    EXPECT_TRUE(patch->categoriesMoved);
    EXPECT_TRUE(patch->codesMoved);

    // A full load is no patch.
    fx.catalog->loadProducts();
    EXPECT_FALSE(fx.catalog->patchToCurrent().has_value());
}

// A patch that changed a barcode moves the counter's codes revision: the scan
// index finds the new code and no longer the old one. A stock patch leaves
// the index, and a scan still reads the row's new stock.
TEST(PosCataloguePatch, TheScanIndexFollowsAPatchedCode) {
    PatchedCounterFixture fx;
    BarcodeLookup lookup;
    ASSERT_EQ(lookup.lookup(*fx.pos, "4800000000024").kind, ScanLookup::Kind::add);
    const int codes = fx.pos->codesRevision();

    fx.write("UPDATE products SET stock_qty = 6 WHERE id = 'rice'");
    fx.catalog->refreshProducts({"rice"});
    EXPECT_EQ(fx.pos->codesRevision(), codes);
    ScanLookup found = lookup.lookup(*fx.pos, "4800000000024");
    ASSERT_EQ(found.kind, ScanLookup::Kind::add);
    EXPECT_EQ(found.products.first().stockQty, 6);

    fx.write("UPDATE products SET barcode = '4800000000062' WHERE id = 'rice'");
    fx.catalog->refreshProducts({"rice"});
    EXPECT_NE(fx.pos->codesRevision(), codes);
    found = lookup.lookup(*fx.pos, "4800000000062");
    ASSERT_EQ(found.kind, ScanLookup::Kind::add);
    EXPECT_EQ(found.products.first().id, "rice");
    EXPECT_EQ(lookup.lookup(*fx.pos, "4800000000024").kind, ScanLookup::Kind::notFound);

    // Another counter's revisions are never this one's.
    PatchedCounterFixture other;
    EXPECT_NE(other.pos->codesRevision(), fx.pos->codesRevision());
}
