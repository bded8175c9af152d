/*
 * Maps one sold line between its struct and a row. Writing goes through values(), whose order
 * follows columns(); toMap pairs the two, so both lists must change together. Reading looks fields
 * up by key and does not depend on that order.
 */
#include "models/transaction_item.h"

#include "models/detail/sale_values.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

using namespace detail::sale;

namespace {
inline QString k(const char* key) { return QString::fromLatin1(key); }
}  // namespace

const QStringList& TransactionItem::columns() {
    static const QStringList cols{k("id"),          k("transaction_id"), k("product_id"),        k("product_name"),
                                  k("category_id"), k("category_name"),  k("variant_name"),      k("variant_details"),
                                  k("sku"),         k("barcode"),        k("quantity"),          k("price"),
                                  k("discount"),    k("total"),          k("unit_cost_snapshot")};
    return cols;
}

TransactionItem TransactionItem::fromMap(const QVariantMap& m) {
    TransactionItem i;
    i.id = text(m, k("id"));
    i.transactionId = text(m, k("transaction_id"));
    i.productId = text(m, k("product_id"));
    i.productName = text(m, k("product_name"));
    i.categoryId = text(m, k("category_id"));
    i.categoryName = text(m, k("category_name"));
    i.variantName = optionalText(m, k("variant_name"));
    i.variantDetails = optionalText(m, k("variant_details"));
    i.sku = text(m, k("sku"));
    i.barcode = text(m, k("barcode"));
    i.quantity = number(m, k("quantity"));
    i.price = number(m, k("price"));
    i.discount = number(m, k("discount"));
    i.total = number(m, k("total"));
    // An absent cost stays unset instead of becoming 0, so an unknown cost can be told from a cost
    // of zero. values() writes it back as a null variant.
    const QVariant cost = m.value(k("unit_cost_snapshot"));
    if (!isMissing(cost)) i.unitCostSnapshot = numberOf(cost);
    return i;
}

QVariantMap TransactionItem::toMap() const { return mapOfColumns(columns(), values()); }

// Optional members go through nullable, while the plain texts rely on withEmptyTexts around the
// whole list. The entries are positional: quantity is the eleventh, as in columns().
QVariantList TransactionItem::values() const {
    return withEmptyTexts(QVariantList{
        id,
        transactionId,
        productId,
        productName,
        categoryId,
        categoryName,
        nullable(variantName),
        nullable(variantDetails),
        sku,
        barcode,
        quantity,
        price,
        discount,
        total,
        unitCostSnapshot ? QVariant(*unitCostSnapshot) : QVariant(),
    });
}

}  // namespace qpos
