#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/tax_breakdown.h"
#include "models/transaction_bundle.h"

namespace qpos {

class Clock;
struct StoreSettings;

// The registered-taxpayer details a sales invoice prints, taken from the
// store's BIR profile by the caller. Empty texts where the profile has none.
struct InvoiceTaxpayerHeader {
    QString registeredBusinessName{};
    QString tradeName{};
    QString tin{};
    QString branchCode{};
    QString branchAddress{};
    QString machineIdentificationNumber{};
    QString terminalSerialNumber{};
    QString invoiceFooterNotes{};
};

// One printed line of an invoice.
struct InvoiceLineItem {
    QString description{};
    double quantity = 0;
    double unitPrice = 0;
    double amount = 0;
    QString variantDetails{};  // trimmed; "" when the line has none

    // variant_details, else variant_name, trimmed.
    static InvoiceLineItem fromTransactionItem(const TransactionItem& item);

    bool operator==(const InvoiceLineItem&) const = default;
};

// Everything a printed or exported sales invoice shows, gathered once from a
// stored sale, the taxpayer header, the store settings and the sale's tax
// breakdown (when there is one). Read only afterwards.
struct InvoiceData {
    QString invoiceNumber{};
    QString invoiceType = QStringLiteral("normal");
    QString branchId{};
    QString terminalId{};
    QString cashierId{};
    QString cashierName{};
    QString businessName{};
    QString tradeName{};
    QString tin{};
    QString branchCode{};
    QString branchAddress{};
    QString machineNumber{};
    QString terminalNumber{};
    QString invoiceDate{};  // "2025-02-03"
    QString invoiceTime{};  // "09:05", 24-hour
    QString customerName{};
    QString customerTin{};
    QString customerAddress{};
    QString customerContact{};
    QString customerBusinessName{};
    QString customerEmail{};
    double subtotal = 0;
    double discountTotal = 0;
    double taxTotal = 0;
    double grandTotal = 0;
    QString paymentMethod{};
    QString paymentReference{};
    double cashReceived = 0;
    double change = 0;
    QString status{};
    QList<InvoiceLineItem> lineItems{};
    QString footerNotes{};
    bool showCustomerInfo = true;
    double vatableSales = 0;
    double vatExemptSales = 0;
    double zeroRatedSales = 0;
    double nonVatSales = 0;
    double grossSales = 0;
    double amountDue = 0;

    // The business and trade names fall back to the trimmed store name, the
    // branch address and footer notes to the settings' address and default
    // footer when blank. Date and time come from created_at read as local
    // ISO-8601; a created_at that does not parse takes the current time (of
    // `clock`, default the system clock). The breakdown's VAT amount is not
    // used: the invoice shows the sale's tax total.
    static InvoiceData fromTransactionBundle(const TransactionBundle& bundle, const InvoiceTaxpayerHeader& profile,
                                             const StoreSettings& settings,
                                             const QString& invoiceType = QStringLiteral("normal"),
                                             const std::optional<TaxBreakdown>& taxBreakdown = std::nullopt,
                                             const Clock* clock = nullptr);

    bool operator==(const InvoiceData&) const = default;
};

}  // namespace qpos
