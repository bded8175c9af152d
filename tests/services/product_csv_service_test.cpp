/*
 * Covers the product CSV in both directions. The first group checks the text format alone:
 * products become quoted cells, and text is parsed back into records, numbers and flags. The
 * second group feeds such text through the file reader into an import run over a real catalogue,
 * where each row is matched to a stored product and then created, updated or skipped, and the
 * summary collects counts and row messages. The user's rights must be granted before a run, and a
 * run is stepped until done before its summary is complete.
 */
#include <gtest/gtest.h>

#include "services/product_csv_service.h"
#include "support/catalog_fixture.h"
#include "utils/app_error.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;

namespace {

// Fields left unset keep the defaults of Product, which the export test pins too: unit pc, status
// active, both tracking flags yes.
Product sample() {
    Product p;
    p.id = QStringLiteral("p1");
    p.name = QStringLiteral("Coke 1.5L");
    p.barcode = QStringLiteral("4800016");
    p.sku = QStringLiteral("CK15");
    p.categoryName = QStringLiteral("Drinks");
    p.brandName = QStringLiteral("Coca-Cola");
    p.costPrice = 10;
    p.sellingPrice = 12.50;
    p.stockQty = 24;
    p.lowStockLevel = 5;
    return p;
}

QString textOf(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

}  // namespace

TEST(ProductCsvFormat, ExportWritesTheNineteenColumnsExactly) {
    const QByteArray bytes = product_csv::exportCsv({sample()}, false, true);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith('\n'));
    // The text has no closing line break and no cell of this product contains one, so a plain
    // split gives exactly header and row.
    const QStringList lines = textOf(bytes).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              "\"sku\",\"barcode\",\"name\",\"category\",\"brand\",\"unit\",\"cost_price\",\"retail_price\","
              "\"stock_qty\",\"low_stock_level\",\"status\",\"is_coffee_item\",\"is_laundry_item\","
              "\"track_stock_quantity\",\"track_variant_quantity\",\"requires_quantity_input\",\"is_weighted_item\","
              "\"image_path\",\"variants_json\"");
    EXPECT_EQ(lines[1],
              "\"CK15\",\"4800016\",\"Coke 1.5L\",\"Drinks\",\"Coca-Cola\",\"pc\",\"10\",\"12.5\",\"24\",\"5\","
              "\"active\",\"no\",\"no\",\"yes\",\"yes\",\"no\",\"no\",\"\","
              "\"{\"\"has_variants\"\":false,\"\"track_variant_quantity\"\":true,\"\"variants\"\":[]}\"");
    // Wholesale adds two columns to the nineteen. The price goes in at index 8, directly after
    // retail_price, so stock_qty and the columns after it move along.
    EXPECT_EQ(product_csv::exportHeader(true).size(), 21);
    EXPECT_EQ(product_csv::exportHeader(true).at(8), "wholesale_price");
}

TEST(ProductCsvFormat, TemplateHasSeventeenColumnsAndEmptyWholesaleForZero) {
    Product laundry = sample();
    laundry.isLaundryItem = true;
    const QStringList lines = textOf(product_csv::templateCsv({laundry}, true)).split(QLatin1Char('\n'));
    const auto records = product_csv::parseCsv(lines.join(QLatin1Char('\n')));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].size(), 17);
    // sample sets no wholesale values, and the cells for them stay empty instead of showing 0.
    EXPECT_EQ(records[1][10], "");
    EXPECT_EQ(records[1][11], "");
    EXPECT_EQ(records[1][13], "yes");
    EXPECT_EQ(records[1][14], "");
    EXPECT_EQ(records[1][15], "per_kilo");
}

TEST(ProductCsvFormat, QuotesFormulaGuardAndCostRight) {
    Product p = sample();
    // A leading = or - in a text cell gets an apostrophe in front, so that a spreadsheet shows it
    // as text and does not run it as a formula. The line break inside the name is why the result
    // is parsed here and not split.
    p.name = QStringLiteral("=HYPERLINK(\"x\"), big\nline");
    p.categoryName = QStringLiteral("-cat");
    p.stockQty = -3;
    const auto records = product_csv::parseCsv(textOf(product_csv::exportCsv({p}, false, false)));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1][2], "'=HYPERLINK(\"x\"), big\nline");
    EXPECT_EQ(records[1][3], "'-cat");
    EXPECT_EQ(records[1][6], "") << "cost hidden without the right";
    EXPECT_EQ(records[1][8], "-3") << "number cells carry no guard";
    EXPECT_EQ(product_csv::cleanCell(records[1][2]), p.name);
    // The apostrophe is removed where it guards a formula character; one in front of ordinary text
    // belongs to the value and stays.
    EXPECT_EQ(product_csv::cleanCell(QStringLiteral("'plain")), "'plain");
}

TEST(ProductCsvFormat, VariantObjectNamesComponentsOnlyAmongWrittenProducts) {
    Product p = sample();
    p.hasVariants = true;
    p.variantOptions = {QStringLiteral("Large"), QStringLiteral("Shot")};
    p.variantPrices.insert(QStringLiteral("Large"), 12.5);
    p.variantStocks.insert(QStringLiteral("Large"), 3);
    p.variantGroups.insert(QStringLiteral("Shot"), QStringLiteral("Extras"));
    p.variantSelectionModes.insert(QStringLiteral("Extras"), variant_mode::kProductComponent);
    p.variantComponentProductIds.insert(QStringLiteral("Shot"), QStringLiteral("p2"));
    // With no products to look up, the component name falls back to the option's own name and SKU
    // and barcode stay empty. Large, which has no group, comes out under Options with mode single.
    const QString alone = product_csv::variantsExport(p, {});
    EXPECT_TRUE(alone.contains(
        "{\"name\":\"Large\",\"group\":\"Options\",\"selection_mode\":\"single\",\"required\":false,"
        "\"add_on_price\":12.5,\"qty\":3.0,\"stock_qty\":3.0,\"image_path\":\"\",\"component_product_id\":\"\","
        "\"component_product_name\":\"Large\",\"component_sku\":\"\",\"component_barcode\":\"\"}"))
        << alone.toStdString();
    EXPECT_TRUE(alone.contains("\"component_product_name\":\"Shot\",\"component_sku\":\"\"")) << alone.toStdString();
    Product shot{.id = "p2", .name = "Espresso", .barcode = "E1", .sku = "ES"};
    const QString with = product_csv::variantsExport(p, {{QStringLiteral("p2"), shot}});
    // This is Shot, which has no stock entry: as a component its quantity becomes 1.0 while the
    // stock stays 0.0. Large has 3.0 in both.
    EXPECT_TRUE(with.contains("\"qty\":1.0,\"stock_qty\":0.0")) << with.toStdString();
    EXPECT_TRUE(
        with.contains("\"component_product_name\":\"Espresso\",\"component_sku\":\"ES\",\"component_barcode\":\"E1\""));
}

TEST(ProductCsvFormat, ParserHandlesQuotesRecordEndsAndBlankLines) {
    struct Case {
        const char* text;
        QList<QStringList> records;
    };
    // A final line end adds no record, but a blank line between two rows is a record with one
    // empty field, which keeps row numbers in step with the text. A lone carriage return also ends
    // a record, and empty text gives none.
    const Case cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"\"x,\"\"y\"\"\",z\n\nq", {{"x,\"y\"", "z"}, {""}, {"q"}}},
        {"a\rb", {{"a"}, {"b"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(product_csv::parseCsv(QString::fromUtf8(c.text)), c.records) << c.text;
}

TEST(ProductCsvFormat, ReadingRefusesXlsxEmptyAndInvalidUtf8) {
    EXPECT_EQ(errorOf([] { product_csv::readImportFile("x", "Book.XLSX"); }),
              "XLSX preview is not enabled in this offline build yet. Please save the template as CSV.");
    EXPECT_EQ(errorOf([] { product_csv::readImportFile("\"sku\",\"name\"", "a.csv"); }), "CSV has no product rows.");
    EXPECT_EQ(errorOf([] { product_csv::readImportFile("", "a.csv"); }), "CSV has no product rows.");
    EXPECT_FALSE(errorOf([] { product_csv::readImportFile("a\n\xff\xfe", "a.csv"); }).isEmpty());
    // Caught by hand because displayText puts FormatException in front of the message, while
    // errorOf above gives the bare sentence. FAIL stops the test from passing when nothing is
    // thrown.
    try {
        product_csv::readImportFile("sku", "a.csv");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(QStringLiteral("Product import failed: ") + e.displayText(),
                  "Product import failed: FormatException: CSV has no product rows.");
    }
}

TEST(ProductCsvFormat, NumbersAndFlags) {
    // A comma is dropped as a thousands separator and not read as a decimal point, so 7,5 becomes
    // 75.
    EXPECT_EQ(product_csv::numberCell(QStringLiteral("7,5")), 75.0);
    EXPECT_EQ(product_csv::numberCell(QStringLiteral(" 1e2 ")), 100.0);
    EXPECT_FALSE(product_csv::numberCell(QStringLiteral("abc")));
    EXPECT_FALSE(product_csv::numberCell(QStringLiteral("")));
    EXPECT_FALSE(product_csv::numberCell(QStringLiteral("inf")));
    EXPECT_TRUE(product_csv::truthyCell(QStringLiteral(" YES ")));
    EXPECT_TRUE(product_csv::truthyCell(QStringLiteral("1")));
    EXPECT_FALSE(product_csv::truthyCell(QStringLiteral("no")));
}

// ---- the import against a real catalogue ---------------------------------------------

class ProductImportTest : public ::testing::Test {
protected:
    void SetUp() override { grant(); }
    void grant() {
        f.user.grantAll();
        f.user.rights << permission_keys::kImportProducts << permission_keys::kExportProducts;
    }
    // Takes the same way as a real import: text to bytes, reader, run. The run gets the catalogue
    // as it stands at construction, and the loop calls step with 7 until the run reports done, so
    // longer files pass through several steps.
    ProductImportRun::Summary import(const QString& csv, DuplicateMode mode, bool wholesale = false) {
        ProductImportRun run(*f.repo, &f.user, product_csv::readImportFile(csv.toUtf8(), "p.csv"),
                             f.repo->getProducts(), {.mode = mode, .wholesale = wholesale});
        while (!run.isDone()) run.step(7);
        return run.summary();
    }
    std::optional<Product> byName(const QString& name) {
        for (const Product& p : f.repo->getProducts())
            if (p.name == name) return p;
        return std::nullopt;
    }
    CatalogFixture f;
};

TEST_F(ProductImportTest, NamelessRowIsSkippedWithItsMessage) {
    const auto s = import("\"sku\",\"name\",\"retail_price\"\n\"A1\",\"\",\"10\"", DuplicateMode::update);
    EXPECT_EQ(s.text(), "Import complete. Created 0, updated 0, skipped 1. Row 2: missing name or valid retail_price.");
    // The first record is the header and does not count, but the blank line does: h, x, blank and
    // y give 3 rows.
    EXPECT_EQ(ProductImportRun::previewText(product_csv::parseCsv("h\nx\n\ny")),
              "Preview: 3 rows found. Update existing products when SKU/barcode/name matches?");
}

TEST_F(ProductImportTest, MatchesByBarcodeThenSkuThenNameAndSkipsOrUpdates) {
    f.insertProduct({.id = "b", .name = "By Barcode", .barcode = "111", .sku = "S-B", .sellingPrice = 1});
    f.insertProduct({.id = "s", .name = "By Sku", .barcode = "", .sku = "S-S", .sellingPrice = 1});
    f.insertProduct({.id = "n", .name = "By Name", .sellingPrice = 1});
    const QString csv =
        "sku,barcode,name,retail_price\n"
        "s-s,111,One,7\n"   // barcode wins over SKU
        "S-S,,Two,8\n"      // SKU, case ignored
        ",,  by name ,9\n"  // name, trimmed and case ignored
        ",,Brand New,\"7,5\"";
    const auto skipped = import(csv, DuplicateMode::skip);
    EXPECT_EQ(skipped.created, 1);
    EXPECT_EQ(skipped.skipped, 3);
    EXPECT_EQ(skipped.text(),
              "Import complete. Created 1, updated 0, skipped 3. Row 2: duplicate skipped. Row 3: duplicate skipped. "
              "Row 4: duplicate skipped.");
    EXPECT_EQ(byName("Brand New")->sellingPrice, 75);

    // Keeps the header and the first three rows, and gives product b its own SKU. With s-s in that
    // row, the update would hand b the SKU by which the next row finds product s.
    const auto updated = import(QString(csv).replace("s-s,111", "S-B,111").section('\n', 0, 3), DuplicateMode::update);
    EXPECT_EQ(updated.updated, 3);
    EXPECT_EQ(f.repo->getProductById("b")->name, "One");
    EXPECT_EQ(f.repo->getProductById("s")->name, "Two");
    EXPECT_EQ(f.repo->getProductById("n")->sellingPrice, 9);
}

TEST_F(ProductImportTest, ExportThenImportRoundTripsWhatTheFormatCarries) {
    Product p = sample();
    // Starts with a formula character and contains a comma and quotes, so the name comes back
    // intact only if guard, quoting and parsing undo each other.
    p.name = QStringLiteral("=Tricky, \"quoted\"");
    p.unit = QStringLiteral("pack");
    p.wholesalePrice = 11;
    p.wholesaleMinQty = 6;
    p.isWeightedItem = true;
    p.trackStockQuantity = false;
    p.hasVariants = true;
    p.variantOptions = {QStringLiteral("Small"), QStringLiteral("Large")};
    p.variantPrices.insert(QStringLiteral("Large"), 5);
    p.variantStocks.insert(QStringLiteral("Small"), 2);
    p.variantGroups.insert(QStringLiteral("Small"), QStringLiteral("Size"));
    p.variantGroups.insert(QStringLiteral("Large"), QStringLiteral("Size"));
    p.variantRequiredGroups.insert(QStringLiteral("Size"), true);
    const Product stored = f.repo->saveProduct(p);
    const QByteArray csv = product_csv::exportCsv(f.repo->getProducts(), true, true);

    // With the product gone the row cannot match, so the import has to create it and each value
    // checked below comes from the CSV, not from the stored product.
    f.repo->deleteProduct(stored.id);
    const auto s = import(QString::fromUtf8(csv), DuplicateMode::update, true);
    EXPECT_EQ(s.created, 1);
    const Product back = *byName(p.name);
    EXPECT_EQ(back.sku, p.sku);
    EXPECT_EQ(back.barcode, p.barcode);
    EXPECT_EQ(back.unit, "pack");
    EXPECT_EQ(back.sellingPrice, 12.5);
    EXPECT_EQ(back.wholesalePrice, 11);
    EXPECT_EQ(back.wholesaleMinQty, 6);
    EXPECT_TRUE(back.isWeightedItem);
    EXPECT_FALSE(back.trackStockQuantity);
    EXPECT_EQ(back.variantOptions, p.variantOptions);
    EXPECT_EQ(back.variantPrices.value("Large"), 5);
    EXPECT_EQ(back.variantStocks.value("Small"), 2);
    EXPECT_EQ(back.variantGroupFor("Large"), "Size");
    EXPECT_TRUE(back.isGroupRequired("Size"));
}

TEST_F(ProductImportTest, WholesaleOffKeepsStoredWholesalePrices) {
    f.insertProduct(
        {.id = "w", .name = "Rice", .barcode = "R1", .sellingPrice = 50, .wholesalePrice = 45, .wholesaleMinQty = 10});
    import("barcode,name,retail_price,wholesale_price,wholesale_min_qty\nR1,Rice,52,1,1", DuplicateMode::update);
    // The file offers 1 and 1 for wholesale, but the run was made without that option, so 45 and
    // 10 stay while the retail price moves from 50 to 52.
    const Product rice = *f.repo->getProductById("w");
    EXPECT_EQ(rice.sellingPrice, 52);
    EXPECT_EQ(rice.wholesalePrice, 45);
    EXPECT_EQ(rice.wholesaleMinQty, 10);
}

TEST_F(ProductImportTest, PermissionsAndImagePaths) {
    f.user.rights.remove(permission_keys::kImportProducts);
    EXPECT_EQ(errorOf([&] { import("name,retail_price\nA,1", DuplicateMode::update); }),
              "You do not have permission to import products.");
    grant();
    f.user.rights.remove(permission_keys::kAddProduct);
    // Lacking the right to add products costs a row, not the run: it is skipped with a message and
    // the import completes. Lacking the import right, as above, throws.
    EXPECT_EQ(import("name,retail_price\nA,1", DuplicateMode::update).text(),
              "Import complete. Created 0, updated 0, skipped 1. Row 2: no permission to add products.");
    grant();
    const auto records = product_csv::parseCsv(
        "sku,barcode,name,retail_price,image_path\n,,Web,1,https://cdn.example.com/a.jpg\n,,Local,1,/etc/passwd\n"
        ",,Plain,1,http://x/y.png");
    // Lists the paths that point to files on this machine; web addresses are left out. The run
    // below gets no confirmation for the one found, so its product is saved without an image.
    EXPECT_EQ(ProductImportRun::localImageFiles(records), QStringList{"/etc/passwd"});
    ProductImportRun run(*f.repo, &f.user, records, {}, {.mode = DuplicateMode::update});
    run.step(10);
    EXPECT_EQ(byName("Web")->imagePath.value_or(""), "https://cdn.example.com/a.jpg");
    EXPECT_EQ(byName("Local")->imagePath.value_or(""), "") << "an unconfirmed local file is not taken";
    EXPECT_EQ(byName("Plain")->imagePath.value_or(""), "") << "plain http is not taken";
}

TEST_F(ProductImportTest, VariantJsonCasesAndSeparatorRule) {
    f.insertProduct(
        {.id = "v", .name = "Tea", .barcode = "T1", .sellingPrice = 1, .hasVariants = true, .variantOptions = {"Hot"}});
    // Text that is not JSON leaves variants as they are.
    import("barcode,name,retail_price,variants_json\nT1,Tea,2,not json", DuplicateMode::update);
    // Text that cannot be parsed is treated as no statement about variants, unlike a valid object
    // without the array, which says there are none.
    EXPECT_EQ(f.repo->getProductById("v")->variantOptions, QStringList{"Hot"});
    // An object without a variants array clears them.
    import("barcode,name,retail_price,variants_json\nT1,Tea,2,\"{\"\"has_variants\"\":true}\"", DuplicateMode::update);
    EXPECT_TRUE(f.repo->getProductById("v")->variantOptions.isEmpty());
    EXPECT_FALSE(f.repo->getProductById("v")->hasVariants);
    // An unmatched component sets the sentence; a name with a separator is refused as the form refuses it.
    const auto s = import(
        "name,retail_price,variants_json\n"
        "Combo,3,\"{\"\"variants\"\":[{\"\"name\"\":\"\"Ghost\"\",\"\"selection_mode\"\":\"\"product_component\"\"}]}"
        "\"\n"
        "Bad,3,\"{\"\"variants\"\":[{\"\"name\"\":\"\"A|B\"\"}]}\"",
        DuplicateMode::update);
    // Combo is created although its component Ghost is unknown; that just adds the closing
    // sentence to the summary. A|B contains the separator, so that product is refused, its row is
    // counted as skipped and the run goes on.
    EXPECT_EQ(s.created, 1);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_TRUE(s.text().endsWith(" Some product components could not be matched. Please review variants."));
    EXPECT_TRUE(s.rowMessages.value(0).startsWith("Row 3: ")) << s.rowMessages.value(0).toStdString();
}

TEST_F(ProductImportTest, DuplicateNewBarcodeEndsTheRunEarlierSavesStay) {
    // The run starts from an empty product list and the second row repeats the barcode of the
    // first. That error leaves step instead of becoming a skipped row. A was saved before it and
    // stays, so created is 1; C comes after it and is not reached, although step(10) would have
    // covered all three rows.
    ProductImportRun run(*f.repo, &f.user, product_csv::parseCsv("barcode,name,retail_price\nX1,A,1\nX1,B,1\n,C,1"), {},
                         {.mode = DuplicateMode::update});
    EXPECT_FALSE(errorOf([&] { run.step(10); }).isEmpty());
    EXPECT_EQ(run.summary().created, 1);
    EXPECT_TRUE(byName("A"));
    EXPECT_FALSE(byName("C"));
}
