#include "document_shots.h"

#include <QDir>
#include <QImage>

#include "services/documents/correction_document_renderer.h"
#include "services/documents/invoice_renderer.h"
#include "services/documents/product_label_service.h"
#include "services/documents/receipt_pdf_service.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {

TransactionBundle shotSale(int lines) {
    TransactionBundle b;
    PosTransaction& t = b.transaction;
    t.id = QStringLiteral("sale-1");
    t.invoiceNumber = QStringLiteral("SI-MAIN-001-0000042");
    t.cashierName = QStringLiteral("Ana Cruz");
    t.createdAt = QStringLiteral("2025-02-03T09:05:00.000");
    t.terminalId = QStringLiteral("T-01");
    t.customerName = QStringLiteral("Juan dela Cruz");
    t.customerTin = QStringLiteral("987-654-321-000");
    t.notes = QStringLiteral("No onions, extra sauce");
    const char* names[] = {"Café Latte", "Pandesal (10 pcs)", "Niño's Special Adobo Rice Bowl", "Bottled Water 500ml"};
    double subtotal = 0;
    for (int i = 0; i < lines; ++i) {
        TransactionItem item;
        item.productName = QString::fromUtf8(names[i % 4]);
        item.quantity = 1 + i % 3;
        item.price = 35 + 10 * (i % 4);
        item.total = item.quantity * item.price;
        item.sku = QStringLiteral("SKU-%1").arg(100 + i);
        if (i % 4 == 0) item.variantDetails = QStringLiteral("Large | Oat milk");
        subtotal += item.total;
        b.items << item;
    }
    t.subtotal = subtotal;
    t.taxTotal = std::round(subtotal * 12 / 112 * 100) / 100;
    t.grandTotal = subtotal;
    t.cashReceived = std::ceil(subtotal / 100) * 100 + 100;
    t.changeAmount = t.cashReceived - subtotal;
    return b;
}

StoreSettings shotSettings(const QString& paper, const QString& tpl) {
    StoreSettings s;
    s.storeName = QStringLiteral("Tindahan ni Aling Niña");
    s.address = QStringLiteral("12 Rizal St, Brgy. San Roque, Quezon City");
    s.contactNumber = QStringLiteral("0917 123 4567");
    s.receiptHeader = QStringLiteral("Open daily 7 AM - 9 PM");
    s.receiptFooter = QStringLiteral("Salamat po! Come again.");
    s.printerPaperSize = paper;
    s.receiptTemplate = tpl;
    s.enableKitchenDisplay = true;
    return s;
}

void save(const doc::Document& d, const QString& folder, const QString& name) {
    const QList<QImage> pages = d.toImages(144);
    for (int i = 0; i < pages.size(); ++i)
        pages[i].save(QDir(folder).filePath(QStringLiteral("doc-%1-p%2.png").arg(name).arg(i + 1)));
}

}  // namespace

void renderDocumentShots(const QString& folder) {
    ReceiptPdfService receipts;
    const TransactionBundle sale = shotSale(6);
    for (const char* tpl : {"compact", "standard", "detailed", "premium"})
        save(receipts.receiptDocument(sale, shotSettings(QStringLiteral("80mm"), QString::fromLatin1(tpl))), folder,
             QStringLiteral("receipt-80mm-") + QLatin1String(tpl));
    save(receipts.receiptDocument(sale, shotSettings(QStringLiteral("58mm"), QStringLiteral("standard")), true), folder,
         QStringLiteral("receipt-58mm-reprint"));
    for (const char* tpl : {"a4_sales", "a4_service", "a4_computer", "a4_detailed"})
        save(receipts.receiptDocument(shotSale(tpl == QLatin1String("a4_sales") ? 60 : 6),
                                      shotSettings(QStringLiteral("A4"), QString::fromLatin1(tpl))),
             folder, QStringLiteral("receipt-") + QLatin1String(tpl));
    save(receipts.kotDocument(sale, shotSettings(QStringLiteral("80mm"), QStringLiteral("standard"))), folder,
         QStringLiteral("kitchen-ticket"));
    save(receipts.temporaryBillDocument(sale, QStringLiteral("Preparing"), shotSettings(QStringLiteral("58mm"), {}),
                                        QStringLiteral("Table 4")),
         folder, QStringLiteral("temporary-bill"));
    save(receipts.windowsTestDocument(shotSettings(QStringLiteral("80mm"), QStringLiteral("premium"))), folder,
         QStringLiteral("printer-test"));

    InvoiceTaxpayerHeader header;
    header.registeredBusinessName = QStringLiteral("Niña Trading Corp.");
    header.tradeName = QStringLiteral("Tindahan ni Aling Niña");
    header.tin = QStringLiteral("123-456-789-000");
    header.branchCode = QStringLiteral("000");
    header.branchAddress = QStringLiteral("12 Rizal St, Brgy. San Roque, Quezon City");
    header.machineIdentificationNumber = QStringLiteral("MIN-778899");
    header.terminalSerialNumber = QStringLiteral("SN-001");
    TaxBreakdown tb;
    tb.grossSales = sale.transaction.subtotal;
    tb.vatableSales = std::round((sale.transaction.subtotal - sale.transaction.taxTotal) * 100) / 100;
    tb.vatAmount = sale.transaction.taxTotal;
    const InvoiceData data = InvoiceData::fromTransactionBundle(sale, header, shotSettings(QStringLiteral("80mm"), {}),
                                                                QStringLiteral("normal"), tb);
    InvoiceRenderer invoices;
    for (const char* paper : {"58mm", "80mm", "A4"})
        save(invoices.invoiceDocument(QStringLiteral("SALES INVOICE"), data, QString::fromLatin1(paper)), folder,
             QStringLiteral("invoice-") + QLatin1String(paper));

    CorrectionDocumentRenderer corrections;
    const QVariantMap record{{"void_reference", "VD-2025-000017"},
                             {"refund_reference", "RF-2025-000009"},
                             {"invoice_number", sale.transaction.invoiceNumber},
                             {"refund_amount", 150.0},
                             {"refund_method", "Cash"},
                             {"reason", "Item was damaged on delivery."},
                             {"approved_by", "Mae Santos"},
                             {"cashier_name", "Ana Cruz"},
                             {"terminal_id", "T-01"},
                             {"voided_at", "2025-02-03T10:15:00.000"},
                             {"refunded_at", "2025-02-03T10:20:00.000"}};
    save(corrections.voidDocument(record, sale), folder, QStringLiteral("void"));
    save(corrections.refundDocument(record, sale), folder, QStringLiteral("refund"));

    ProductLabelService labels;
    QList<Product> products;
    for (const auto& [name, code, price] :
         {std::tuple{"Coca-Cola Original 1.5L", "4800016644290", 75.0},
          std::tuple{"Lucky Me! Pancit Canton Chilimansi Flavor Family Pack", "4807770270017", 18.5},
          std::tuple{"Café Puro Instant Coffee", "ABC-1", 120.0}}) {
        Product p;
        p.name = QString::fromUtf8(name);
        p.barcode = QString::fromLatin1(code);
        p.sellingPrice = price;
        products << p;
    }
    ProductLabelOptions o;
    o.showStoreName = true;
    o.storeName = QStringLiteral("Aling Niña Store");
    for (ProductLabelSize size :
         {ProductLabelSize::small40x30, ProductLabelSize::medium50x30, ProductLabelSize::large60x40}) {
        o.size = size;
        const doc::Document d = labels.labelDocument(o, {products[1]});
        save(d, folder,
             QStringLiteral("label-") +
                 pageFormatForLabelSize(size).previewText.section(QLatin1Char(' '), 0, 0).toLower());
    }
    o.size = ProductLabelSize::medium50x30;
    o.paperType = ProductLabelPaperType::a4;
    o.copies = 4;
    save(labels.labelDocument(o, products), folder, QStringLiteral("labels-a4-sheet"));
}
