/*
 * Builds a completed cash sale with a chosen number of lines and matching store settings, shared
 * by the document tests. The values are fixed, so tests can compare printed text exactly, and a
 * caller changes single fields on the returned copy.
 */
#pragma once

// Sample sales and settings for the document tests.

#include "models/store_settings.h"
#include "models/transaction_bundle.h"

namespace qpos::test {

// Quantities cycle through 1, 2, 3 at 25.50 each. The default three lines total 25.50 + 51.00 +
// 76.50 = 153.00, with 253.00 received and 100.00 change.
inline TransactionBundle sampleSale(int lines = 3) {
    TransactionBundle b;
    PosTransaction& t = b.transaction;
    t.id = QStringLiteral("sale-1");
    t.invoiceNumber = QStringLiteral("SI-MAIN-001-0000042");
    t.cashierName = QStringLiteral("Ana Cruz");
    t.createdAt = QStringLiteral("2025-02-03T09:05:00.000");
    t.orderType = QStringLiteral("dine_in");
    t.paymentMethod = QStringLiteral("Cash");
    t.status = QStringLiteral("completed");
    double subtotal = 0;
    for (int i = 0; i < lines; ++i) {
        TransactionItem item;
        item.id = QStringLiteral("line-%1").arg(i);
        item.productName = QStringLiteral("Product %1").arg(i + 1);
        item.quantity = 1 + i % 3;
        item.price = 25.5;
        item.total = item.quantity * item.price;
        item.sku = QStringLiteral("SKU-%1").arg(i + 1);
        if (i % 4 == 1) item.variantDetails = QStringLiteral("Large | Less ice");
        subtotal += item.total;
        b.items << item;
    }
    t.subtotal = subtotal;
    // The tax is the 12% already contained in the prices: 153.00 * 12 / 112 is about 16.39. That
    // is why the grand total equals the subtotal and nothing is added.
    t.taxTotal = subtotal * 12 / 112;
    t.grandTotal = subtotal;
    t.cashReceived = subtotal + 100;
    t.changeAmount = 100;
    return b;
}

inline StoreSettings sampleSettings(const QString& paper = QStringLiteral("80mm"),
                                    const QString& tpl = QStringLiteral("standard")) {
    StoreSettings s;
    s.storeName = QStringLiteral("Tindahan ni Aling Niña");
    s.address = QStringLiteral("12 Rizal St, Quezon City");
    s.contactNumber = QStringLiteral("0917 123 4567");
    s.receiptHeader = QStringLiteral("Welcome!");
    s.receiptFooter = QStringLiteral("Salamat po!");
    s.printerPaperSize = paper;
    s.receiptTemplate = tpl;
    return s;
}

}  // namespace qpos::test
