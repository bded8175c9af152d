/*
 * Turns a product list into bundle tiles and drop-down candidates, and turns the bundle dialog's
 * texts into a product to save. Form::of fills the dialog, selectedComponents turns its rows into
 * component lines, and both preview and build go through that one function, so the cost shown
 * while typing and the cost saved come from the same lines. Money is added and subtracted in whole
 * centavos. The functions keep no state: each works only on its arguments, and the caller passes
 * in the candidates and the time.
 */
#include "viewmodels/electronics_bundle_rules.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "utils/money.h"
#include "utils/typed_number.h"

namespace qpos::bundle_rules {

namespace {

// Takes the list by value and sorts that copy. The sort is stable, so names that differ only in
// case keep their incoming order.
QList<Product> sortedByName(QList<Product> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Product& a, const Product& b) { return a.name.toLower() < b.name.toLower(); });
    return list;
}

// The pointer leads into the caller's list, so it is good only while that list lives unchanged;
// null when no candidate has the id.
const Product* findCandidate(const QList<Product>& candidates, const QString& id) {
    for (const Product& p : candidates)
        if (p.id == id) return &p;
    return nullptr;
}

// std::round takes halves away from zero, so a stock of 2.5 shows as "3".
QString noDecimals(double value) { return QString::number(std::round(value), 'f', 0); }

}  // namespace

QList<Product> bundles(const QList<Product>& products) {
    QList<Product> out;
    for (const Product& p : products)
        if (p.isCombo()) out << p;
    return sortedByName(std::move(out));
}

QList<Product> candidates(const QList<Product>& products) {
    QList<Product> out;
    for (const Product& p : products)
        if (p.isActive && !p.isCombo()) out << p;
    return sortedByName(std::move(out));
}

QString quantityText(double quantity) {
    // Infinity equals its own floor, so the finite test keeps it out of the whole-number branch.
    if (std::isfinite(quantity) && quantity == std::floor(quantity)) return QString::number(quantity, 'f', 0);
    return QString::number(quantity, 'f', 2);
}

QString candidateLabel(const Product& c) {
    QStringList parts{c.name};
    if (!c.sku.isEmpty()) parts << c.sku;
    parts << QStringLiteral("stock ") + noDecimals(c.stockQty);
    return parts.join(QStringLiteral(" | "));
}

electronics_rules::Tile tileOf(const Product& bundle, bool showCost) {
    using electronics_rules::twoDecimals;
    electronics_rules::Tile t;
    t.id = bundle.id;
    t.title = bundle.name;
    QStringList lines;
    if (!bundle.sku.isEmpty()) lines << QStringLiteral("SKU ") + bundle.sku;
    lines << QStringLiteral("Available ") + noDecimals(bundle.stockQty);
    const double cost = bundle.computedComboCost();
    if (showCost) lines << QStringLiteral("Cost ") + twoDecimals(cost);
    lines << QStringLiteral("Price ") + twoDecimals(bundle.sellingPrice);
    // The margin is the difference of two centavo amounts, so it agrees with amounts rounded to
    // centavos: 350000 less 325000 is 25000, or 250.00. It may be negative.
    if (showCost)
        lines << QStringLiteral("Margin ") +
                     twoDecimals(fromCentavos(toCentavos(bundle.sellingPrice) - toCentavos(cost)));
    QStringList parts;
    for (const ProductComboComponent& c : bundle.comboComponents)
        parts << quantityText(c.qtyUsed) + QStringLiteral(" x ") + c.componentName;
    lines << (parts.isEmpty() ? QStringLiteral("No components configured") : parts.join(QStringLiteral(" | ")));
    t.subtitle = lines.join(QLatin1Char('\n'));
    return t;
}

Form Form::of(const std::optional<Product>& bundle) {
    Form f;
    f.bundle = bundle;
    if (bundle) {
        f.name = bundle->name;
        f.code = bundle->sku;
        f.price = QString::number(fromCentavos(toCentavos(bundle->sellingPrice)), 'f', 2);
        // Each row carries its stored line along; isUnavailable and selectedComponents need it
        // once the product has left the candidates.
        for (const ProductComboComponent& c : bundle->comboComponents)
            f.rows << Row{c.componentProductId, quantityText(c.qtyUsed), c};
    }
    // A new bundle, or a stored one without components, starts with one blank row of quantity "1".
    if (f.rows.isEmpty()) f.rows << Row{};
    return f;
}

bool isUnavailable(const Row& row, const QList<Product>& candidates) {
    const QString id = row.productId.trimmed();
    // The stored id must still match the row's: once the user picks another product, the old line
    // no longer counts and the row is judged like any other.
    return !id.isEmpty() && !findCandidate(candidates, id) && row.stored && row.stored->componentProductId == id;
}

QString unavailableLabel(const Row& row) {
    const QString name = row.stored && !row.stored->componentName.isEmpty() ? row.stored->componentName : row.productId;
    return name + QStringLiteral(" (unavailable)");
}

Selection selectedComponents(const Form& form, const QList<Product>& candidates, const QString& now) {
    Selection out;
    // Holds only the ids of accepted rows, so a skipped row does not block a later one. With A
    // blank, A "2" and A "5", the result is one line of A with quantity 2.
    QSet<QString> kept;
    for (const Row& row : form.rows) {
        const QString id = row.productId.trimmed();
        if (id.isEmpty() || kept.contains(id)) continue;
        if (isUnavailable(row, candidates)) {
            kept.insert(id);
            // The row's quantity text is not read here; the stored quantity, name and cost go
            // through as they are.
            out.lines << *row.stored;
            continue;
        }
        const Product* product = findCandidate(candidates, id);
        // An id that is neither a candidate nor the stored line's is dropped without a message.
        if (!product) continue;
        // Must come before the reader, so that a blank quantity skips the row instead of being
        // refused as unreadable.
        if (row.quantity.trimmed().isEmpty()) continue;
        const auto quantity = readTypedNumber(row.quantity);
        if (!quantity) {
            // Keeps the first error but goes on, so preview can still total the readable rows.
            if (out.error.isEmpty()) out.error = kBadQuantity;
            continue;
        }
        // Written as a negated test so that NaN is left out too.
        if (!(*quantity > 0)) continue;
        kept.insert(id);
        // The line is built anew from the candidate, even for a component the bundle already had,
        // so its name, cost and stock are today's and its creation time is `now`.
        ProductComboComponent line;
        line.componentProductId = product->id;
        line.componentName = product->name;
        line.componentSku = product->sku;
        line.componentBarcode = product->barcode;
        line.componentStockQty = product->stockQty;
        line.componentCost = product->costPrice;
        line.componentTrackStockQuantity = product->trackStockQuantity;
        line.qtyUsed = *quantity;
        line.createdAt = now;
        out.lines << line;
    }
    return out;
}

namespace {
// Each line is converted to centavos before adding: 2 at 12.50 and 1 at 5.00 give 2500 + 500 =
// 3000.
qint64 costOf(const QList<ProductComboComponent>& lines) {
    qint64 total = 0;
    for (const auto& l : lines) total += toCentavos(l.componentCost * l.qtyUsed);
    return total;
}
}  // namespace

QString Preview::costLine() const {
    return QStringLiteral("Cost ") + electronics_rules::twoDecimals(fromCentavos(costCentavos));
}

QString Preview::marginLine() const {
    return QStringLiteral("Margin ") + electronics_rules::twoDecimals(fromCentavos(marginCentavos));
}

Preview preview(const Form& form, const QList<Product>& candidates) {
    Preview p;
    // The lines are used only for their cost, so no time is passed, and an unreadable quantity
    // merely leaves its row out of the total.
    p.costCentavos = costOf(selectedComponents(form, candidates, {}).lines);
    const double price = readTypedNumber(form.price).value_or(0);
    p.marginCentavos = toCentavos(price) - p.costCentavos;
    return p;
}

Outcome build(const Form& form, const QList<Product>& candidates, const QString& now) {
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return {std::nullopt, kNameRequired};
    const Selection selection = selectedComponents(form, candidates, now);
    // Tested before the empty selection, so a lone row with an unreadable quantity is refused for
    // its quantity and not for a missing component.
    if (!selection.error.isEmpty()) return {std::nullopt, selection.error};
    if (selection.lines.isEmpty()) return {std::nullopt, kNeedComponent};
    // A blank price stays 0 and is refused below as not greater than zero; only text that cannot
    // be read gets the other message.
    double price = 0;
    if (!form.price.trimmed().isEmpty()) {
        const auto read = readTypedNumber(form.price);
        if (!read) return {std::nullopt, kBadPrice};
        price = *read;
    }
    // Compared in centavos, so a price such as 0.001, which comes to no centavo, is refused as
    // well.
    if (!(toCentavos(price) > 0)) return {std::nullopt, kPriceRequired};

    Product p;
    if (form.bundle) {
        // Editing starts from the stored product, so whatever is not set below, its id included,
        // survives the save.
        p = *form.bundle;
    } else {
        p.categoryName = QStringLiteral("Bundles");
        p.taxType = QStringLiteral("vatable");
        p.trackVariantQuantity = true;
    }
    const QString code = form.code.trimmed();
    p.name = name;
    p.sku = code;
    p.barcode = code;
    // Reaches stored bundles with a blank category too; new ones already have theirs.
    if (p.categoryName.trimmed().isEmpty()) p.categoryName = QStringLiteral("Bundles");
    p.unit = QStringLiteral("set");
    p.costPrice = fromCentavos(costOf(selection.lines));
    p.sellingPrice = price;
    p.stockQty = 0;
    p.lowStockLevel = 0;
    p.trackStockQuantity = true;
    p.isActive = true;
    p.productType = QStringLiteral("combo");
    p.comboComponents = selection.lines;
    return {p, {}};
}

}  // namespace qpos::bundle_rules
