/*
 * Holds the product form's decisions as functions over plain values: which component products,
 * recipe targets and branch rows to offer, whether the typed texts can be saved, and what has been
 * edited. Numbers stay as typed text in the form and are parsed on saving. The parts meet in
 * buildProduct, which parses the numbers, checks variants and recipe rows, takes the stock from
 * the branch rows when branches are managed, and then fills a Product. Recipe rows should pass
 * through markUnavailable first, because buildProduct relies on that flag.
 */
#include "viewmodels/product_form_rules.h"

#include <QSet>
#include <cmath>

#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"

namespace qpos::product_form {

namespace {

// Gives a blank group the name "Options", so a row without a group and a row typed as "Options"
// count as the same group. The result is not empty.
QString groupKey(const QString& group) {
    const QString g = group.trimmed();
    return g.isEmpty() ? QStringLiteral("Options") : g;
}

// For places where unreadable text should not stop the work; the saving path uses
// parseOptionalNumber instead, which reports it.
double numberOr(const QString& text, double fallback) {
    const auto v = parseDecimal(text.trimmed());
    return v ? *v : fallback;
}

const QString kSep = QStringLiteral("  |  ");

}  // namespace

// ---- variants -----------------------------------------------------------------

QString normalizedMode(const QString& mode) {
    // The match is exact, including case; an empty or unknown mode falls back to single choice.
    for (const QString& known : {variant_mode::kSingle, variant_mode::kMultiple, variant_mode::kProductComponent,
                                 variant_mode::kProductComponentMultiple})
        if (mode == known) return known;
    return variant_mode::kSingle;
}

QString modeFor(bool component, bool multiple) {
    if (component) return multiple ? variant_mode::kProductComponentMultiple : variant_mode::kProductComponent;
    return multiple ? variant_mode::kMultiple : variant_mode::kSingle;
}

// Returns an empty text when the name is fine. The two-argument arg() fills both places in one
// pass, so a name that itself holds "%1" is not expanded again.
QString variantNameProblem(const QString& text, const QString& what) {
    if (text.contains(QLatin1Char('|')) || text.contains(QStringLiteral("::")) || text.contains(QLatin1Char(',')))
        return QStringLiteral("%1 \"%2\" cannot contain \"|\", \"::\" or \",\".").arg(what, text.trimmed());
    return {};
}

// Keeps the order of the product list and drops inactive products, the edited product, those taken
// by other rows of the group and those that miss the search.
QList<Product> componentCandidates(const QList<Product>& all, const QList<VariantDraft>& drafts, int rowIndex,
                                   const QString& editedProductId, const QString& search) {
    // An index outside the list gives an empty group. Since groupKey does not return an empty
    // text, no draft matches it and nothing counts as taken.
    const QString group = rowIndex >= 0 && rowIndex < drafts.size() ? groupKey(drafts.at(rowIndex).group) : QString();
    QSet<QString> taken;
    for (int i = 0; i < drafts.size(); ++i) {
        if (i == rowIndex) continue;
        const VariantDraft& d = drafts.at(i);
        // Another row reserves its product only in the single-choice component mode and within the
        // same group; rows in the multiple mode reserve nothing. The edited row was skipped above,
        // so its own product stays on offer.
        if (d.selectionMode != variant_mode::kProductComponent || groupKey(d.group) != group) continue;
        if (!d.componentProductId.trimmed().isEmpty()) taken.insert(d.componentProductId.trimmed());
    }
    const QString needle = search.trimmed().toLower();
    QList<Product> out;
    for (const Product& p : all) {
        if (!p.isActive) continue;
        // A product cannot be its own component; an empty id, with no product to exclude, skips
        // the test.
        if (!editedProductId.isEmpty() && p.id == editedProductId) continue;
        if (taken.contains(p.id)) continue;
        // A blank search lets everything through; otherwise one match in name, SKU or barcode is
        // enough, ignoring case.
        if (!needle.isEmpty() && !p.name.toLower().contains(needle) && !p.sku.toLower().contains(needle) &&
            !p.barcode.toLower().contains(needle))
            continue;
        out.append(p);
    }
    return out;
}

// Blank fields are left out before joining, so no doubled separators appear. Stock and price are
// added unconditionally, which keeps the line from being empty.
QString productDetailLine(const Product& p, bool withCategory) {
    QStringList parts;
    if (withCategory && !p.categoryName.trimmed().isEmpty()) parts << p.categoryName;
    if (!p.sku.trimmed().isEmpty()) parts << QStringLiteral("SKU ") + p.sku;
    if (!p.barcode.trimmed().isEmpty()) parts << QStringLiteral("Barcode ") + p.barcode;
    parts << QStringLiteral("Stock ") + fixedText(p.stockQty, 2);
    parts << QStringLiteral("Price ") + fixedText(p.sellingPrice, 2);
    return parts.join(kSep);
}

// ---- recipes --------------------------------------------------------------------

void markUnavailable(QList<RecipeDraft>& rows, const QList<RecipeSource>& sources) {
    // The flag is set afresh in both directions, so a row becomes available again once its source
    // is listed. With an empty source list every row is marked, and buildProduct then refuses the
    // save if that recipe section is visible and switched on.
    QSet<QString> ids;
    for (const RecipeSource& s : sources) ids.insert(s.id);
    for (RecipeDraft& r : rows) r.unavailable = !ids.contains(r.sourceId);
}

QList<RecipeLine> recipeLines(const QList<RecipeDraft>& rows) {
    QList<RecipeLine> out;
    for (const RecipeDraft& r : rows) {
        const double qty = numberOr(r.quantity, 0);
        // Written as !(qty > 0) so that a NaN is dropped along with zero and negative values.
        // Unreadable text counts as 0 and is dropped too.
        if (r.sourceId.isEmpty() || !(qty > 0)) continue;
        out.append({r.sourceId, qty, r.variantName.trimmed()});
    }
    return out;
}

QStringList coffeeTargetOptions(const QList<VariantDraft>& drafts, const QString& current) {
    // The empty first entry stands for the base product. The current target is added even if no
    // draft has that name, so it stays selectable: drafts "Small", " Small " and "Large" with
    // current "Medium" give "", "Small", "Large", "Medium".
    QStringList out{QString()};
    for (const VariantDraft& d : drafts) {
        const QString n = d.name.trimmed();
        if (!n.isEmpty() && !out.contains(n)) out << n;
    }
    const QString c = current.trimmed();
    if (!c.isEmpty() && !out.contains(c)) out << c;
    return out;
}

QString variantTargetLabel(const QList<VariantDraft>& drafts, const QString& target) {
    const QString t = target.trimmed();
    if (t.isEmpty()) return QStringLiteral("Base Product");
    // The first draft with this name decides the group, as in "Size: Large". A target that no
    // draft matches is shown by its bare name.
    for (const VariantDraft& d : drafts) {
        if (d.name.trimmed() != t) continue;
        const QString g = d.group.trimmed();
        return g.isEmpty() ? t : g + QStringLiteral(": ") + t;
    }
    return t;
}

// ---- branches ---------------------------------------------------------------------

QString branchLabel(const QVariantMap& branch) {
    // Name and code each try several keys in turn, and the first non-blank text wins. A branch
    // that has just branch_code "B1" reads "Branch (B1)".
    auto text = [&](const char* key) { return cleanText(branch.value(QLatin1String(key))).trimmed(); };
    QString name = text("name");
    if (name.isEmpty()) name = text("branch_name");
    if (name.isEmpty()) name = text("code");
    if (name.isEmpty()) name = QStringLiteral("Branch");
    QString code = text("code");
    if (code.isEmpty()) code = text("branch_code");
    return code.isEmpty() ? name : name + QStringLiteral(" (") + code + QStringLiteral(")");
}

// Makes one row for each branch that has an id, in the order given. Assigned branches are ticked
// with their own quantity; without assignments the typed stock has to be placed in a row.
QList<BranchRow> branchRowsFrom(const QList<QVariantMap>& branches, const QList<QVariantMap>& assignments,
                                const QString& stockText, const QString& currentBranchId) {
    QHash<QString, double> byBranch;
    // insert replaces an earlier value, so if a branch is assigned twice the later quantity
    // counts.
    for (const QVariantMap& a : assignments)
        byBranch.insert(cleanText(a.value(QStringLiteral("branch_id"))),
                        decimalOr(a.value(QStringLiteral("quantity")), 0));
    // Without assignments every branch is ticked, but a single row receives the stock so that the
    // total is not multiplied. Stock "12" with branches A and B and current branch B gives A 0 and
    // B 12.
    const bool none = assignments.isEmpty();
    bool currentListed = false;
    for (const QVariantMap& b : branches)
        currentListed = currentListed || (!currentBranchId.isEmpty() && cleanText(b.value(QStringLiteral("id"))) == currentBranchId);
    QList<BranchRow> out;
    for (qsizetype i = 0; i < branches.size(); ++i) {
        const QVariantMap& b = branches.at(i);
        const QString id = cleanText(b.value(QStringLiteral("id")));
        if (id.isEmpty()) continue;
        BranchRow row;
        row.id = id;
        row.label = branchLabel(b);
        row.selected = none || byBranch.contains(id);
        double qty = byBranch.value(id, 0);
        // If the current branch is not in the list, the stock goes to the first row made; out is
        // still empty only until that row is appended.
        if (none && (currentListed ? id == currentBranchId : out.isEmpty())) qty = numberOr(stockText, 0);
        row.quantity = Product::numberText(qty);
        out.append(row);
    }
    return out;
}

// The current branch wins even when it is not ticked, then the first ticked row, then the first
// row. An empty list gives -1, for which branchStockHint returns an empty text.
int currentStockRow(const QList<BranchRow>& rows, const QString& currentBranchId) {
    int firstSelected = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (!currentBranchId.isEmpty() && rows.at(i).id == currentBranchId) return i;
        if (firstSelected < 0 && rows.at(i).selected) firstSelected = i;
    }
    if (firstSelected >= 0) return firstSelected;
    return rows.isEmpty() ? -1 : 0;
}

QString branchStockHint(const QList<BranchRow>& rows, int currentRow) {
    if (currentRow < 0 || currentRow >= rows.size()) return {};
    const BranchRow& row = rows.at(currentRow);
    if (!row.selected)
        return QStringLiteral("The total of the branch rows below. Tick %1 under Branch Availability to stock it here.")
            .arg(row.label);
    return QStringLiteral("The total of the branch rows below. This branch's stock is set in the %1 row under "
                          "Branch Availability.")
        .arg(row.label);
}

// Collects the ticked rows and adds up their quantities; a blank quantity counts as 0. The result
// holds either a problem or the assignments with their total, so callers check the problem first.
BranchPayload branchPayload(const QList<BranchRow>& rows) {
    BranchPayload out;
    for (const BranchRow& row : rows) {
        if (!row.selected || row.id.isEmpty()) continue;
        const QString text = row.quantity.trimmed();
        const auto qty = parseOptionalNumber(text);
        if (!qty) {
            out.problem = QStringLiteral("Enter a stock of 0 or more for %1.").arg(row.label);
            // Rows before the bad one were already collected; clearing them keeps a partial list
            // from being used.
            out.assignments.clear();
            out.total = 0;
            return out;
        }
        out.assignments.append({{QStringLiteral("branch_id"), row.id}, {QStringLiteral("quantity"), *qty}});
        out.total += *qty;
    }
    return out;
}

// ---- image -------------------------------------------------------------------------

QString imageProblem(const QString& path, qint64 size) {
    // A file of exactly kMaxImageBytes passes. The type is judged by the file extension, ignoring
    // case, and the content is not opened.
    if (size > kMaxImageBytes) return QStringLiteral("Image is too large. Maximum is 8MB.");
    const QString lower = path.toLower();
    for (const char* ext : {".jpg", ".jpeg", ".png", ".webp"})
        if (lower.endsWith(QLatin1String(ext))) return {};
    return QStringLiteral("Use JPG, PNG, or WEBP images only.");
}

// ---- saving ------------------------------------------------------------------------

std::optional<double> parseRequiredNumber(const QString& text) { return readTypedNumber(text); }

// Blank means 0 and an empty optional means unreadable text, so callers must test the optional and
// not its value.
std::optional<double> parseOptionalNumber(const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    return readTypedNumber(text);
}

int clampWarrantyDays(double days) {
    // NaN would pass both range tests below, since its comparisons are false, and converting it to
    // int is undefined.
    if (!std::isfinite(days)) return 0;
    const double rounded = std::round(days);  // halves away from zero
    if (rounded < 0) return 0;
    // The limit is applied while the value is still a double, because converting one beyond the
    // int range is undefined. 2.5 days become 3.
    if (rounded > kMaxWarrantyDays) return kMaxWarrantyDays;
    return static_cast<int>(rounded);
}

// Id and name come from the same record, so they cannot disagree. An empty or unknown id gives an
// empty pair.
template <typename T>
static ChoiceRecord resolveRecord(const QList<T>& records, const QString& chosenId) {
    if (chosenId.isEmpty()) return {};
    for (const T& r : records)
        if (r.id == chosenId) return {r.id, r.name};
    return {};
}

ChoiceRecord resolveCategory(const QList<Category>& categories, const QString& chosenId) {
    return resolveRecord(categories, chosenId);
}
ChoiceRecord resolveBrand(const QList<Brand>& brands, const QString& chosenId) {
    return resolveRecord(brands, chosenId);
}

// The id is tried first and the exact name second, so a product whose id is missing or no longer
// listed can still find its record by name. A blank name is not searched for.
template <typename T>
static QString idFor(const QList<T>& records, const QString& id, const QString& name) {
    if (!id.isEmpty())
        for (const T& r : records)
            if (r.id == id) return r.id;
    if (!name.trimmed().isEmpty())
        for (const T& r : records)
            if (r.name == name) return r.id;
    return {};
}

QString categoryIdFor(const QList<Category>& categories, const Product& p) {
    return idFor(categories, p.categoryId, p.categoryName);
}
QString brandIdFor(const QList<Brand>& brands, const Product& p) { return idFor(brands, p.brandId, p.brandName); }

// Runs the checks first and fills the product after the last one, so a refused result carries a
// message and no product. The first problem found ends the work. newId is used unless the edited
// product has an id of its own.
BuildResult buildProduct(const FormInput& in, const QList<Category>& categories, const QList<Brand>& brands,
                         const QString& newId) {
    BuildResult out;
    auto refuse = [&](const QString& message) {
        out.message = message;
        return out;
    };
    const QString numbersMessage = QStringLiteral("Please enter valid numbers for price, stock, and warranty fields.");
    // Cost and selling price go through the required parser; the other numbers may be blank and
    // then count as 0.
    const auto cost = parseRequiredNumber(in.costPrice);
    const auto selling = parseRequiredNumber(in.sellingPrice);
    const auto wholesale = parseOptionalNumber(in.wholesalePrice);
    const auto wholesaleMin = parseOptionalNumber(in.wholesaleMinQty);
    const auto stock = parseOptionalNumber(in.stock);
    const auto lowStock = parseOptionalNumber(in.lowStock);
    if (!cost || !selling || !wholesale || !wholesaleMin || !stock || !lowStock) return refuse(numbersMessage);
    // These texts are checked whatever the coffee and serial switches say; their values are set to
    // 0 further down when the switch is off.
    const auto grams = parseOptionalNumber(in.coffeeGrams);
    const auto milk = parseOptionalNumber(in.milkMl);
    const auto cups = parseOptionalNumber(in.cups);
    const auto warranty = parseOptionalNumber(in.warrantyDays);
    if (!grams || !milk || !cups || !warranty) return refuse(numbersMessage);

    const ChoiceRecord category = resolveCategory(categories, in.categoryId);
    const ChoiceRecord brand = resolveBrand(brands, in.brandId);

    for (const VariantDraft& d : in.variants) {
        // The name of a component option is exempt from this test, but its group is checked like
        // any other.
        if (const QString p = variantNameProblem(d.name, QStringLiteral("Variant name"));
            !p.isEmpty() && !d.isComponentOption())
            return refuse(p);
        if (const QString p = variantNameProblem(d.group, QStringLiteral("Variant group")); !p.isEmpty())
            return refuse(p);
    }
    const VariantConfig variants = variantConfigFromDrafts(in.variants, in.trackVariantQuantity);
    if (in.hasVariants && variants.options.isEmpty())
        return refuse(QStringLiteral("Add at least one complete variant with name and price before saving."));

    // A loaded recipe row whose ingredient or supply is no longer active would
    // deduct the wrong stock if it were saved under another entry.
    if (in.coffeeVisible && in.isCoffeeItem)
        for (const RecipeDraft& r : in.coffeeRecipe)
            if (r.unavailable) return refuse(QStringLiteral("Choose an active ingredient for every recipe row."));
    // Rows count only while the section is both visible and switched on, so a leftover row in a
    // hidden section does not block the save.
    if (in.laundryVisible && in.isLaundryItem)
        for (const RecipeDraft& r : in.laundryRecipe)
            if (r.unavailable) return refuse(QStringLiteral("Choose an active supply for every laundry recipe row."));

    // With branch management the typed stock gives way to the sum of the ticked rows: stock "20"
    // with ticked rows of 5 and 7 saves 12.
    double stockQty = *stock;
    if (in.branchManagement) {
        const BranchPayload payload = branchPayload(in.branches);
        if (!payload.problem.isEmpty()) return refuse(payload.problem);
        if (payload.assignments.isEmpty())
            return refuse(QStringLiteral("Select at least one branch for this product."));
        out.branchAssignments = payload.assignments;
        stockQty = payload.total;
    }

    const Product* edited = in.edited ? &*in.edited : nullptr;
    // Built from a default Product, not from a copy of the edited one, so a new field must be set
    // below or it falls back to its default on every edit.
    Product p;
    p.id = edited && !edited->id.isEmpty() ? edited->id : newId;
    p.name = in.name.trimmed();
    p.barcode = in.barcode.trimmed();
    // The SKU is carried over from the edited product and starts empty for a new one.
    p.sku = edited ? edited->sku : QString();
    p.categoryId = category.id;
    p.categoryName = category.name;
    p.brandId = brand.id;
    p.brandName = brand.name;
    p.unit = in.unit;
    p.costPrice = *cost;
    p.sellingPrice = *selling;
    p.wholesalePrice = *wholesale;
    p.wholesaleMinQty = *wholesaleMin;
    p.stockQty = stockQty;
    p.lowStockLevel = *lowStock;
    p.imagePath = in.imagePath.trimmed();
    p.isWeightedItem = in.isWeightedItem;
    p.requiresQuantityInput = in.requiresQuantityInput;
    p.hasVariants = in.hasVariants && !variants.options.isEmpty();
    p.variantOptions = variants.options;
    p.variantPrices = variants.prices;
    p.variantStocks = variants.stocks;
    p.variantGroups = variants.groups;
    p.variantSelectionModes = variants.selectionModes;
    p.variantRequiredGroups = variants.requiredGroups;
    p.variantImagePaths = variants.imagePaths;
    p.variantComponentProductIds = variants.componentProductIds;
    p.variantComponentQuantities = variants.componentQuantities;
    p.trackVariantQuantity = in.trackVariantQuantity;
    p.trackStockQuantity = in.trackStockQuantity;
    p.trackExpiryDate = in.trackExpiryDate;
    p.isCoffeeItem = in.isCoffeeItem;
    p.coffeeGramsPerUnit = in.isCoffeeItem ? *grams : 0;
    p.milkMlPerUnit = in.isCoffeeItem ? *milk : 0;
    p.cupsPerUnit = in.isCoffeeItem ? *cups : 0;
    p.isLaundryItem = in.isLaundryItem;
    p.isSerializedItem = in.isSerializedItem;
    // The serial and warranty details apply to serialized items; switching that off resets them,
    // even if the form still holds texts.
    p.serialNumberRequired = in.isSerializedItem && in.serialNumberRequired;
    p.defaultWarrantyDays = in.isSerializedItem ? clampWarrantyDays(*warranty) : 0;
    p.warrantyType = in.isSerializedItem ? in.warrantyType.trimmed() : QString();
    p.modelNumber = in.isSerializedItem ? in.modelNumber.trimmed() : QString();
    p.isActive = true;
    // The form has no controls for bundles: an edited combo keeps its type and lines.
    if (edited && edited->isCombo()) {
        p.productType = edited->productType;
        p.comboComponents = edited->comboComponents;
    } else {
        p.productType = QStringLiteral("simple");
    }
    p.taxType = in.taxType.isEmpty() ? QStringLiteral("vatable") : in.taxType;
    out.product = p;
    return out;
}

// ---- leaving -------------------------------------------------------------------------

namespace {

// Outer spaces do not count as an edit, but the comparison is of text and not of value, so "5" and
// "5.0" differ.
bool sameText(const QString& a, const QString& b) { return a.trimmed() == b.trimmed(); }

// Rows are compared by position, so reordering counts as a change. Typed texts ignore outer
// spaces, while picked values must match exactly.
bool sameVariants(const QList<VariantDraft>& a, const QList<VariantDraft>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const VariantDraft &x = a.at(i), &y = b.at(i);
        if (!sameText(x.name, y.name) || !sameText(x.price, y.price) || !sameText(x.stock, y.stock) ||
            !sameText(x.group, y.group) || x.imagePath != y.imagePath || x.isRequired != y.isRequired ||
            x.selectionMode != y.selectionMode || x.componentProductId != y.componentProductId)
            return false;
    }
    return true;
}

// The unavailable flag is left out because markUnavailable derives it from the source list; a
// change there is not an edit.
bool sameRecipe(const QList<RecipeDraft>& a, const QList<RecipeDraft>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).sourceId != b.at(i).sourceId || !sameText(a.at(i).quantity, b.at(i).quantity) ||
            a.at(i).variantName != b.at(i).variantName)
            return false;
    return true;
}

bool sameBranches(const QList<BranchRow>& a, const QList<BranchRow>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).id != b.at(i).id || a.at(i).selected != b.at(i).selected ||
            !sameText(a.at(i).quantity, b.at(i).quantity))
            return false;
    return true;
}

}  // namespace

// Compares the form as opened with the form now and names each part that differs, in the order of
// the calls below; an empty list means nothing was edited. A new input needs a line here to be
// noticed. The section visibility and branch management switches are not compared.
QStringList editedParts(const FormInput& opened, const FormInput& now) {
    QStringList parts;
    // Takes a pointer to a member, so one helper reads the same field from both forms; flag does
    // the same for switches.
    auto text = [&](const char* name, const QString FormInput::*field) {
        if (!sameText(opened.*field, now.*field)) parts << QString::fromLatin1(name);
    };
    auto flag = [&](const char* name, const bool FormInput::*field) {
        if (opened.*field != now.*field) parts << QString::fromLatin1(name);
    };
    text("name", &FormInput::name);
    text("barcode", &FormInput::barcode);
    text("unit", &FormInput::unit);
    text("categoryId", &FormInput::categoryId);
    text("brandId", &FormInput::brandId);
    text("taxType", &FormInput::taxType);
    text("costPrice", &FormInput::costPrice);
    text("sellingPrice", &FormInput::sellingPrice);
    text("wholesalePrice", &FormInput::wholesalePrice);
    text("wholesaleMinQty", &FormInput::wholesaleMinQty);
    text("stock", &FormInput::stock);
    text("lowStock", &FormInput::lowStock);
    if (!sameBranches(opened.branches, now.branches)) parts << QStringLiteral("branches");
    flag("isWeightedItem", &FormInput::isWeightedItem);
    flag("requiresQuantityInput", &FormInput::requiresQuantityInput);
    flag("trackStockQuantity", &FormInput::trackStockQuantity);
    flag("hasVariants", &FormInput::hasVariants);
    flag("trackExpiryDate", &FormInput::trackExpiryDate);
    flag("trackVariantQuantity", &FormInput::trackVariantQuantity);
    if (!sameVariants(opened.variants, now.variants)) parts << QStringLiteral("variants");
    flag("isCoffeeItem", &FormInput::isCoffeeItem);
    text("coffeeGrams", &FormInput::coffeeGrams);
    text("milkMl", &FormInput::milkMl);
    text("cups", &FormInput::cups);
    if (!sameRecipe(opened.coffeeRecipe, now.coffeeRecipe)) parts << QStringLiteral("coffeeRecipe");
    flag("isLaundryItem", &FormInput::isLaundryItem);
    if (!sameRecipe(opened.laundryRecipe, now.laundryRecipe)) parts << QStringLiteral("laundryRecipe");
    flag("isSerializedItem", &FormInput::isSerializedItem);
    flag("serialNumberRequired", &FormInput::serialNumberRequired);
    text("modelNumber", &FormInput::modelNumber);
    text("warrantyDays", &FormInput::warrantyDays);
    text("warrantyType", &FormInput::warrantyType);
    text("imagePath", &FormInput::imagePath);
    return parts;
}

}  // namespace qpos::product_form
