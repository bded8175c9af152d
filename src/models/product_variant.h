#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/ordered_map.h"

namespace qpos {

struct Product;

// One variant option as the product form edits it: texts as typed.
struct VariantDraft {
    QString name{};
    QString price{};
    // Own quantity of a plain option, or the component quantity of a component option.
    QString stock{};
    QString group = QStringLiteral("Options");
    QString imagePath{};
    bool isRequired = false;
    QString selectionMode = QStringLiteral("single");
    QString componentProductId{};

    bool isComponentOption() const;
};

// The variant fields that a list of drafts gives a product.
struct VariantConfig {
    QStringList options{};  // the option names, in the order of their first row
    OrderedMap<double> prices{};
    OrderedMap<double> stocks{};
    OrderedMap<QString> groups{};
    OrderedMap<QString> selectionModes{};
    OrderedMap<bool> requiredGroups{};
    OrderedMap<QString> imagePaths{};
    OrderedMap<QString> componentProductIds{};
    OrderedMap<double> componentQuantities{};
};

// One of the four selection modes, "single" for any other text.
QString normalizedSelectionMode(const QString& mode);

// One draft per option of the product, in order, with prices and quantities
// written as decimal numbers ("25.0").
QList<VariantDraft> variantDraftsFromProduct(const Product& product);

// Converts the drafts; incomplete rows are left out silently (blank name, no
// usable quantity, a component option without a product). A later row
// replaces what an earlier one set under the same key.
VariantConfig variantConfigFromDrafts(const QList<VariantDraft>& drafts, bool trackVariantQuantity);

// The product with the configuration in place. Throws AppError (plain)
// "Add at least one complete variant with name and price before saving."
// when hasVariants is on and no option survived the conversion.
Product applyVariantConfig(const Product& product, const VariantConfig& config, bool hasVariants);

// Input check of one typed text: a message when it holds a separator of the
// stored text forms ("|", "::" or ","), else empty. fieldLabel names the
// field in the message ("Variant Name", "Variant Group").
QString variantTextInputProblem(const QString& fieldLabel, const QString& text);

// The first input problem of the drafts ("Variant 2: …"), or empty.
QString variantDraftsProblem(const QList<VariantDraft>& drafts);

}  // namespace qpos
