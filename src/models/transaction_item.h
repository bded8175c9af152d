#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One sold line of a stored sale: a row of `transaction_items`.
struct TransactionItem {
    QString id{};
    QString transactionId{};
    QString productId{};
    QString productName{};
    QString categoryId{};
    QString categoryName{};
    std::optional<QString> variantName{};     // the chosen options, comma-separated
    std::optional<QString> variantDetails{};  // the printable detail lines joined with " | "
    QString sku{};
    QString barcode{};
    double quantity = 0;
    double price = 0;
    double discount = 0;
    double total = 0;
    std::optional<double> unitCostSnapshot{};  // the cost price at the time of sale

    // The 15 keys that toMap writes, in their fixed order.
    static const QStringList& columns();
    // Reads a stored row or a decoded JSON object; never fails.
    static TransactionItem fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    // The same values in columns() order, as a statement binds them.
    QVariantList values() const;

    bool operator==(const TransactionItem&) const = default;
};

}  // namespace qpos
