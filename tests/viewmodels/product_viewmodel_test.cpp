/*
 * Drives the product view model over a repository and the fixture's database, and checks what
 * callers see after loads, searches, saves, patches and changes of rights. A shared fixture ties
 * these together and counts change signals, while the repository counts loads and can be made to
 * fail. Refresh revisions pass through a controller: a write bumps it, another view model
 * following it reloads from the event loop, and the writer takes its own revision without
 * reloading. Part of the work is queued or runs on a worker, so tests wait for results or drain
 * queued calls before looking at the state.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <algorithm>
#include <atomic>
#include <tuple>

#include "services/app_refresh_controller.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "utils/app_error.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;
using qpos::test::waitResult;

namespace {

// The fixture's repository, counting loads, with a hook that runs inside a load
// (as another writer would while the products are being read).
class CountingRepository : public ProductRepository {
public:
    using ProductRepository::ProductRepository;
    QList<Product> getProducts() override {
        ++loads;
        // The hook is emptied before it is called, so it runs for one load only. Otherwise a hook
        // that causes another load would run again inside that load, and so on without end.
        if (duringLoad) std::exchange(duringLoad, {})();
        return ProductRepository::getProducts();
    }
    Category saveCategory(const Category& c) override {
        // Throwing before the base call means that nothing has been stored when the view model
        // sees the failure.
        if (failCategorySave) throw AppError::plain(QStringLiteral("disk full"));
        return ProductRepository::saveCategory(c);
    }
    int loads = 0;
    std::function<void()> duringLoad;
    bool failCategorySave = false;
};

struct VmFixture {
    VmFixture() : repo(f.deps()), vm(repo, &f.user) {
        // The lambda keeps the fixture's address, so a fixture must stay where it was built and
        // not be copied or moved.
        QObject::connect(&vm, &ProductViewModel::changed, [this] { ++notifications; });
    }
    // Keeps the order of the filtered list, so comparisons with it check the sorting as well as
    // the matches.
    QStringList filteredNames() const {
        QStringList out;
        for (const Product& p : vm.filteredProducts()) out << p.name;
        return out;
    }
    // The order of these members matters: the repository is built from the fixture and the view
    // model from the repository, and they are destroyed the other way round, so neither outlives
    // what it uses.
    CatalogFixture f;
    CountingRepository repo;
    ProductViewModel vm;
    int notifications = 0;
};

Product item(const QString& id, const QString& name) { return Product{.id = id, .name = name}; }

}  // namespace

TEST(ProductViewModel, SearchAndCategoryFilter) {
    VmFixture t;
    Product coke = item("1", "Coke Zero");
    Product water = item("2", "Water");
    water.barcode = "COKE-123";
    Product tea = item("3", "Tea");
    tea.sku = "sku-coke";
    Product juice = item("4", "Juice");
    juice.categoryName = "Beverages";
    Product chips = item("5", "Chips");
    chips.brandName = "CokeCo";
    chips.isActive = false;
    Product bread = item("6", "Bread");
    for (const Product& p : {coke, water, tea, juice, chips, bread}) t.f.insertProduct(p);
    t.vm.loadProducts();
    EXPECT_EQ(t.vm.filteredProducts().size(), 6);

    struct Case {
        QString search;
        QString category;
        QStringList names;
    };
    // The search trims, ignores case and looks at name, barcode, SKU, brand and category name: "
    // COKE " finds Water by its barcode, Tea by its SKU and the inactive Chips by its brand. The
    // category filter compares exactly, so "beverages" finds nothing while the search "bev" finds
    // Juice.
    const std::vector<Case> cases = {
        {"  COKE ", "All", {"Chips", "Coke Zero", "Tea", "Water"}},
        {"", "Beverages", {"Juice"}},
        {"", "beverages", {}},
        {"juice", "Beverages", {"Juice"}},
        {"bev", "All", {"Juice"}},
        {"zzz", "All", {}},
        {"", "All", {"Bread", "Chips", "Coke Zero", "Juice", "Tea", "Water"}},
    };
    for (const auto& c : cases) {
        t.vm.setSearchQuery(c.search);
        t.vm.setCategory(c.category);
        EXPECT_EQ(t.filteredNames(), c.names) << c.search.toStdString() << "/" << c.category.toStdString();
    }
    // The last case left the search empty, so the first "tea" is a change and signals once;
    // repeating it must not signal again, or views would redraw for nothing.
    const int before = t.notifications;
    t.vm.setSearchQuery("tea");
    t.vm.setSearchQuery("tea");
    EXPECT_EQ(t.notifications, before + 1);

    // Typing on narrows the last matches: each step shows what the same
    // search shows when typed afresh, also after a category change.
    const QStringList typed = {"c", "co", "cok", " coke", "coke z", "oke", "b", "br", "bread", "e"};
    // These are the reference answers. Going back to the empty search before each query keeps it
    // from building on the matches of the one before.
    QList<QStringList> fresh;
    for (const QString& q : typed) {
        t.vm.setSearchQuery("");
        t.vm.setSearchQuery(q);
        fresh << t.filteredNames();
    }
    t.vm.setSearchQuery("");
    // The same queries now follow each other directly. "coke z" to "oke" and "bread" to "e" do not
    // extend the previous text, so narrowing the last matches there would lose rows such as Juice
    // for "e".
    for (qsizetype i = 0; i < typed.size(); ++i) {
        t.vm.setSearchQuery(typed.at(i));
        EXPECT_EQ(t.filteredNames(), fresh.at(i)) << typed.at(i).toStdString();
    }
    // "jui" extends "ju", whose matches were taken within Beverages, and the category changes in
    // between. Rows found under one category must not be reused for another, which the final "e"
    // checks over the whole list.
    t.vm.setSearchQuery("e");
    t.vm.setCategory("Beverages");
    t.vm.setSearchQuery("ju");
    t.vm.setCategory("All");
    t.vm.setSearchQuery("jui");
    EXPECT_EQ(t.filteredNames(), QStringList{"Juice"});
    t.vm.setSearchQuery("e");
    EXPECT_EQ(t.filteredNames(), fresh.last());
}

// A query searched lately shows its rows again without a search, but only
// while the catalogue is the one it was searched in.
TEST(ProductViewModel, RecentSearchesFollowTheCatalogue) {
    VmFixture t;
    for (const Product& p : {item("1", "Coke"), item("2", "Cola"), item("3", "Water")}) t.f.insertProduct(p);
    t.vm.loadProducts();
    // "co" comes back after a shorter and after a longer query, so its rows may come from the
    // recent searches and must still be its own.
    for (const QString& q : {"co", "c", "co", "coke", "co"}) t.vm.setSearchQuery(q);
    EXPECT_EQ(t.filteredNames(), (QStringList{"Coke", "Cola"}));

    // Water did not match "co" before but does under its new name, so rows remembered from before
    // the patch would miss it.
    Product renamed = item("3", "Cold Water");
    t.vm.patchProducts({"3"}, {{"3", renamed}});
    // Setting a query that is already set does nothing, so the test steps through "c" to have "co"
    // looked up again.
    t.vm.setSearchQuery("c");
    t.vm.setSearchQuery("co");
    EXPECT_EQ(t.filteredNames(), (QStringList{"Coke", "Cola", "Cold Water"}));
    // An id paired with no product means that the product is gone: the patch takes it out of the
    // list, and the remembered rows must lose it too.
    t.vm.patchProducts({"1"}, {{"1", std::nullopt}});
    t.vm.setSearchQuery("c");
    t.vm.setSearchQuery("co");
    EXPECT_EQ(t.filteredNames(), (QStringList{"Cola", "Cold Water"}));
}

TEST(ProductViewModel, FindByCodeInTheLoadedCatalogue) {
    VmFixture t;
    Product a = item("a", "Alpha");
    a.barcode = "4800016";
    Product b = item("b", "Bravo");
    b.sku = "BRV-01";
    t.f.insertProduct(a);
    t.f.insertProduct(b);
    t.vm.loadProducts();
    struct Case {
        QString code;
        QString id;
    };
    // The code is trimmed and matched without regard to case against barcode and SKU. An empty
    // code must find nothing, although Alpha has no SKU and Bravo no barcode that it could equal.
    const std::vector<Case> cases = {{"4800016", "a"}, {" brv-01 ", "b"}, {"nope", ""}, {"", ""}};
    for (const auto& c : cases) {
        const auto found = t.vm.findByCode(c.code);
        EXPECT_EQ(found ? found->id : QString(), c.id) << c.code.toStdString();
    }
}

TEST(ProductViewModel, RevisionRules) {
    VmFixture t;
    AppRefreshController refresh;
    t.vm.revisions().follow(&refresh);  // revision 0: no load
    EXPECT_EQ(t.repo.loads, 0);
    // Revision 0 is where the view model already stands, so it is no news. Queued calls are run
    // before the count is checked, since a wrongly scheduled reload would otherwise not show yet.
    t.vm.revisions().revisionArrived(0);
    test::drainQueuedCalls();
    EXPECT_EQ(t.repo.loads, 0);

    refresh.bump();  // another writer

    test::drainQueuedCalls();
    EXPECT_EQ(t.repo.loads, 1);
    EXPECT_EQ(t.vm.lastLoadReason(), "refresh_revision_1");
    // Revision 1 has just been loaded, so hearing of it a second time must not read the catalogue
    // again.
    t.vm.revisions().revisionArrived(1);
    test::drainQueuedCalls();
    EXPECT_EQ(t.repo.loads, 1);

    // A revision arriving while a load runs is remembered and loaded once after it.
    t.repo.duringLoad = [&] { refresh.bump(); };
    // The manual load is the second. The bump inside it raises the revision to 2, which cannot be
    // served by rows already being read, so a third load follows with that revision as its reason.
    t.vm.loadProducts("manual");
    test::drainQueuedCalls();
    EXPECT_EQ(t.repo.loads, 3);
    EXPECT_EQ(t.vm.lastLoadReason(), "refresh_revision_2");
    EXPECT_FALSE(t.vm.isLoading());
    EXPECT_FALSE(t.vm.isRefreshing());
}

TEST(ProductViewModel, OwnWriteBumpsWithoutReloadingItself) {
    VmFixture t;
    // A second repository over the same data gives the other view model a load count of its own,
    // so the two can be told apart below.
    CountingRepository otherRepo(t.f.deps());
    ProductViewModel other(otherRepo, &t.f.user);
    AppRefreshController refresh;
    t.vm.revisions().follow(&refresh);
    other.revisions().follow(&refresh);
    t.f.insertProduct(item("1", "banana"));
    t.f.insertProduct(item("2", "Cherry"));
    t.vm.loadProducts();
    const int loads = t.repo.loads;

    const Product saved = waitResult(t.vm.saveProduct(Product{.name = "Apple", .sellingPrice = 5}));
    EXPECT_FALSE(saved.id.isEmpty());
    QStringList names;
    // The new product is placed without regard to case: comparing the raw characters would put
    // "banana" after "Cherry".
    for (const Product& p : t.vm.products()) names << p.name;
    EXPECT_EQ(names, (QStringList{"Apple", "banana", "Cherry"}));
    EXPECT_EQ(refresh.revision(), 1);
    // The other view model reloads from the event loop after the save's work
    // has returned: wait for that reload, then let anything it queued run.
    ASSERT_TRUE(test::waitUntil([&] { return otherRepo.loads >= 1; }));
    test::drainQueuedCalls();
    EXPECT_EQ(otherRepo.loads, 1);   // the other view model reloaded, once
    EXPECT_EQ(t.repo.loads, loads);  // took its own revision without a reload
    // The writer has to record its own revision as seen; otherwise it would take the bump for news
    // from elsewhere. The next one, revision 2, is then new again and loads once.
    EXPECT_EQ(t.vm.lastRefreshRevision(), 1);

    // The next revision from elsewhere reloads this one again.
    refresh.bump();
    test::drainQueuedCalls();
    EXPECT_EQ(t.repo.loads, loads + 1);
}

TEST(ProductViewModel, FailedWritesChangeNothing) {
    VmFixture t;
    AppRefreshController refresh;
    t.vm.revisions().follow(&refresh);
    t.f.insertProduct(item("1", "Coke"));
    t.vm.loadProducts();
    t.repo.failCategorySave = true;
    // This failure comes straight out of the call, while a failed product save arrives through the
    // awaited result. In both cases the revision stays at 0, so others are not sent to reload for
    // a write that never happened.
    EXPECT_EQ(errorOf([&] { t.vm.saveCategory(Category{"", "Drinks"}); }), "disk full");
    EXPECT_EQ(refresh.revision(), 0);
    EXPECT_TRUE(t.vm.categories().isEmpty());

    Product dup = item("", "Other");
    dup.barcode = "X";
    // The barcode is set directly in the database after the load, so the loaded list still shows
    // none. The save must be refused on the stored rows, with X and x counting as the same code.
    t.f.db().execute("UPDATE products SET barcode = 'x' WHERE id = '1'");
    EXPECT_THROW(waitResult(t.vm.saveProduct(dup)), AppError);
    EXPECT_EQ(t.vm.products().size(), 1);
    EXPECT_EQ(refresh.revision(), 0);

    Product bad = item("", "Pizza");
    // No code clashes this time; what sets this product apart is an option with a bar in its text.
    bad.variantOptions = {"Ham|Cheese"};
    EXPECT_THROW(waitResult(t.vm.saveProduct(bad)), AppError);
}

TEST(ProductViewModel, WriteRights) {
    struct Case {
        const char* label;
        QSet<QString> rights;
        std::function<void(VmFixture&)> action;
        QString error;
    };
    // An empty id is judged as adding and id "1" as editing. Several refused cases hold the right
    // to a neighbouring action, which shows that one right does not stand in for another.
    const std::vector<Case> cases = {
        {"add without right",
         {permission_keys::kEditProduct},
         [](VmFixture& t) { waitResult(t.vm.saveProduct(item("", "New"))); },
         "You do not have permission to add products."},
        {"edit without right",
         {permission_keys::kAddProduct},
         [](VmFixture& t) { waitResult(t.vm.saveProduct(item("1", "Renamed"))); },
         "You do not have permission to edit products."},
        {"edit with right",
         {permission_keys::kEditProduct},
         [](VmFixture& t) { waitResult(t.vm.saveProduct(item("1", "Renamed"))); },
         ""},
        {"delete without right",
         {permission_keys::kEditProduct},
         [](VmFixture& t) { t.vm.deleteProduct("1"); },
         "You do not have permission to delete products."},
        {"delete with right", {permission_keys::kDeleteProduct}, [](VmFixture& t) { t.vm.deleteProduct("1"); }, ""},
        {"category without right",
         {},
         [](VmFixture& t) {
             t.vm.saveCategory(Category{"", "X"});
         },
         "You do not have permission to edit categories."},
        {"markup without right",
         {permission_keys::kAddProduct},
         [](VmFixture& t) {
             t.vm.applyPriceMarkup(
                 {.markupType = "fixed", .markupValue = 1, .priceField = "retail", .products = {item("1", "Coke")}});
         },
         "You do not have permission to edit products."},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh fixture, so a rename or a deletion in one cannot affect the next.
        VmFixture t;
        t.f.insertProduct(item("1", "Coke"));
        // The view model holds a pointer to this user, so replacing the set takes effect at once,
        // without signing in again.
        t.f.user.rights = c.rights;
        // An action that throws nothing gives an empty text, which is what the permitted cases
        // expect.
        EXPECT_EQ(errorOf([&] { c.action(t); }), c.error) << c.label;
    }
}

TEST(ProductViewModel, CostHiddenWithoutViewCost) {
    VmFixture t;
    Product p = item("1", "Coke");
    p.costPrice = 12.5;
    p.sellingPrice = 20;
    p.barcode = "B1";
    t.f.insertProduct(p);
    t.f.user.rights.remove(permission_keys::kViewCost);
    t.vm.loadProducts();
    // The cost has to be hidden on each way out of the view model checked here: the full list, the
    // filtered list and the lookup by code. The selling price must come through unchanged.
    EXPECT_DOUBLE_EQ(t.vm.products().first().costPrice, 0);
    EXPECT_DOUBLE_EQ(t.vm.filteredProducts().first().costPrice, 0);
    EXPECT_DOUBLE_EQ(t.vm.findByCode("b1")->costPrice, 0);
    EXPECT_DOUBLE_EQ(t.vm.products().first().sellingPrice, 20);

    // Saving the form (cost shown as 0) keeps the stored cost and writes no cost audit.
    Product edit = t.vm.products().first();
    edit.name = "Coke Light";
    waitResult(t.vm.saveProduct(edit));
    // Read from the database, since the view model would show this user 0 in either case.
    EXPECT_DOUBLE_EQ(t.f.productRow("1").value("cost_price").toDouble(), 12.5);
    EXPECT_TRUE(t.f.audit.calls.isEmpty());

    t.f.user.rights.insert(permission_keys::kViewCost);
    // The loaded rows were masked for the old rights, so the view model has to be told of the
    // change before it shows the cost of 12.5.
    t.vm.userChanged();
    EXPECT_DOUBLE_EQ(t.vm.products().first().costPrice, 12.5);
}

// A bundle made by a user who cannot see costs keeps the cost its components
// hold, although every cost that user reads is 0.
TEST(ProductViewModel, ABundleSavedWithoutViewCostKeepsItsComponentsCost) {
    VmFixture t;
    Product laptop = item("lap", "Laptop");
    laptop.costPrice = 1500;
    laptop.sellingPrice = 2000;
    Product mouse = item("mou", "Mouse");
    mouse.costPrice = 250;
    mouse.sellingPrice = 400;
    t.f.insertProduct(laptop);
    t.f.insertProduct(mouse);
    t.f.user.rights.remove(permission_keys::kViewCost);
    t.vm.loadProducts();

    Product bundle{.id = "b1", .name = "Work Set"};
    bundle.productType = "combo";
    bundle.sellingPrice = 3500;
    // The components are built as this user's form would build them, from rows whose cost reads 0.
    // The list is sorted by name, so the laptop is component 0 and the mouse component 1, which
    // the later edit relies on.
    for (const Product& p : t.vm.products()) {
        ASSERT_DOUBLE_EQ(p.costPrice, 0);
        ProductComboComponent line;
        line.componentProductId = p.id;
        line.qtyUsed = p.id == "lap" ? 2 : 1;
        line.componentCost = p.costPrice;
        bundle.comboComponents << line;
    }
    waitResult(t.vm.saveProduct(bundle));
    // Two laptops at 1500 and one mouse at 250 make 3250. Adding up the costs passed in with the
    // components would give 0, so the stored costs must be used.
    EXPECT_DOUBLE_EQ(t.f.productRow("b1").value("cost_price").toDouble(), 3250);

    // Edited again by that user: worked out anew, not written as 0.
    bundle.comboComponents[1].qtyUsed = 3;
    waitResult(t.vm.saveProduct(bundle));
    EXPECT_DOUBLE_EQ(t.f.productRow("b1").value("cost_price").toDouble(), 3000 + 750);
}

TEST(ProductViewModel, MarkupReloadsAndBumps) {
    VmFixture t;
    AppRefreshController refresh;
    t.vm.revisions().follow(&refresh);
    Product p = item("1", "Coke");
    p.sellingPrice = 99.99;
    t.f.insertProduct(p);
    t.vm.loadProducts();
    // 99.99 plus 10 percent is 109.989, which nearest_1 rounds to 110. The returned batch id is
    // the key for reading the changed items back.
    const QString batch = t.vm.applyPriceMarkup({.title = "Oct",
                                                 .markupType = "percentage",
                                                 .markupValue = 10,
                                                 .targetType = "all",
                                                 .priceField = "retail",
                                                 .roundingMode = "nearest_1",
                                                 .products = t.vm.products()});
    EXPECT_FALSE(batch.isEmpty());
    EXPECT_DOUBLE_EQ(t.vm.products().first().sellingPrice, 110);
    EXPECT_EQ(t.vm.lastLoadReason(), "apply_price_markup");
    EXPECT_EQ(refresh.revision(), 1);
    EXPECT_EQ(t.vm.getMarkupItems(batch).size(), 1);
    // 12.34 plus 5 is 17.34, and the nearest multiple of 5 is 15: rounding comes after the markup
    // and can take part of it away.
    EXPECT_DOUBLE_EQ(ProductViewModel::previewMarkedUpPrice("fixed", "nearest_5", 5, 12.34), 15);

    // The rights are untouched here; only the user id is emptied, and that alone must stop the
    // markup.
    t.f.user.userId.clear();
    EXPECT_EQ(errorOf([&] {
                  t.vm.applyPriceMarkup(
                      {.markupType = "fixed", .markupValue = 1, .priceField = "retail", .products = t.vm.products()});
              }),
              "Sign in to apply a price markup.");
}

// A saved product moves to where sorting the whole list by lower-cased name
// would put it, products of equal names keeping their order, whether the
// list is patched in place (already in that order) or sorted whole.
TEST(ProductViewModel, SavedProductTakesItsPlaceByName) {
    struct Case {
        const char* what;
        QString id;  // empty: a new product
        QString name;
        QStringList order;  // ids after the save
    };
    // Products 2 and 3 are both called "banana", so only the ids show how equal names are ordered.
    // Product 1 renamed to "Banana" stays ahead of them because it already stood there, and
    // product 4 as "BANANA" stays behind them. A new product has no earlier place and goes after
    // its equals, as "Cherry" does after 4.
    const Case cases[] = {
        {"renamed to an equal name keeps its place", "1", "Banana", {"1", "2", "3", "4"}},
        {"renamed to an equal name from below keeps its place", "4", "BANANA", {"1", "2", "3", "4"}},
        {"renamed past the others moves last", "2", "zucchini", {"1", "3", "4", "2"}},
        {"renamed to the front", "4", "Aardvark", {"4", "1", "2", "3"}},
        {"a new product between", "", "avocado", {"1", "new", "2", "3", "4"}},
        {"a new product of an equal name goes after it", "", "Cherry", {"1", "2", "3", "4", "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both ways of placing the product must give the same order, so each case runs once with
        // each starting list.
        for (const bool loadedOrder : {true, false}) {
            VmFixture t;
            t.f.user.grantAll();
            // All lower case: the loaded order (by stored name) is already the
            // lower-cased order; with "Zed" first it is not, and the list is sorted whole.
            t.f.insertProduct(item("1", "apple"));
            t.f.insertProduct(item("2", "banana"));
            t.f.insertProduct(item("3", "banana"));
            t.f.insertProduct(item("4", "cherry"));
            if (!loadedOrder) t.f.insertProduct(item("z", "Zed"));
            t.vm.loadProducts();
            // A new product brings its own id, so it can be recognised in the list after the save.
            Product p{.id = "new"};
            // A rename starts from the loaded row, so the fields that the case does not touch are
            // saved as they were.
            if (!c.id.isEmpty())
                for (const Product& known : t.vm.products())
                    if (known.id == c.id) p = known;
            p.name = c.name;
            p.sellingPrice = 5;
            waitResult(t.vm.saveProduct(p));
            QStringList ids;
            // "Zed" only serves to force the whole sort, so it is left out and one expected order
            // fits both runs.
            for (const Product& known : t.vm.products())
                if (known.id != "z") ids << known.id;
            EXPECT_EQ(ids, c.order) << (loadedOrder ? "patched in place" : "sorted whole");
            // The text that the search looks at must follow the rename too; a product found only
            // by its old name would be missing here.
            t.vm.setSearchQuery(c.name.toLower());
            bool found = false;
            for (const Product& shown : t.vm.filteredProducts()) found = found || shown.id == p.id;
            EXPECT_TRUE(found) << "the search finds the saved product by its new name";
        }
    }
}

// A background load that was reading while the sold products were patched
// must not bring their old stock back: the patch starts a newer read.
TEST(ProductViewModel, PatchDuringABackgroundLoadIsNotUndone) {
    VmFixture t;
    Product p = item("1", "Coke");
    p.stockQty = 5;
    t.f.insertProduct(p);
    t.vm.loadProducts();
    // The semaphore starts empty, so the first background read stays blocked until the test
    // releases it, which fixes the order of load and sale.
    QSemaphore gate;
    std::atomic_int reads{0};
    t.vm.setBackgroundReader([&] {
        ProductViewModel::Catalogue c;
        Product read = item("1", "Coke");
        // The old count comes back from the increment, so only the first read waits. It is counted
        // before it blocks, which lets the test see that it has begun.
        if (reads.fetch_add(1) == 0) {
            gate.acquire();  // the first read took its snapshot before the sale
            read.stockQty = 5;
        } else {
            read.stockQty = 3;
        }
        c.products = {read};
        return c;
    });
    t.vm.loadProductsInBackground("refresh");
    // The sale must not happen before the first read is under way, or there would be no outdated
    // snapshot to test against.
    ASSERT_TRUE(test::waitUntil([&] { return reads.load() == 1; }));
    t.f.db().execute("UPDATE products SET stock_qty = 3 WHERE id = '1'");  // the sale
    // The patch reads the sold product from the database and shows a stock of 3 at once, while the
    // older load is still held at the gate.
    t.vm.refreshProducts({"1"});
    EXPECT_DOUBLE_EQ(t.vm.products().first().stockQty, 3);
    // The first read now finishes with a stock of 5. Its result must be dropped, and a second
    // read, which sees 3, has to take its place.
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return reads.load() == 2 && !t.vm.isRefreshing(); }));
    // Anything still queued is run before the last check, so a late result with the old stock
    // would be caught.
    test::drainQueuedCalls();
    EXPECT_DOUBLE_EQ(t.vm.products().first().stockQty, 3);
}

// A patch read and applied on a worker: the search shows the patched rows,
// a reader's copy stays as it was, and a load made while the patch was on its
// way is patched rather than undone.
TEST(ProductViewModel, AWorkerPatchFollowsTheSearchAndKeepsALoadMadeMeanwhile) {
    VmFixture t;
    for (const auto& [id, name, stock] : {std::tuple{"1", "Coke", 5.0}, std::tuple{"2", "Sprite", 4.0},
                                          std::tuple{"3", "Cocoa", 2.0}}) {
        Product p = item(id, name);
        p.stockQty = stock;
        t.f.insertProduct(p);
    }
    t.vm.loadProducts();
    t.vm.setSearchQuery("co");
    ASSERT_EQ(t.filteredNames(), (QStringList{"Cocoa", "Coke"}));
    // Copying a QList shares its rows until one side changes them. The patch must therefore work
    // on rows of its own, or this copy would change while someone reads it.
    const QList<Product> held = t.vm.products();

    // Returns a copy of the row, so the edits below leave the held list as it was. The id must be
    // in that list.
    const auto heldRow = [&](const QString& id) {
        return *std::find_if(held.cbegin(), held.cend(), [&](const Product& p) { return p.id == id; });
    };
    // The three changes cover what a patch can do to a search for "co": Coke stays with a new
    // stock, Sprite becomes Cola and comes in, and Cocoa becomes Tea and drops out.
    Product coke = heldRow("1");
    coke.stockQty = 3;
    Product cola = heldRow("2");
    cola.name = "Cola";
    Product cocoa = heldRow("3");
    cocoa.name = "Tea";
    const QHash<QString, std::optional<Product>> fresh{{"1", coke}, {"2", cola}, {"3", cocoa}};
    // The version is noted before the call. If it is unchanged straight afterwards, the patch was
    // not applied on the calling thread, and its later change marks the arrival of the result.
    const int version = t.vm.catalogueVersion();
    t.vm.patchProductsInBackground({"1", "2", "3"}, fresh);
    EXPECT_EQ(t.vm.catalogueVersion(), version) << "patched on this thread";
    ASSERT_TRUE(test::waitUntil([&] { return t.vm.catalogueVersion() != version; }));
    EXPECT_EQ(t.filteredNames(), (QStringList{"Coke", "Cola"}));
    EXPECT_DOUBLE_EQ(t.vm.filteredProducts().at(0).stockQty, 3);
    EXPECT_EQ(heldRow("2").name, "Sprite") << "a reader's copy changed under it";

    // The brand is written to the database only, so it can reach the list only through the load.
    // The stock of 1 is the reverse: it exists only in the patch, as the stored row still holds 5.
    t.f.db().execute("UPDATE products SET brand_name = 'Fizz' WHERE id = '2'");
    coke.stockQty = 1;
    t.vm.patchProductsInBackground({"1"}, {{"1", coke}});
    t.vm.loadProducts();  // reads the stored rows while the patch is on its way
    // Taken after the load has raised the version, so the next change is the patch arriving and
    // not the load itself.
    const int loaded = t.vm.catalogueVersion();
    ASSERT_TRUE(test::waitUntil([&] { return t.vm.catalogueVersion() != loaded; }));
    test::drainQueuedCalls();
    const QList<Product>& all = t.vm.products();
    ASSERT_EQ(all.size(), 3);
    // Both must hold at once: a patch built on the list from before the load would lose the brand,
    // and dropping the patch would bring back the stored stock of 5.
    for (const Product& p : all) {
        if (p.id == "1") EXPECT_DOUBLE_EQ(p.stockQty, 1);
        if (p.id == "2") EXPECT_EQ(p.brandName, "Fizz");
    }
}
