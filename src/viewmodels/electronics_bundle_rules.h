#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/product.h"
#include "viewmodels/electronics_rules.h"

// Device bundles: catalogue products of type "combo" whose component lines
// name other products. The rules of the bundles tab and its dialog.
namespace qpos::bundle_rules {

inline const QString kNeedProducts = QStringLiteral("Add regular products first before creating a bundle.");
inline const QString kNameRequired = QStringLiteral("Bundle name is required.");
inline const QString kNeedComponent = QStringLiteral("Add at least one valid component.");
inline const QString kPriceRequired = QStringLiteral("Selling price must be greater than zero.");
inline const QString kBadPrice = QStringLiteral("Enter a valid selling price.");
inline const QString kBadQuantity = QStringLiteral("Enter a valid quantity for each component.");

// Every bundle, active or not, by name (lower-cased).
QList<Product> bundles(const QList<Product>& products);
// The products a bundle may hold: active and not bundles, by name ignoring case.
QList<Product> candidates(const QList<Product>& products);

// A quantity without decimals when whole, else with two ("2", "1.50").
QString quantityText(double quantity);
// A drop-down entry: the name, the SKU when there is one, "stock " + the
// stock without decimals, joined by " | ".
QString candidateLabel(const Product& candidate);

// The tile of a bundle: "SKU ..." (when there is one), "Available ...",
// "Cost ...", "Price ...", "Margin ..." and the components; the cost and the
// margin only for a user who may see costs.
electronics_rules::Tile tileOf(const Product& bundle, bool showCost);

// One component row of the dialog.
struct Row {
    QString productId;
    QString quantity = QStringLiteral("1");
    // The stored line of an edited bundle, kept unchanged while its product
    // is no longer a candidate (inactive, deleted or a bundle itself).
    std::optional<ProductComboComponent> stored;
};

struct Form {
    QString name, code, price;
    QList<Row> rows;
    std::optional<Product> bundle;  // none: a new bundle

    static Form of(const std::optional<Product>& bundle);
    QString title() const { return bundle ? QStringLiteral("Edit Bundle") : QStringLiteral("Create Bundle"); }
};

// A row whose product is not among the candidates but is the stored line's:
// shown as unavailable and kept as stored unless the user removes it.
bool isUnavailable(const Row& row, const QList<Product>& candidates);
// The entry of an unavailable row: the stored name and "(unavailable)".
QString unavailableLabel(const Row& row);

struct Selection {
    QList<ProductComboComponent> lines;
    QString error;  // a quantity the reader cannot read
};
// The rows in order as component lines: a row without a product, or with a
// blank, 0 or negative quantity is left out; a product named again is left
// out (the first row wins); an unavailable row keeps its stored line.
Selection selectedComponents(const Form& form, const QList<Product>& candidates, const QString& now);

// The dialog's summary card: the cost of the selected lines and the price
// less it (a price that is not a number counts as 0 here).
struct Preview {
    qint64 costCentavos = 0;
    qint64 marginCentavos = 0;
    QString costLine() const;    // "Cost 3250.00"
    QString marginLine() const;  // "Margin 250.00"
};
Preview preview(const Form& form, const QList<Product>& candidates);

struct Outcome {
    std::optional<Product> product;
    QString error;
};
// The bundle to save, or the first refusal: the name, a component, the price.
// The code becomes SKU and barcode; the bundle is active again with stock 0.
Outcome build(const Form& form, const QList<Product>& candidates, const QString& now);

}  // namespace qpos::bundle_rules
