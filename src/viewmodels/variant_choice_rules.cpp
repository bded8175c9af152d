/*
 * Groups a product's variant options and tracks which of them are chosen while the variant dialog
 * is open. VariantChoice builds its groups once from its own copy of the product; tap is the one
 * method that changes the choices, and the name, add-on total and missing groups are worked out
 * afresh from them on each call. Options are identified by name throughout. The free functions
 * give the notice, the stock text and the dialog's measures.
 */
#include "viewmodels/variant_choice_rules.h"

#include <algorithm>

#include "utils/app_formatters.h"

namespace qpos {

QList<VariantGroup> variantGroupsOf(const Product& product) {
    QList<VariantGroup> groups;
    for (const QString& option : product.variantOptions) {
        const QString name = product.variantGroupFor(option);
        // Options of one group need not stand together. Small (Size), Cheese (Extras), Large
        // (Size) gives Size with Small and Large, then Extras with Cheese.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const VariantGroup& g) { return g.name == name; });
        if (it == groups.end()) {
            groups.append(VariantGroup{.name = name,
                                       .options = {},
                                       .multipleChoice = product.isMultipleChoiceGroup(name),
                                       .productComponent = product.isProductComponentGroup(name),
                                       .required = product.isGroupRequired(name)});
            // append can move the list's storage and so invalidate the old iterator; it is taken
            // again from the new end.
            it = groups.end() - 1;
        }
        it->options << option;
    }
    return groups;
}

// The groups are read from product_, because the parameter has been moved from by then. This needs
// product_ to stay declared before groups_.
VariantChoice::VariantChoice(Product product) : product_(std::move(product)), groups_(variantGroupsOf(product_)) {}

// The pointer leads into groups_, which does not change after construction. An unknown option
// gives null, which callers must check.
const VariantGroup* VariantChoice::groupOf(const QString& option) const {
    for (const VariantGroup& g : groups_)
        if (g.options.contains(option)) return &g;
    return nullptr;
}

VariantOptionView VariantChoice::option(const QString& name) const {
    VariantOptionView view;
    view.name = name;
    view.imagePath = product_.variantImagePaths.value(name);
    view.addOnPrice = product_.variantPrices.value(name, 0.0);
    view.stock = product_.availableStockForVariant(name);
    view.stockTracked = product_.trackStockQuantity;
    // Without stock tracking an option stays available whatever its stock figure is.
    view.available = !product_.trackStockQuantity || view.stock > 0;
    view.selected = isSelected(name);
    return view;
}

bool VariantChoice::isSelected(const QString& option) const {
    const VariantGroup* group = groupOf(option);
    if (!group) return false;
    if (group->multipleChoice) return multi_.contains(option);
    for (const auto& [g, o] : singles_)
        if (g == group->name) return o == option;
    return false;
}

bool VariantChoice::tap(const QString& option) {
    const VariantGroup* group = groupOf(option);
    // The this-> is needed because the parameter hides the method of the same name.
    if (!group || !this->option(option).available) return false;
    if (group->multipleChoice) {
        // removeOne returns true if it found the option, which unticks it. Ticking it again puts
        // it at the end, which changes its place in the variant name.
        if (!multi_.removeOne(option)) multi_ << option;
        return true;
    }
    for (auto& entry : singles_) {
        if (entry.first == group->name) {
            // Replaced in place, so the group keeps its position: after Small and Less Ice,
            // tapping Large gives "Large, Less Ice".
            entry.second = option;
            return true;
        }
    }
    singles_.append({group->name, option});
    return true;
}

QStringList VariantChoice::chosenOptions() const {
    QStringList out;
    for (const auto& entry : singles_)
        if (!entry.second.isEmpty()) out << entry.second;
    return out + multi_;
}

QString VariantChoice::variantName() const { return chosenOptions().join(QStringLiteral(", ")); }

double VariantChoice::addOnTotal() const {
    double sum = 0;
    // An option without a price entry adds 0.
    for (const QString& o : chosenOptions()) sum += product_.variantPrices.value(o, 0.0);
    return sum;
}

QStringList VariantChoice::missingGroups() const {
    QStringList missing;
    for (const VariantGroup& g : groups_) {
        if (!g.required) continue;
        const bool chosen =
            std::any_of(g.options.begin(), g.options.end(), [&](const QString& o) { return isSelected(o); });
        if (!chosen) missing << g.name;
    }
    return missing;
}

QString requiredOptionsNotice(const QStringList& missingGroups) {
    if (missingGroups.isEmpty()) return QStringLiteral("Required options complete");
    return QStringLiteral("Required: ") + missingGroups.join(QStringLiteral(", "));
}

QString variantStockBadgeText(double stock, bool available) {
    return available ? QStringLiteral("Stock ") + AppFormatters::quantity(stock) : QStringLiteral("Out of stock");
}

VariantDialogFrame variantDialogFrame(int screenWidth, int screenHeight) {
    VariantDialogFrame f;
    f.narrow = screenWidth < 600;
    // A 400 wide screen gives 376. The lower bound of 0 catches widths under 24.
    f.width = f.narrow ? std::max(0, screenWidth - 24) : std::min(560, screenWidth);
    // The fraction is cut off: a height of 768 gives 675.84 and so 675.
    f.maxHeight = static_cast<int>(screenHeight * 0.88);
    f.cornerRadius = f.narrow ? 22 : 24;
    f.cardGap = f.narrow ? 7 : 8;
    f.addButtonMinHeight = f.narrow ? 46 : 50;
    return f;
}

// The group's width counts only when the dialog is not narrow.
int variantCardColumns(bool narrow, int groupWidth) { return !narrow && groupWidth >= 500 ? 2 : 1; }

}  // namespace qpos
