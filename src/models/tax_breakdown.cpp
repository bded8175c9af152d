/*
 * Translates the tax and discount enums to and from text, and a sale's VAT breakdown to and from a
 * database row. Reading is strict about amounts but lenient about tax classes: an amount that is
 * no number throws, an unknown class becomes vatable. Writing rests on two parallel lists, the
 * column names and the values, which toMap pairs by position. The row's ids and times are not part
 * of the struct, so the caller supplies them on each write.
 */
#include "models/tax_breakdown.h"

#include "models/detail/lenient_values.h"
#include "utils/app_error.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

inline QString k(const char* key) { return QString::fromLatin1(key); }

double amountOf(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(k(key));
    // Tested before the number check, so a null column reads as 0 instead of throwing. An SQL SUM
    // over no rows gives such a null.
    if (isMissing(v)) return 0.0;
    if (!detail::isNumberValue(v))
        throw AppError::format(QStringLiteral("Tax breakdown amount %1 is not a number").arg(k(key)));
    return v.toDouble();
}

}  // namespace

QString storedText(ProductTaxType type) {
    // Without a default branch, compilers can warn when a new enumerator is not handled. The
    // return after the switch serves values outside the enum.
    switch (type) {
    case ProductTaxType::vatable: return k("vatable");
    case ProductTaxType::vatExempt: return k("vat_exempt");
    case ProductTaxType::zeroRated: return k("zero_rated");
    case ProductTaxType::nonVat: return k("non_vat");
    }
    return k("vatable");
}

// Compares against storedText, so the spellings live in one place. " VAT_Exempt " folds to
// "vat_exempt" and gives vatExempt.
ProductTaxType productTaxTypeFromValue(const QString& text) {
    const QString folded = text.trimmed().toLower();
    // The candidates are listed by hand: a class left out here could be stored but would read back
    // as vatable.
    for (ProductTaxType t :
         {ProductTaxType::vatable, ProductTaxType::vatExempt, ProductTaxType::zeroRated, ProductTaxType::nonVat})
        if (storedText(t) == folded) return t;
    return ProductTaxType::vatable;
}

// Not interchangeable with storedText: productTaxTypeFromValue would turn
// "ProductTaxType.vatExempt" into vatable.
QString toString(ProductTaxType value) {
    switch (value) {
    case ProductTaxType::vatable: return k("ProductTaxType.vatable");
    case ProductTaxType::vatExempt: return k("ProductTaxType.vatExempt");
    case ProductTaxType::zeroRated: return k("ProductTaxType.zeroRated");
    case ProductTaxType::nonVat: return k("ProductTaxType.nonVat");
    }
    return {};
}

QString toString(VatPricingMode value) {
    // Any value other than exclusive prints as inclusive.
    return value == VatPricingMode::exclusive ? k("VatPricingMode.exclusive") : k("VatPricingMode.inclusive");
}

QString toString(DiscountType value) {
    switch (value) {
    case DiscountType::regular: return k("DiscountType.regular");
    case DiscountType::senior: return k("DiscountType.senior");
    case DiscountType::pwd: return k("DiscountType.pwd");
    case DiscountType::promo: return k("DiscountType.promo");
    case DiscountType::manual: return k("DiscountType.manual");
    }
    return {};
}

// Built once, on the first call. The order must match values() entry for entry, or amounts would
// land under the wrong column.
const QStringList& TaxBreakdown::columns() {
    static const QStringList cols{k("id"),
                                  k("transaction_id"),
                                  k("sale_id"),
                                  k("gross_sales"),
                                  k("vatable_sales"),
                                  k("vat_amount"),
                                  k("vat_exempt_sales"),
                                  k("zero_rated_sales"),
                                  k("non_vat_sales"),
                                  k("discount_total"),
                                  k("net_due"),
                                  k("net_amount_due"),
                                  k("regular_discount"),
                                  k("senior_discount"),
                                  k("pwd_discount"),
                                  k("promo_discount"),
                                  k("manual_discount"),
                                  k("created_at"),
                                  k("updated_at")};
    return cols;
}

// Ids, times and net_amount_due are ignored, so reading a row and writing it again needs those ids
// and times passed in anew.
TaxBreakdown TaxBreakdown::fromMap(const QVariantMap& m) {
    TaxBreakdown b;
    b.grossSales = amountOf(m, "gross_sales");
    b.vatableSales = amountOf(m, "vatable_sales");
    b.vatAmount = amountOf(m, "vat_amount");
    b.vatExemptSales = amountOf(m, "vat_exempt_sales");
    b.zeroRatedSales = amountOf(m, "zero_rated_sales");
    b.nonVatSales = amountOf(m, "non_vat_sales");
    b.discountTotal = amountOf(m, "discount_total");
    b.netDue = amountOf(m, "net_due");
    b.regularDiscount = amountOf(m, "regular_discount");
    b.seniorDiscount = amountOf(m, "senior_discount");
    b.pwdDiscount = amountOf(m, "pwd_discount");
    b.promoDiscount = amountOf(m, "promo_discount");
    b.manualDiscount = amountOf(m, "manual_discount");
    return b;
}

QVariantMap TaxBreakdown::toMap(const QString& id, const QString& transactionId, const QString& createdAt) const {
    return mapOfColumns(columns(), values(id, transactionId, createdAt));
}

// Three arguments or members appear twice to fill paired columns: transactionId in positions 2 and
// 3, netDue in 11 and 12, createdAt in 18 and 19. Removing a repeat would shift every later value
// by one column.
QVariantList TaxBreakdown::values(const QString& id, const QString& transactionId, const QString& createdAt) const {
    return {
        id,
        transactionId,
        transactionId,
        grossSales,
        vatableSales,
        vatAmount,
        vatExemptSales,
        zeroRatedSales,
        nonVatSales,
        discountTotal,
        netDue,
        netDue,
        regularDiscount,
        seniorDiscount,
        pwdDiscount,
        promoDiscount,
        manualDiscount,
        createdAt,
        createdAt,
    };
}

}  // namespace qpos
