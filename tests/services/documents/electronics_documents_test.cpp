/*
 * Checks the repair job order, warranty claim form and warranty certificate by reading the
 * finished PDFs back: page size, margins, text, QR contents and embedded images. The records and
 * store settings come from small builders, and an optional print template changes the terms,
 * exclusions, signature and QR code. The build functions return PDF bytes, while repairJobOrder
 * and warrantyCertificate return a laid-out document for checks on page counts and pixels.
 */
#include <gtest/gtest.h>

#include "services/documents/document_support.h"
#include "services/electronics_document_pdf_service.h"
#include "support/temp_app_data.h"
#include "utils/doc_layout/barcode_symbol.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;
using Pdf = ElectronicsDocumentPdfService;

namespace {

// The money fields agree with each other: fees and parts of 500 + 300 + 200 make 1000, and 600
// paid leaves the balance of 400. The spaces around the technician's name must be gone in print.
ElectronicsRepairJob sampleJob() {
    ElectronicsRepairJob job;
    job.jobNumber = "RJ-20261216090507";
    job.status = "waiting_parts";
    job.receivedAt = "2026-12-16T09:05:07.000";
    job.technicianName = " Ben ";
    job.customerName = "Ana Cruz";
    job.deviceName = "Galaxy A15";
    job.serialNumber = "R58W20ABCDE";
    job.reportedIssue = "No power";
    job.diagnosticFee = 500;
    job.laborFee = 300;
    job.partsTotal = 200;
    job.paidAmount = 600;
    job.balance = 400;
    return job;
}

StoreSettings store(const QString& name = "Cruz Gadgets") {
    StoreSettings s;
    s.storeName = name;
    s.address = "  ";  // no address line
    s.contactNumber = "0917 000 0000";
    s.receiptLogoPath = "/etc/passwd";  // outside the application's folders: never read
    return s;
}

ElectronicsPrintTemplate templateWith(bool showQr, const QString& terms, const QString& exclusions,
                                      const QString& signature) {
    ElectronicsPrintTemplate t;
    t.templateKey = "repair_job_order";
    t.showQr = showQr;
    t.termsText = terms;
    t.exclusionsText = exclusions;
    t.signatureName = signature;
    t.paperSize = "Letter";  // changes nothing: always A4
    return t;
}

}  // namespace

TEST(ElectronicsDocuments, EveryDocumentIsA4WithItsMargins) {
    test::ensureDocumentFont();
    QPOS_REQUIRE_TOOL("pdfinfo");
    ElectronicsWarrantyClaim claim;
    claim.claimNumber = "WC-1";
    ElectronicsSerialItem unit;
    unit.serialNumber = "SN-1";
    // The three calls cover a template with empty texts as well as no template at all.
    const QByteArray pdfs[] = {Pdf::buildRepairJobOrder(sampleJob(), store(), templateWith(true, "", "", "")),
                               Pdf::buildWarrantyClaim(claim, store(), std::nullopt),
                               Pdf::buildWarrantyCertificate(unit, store(), std::nullopt)};
    for (const QByteArray& pdf : pdfs) {
        QString details;
        EXPECT_TRUE(test::qpdfCheckPasses(pdf, &details)) << details.toStdString();
        const auto sizes = test::pdfinfoPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1);
        EXPECT_NEAR(sizes[0].width(), 595.28, 0.01);
        EXPECT_NEAR(sizes[0].height(), 841.89, 0.01);
        for (const auto& w : test::pdfWords(pdf)) {
            // The margin is 36 points, half an inch; the limit of 35.5 leaves half a point for
            // rounding in the measured word boxes.
            EXPECT_GE(w.xMin, 35.5) << w.text.toStdString();
            EXPECT_LE(w.xMax, 595.28 - 35.5) << w.text.toStdString();
            EXPECT_GE(w.yMin, 35.5) << w.text.toStdString();
        }
    }
}

TEST(ElectronicsDocuments, TheRepairJobOrderPrintsItsRecord) {
    test::ensureDocumentFont();
    QPOS_REQUIRE_TOOL("pdftotext");
    // An empty store name makes the heading fall back to the first text in the list below. With no
    // template, the built-in terms and signature label are used.
    const QStringList lines = test::pdfLines(Pdf::buildRepairJobOrder(sampleJob(), store(""), std::nullopt));
    const QString all = lines.join('\n');
    for (const char* want :
         {"Quorvel POS", "REPAIR JOB ORDER", "Job Number RJ-20261216090507", "Status WAITING PARTS",
          "Received 2026-12-16T09:05:07.000", "Released -", "Technician Ben", "Serial / IMEI R58W20ABCDE",
          "Balance PHP 400.00", "Labor Fee PHP 300.00", "Authorized Staff", "Customer Signature", "Scan reference",
          "Customer confirms the item condition and authorizes the store to perform diagnosis or repair."})
        EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want << "\n" << all.toStdString();
    EXPECT_FALSE(all.contains("Exclusions:"));
    EXPECT_FALSE(all.contains("0917 000 0000\n  ")) << all.toStdString();
    EXPECT_TRUE(all.contains("0917 000 0000"));
}

TEST(ElectronicsDocuments, TheTemplateDecidesTermsSignatureAndQr) {
    test::ensureDocumentFont();
    QPOS_REQUIRE_TOOL("zbarimg");
    QPOS_REQUIRE_TOOL("pdftoppm");
    struct Case {
        std::optional<ElectronicsPrintTemplate> tpl;
        QStringList shows, hides;
        QStringList qr;
    };
    // With no template the defaults apply and the QR code is printed. The second case turns the
    // code off, and its caption goes with it; its texts replace the defaults and are trimmed. The
    // third shows that texts of spaces count as unset: the default terms and signature return, and
    // the exclusions line is left out.
    const Case cases[] = {
        {std::nullopt, {"Authorized Staff"}, {"Exclusions:"}, {"Repair RJ-20261216090507"}},
        {templateWith(false, " Our own terms ", " Water damage ", " Technician / Staff "),
         {"Our own terms", "Exclusions: Water damage", "Technician / Staff"},
         {"Scan reference", "authorizes the store"},
         {}},
        {templateWith(true, "   ", "  ", "  "),
         {"authorizes the store to perform diagnosis", "Authorized Staff", "Scan reference"},
         {"Exclusions:"},
         {"Repair RJ-20261216090507"}},
    };
    for (const Case& c : cases) {
        const QByteArray pdf = Pdf::buildRepairJobOrder(sampleJob(), store(), c.tpl);
        // Joining with spaces lets a sentence be found even when it wraps over several lines.
        const QString all = test::pdfLines(pdf).join(' ');
        for (const QString& s : c.shows) EXPECT_TRUE(all.contains(s)) << s.toStdString();
        for (const QString& s : c.hides) EXPECT_FALSE(all.contains(s)) << s.toStdString();
        EXPECT_EQ(test::decodeBarcodes(pdf, 1, 300), c.qr);
    }
}

TEST(ElectronicsDocuments, TheCertificateQrNamesTheUnit) {
    test::ensureDocumentFont();
    QPOS_REQUIRE_TOOL("zbarimg");
    QPOS_REQUIRE_TOOL("pdftoppm");
    ElectronicsSerialItem unit;
    unit.productName = "Galaxy A15";
    unit.serialNumber = "SN-1";
    unit.status = "sold";
    unit.soldAt = "2027-01-31T10:00:00.000";
    unit.warrantyStartDate = "2027-01-31";
    unit.warrantyEndDate = "2027-03-02";
    const QByteArray pdf = Pdf::buildWarrantyCertificate(unit, store(), std::nullopt);
    // The code holds the word Warranty and the serial number. The IMEI is added after a space once
    // the unit has one, while the printed row shows a dash until then.
    EXPECT_EQ(test::decodeBarcodes(pdf, 1, 300), QStringList{"Warranty SN-1"});
    const QString all = test::pdfLines(pdf).join('\n');
    for (const char* want :
         {"WARRANTY CERTIFICATE", "IMEI Number -", "Sold Date 2027-01-31T10:00:00.000", "End Date 2027-03-02",
          "Status SOLD", "Warranty covers manufacturer defects during the stated period."})
        EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want << "\n" << all.toStdString();
    unit.imeiNumber = "356789012345678";
    EXPECT_EQ(test::decodeBarcodes(Pdf::buildWarrantyCertificate(unit, store(), std::nullopt), 1, 300),
              QStringList{"Warranty SN-1 356789012345678"});

    ElectronicsWarrantyClaim claim;
    claim.claimNumber = "WC-9";
    claim.warrantyStatus = "not_covered";
    const QByteArray form = Pdf::buildWarrantyClaim(claim, store(), std::nullopt);
    EXPECT_EQ(test::decodeBarcodes(form, 1, 300), QStringList{"Claim WC-9"});
    const QString formText = test::pdfLines(form).join('\n');
    EXPECT_TRUE(formText.contains("Warranty Status NOT COVERED"));
    EXPECT_TRUE(formText.contains("Resolution / Action"));
}

TEST(ElectronicsDocuments, AQrCodeIsFiftyFourPointsAtLevelL) {
    // The smallest QR symbol holds the reference at level L: 21 modules.
    const auto symbol =
        doc::BarcodeSymbol::encode(doc::BarcodeSymbol::kQrCode, "Warranty SN-1", doc::BarcodeSymbol::kQrLevelL);
    // A symbol of 21 modules drawn 54 points wide makes each module about 2.57 points.
    ASSERT_TRUE(symbol.isValid());
    EXPECT_EQ(symbol.modules(), 21);
    // At level H the same text needs a larger symbol.
    EXPECT_GT(doc::BarcodeSymbol::encode(doc::BarcodeSymbol::kQrCode, "Warranty SN-1", 4).modules(), 21);
    QPOS_REQUIRE_TOOL("pdftotext");
    // Rendered at 72 dpi (a pixel a point), the dark modules above the
    // caption "Scan reference" span 54 pixels each way.
    const doc::Document d = Pdf::warrantyCertificate(ElectronicsSerialItem{.serialNumber = "SN-1"}, store(), {});
    // The starting value of -1 marks the caption as not found, and the check after the loop stops
    // the test before a pixel window is worked out from it.
    double captionTop = -1;
    for (const auto& w : test::pdfWords(d.toPdf()))
        if (w.text == "Scan") captionTop = w.yMin;
    ASSERT_GT(captionTop, 0);
    // At this resolution the word positions in points can be used directly as pixel coordinates.
    const QImage page = d.toImages(72).value(0).convertToFormat(QImage::Format_Grayscale8);
    // The bounds start inverted, so the first dark pixel sets all four. If no dark pixel is found
    // the span comes out negative and the checks fail.
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    // The window is about 70 pixels square, directly above the caption and against the right
    // margin of 36. It must be larger than the 54 pixel symbol, or an oversized code would be cut
    // off and still measure as correct.
    for (int y = int(captionTop) - 70; y < int(captionTop) - 1; ++y)
        for (int x = page.width() - 36 - 70; x < page.width() - 36; ++x)
            if (qGray(page.pixel(x, y)) < 100) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(right - left + 1, 54, 1.5);
    EXPECT_NEAR(bottom - top + 1, 54, 1.5);
}

TEST(ElectronicsDocuments, ALongJobOrderRunsOnToASecondPage) {
    test::ensureDocumentFont();
    ElectronicsRepairJob job = sampleJob();
    QStringList lines;
    // Thirty separate lines in one field are enough to pass the end of the first page, but not of
    // the second.
    for (int i = 1; i <= 30; ++i) lines << QStringLiteral("Issue line %1").arg(i);
    job.reportedIssue = lines.join('\n');
    const doc::Document d = Pdf::repairJobOrder(job, store(), std::nullopt);
    EXPECT_EQ(d.pageCount(), 2);
    QPOS_REQUIRE_TOOL("qpdf");
    const QByteArray pdf = d.toPdf();
    EXPECT_EQ(test::pdfPageCount(pdf), 2);
    EXPECT_TRUE(test::qpdfCheckPasses(pdf));
    // If the second page were absent, value(1) would give an invalid size and the comparison would
    // fail rather than read past the list.
    EXPECT_EQ(test::pdfinfoPageSizes(pdf).value(1).width(), 595.28);
}

TEST(ElectronicsDocuments, StatusLabels) {
    // The label is trimmed, underscores become spaces and letters become capitals; a status of
    // blanks gives a dash.
    EXPECT_EQ(Pdf::statusLabel("waiting_parts"), "WAITING PARTS");
    EXPECT_EQ(Pdf::statusLabel(" in_stock "), "IN STOCK");
    EXPECT_EQ(Pdf::statusLabel("  "), "-");
}
TEST(ElectronicsDocuments, TheLogoComesFromTheApplicationsFolderOnly) {
    test::ensureDocumentFont();
    QPOS_REQUIRE_TOOL("pdfimages");
    test::TempAppData appData;
    const QString inside = QDir(appData.appDataFolder()).filePath("receipt_logos/logo.png");
    QDir().mkpath(QFileInfo(inside).path());
    QImage logo(200, 120, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(inside));
    // The same picture is saved in both places, so location alone decides whether it is printed.
    // This one lies in the temporary folder but not under the application data folder.
    const QString outside = QDir(appData.path()).filePath("elsewhere.png");
    ASSERT_TRUE(logo.save(outside));
    auto imagesIn = [](const QByteArray& pdf) {
        QTemporaryDir dir;
        const auto r = test::runTool("pdfimages", {"-list", test::writePdf(dir, pdf)});
        // If pdfimages prints nothing the count is -2, which matches neither expectation, so a
        // failed run cannot pass for a page without images.
        return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts).size() - 2;  // less the two header lines
    };
    StoreSettings s = store();
    s.address = "12 Rizal St, Quezon City";
    s.receiptLogoPath = inside;
    const doc::Document withLogo = Pdf::repairJobOrder(sampleJob(), s, std::nullopt);
    EXPECT_EQ(withLogo.pageCount(), 1) << "a short job order fits one page under a logo and an address";
    const QByteArray pdf = withLogo.toPdf();
    EXPECT_EQ(imagesIn(pdf), 1);
    // Setting this variable to a path keeps a copy of the PDF for viewing; the test result does
    // not depend on it.
    if (qEnvironmentVariableIsSet("QPOS_ELECTRONICS_PDF_OUT")) {
        QFile f(qEnvironmentVariable("QPOS_ELECTRONICS_PDF_OUT"));
        if (f.open(QIODevice::WriteOnly)) f.write(pdf);
    }
    s.receiptLogoPath = outside;
    EXPECT_EQ(imagesIn(Pdf::buildRepairJobOrder(sampleJob(), s, std::nullopt)), 0);
}
