/*
 * Measures how long it takes to turn a made-up sale into a PDF in memory, once as a store receipt
 * and once as an invoice. Each benchmark registers the font and builds its sale and settings
 * before the loop, so the iterations render the same data again and again and only the PDF work is
 * timed. The size of the last PDF is reported beside the time, which shows whether a change in
 * speed came with a change in output.
 */
#include <benchmark/benchmark.h>
#include <QFontDatabase>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "services/documents/invoice_renderer.h"
#include "services/documents/receipt_pdf_service.h"

using namespace qpos;

// Building a receipt runs at the counter right after payment: the preview and
// the print both wait for it. Target: a 30-line receipt PDF in under 30 ms.

namespace {

// Fonts added this way stay registered for the process, so once the family is known a later call
// returns at the check. Qt needs its GUI application object before the font database is used.
void ensureFont() {
    if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))) return;
    for (const char* f : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/liberation/") + QLatin1String(f));
}

TransactionBundle sale(int lines) {
    TransactionBundle b;
    b.transaction.invoiceNumber = QStringLiteral("SI-MAIN-001-0000042");
    b.transaction.cashierName = QStringLiteral("Ana Cruz");
    b.transaction.createdAt = QStringLiteral("2025-02-03T09:05:00.000");
    // Quantities cycle through 1, 2 and 3, so 30 lines hold 60 units and add 60 * 49.75 = 2985.00
    // to the subtotal. Every third line, from the first on, also carries variant text.
    for (int i = 0; i < lines; ++i) {
        TransactionItem item;
        item.productName = QStringLiteral("Product number %1 with a longer name").arg(i + 1);
        item.quantity = 1 + i % 3;
        item.price = 49.75;
        item.total = item.quantity * item.price;
        if (i % 3 == 0) item.variantDetails = QStringLiteral("Large | Less sugar");
        b.transaction.subtotal += item.total;
        b.items << item;
    }
    b.transaction.grandTotal = b.transaction.subtotal;
    b.transaction.cashReceived = b.transaction.subtotal + 50;
    b.transaction.changeAmount = 50;
    return b;
}

StoreSettings settings(const char* paper, const char* tpl) {
    StoreSettings s;
    s.storeName = QStringLiteral("Tindahan ni Aling Niña");
    s.address = QStringLiteral("12 Rizal St, Quezon City");
    s.contactNumber = QStringLiteral("0917 123 4567");
    s.receiptFooter = QStringLiteral("Salamat po!");
    s.printerPaperSize = QString::fromLatin1(paper);
    s.receiptTemplate = QString::fromLatin1(tpl);
    return s;
}

}  // namespace

// Arguments: number of lines; 0 = 80 mm standard roll, 1 = A4 sales receipt.
static void BM_BuildReceiptPdf(benchmark::State& state) {
    ensureFont();
    const TransactionBundle bundle = sale(static_cast<int>(state.range(0)));
    const StoreSettings s = state.range(1) == 0 ? settings("80mm", "standard") : settings("A4", "a4_sales");
    ReceiptPdfService service;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = service.buildReceiptPdf(bundle, s);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildReceiptPdf)->Args({30, 0})->Args({30, 1})->Args({200, 0})->Unit(benchmark::kMillisecond);

static void BM_BuildInvoicePdf(benchmark::State& state) {
    ensureFont();
    const TransactionBundle bundle = sale(static_cast<int>(state.range(0)));
    // The conversion to invoice data stays outside the timed loop, whereas the receipt benchmark
    // hands its service the bundle itself.
    const InvoiceData data = InvoiceData::fromTransactionBundle(bundle, {}, settings("80mm", "standard"));
    InvoiceRenderer renderer;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = renderer.buildInvoicePdf(QString(), data, QStringLiteral("80mm"));
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildInvoicePdf)->Arg(30)->Unit(benchmark::kMillisecond);
