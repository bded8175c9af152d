/*
 * Flattens a stored sale into the single value an invoice is printed or exported from. One pass
 * copies the sale's own fields, prefers the taxpayer texts over the store settings, and hands each
 * sold item to the line converter in the order the bundle holds them. Amounts are copied as stored
 * and never recomputed, so the lines and the totals agree only as far as the sale's own figures
 * do.
 */
#include "models/invoice_data.h"

#include "models/store_settings.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {

namespace {

QString orBlank(const std::optional<QString>& value) { return value.value_or(QString()); }

// Trimming serves only the blank test: the chosen text comes back with its spaces, so a caller
// that wants a trimmed result trims both arguments first. The fallback may be blank too.
QString firstNonBlank(const QString& preferred, const QString& fallback) {
    return preferred.trimmed().isEmpty() ? fallback : preferred;
}

}  // namespace

InvoiceLineItem InvoiceLineItem::fromTransactionItem(const TransactionItem& item) {
    InvoiceLineItem line;
    line.description = item.productName;
    line.quantity = item.quantity;
    line.unitPrice = item.price;
    line.amount = item.total;
    // Being set decides here, not having text: variantDetails that is set but blank gives an empty
    // detail and does not fall through to variantName.
    line.variantDetails = (item.variantDetails ? *item.variantDetails : orBlank(item.variantName)).trimmed();
    return line;
}

InvoiceData InvoiceData::fromTransactionBundle(const TransactionBundle& bundle, const InvoiceTaxpayerHeader& profile,
                                               const StoreSettings& settings, const QString& invoiceType,
                                               const std::optional<TaxBreakdown>& taxBreakdown, const Clock* clock) {
    const PosTransaction& sale = bundle.transaction;
    InvoiceData d;
    d.invoiceNumber = sale.invoiceNumber;
    d.invoiceType = invoiceType;
    d.branchId = orBlank(sale.branchId);
    d.terminalId = orBlank(sale.terminalId);
    d.cashierId = sale.cashierId;
    d.cashierName = sale.cashierName;
    const QString storeName = settings.storeName.trimmed();
    d.businessName = firstNonBlank(profile.registeredBusinessName.trimmed(), storeName);
    d.tradeName = firstNonBlank(profile.tradeName.trimmed(), storeName);
    d.tin = profile.tin;
    d.branchCode = profile.branchCode;
    d.branchAddress = firstNonBlank(profile.branchAddress, settings.address);
    d.machineNumber = profile.machineIdentificationNumber;
    d.terminalNumber = profile.terminalSerialNumber;

    QDateTime at = parseTimestamp(sale.createdAt);
    // Date and time are both cut from this one value, so a fallback near midnight cannot pair one
    // day's date with the next day's time.
    if (!at.isValid()) at = (clock ? *clock : Clock::system()).nowDateTime();
    d.invoiceDate = at.date().toString(QStringLiteral("yyyy-MM-dd"));
    d.invoiceTime = at.time().toString(QStringLiteral("HH:mm"));

    d.customerName = orBlank(sale.customerName);
    d.customerTin = sale.customerTin;
    d.customerAddress = sale.customerAddress;
    d.customerContact = sale.customerContact;
    d.customerBusinessName = sale.customerBusinessName;
    d.customerEmail = sale.customerEmail;
    d.subtotal = sale.subtotal;
    d.discountTotal = sale.discountTotal;
    d.taxTotal = sale.taxTotal;
    d.grandTotal = sale.grandTotal;
    d.paymentMethod = sale.paymentMethod;
    // The stored payment keeps its reference as text; an empty one means none.
    const QString paymentRef = bundle.payment ? bundle.payment->referenceNumber : QString();
    // The choice is made before trimming, and the sale's own reference serves both a sale without
    // a payment and a payment without a reference.
    d.paymentReference = (bundle.payment && !paymentRef.isEmpty() ? paymentRef : sale.paymentReference).trimmed();
    d.cashReceived = sale.cashReceived;
    d.change = sale.changeAmount;
    d.status = sale.status;
    for (const TransactionItem& item : bundle.items) d.lineItems << InvoiceLineItem::fromTransactionItem(item);
    d.footerNotes = firstNonBlank(profile.invoiceFooterNotes, settings.invoiceDefaultFooter);
    d.showCustomerInfo = settings.invoiceShowCustomerInfo;
    // Without a breakdown the four sales categories keep their 0 and only the gross is filled,
    // from the sale's subtotal.
    if (taxBreakdown) {
        d.vatableSales = taxBreakdown->vatableSales;
        d.vatExemptSales = taxBreakdown->vatExemptSales;
        d.zeroRatedSales = taxBreakdown->zeroRatedSales;
        d.nonVatSales = taxBreakdown->nonVatSales;
        d.grossSales = taxBreakdown->grossSales;
    } else {
        d.grossSales = sale.subtotal;
    }
    d.amountDue = sale.grandTotal;
    return d;
}

}  // namespace qpos
