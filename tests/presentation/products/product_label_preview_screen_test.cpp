/*
 * Drives the label preview screen with a fake printer, a recorded save dialog and a temporary
 * folder, so that page counts, print jobs, saved PDFs and messages can be compared with exact
 * values. The fixture's open() builds the screen from a request, shows it and makes it the message
 * host; the tests then click its buttons and read what landed in the fixture's lists or on disk.
 * The PDF tests use external tools to measure pages and read the barcodes back.
 */
#include "presentation/screens/products/product_label_preview_screen.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "support/message_bar.h"
#include "utils/doc_layout/pdf_tools.h"
#include "widgets/app_messenger.h"

using namespace qpos;

namespace {

struct LabelPreviewFlow : ::testing::Test {
    void SetUp() override {
        test::ensureDocumentFont();
        AppMessenger::reset();
    }
    void TearDown() override {
        // The screen is a local of the test body and is gone by now, so the messenger is detached
        // from it before being reset for the next test.
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    std::unique_ptr<ProductLabelPreviewScreen> open(LabelPreviewRequest request) {
        ProductLabelPreviewScreen::Dependencies deps;
        deps.request = std::move(request);
        deps.printer = &printer;
        deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
            titles << title;
            suggestedNames << suggested;
            // A null savePath accepts the suggested name inside the temporary folder; otherwise
            // the path a test has set is returned as it is.
            return savePath.isNull() ? dir.filePath(suggested) : savePath;
        };
        deps.back = [this] { ++backs; };
        // The fixed opening time goes into the file name, which is why the tests can expect
        // product_labels_1738544700000.pdf.
        deps.openedMsecs = 1738544700000;
        auto screen = std::make_unique<ProductLabelPreviewScreen>(std::move(deps));
        screen->resize(1024, 768);
        screen->show();
        AppMessenger::attachHost(screen.get());
        test::drainQueuedCalls();
        return screen;
    }
    static LabelPreviewRequest twoProducts(int copies, ProductLabelPaperType paper) {
        LabelPreviewRequest r;
        // Alpha has a barcode and Bravo just a SKU, so the codes read back later, 4800016644290
        // and ABC-1, cover both sources of a label's code.
        r.products << Product{.id = "a", .name = "Alpha", .barcode = "4800016644290", .sellingPrice = 45}
                   << Product{.id = "b", .name = "Bravo", .sku = "ABC-1", .sellingPrice = 12.5};
        r.options.copies = copies;
        r.options.paperType = paper;
        return r;
    }
    test::FakePrintService printer;
    QTemporaryDir dir;
    QString savePath;
    QStringList titles, suggestedNames;
    int backs = 0;
};

}  // namespace

TEST_F(LabelPreviewFlow, ShowsEveryThermalLabelWithTheSummaryStrip) {
    auto screen = open(twoProducts(3, ProductLabelPaperType::thermal));
    EXPECT_EQ(screen->findChild<QLabel*>("labelPreviewSummary")->text(), "2 product(s) x 3 copy = 6 label(s)");
    EXPECT_EQ(screen->findChild<QLabel*>("labelPreviewPaper")->text(), "Medium 50mm x 30mm");
    // A thermal page holds one label, so 2 products x 3 copies give 6 pages.
    EXPECT_EQ(screen->shownPages(), 6);
    auto* first = screen->findChild<QLabel*>("labelPreviewPage1");
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->pixmap().isNull());
    // The page keeps the label's proportions (50 x 30 mm).
    EXPECT_NEAR(double(first->pixmap().width()) / first->pixmap().height(), 50.0 / 30.0, 0.02);
    EXPECT_EQ(screen->fileName(), "product_labels_1738544700000.pdf");
}

TEST_F(LabelPreviewFlow, PrintHandsTheWholeDocumentToThePrintDialog) {
    auto screen = open(twoProducts(2, ProductLabelPaperType::thermal));
    QTest::mouseClick(screen->findChild<QPushButton*>("labelPreviewPrintButton"), Qt::LeftButton);
    EXPECT_EQ(printer.jobNames, QStringList{"product_labels_1738544700000.pdf"});
    EXPECT_EQ(printer.pageCounts, QList<int>{4});
    EXPECT_EQ(test::messageBarText(), "Labels sent to the printer.");

    // The fake now reports a print that did not go through. Clearing the earlier message first
    // makes sure the bar's state comes from this second call.
    printer.answer = false;
    AppMessenger::reset();
    screen->print();
    EXPECT_EQ(test::messageBarText(), "<none>");
}

TEST_F(LabelPreviewFlow, SavePdfWritesTheSheetThatScans) {
    QPOS_REQUIRE_TOOL("pdfinfo");
    auto screen = open(twoProducts(1, ProductLabelPaperType::a4));
    EXPECT_EQ(screen->findChild<QLabel*>("labelPreviewPaper")->text(), "A4 Sticker Sheet");
    QTest::mouseClick(screen->findChild<QPushButton*>("labelPreviewSaveButton"), Qt::LeftButton);
    EXPECT_EQ(titles, QStringList{"Save Labels"});
    EXPECT_EQ(suggestedNames, QStringList{"product_labels_1738544700000.pdf"});
    QFile file(dir.filePath(suggestedNames.value(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    const QList<QSizeF> sizes = test::pdfinfoPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1);
    // A4 is 210 mm wide: 210 / 25.4 x 72 = 595.28 points.
    EXPECT_NEAR(sizes.front().width(), 595.28, 0.005);
    EXPECT_EQ(test::messageBarText(), "Labels saved: 2 product(s) x 1 copy = 2 label(s)");
    if (test::hasTool("zbarimg")) {
        QStringList codes = test::decodeBarcodes(pdf, 1, 300);
        // Sorting keeps the comparison independent of the order in which the codes are found on
        // the sheet.
        codes.sort();
        EXPECT_EQ(codes, (QStringList{"4800016644290", "ABC-1"}));
    }

    // A cancelled dialog writes nothing; an unwritable path says so.
    savePath = QString(QLatin1String(""));
    screen->savePdf();
    // The parent folder does not exist, so the file cannot be created; the check covers the
    // message's prefix and leaves the reason open.
    savePath = dir.filePath("missing/folder/labels.pdf");
    screen->savePdf();
    EXPECT_TRUE(test::messageBarText().startsWith("Unable to save labels: ")) << test::messageBarText().toStdString();
}

TEST_F(LabelPreviewFlow, SavePdfOfThermalLabelsHasOneScanningPagePerLabel) {
    QPOS_REQUIRE_TOOL("pdfinfo");
    QPOS_REQUIRE_TOOL("zbarimg");
    auto screen = open(twoProducts(2, ProductLabelPaperType::thermal));
    QTest::mouseClick(screen->findChild<QPushButton*>("labelPreviewSaveButton"), Qt::LeftButton);
    QFile file(dir.filePath(suggestedNames.value(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    const QList<QSizeF> sizes = test::pdfinfoPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 4);
    QStringList codes;
    for (int page = 1; page <= 4; ++page) {
        // The page is the label itself, in points: 50 / 25.4 x 72 = 141.73 and 30 / 25.4 x 72 =
        // 85.04.
        EXPECT_NEAR(sizes.at(page - 1).width(), 141.73, 0.01);
        EXPECT_NEAR(sizes.at(page - 1).height(), 85.04, 0.01);
        codes << test::decodeBarcodes(pdf, page, 300);
    }
    // Each product's copies in a row, every label's code read back.
    EXPECT_EQ(codes, (QStringList{"4800016644290", "4800016644290", "ABC-1", "ABC-1"}));
    EXPECT_EQ(test::messageBarText(), "Labels saved: 2 product(s) x 2 copy = 4 label(s)");
}

TEST_F(LabelPreviewFlow, NoLabelsShowsAnEmptyStateAndDisablesTheActions) {
    // Zero copies make 2 x 0 = 0 labels although the request does hold products.
    auto screen = open(twoProducts(0, ProductLabelPaperType::thermal));
    EXPECT_NE(screen->findChild<QWidget*>("labelPreviewEmpty"), nullptr);
    EXPECT_FALSE(screen->findChild<QPushButton*>("labelPreviewPrintButton")->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>("labelPreviewSaveButton")->isEnabled());
    // A direct call goes past the disabled button, so print() itself has to refuse an empty
    // document.
    screen->print();
    EXPECT_TRUE(printer.jobNames.isEmpty());
}
