/*
 * Turns coffee ingredients, recipes and usage reports into the tiles, rows and labels a screen
 * shows, and typed dialog text back into records to save. The functions keep no state between
 * calls; each works from its arguments and the constants below. Recipe rows go from
 * rowsFromRecipe, through editing, to itemsToSave, and the row helpers for unit, quantity and cost
 * serve both the live summary and the saved items, so the two agree. Ingredient edits go from
 * ingredientDraft to buildIngredient, which hands back either a record or messages for the fields.
 * Functions that return a pointer point into the caller's list.
 */
#include "viewmodels/coffee_screen_rules.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "utils/app_formatters.h"
#include "utils/coffee_unit_converter.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"

namespace qpos::coffee_screen {

const QString kBuilderUnavailable = QStringLiteral("Add coffee products and ingredients before building recipes.");
// ingredientDraft shows a stored category that is not listed here as coffee, and saving the dialog
// then writes coffee. Removing or renaming an entry therefore recategorises such ingredients when
// they are next edited.
const QStringList kCategories{QStringLiteral("coffee"), QStringLiteral("milk/dairy"), QStringLiteral("sweetener"),
                              QStringLiteral("syrup"),  QStringLiteral("water/ice"),  QStringLiteral("packaging"),
                              QStringLiteral("other")};
const QString kDefaultStockNote = QStringLiteral("Coffee stock update");

namespace {

// The drop-down entry that is not itself a unit: it says the unit's text is kept in a customUnit
// field.
const QString& customChoice() { return CoffeeUnitConverter::kCustomUnit; }

// An exact, case-sensitive match. A stored unit that differs from a choice by case or a stray
// space is handled as a custom unit.
bool isChoice(const QString& unit) { return CoffeeUnitConverter::unitChoices().contains(unit); }

// Expects a value already in percent, not a fraction: 62.5 gives 62.5%, and 0.625 would give 0.6%.
QString percentText(double value) { return QString::number(value, 'f', 1) + QLatin1Char('%'); }

// A dialog's number: blank is 0, anything else must read and not be negative.
struct ReadNumber {
    double value = 0;
    // Empty when the field was read. While it is set, value is 0 and means nothing, so check this
    // first.
    QString error;
};
// Never throws; the reason for a refusal comes back in error, with the field's name built in so
// the message can stand alone under the field. Blank text gives 0 without an error.
ReadNumber readField(const QString& text, const QString& field) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // Looks only at whether the part after the minus reads as a number. So -5 is refused as
    // negative, while a minus before unreadable text falls through to the message that asks for a
    // number.
    if (t.startsWith(QLatin1Char('-')) && readTypedNumber(QStringView(t).mid(1)))
        return {0, field + QStringLiteral(" cannot be negative.")};
    const auto v = readTypedNumber(t);
    if (!v) return {0, QStringLiteral("Enter a number for ") + field + QLatin1Char('.')};
    return {*v, {}};
}

}  // namespace

// ---------------------------------------------------------------- recipe builder

QString RecipeRow::effectiveUnit() const {
    if (unit == customChoice() && !customUnit.trimmed().isEmpty()) return customUnit.trimmed();
    return unit;
}

QList<Product> coffeeProducts(const QList<Product>& catalogue) {
    QList<Product> out;
    for (const Product& p : catalogue)
        if (p.isCoffeeItem && p.isActive) out.append(p);
    return out;
}

// The result points into products, so it is valid only while that list lives and is not changed;
// do not pass a temporary. An id that is not in the list, for example of a product since switched
// off, shows the first product instead.
const Product* shownProduct(const QList<Product>& products, const QString& id) {
    for (const Product& p : products)
        if (p.id == id) return &p;
    return products.isEmpty() ? nullptr : &products.first();
}

// As with shownProduct, the pointer belongs to the caller's list and must not outlive it.
const CoffeeIngredient* rowIngredient(const RecipeRow& row, const QList<CoffeeIngredient>& ingredients) {
    for (const CoffeeIngredient& i : ingredients)
        if (i.id == row.ingredientId) return &i;
    return ingredients.isEmpty() ? nullptr : &ingredients.first();
}

// Raises no error, so a half-typed quantity simply costs 0. itemsToSave uses the same reading,
// which keeps the saved quantity equal to the one that was costed.
double rowQuantity(const RecipeRow& row) { return readTypedNumber(row.quantityText).value_or(0); }

QString rowUnit(const RecipeRow& row, const CoffeeIngredient* ingredient) {
    const QString unit = row.effectiveUnit().trimmed();
    if (!unit.isEmpty()) return unit;
    return ingredient ? ingredient->costingUnit() : QString();
}

double rowCost(const RecipeRow& row, const QList<CoffeeIngredient>& ingredients) {
    const CoffeeIngredient* i = rowIngredient(row, ingredients);
    if (!i) return 0;
    // The order of the two units matters: the ingredient's costing unit, in which unitCost is
    // expressed, comes first and the row's unit second. Swapped, they would ask for the opposite
    // conversion.
    return CoffeeUnitConverter::costFor(i->costingUnit(), rowUnit(row, i), rowQuantity(row), i->unitCost);
}

// With rows costing 45 in total and a selling price of 120, profit is 75 and margin is 75 / 120 *
// 100 = 62.5. A null product counts as a price of 0, so profit becomes minus the cost. The texts
// are made from the unrounded numbers.
CostSummary costSummary(const QList<RecipeRow>& rows, const QList<CoffeeIngredient>& ingredients,
                        const Product* product) {
    CostSummary s;
    for (const RecipeRow& r : rows) s.cost += rowCost(r, ingredients);
    s.selling = product ? product->sellingPrice : 0;
    s.profit = s.selling - s.cost;
    // The test keeps a price of 0 from dividing by zero. A recipe that costs more than its price
    // still gets a negative margin.
    s.margin = s.selling > 0 ? s.profit / s.selling * 100 : 0;
    s.costText = AppFormatters::currency(s.cost);
    s.sellingText = AppFormatters::currency(s.selling);
    s.profitText = AppFormatters::currency(s.profit);
    s.marginText = percentText(s.margin);
    return s;
}

// For the options " Small", "Large" and "Small" with current "Iced", the result is the empty base
// entry, Small, Large, Iced. Trimming comes before the test for repeats, so names that differ only
// in outer spaces fold into one.
QStringList recipeTargetOptions(const Product& product, const QString& current) {
    QStringList out{QString()};
    for (const QString& option : product.variantOptions) {
        const QString name = option.trimmed();
        if (!name.isEmpty() && !out.contains(name)) out.append(name);
    }
    const QString kept = current.trimmed();
    // Keeps a target the product no longer offers in the list, so a row that still uses it has an
    // entry to show.
    if (!kept.isEmpty() && !out.contains(kept)) out.append(kept);
    return out;
}

QString targetLabel(const Product& product, const QString& option) {
    if (option.isEmpty()) return QStringLiteral("Base Product");
    return product.variantGroupFor(option) + QStringLiteral(": ") + option;
}

// The unit's own text is lost when the custom entry is returned, so a caller that needs it again
// must hold on to it separately, as ingredientDraft does in customUnit.
QString unitChoiceFor(const QString& unit) { return isChoice(unit) ? unit : customChoice(); }

// The id stays empty, which marks the row as not stored yet. Without ingredients the ingredient id
// and the unit stay empty too, and such a row costs 0.
RecipeRow defaultRow(const QList<CoffeeIngredient>& ingredients, const QString& variantName) {
    RecipeRow r;
    if (!ingredients.isEmpty()) {
        r.ingredientId = ingredients.first().id;
        r.unit = ingredients.first().costingUnit();
    }
    r.quantityText = QStringLiteral("1");
    r.variantName = variantName;
    return r;
}

QList<RecipeRow> rowsFromRecipe(const QList<CoffeeRecipeItem>& recipe, const QList<CoffeeIngredient>& ingredients) {
    QList<RecipeRow> rows;
    for (const CoffeeRecipeItem& item : recipe) {
        RecipeRow r;
        // Travels with the row through editing so that itemsToSave can hand the same id back.
        r.id = item.id;
        r.ingredientId = item.ingredientId;
        r.quantityText = numberText(item.quantityPerUnit);
        // The stored unit is split over two fields here: a listed unit goes into unit alone, any
        // other text into customUnit with unit set to the custom entry. effectiveUnit joins them
        // again when the row is costed or saved, so both lines must use the same test.
        r.unit = isChoice(item.unit) ? item.unit : customChoice();
        r.customUnit = isChoice(item.unit) ? QString() : item.unit;
        r.variantName = item.variantName;
        r.notes = item.notes;
        rows.append(r);
    }
    if (rows.isEmpty()) rows.append(defaultRow(ingredients));
    return rows;
}

// Makes one item for each row, without dropping or merging any. Unit, quantity and cost come from
// the helpers behind costSummary, so what is stored matches what was shown.
QList<CoffeeRecipeItem> itemsToSave(const QList<RecipeRow>& rows, const QList<CoffeeIngredient>& ingredients,
                                    const Product& product) {
    QList<CoffeeRecipeItem> out;
    for (const RecipeRow& r : rows) {
        const CoffeeIngredient* i = rowIngredient(r, ingredients);
        CoffeeRecipeItem item;
        item.id = r.id;
        item.productId = product.id;
        item.ingredientId = r.ingredientId;
        item.ingredientName = i ? i->name : QString();
        item.unit = rowUnit(r, i);
        item.quantityPerUnit = rowQuantity(r);
        item.variantName = r.variantName.trimmed();
        item.notes = r.notes.trimmed();
        item.recipeName = product.name + QStringLiteral(" recipe");
        // A snapshot at the unit costs in the given list. recipeDetailRow later shows the stored
        // figure without computing it anew.
        item.computedCost = rowCost(r, ingredients);
        // A row carries no enabled flag, so whatever comes from the sheet is saved as enabled.
        item.enabled = true;
        out.append(item);
    }
    return out;
}

// ---------------------------------------------------------------- screen

bool isLow(const CoffeeIngredient& i) { return i.trackStock && i.stockQty <= i.lowStockLevel; }

// Uses isLow, so an untracked ingredient is not counted even at stock 0. The limit is inclusive: a
// tracked ingredient with stock 0 and alert level 0 counts.
int lowCount(const QList<CoffeeIngredient>& ingredients) {
    int n = 0;
    for (const CoffeeIngredient& i : ingredients) n += isLow(i) ? 1 : 0;
    return n;
}

// Starts from the ingredient list and looks up the usage for each one, so an ingredient the report
// does not mention still gets a tile, with 0 used. A usage entry whose name matches no ingredient
// gets no tile.
QList<MetricTile> metricTiles(const CoffeeUsageReport& report, const QList<CoffeeIngredient>& ingredients) {
    QList<MetricTile> out{{"cash-multiple", QStringLiteral("Sales"), AppFormatters::currency(report.totalSales), {}},
                          {"receipt", QStringLiteral("Orders"), QString::number(report.orderCount), {}}};
    if (ingredients.isEmpty()) {
        out.append({"package-variant", QStringLiteral("Ingredients"), QStringLiteral("0"),
                    QStringLiteral("Add supplies to track usage")});
        return out;
    }
    // Each ingredient's usage by name, whatever its case; the first of a name counts.
    QHash<QString, const CoffeeIngredientUsage*> usageByName;
    usageByName.reserve(report.ingredientUsage.size());
    for (const CoffeeIngredientUsage& u : report.ingredientUsage) {
        // The lookup below folds the name in the same way; both must change together, or "Whole
        // Milk" and "whole milk" would no longer meet.
        const QString name = u.ingredientName.toCaseFolded();
        // The hash holds pointers into the report's list, which stays unchanged for the length of
        // this call.
        if (!usageByName.contains(name)) usageByName.insert(name, &u);
    }
    for (const CoffeeIngredient& i : ingredients) {
        const CoffeeIngredientUsage* used = usageByName.value(i.name.toCaseFolded(), nullptr);
        const QString unit = i.unit.toLower();
        // The icons are string literals, which live as long as the program, so a tile can hold the
        // bare pointer without owning it.
        const char* icon = unit == QLatin1String("g") ? "scale" : unit == QLatin1String("ml") ? "water" : "coffee";
        // The stock in the caption is taken from the usage entry when there is one and from the
        // ingredient otherwise. The unit shown is the ingredient's in both cases.
        out.append({icon, i.name, AppFormatters::quantity(used ? used->quantityUsed : 0) + QLatin1Char(' ') + i.unit,
                    QStringLiteral("Stock ") + AppFormatters::quantity(used ? used->stockQty : i.stockQty) +
                        QLatin1Char(' ') + i.unit});
    }
    return out;
}

// At 900 and wider, 8 tiles give 5 columns and 3 tiles give 3. The lower bound of 1 keeps a count
// of 0 from producing a grid without columns. Between 560 and 899 the tile count plays no part.
int metricColumns(int width, int tileCount) {
    if (width >= 900) return std::clamp(tileCount, 1, 5);
    if (width >= 560) return 2;
    return 1;
}

// Gives three tiles in a fixed order, each with a filled and an empty form chosen by the size of
// its list. The low count comes from the report's own list, not from isLow or lowCount.
QList<AlertTile> alertTiles(const CoffeeUsageReport& report, const QList<CoffeeProductCosting>& costings) {
    QList<AlertTile> out;
    const auto low = report.lowStockIngredients.size();
    out.append(low > 0 ? AlertTile{"alert", QString::number(low) + QStringLiteral(" low ingredient alerts"),
                                   QStringLiteral("Review low ingredients before the next rush."), Accent::amber}
                       : AlertTile{"alert", QStringLiteral("Ingredients are above alert level"),
                                   QStringLiteral("Coffee stocks are currently healthy."), Accent::green});
    out.append(costings.isEmpty()
                   ? AlertTile{"receipt", QStringLiteral("No recipes mapped yet"),
                               QStringLiteral("Map drinks to ingredients to show costing and usage."), Accent::amber}
                   : AlertTile{"receipt", QString::number(costings.size()) + QStringLiteral(" coffee recipes mapped"),
                               QStringLiteral("Recipe costing is ready for review."), Accent::sky});
    const auto sold = report.items.size();
    out.append(sold > 0
                   ? AlertTile{"food-fork-drink", QString::number(sold) + QStringLiteral(" drink types sold today"),
                               QStringLiteral("Top-selling drinks are available in Menu Usage."), Accent::green}
                   : AlertTile{"food-fork-drink", QStringLiteral("No coffee orders yet"),
                               QStringLiteral("Orders will appear after coffee products are sold."), Accent::slate});
    return out;
}

int alertColumns(int width) { return width >= 960 ? 3 : width >= 620 ? 2 : 1; }

ListForm ingredientListForm(int width) {
    if (width >= 760) return ListForm::table;
    return width >= 560 ? ListForm::iconRows : ListForm::menuRows;
}

QDate firstPickableDate() { return QDate(2020, 1, 1); }
// Adds 365 days rather than a calendar year, so when the span crosses a leap day it ends one day
// before the same calendar date.
QDate lastPickableDate(const QDateTime& now) { return now.addDays(365).date(); }

// ---------------------------------------------------------------- ingredient dialogs

QString IngredientDraft::displayUnit() const {
    if (stockUnitChoice == customChoice() && !customUnit.trimmed().isEmpty()) return customUnit.trimmed();
    return stockUnitChoice;
}

// Going from the defaults to ml sets both units to ml. Choosing the custom entry after that leaves
// the purchase unit at ml, since the custom text may not have been typed yet.
void IngredientDraft::chooseStockUnit(const QString& unit) {
    stockUnitChoice = unit;
    if (unit != customChoice()) purchaseUnit = unit;
}

QString IngredientDraft::purchaseUnitChoice() const { return unitChoiceFor(purchaseUnit); }

QString IngredientDraft::title() const {
    return editing ? QStringLiteral("Edit Ingredient") : QStringLiteral("Add Ingredient");
}

QString IngredientDraft::stockLabel() const {
    return (editing ? QStringLiteral("Current Stock (") : QStringLiteral("Starting Stock (")) + displayUnit() +
           QLatin1Char(')');
}

QString IngredientDraft::lowStockLabel() const {
    return QStringLiteral("Low Stock Alert (") + displayUnit() + QLatin1Char(')');
}

QString IngredientDraft::hint() const {
    return editing
               ? QStringLiteral("Changes apply to future stock monitoring and recipes. Existing sales history is kept.")
               : QStringLiteral("Unit cost is computed from purchase cost and converted when safe.");
}

QString IngredientDraft::saveLabel() const { return editing ? QStringLiteral("Save Changes") : QStringLiteral("Save"); }

// Null gives the defaults of the add dialog. For an edit the whole record is also kept in
// original, from which buildIngredient takes the id, the creation time and the active flag, which
// have no field in the draft.
IngredientDraft ingredientDraft(const CoffeeIngredient* editing) {
    IngredientDraft d;
    if (!editing) return d;
    const CoffeeIngredient& i = *editing;
    d.editing = true;
    d.original = i;
    d.name = i.name;
    d.category = kCategories.contains(i.category) ? i.category : QStringLiteral("coffee");
    d.stockUnitChoice = unitChoiceFor(i.unit);
    d.customUnit = isChoice(i.unit) ? QString() : i.unit;
    // These texts are parsed again by buildIngredient, so the formatter's output has to stay
    // readable for readTypedNumber, or a form nobody touched would be refused.
    d.purchaseQuantityText = AppFormatters::quantity(i.purchaseQuantity);
    // A record without a purchase unit is taken as bought in its stock unit.
    d.purchaseUnit = i.purchaseUnit.trimmed().isEmpty() ? i.unit : i.purchaseUnit;
    d.purchaseCostText = AppFormatters::quantity(i.purchaseCost);
    d.stockText = AppFormatters::quantity(i.stockQty);
    d.lowStockText = AppFormatters::quantity(i.lowStockLevel);
    d.notes = i.notes;
    d.trackStock = i.trackStock;
    return d;
}

// Decides whether buildIngredient may go on. A message field added to the struct must be added
// here as well, or a draft with that error would still be saved.
bool IngredientErrors::any() const {
    return !(name.isEmpty() && customUnit.isEmpty() && purchaseQuantity.isEmpty() && purchaseCost.isEmpty() &&
             stock.isEmpty() && lowStock.isEmpty());
}

// Gathers the messages of all fields before it gives up, so a blank name and a purchase cost of -5
// are reported together. The ingredient is set only when there is no message.
IngredientSave buildIngredient(const IngredientDraft& d, const QString& nowText) {
    IngredientSave out;
    IngredientErrors& e = out.errors;
    if (d.name.trimmed().isEmpty()) e.name = QStringLiteral("Ingredient name is required.");
    if (d.stockUnitChoice == customChoice() && d.customUnit.trimmed().isEmpty())
        e.customUnit = QStringLiteral("Custom unit is required.");
    const ReadNumber purchaseQty = readField(d.purchaseQuantityText, QStringLiteral("Purchase Qty"));
    const ReadNumber purchaseCost = readField(d.purchaseCostText, QStringLiteral("Purchase Cost"));
    e.purchaseQuantity = purchaseQty.error;
    e.purchaseCost = purchaseCost.error;
    ReadNumber stock, low;
    // Hidden while tracking is off, so they are neither read nor refused then.
    if (d.trackStock) {
        stock = readField(d.stockText, d.editing ? QStringLiteral("Current Stock") : QStringLiteral("Starting Stock"));
        low = readField(d.lowStockText, QStringLiteral("Low Stock Alert"));
        e.stock = stock.error;
        e.lowStock = low.error;
    }
    if (e.any()) return out;
    const QString unit = d.displayUnit();
    // An empty stock unit choice has no message of its own; it is stopped here, and the result has
    // neither a record nor an error.
    if (d.name.trimmed().isEmpty() || unit.trimmed().isEmpty()) return out;
    CoffeeIngredient i;
    // An empty id tells a new ingredient from an edited one, which keeps its stored id.
    i.id = d.editing ? d.original.id : QString();
    i.name = d.name.trimmed();
    i.unit = unit;
    i.stockQty = d.trackStock ? stock.value : 0;
    i.lowStockLevel = d.trackStock ? low.value : 0;
    i.category = d.category;
    i.purchaseQuantity = purchaseQty.value;
    // The custom entry is not a unit, so the typed unit takes its place: with a custom stock unit
    // of "shot", the purchase unit is stored as "shot" too.
    i.purchaseUnit = d.purchaseUnit == customChoice() ? unit : d.purchaseUnit;
    i.purchaseCost = purchaseCost.value;
    // Base unit and unit cost are cleared rather than copied from the original, because a changed
    // purchase quantity, unit or cost would make the old values wrong.
    i.baseUnit = QString();
    i.unitCost = 0;
    i.stockUnit = unit;
    i.trackStock = d.trackStock;
    i.notes = d.notes.trimmed();
    i.createdAt = d.editing ? d.original.createdAt : QString();
    i.updatedAt = nowText;
    i.isActive = d.editing ? d.original.isActive : true;
    out.ingredient = i;
    return out;
}

// Works on its own copy of the list, so the caller's list stays as it was. With no branch, several
// branches or tracking off, the copy goes back unchanged. Otherwise three keys of the one entry
// are overwritten, which also switches that branch on, and its other keys are kept.
QList<QVariantMap> carryTypedStock(QList<QVariantMap> assignments, const CoffeeIngredient& typed) {
    if (assignments.size() != 1 || !typed.trackStock) return assignments;
    QVariantMap& only = assignments.first();
    only.insert(QStringLiteral("quantity"), typed.stockQty);
    only.insert(QStringLiteral("low_stock_level"), typed.lowStockLevel);
    only.insert(QStringLiteral("is_active"), 1);
    return assignments;
}

// Built on the first call and kept, so the reference stays valid. The codes are what matters to
// other code: stockQuantityLabel compares with "adjustment", so a code renamed here must be
// renamed there.
const QList<StockAction>& stockActions() {
    static const QList<StockAction> actions{{QStringLiteral("Stock In"), QStringLiteral("stock_in")},
                                            {QStringLiteral("Stock Out"), QStringLiteral("stock_out")},
                                            {QStringLiteral("Set Final Stock"), QStringLiteral("adjustment")}};
    return actions;
}

QString stockQuantityLabel(const QString& code, const QString& unit) {
    return (code == QLatin1String("adjustment") ? QStringLiteral("Final stock (") : QStringLiteral("Quantity (")) +
           unit + QLatin1Char(')');
}

// Does not use readField because its messages differ: a negative amount is answered by pointing to
// Stock Out. The action code is passed on as given, without a check against stockActions.
StockUpdateCheck readStockUpdate(const QString& code, const QString& quantityText, const QString& note) {
    const QString t = quantityText.trimmed();
    if (t.startsWith(QLatin1Char('-')) && readTypedNumber(QStringView(t).mid(1)))
        return {std::nullopt, QStringLiteral("The quantity cannot be negative: choose Stock Out to take stock away.")};
    double quantity = 0;
    if (!t.isEmpty()) {
        const auto v = readTypedNumber(t);
        if (!v) return {std::nullopt, QStringLiteral("Enter a valid quantity.")};
        quantity = *v;
    }
    const QString n = note.trimmed();
    return {StockUpdate{code, quantity, n.isEmpty() ? kDefaultStockNote : n}, {}};
}

QString deleteQuestion(const CoffeeIngredient& ingredient) {
    return QStringLiteral("Delete ") + ingredient.name +
           QStringLiteral("? This removes it from stocks and product recipes, but keeps old usage history.");
}

// ---------------------------------------------------------------- report views

int marginBadge(double marginPercent) {
    // A NaN would pass through the clamp, and converting it to int is undefined, so this test has
    // to come first.
    if (!std::isfinite(marginPercent)) return 0;
    // Clamping before rounding keeps the badge to two digits: 99.6 gives 99, 62.5 gives 63 and -20
    // gives 0.
    return static_cast<int>(std::round(std::clamp(marginPercent, 0.0, 99.0)));
}

QString marginText(double marginPercent) { return percentText(marginPercent); }

// Profit is worked out here from price and cost, so a price of 120 and a cost of 45 show a profit
// of 75.
QString costingSubtitle(const CoffeeProductCosting& c) {
    return QString::number(c.items.size()) + QStringLiteral(" raw materials - Cost ") +
           AppFormatters::currency(c.totalCost) + QStringLiteral(" - Profit ") +
           AppFormatters::currency(c.sellingPrice - c.totalCost);
}

namespace {
QString qty(double v) { return AppFormatters::quantity(v); }
// The unit names are fixed text, so the arguments must already be in grams, millilitres and cups,
// in that order.
QString amounts(double grams, double ml, double cups) {
    return qty(grams) + QStringLiteral(" g - ") + qty(ml) + QStringLiteral(" ml - ") + qty(cups) +
           QStringLiteral(" cups");
}
}  // namespace

// This and the row builders below fill UsageRow by position: title, subtitle, figure. All three
// are strings, so reordering the members would swap texts on the screen without a compile error.
UsageRow lowStockRow(const CoffeeIngredientStock& s) {
    return {s.name, QStringLiteral("Alert at ") + qty(s.lowStockLevel) + QLatin1Char(' ') + s.unit,
            qty(s.stockQty) + QLatin1Char(' ') + s.unit};
}

// The figure on the right is what was used; what is left goes into the subtitle.
UsageRow ingredientUsageRow(const CoffeeIngredientUsage& u) {
    return {u.ingredientName, QStringLiteral("Remaining ") + qty(u.stockQty) + QLatin1Char(' ') + u.unit,
            qty(u.quantityUsed) + QLatin1Char(' ') + u.unit};
}

UsageRow menuUsageRow(const CoffeeUsageItem& i) {
    return {i.productName, qty(i.quantity) + QStringLiteral(" sold - ") + amounts(i.coffeeGrams, i.milkMl, i.cups),
            AppFormatters::currency(i.sales)};
}

UsageRow dailyRow(const CoffeeDailyUsage& d) {
    return {d.dateLabel, amounts(d.coffeeGrams, d.milkMl, d.cups), AppFormatters::currency(d.sales)};
}

// Shows the cost stored with the item, which may differ from one worked out at today's ingredient
// prices.
UsageRow recipeDetailRow(const CoffeeRecipeItem& item) {
    return {item.ingredientName, qty(item.quantityPerUnit) + QLatin1Char(' ') + item.unit,
            AppFormatters::currency(item.computedCost)};
}

}  // namespace qpos::coffee_screen
