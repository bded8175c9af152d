// Every document template built for a sale of 1, 30 and 200 lines: each PDF
// passes qpdf, roll documents stay one page, A4 and correction documents flow
// over pages, and each page paints to an image.

#include <gtest/gtest.h>

#include "services/documents/correction_document_renderer.h"
#include "services/documents/document_samples.h"
#include "services/documents/invoice_renderer.h"
#include "services/documents/receipt_pdf_service.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

// One finished layout with a name for failure messages. The roll flag states what the test
// demands: a roll document must stay a single page, however long, while the others may run over
// several.
struct Built {
    std::string name;
    doc::Document document;
    bool roll;
};

// Builds 24 documents for one sale: 12 roll receipts from four templates on three widths, 4 A4
// receipts, 3 service slips, 3 invoices and 2 corrections. A new template belongs in this list to
// be covered by the test below.
std::vector<Built> everyDocument(const TransactionBundle& sale) {
    std::vector<Built> out;
    ReceiptPdfService receipts;
    for (const char* tpl : {"compact", "standard", "detailed", "premium"})
        for (const char* paper : {"58mm", "80mm", "50mm"})
            out.push_back({std::string("receipt ") + tpl + " " + paper,
                           receipts.receiptDocument(
                               sale, test::sampleSettings(QString::fromLatin1(paper), QString::fromLatin1(tpl))),
                           true});
    for (const char* tpl : {"a4_sales", "a4_service", "a4_computer", "a4_detailed"})
        out.push_back(
            {std::string("receipt ") + tpl,
             receipts.receiptDocument(sale, test::sampleSettings(QStringLiteral("A4"), QString::fromLatin1(tpl)), true),
             false});
    out.push_back({"kitchen ticket", receipts.kotDocument(sale, test::sampleSettings()), true});
    out.push_back({"temporary bill",
                   receipts.temporaryBillDocument(sale, QStringLiteral("No KDS"), test::sampleSettings(),
                                                  QStringLiteral("Table 2")),
                   true});
    out.push_back(
        {"test page",
         receipts.windowsTestDocument(test::sampleSettings(QStringLiteral("80mm"), QStringLiteral("premium"))), true});
    InvoiceRenderer invoices;
    // The invoice data is made once and shared by the three paper sizes, so their layouts differ
    // by paper alone.
    const InvoiceData data = InvoiceData::fromTransactionBundle(sale, {}, test::sampleSettings());
    for (const char* paper : {"58mm", "80mm"})
        out.push_back({std::string("invoice ") + paper,
                       invoices.invoiceDocument(QString(), data, QString::fromLatin1(paper)), true});
    out.push_back({"invoice A4", invoices.invoiceDocument(QString(), data, QStringLiteral("A4")), false});
    CorrectionDocumentRenderer corrections;
    // One record carries both the void and the refund reference, so it can serve both correction
    // documents.
    const QVariantMap record{{"void_reference", "VD-1"},
                             {"refund_reference", "RF-1"},
                             {"invoice_number", sale.transaction.invoiceNumber},
                             {"refund_amount", 10.0},
                             {"reason", "Customer changed mind"}};
    // Correction slips are narrow but break into pages of fixed height, so they are not marked as
    // roll documents.
    out.push_back({"void", corrections.voidDocument(record, sale), false});
    out.push_back({"refund", corrections.refundDocument(record, sale), false});
    return out;
}

TEST(EveryDocument, BuildsForSalesOfOneThirtyAndTwoHundredLines) {
    QPOS_REQUIRE_TOOL("qpdf");
    test::ensureDocumentFont();
    for (int lines : {1, 30, 200}) {
        for (const Built& b : everyDocument(test::sampleSale(lines))) {
            SCOPED_TRACE(b.name + " with " + std::to_string(lines) + " lines");
            const QByteArray pdf = b.document.toPdf();
            QString details;
            EXPECT_TRUE(test::qpdfCheckPasses(pdf, &details)) << details.toStdString();
            // Compares the pages that qpdf counts in the written file with those of the layout,
            // which would reveal a page lost or added while writing.
            EXPECT_EQ(test::pdfPageCount(pdf), b.document.pageCount());
            if (b.roll) {
                EXPECT_EQ(b.document.pageCount(), 1);
            } else {
                EXPECT_GE(b.document.pageCount(), 1);
            }
            // rfind with position 0 tests for a prefix, which picks the four A4 receipt templates
            // and leaves out the A4 invoice. With 200 lines these must reach at least five pages.
            if (lines == 200 && b.name.rfind("receipt a4", 0) == 0) {
                EXPECT_GE(b.document.pageCount(), 5);
            }
            // Half a pixel per point is enough to prove that each page paints, and it keeps the
            // images small over 72 documents.
            const QList<QImage> images = b.document.toImages(36);
            EXPECT_EQ(images.size(), b.document.pageCount());
        }
    }
}

}  // namespace
