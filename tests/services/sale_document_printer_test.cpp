/*
 * Drives the sale document printer against fake printing, authorisation and clock objects, and
 * checks which prints count as originals, which as reprints and which leave nothing behind. A test
 * sets the answers of the fakes, prints sale "s1" (number SI-1) through test::printNow, then reads
 * the returned outcome, the logs kept by the fakes and the database rows. Receipt and invoice
 * carry separate stamps, so a test that needs a reprint must first print the same kind of document
 * once. The last test swaps the fake print service for one that writes a PDF file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/print_service.h"
#include "repositories/reprint_repository.h"
#include "services/documents/invoice_renderer.h"
#include "services/sale_document_printer.h"
#include "support/fake_printing.h"
#include "support/reprint_fixture.h"
#include "utils/app_error.h"

using namespace qpos;
using Status = PrintOutcome::Status;

namespace {

// Joins the gtest fixture to the shared printing fixture, so test bodies reach its members
// unqualified. gtest builds a new object for each test, so answers and logs held in those members
// do not carry over.
struct SalePrinting : ::testing::Test, test::SalePrintFixture {};

// Prints receipt, receipt, invoice, invoice. The clock moves before the first three, so a stamp's
// value tells which print wrote it: 09:01 for the receipt and 09:07 for the invoice, while 09:05
// may appear in neither.
TEST_F(SalePrinting, TheFirstPrintIsStampedAndEveryLaterOneIsAnAuthorisedReprint) {
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, 1)));
    const PrintOutcome first = test::printNow(*printer, "s1", SaleDocumentKind::receipt);
    EXPECT_EQ(first.status, Status::printed);
    EXPECT_FALSE(first.reprint);
    EXPECT_TRUE(authorizer.prompts.isEmpty());
    EXPECT_EQ(stamped(), "2026-12-15T09:01:00.000");
    EXPECT_EQ(printService.jobNames, QStringList({"receipt_SI-1.pdf"}));

    clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, 5)));
    const PrintOutcome again = test::printNow(*printer, "s1", SaleDocumentKind::receipt);
    EXPECT_EQ(again.status, Status::printed);
    EXPECT_TRUE(again.reprint);
    // The count is of reprints, not of prints: the second print of the receipt gives 1.
    EXPECT_EQ(again.reprintCount, 1);
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(authorizer.prompts.size(), 1);
    EXPECT_EQ(authorizer.prompts.first().documentType, "receipt");
    EXPECT_EQ(authorizer.prompts.first().referenceNumber, "SI-1");
    EXPECT_EQ(stamped(), "2026-12-15T09:01:00.000");  // the original stays the original
    EXPECT_EQ(rows("invoice_reprints", "document_type = 'receipt' AND reason = 'Printer Error'"), 1);

    // The invoice has its own stamp: its first print after the receipt is its
    // original, asked for no reason; its second print is its reprint.
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, 7)));
    // Asked before the print, since the print itself turns the answer to true.
    EXPECT_FALSE(printer->nextPrintIsReprint("s1", SaleDocumentKind::invoice));
    const PrintOutcome invoice = test::printNow(*printer, "s1", SaleDocumentKind::invoice);
    EXPECT_EQ(invoice.status, Status::printed);
    EXPECT_FALSE(invoice.reprint);
    // Still the one prompt from the receipt's reprint at 09:05; the invoice's original added none.
    EXPECT_EQ(authorizer.prompts.size(), 1);
    EXPECT_EQ(invoiceTypes, QStringList({"normal"}));
    EXPECT_EQ(printService.jobNames.last(), "sales_invoice_SI-1.pdf");
    EXPECT_EQ(rows("invoice_reprints", "document_type = 'invoice'"), 0);
    EXPECT_EQ(saleRow("s1").value("invoice_original_printed_at").toString(), "2026-12-15T09:07:00.000");
    // stamped() reads the receipt's stamp, which the invoice print at 09:07 must leave alone.
    EXPECT_EQ(stamped(), "2026-12-15T09:01:00.000");

    const PrintOutcome invoiceAgain = test::printNow(*printer, "s1", SaleDocumentKind::invoice);
    EXPECT_TRUE(invoiceAgain.reprint);
    EXPECT_EQ(invoiceAgain.reprintCount, 1);
    ASSERT_EQ(authorizer.prompts.size(), 2);
    EXPECT_EQ(authorizer.prompts.last().documentType, "invoice");
    EXPECT_EQ(invoiceTypes, QStringList({"normal", "reprint"}));
    EXPECT_EQ(rows("invoice_reprints", "document_type = 'invoice'"), 1);
    EXPECT_EQ(rows("invoice_reprints", "document_type = 'receipt'"), 1);
}

TEST_F(SalePrinting, AnInvoiceFirstThenItsReceiptAreBothOriginals) {
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::invoice).reprint, false);
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::receipt).reprint, false);
    EXPECT_TRUE(authorizer.prompts.isEmpty());
    EXPECT_TRUE(printer->nextPrintIsReprint("s1", SaleDocumentKind::invoice));
    EXPECT_TRUE(printer->nextPrintIsReprint("s1"));
    EXPECT_EQ(rows("invoice_reprints"), 0);
}

// A sale printed while both documents shared one stamp keeps its invoice
// reprints: a recorded invoice reprint means its invoice was printed.
TEST_F(SalePrinting, AnInvoiceReprintRecordedBeforeItsOwnStampStillCounts) {
    // Stamps the receipt only, so the invoice has no stamp of its own when the row below is added.
    ASSERT_TRUE(test::printNow(*printer, "s1", SaleDocumentKind::receipt).printed());
    // Written straight into the table: no invoice goes through the printer here, so the recorded
    // reprint is the sole evidence that one was printed.
    db.execute(
        "INSERT INTO invoice_reprints (id, document_type, reference_number, created_at) "
        "VALUES ('r-old', 'invoice', 'SI-1', '2026-12-01T10:00:00.000')");
    EXPECT_TRUE(printer->nextPrintIsReprint("s1", SaleDocumentKind::invoice));
    // With no invoice stamp, the time of the recorded reprint stands in for the original's time.
    // An unknown sale gives no value at all rather than an empty text.
    EXPECT_EQ(stamps.originalPrintedAt("s1", "invoice"), QString("2026-12-01T10:00:00.000"));
    EXPECT_EQ(stamps.originalPrintedAt("nope", "invoice"), std::nullopt);
}

// The recorded callback must run once for a print that changes a stamp or a reprint record, and
// not otherwise. The counter goes 1, 1, 2, 2 for original, kitchen ticket, reprint and cancelled
// reprint.
TEST_F(SalePrinting, StampsAndRecordsAreAnnounced) {
    SaleDocumentPrinter::Dependencies deps{*service, stamps, printService};
    int announced = 0;
    // The callbacks capture the fixture and the local counter by reference, so the printer built
    // from them must not outlive this test body.
    deps.loadSale = [this](const QString& id) { return loadSale(id); };
    deps.currentUser = [this] { return signedIn; };
    deps.settings = [this] { return settings; };
    deps.authorizer = &authorizer;
    deps.recorded = [&] { ++announced; };
    SaleDocumentPrinter announcing(deps);
    ASSERT_TRUE(test::printNow(announcing, "s1", SaleDocumentKind::receipt).printed());
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(test::printNow(announcing, "s1", SaleDocumentKind::kitchenTicket).printed());
    EXPECT_EQ(announced, 1);  // a kitchen ticket changes no record
    ASSERT_TRUE(test::printNow(announcing, "s1", SaleDocumentKind::receipt).printed());
    EXPECT_EQ(announced, 2);
    printService.answer = false;
    test::printNow(announcing, "s1", SaleDocumentKind::receipt);
    EXPECT_EQ(announced, 2);
}

TEST_F(SalePrinting, CancellingRecordsNothing) {
    printService.answer = false;  // the print dialog is cancelled
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::receipt).status, Status::cancelled);
    // With no stamp left behind, the next successful print is still the original and needs no
    // authorisation.
    EXPECT_EQ(stamped(), "");

    printService.answer = true;
    ASSERT_TRUE(test::printNow(*printer, "s1", SaleDocumentKind::receipt).printed());
    printService.answer = false;
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::receipt).status, Status::cancelled);
    // This reprint was authorised and then cancelled in the print dialog: the record depends on
    // the print having gone through, not on the authorisation.
    EXPECT_EQ(rows("invoice_reprints"), 0);

    printService.answer = true;
    authorizer.answer.reset();  // the authorisation is cancelled: no print dialog either
    const int jobs = printService.jobNames.size();
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::receipt).status, Status::cancelled);
    EXPECT_EQ(printService.jobNames.size(), jobs);
    EXPECT_EQ(rows("invoice_reprints"), 0);
    // Covers both cancelled reprints above: neither leaves a request in the audit trail.
    EXPECT_EQ(auth.auditRows("REPRINT_REQUEST").size(), 0);
}

TEST_F(SalePrinting, RefusalsPrintNothingAndShowTheirOwnMessage) {
    // The original has to exist first, or the receipt cases below would be first prints and
    // reprint control would not come into play.
    ASSERT_TRUE(test::printNow(*printer, "s1", SaleDocumentKind::receipt).printed());
    struct Case {
        const char* name;
        // Takes the fixture as an argument, so the lambdas in the table need no capture; each
        // spoils one condition just before the print.
        std::function<void(SalePrinting&)> arrange;
        SaleDocumentKind kind;
        QString message;
        // Tells whether the refusal comes after the authoriser was asked. Only a blank reason
        // does, since the reason is part of its answer.
        bool prompted;
    };
    const QList<Case> cases{
        {"nobody signed in", [](SalePrinting& f) { f.signedIn.reset(); }, SaleDocumentKind::receipt,
         SaleDocumentPrinter::kSignInRequired, false},
        {"no settings", [](SalePrinting& f) { f.settings.reset(); }, SaleDocumentKind::receipt,
         SaleDocumentPrinter::kNotConfigured, false},
        {"invoice preview off", [](SalePrinting& f) { f.settings->invoicePrintPreviewEnabled = false; },
         SaleDocumentKind::invoice, SaleDocumentPrinter::kInvoicePreviewDisabled, false},
        {"tracking off", [](SalePrinting& f) { f.compliance.configuration.features.insert("reprint_tracking", false); },
         SaleDocumentKind::receipt, ReprintControlService::kDisabled, false},
        {"no right", [](SalePrinting& f) { f.refusedKeys << "compliance.reprint_receipt"; }, SaleDocumentKind::receipt,
         ReprintControlService::kNoPermission, false},
        {"blank reason", [](SalePrinting& f) { f.authorizer.answer->reason = " "; }, SaleDocumentKind::receipt,
         ReprintControlService::kReasonRequired, true},
        {"unknown sale", [](SalePrinting&) {}, SaleDocumentKind::receipt, SaleDocumentPrinter::kSaleNotFound, false},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so whatever arrange may change is copied here and put back
        // at the end of the pass. A new case that changes something else needs its own copy, or it
        // will spoil the cases after it.
        const auto restoreUser = signedIn;
        const auto restoreSettings = settings;
        const auto restoreAnswer = authorizer.answer;
        const auto restoreConfig = compliance.configuration;
        const int jobs = printService.jobNames.size();
        const int prompts = authorizer.prompts.size();
        c.arrange(*this);
        // The sale id is not part of the fixture, so arrange cannot change it; the case is picked
        // out by its name instead.
        const QString id = QString::fromUtf8(c.name) == "unknown sale" ? QStringLiteral("nope") : QStringLiteral("s1");
        const PrintOutcome out = test::printNow(*printer, id, c.kind);
        EXPECT_EQ(out.status, Status::refused) << c.name;
        EXPECT_EQ(out.message, c.message) << c.name;
        EXPECT_EQ(printService.jobNames.size(), jobs) << c.name;
        EXPECT_EQ(authorizer.prompts.size() > prompts, c.prompted) << c.name;
        signedIn = restoreUser;
        settings = restoreSettings;
        authorizer.answer = restoreAnswer;
        compliance.configuration = restoreConfig;
        refusedKeys.clear();
    }
    EXPECT_EQ(rows("invoice_reprints"), 0);
}

// With a maximum of 2, the first print is the original, the next two are reprints 1 and 2, and the
// fourth is refused. That leaves three jobs but two prompts.
TEST_F(SalePrinting, TheThirdReprintOverAMaximumOfTwoIsRefusedBeforeAnyPrompt) {
    ReprintControlSettings s;
    s.maximumReprints = 2;
    setPolicy(s);
    ASSERT_TRUE(test::printNow(*printer, "s1", SaleDocumentKind::receipt).printed());
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::receipt).reprintCount, 1);
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::receipt).reprintCount, 2);
    const PrintOutcome third = test::printNow(*printer, "s1", SaleDocumentKind::receipt);
    EXPECT_EQ(third.status, Status::refused);
    EXPECT_EQ(third.message, ReprintControlService::kMaximumReached);
    EXPECT_EQ(authorizer.prompts.size(), 2);
    EXPECT_EQ(printService.jobNames.size(), 3);
}

TEST_F(SalePrinting, KitchenTicketsPrintWithoutReprintControl) {
    ASSERT_TRUE(test::printNow(*printer, "s1", SaleDocumentKind::receipt).printed());
    compliance.configuration.reprintMode = "disabled";
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::kitchenTicket).status, Status::printed);
    EXPECT_EQ(test::printNow(*printer, "s1", SaleDocumentKind::kitchenTicket).status, Status::printed);
    // mid(1) skips the receipt's job. Both tickets carry the same name, and neither counts as a
    // reprint of the other.
    EXPECT_EQ(printService.jobNames.mid(1), QStringList({"kot_SI-1.pdf", "kot_SI-1.pdf"}));
    EXPECT_TRUE(authorizer.prompts.isEmpty());
}

TEST_F(SalePrinting, ARenderingFailureIsReportedAndRecordsNothing) {
    failBuild = true;
    const PrintOutcome out = test::printNow(*printer, "s1", SaleDocumentKind::invoice);
    // A failed status is kept apart from refused and cancelled, and comes with a message for the
    // document being printed.
    EXPECT_EQ(out.status, Status::failed);
    EXPECT_EQ(out.message, SaleDocumentPrinter::kInvoiceFailed);
    EXPECT_EQ(stamped(), "");
}

TEST_F(SalePrinting, PrintsToARealPdfThroughQPrinter) {
    QTemporaryDir dir;
    // Declared before the printer that uses it, so that the service and its directory are still
    // there when the printer is destroyed.
    PdfFilePrintService pdf(dir.path());
    auto real = makePrinter(pdf);
    ASSERT_TRUE(test::printNow(*real, "s1", SaleDocumentKind::receipt).printed());
    QFile file(pdf.filePathFor("receipt_SI-1.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file begins with these four characters, so this shows that real output was written
    // without comparing its contents.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    EXPECT_FALSE(stamped().isEmpty());
}

}  // namespace
