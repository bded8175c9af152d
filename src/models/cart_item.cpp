/*
 * Works out a cart line's identity, money and printed variant details from its stored fields,
 * without changing the line. The total builds on the gross amount, while the add-on sum, the base
 * price and the detail lines start from the options split out of the variant name and price them
 * through the product.
 */
#include "models/cart_item.h"

#include <algorithm>

#include "utils/number_text.h"

namespace qpos {

CartItem CartItem::copyWith(const Changes& changes) const {
    CartItem copy = *this;
    if (changes.quantity) copy.quantity = *changes.quantity;
    if (changes.unitPrice) copy.unitPrice = *changes.unitPrice;
    if (changes.discount) copy.discount = *changes.discount;
    return copy;
}

QString CartItem::lineKey() const {
    // The control character keeps the parts apart: without it, id "a1" with name "2" would match
    // id "a" with name "12".
    return product.id + QLatin1Char('\x1f') + variantName.value_or(QString()).trimmed();
}

bool CartItem::sameLine(const CartItem& other) const { return lineKey() == other.lineKey(); }

double CartItem::grossAmount() const { return unitPrice * quantity; }

double CartItem::lineTotal() const { return std::max(0.0, grossAmount() - discount); }

QStringList CartItem::chosenOptions() const {
    return variantName ? Product::variantNamesFromSelection(*variantName) : QStringList{};
}

double CartItem::addOnTotal() const {
    double total = 0;
    for (const QString& option : chosenOptions()) total += product.variantPrices.value(option, 0.0);
    return total;
}

// A unit price of 65 with add-ons of 15 gives 50.
double CartItem::baseUnitPrice() const { return unitPrice - addOnTotal(); }

QStringList CartItem::variantDetailLines() const {
    QStringList groups;
    QList<QStringList> entries;
    for (const QString& option : chosenOptions()) {
        const QString group = product.variantGroupFor(option);
        // groups and entries run in parallel: one index serves both, so they must grow together.
        qsizetype index = groups.indexOf(group);
        if (index < 0) {
            groups << group;
            entries.append(QStringList{});
            index = groups.size() - 1;
        }
        const double price = product.variantPrices.value(option, 0.0);
        entries[index] << (price > 0 ? option + QStringLiteral(" +PHP ") + fixedText(price, 2) : option);
    }
    QStringList lines;
    for (qsizetype i = 0; i < groups.size(); ++i)
        lines << groups.at(i) + QStringLiteral(": ") + entries.at(i).join(QStringLiteral(", "));
    return lines;
}

}  // namespace qpos
