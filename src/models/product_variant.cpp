/*
 * Turns a product's per-option variant maps into a list of drafts with numbers as text, and back.
 * variantDraftsFromProduct opens the cycle, variantConfigFromDrafts gathers the complete drafts
 * into new maps, and applyVariantConfig puts these on a copy of the product. Separator characters
 * are checked apart from that, by variantDraftsProblem, so it has to run before a config is built
 * from typed text.
 */
#include "models/product_variant.h"

#include "models/product.h"
#include "utils/app_error.h"
#include "utils/number_text.h"

namespace qpos {

namespace {

// Drafts with a blank group all land here and so share one selection mode and one required flag.
const QString kOptionsGroup = QStringLiteral("Options");

// Draft numbers as typed: a plain finite decimal, else unreadable.
std::optional<double> number(const QString& text) { return parseDecimal(text); }

}  // namespace

// The prefix covers both component modes. Normalizing first matters: an unknown mode such as
// "product_component_x" becomes single and does not pass as a component.
bool VariantDraft::isComponentOption() const {
    return normalizedSelectionMode(selectionMode).startsWith(variant_mode::kProductComponent);
}

// The match is exact, so "Multiple" or a padded "multiple" also falls back to single.
QString normalizedSelectionMode(const QString& mode) {
    if (mode == variant_mode::kSingle || mode == variant_mode::kMultiple || mode == variant_mode::kProductComponent ||
        mode == variant_mode::kProductComponentMultiple)
        return mode;
    return variant_mode::kSingle;
}

QList<VariantDraft> variantDraftsFromProduct(const Product& product) {
    QList<VariantDraft> drafts;
    for (const QString& option : product.variantOptions) {
        VariantDraft d;
        d.name = option;
        d.price = Product::numberText(product.variantPrices.value(option, 0.0));
        // The draft's stock text has two meanings: the quantity used per sale for a component
        // option, else the variant's own stock. An option with neither gets 0 as text, not a
        // blank, so it counts as filled in on the way back.
        double qty = 0;
        if (const double* q = product.variantComponentQuantities.find(option))
            qty = *q;
        else if (const double* s = product.variantStocks.find(option))
            qty = *s;
        d.stock = Product::numberText(qty);
        d.group = product.variantGroupFor(option);
        d.selectionMode = product.selectionModeForGroup(d.group);
        d.isRequired = product.isGroupRequired(d.group);
        d.imagePath = product.variantImagePaths.value(option);
        d.componentProductId = product.variantComponentProductIds.value(option);
        drafts << d;
    }
    return drafts;
}

VariantConfig variantConfigFromDrafts(const QList<VariantDraft>& drafts, bool trackVariantQuantity) {
    VariantConfig c;
    for (const VariantDraft& d : drafts) {
        const QString name = d.name.trimmed();
        const double price = number(d.price).value_or(0.0);
        const QString groupText = d.group.trimmed();
        const QString group = groupText.isEmpty() ? kOptionsGroup : groupText;
        const bool component = d.isComponentOption();
        const QString stockText = d.stock.trimmed();
        // Stays empty for unreadable text, and for a blank stock on a tracked plain variant;
        // either drops the draft below. A blank means 1 for a component and 0 for an untracked
        // variant.
        std::optional<double> qty;
        if (!stockText.isEmpty())
            qty = number(stockText);
        else if (component)
            qty = 1.0;
        else if (!trackVariantQuantity)
            qty = 0.0;
        const QString componentId = d.componentProductId.trimmed();
        if (name.isEmpty() || !qty || (component && componentId.isEmpty())) continue;

        c.prices.insert(name, price);
        c.groups.insert(name, group);
        const QString image = d.imagePath.trimmed();
        if (!image.isEmpty()) c.imagePaths.insert(name, image);
        // Mode and required flag are keyed by group, not by option, so drafts of one group cannot
        // keep different settings.
        c.selectionModes.insert(group, normalizedSelectionMode(d.selectionMode));
        c.requiredGroups.insert(group, d.isRequired);
        if (component) {
            c.componentProductIds.insert(name, componentId);
            // A component must use up something, so "0" or a negative quantity is stored as 1,
            // while "2.5" stays 2.5.
            c.componentQuantities.insert(name, *qty > 0 ? *qty : 1.0);
        } else if (trackVariantQuantity) {
            c.stocks.insert(name, *qty);
        }
    }
    // Taking the options from the price keys gives each name once and a price for every option.
    c.options = c.prices.keys();
    return c;
}

Product applyVariantConfig(const Product& product, const VariantConfig& config, bool hasVariants) {
    if (hasVariants && config.options.isEmpty())
        throw AppError::plain(QStringLiteral("Add at least one complete variant with name and price before saving."));
    Product p = product;
    p.hasVariants = hasVariants && !config.options.isEmpty();
    p.variantOptions = config.options;
    p.variantPrices = config.prices;
    p.variantStocks = config.stocks;
    p.variantGroups = config.groups;
    p.variantSelectionModes = config.selectionModes;
    p.variantRequiredGroups = config.requiredGroups;
    p.variantImagePaths = config.imagePaths;
    p.variantComponentProductIds = config.componentProductIds;
    p.variantComponentQuantities = config.componentQuantities;
    // These two maps describe the component products found at load time, so after an edit they
    // could belong to components no longer linked.
    p.variantComponentStockQty.clear();
    p.variantComponentTrackStock.clear();
    return p;
}

// Returns an empty text when the input is fine. A single colon is allowed: "Size: L" passes,
// "Size::L" does not.
QString variantTextInputProblem(const QString& fieldLabel, const QString& text) {
    if (text.contains(QLatin1Char('|')) || text.contains(QStringLiteral("::")) || text.contains(QLatin1Char(',')))
        return QStringLiteral("%1 cannot contain \"|\", \"::\" or \",\".").arg(fieldLabel);
    return {};
}

// Stops at the first problem and counts drafts from 1, so "A|B" as the second name is reported as
// Variant 2. Incomplete drafts are checked too, although variantConfigFromDrafts would skip them.
QString variantDraftsProblem(const QList<VariantDraft>& drafts) {
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        const VariantDraft& d = drafts.at(i);
        QString problem = variantTextInputProblem(QStringLiteral("Variant Name"), d.name);
        if (problem.isEmpty()) problem = variantTextInputProblem(QStringLiteral("Variant Group"), d.group);
        if (problem.isEmpty() && d.imagePath.contains(QLatin1Char('|')))
            problem = QStringLiteral("Variant Image path cannot contain \"|\".");
        if (!problem.isEmpty()) return QStringLiteral("Variant %1: %2").arg(i + 1).arg(problem);
    }
    return {};
}

}  // namespace qpos
