/*
 * Keeps two hash tables from normalized code to list position, one for barcodes and one for SKUs.
 * The positions hold only while the list keeps its order, so a changed list needs another rebuild
 * before find.
 */
#include "models/product_code_index.h"

#include "models/product.h"

namespace qpos {

namespace {
QString codeKey(const QString& code) { return code.trimmed().toLower(); }
}  // namespace

void ProductCodeIndex::rebuild(const QList<Product>& products) {
    byBarcode_.clear();
    bySku_.clear();
    byBarcode_.reserve(products.size());
    bySku_.reserve(products.size());
    for (qsizetype i = 0; i < products.size(); ++i) {
        const QString barcode = codeKey(products.at(i).barcode);
        const QString sku = codeKey(products.at(i).sku);
        // The contains check keeps the first holder, since insert would overwrite it: " ABC " at 0
        // and "abc" at 3 leave "abc" at 0.
        if (!barcode.isEmpty() && !byBarcode_.contains(barcode)) byBarcode_.insert(barcode, i);
        if (!sku.isEmpty() && !bySku_.contains(sku)) bySku_.insert(sku, i);
    }
}

std::optional<qsizetype> ProductCodeIndex::find(const QString& code) const {
    const QString key = codeKey(code);
    if (key.isEmpty()) return std::nullopt;
    if (const auto it = byBarcode_.constFind(key); it != byBarcode_.constEnd()) return *it;
    if (const auto it = bySku_.constFind(key); it != bySku_.constEnd()) return *it;
    return std::nullopt;
}

}  // namespace qpos
