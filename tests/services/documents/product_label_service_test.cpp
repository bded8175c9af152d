/*
 * Covers product labels from the stored settings to a barcode that scans. Settings become
 * ProductLabelOptions, the service lays the products out as one label a page on thermal stock or
 * as a grid on A4, and the resulting PDF is measured, read as text and decoded with a barcode
 * reader. Each product is repeated as often as the copies option says, so page and label counts
 * follow from products times copies. The code on a label is the barcode or, failing that, the SKU.
 */
#include "services/documents/product_label_service.h"

#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

class ProductLabelTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureDocumentFont(); }
    // The name also serves as the id, so products with different names stay distinct. Leaving out
    // the SKU allows tests of the barcode alone.
    static Product product(const QString& name, const QString& barcode, const QString& sku = {}, double price = 45) {
        Product p;
        p.id = name;
        p.name = name;
        p.barcode = barcode;
        p.sku = sku;
        p.sellingPrice = price;
        return p;
    }
    ProductLabelService service;
};

TEST_F(ProductLabelTest, OptionsFromSettings) {
    StoreSettings s;
    struct Size {
        const char* text;
        ProductLabelSize size;
    };
    // Unlike the invoice's paper setting, this text has to match exactly: a leading space or a
    // capital X already falls back to the medium size.
    for (const Size& c : {Size{"40x30", ProductLabelSize::small40x30}, Size{" 40x30", ProductLabelSize::medium50x30},
                          Size{"40X30", ProductLabelSize::medium50x30}, Size{"60x40", ProductLabelSize::large60x40},
                          Size{"", ProductLabelSize::medium50x30}}) {
        s.labelDefaultSize = QString::fromLatin1(c.text);
        EXPECT_EQ(ProductLabelOptions::fromSettings(s).size, c.size) << c.text;
    }
    // The paper type is case-sensitive too, and "A4" in capitals gives thermal labels. The
    // lower-case value set next stays in s and is what the copyWith check at the end relies on.
    s.labelDefaultPaperType = QStringLiteral("A4");
    EXPECT_EQ(ProductLabelOptions::fromSettings(s).paperType, ProductLabelPaperType::thermal);
    s.labelDefaultPaperType = QStringLiteral("a4");
    EXPECT_EQ(ProductLabelOptions::fromSettings(s).paperType, ProductLabelPaperType::a4);
    // Zero and negative copies in the settings are raised to 1, so stored settings can't lead to
    // an empty print job.
    for (int copies : {0, -3}) {
        s.labelDefaultCopies = copies;
        EXPECT_EQ(ProductLabelOptions::fromSettings(s).copies, 1);
    }
    s.storeName = QStringLiteral("Shop");
    // An empty optional keeps the current value, here for the first two arguments. copyWith
    // doesn't apply the lower limit of fromSettings, so an explicit 0 stays 0, which later gives a
    // document without pages.
    const ProductLabelOptions o = ProductLabelOptions::fromSettings(s).copyWith(std::nullopt, std::nullopt, 0);
    EXPECT_EQ(o.copies, 0);
    EXPECT_EQ(o.storeName, QStringLiteral("Shop"));
    EXPECT_EQ(o.paperType, ProductLabelPaperType::a4);
}

TEST_F(ProductLabelTest, CodesNamesAndSummary) {
    // The order is barcode, then SKU, then nothing. Each is trimmed before it is judged, so a
    // barcode of two spaces counts as missing and the SKU "ABC-1" is used.
    EXPECT_EQ(labelCodeForProduct(product(QStringLiteral("A"), QStringLiteral(" 4800 "))), QStringLiteral("4800"));
    EXPECT_EQ(labelCodeForProduct(product(QStringLiteral("A"), QStringLiteral("  "), QStringLiteral(" ABC-1"))),
              QStringLiteral("ABC-1"));
    EXPECT_EQ(labelCodeForProduct(product(QStringLiteral("A"), QString(), QStringLiteral(" "))), QString());
    const QString forty = QStringLiteral("0123456789012345678901234567890123456789");
    // Forty characters are cut to 31 plus three dots, 34 in all. A name of exactly 34 is therefore
    // left alone, as shortening it would save nothing.
    EXPECT_EQ(ProductLabelService::_shortName(forty), forty.left(31) + QStringLiteral("..."));
    EXPECT_EQ(ProductLabelService::_shortName(forty.left(34)), forty.left(34));
    // Runs of spaces and tabs shrink to one space and the ends are trimmed.
    EXPECT_EQ(ProductLabelService::_shortName(QStringLiteral(" Coffee   Latte\t")), QStringLiteral("Coffee Latte"));
    EXPECT_EQ(ProductLabelService::summaryText(4, 2), QStringLiteral("4 product(s) x 2 copy = 8 label(s)"));
    ProductLabelOptions o;
    // Untouched options mean a medium thermal label. On A4 the text names the sheet and no longer
    // the label size.
    EXPECT_EQ(ProductLabelService::paperText(o), QStringLiteral("Medium 50mm x 30mm"));
    EXPECT_EQ(ProductLabelService::paperText(o.copyWith(std::nullopt, ProductLabelPaperType::a4)),
              QStringLiteral("A4 Sticker Sheet"));
    EXPECT_EQ(ProductLabelService::fileName(1738544700000), QStringLiteral("product_labels_1738544700000.pdf"));
}

TEST_F(ProductLabelTest, ThermalLabelsArePagesOfTheLabelSizeInProductOrder) {
    QPOS_REQUIRE_TOOL("pdftotext");
    struct Case {
        ProductLabelSize size;
        double w, h;
    };
    // Label sizes in points: 40 mm is 113.39, 50 mm is 141.73, 60 mm is 170.08 and 30 mm is 85.04.
    // The page itself has the size of the label.
    for (const Case& c :
         {Case{ProductLabelSize::small40x30, 113.39, 85.04}, Case{ProductLabelSize::medium50x30, 141.73, 85.04},
          Case{ProductLabelSize::large60x40, 170.08, 113.39}}) {
        ProductLabelOptions o;
        o.size = c.size;
        o.copies = 3;
        const QByteArray pdf = service.buildPdf(o, {product(QStringLiteral("Alpha"), QStringLiteral("111")),
                                                    product(QStringLiteral("Bravo"), QStringLiteral("222"))});
        const QList<QSizeF> boxes = test::mediaBoxes(pdf);
        // Two products with three copies each make 2 x 3 = 6 pages.
        ASSERT_EQ(boxes.size(), 6);
        for (const QSizeF& b : boxes) {
            EXPECT_NEAR(b.width(), c.w, 0.005);
            EXPECT_NEAR(b.height(), c.h, 0.005);
        }
        QStringList names;
        // The extracted text has a form feed after each page. Skipping empty parts drops the piece
        // after the last one, which would otherwise count as a seventh page.
        for (const QString& page : test::pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts))
            names << (page.contains(QStringLiteral("Alpha"))   ? QStringLiteral("A")
                      : page.contains(QStringLiteral("Bravo")) ? QStringLiteral("B")
                                                               : QStringLiteral("?"));
        // All copies of a product come out together before the next product starts, so the order
        // is A A A B B B and not A B A B.
        EXPECT_EQ(names, (QStringList{"A", "A", "A", "B", "B", "B"}));
    }
}

TEST_F(ProductLabelTest, LabelContentFollowsTheOptions) {
    QPOS_REQUIRE_TOOL("pdftotext");
    ProductLabelOptions o;
    o.showStoreName = true;
    o.storeName = QStringLiteral("Aling Niña Store");
    const QString forty = QStringLiteral("Extra Long Product Name Forty Characters");
    QString text = test::pdfText(service.buildPdf(o, {product(forty, QStringLiteral("4800016644290"), {}, 1234.5)}));
    EXPECT_TRUE(text.contains(QStringLiteral("Aling Niña Store")));
    EXPECT_TRUE(text.contains(QStringLiteral("PHP 1,234.50")));
    EXPECT_TRUE(text.contains(QStringLiteral("4800016644290")));
    // The first 31 characters end in "Forty C", so the shortened name ends in "C...". The check
    // looks for that last word alone, since the name may wrap over several lines on the label.
    EXPECT_TRUE(
        text.simplified().contains(forty.left(31).simplified().section(QLatin1Char(' '), -1) + QStringLiteral("...")));

    // showStoreName is still on, so this also covers a blank name while the option asks for one.
    // With the number switched off, "999" must not appear as text.
    o.storeName = QStringLiteral("  ");
    o.showPrice = false;
    o.showBarcodeNumber = false;
    text = test::pdfText(service.buildPdf(o, {product(QStringLiteral("Plain"), QStringLiteral("999"))}));
    EXPECT_FALSE(text.contains(QStringLiteral("PHP")));
    EXPECT_FALSE(text.contains(QStringLiteral("999")));

    // Neither barcode nor SKU: no barcode and no code text even when both are on.
    ProductLabelOptions all;
    const QByteArray none =
        service.buildPdf(all, {product(QStringLiteral("Nocode"), QStringLiteral(" "), QStringLiteral(""))});
    EXPECT_TRUE(test::pdfText(none).contains(QStringLiteral("Nocode")));
    // Tested here instead of required at the top, so the text checks above still run on a machine
    // without the barcode reader.
    if (test::hasTool("zbarimg")) {
        EXPECT_TRUE(test::decodeBarcodes(none).isEmpty());
    }
}

TEST_F(ProductLabelTest, Code128OnLabelsDecodes) {
    QPOS_REQUIRE_TOOL("zbarimg");
    QPOS_REQUIRE_TOOL("pdftoppm");
    for (ProductLabelSize size :
         {ProductLabelSize::small40x30, ProductLabelSize::medium50x30, ProductLabelSize::large60x40}) {
        ProductLabelOptions o;
        o.size = size;
        const QByteArray pdf =
            service.buildPdf(o, {product(QStringLiteral("Sardines"), QString(), QStringLiteral("ABC-1")),
                                 product(QStringLiteral("Coke"), QStringLiteral("4800016644290"))});
        // The first product has no barcode, so its SKU must be what is encoded. Comparing whole
        // lists also proves that a page holds exactly one readable code.
        EXPECT_EQ(test::decodeBarcodes(pdf, 1), QStringList{QStringLiteral("ABC-1")});
        EXPECT_EQ(test::decodeBarcodes(pdf, 2), QStringList{QStringLiteral("4800016644290")});
    }
}

TEST_F(ProductLabelTest, EveryLabelOfAnA4SheetScansAt300Dpi) {
    QPOS_REQUIRE_TOOL("zbarimg");
    QPOS_REQUIRE_TOOL("pdftoppm");
    // The codes mix digits alone, letters with a dash, and letters followed by many digits, so
    // their bars differ in number and width within one sheet.
    const QList<Product> products{product(QStringLiteral("Coke 1.5L"), QStringLiteral("4800016644290")),
                                  product(QStringLiteral("Sardines"), QString(), QStringLiteral("ABC-1")),
                                  product(QStringLiteral("Rice 5kg"), QStringLiteral("QV17000000000001")),
                                  product(QStringLiteral("Soap"), QStringLiteral("12345678"))};
    QStringList expected;
    for (const Product& p : products) expected << labelCodeForProduct(p);
    // The reader may report the codes of a sheet in any order, so both lists are sorted before
    // they are compared.
    expected.sort();
    for (ProductLabelSize size :
         {ProductLabelSize::small40x30, ProductLabelSize::medium50x30, ProductLabelSize::large60x40}) {
        ProductLabelOptions o;
        o.size = size;
        o.paperType = ProductLabelPaperType::a4;
        QStringList decoded = test::decodeBarcodes(service.buildPdf(o, products), 1, 300);
        decoded.sort();
        EXPECT_EQ(decoded, expected) << pageFormatForLabelSize(size).previewText.toStdString();

        // The thermal labels of the same products keep scanning, one a page.
        o.paperType = ProductLabelPaperType::thermal;
        const QByteArray thermal = service.buildPdf(o, products);
        // Pages count from 1 and the list from 0, so page 4 belongs to products[3].
        for (int page = 1; page <= products.size(); ++page)
            EXPECT_EQ(test::decodeBarcodes(thermal, page, 300), QStringList{labelCodeForProduct(products[page - 1])});
    }
}

TEST_F(ProductLabelTest, A4SheetFlowsBoxesOverPages) {
    QPOS_REQUIRE_TOOL("qpdf");
    ProductLabelOptions o;
    o.paperType = ProductLabelPaperType::a4;
    o.copies = 2;
    QList<Product> products;
    for (int i = 0; i < 40; ++i) products << product(QStringLiteral("Item %1").arg(i), QStringLiteral("CODE%1").arg(i));
    // Works on the laid-out document before it becomes a PDF. Three boxes take 3 x 141.73 + 2 x 8
    // = 441.19 pt, and a fourth would need 590.92. Eight rows take 736.32 pt, and a ninth would
    // need 829.36.
    const doc::Document d = service.labelDocument(o, products);
    // 555.28 pt of width holds 3 boxes of 141.73 with 8 pt gaps, 801.89 pt of
    // height 8 rows of 85.04: 24 labels a page, 80 labels on 4 pages.
    ASSERT_EQ(d.pageCount(), 4);
    const QByteArray pdf = d.toPdf();
    EXPECT_TRUE(test::qpdfCheckPasses(pdf));
    for (const QSizeF& b : test::mediaBoxes(pdf)) EXPECT_NEAR(b.width(), 595.28, 0.005);
    // Index 3 is the fourth page, which holds the remaining 80 - 3 x 24 = 8 labels. The names read
    // "Item n", so "CODE" is counted once for each label.
    EXPECT_EQ(test::pdfText(pdf).split(QLatin1Char('\f')).value(3).count(QStringLiteral("CODE")), 8);

    // No copies and no products are both valid input: they give a document without pages and not
    // an error.
    EXPECT_EQ(service.labelDocument(o.copyWith(std::nullopt, std::nullopt, 0), products).pageCount(), 0);
    EXPECT_EQ(test::pdfPageCount(service.buildPdf(o, {})), 0);
}

}  // namespace
