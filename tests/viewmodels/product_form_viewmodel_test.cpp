/*
 * Follows the product form from typed text to stored rows. The rule tests pass a FormInput,
 * usually validInput with a few fields altered, to buildProduct, which gives either a product or a
 * message saying why not; the helpers for branches, variants, components and recipes are also
 * called directly. The ProductFormSave tests then run ProductFormViewModel::save against the
 * fixture's database and read the rows back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/catalog_fixture.h"
#include "support/form_recipe_modules.h"
#include "utils/app_error.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;
using namespace qpos::product_form;
using qpos::test::CatalogFixture;
using qpos::test::waitResult;

namespace {

// Gives an input that buildProduct accepts as it stands, so a test that alters one field knows
// what caused a refusal. Numbers are text, as typed. Fields not set here, such as the branch,
// variant and recipe ones, keep the defaults of FormInput.
FormInput validInput() {
    FormInput in;
    in.name = QStringLiteral("Tea");
    in.unit = QStringLiteral("pc");
    in.costPrice = QStringLiteral("5");
    in.sellingPrice = QStringLiteral("10");
    in.wholesalePrice = in.wholesaleMinQty = in.stock = QStringLiteral("0");
    in.lowStock = QStringLiteral("5");
    in.coffeeGrams = in.milkMl = QStringLiteral("0");
    in.cups = QStringLiteral("1");
    in.warrantyDays = QStringLiteral("365");
    return in;
}

TEST(ProductFormRules, WarrantyAndNumbers) {
    struct Case {
        const char* days;
        int stored;
    };
    // Days are rounded to a whole number and capped: 400.5 is stored as 401 and 5000 as 3650. A
    // comma that groups three digits is accepted, so "1,000" is one thousand, and 0 stays 0.
    for (const Case& c : {Case{"400.5", 401}, Case{"5000", 3650}, Case{"1,000", 1000}, Case{"0", 0}}) {
        FormInput in = validInput();
        in.isSerializedItem = true;
        in.warrantyDays = QString::fromLatin1(c.days);
        const auto r = buildProduct(in, {}, {}, QStringLiteral("p1"));
        // The product is dereferenced on the next line, so a refused input has to end the test
        // here.
        ASSERT_TRUE(r.product) << c.days;
        EXPECT_EQ(r.product->defaultWarrantyDays, c.stored) << c.days;
    }
    FormInput letters = validInput();
    letters.wholesalePrice = QStringLiteral("abc");
    EXPECT_EQ(buildProduct(letters, {}, {}, "p1").message,
              QStringLiteral("Please enter valid numbers for price, stock, and warranty fields."));
    // A negative or wrongly grouped number is refused, not clamped to 0.
    for (const char* bad : {"-3", "1,5"}) {
        FormInput typed = validInput();
        typed.isSerializedItem = true;
        typed.warrantyDays = QString::fromLatin1(bad);
        EXPECT_EQ(buildProduct(typed, {}, {}, "p1").message,
                  QStringLiteral("Please enter valid numbers for price, stock, and warranty fields."))
            << bad;
    }
    // With correct grouping the comma is dropped and the decimals stay, so "1,250.50" is read as
    // 1250.5.
    FormInput comma = validInput();
    comma.wholesalePrice = QStringLiteral("1,250.50");
    EXPECT_DOUBLE_EQ(buildProduct(comma, {}, {}, "p1").product->wholesalePrice, 1250.5);
}

TEST(ProductFormRules, BranchesRefuseBadQuantitiesAndSumGoodOnes) {
    FormInput in = validInput();
    in.branchManagement = true;
    // With branch management on, the stock is the sum of the ticked rows, 3 + 4.5 = 7.5, and the
    // "0" in the form's own stock field is not used.
    in.branches = {{"A", "Annex", true, "3"}, {"M", "Main Branch (MAIN)", true, "4.5"}};
    auto r = buildProduct(in, {}, {}, "p1");
    ASSERT_TRUE(r.product);
    EXPECT_DOUBLE_EQ(r.product->stockQty, 7.5);
    EXPECT_EQ(r.branchAssignments.size(), 2);
    in.branches[0].quantity = "1,000";
    r = buildProduct(in, {}, {}, "p1");
    ASSERT_TRUE(r.product);
    EXPECT_DOUBLE_EQ(r.product->stockQty, 1004.5);
    // One bad quantity in a ticked row refuses the whole product, with a message, even though the
    // other row still holds a good 4.5.
    for (const char* bad : {"1,5", "-2", "abc"}) {
        in.branches[0].quantity = QString::fromLatin1(bad);
        r = buildProduct(in, {}, {}, "p1");
        EXPECT_FALSE(r.product) << bad;
        EXPECT_FALSE(r.message.isEmpty()) << bad;
    }
    // A quantity in an unticked row does not count as a choice, so this product has no branch at
    // all and is refused.
    in.branches = {{"A", "Annex", false, "3"}};
    EXPECT_EQ(buildProduct(in, {}, {}, "p1").message, QStringLiteral("Select at least one branch for this product."));
    in.branchManagement = false;  // a manager: no assignments, stock from the field
    EXPECT_TRUE(buildProduct(in, {}, {}, "p1").product);
}

TEST(ProductFormRules, BranchRowsOfNewAndAssignedProducts) {
    const QList<QVariantMap> branches{{{"id", "A"}, {"name", "Annex"}},
                                      {{"id", "MAIN"}, {"name", "Main Branch"}, {"code", "MAIN"}}};
    // Without assignments every branch starts ticked, and the whole stock goes to one row, here
    // the first because no current branch is given. The others start at 0.0, so the sum stays 12.
    auto rows = branchRowsFrom(branches, {}, QStringLiteral("12"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].selected && rows[1].selected);
    EXPECT_EQ(rows[0].quantity, QStringLiteral("12.0"));
    EXPECT_EQ(rows[1].quantity, QStringLiteral("0.0"));
    EXPECT_EQ(rows[1].label, QStringLiteral("Main Branch (MAIN)"));
    // Once assignments exist they decide the ticks and the quantities: MAIN shows its own 4.0 and
    // the stock text "12" is not spread over the rows.
    rows = branchRowsFrom(branches, {{{"branch_id", "MAIN"}, {"quantity", 4}}}, "12");
    EXPECT_FALSE(rows[0].selected);
    EXPECT_TRUE(rows[1].selected);
    EXPECT_EQ(rows[1].quantity, QStringLiteral("4.0"));
}

TEST(ProductFormRules, NewProductStockGoesToThisTerminalsBranch) {
    const QList<QVariantMap> branches{{{"id", "A"}, {"name", "Annex"}},
                                      {{"id", "MAIN"}, {"name", "Main Branch"}, {"code", "MAIN"}}};
    struct Case {
        QString current;
        QString annex, main;
        int stockRow;
    };
    // An empty or unknown current branch falls back to the first row. branchRowsFrom and
    // currentStockRow must agree on this, or the form would point to a row other than the one
    // holding the 12.
    for (const Case& c : {Case{"MAIN", "0.0", "12.0", 1}, Case{"A", "12.0", "0.0", 0}, Case{"", "12.0", "0.0", 0},
                          Case{"GONE", "12.0", "0.0", 0}}) {
        const auto rows = branchRowsFrom(branches, {}, QStringLiteral("12"), c.current);
        EXPECT_EQ(rows[0].quantity, c.annex) << c.current.toStdString();
        EXPECT_EQ(rows[1].quantity, c.main) << c.current.toStdString();
        EXPECT_EQ(currentStockRow(rows, c.current), c.stockRow) << c.current.toStdString();
    }
    auto rows = branchRowsFrom(branches, {{{"branch_id", "MAIN"}, {"quantity", 4}}}, "12", "GONE");
    EXPECT_EQ(currentStockRow(rows, "GONE"), 1);  // the first selected row
    // The hint depends on the tick of the row it is given: a ticked row is named as the place for
    // the stock, an unticked one is asked to be ticked first.
    EXPECT_TRUE(branchStockHint(rows, 1).contains(QStringLiteral("Main Branch (MAIN) row")));
    EXPECT_TRUE(branchStockHint(rows, 0).contains(QStringLiteral("Tick Annex")));
    // No rows gives -1, and branchStockHint has to accept that value and return an empty text.
    EXPECT_EQ(currentStockRow({}, "A"), -1);
    EXPECT_TRUE(branchStockHint({}, -1).isEmpty());
}

TEST(ProductFormRules, VariantConversion) {
    VariantDraft large{.name = "Large", .price = "10", .stock = "5", .group = "Size", .isRequired = true};
    // Prices, stocks and groups are keyed by the variant's name, while the required flag is keyed
    // by the group, hence "Size::1" and not "Large::1".
    auto c = variantConfigFromDrafts({large}, true);
    EXPECT_EQ(c.options, QStringList{"Large"});
    EXPECT_EQ(Product::encodeVariantValues(c.prices), QStringLiteral("Large::10.0"));
    EXPECT_EQ(Product::encodeVariantValues(c.stocks), QStringLiteral("Large::5.0"));
    EXPECT_EQ(Product::encodeStringMap(c.groups), QStringLiteral("Large::Size"));
    EXPECT_EQ(Product::encodeBoolMap(c.requiredGroups), QStringLiteral("Size::1"));

    VariantDraft blankQty{.name = "Small"};
    // With true as the second argument a plain variant without a stock is left out; with false the
    // same draft is kept.
    EXPECT_TRUE(variantConfigFromDrafts({blankQty}, true).options.isEmpty());
    EXPECT_EQ(variantConfigFromDrafts({blankQty}, false).options, QStringList{"Small"});
    // A variant linked to a product is kept without a stock of its own, and counts one piece of
    // that product when no quantity is given.
    VariantDraft comp{.name = "Cup", .selectionMode = variant_mode::kProductComponent, .componentProductId = "c1"};
    c = variantConfigFromDrafts({comp}, true);
    EXPECT_DOUBLE_EQ(c.componentQuantities.value("Cup"), 1);
    // A group has one mode and one required flag for all its variants. A asks for required and B
    // for multiple choice; G ends up multiple and not required.
    VariantDraft a{.name = "A", .stock = "1", .group = "G", .isRequired = true};
    VariantDraft b{.name = "B", .stock = "1", .group = "G", .selectionMode = variant_mode::kMultiple};
    c = variantConfigFromDrafts({a, b}, true);
    EXPECT_EQ(c.selectionModes.value("G"), variant_mode::kMultiple);
    EXPECT_FALSE(c.requiredGroups.value("G"));

    FormInput in = validInput();
    in.hasVariants = true;
    in.variants = {VariantDraft{.name = "Big, red", .stock = "1"}};
    EXPECT_FALSE(buildProduct(in, {}, {}, "p1").product);
    // A wholly blank draft is dropped, which leaves no variant although hasVariants is set, and
    // that is refused.
    in.variants = {VariantDraft{}};
    EXPECT_EQ(buildProduct(in, {}, {}, "p1").message,
              QStringLiteral("Add at least one complete variant with name and price before saving."));
}

TEST(ProductFormRules, ComponentCandidatesAndImages) {
    const QList<Product> all{{.id = "p1", .name = "Cola"},
                             {.id = "p2", .name = "Chips"},
                             {.id = "p3", .name = "Old", .isActive = false},
                             {.id = "me", .name = "Combo"}};
    VariantDraft linked{.name = "Cola", .selectionMode = variant_mode::kProductComponent, .componentProductId = "p1"};
    VariantDraft row{.selectionMode = variant_mode::kProductComponent};
    // Row 1 is the one being filled. Cola is already linked by row 0, Old is inactive and "me" is
    // the product being edited, which leaves Chips.
    auto c = componentCandidates(all, {linked, row}, 1, "me", {});
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].id, QStringLiteral("p2"));
    linked.selectionMode = variant_mode::kProductComponentMultiple;
    // A link of the multiple kind does not use up its product, so Cola is offered again. The
    // search "co" also fits Combo, but that is the product itself.
    EXPECT_EQ(componentCandidates(all, {linked, row}, 1, "me", "co").size(), 1);

    // The size limit is inclusive, one byte more is refused, and the extension is compared without
    // regard to case.
    EXPECT_TRUE(imageProblem("a.JPG", kMaxImageBytes).isEmpty());
    EXPECT_EQ(imageProblem("a.png", kMaxImageBytes + 1), QStringLiteral("Image is too large. Maximum is 8MB."));
    EXPECT_EQ(imageProblem("a.gif", 10), QStringLiteral("Use JPG, PNG, or WEBP images only."));
}

TEST(ProductFormRules, CategoryComesFromOneRecordAndCombosKeepTheirLines) {
    const QList<Category> cats{{.id = "c1", .name = "Drinks"}, {.id = "c2", .name = "Snacks"}};
    FormInput in = validInput();
    in.categoryId = "c2";
    auto r = buildProduct(in, cats, {}, "p1");
    EXPECT_EQ(r.product->categoryId, QStringLiteral("c2"));
    EXPECT_EQ(r.product->categoryName, QStringLiteral("Snacks"));
    // An id without a matching record clears both the id and the name, so a product never keeps
    // half a category.
    in.categoryId = "gone";
    r = buildProduct(in, cats, {}, "p1");
    EXPECT_TRUE(r.product->categoryId.isEmpty() && r.product->categoryName.isEmpty());

    Product combo{.id = "k1", .name = "Bundle", .productType = "combo"};
    combo.comboComponents = {ProductComboComponent{.componentProductId = "p2", .qtyUsed = 2}};
    // When a product is edited its own id wins over the "new" passed in, and the type and
    // component lines that the input does not set are carried over from it.
    in.edited = combo;
    r = buildProduct(in, cats, {}, "new");
    EXPECT_EQ(r.product->id, QStringLiteral("k1"));
    EXPECT_EQ(r.product->productType, QStringLiteral("combo"));
    EXPECT_EQ(r.product->comboComponents.size(), 1);
}

TEST(ProductFormRules, UnavailableRecipeRowsBlockTheSave) {
    QList<RecipeDraft> rows{{"gone", "2", ""}, {"beans", "0", ""}, {"beans", "18", " Large "}};
    // A row whose source is gone is flagged but keeps its id.
    markUnavailable(rows, {{"beans", "Beans", "g"}});
    EXPECT_TRUE(rows[0].unavailable);
    EXPECT_EQ(rows[0].sourceId, QStringLiteral("gone"));
    FormInput in = validInput();
    in.coffeeVisible = in.isCoffeeItem = true;
    in.coffeeRecipe = rows;
    EXPECT_FALSE(buildProduct(in, {}, {}, "p1").product);
    in.coffeeVisible = false;  // not shown: the recipe is left alone
    EXPECT_TRUE(buildProduct(in, {}, {}, "p1").product);
    // Skipping the gone row leaves two drafts; the one of quantity 0 is dropped and the other has
    // its variant name trimmed.
    const auto lines = recipeLines(rows.mid(1));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].variantName, QStringLiteral("Large"));
}

// Sets up the view model and the recipe modules over one CatalogFixture, so a test can check
// through fx what a save wrote. vm and modules are built from parts of fx and are declared after
// it, so they are destroyed before it.
class ProductFormSave : public ::testing::Test {
protected:
    void SetUp() override {
        fx.user.grantAll();
        vm = std::make_unique<ProductViewModel>(*fx.repo, &fx.user);
        modules = std::make_unique<test::FormRecipeModules>(fx.db());
        recipes = &modules->recipes;
    }
    CatalogFixture fx;
    std::unique_ptr<ProductViewModel> vm;
    std::unique_ptr<test::FormRecipeModules> modules;
    // Points into modules, which owns it, and is valid only after SetUp.
    ProductFormRecipes* recipes = nullptr;
};

TEST_F(ProductFormSave, DuplicateCodeFailsAndRetryKeepsTheId) {
    fx.insertProduct({.id = "coke", .name = "Coke", .barcode = "111"});
    // The id source is passed in, so the id of the saved product is known beforehand.
    ProductFormViewModel form(*vm, recipes, std::nullopt, [] { return QStringLiteral("fresh-1"); });
    FormInput in = validInput();
    in.barcode = "111";
    auto f = form.save(in);
    try {
        waitResult(f);
        FAIL() << "saved a duplicate";
    } catch (const AppError& e) {
        EXPECT_EQ(QStringLiteral("Unable to save product: ") + e.displayText(),
                  QStringLiteral("Unable to save product: Exception: Barcode/SKU already exists on Coke."));
    }
    // The flag must also be cleared after a failure, since the same form is saved again below.
    EXPECT_FALSE(form.isSaving());
    in.barcode = "222";
    const Product saved = waitResult(form.save(in));
    EXPECT_EQ(saved.id, QStringLiteral("fresh-1"));
    // Coke and fresh-1: the refused attempt left no row behind.
    EXPECT_EQ(fx.count("products"), 2);
}

TEST_F(ProductFormSave, LaundryRowsAreStoredInTheFormTheSaleReads) {
    fx.db().execute("INSERT INTO laundry_supplies (id, name, unit) VALUES ('s1', 'Soap', 'ml')");
    ProductFormViewModel form(*vm, recipes, std::nullopt, [] { return QStringLiteral("lp"); });
    FormInput in = validInput();
    in.laundryVisible = in.isLaundryItem = true;
    // The drafts name neither basis nor stage, so the stored per_kilo and washing below are what
    // the save fills in. Sorting by rowid keeps the rows in the order they were inserted.
    in.laundryRecipe = {{"s1", "2", "Large"}, {"s1", "1", ""}};
    waitResult(form.save(in));
    const auto rows = fx.db().rawQuery(
        "SELECT variant_name, usage_basis, usage_stage FROM laundry_recipes WHERE product_id = 'lp' "
        "ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2);
    // The variant alone in variant_name, the basis and stage beside it.
    EXPECT_EQ(rows[0].value("variant_name").toString(), QStringLiteral("Large"));
    EXPECT_EQ(rows[1].value("variant_name").toString(), QStringLiteral(""));
    for (const QVariantMap& row : rows) {
        EXPECT_EQ(row.value("usage_basis").toString(), QStringLiteral("per_kilo"));
        EXPECT_EQ(row.value("usage_stage").toString(), QStringLiteral("washing"));
    }
    EXPECT_EQ(recipes->laundryRecipe("lp")[0].variantName, QStringLiteral("Large"));
}

}  // namespace
