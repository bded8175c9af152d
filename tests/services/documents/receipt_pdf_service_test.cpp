/*
 * Checks the printed papers of the receipt service: receipts on rolls and on A4, kitchen tickets,
 * temporary bills and the printer test page. A test takes a sample sale and sample settings,
 * changes a few fields, builds the PDF and reads it back as lines, words, page boxes or raw bytes.
 * Paper setting and template together decide the layout, while the sale's payment method, status
 * and order type decide which lines appear. The logo tests need a temporary application-data
 * folder, since a logo is loaded from inside that folder and nowhere else. The two static rules
 * for logo boxes and font sizes are tested directly at the end.
 */
#include "services/documents/receipt_pdf_service.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>

#include "services/documents/document_samples.h"
#include "services/documents/receipt_logo_store.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

class ReceiptPdfTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureDocumentFont(); }
    // Builds the receipt and returns its text by printed line, so a label and its value can be
    // checked together as one string.
    QStringList receiptLines(const TransactionBundle& sale, const StoreSettings& s, bool reprint = false) {
        return test::pdfLines(service.buildReceiptPdf(sale, s, reprint));
    }
    ReceiptPdfService service;
};

// Returns the first line that starts with the prefix, or -1. Tests use the -1 to show that a label
// is absent whatever value would follow it.
int indexOf(const QStringList& lines, const QString& prefix) {
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix)) return i;
    return -1;
}

// The words of a number as printed: the whole number, or the pieces a break
// inside it left ("SI-MAIN-001-00" / "0000042").
QStringList piecesOf(const QByteArray& pdf, const QString& number) {
    QStringList pieces;
    // Any fragment of the number passes contains(), so the result equals the full number just when
    // it was printed once and unbroken. Words under four characters are left out, because they
    // could match by chance.
    for (const test::PdfWord& w : test::pdfWords(pdf))
        if (w.text.size() >= 4 && w.text.size() <= number.size() && number.contains(w.text)) pieces << w.text;
    return pieces;
}

TEST_F(ReceiptPdfTest, InvoiceAndReferenceNumbersNeverBreakInside) {
    QPOS_REQUIRE_TOOL("pdftotext");
    // One number of 19 characters and one of 35: the second is there to strain the narrow rolls,
    // where a break is most likely.
    for (const char* number : {"SI-MAIN-001-0000042", "SI-QUEZONCITY-BRANCH-012-0000000042"}) {
        TransactionBundle sale = test::sampleSale(2);
        sale.transaction.invoiceNumber = QString::fromLatin1(number);
        sale.transaction.paymentReference = QStringLiteral("GCASH-REF-0009876543210");
        for (const char* paper : {"58mm", "80mm", "57mm"}) {
            // Each template has its own layout for these rows, so the rule is checked for all
            // twelve pairs of paper and template with either number.
            for (const char* tpl : {"compact", "standard", "detailed", "premium"}) {
                const QByteArray pdf = service.buildReceiptPdf(
                    sale, test::sampleSettings(QString::fromLatin1(paper), QString::fromLatin1(tpl)));
                EXPECT_EQ(piecesOf(pdf, sale.transaction.invoiceNumber), QStringList{sale.transaction.invoiceNumber})
                    << number << " " << paper << " " << tpl;
                EXPECT_EQ(piecesOf(pdf, sale.transaction.paymentReference),
                          QStringList{sale.transaction.paymentReference})
                    << paper << " " << tpl;
            }
            // Stands outside the template loop: the ticket is checked once for each paper, with
            // the sample's own template.
            const QByteArray kot = service.buildKotPdf(sale, test::sampleSettings(QString::fromLatin1(paper)));
            EXPECT_EQ(piecesOf(kot, sale.transaction.invoiceNumber), QStringList{sale.transaction.invoiceNumber})
                << number << " kitchen ticket " << paper;
        }
    }
}

TEST_F(ReceiptPdfTest, PaperSettingPicksTheRollWidthOrA4) {
    QPOS_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* paper;
        double w, h;
    };
    // The 80mm setting is trimmed but case-sensitive, so "80MM" falls back to the 58 mm roll of
    // 164.41 pt, as do an empty and an unknown text. "50mm" has its own width of 141.73 here, and
    // both bond settings mean A4; the invoice treats these differently. A height of 0 means that
    // it isn't checked, since a roll is as long as its content.
    for (const Case& c :
         {Case{"80mm", 226.77, 0}, Case{" 80mm ", 226.77, 0}, Case{"80MM", 164.41, 0}, Case{"50mm", 141.73, 0},
          Case{"58mm", 164.41, 0}, Case{"", 164.41, 0}, Case{"thermal", 164.41, 0}, Case{"A4", 595.28, 841.89},
          Case{"Bond", 595.28, 841.89}, Case{" bondpaper", 595.28, 841.89}}) {
        const QByteArray pdf =
            service.buildReceiptPdf(test::sampleSale(), test::sampleSettings(QString::fromLatin1(c.paper)));
        const QList<QSizeF> boxes = test::mediaBoxes(pdf);
        // Must hold before boxes[0] is read, and it also shows that the sample sale stays on one
        // page on each paper.
        ASSERT_EQ(boxes.size(), 1) << c.paper;
        EXPECT_NEAR(boxes[0].width(), c.w, 0.005) << c.paper;
        if (c.h > 0) {
            EXPECT_NEAR(boxes[0].height(), c.h, 0.005) << c.paper;
        }
        EXPECT_TRUE(test::qpdfCheckPasses(pdf)) << c.paper;
    }
}

TEST_F(ReceiptPdfTest, RollHeightGrowsWithTheLines) {
    const double h1 = service.receiptDocument(test::sampleSale(1), test::sampleSettings()).pages()[0].size.height();
    const double h30 = service.receiptDocument(test::sampleSale(30), test::sampleSettings()).pages()[0].size.height();
    // Twenty-nine more items must add more than 29 x 30 = 870 points, so each one takes over 30
    // points on average.
    EXPECT_GT(h30, h1 + 29 * 30);
    // A roll has no page breaks: even 200 items make one longer page.
    EXPECT_EQ(service.receiptDocument(test::sampleSale(200), test::sampleSettings()).pageCount(), 1);
}

TEST_F(ReceiptPdfTest, OrderNumberShowsWithTheKitchenDisplayUnlessTicketsArePrinted) {
    QPOS_REQUIRE_TOOL("pdftotext");
    StoreSettings s = test::sampleSettings();
    s.enableKitchenDisplay = true;
    s.kitchenOutputMode = QStringLiteral("kitchen_device");
    QStringList lines = receiptLines(test::sampleSale(), s);
    // The default sample template prints the label and the number on two lines, so the number is
    // looked up on the line after the label.
    const int at = indexOf(lines, QStringLiteral("ORDER NO."));
    ASSERT_GE(at, 0);
    // The order number is the last part of the invoice number: "SI-MAIN-001-0000042" gives
    // "0000042".
    EXPECT_EQ(lines.value(at + 1), QStringLiteral("0000042"));

    // The compact template puts the label and the number on one line. It stays set for the rest of
    // the test.
    s.receiptTemplate = QStringLiteral("compact");
    EXPECT_TRUE(receiptLines(test::sampleSale(), s).contains(QStringLiteral("ORDER NO: 0000042")));

    TransactionBundle plain = test::sampleSale();
    // Without a dash there is no last part to take, so the whole invoice number is used.
    plain.transaction.invoiceNumber = QStringLiteral("INV42");
    EXPECT_TRUE(receiptLines(plain, s).contains(QStringLiteral("ORDER NO: INV42")));

    // When tickets are printed for the kitchen, the receipt carries no order number, even with the
    // kitchen display switched on.
    s.kitchenOutputMode = QStringLiteral("print_kot");
    EXPECT_EQ(indexOf(receiptLines(test::sampleSale(), s), QStringLiteral("ORDER NO")), -1);
    // Restores the mode that showed the number before, so its absence now can be due to nothing
    // but the display being off.
    s.kitchenOutputMode = QStringLiteral("kitchen_device");
    s.enableKitchenDisplay = false;
    EXPECT_EQ(indexOf(receiptLines(test::sampleSale(), s), QStringLiteral("ORDER NO")), -1);
}

TEST_F(ReceiptPdfTest, TemplatesDecideTheOrderTypeSkuAndPremiumLines) {
    QPOS_REQUIRE_TOOL("pdftotext");
    TransactionBundle takeOut = test::sampleSale();
    // Take-out is the case in which templates differ; a dine-in sale prints its order type even in
    // the compact one, as the last check shows.
    takeOut.transaction.orderType = QStringLiteral("take_out");
    takeOut.transaction.deliveryPartner = QStringLiteral("FoodPanda");
    struct Case {
        const char* tpl;
        bool orderType, sku, premium, address;
    };
    // "a4_service" on a roll gives the same lines as "standard", and "PREMIUM " shows that the
    // template name is trimmed and compared without case.
    for (const Case& c : {Case{"compact", false, false, false, false}, Case{"standard", false, false, false, true},
                          Case{"a4_service", false, false, false, true}, Case{"detailed", true, true, false, true},
                          Case{"PREMIUM ", true, true, true, true}}) {
        const QStringList lines =
            receiptLines(takeOut, test::sampleSettings(QStringLiteral("80mm"), QString::fromLatin1(c.tpl)));
        EXPECT_EQ(lines.contains(QStringLiteral("Order Type Take-out")), c.orderType) << c.tpl;
        // The delivery partner follows the same rule as the order type, so one column of the table
        // covers both.
        EXPECT_EQ(lines.contains(QStringLiteral("Delivery FoodPanda")), c.orderType) << c.tpl;
        EXPECT_EQ(indexOf(lines, QStringLiteral("SKU: SKU-1")) >= 0, c.sku) << c.tpl;
        EXPECT_EQ(lines.contains(QStringLiteral("OFFICIAL RECEIPT")), c.premium) << c.tpl;
        EXPECT_EQ(lines.contains(QStringLiteral("Powered by Quorvel POS")), c.premium) << c.tpl;
        EXPECT_EQ(lines.contains(QStringLiteral("12 Rizal St, Quezon City")), c.address) << c.tpl;
        // The footer text goes with the address: the compact template leaves out both, but the
        // phone number below stays in each template.
        EXPECT_EQ(lines.contains(QStringLiteral("Salamat po!")), c.address) << c.tpl;
        EXPECT_TRUE(lines.contains(QStringLiteral("0917 123 4567"))) << c.tpl;
    }
    // A dine-in sale shows its order type in every template.
    EXPECT_TRUE(
        receiptLines(test::sampleSale(), test::sampleSettings(QStringLiteral("58mm"), QStringLiteral("compact")))
            .contains(QStringLiteral("Order Type Dine-in")));
}

TEST_F(ReceiptPdfTest, PaymentLinesFollowTheKindOfSale) {
    QPOS_REQUIRE_TOOL("pdftotext");
    // One item comes to 25.50, so 100.00 in cash gives 74.50 in change.
    TransactionBundle cash = test::sampleSale(1);
    cash.transaction.cashReceived = 100;
    cash.transaction.changeAmount = 74.5;
    QStringList lines = receiptLines(cash, test::sampleSettings());
    EXPECT_TRUE(lines.contains(QStringLiteral("Cash PHP 100.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Change PHP 74.50")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Payment Status PAID")));
    // A discount of zero is still printed, while delivery fee and markup get a line just when
    // there is an amount.
    EXPECT_TRUE(lines.contains(QStringLiteral("Discount PHP 0.00")));
    EXPECT_EQ(indexOf(lines, QStringLiteral("Delivery Fee")), -1);
    EXPECT_EQ(indexOf(lines, QStringLiteral("Markup")), -1);

    // Copied from the cash sale, so cash received and change are still filled in. They must stay
    // off the receipt because of the payment method and not because they are zero.
    TransactionBundle gcash = cash;
    gcash.transaction.paymentMethod = QStringLiteral("GCash");
    gcash.transaction.paymentReference = QStringLiteral(" REF-9 ");
    gcash.transaction.deliveryFee = 49;
    lines = receiptLines(gcash, test::sampleSettings());
    // The trailing space in the prefix keeps a line that starts with "Cashier" from matching.
    EXPECT_EQ(indexOf(lines, QStringLiteral("Cash ")), -1);
    EXPECT_EQ(indexOf(lines, QStringLiteral("Change")), -1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Reference No. REF-9")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Delivery Fee PHP 49.00")));

    TransactionBundle credit = cash;
    credit.transaction.paymentMethod = QStringLiteral("Utang / Credit");
    // On a credit sale the receipt shows the grand total as the amount due, here 25.50, although
    // the sale's own field says 0.
    credit.transaction.amountDue = 0;
    credit.transaction.grandTotal = 25.5;
    lines = receiptLines(credit, test::sampleSettings());
    EXPECT_TRUE(lines.contains(QStringLiteral("Payment Status CREDIT / UTANG")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Amount Due PHP 25.50")));
    EXPECT_EQ(indexOf(lines, QStringLiteral("Due Date")), -1);

    // The status wins over the payment method: a GCash sale with a reference is still reported as
    // unpaid.
    TransactionBundle unpaid = gcash;
    unpaid.transaction.status = QStringLiteral("unpaid");
    EXPECT_TRUE(receiptLines(unpaid, test::sampleSettings()).contains(QStringLiteral("Payment Status UNPAID")));
}

TEST_F(ReceiptPdfTest, ReprintStandsBetweenTheFirstRuleAndTheInvoiceLine) {
    QPOS_REQUIRE_TOOL("pdftotext");
    const QStringList lines = receiptLines(test::sampleSale(), test::sampleSettings(), true);
    const int reprint = indexOf(lines, QStringLiteral("REPRINT COPY"));
    ASSERT_GE(reprint, 0);
    // Nothing may stand between the two, so the invoice line must follow at the very next
    // position.
    EXPECT_EQ(lines.value(reprint + 1), QStringLiteral("Invoice SI-MAIN-001-0000042"));
    // The stored time 09:05 is printed on a 12-hour clock with AM or PM, unlike the invoice, which
    // keeps 09:05.
    EXPECT_TRUE(lines.contains(QStringLiteral("Date Feb 03, 2025 09:05 AM")));
}

TEST_F(ReceiptPdfTest, CreatedAtThatIsNotIsoFailsTheReceiptAndTheKitchenTicket) {
    TransactionBundle bad = test::sampleSale();
    // Receipts accept no other date form. The roll and the A4 page are separate layouts, so the
    // refusal is checked on both.
    bad.transaction.createdAt = QStringLiteral("03/02/2025 9:05");
    for (const char* paper : {"80mm", "A4"}) {
        try {
            service.buildReceiptPdf(bad, test::sampleSettings(QString::fromLatin1(paper)));
            // Reached when building succeeds; without it a missing exception would pass unnoticed.
            ADD_FAILURE() << "no error on " << paper;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), AppError::Kind::Format);
        }
    }
    EXPECT_THROW(service.buildKotPdf(bad, test::sampleSettings()), AppError);
    // The temporary bill is still produced from the same sale, so a bad creation time doesn't
    // block it.
    EXPECT_FALSE(
        service.buildTemporaryBillPdf(bad, QStringLiteral("No KDS"), test::sampleSettings(), QStringLiteral("Table 1"))
            .isEmpty());
}

TEST_F(ReceiptPdfTest, A4TemplatesTitlesBlocksAndRepeatedTableHeader) {
    QPOS_REQUIRE_TOOL("pdftotext");
    // Sixty items spread the table over at least two pages, which the test of the repeated header
    // needs.
    TransactionBundle sale = test::sampleSale(60);
    // The rider is set for all cases, so its absence from the two sales layouts comes from the
    // template and not from missing data.
    sale.transaction.riderName = QStringLiteral("Jun");
    struct Case {
        const char* tpl;
        bool reprint;
        const char* title;
        bool extended;
    };
    // A template without an A4 layout of its own, such as "premium", gets the sales receipt. A
    // reprint replaces the title whatever the template, and extended marks the layouts with a
    // signature line and rider details.
    for (const Case& c :
         {Case{"premium", false, "SALES RECEIPT", false}, Case{"a4_sales", false, "SALES RECEIPT", false},
          Case{"a4_service", true, "REPRINT COPY", true}, Case{"a4_computer", false, "COMPUTER SHOP RECEIPT", true},
          Case{"a4_detailed", false, "DETAILED INVOICE", true}}) {
        StoreSettings s = test::sampleSettings(QStringLiteral("A4"), QString::fromLatin1(c.tpl));
        // With an empty footer the default thanks line has to appear, which is checked for each
        // template below.
        s.receiptFooter.clear();
        const QByteArray pdf = service.buildReceiptPdf(sale, s, c.reprint);
        const QString text = test::pdfText(pdf);
        // Every page that carries item rows starts with the header row.
        int pagesWithRows = 0, pagesWithHeader = 0;
        // "Product " with its space marks an item row and "Item / Service" the header row. The
        // empty piece after the last form feed contains neither, so it changes neither count.
        for (const QString& page : text.split(QLatin1Char('\f'))) {
            pagesWithRows += page.contains(QStringLiteral("Product ")) ? 1 : 0;
            pagesWithHeader += page.contains(QStringLiteral("Item / Service")) ? 1 : 0;
        }
        EXPECT_GE(pagesWithRows, 2) << c.tpl;
        // Equal counts mean that no page with rows lacks a header and that no page carries a
        // header without rows.
        EXPECT_EQ(pagesWithHeader, pagesWithRows) << c.tpl;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.title))) << c.tpl;
        EXPECT_EQ(text.contains(QStringLiteral("Received by / Customer Signature")), c.extended) << c.tpl;
        EXPECT_EQ(text.contains(QStringLiteral("Rider")), c.extended) << c.tpl;
        EXPECT_EQ(text.contains(QStringLiteral("warranty")), QLatin1String(c.tpl) == QLatin1String("a4_computer"))
            << c.tpl;
        EXPECT_TRUE(text.contains(QStringLiteral("Thank you for your purchase."))) << c.tpl;
        // The order number and the premium line belong to the roll layouts, so even the premium
        // template must not print them on A4.
        EXPECT_FALSE(text.contains(QStringLiteral("ORDER NO"))) << c.tpl;
        EXPECT_FALSE(text.contains(QStringLiteral("Powered by"))) << c.tpl;
    }
}

TEST_F(ReceiptPdfTest, KitchenTicketTemporaryBillAndTestPage) {
    QPOS_REQUIRE_TOOL("pdftotext");
    TransactionBundle sale = test::sampleSale(2);
    sale.items[0].quantity = 2;
    sale.items[0].productName = QStringLiteral("Burger");
    sale.items[0].variantDetails = QStringLiteral("Large");
    sale.items[1].productName = QStringLiteral("Fries");
    // With the variant removed, the ticket line must end after the product name, without the dash
    // that joins "Burger" and "Large".
    sale.items[1].variantDetails.reset();
    sale.transaction.notes = QStringLiteral("No onions");
    QStringList kot = test::pdfLines(service.buildKotPdf(sale, test::sampleSettings()));
    EXPECT_TRUE(kot.contains(QStringLiteral("KITCHEN ORDER TICKET")));
    EXPECT_TRUE(kot.contains(QStringLiteral("x2 Burger - Large")));
    EXPECT_TRUE(kot.contains(QStringLiteral("x2 Fries")));
    EXPECT_TRUE(kot.contains(QStringLiteral("NOTES:")));
    EXPECT_TRUE(kot.contains(QStringLiteral("Order SI-MAIN-001-0000042")));
    // The kitchen needs no prices, so no line of the ticket may start with an amount.
    EXPECT_EQ(indexOf(kot, QStringLiteral("PHP")), -1);
    // Notes made of spaces count as none, and the heading goes away with them.
    sale.transaction.notes = QStringLiteral("   ");
    EXPECT_FALSE(test::pdfLines(service.buildKotPdf(sale, test::sampleSettings())).contains(QStringLiteral("NOTES:")));

    const QStringList bill = test::pdfLines(service.buildTemporaryBillPdf(
        sale, QStringLiteral("Preparing"), test::sampleSettings(), QStringLiteral("Table 4")));
    EXPECT_TRUE(bill.contains(QStringLiteral("Customer Walk-in")));
    EXPECT_TRUE(bill.contains(QStringLiteral("Status UNPAID / BILL OUT")));
    EXPECT_TRUE(bill.contains(QStringLiteral("Kitchen Preparing")));
    // The first "Table" is the row's label and the second is part of the text passed in; the
    // service prints that text as it is.
    EXPECT_TRUE(bill.contains(QStringLiteral("Table Table 4")));
    EXPECT_TRUE(bill.contains(QStringLiteral("Please proceed to cashier.")));

    // The test page shows the current time, so a fixed clock is passed: 14:30 has to appear as
    // 02:30 PM.
    FakeClock clock(LocalTimestamp::parse(QStringLiteral("2025-02-03T14:30:00")).value());
    StoreSettings compact = test::sampleSettings(QStringLiteral("58mm"), QStringLiteral("compact"));
    const QStringList page = test::pdfLines(service.buildWindowsTestPdf(compact, &clock));
    EXPECT_TRUE(page.contains(QStringLiteral("Windows printer test")));
    EXPECT_TRUE(page.contains(QStringLiteral("Paper 58mm")));
    // Date and time are searched in the whole text, since the narrow roll may place them on
    // different lines.
    const QString pageText = test::pdfText(service.buildWindowsTestPdf(compact, &clock));
    EXPECT_TRUE(pageText.contains(QStringLiteral("Feb 03, 2025")) && pageText.contains(QStringLiteral("02:30 PM")));
    EXPECT_TRUE(page.contains(QStringLiteral("0917 123 4567")));
    // The test page follows the compact rule of the receipts: the phone number is kept and the
    // address is left out.
    EXPECT_FALSE(page.contains(QStringLiteral("12 Rizal St, Quezon City")));
}

TEST_F(ReceiptPdfTest, ShortDocumentsOnA4AreOneA4PageWithoutRepeating) {
    QPOS_REQUIRE_TOOL("qpdf");
    const StoreSettings a4 = test::sampleSettings(QStringLiteral("A4"));
    // Two hundred items show that these papers stay on a single A4 page whatever the number of
    // items, unlike the A4 receipt, whose table continues on further pages.
    const TransactionBundle big = test::sampleSale(200);
    // The braced list owns the three PDFs and lives until the loop ends, so the reference stays
    // valid in each round.
    for (const QByteArray& pdf :
         {service.buildKotPdf(big, a4),
          service.buildTemporaryBillPdf(big, QStringLiteral("No KDS"), a4, QStringLiteral("Dine-in")),
          service.buildWindowsTestPdf(a4)}) {
        EXPECT_EQ(test::pdfPageCount(pdf), 1);
        ASSERT_EQ(test::mediaBoxes(pdf).size(), 1);
        EXPECT_NEAR(test::mediaBoxes(pdf)[0].height(), 841.89, 0.005);
        EXPECT_TRUE(test::qpdfCheckPasses(pdf));
    }
}

TEST_F(ReceiptPdfTest, LogoIsReadOnlyFromInsideTheAppDataFolder) {
    // Has to exist before the first logo is imported or loaded, because it decides which folder
    // counts as the application's own.
    test::TempAppData appData;
    QTemporaryDir elsewhere;
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString outside = elsewhere.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(img.save(outside));
    StoreSettings s = test::sampleSettings();
    s.receiptLogoPath = outside;
    // The file exists and is a valid image, so its location is the one reason left for it to be
    // refused. The receipt is still built, just without a picture.
    EXPECT_FALSE(ReceiptPdfService::_loadReceiptLogo(s).has_value());
    // Searches the raw PDF bytes: an embedded picture is an object with this subtype, so no
    // external tool is needed.
    EXPECT_FALSE(service.buildReceiptPdf(test::sampleSale(), s).contains("/Subtype /Image"));

    s.receiptLogoPath = ReceiptLogoStore().importLogo(outside, 1718000000000);
    // A temporary folder may be reached through a symbolic link, so either spelling of its path is
    // accepted.
    EXPECT_TRUE(s.receiptLogoPath.startsWith(QFileInfo(appData.appDataFolder()).canonicalFilePath()) ||
                s.receiptLogoPath.startsWith(appData.appDataFolder()));
    EXPECT_TRUE(ReceiptPdfService::_loadReceiptLogo(s).has_value());
    const QByteArray withLogo = service.buildReceiptPdf(test::sampleSale(), s);
    EXPECT_TRUE(withLogo.contains("/Subtype /Image"));
    if (test::hasTool("qpdf")) {
        EXPECT_TRUE(test::qpdfCheckPasses(withLogo));
    }
    // The A4 layout places the logo separately from the roll, so it is checked as well.
    s.printerPaperSize = QStringLiteral("A4");
    EXPECT_TRUE(service.buildReceiptPdf(test::sampleSale(), s).contains("/Subtype /Image"));
    s.printerPaperSize = QStringLiteral("80mm");

    // A path that climbs out of the folder, an empty file and a missing file give no logo.
    s.receiptLogoPath =
        QDir(appData.appDataFolder())
            .filePath(QStringLiteral("../../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/logo.png"));
    // filePath() leaves the ".." parts in place, so the text of the path starts with the permitted
    // folder although it leads outside. The check therefore has to look at the resolved path and
    // not at the prefix.
    EXPECT_FALSE(ReceiptPdfService::_loadReceiptLogo(s).has_value());
    QFile empty(QDir(appData.appDataFolder()).filePath(QStringLiteral("empty.png")));
    // Opening for writing and closing at once creates a file of zero bytes, inside the permitted
    // folder but with no image in it.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    s.receiptLogoPath = empty.fileName();
    EXPECT_FALSE(ReceiptPdfService::_loadReceiptLogo(s).has_value());
    s.receiptLogoPath = QDir(appData.appDataFolder()).filePath(QStringLiteral("missing.png"));
    EXPECT_FALSE(ReceiptPdfService::_loadReceiptLogo(s).has_value());
}

TEST_F(ReceiptPdfTest, LogoBoxesFollowThePaperAndSize) {
    // Width and height in points; the flag selects the wider roll. The size name is trimmed and
    // compared without case, and an unknown one such as "huge" gets the middle box of 100 x 46.
    EXPECT_EQ(ReceiptPdfService::_thermalLogoBounds(true, QStringLiteral(" Small")), QSizeF(120, 48));
    EXPECT_EQ(ReceiptPdfService::_thermalLogoBounds(false, QStringLiteral("large")), QSizeF(118, 56));
    EXPECT_EQ(ReceiptPdfService::_thermalLogoBounds(false, QStringLiteral("huge")), QSizeF(100, 46));
    EXPECT_EQ(ReceiptPdfService::_a4LogoBounds(QStringLiteral("LARGE")), QSizeF(180, 88));
    StoreSettings s;
    // Unlike the logo size, this setting has to match exactly: "Small" with a capital gives the
    // same 9 and 10.5 points as an empty text.
    for (auto [setting, roll, a4] : {std::tuple{"small", 8.0, 9.5}, std::tuple{"large", 10.5, 12.0},
                                     std::tuple{"Small", 9.0, 10.5}, std::tuple{"", 9.0, 10.5}}) {
        s.receiptStoreDetailsFontSize = QString::fromLatin1(setting);
        EXPECT_EQ(ReceiptPdfService::_storeDetailsFontSize(s, true), roll) << setting;
        EXPECT_EQ(ReceiptPdfService::_storeDetailsFontSize(s, false), a4) << setting;
    }
}

}  // namespace
