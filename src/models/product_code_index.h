#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qpos {

struct Product;

// Finds a product of a loaded catalogue by a scanned or typed code in
// constant time: its barcode first, else its SKU, both compared trimmed and
// lower-cased. When codes repeat, the first product in the list wins.
class ProductCodeIndex {
public:
    void rebuild(const QList<Product>& products);
    // The index of the product in the list given to rebuild, or nothing.
    std::optional<qsizetype> find(const QString& code) const;

private:
    QHash<QString, qsizetype> byBarcode_;
    QHash<QString, qsizetype> bySku_;
};

}  // namespace qpos
