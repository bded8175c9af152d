#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "models/coffee_ingredient.h"
#include "models/coffee_usage_report.h"
#include "models/product.h"

namespace qpos::coffee_screen {

// ---------------------------------------------------------------- recipe builder

// "Add coffee products and ingredients before building recipes."
extern const QString kBuilderUnavailable;

// One editable row of the recipe builder. `unit` is an entry of
// CoffeeUnitConverter::unitChoices() or a unit kept from a stored row;
// `customUnit` is used while `unit` is "custom".
struct RecipeRow {
    QString id{};  // the stored row's id; '' for a row added in the sheet
    QString ingredientId{};
    QString quantityText{};
    QString unit{};
    QString customUnit{};
    QString variantName{};
    QString notes{};

    // The trimmed custom text when `unit` is "custom" and that text is not
    // blank; otherwise `unit` (then "custom" itself while the text is blank).
    QString effectiveUnit() const;
    bool operator==(const RecipeRow&) const = default;
};

// The active coffee items of the catalogue's list, in its order.
QList<Product> coffeeProducts(const QList<Product>& catalogue);
// The product with the id, else the first; null when there are none.
const Product* shownProduct(const QList<Product>& products, const QString& id);

// The row's ingredient: the one with its id, else the first; null when there are none.
const CoffeeIngredient* rowIngredient(const RecipeRow& row, const QList<CoffeeIngredient>& ingredients);
// The typed quantity; 0 when it does not read as a number.
double rowQuantity(const RecipeRow& row);
// The unit the row is costed and saved in: the effective unit, else the
// ingredient's costing unit.
QString rowUnit(const RecipeRow& row, const CoffeeIngredient* ingredient);
double rowCost(const RecipeRow& row, const QList<CoffeeIngredient>& ingredients);

// The four chips over the rows: "Cost", "Selling", "Profit" (currency) and
// "Margin" (one decimal and "%"; 0 for a price not above 0).
struct CostSummary {
    double cost = 0;
    double selling = 0;
    double profit = 0;
    double margin = 0;
    QString costText, sellingText, profitText, marginText;
};
CostSummary costSummary(const QList<RecipeRow>& rows, const QList<CoffeeIngredient>& ingredients,
                        const Product* product);

// The variant targets of a product: '' (the base product), then its option
// names trimmed without blanks and repeats, then `current` trimmed when not
// blank and not yet listed.
QStringList recipeTargetOptions(const Product& product, const QString& current = {});
// "Base Product" for '', else the option's variant group, ": " and the option.
QString targetLabel(const Product& product, const QString& option);

// The unit drop-down's entry for a unit: the unit when it is a choice, else "custom".
QString unitChoiceFor(const QString& unit);
// A new row: the first ingredient, "1", its costing unit, the given target.
RecipeRow defaultRow(const QList<CoffeeIngredient>& ingredients, const QString& variantName = {});
// The sheet's rows for a stored recipe; one default row when it is empty.
QList<RecipeRow> rowsFromRecipe(const QList<CoffeeRecipeItem>& recipe, const QList<CoffeeIngredient>& ingredients);
// The items "Save Recipe" hands to the view model, in row order.
QList<CoffeeRecipeItem> itemsToSave(const QList<RecipeRow>& rows, const QList<CoffeeIngredient>& ingredients,
                                    const Product& product);

// ---------------------------------------------------------------- screen

// The screen's low rule: tracked and at or below its alert level.
bool isLow(const CoffeeIngredient& ingredient);
int lowCount(const QList<CoffeeIngredient>& ingredients);

struct MetricTile {
    const char* icon = nullptr;
    QString label, value, caption;
    bool operator==(const MetricTile& o) const {
        return QString::fromLatin1(icon) == QString::fromLatin1(o.icon) && label == o.label && value == o.value &&
               caption == o.caption;
    }
};
// "Sales", "Orders", then one tile per ingredient (what the day used, its
// stock), or the "Ingredients" placeholder when there are none.
QList<MetricTile> metricTiles(const CoffeeUsageReport& report, const QList<CoffeeIngredient>& ingredients);
// 900 or wider: the tile count (1 to 5); from 560: 2; narrower: 1.
int metricColumns(int width, int tileCount);

enum class Accent { amber, green, sky, slate };
struct AlertTile {
    const char* icon = nullptr;
    QString title, message;
    Accent accent = Accent::slate;
};
// Low stock, recipes, drinks.
QList<AlertTile> alertTiles(const CoffeeUsageReport& report, const QList<CoffeeProductCosting>& costings);
// 960 or wider: 3; from 620: 2; narrower: 1.
int alertColumns(int width);

// The ingredient list's form by the width the section offers: a table from
// 760, list rows with three icon buttons from 560, list rows with the
// "Ingredient actions" menu below that.
enum class ListForm { table, iconRows, menuRows };
ListForm ingredientListForm(int width);

// The date picker's range: 1 January 2020 to a year after now.
QDate firstPickableDate();
QDate lastPickableDate(const QDateTime& now);

// ---------------------------------------------------------------- ingredient dialogs

extern const QStringList kCategories;    // "coffee" … "other"
extern const QString kDefaultStockNote;  // "Coffee stock update"

// The working values of the add / edit ingredient dialog.
struct IngredientDraft {
    bool editing = false;
    CoffeeIngredient original{};
    QString name{};
    QString category = QStringLiteral("coffee");
    QString stockUnitChoice = QStringLiteral("grams");
    QString customUnit{};
    QString purchaseQuantityText = QStringLiteral("1");
    QString purchaseUnit = QStringLiteral("kg");
    QString purchaseCostText = QStringLiteral("0");
    QString stockText = QStringLiteral("0");
    QString lowStockText = QStringLiteral("0");
    QString notes{};
    bool trackStock = true;

    // The trimmed custom text when the stock unit is "custom" and that text
    // is not blank; otherwise the stock unit choice.
    QString displayUnit() const;
    // Sets the stock unit; any choice but "custom" becomes the purchase unit too.
    void chooseStockUnit(const QString& unit);
    // What the purchase unit drop-down shows: the unit, or "custom" when it is not a choice.
    QString purchaseUnitChoice() const;
    QString title() const;       // "Edit Ingredient" / "Add Ingredient"
    QString stockLabel() const;  // "Current Stock (u)" / "Starting Stock (u)"
    QString lowStockLabel() const;
    QString hint() const;
    QString saveLabel() const;  // "Save Changes" / "Save"
};
IngredientDraft ingredientDraft(const CoffeeIngredient* editing);

// The messages under the fields; empty where the field is fine.
struct IngredientErrors {
    QString name, customUnit, purchaseQuantity, purchaseCost, stock, lowStock;
    bool any() const;
};
struct IngredientSave {
    std::optional<CoffeeIngredient> ingredient;  // none: the dialog stays open
    IngredientErrors errors;
};
// Checks the draft and builds the record to save. A blank number field
// counts as 0; text that does not read as a number, or a negative one, is
// refused under its field. With tracking off the stock and alert level are 0.
IngredientSave buildIngredient(const IngredientDraft& draft, const QString& nowText);

// With exactly one branch the editor asks nothing, so the stock and alert
// level typed in the dialog become that branch's (while tracking is on).
QList<QVariantMap> carryTypedStock(QList<QVariantMap> assignments, const CoffeeIngredient& typed);

struct StockAction {
    QString label, code;
};
const QList<StockAction>& stockActions();  // "Stock In", "Stock Out", "Set Final Stock"
// "Final stock (u)" for "adjustment", else "Quantity (u)".
QString stockQuantityLabel(const QString& code, const QString& unit);
struct StockUpdate {
    QString code;
    double quantity = 0;
    QString note;
};
struct StockUpdateCheck {
    std::optional<StockUpdate> update;  // none: Save does nothing
    QString message;                    // why
};
// A blank quantity counts as 0; unreadable or negative text is refused with
// its reason; a blank note becomes "Coffee stock update".
StockUpdateCheck readStockUpdate(const QString& code, const QString& quantityText, const QString& note);

QString deleteQuestion(const CoffeeIngredient& ingredient);

// ---------------------------------------------------------------- report views

// The badge of a costing row: the margin limited to 0..99 and rounded
// (halves away from zero); 0 when not finite.
int marginBadge(double marginPercent);
QString marginText(double marginPercent);  // one decimal and "%"
QString costingSubtitle(const CoffeeProductCosting& costing);

// One row of a usage section.
struct UsageRow {
    QString title, subtitle, figure;
    bool operator==(const UsageRow&) const = default;
};
UsageRow lowStockRow(const CoffeeIngredientStock& s);
UsageRow ingredientUsageRow(const CoffeeIngredientUsage& u);
UsageRow menuUsageRow(const CoffeeUsageItem& i);
UsageRow dailyRow(const CoffeeDailyUsage& d);
UsageRow recipeDetailRow(const CoffeeRecipeItem& item);

}  // namespace qpos::coffee_screen
