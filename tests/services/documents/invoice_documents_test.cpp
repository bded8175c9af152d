/*
 * Follows a sale on its way to a printed invoice. InvoiceData::fromTransactionBundle merges the
 * sale, the taxpayer header and the store settings, the template manager turns free text into a
 * paper size and a title, and the renderer produces PDF bytes. The tests then extract page boxes,
 * words and lines from those bytes, so they check what ends up on the paper and not how the layout
 * was made. The fixture supplies a fixed seller and a sample sale, and a test changes just the
 * fields it is about. The last test goes through InvoiceService, which adds the tax breakdown
 * stored in the database.
 */
#include "services/documents/invoice_renderer.h"

#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "services/documents/document_samples.h"
#include "services/documents/invoice_service.h"
#include "services/documents/invoice_template_manager.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

class InvoiceDocumentTest : public ::testing::Test {
protected:
    // Runs before each test so that the document font is in place by the time the renderer lays
    // out text.
    void SetUp() override { test::ensureDocumentFont(); }

    // The registered name and the trade name differ, so both are expected on the invoice. Both
    // contain "ñ", which takes a non-ASCII letter all the way through rendering and text
    // extraction.
    static InvoiceTaxpayerHeader profile() {
        InvoiceTaxpayerHeader p;
        p.registeredBusinessName = QStringLiteral("Niña Trading Corp.");
        p.tradeName = QStringLiteral("Tindahan ni Niña");
        p.tin = QStringLiteral("123-456-789-000");
        p.branchCode = QStringLiteral("000");
        p.branchAddress = QStringLiteral("12 Rizal St, Quezon City");
        p.machineIdentificationNumber = QStringLiteral("MIN-778899");
        p.terminalSerialNumber = QStringLiteral("SN-001");
        return p;
    }
    // The terminal id "T-01" is unlike the serial number "SN-001" in profile(), so a mix-up of the
    // two would show. The buyer's name and TIN give the customer block something to print.
    static TransactionBundle buyerSale(int lines = 3) {
        TransactionBundle b = test::sampleSale(lines);
        b.transaction.terminalId = QStringLiteral("T-01");
        b.transaction.customerName = QStringLiteral("Juan dela Cruz");
        b.transaction.customerTin = QStringLiteral("987-654-321-000");
        return b;
    }
    // Whether the buyer is shown is a store setting, so showCustomer is passed through the
    // settings and not written to the result. Without a breakdown the invoice has to derive its
    // sales figures from the sale alone.
    InvoiceData data(const TransactionBundle& b, const QString& type = QStringLiteral("normal"),
                     std::optional<TaxBreakdown> breakdown = std::nullopt, bool showCustomer = true) const {
        StoreSettings s = test::sampleSettings();
        s.invoiceShowCustomerInfo = showCustomer;
        return InvoiceData::fromTransactionBundle(b, profile(), s, type, breakdown);
    }
    InvoiceRenderer renderer;
};

TEST_F(InvoiceDocumentTest, PaperAndTitleRules) {
    struct Paper {
        const char* setting;
        InvoicePaperSize paper;
        double width;
    };
    // Widths are in PDF points, 72 to the inch: 210 mm is 595.28, 80 mm is 226.77 and the narrow
    // roll's 161.57 is 57 mm. Case and outer spaces don't matter, and "a4" may stand anywhere in
    // the text. Whatever is neither A4 nor 80mm, including "Bond" and an empty setting, becomes
    // the narrow roll; receipts differ here, since they print "Bond" on A4.
    for (const Paper& c :
         {Paper{"A4", InvoicePaperSize::a4, 595.28}, Paper{" my a4 sheet", InvoicePaperSize::a4, 595.28},
          Paper{" 80mm ", InvoicePaperSize::thermal80, 226.77}, Paper{"80MM", InvoicePaperSize::thermal80, 226.77},
          Paper{"58mm", InvoicePaperSize::thermal58, 161.57}, Paper{"50mm", InvoicePaperSize::thermal58, 161.57},
          Paper{"Bond", InvoicePaperSize::thermal58, 161.57}, Paper{"", InvoicePaperSize::thermal58, 161.57}}) {
        EXPECT_EQ(InvoiceTemplateManager::paperSizeFromPrinterSetting(QString::fromLatin1(c.setting)), c.paper)
            << c.setting;
        // The renderer is handed the raw setting and not the enum checked above, so this proves
        // that it applies the same paper rule by itself.
        const QList<QSizeF> boxes = test::mediaBoxes(renderer.buildInvoicePdf(
            QStringLiteral("SALES INVOICE"), data(buyerSale()), QString::fromLatin1(c.setting)));
        ASSERT_EQ(boxes.size(), 1) << c.setting;
        // The expected widths are rounded to two decimals, so half of the last digit is the
        // largest difference that rounding can explain.
        EXPECT_NEAR(boxes[0].width(), c.width, 0.005) << c.setting;
    }
    struct Title {
        const char* type;
        const char* tpl;
        const char* title;
    };
    // The type is trimmed and compared without case, and a reprint, void or refund wins over the
    // store's own title. That title counts for a normal invoice, trimmed, and a blank one gives
    // way to "SALES INVOICE".
    for (const Title& c :
         {Title{"reprint", "OFFICIAL INVOICE", "REPRINT COPY"}, Title{" Voided ", "", "VOIDED"},
          Title{"VOID", "x", "VOIDED"}, Title{"refunded", "x", "REFUNDED"}, Title{"normal", "  ", "SALES INVOICE"},
          Title{"normal", " Billing Statement ", "Billing Statement"}}) {
        EXPECT_EQ(InvoiceTemplateManager::titleForType(QString::fromLatin1(c.type), QString::fromLatin1(c.tpl)),
                  QString::fromLatin1(c.title))
            << c.type;
    }
}

TEST_F(InvoiceDocumentTest, InvoiceDataFromASale) {
    TransactionBundle b = buyerSale(2);
    // With no variant details the variant's name takes their place, trimmed: "  Large " is
    // expected as "Large".
    b.items[0].variantDetails.reset();
    b.items[0].variantName = QStringLiteral("  Large ");
    b.transaction.paymentReference = QStringLiteral("  ");
    InvoiceTaxpayerHeader blankNames = profile();
    // One name is a single space and the other is empty. Both have to count as missing, so that
    // the store name replaces them, itself trimmed to "Corner Store"; the branch address falls
    // back to the store address in the same way.
    blankNames.registeredBusinessName = QStringLiteral(" ");
    blankNames.tradeName.clear();
    blankNames.branchAddress.clear();
    StoreSettings s = test::sampleSettings();
    s.storeName = QStringLiteral("  Corner Store ");
    // No type, breakdown or clock is passed, so the default arguments are under test as well: the
    // type must come out as "normal".
    const InvoiceData d = InvoiceData::fromTransactionBundle(b, blankNames, s);
    EXPECT_EQ(d.invoiceType, QStringLiteral("normal"));
    EXPECT_EQ(d.invoiceDate, QStringLiteral("2025-02-03"));
    EXPECT_EQ(d.invoiceTime, QStringLiteral("09:05"));
    EXPECT_EQ(d.businessName, QStringLiteral("Corner Store"));
    EXPECT_EQ(d.tradeName, QStringLiteral("Corner Store"));
    EXPECT_EQ(d.branchAddress, s.address);
    EXPECT_EQ(d.lineItems.value(0).variantDetails, QStringLiteral("Large"));
    // QString compares null and empty as equal, so either form passes; what matters is that the
    // two spaces are gone.
    EXPECT_EQ(d.paymentReference, QString());
    // Without a breakdown the gross is the sale's subtotal, while the VATable amount stays 0
    // instead of being estimated.
    EXPECT_EQ(d.grossSales, b.transaction.subtotal);
    EXPECT_EQ(d.vatableSales, 0);
    EXPECT_EQ(d.footerNotes, s.invoiceDefaultFooter);

    // The payment's reference wins over the sale's; an empty one falls back.
    Payment pay;
    pay.referenceNumber = QStringLiteral(" GC-1 ");
    b.payment = pay;
    b.transaction.paymentReference = QStringLiteral("SALE-REF");
    EXPECT_EQ(InvoiceData::fromTransactionBundle(b, profile(), s).paymentReference, QStringLiteral("GC-1"));
    b.payment->referenceNumber.clear();
    EXPECT_EQ(InvoiceData::fromTransactionBundle(b, profile(), s).paymentReference, QStringLiteral("SALE-REF"));

    // A creation time that can't be parsed doesn't stop an invoice: date and time come from the
    // clock instead. A fixed clock makes the result predictable. Receipts and kitchen tickets
    // throw an AppError for such a time.
    b.transaction.createdAt = QStringLiteral("not a time");
    FakeClock clock(QDateTime(QDate(2025, 7, 1), QTime(18, 45)));
    const InvoiceData late =
        InvoiceData::fromTransactionBundle(b, profile(), s, QStringLiteral("normal"), std::nullopt, &clock);
    EXPECT_EQ(late.invoiceDate, QStringLiteral("2025-07-01"));
    EXPECT_EQ(late.invoiceTime, QStringLiteral("18:45"));
}

TEST_F(InvoiceDocumentTest, RollInvoiceShowsHeaderVatLinesAndBuyerWhenAsked) {
    QPOS_REQUIRE_TOOL("pdftotext");
    TaxBreakdown tb;
    // The five sales amounts all differ, so an amount printed beside the wrong label fails the
    // check.
    tb.grossSales = 1120;
    tb.vatableSales = 900;
    tb.vatExemptSales = 100;
    tb.zeroRatedSales = 20;
    tb.nonVatSales = 0;
    tb.vatAmount = 999;  // not printed: the invoice shows the sale's tax total
    TransactionBundle b = buyerSale();
    b.transaction.taxTotal = 108;
    for (bool show : {true, false}) {
        // A label and its amount are compared as one line, so they must share a printed row, and
        // 1120 must appear with its separator and decimals as "PHP 1,120.00".
        const QStringList lines = test::pdfLines(renderer.buildInvoicePdf(
            QStringLiteral("SALES INVOICE"), data(b, QStringLiteral("normal"), tb, show), QStringLiteral("80mm")));
        EXPECT_TRUE(lines.contains(QStringLiteral("SALES INVOICE")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Niña Trading Corp.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Tindahan ni Niña")));
        EXPECT_TRUE(lines.contains(QStringLiteral("TIN: 123-456-789-000")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Date 2025-02-03")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Time 09:05")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Terminal T-01")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Machine No. MIN-778899")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Gross Sales PHP 1,120.00")));
        EXPECT_TRUE(lines.contains(QStringLiteral("VATable Sales PHP 900.00")));
        EXPECT_TRUE(lines.contains(QStringLiteral("VAT Exempt Sales PHP 100.00")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Zero-rated Sales PHP 20.00")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Non-VAT Sales PHP 0.00")));
        EXPECT_TRUE(lines.contains(QStringLiteral("VAT PHP 108.00")));
        // The buyer's row reads "TIN 987-…" without a colon and the seller's "TIN: 123-…" with
        // one, so the seller's TIN can't satisfy this check when the buyer is hidden.
        EXPECT_EQ(lines.contains(QStringLiteral("Customer Juan dela Cruz")), show) << show;
        EXPECT_EQ(lines.contains(QStringLiteral("TIN 987-654-321-000")), show) << show;
        // QStringList::contains compares whole lines, so this rules out a row made of that label
        // alone.
        EXPECT_FALSE(lines.contains(QStringLiteral("Terminal No.")));
    }
    // The untidy type " Voided " goes through the whole path here, and the title it selects must
    // be the first line on the roll in place of the one passed in.
    const QStringList voided = test::pdfLines(renderer.buildInvoicePdf(
        QStringLiteral("SALES INVOICE"), data(b, QStringLiteral(" Voided ")), QStringLiteral("58mm")));
    EXPECT_EQ(voided.value(0), QStringLiteral("VOIDED"));
}

TEST_F(InvoiceDocumentTest, SameTradeAndBusinessNamePrintOnce) {
    QPOS_REQUIRE_TOOL("pdftotext");
    InvoiceTaxpayerHeader p = profile();
    // The spaces matter: the two names are equal only after trimming, and they must still be
    // recognised as one.
    p.tradeName = QStringLiteral("  Niña Trading Corp. ");
    const InvoiceData d = InvoiceData::fromTransactionBundle(buyerSale(), p, test::sampleSettings());
    EXPECT_EQ(test::pdfText(renderer.buildInvoicePdf(QString(), d, QStringLiteral("80mm")))
                  .count(QStringLiteral("Niña Trading Corp.")),
              1);
}

TEST_F(InvoiceDocumentTest, A4InvoiceBlocksAndItemTableWithoutRepeatedHeader) {
    QPOS_REQUIRE_TOOL("pdftotext");
    // Eighty items don't fit on one A4 page, which is what makes the header count below
    // meaningful.
    InvoiceData d = data(buyerSale(80));
    // This is the field behind "Terminal Serial", which should print a dash when empty. "Terminal:
    // T-01" comes from another field and must remain.
    d.terminalNumber.clear();
    const QByteArray pdf = renderer.buildInvoicePdf(QStringLiteral("SALES INVOICE"), d, QStringLiteral("A4"));
    EXPECT_GE(test::pdfPageCount(pdf), 2);
    EXPECT_TRUE(test::qpdfCheckPasses(pdf));
    const QString text = test::pdfText(pdf);
    // The column heading is printed once for the whole document, even though the table runs over
    // pages. The A4 receipt does the opposite and repeats its header row.
    EXPECT_EQ(text.count(QStringLiteral("Line Total")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Customer Information")));
    EXPECT_TRUE(text.contains(QStringLiteral("Terminal: T-01")));
    EXPECT_TRUE(text.contains(QStringLiteral("VAT Breakdown")));
    EXPECT_TRUE(text.contains(QStringLiteral("Net Amount Due")));
    const QStringList lines = test::pdfLines(pdf);
    bool serialDash = false;
    // Searches within the lines, because blocks that stand side by side on A4 can end up in one
    // extracted line.
    for (const QString& l : lines) serialDash = serialDash || l.contains(QStringLiteral("Terminal Serial -"));
    EXPECT_TRUE(serialDash);

    // The buyer's data stays in d; the flag alone must be enough to remove the block.
    d.showCustomerInfo = false;
    EXPECT_FALSE(test::pdfText(renderer.buildInvoicePdf(QString(), d, QStringLiteral("A4")))
                     .contains(QStringLiteral("Customer Information")));
}

TEST_F(InvoiceDocumentTest, InvoiceNumberStaysWholeAndTheA4HeaderBlocksKeepAGutter) {
    QPOS_REQUIRE_TOOL("pdftotext");
    TransactionBundle sale = buyerSale(2);
    // At 35 characters this number is long enough to strain the narrow roll, where a line break
    // inside it would be easiest to get.
    sale.transaction.invoiceNumber = QStringLiteral("SI-QUEZONCITY-BRANCH-012-0000000042");
    sale.transaction.customerName = QStringLiteral("Maria Clara de los Santos y Ibarra-Villanueva");
    const InvoiceData d = data(sale);
    for (const char* paper : {"58mm", "80mm", "A4"}) {
        const QList<test::PdfWord> words =
            test::pdfWords(renderer.buildInvoicePdf(QStringLiteral("SALES INVOICE"), d, QString::fromLatin1(paper)));
        QStringList pieces;
        // Collects the words that occur inside the number. An unbroken number gives one piece
        // equal to itself, a broken one gives several, and a second printing would show too. Words
        // under four characters are passed over, because something like "012" could match by
        // chance.
        for (const test::PdfWord& w : words)
            if (w.text.size() >= 4 && d.invoiceNumber.contains(w.text)) pieces << w.text;
        EXPECT_EQ(pieces, QStringList{d.invoiceNumber}) << paper;
        // The gutter checks that follow concern blocks standing side by side, which is the A4
        // layout.
        if (QLatin1String(paper) != QLatin1String("A4")) continue;
        // The invoice block's values end on the right of their column; the
        // customer block starts to the right of them with white space between.
        double leftEdge = 1e9, valuesEnd = 0;
        for (const test::PdfWord& w : words) {
            if (w.page != 1) continue;
            // The limit of 200 ignores a "Customer" printed in the left part of the page, and the
            // smallest remaining x is taken as the block's edge.
            if (w.text == QStringLiteral("Customer") && w.xMin > 200) leftEdge = std::min(leftEdge, w.xMin);
            // Extracted words are split at spaces, so the cashier is recognised by the last word
            // of the name. The value reaching furthest right decides the edge.
            if (w.text == d.invoiceNumber || w.text == d.cashierName.section(QLatin1Char(' '), -1))
                valuesEnd = std::max(valuesEnd, w.xMax);
        }
        ASSERT_LT(leftEdge, 1e9);
        ASSERT_GT(valuesEnd, 0);
        EXPECT_GE(leftEdge - valuesEnd, 20) << "values end at " << valuesEnd << ", customer block at " << leftEdge;
    }
}

TEST_F(InvoiceDocumentTest, ServiceReadsTheStoredTaxBreakdownOfTheSale) {
    QPOS_REQUIRE_TOOL("pdftotext");
    test::FreshDatabase fresh;
    TaxBreakdown tb;
    tb.grossSales = 560;
    tb.vatableSales = 500;
    tb.vatAmount = 60;
    // The row is tied to "sale-1". The service finds it by the sale's id, so the sample sale has
    // to carry that same id for the amounts below to appear.
    fresh.db().insert(
        QStringLiteral("tax_breakdowns"),
        tb.toMap(QStringLiteral("tb-1"), QStringLiteral("sale-1"), QStringLiteral("2025-02-03T09:05:00.000")),
        AppDatabase::Conflict::Abort);
    InvoiceService service(fresh.db(), renderer);
    const TransactionBundle b = buyerSale();
    ASSERT_TRUE(service.taxBreakdownFor(QStringLiteral("sale-1")).has_value());
    // A sale without a stored row gives an empty optional and not a breakdown full of zeros.
    EXPECT_FALSE(service.taxBreakdownFor(QStringLiteral("other")).has_value());
    const QStringList lines =
        test::pdfLines(service.buildInvoicePdf(b, QStringLiteral("reprint"), test::sampleSettings(), profile()));
    EXPECT_EQ(lines.value(0), QStringLiteral("REPRINT COPY"));
    // No breakdown is passed to the service, so 500.00 and 560.00 can come from nowhere but the
    // stored row.
    EXPECT_TRUE(lines.contains(QStringLiteral("VATable Sales PHP 500.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Gross Sales PHP 560.00")));
}

}  // namespace
