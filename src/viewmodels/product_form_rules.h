#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "models/brand.h"
#include "models/category.h"
#include "models/ordered_map.h"
#include "models/product.h"
#include "models/product_variant.h"

namespace qpos::product_form {

// The rules of the product form, free of widgets so they can be tested as
// tables: the variant rows and their conversion, the component picker's
// candidates, the recipe rows, the branch assignment list, the image check
// and the building of the product to save.

inline constexpr qint64 kMaxImageBytes = 8388608;  // 8 MiB
inline constexpr int kMaxWarrantyDays = 3650;

// ---- variants -----------------------------------------------------------------

using qpos::VariantConfig;
using qpos::variantConfigFromDrafts;
using qpos::VariantDraft;

inline bool isMultipleChoice(const VariantDraft& d) {
    return d.selectionMode == variant_mode::kMultiple || d.selectionMode == variant_mode::kProductComponentMultiple;
}

// One of the four mode texts, else "single".
QString normalizedMode(const QString& mode);
// The mode of the two drop-downs of a row.
QString modeFor(bool component, bool multiple);
// The message for a variant or group name that cannot be stored ("|", "::"
// or ","), empty when the text is storable.
QString variantNameProblem(const QString& text, const QString& what);

// The products the component picker offers for row `rowIndex`.
QList<Product> componentCandidates(const QList<Product>& all, const QList<VariantDraft>& drafts, int rowIndex,
                                   const QString& editedProductId, const QString& search);
// "SKU x  |  Barcode y  |  Stock 1.00  |  Price 2.00" (with the category first when asked).
QString productDetailLine(const Product& product, bool withCategory);

// ---- recipes --------------------------------------------------------------------

struct RecipeSource {
    QString id{};
    QString name{};
    QString unit{};
};

struct RecipeDraft {
    QString sourceId{};  // ingredient or supply id
    QString quantity{};
    QString variantName{};
    // The loaded id is no longer among the active entries: the row must be
    // chosen again before the form saves.
    bool unavailable = false;
};

struct RecipeLine {
    QString sourceId{};
    double quantity = 0;
    QString variantName{};
};

// Flags the rows whose id is not among the sources; keeps their ids.
void markUnavailable(QList<RecipeDraft>& rows, const QList<RecipeSource>& sources);
// The rows with an id and a positive quantity, variant names trimmed.
QList<RecipeLine> recipeLines(const QList<RecipeDraft>& rows);
// The coffee targets: the base product (empty), the variant row names, then
// the current target when not listed yet.
QStringList coffeeTargetOptions(const QList<VariantDraft>& drafts, const QString& current);
// "Base Product", "Group: Option" or the plain option.
QString variantTargetLabel(const QList<VariantDraft>& drafts, const QString& target);

// ---- branches ---------------------------------------------------------------------

struct BranchRow {
    QString id{};
    QString label{};  // "Name (CODE)"
    bool selected = false;
    QString quantity = QStringLiteral("0");
};

QString branchLabel(const QVariantMap& branch);
// The branch rows of the form from the active branches and the product's
// stored assignments; a product without assignments selects every branch and
// gives the Stock field's number to this terminal's branch (the one its sales
// deduct from), or to the first branch when this terminal's is not among them.
QList<BranchRow> branchRowsFrom(const QList<QVariantMap>& branches, const QList<QVariantMap>& assignments,
                                const QString& stockText, const QString& currentBranchId = {});
// The row whose Stock field holds this terminal's stock: this terminal's
// branch, else the first selected row, else the first row; -1 without rows.
int currentStockRow(const QList<BranchRow>& rows, const QString& currentBranchId);
// The line beside the read-only total that says where the stock is typed.
QString branchStockHint(const QList<BranchRow>& rows, int currentRow);

struct BranchPayload {
    QList<QVariantMap> assignments{};
    double total = 0;
    QString problem{};  // a refusal for the user; nothing is sent when set
};
// The selected branches with their quantities. A quantity that is not a plain
// non-negative number (grouping commas, letters, a minus) is refused.
BranchPayload branchPayload(const QList<BranchRow>& rows);

// ---- image -------------------------------------------------------------------------

// The refusal of a picked file, empty when accepted.
QString imageProblem(const QString& path, qint64 size);

// ---- saving ------------------------------------------------------------------------

// The one reader of typed numbers (utils/typed_number.h: "1,250.50" reads,
// "1,5", "-2" and "abc" do not); a blank field gives none (required) or 0
// (optional).
std::optional<double> parseRequiredNumber(const QString& text);
std::optional<double> parseOptionalNumber(const QString& text);
// Rounded half away from zero, limited to 0..3650; a non-finite value gives 0.
int clampWarrantyDays(double days);

struct ChoiceRecord {
    QString id{};
    QString name{};
};
// The record chosen by id (empty id: none); a stale id also gives none.
ChoiceRecord resolveCategory(const QList<Category>& categories, const QString& chosenId);
ChoiceRecord resolveBrand(const QList<Brand>& brands, const QString& chosenId);
// The id of the record whose name is the product's stored name, empty when none.
QString categoryIdFor(const QList<Category>& categories, const Product& product);
QString brandIdFor(const QList<Brand>& brands, const Product& product);

// What the screen's fields, switches and rows hold when Save is pressed.
struct FormInput {
    std::optional<Product> edited{};
    QString name, barcode, unit;
    QString costPrice, sellingPrice, wholesalePrice, wholesaleMinQty, stock, lowStock;
    QString coffeeGrams, milkMl, cups;
    QString warrantyDays, warrantyType, modelNumber;
    QString imagePath;
    QString categoryId, brandId;
    QString taxType = QStringLiteral("vatable");
    bool isWeightedItem = false, requiresQuantityInput = false, hasVariants = false;
    bool trackVariantQuantity = true, trackStockQuantity = true, trackExpiryDate = false;
    bool isCoffeeItem = false, isLaundryItem = false, isSerializedItem = false, serialNumberRequired = false;
    QList<VariantDraft> variants{};
    bool branchManagement = false;
    QList<BranchRow> branches{};
    bool coffeeVisible = false, laundryVisible = false;
    QList<RecipeDraft> coffeeRecipe{}, laundryRecipe{};
};

// ---- leaving -------------------------------------------------------------------------

// The parts of the form whose values differ between the form as opened and
// now, by name ("name", "sellingPrice", "variants", ...), in the form's order;
// empty when leaving loses nothing. Texts that differ only in the spaces
// around them count as unchanged (the save trims them); flags the screen
// derives (which sections show) are not edits.
QStringList editedParts(const FormInput& opened, const FormInput& now);

struct BuildResult {
    std::optional<Product> product{};  // none: refused with `message`
    QString message{};
    QList<QVariantMap> branchAssignments{};
};

// Steps after the field checks: numbers, category and brand, variants,
// recipes, branches and stock. The id is the edited product's, else `newId`.
BuildResult buildProduct(const FormInput& input, const QList<Category>& categories, const QList<Brand>& brands,
                         const QString& newId);

}  // namespace qpos::product_form
