#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace qpos {

// A product's tax class, stored in products.tax_type.
enum class ProductTaxType { vatable, vatExempt, zeroRated, nonVat };
// How the store's prices hold VAT (settings.tax_pricing_mode).
enum class VatPricingMode { inclusive, exclusive };
// The kind of the order-level discount.
enum class DiscountType { regular, senior, pwd, promo, manual };

// The stored text of a tax class: "vatable", "vat_exempt", "zero_rated", "non_vat".
QString storedText(ProductTaxType type);
// Trimmed and lower-cased, the class whose stored text it is; any other text is vatable.
ProductTaxType productTaxTypeFromValue(const QString& text);
// The printed forms: type name, a point and the value name ("ProductTaxType.vatExempt").
QString toString(ProductTaxType value);
QString toString(VatPricingMode value);
QString toString(DiscountType value);

// The VAT analysis of one sale: a row of `tax_breakdowns`. Amounts are never
// rounded here.
struct TaxBreakdown {
    double grossSales = 0;
    double vatableSales = 0;
    double vatAmount = 0;
    double vatExemptSales = 0;
    double zeroRatedSales = 0;
    double nonVatSales = 0;
    double discountTotal = 0;
    double netDue = 0;
    double regularDiscount = 0;
    double seniorDiscount = 0;
    double pwdDiscount = 0;
    double promoDiscount = 0;
    double manualDiscount = 0;

    // The 19 keys that toMap writes, in the row's order.
    static const QStringList& columns();
    // Reads the thirteen amounts (net_due, not net_amount_due); a missing or
    // null value is 0, a value that is not a number fails (format error).
    // Also reads a row of column sums.
    static TaxBreakdown fromMap(const QVariantMap& map);
    // The row: the transaction id under transaction_id and sale_id, net_due
    // under net_due and net_amount_due, createdAt under both times.
    QVariantMap toMap(const QString& id, const QString& transactionId, const QString& createdAt) const;
    // The same values in columns() order, as a statement binds them.
    QVariantList values(const QString& id, const QString& transactionId, const QString& createdAt) const;

    bool operator==(const TaxBreakdown&) const = default;
};

}  // namespace qpos
