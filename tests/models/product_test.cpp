/*
 * Reads products from database rows or JSON, converts their variant fields to and from compact
 * text, and looks products up by code. The tests build up in layers: single value readers first,
 * then the text forms, then whole records through fromMap and toMap, and last the small related
 * types and the code index. Bad numbers and flags fall back to a default, while missing or
 * mistyped required text throws an AppError. The helpers sqlNull and minimalRow supply the null
 * and the smallest valid row that many cases start from.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

#include "models/brand.h"
#include "models/category.h"
#include "models/product.h"
#include "models/product_code_index.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

using namespace qpos;

namespace {

// A null that still has a type: isValid() is true and isNull() is true, as with a NULL column read
// through Qt SQL. A plain QVariant() is not even valid, so a reader that tests only isValid()
// would treat the two differently.
QVariant sqlNull() { return QVariant(QMetaType::fromType<QString>()); }

// fromMap throws if the id or the name is missing, so this is the smallest row it accepts.
QVariantMap minimalRow() { return {{"id", "p1"}, {"name", "Coke"}}; }

}  // namespace

// The readers are the shared lenient ones (the cases live in
// tests/utils/lenient_test.cpp); these rows pin which one and which defaults.
TEST(ProductParsers, ScalarReadersAreTheSharedYesNoFlagClampedIntAndPlainDecimal) {
    struct FlagCase {
        QVariant value;
        bool def;
        bool expected;
    };
    // A recognized value beats the default, so "no" gives false even where the default is true.
    // Null, an empty text, an unknown word and a list return the default.
    const std::vector<FlagCase> flags = {
        {QVariant(), true, true},         {sqlNull(), false, false},     {QVariant(2), false, true},
        {QVariant(" YES "), false, true}, {QVariant("no"), true, false}, {QVariant("on"), false, false},
        {QVariant("maybe"), true, true},  {QVariant(""), true, true},    {QVariant(QVariantList{}), true, true},
    };
    for (const auto& c : flags) {
        EXPECT_EQ(Product::boolFromDb(c.value, c.def), c.expected) << c.value.toString().toStdString();
        // Compares with the shared reader directly, so a change of the word set in just one of the
        // two places fails here.
        EXPECT_EQ(Product::boolFromDb(c.value, c.def), knownFlagOr(c.value, c.def, FlagWords::YesNo));
    }

    struct IntCase {
        QVariant value;
        int expected;
    };
    // Numbers are cut toward zero, so -30.7 gives -30, but a text must be a whole number and
    // "30.0" gives 0. A value such as 1e300 is clamped to the largest int, because converting an
    // out-of-range double to int is undefined behavior in C++.
    const std::vector<IntCase> ints = {
        {QVariant(), 0},
        {QVariant(30), 30},
        {QVariant(30.7), 30},
        {QVariant(-30.7), -30},
        {QVariant(30.0), 30},
        {QVariant("30.0"), 0},
        {QVariant(" 42 "), 42},
        {QVariant("x"), 0},
        {QVariant(1e300), std::numeric_limits<int>::max()},
        {QVariant("nan"), 0},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
    };
    for (const auto& c : ints) EXPECT_EQ(Product::intFromDb(c.value), c.expected) << c.value.toString().toStdString();

    // Non-finite numbers, written or stored, read as 0 like any unreadable value.
    struct DoubleCase {
        QVariant value;
        double expected;
    };
    // An exponent in a text is fine as long as the result fits: "1e3" gives 1000, "1e999" is too
    // large for a double and gives 0. A bool is not taken as a number, so true gives 0 and not 1.
    const std::vector<DoubleCase> doubles = {
        {QVariant(), 0},
        {sqlNull(), 0},
        {QVariant(3), 3},
        {QVariant(2.5), 2.5},
        {QVariant(" 12.25 "), 12.25},
        {QVariant("abc"), 0},
        {QVariant("1e3"), 1000},
        {QVariant(true), 0},
        {QVariant("nan"), 0},
        {QVariant("NaN"), 0},
        {QVariant("inf"), 0},
        {QVariant("-inf"), 0},
        {QVariant("Infinity"), 0},
        {QVariant("1e999"), 0},
        {QVariant(std::numeric_limits<double>::infinity()), 0},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
    };
    for (const auto& c : doubles)
        EXPECT_DOUBLE_EQ(Product::doubleFromDb(c.value), c.expected) << c.value.toString().toStdString();

    // Repeats the check through fromMap for four columns. A NaN price or stock would make
    // comparisons false and spread through each sum it enters.
    QVariantMap row = minimalRow();
    row.insert("selling_price", "nan");
    row.insert("stock_qty", "-inf");
    row.insert("cost_price", "inf");
    row.insert("coffee_grams_per_unit", "NaN");
    const Product p = Product::fromMap(row);
    EXPECT_EQ(p.sellingPrice, 0.0);
    EXPECT_EQ(p.stockQty, 0.0);
    EXPECT_EQ(p.costPrice, 0.0);
    EXPECT_EQ(p.coffeeGramsPerUnit, 0.0);
}

TEST(ProductParsers, TaxTypeAndNumberText) {
    struct TaxCase {
        QVariant value;
        QString expected;
    };
    // The known words match without regard to case and outer spaces. A near miss such as "exempt"
    // is not guessed at and becomes vatable.
    const std::vector<TaxCase> taxes = {
        {QVariant("Vat_Exempt"), "vat_exempt"},
        {QVariant(" zero_rated "), "zero_rated"},
        {QVariant("non_vat"), "non_vat"},
        {QVariant("exempt"), "vatable"},
        {QVariant(""), "vatable"},
        {QVariant(), "vatable"},
    };
    for (const auto& c : taxes) EXPECT_EQ(Product::normalizeTaxType(c.value), c.expected);

    struct NumCase {
        double value;
        QString expected;
    };
    // Whole numbers keep a trailing .0, and fractions use the short form, so 0.1 does not turn
    // into a long row of digits. Very large and very small values switch to an exponent.
    const std::vector<NumCase> numbers = {
        {12, "12.0"},    {0.5, "0.5"},   {0.1, "0.1"},
        {-5, "-5.0"},    {0, "0.0"},     {109.99, "109.99"},
        {1e21, "1e+21"}, {1e-7, "1e-7"}, {123456789, "123456789.0"},
    };
    for (const auto& c : numbers) EXPECT_EQ(Product::numberText(c.value), c.expected) << c.value;
}

TEST(ProductTextForms, ReadersAreTolerant) {
    // A pipe separates entries and a double colon separates name from value. Small has an
    // unreadable number, the third entry has no name and Medium has no value, so only Large is
    // left.
    const auto prices = Product::parseVariantValues(QVariant("Large::10|Small::abc|::5|Medium"));
    ASSERT_EQ(prices.size(), 1);
    EXPECT_DOUBLE_EQ(prices.value("Large"), 10.0);

    // "nan", "inf" and "-inf" are unreadable numbers: their entries are left out.
    const auto odd = Product::parseVariantValues(QVariant("A::nan|B::inf|C::-inf|D::NaN|E::Infinity|F::1e999|G::2.5"));
    EXPECT_EQ(odd.keys(), QStringList{"G"});
    EXPECT_DOUBLE_EQ(odd.value("G"), 2.5);

    // The split is at the first double colon, so the value may contain another one:
    // "Size::Cup::Large" gives Size and "Cup::Large". Entries with a blank name or a blank value
    // are dropped.
    const auto groups = Product::parseStringMap(QVariant("Size::Cup::Large| ::x |Flavor:: "));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.value("Size"), "Cup::Large");

    // The text 2 reads as false but its entry stays, so the key list has three names; only the
    // entry without a name is dropped. Writing turns the words into 1 and 0.
    const auto required = Product::parseBoolMap(QVariant("Size::YES|Milk::2|Sugar::true|::1"));
    EXPECT_EQ(required.keys(), (QStringList{"Size", "Milk", "Sugar"}));
    EXPECT_TRUE(required.value("Size"));
    EXPECT_FALSE(required.value("Milk"));
    EXPECT_EQ(Product::encodeBoolMap(required), "Size::1|Milk::0|Sugar::1");

    // Blank pieces are skipped and names are trimmed, so doubled or trailing pipes do not create
    // empty options.
    EXPECT_EQ(Product::parseVariantOptions(QVariant(" Small || Large |")), (QStringList{"Small", "Large"}));
    EXPECT_TRUE(Product::parseVariantOptions(QVariant()).isEmpty());

    // A later entry with the same name replaces the earlier one, keeping its place.
    const auto repeated = Product::parseVariantValues(QVariant("A::1|B::2|A::3"));
    EXPECT_EQ(repeated.keys(), (QStringList{"A", "B"}));
    EXPECT_DOUBLE_EQ(repeated.value("A"), 3);
}

TEST(ProductTextForms, OneOptionRoundTrip) {
    Product p{.id = "p1", .name = "Coffee"};
    p.hasVariants = true;
    p.variantOptions = {"Large"};
    p.variantPrices.insert("Large", 10);
    p.variantStocks.insert("Large", 5);
    // This map goes from option to group, while the selection modes and required flags below are
    // keyed by the group name. Mixing up the two kinds of key would make the group lookups miss.
    p.variantGroups.insert("Large", "Size");
    p.variantSelectionModes.insert("Size", "single");
    p.variantRequiredGroups.insert("Size", true);

    // The row is checked as text before it is read back, because a round trip alone would also
    // pass if writer and reader changed the format together.
    const QVariantMap row = p.toMap();
    struct Case {
        const char* key;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"variant_options", "Large"},
        {"variant_prices", "Large::10.0"},
        {"variant_stocks", "Large::5.0"},
        {"variant_groups", "Large::Size"},
        {"variant_selection_modes", "Size::single"},
        {"variant_required_groups", "Size::1"},
        {"variant_images", ""},
        {"variant_component_product_ids", ""},
        {"variant_component_quantities", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(row.value(c.key).toString(), c.expected) << c.key;

    const Product back = Product::fromMap(row);
    EXPECT_EQ(back, p);
    EXPECT_TRUE(back.isGroupRequired("Size"));
    // The add-on is the option's own price of 10, so this also shows that the price text was read
    // back under the right name.
    EXPECT_DOUBLE_EQ(back.variantAddOnTotal("Large"), 10);
}

TEST(ProductTextForms, WritersTrimOrKeepAsTheFieldRequires) {
    OrderedMap<double> stocks;
    stocks.insert(" Large ", 2);
    // This writer keeps the spaces around the name and the reader removes them, so a name with
    // outer spaces does not come back unchanged.
    EXPECT_EQ(Product::encodeVariantValues(stocks), " Large ::2.0");
    EXPECT_EQ(Product::parseVariantValues(QVariant(Product::encodeVariantValues(stocks))).keys(), QStringList{"Large"});

    OrderedMap<QString> groups;
    groups.insert(" Large ", " Size ");
    groups.insert("Small", "  ");
    groups.insert(" ", "Size");
    // This writer trims both sides and leaves out entries where either side is blank, so one of
    // the three entries remains.
    EXPECT_EQ(Product::encodeStringMap(groups), "Large::Size");
    // The option writer keeps spaces and empty options, hence the trailing pipe.
    // parseVariantOptions would skip that empty piece when reading.
    EXPECT_EQ(Product::encodeVariantOptions({" A ", ""}), " A |");
}

TEST(ProductRecord, FromMapDefaults) {
    const Product p = Product::fromMap(minimalRow());
    EXPECT_EQ(p.unit, "pc");
    EXPECT_EQ(p.productType, "simple");
    EXPECT_EQ(p.taxType, "vatable");
    EXPECT_TRUE(p.trackStockQuantity);
    EXPECT_TRUE(p.trackVariantQuantity);
    EXPECT_TRUE(p.isActive);
    EXPECT_FALSE(p.imagePath.has_value());
    // Ties the defaults of fromMap to the default member values of the struct. Changing one
    // without the other breaks this comparison.
    EXPECT_EQ(p, (Product{.id = "p1", .name = "Coke"}));
}

TEST(ProductRecord, FromMapFieldCases) {
    struct Case {
        const char* label;
        QVariantMap extra;
        // A function and not an expected value, since the fields differ in type and some cases
        // also look at what toMap writes.
        std::function<bool(const Product&)> check;
    };
    const std::vector<Case> cases = {
        {"empty unit stays", {{"unit", ""}}, [](const Product& p) { return p.unit.isEmpty(); }},
        {"null unit", {{"unit", sqlNull()}}, [](const Product& p) { return p.unit == "pc"; }},
        {"combo type",
         {{"product_type", "  Combo "}},
         [](const Product& p) {
             // Reading trims the type but keeps its case, isCombo() still recognizes it, and
             // writing puts it in lower case. Code that compares productType directly has to allow
             // for the capital letter.
             return p.productType == "Combo" && p.isCombo() && p.toMap()["product_type"] == "combo";
         }},
        {"blank type", {{"product_type", "  "}}, [](const Product& p) { return p.productType == "simple"; }},
        {"serial default", {{"is_serialized_item", 1}}, [](const Product& p) { return p.serialNumberRequired; }},
        {"serial explicit",
         {{"is_serialized_item", 1}, {"serial_number_required", 0}},
         [](const Product& p) { return !p.serialNumberRequired; }},
        {"inactive text", {{"is_active", "no"}}, [](const Product& p) { return !p.isActive; }},
        {"unknown active text", {{"is_active", "maybe"}}, [](const Product& p) { return p.isActive; }},
        {"warranty text",
         {{"default_warranty_days", "30.0"}},
         [](const Product& p) { return p.defaultWarrantyDays == 0; }},
        {"warranty number",
         {{"default_warranty_days", 30.7}},
         [](const Product& p) { return p.defaultWarrantyDays == 30; }},
        {"negative warranty",
         {{"default_warranty_days", -4}},
         [](const Product& p) {
             // The negative value is kept in memory and becomes 0 only when the row is written.
             return p.defaultWarrantyDays == -4 && p.toMap()["default_warranty_days"].toInt() == 0;
         }},
        {"price text", {{"selling_price", "25.50"}}, [](const Product& p) { return p.sellingPrice == 25.5; }},
        {"image path", {{"image_path", "/x.jpg"}}, [](const Product& p) { return p.imagePath == QString("/x.jpg"); }},
        {"null image", {{"image_path", sqlNull()}}, [](const Product& p) { return !p.imagePath; }},
        {"flags as ints",
         {{"is_weighted_item", 1}, {"track_stock_quantity", 0}},
         [](const Product& p) { return p.isWeightedItem && !p.trackStockQuantity; }},
    };
    for (const auto& c : cases) {
        QVariantMap row = minimalRow();
        for (auto it = c.extra.cbegin(); it != c.extra.cend(); ++it) row.insert(it.key(), it.value());
        EXPECT_TRUE(c.check(Product::fromMap(row))) << c.label;
    }
}

TEST(ProductRecord, FromMapRejectsMissingOrMistypedText) {
    // Text columns are strict: a number is not converted, so barcode 12345 is rejected and not
    // read as "12345". A null image path is accepted, but the number 3 is not.
    const std::vector<QVariantMap> bad = {
        {{"name", "Coke"}},
        {{"id", "p1"}},
        {{"id", "p1"}, {"name", "Coke"}, {"barcode", 12345}},
        {{"id", 7}, {"name", "Coke"}},
        {{"id", "p1"}, {"name", "Coke"}, {"image_path", 3}},
    };
    for (const auto& row : bad) EXPECT_THROW(Product::fromMap(row), AppError);
}

TEST(ProductRecord, ToMapWritesEveryColumnOnce) {
    const QVariantMap row = Product{.id = "p", .name = "n"}.toMap();
    // Together with the loop below, the equal size also catches a key that toMap writes but
    // columns() does not list.
    EXPECT_EQ(row.size(), Product::columns().size());
    EXPECT_EQ(test::columnsMissingFrom("products", row.keys()), QStringList());
    for (const QString& c : Product::columns()) EXPECT_TRUE(row.contains(c)) << c.toStdString();
    // A path that is not set is written as null, which fromMap reads back as no value.
    EXPECT_TRUE(row.value("image_path").isNull());
    EXPECT_EQ(row.value("is_active").toInt(), 1);
}

TEST(ProductRecord, FromJsonObject) {
    // JSON brings types that differ from a database row, here a real bool, a price as text and a
    // null path. The same fromMap handles them after toVariantMap().
    const auto json = QJsonDocument::fromJson(
        R"({"id":"p2","name":"Tea","selling_price":"15","is_active":false,"image_path":null,"tax_type":"NON_VAT"})");
    const Product p = Product::fromMap(json.object().toVariantMap());
    EXPECT_DOUBLE_EQ(p.sellingPrice, 15);
    EXPECT_FALSE(p.isActive);
    EXPECT_FALSE(p.imagePath);
    EXPECT_EQ(p.taxType, "non_vat");
}

TEST(ProductRecord, DerivedGetters) {
    // Stock equal to the level already counts as low.
    Product p{.id = "p", .name = "n", .stockQty = 5, .lowStockLevel = 5};
    EXPECT_TRUE(p.isLowStock());
    // Without stock tracking the quantity has no meaning, so the same numbers no longer count as
    // low.
    p.trackStockQuantity = false;
    EXPECT_FALSE(p.isLowStock());

    p.comboComponents = {ProductComboComponent{.qtyUsed = 2, .componentCost = 12.5},
                         ProductComboComponent{.qtyUsed = 0.5, .componentCost = 3}};
    // Quantity times cost, summed: 2 * 12.5 + 0.5 * 3 = 25 + 1.5 = 26.5.
    EXPECT_DOUBLE_EQ(p.computedComboCost(), 26.5);

    // Fields not named here keep their old values, as the component list below shows. Designated
    // initializers must follow the order in which the fields are declared.
    const Product c = p.copyWith({.sellingPrice = 9.5, .stockQty = 1});
    EXPECT_DOUBLE_EQ(c.sellingPrice, 9.5);
    EXPECT_DOUBLE_EQ(c.stockQty, 1);
    EXPECT_EQ(c.comboComponents, p.comboComponents);
}

TEST(ComboComponent, FromJoinedRow) {
    const auto c = ProductComboComponent::fromMap({{"id", "c1"},
                                                   {"qty_used", sqlNull()},
                                                   {"component_track_stock_quantity", sqlNull()},
                                                   {"component_stock_qty", 4},
                                                   {"component_name", sqlNull()}});
    // A null quantity means one piece, not zero, so the component does not vanish from the combo.
    EXPECT_DOUBLE_EQ(c.qtyUsed, 1);
    EXPECT_TRUE(c.componentTrackStockQuantity);
    EXPECT_DOUBLE_EQ(c.componentStockQty, 4);
    EXPECT_EQ(c.componentName, "");
    // A stored 0 does switch tracking off; the default of true applies to null.
    EXPECT_FALSE(ProductComboComponent::fromMap({{"component_track_stock_quantity", 0}}).componentTrackStockQuantity);
}

TEST(CategoryBrand, MapForms) {
    EXPECT_EQ(Category::fromMap({{"id", "c1"}, {"name", "Drinks"}}), (Category{"c1", "Drinks"}));
    // As with products, both id and name are required and must be text.
    EXPECT_THROW(Category::fromMap({{"id", "c1"}}), AppError);
    EXPECT_THROW(Brand::fromMap({{"id", 5}, {"name", "X"}}), AppError);
    // An empty id is written as it is; toMap does not create one or reject the record.
    const QVariantMap m = Brand{"", "Acme"}.toMap();
    EXPECT_EQ(m.value("id").toString(), "");
    EXPECT_EQ(m.value("name").toString(), "Acme");
}

TEST(ProductCodeIndex, BarcodeFirstThenSku) {
    // The codes overlap on purpose. Products a and c share barcode 111, and the SKU of a equals
    // the barcode of b except for case.
    QList<Product> products = {Product{.id = "a", .name = "A", .barcode = "111", .sku = "X-1"},
                               Product{.id = "b", .name = "B", .barcode = "x-1", .sku = "222"},
                               Product{.id = "c", .name = "C", .barcode = "111"}};
    ProductCodeIndex index;
    // Has to run before find(), whose results are positions in the list passed here and not
    // product ids.
    index.rebuild(products);
    struct Case {
        QString code;
        std::optional<qsizetype> expected;
    };
    // For the shared barcode 111 the first product wins. " X-1 " is trimmed and matched without
    // regard to case, and gives 1, not 0: the barcode of b beats the SKU of a although a comes
    // first. A blank code finds nothing.
    const std::vector<Case> cases = {
        {"111", 0}, {" X-1 ", 1}, {"222", 1}, {"333", std::nullopt}, {"  ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(index.find(c.code), c.expected) << c.code.toStdString();
}
