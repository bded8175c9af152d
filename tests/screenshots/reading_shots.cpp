/*
 * Renders made-up X and Z readings to PNG files, page by page, on two roll widths and A4. shotX()
 * holds the base figures and shotZ() copies the shared ones from it, so both documents describe
 * the same day. The figures agree with each other, so a change to one amount usually means
 * changing the ones derived from it.
 */
#include "reading_shots.h"

#include <QDir>
#include <QImage>

#include "services/documents/reading_document_renderer.h"

using namespace qpos;

namespace {

// Writes one file per page, with page numbers from 1: the name "x-reading-a4" gives
// "doc-x-reading-a4-p1.png" for its first page.
void save(const doc::Document& d, const QString& folder, const QString& name) {
    const QList<QImage> pages = d.toImages(144);
    for (int i = 0; i < pages.size(); ++i)
        pages[i].save(QDir(folder).filePath(QStringLiteral("doc-%1-p%2.png").arg(name).arg(i + 1)));
}

XReading shotX() {
    XReading r;
    r.xReadingNumber = QStringLiteral("XR-2026-000042");
    r.businessDate = QStringLiteral("2026-03-02");
    r.generatedAt = QStringLiteral("2026-03-02T14:05:09.120");
    r.generatedByName = QStringLiteral("Mae Santos");
    r.branchCode = QStringLiteral("000");
    r.branchName = QStringLiteral("Main Branch");
    r.terminalId = QStringLiteral("T-01");
    r.terminalName = QStringLiteral("Front Counter");
    r.businessName = QStringLiteral("Niña Trading Corp.");
    r.tradeName = QStringLiteral("Tindahan ni Aling Niña");
    r.tin = QStringLiteral("123-456-789-000");
    r.address = QStringLiteral("12 Rizal St, Brgy. San Roque, Quezon City");
    r.beginningInvoice = QStringLiteral("SI-MAIN-001-0000101");
    r.endingInvoice = QStringLiteral("SI-MAIN-001-0000248");
    // Matches the invoice range above: 248 - 101 + 1 = 148.
    r.invoiceCount = r.transactionCount = 148;
    r.voidCount = 2;
    r.refundCount = 1;
    r.invoiceReprintCount = 3;
    r.voidTotal = 415;
    r.refundTotal = 120.5;
    r.grossSales = 38940.25;
    r.discountTotal = 1210.25;
    // Gross less discounts: 38940.25 - 1210.25 = 37730. The vatable sales and the VAT below add up
    // to the same sum, 33687.5 + 4042.5, the VAT being 12% of the first.
    r.netSales = 37730;
    r.vatableSales = 33687.5;
    r.vatAmount = 4042.5;
    // The six payment totals add up to the net sales: 21450 + 4200 + 8120 + 1460 + 1500 + 1000 =
    // 37730.
    r.cashTotal = 21450;
    r.cardTotal = 4200;
    r.gcashTotal = 8120;
    r.mayaTotal = 1460;
    r.bankTotal = 1500;
    r.otherTotal = 1000;
    r.itemCount = 412.5;
    // Net sales over transactions, rounded to cents: 37730 / 148 = 254.93.
    r.averageSale = 254.93;
    r.largestSale = 2150;
    r.smallestSale = 18.5;
    r.openingCash = 2000;
    r.cashIn = 500;
    r.cashOut = 1200;
    // Opening cash plus cash sales plus cash in, less cash out: 2000 + 21450 + 500 - 1200 = 22750.
    // The refund total is not part of this sum.
    r.expectedCash = 22750;
    r.shiftStartedAt = QStringLiteral("2026-03-02T07:00:00.000");
    r.shiftSales = 37730;
    r.shiftTransactions = 148;
    r.drawerOpenCount = 152;
    r.manualDrawerOpenCount = 4;
    r.noSaleDrawerOpenCount = 1;
    r.reprintCount = 1;
    return r;
}

// Starts from a fresh shotX() and adds what belongs to the close of the day: the counted cash, the
// accumulated totals and its own number and time.
ZReading shotZ() {
    const XReading x = shotX();
    ZReading r;
    r.zReadingNumber = QStringLiteral("ZR-2026-000017");
    r.businessDate = x.businessDate;
    r.closedAt = QStringLiteral("2026-03-02T21:04:00.000");
    r.cashierName = QStringLiteral("Ana Cruz");
    r.branchCode = x.branchCode;
    r.branchName = x.branchName;
    r.terminalId = x.terminalId;
    r.terminalName = x.terminalName;
    r.businessName = x.businessName;
    r.tradeName = x.tradeName;
    r.tin = x.tin;
    r.address = x.address;
    r.beginningInvoice = x.beginningInvoice;
    r.endingInvoice = x.endingInvoice;
    r.invoiceCount = x.invoiceCount;
    r.cancelledCount = 1;
    r.voidCount = x.voidCount;
    r.refundCount = x.refundCount;
    r.invoiceReprintCount = x.invoiceReprintCount;
    r.grossSales = x.grossSales;
    r.discountTotal = x.discountTotal;
    // Three fields take the one net figure, so they can't drift apart.
    r.netSales = r.totalSales = r.currentSalesTotal = x.netSales;
    r.voidTotal = x.voidTotal;
    r.refundTotal = x.refundTotal;
    r.vatableSales = x.vatableSales;
    r.vatAmount = x.vatAmount;
    r.cashTotal = x.cashTotal;
    r.cardTotal = x.cardTotal;
    r.gcashTotal = x.gcashTotal;
    r.mayaTotal = x.mayaTotal;
    r.bankTransferTotal = x.bankTotal;
    r.otherPaymentTotal = x.otherTotal;
    r.openingCash = x.openingCash;
    r.cashSales = x.cashTotal;
    r.cashIn = x.cashIn;
    r.cashOut = x.cashOut;
    r.expectedCash = x.expectedCash;
    r.actualCash = 22700;
    // Counted less expected cash: 22700 - 22750 = -50, negative because the drawer is short.
    r.shortOverAmount = -50;
    r.drawerOpenCount = x.drawerOpenCount;
    r.manualDrawerOpenCount = x.manualDrawerOpenCount;
    r.noSaleDrawerOpenCount = x.noSaleDrawerOpenCount;
    r.previousAccumulatedTotal = 1254300.75;
    // The previous total plus the day's net sales: 1254300.75 + 37730 = 1292030.75.
    r.currentAccumulatedTotal = 1292030.75;
    return r;
}

}  // namespace

// Passing true as the third argument asks for the reprint form, and the file names say so. Between
// them the six calls cover each paper size for both readings, and a first print and a reprint of
// each.
void renderReadingShots(const QString& folder) {
    const XReading x = shotX();
    const ZReading z = shotZ();
    save(XReadingRenderer::document(x, InvoicePaperSize::thermal80), folder, QStringLiteral("x-reading-80mm"));
    save(XReadingRenderer::document(x, InvoicePaperSize::thermal58, true), folder,
         QStringLiteral("x-reading-58mm-reprint"));
    save(XReadingRenderer::document(x, InvoicePaperSize::a4), folder, QStringLiteral("x-reading-a4"));
    save(ZReadingRenderer::document(z, InvoicePaperSize::thermal80, true), folder,
         QStringLiteral("z-reading-80mm-reprint"));
    save(ZReadingRenderer::document(z, InvoicePaperSize::thermal58), folder, QStringLiteral("z-reading-58mm"));
    save(ZReadingRenderer::document(z, InvoicePaperSize::a4, true), folder, QStringLiteral("z-reading-a4-reprint"));
}
