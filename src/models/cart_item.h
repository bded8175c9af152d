#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "models/product.h"

namespace qpos {

// One line of the cashier's cart. Immutable: a change makes a copy, and the
// product and the variant selection never change for the line.
struct CartItem {
    Product product{};
    double quantity = 0;                   // may be fractional (weighted items)
    double unitPrice = 0;                  // one unit as charged, variant add-ons included
    double discount = 0;                   // pesos for the whole line
    std::optional<QString> variantName{};  // chosen options, comma-separated; none for a plain line

    struct Changes {
        std::optional<double> quantity{};
        std::optional<double> unitPrice{};
        std::optional<double> discount{};
    };
    // A new line with the given values replaced: line.copyWith({.quantity = 2}).
    CartItem copyWith(const Changes& changes) const;

    // The line's identity in the cart: product id and trimmed variant name
    // (no name and an empty name are the same).
    QString lineKey() const;
    bool sameLine(const CartItem& other) const;

    // unitPrice × quantity.
    double grossAmount() const;
    // The gross amount less the discount, never below 0: what the sale stores.
    double lineTotal() const;

    // The chosen options: the name split at ",", trimmed, blanks dropped.
    QStringList chosenOptions() const;
    // The add-on prices of the chosen options.
    double addOnTotal() const;
    double baseUnitPrice() const;
    // One printable line per variant group, in first-met order:
    // "Size: Large +PHP 15.00, Small".
    QStringList variantDetailLines() const;

    bool operator==(const CartItem&) const = default;
};

}  // namespace qpos
