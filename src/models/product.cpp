/*
 * Converts products between typed records and database rows or maps, and answers pricing, stock
 * and variant questions about them. Maps and positional rows are both read by one template,
 * readProduct, through small source adapters; toValues writes the row and toMap adds the keys.
 * Variant data is packed into text columns as entries split by "|" with "::" between name and
 * value, and nothing is escaped, so variantTextProblem has to be asked before names from a user
 * are stored. Column order is shared by the Column enum, columns() and toValues, which must change
 * together. Combo components and component stock have no column and must be filled in by the
 * caller after reading.
 */
#include "models/product.h"

#include <QMetaType>
#include <cmath>
#include <limits>

#include "utils/app_error.h"
#include "utils/lenient.h"
#include "utils/number_text.h"

namespace qpos {

namespace {

// These separators are part of the stored format: changing one makes existing rows unreadable to
// the parsers below.
const QString kEntrySeparator = QStringLiteral("|");
const QString kValueSeparator = QStringLiteral("::");
// The group of options that have no group of their own, and the key under which that group's mode
// and required flag are looked up.
const QString kOptionsGroup = QStringLiteral("Options");

bool isNullish(const QVariant& v) { return isMissing(v); }

// Text may arrive as a QString, a byte array or a single character. Numbers and booleans do not
// count as text, so textField refuses them.
bool isTextType(int id) { return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar; }

// Indexes into Product::columns().
enum Column : int {
    // Numbering starts at 0 and follows the columns() list: kUnit is 8 and "unit" is the ninth
    // key. An entry inserted in only one of the two shifts every later field to the wrong column
    // without a compile error.
    kId,
    kName,
    kBarcode,
    kSku,
    kCategoryId,
    kCategoryName,
    kBrandId,
    kBrandName,
    kUnit,
    kCostPrice,
    kSellingPrice,
    kWholesalePrice,
    kWholesaleMinQty,
    kStockQty,
    kLowStockLevel,
    kImagePath,
    kIsWeightedItem,
    kRequiresQuantityInput,
    kHasVariants,
    kVariantOptions,
    kVariantPrices,
    kVariantStocks,
    kVariantGroups,
    kVariantSelectionModes,
    kVariantRequiredGroups,
    kVariantImages,
    kVariantComponentProductIds,
    kVariantComponentQuantities,
    kTrackVariantQuantity,
    kTrackStockQuantity,
    kIsCoffeeItem,
    kCoffeeGramsPerUnit,
    kMilkMlPerUnit,
    kCupsPerUnit,
    kIsLaundryItem,
    kIsSerializedItem,
    kSerialNumberRequired,
    kDefaultWarrantyDays,
    kWarrantyType,
    kModelNumber,
    kTrackExpiryDate,
    kIsActive,
    kProductType,
    kTaxType,
};

// Where readProduct takes its values: a map by key, or a row by column index.
struct MapSource {
    // Held by reference, so the map must outlive the source. This holds in fromMap, where the
    // source lives only for the one call.
    const QVariantMap& map;
    // A key that is not in the map gives an invalid QVariant, which the readers treat as missing,
    // so a partial map can be read.
    QVariant get(int column) const { return map.value(Product::columns().at(column)); }
};
struct ListSource {
    const QVariantList& values;
    // Returns a reference to avoid copying each value. The index is not checked here; fromValues
    // checks the length of the row before it builds the source.
    const QVariant& get(int column) const { return values.at(column); }
};

// Text of a value that must hold text (or be absent): anything else fails.
template <typename Source>
QString textField(const Source& s, int column, const QString& fallback = {}) {
    // decltype(auto) keeps whatever the source returns: a value of its own from a map, a reference
    // without a copy from a row.
    decltype(auto) v = s.get(column);
    if (isNullish(v)) return fallback;
    // Types are checked rather than converted: a barcode given as the number 123 throws and does
    // not become "123".
    if (!isTextType(v.typeId()))
        throw AppError::format(QStringLiteral("Product field %1 must be text").arg(Product::columns().at(column)));
    return v.toString();
}

template <typename Source>
QString requiredTextField(const Source& s, int column) {
    // Only absence is refused here. The type check follows in textField.
    if (isNullish(s.get(column)))
        throw AppError::format(QStringLiteral("Product field %1 is required").arg(Product::columns().at(column)));
    return textField(s, column);
}

// The shared scan of the map text forms: entries split on "|", name and
// value split at "::" (the value keeps any further "::").
template <typename Fn>
void scanEntries(const QVariant& value, Fn&& onEntry) {
    const QString text = isNullish(value) ? QString() : value.toString();
    if (text.isEmpty()) return;
    const QStringList pieces = text.split(kEntrySeparator);
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        // A piece without "::" cannot be split into name and value, so it is skipped and the rest
        // of the text is still read.
        if (piece.isEmpty() || !piece.contains(kValueSeparator)) continue;
        QStringList parts = piece.split(kValueSeparator);
        if (parts.size() < 2) continue;
        const QString name = parts.takeFirst().trimmed();
        // Putting the remaining parts back together keeps a "::" inside the value: "Red::a::b.png"
        // gives the name "Red" and the value "a::b.png".
        const QString val = parts.join(kValueSeparator).trimmed();
        // Either side may be empty here, as in "::5" or "S::". Each caller decides which of these
        // to drop.
        onEntry(name, val);
    }
}

// The comma matters only for names, because a selection is stored as a comma-separated list of
// them. Callers pass false for text that is not used in a selection.
bool hasSeparator(const QString& text, bool commaToo) {
    return text.contains(kEntrySeparator) || text.contains(kValueSeparator) ||
           (commaToo && text.contains(QLatin1Char(',')));
}

}  // namespace

// ---- ProductComboComponent ------------------------------------------------

ProductComboComponent ProductComboComponent::fromMap(const QVariantMap& row) {
    auto text = [&](const char* key) {
        const QVariant v = row.value(QString::fromLatin1(key));
        return isNullish(v) ? QString() : v.toString();
    };
    ProductComboComponent c;
    c.id = text("id");
    c.comboProductId = text("combo_product_id");
    c.componentProductId = text("component_product_id");
    const QVariant qty = row.value(QStringLiteral("qty_used"));
    // A missing quantity means one unit of the component, while a present value goes through
    // doubleFromDb with its fallback of 0. A stored 0 therefore stays 0 and is not turned into 1.
    c.qtyUsed = isNullish(qty) ? 1.0 : Product::doubleFromDb(qty);
    c.createdAt = text("created_at");
    c.updatedAt = text("updated_at");
    c.componentName = text("component_name");
    c.componentSku = text("component_sku");
    c.componentBarcode = text("component_barcode");
    c.componentStockQty = Product::doubleFromDb(row.value(QStringLiteral("component_stock_qty")));
    c.componentCost = Product::doubleFromDb(row.value(QStringLiteral("component_cost")));
    const QVariant track = row.value(QStringLiteral("component_track_stock_quantity"));
    // Missing counts as tracked, so a component is exempt from stock limits only when the row says
    // 0.
    c.componentTrackStockQuantity = isNullish(track) || Product::doubleFromDb(track) != 0.0;
    return c;
}

// ---- scalar readers -------------------------------------------------------

bool Product::boolFromDb(const QVariant& value, bool defaultValue) {
    return knownFlagOr(value, defaultValue, FlagWords::YesNo);
}

int Product::intFromDb(const QVariant& value) { return clampedIntOr(value, 0); }

double Product::doubleFromDb(const QVariant& value) { return decimalOr(value, 0.0); }

QString Product::normalizeTaxType(const QVariant& value) {
    // Trimmed and lower-cased before comparing, so " VAT_Exempt " is read as "vat_exempt". Missing
    // and unknown values end as "vatable". It runs both on reading and on writing, so a written
    // row holds one of these four words.
    const QString t = isNullish(value) ? QString() : value.toString().trimmed().toLower();
    if (t == QLatin1String("vatable") || t == QLatin1String("vat_exempt") || t == QLatin1String("zero_rated") ||
        t == QLatin1String("non_vat"))
        return t;
    return QStringLiteral("vatable");
}

// The qpos:: prefix is needed: without it the name would resolve to this member, which would then
// call itself without end.
QString Product::numberText(double value) { return qpos::numberText(value); }

// ---- text forms -----------------------------------------------------------

QStringList Product::parseVariantOptions(const QVariant& value) {
    QStringList out;
    const QString text = isNullish(value) ? QString() : value.toString();
    if (text.isEmpty()) return out;
    for (const QString& piece : text.split(kEntrySeparator)) {
        // Blank pieces are dropped but repeats and order are kept: "S| M ||S" gives S, M, S.
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

OrderedMap<double> Product::parseVariantValues(const QVariant& value) {
    OrderedMap<double> out;
    scanEntries(value, [&](const QString& name, const QString& val) {
        if (name.isEmpty()) return;
        // An entry whose value is not a number is left out instead of becoming 0: "S::10|M::abc"
        // gives only S. The lookups then use their own default for M, which for a stock is the
        // product's stock and not zero.
        if (const auto d = parseDecimal(val)) out.insert(name, *d);
    });
    return out;
}

OrderedMap<QString> Product::parseStringMap(const QVariant& value) {
    OrderedMap<QString> out;
    scanEntries(value, [&](const QString& name, const QString& val) {
        if (!name.isEmpty() && !val.isEmpty()) out.insert(name, val);
    });
    return out;
}

OrderedMap<bool> Product::parseBoolMap(const QVariant& value) {
    OrderedMap<bool> out;
    scanEntries(value, [&](const QString& name, const QString& val) {
        const QString v = val.toLower();
        if (name.isEmpty() || v.isEmpty()) return;
        // An unknown word still creates an entry, with the value false, whereas an empty value
        // creates none: "Size::no" gives Size as false and "Size::" gives nothing.
        out.insert(name, v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes"));
    });
    return out;
}

// Names are joined as they are. One that contains "|" would come back as two options, which is
// what variantTextProblem guards against.
QString Product::encodeVariantOptions(const QStringList& options) { return options.join(kEntrySeparator); }

QString Product::encodeVariantValues(const OrderedMap<double>& map) {
    QStringList parts;
    // The name is written untrimmed but trimmed when read, so " S" comes back as "S". The order of
    // the map is the order of the entries.
    for (const auto& [name, value] : map) parts << name + kValueSeparator + numberText(value);
    return parts.join(kEntrySeparator);
}

QString Product::encodeStringMap(const OrderedMap<QString>& map) {
    QStringList parts;
    for (const auto& [name, value] : map) {
        const QString n = name.trimmed();
        const QString v = value.trimmed();
        // parseStringMap would drop an entry with a blank side anyway, so it is not written.
        if (n.isEmpty() || v.isEmpty()) continue;
        parts << n + kValueSeparator + v;
    }
    return parts.join(kEntrySeparator);
}

QString Product::encodeBoolMap(const OrderedMap<bool>& map) {
    QStringList parts;
    for (const auto& [name, value] : map) {
        const QString n = name.trimmed();
        if (n.isEmpty()) continue;
        parts << n + kValueSeparator + (value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return parts.join(kEntrySeparator);
}

// ---- record ---------------------------------------------------------------

const QStringList& Product::columns() {
    // Serves both as the keys of the map form and as the positions of the row form, so its order
    // must match the Column enum and the appends in toValues.
    static const QStringList kColumns = {QStringLiteral("id"),
                                         QStringLiteral("name"),
                                         QStringLiteral("barcode"),
                                         QStringLiteral("sku"),
                                         QStringLiteral("category_id"),
                                         QStringLiteral("category_name"),
                                         QStringLiteral("brand_id"),
                                         QStringLiteral("brand_name"),
                                         QStringLiteral("unit"),
                                         QStringLiteral("cost_price"),
                                         QStringLiteral("selling_price"),
                                         QStringLiteral("wholesale_price"),
                                         QStringLiteral("wholesale_min_qty"),
                                         QStringLiteral("stock_qty"),
                                         QStringLiteral("low_stock_level"),
                                         QStringLiteral("image_path"),
                                         QStringLiteral("is_weighted_item"),
                                         QStringLiteral("requires_quantity_input"),
                                         QStringLiteral("has_variants"),
                                         QStringLiteral("variant_options"),
                                         QStringLiteral("variant_prices"),
                                         QStringLiteral("variant_stocks"),
                                         QStringLiteral("variant_groups"),
                                         QStringLiteral("variant_selection_modes"),
                                         QStringLiteral("variant_required_groups"),
                                         QStringLiteral("variant_images"),
                                         QStringLiteral("variant_component_product_ids"),
                                         QStringLiteral("variant_component_quantities"),
                                         QStringLiteral("track_variant_quantity"),
                                         QStringLiteral("track_stock_quantity"),
                                         QStringLiteral("is_coffee_item"),
                                         QStringLiteral("coffee_grams_per_unit"),
                                         QStringLiteral("milk_ml_per_unit"),
                                         QStringLiteral("cups_per_unit"),
                                         QStringLiteral("is_laundry_item"),
                                         QStringLiteral("is_serialized_item"),
                                         QStringLiteral("serial_number_required"),
                                         QStringLiteral("default_warranty_days"),
                                         QStringLiteral("warranty_type"),
                                         QStringLiteral("model_number"),
                                         QStringLiteral("track_expiry_date"),
                                         QStringLiteral("is_active"),
                                         QStringLiteral("product_type"),
                                         QStringLiteral("tax_type")};
    return kColumns;
}

// One reader for both sources keeps the map and the row form from drifting apart. The id and the
// name must be present, and text fields throw on a value of another type; numbers, flags and
// variant texts go through the more lenient readers. comboComponents, variantComponentStockQty and
// variantComponentTrackStock are not read because no column holds them.
template <typename Source>
static Product readProduct(const Source& m) {
    Product p;
    p.id = requiredTextField(m, kId);
    p.name = requiredTextField(m, kName);
    p.barcode = textField(m, kBarcode);
    p.sku = textField(m, kSku);
    p.categoryId = textField(m, kCategoryId);
    p.categoryName = textField(m, kCategoryName);
    p.brandId = textField(m, kBrandId);
    p.brandName = textField(m, kBrandName);
    p.unit = textField(m, kUnit, QStringLiteral("pc"));
    p.costPrice = Product::doubleFromDb(m.get(kCostPrice));
    p.sellingPrice = Product::doubleFromDb(m.get(kSellingPrice));
    p.wholesalePrice = Product::doubleFromDb(m.get(kWholesalePrice));
    p.wholesaleMinQty = Product::doubleFromDb(m.get(kWholesaleMinQty));
    p.stockQty = Product::doubleFromDb(m.get(kStockQty));
    p.lowStockLevel = Product::doubleFromDb(m.get(kLowStockLevel));
    {
        // Checked separately because textField would turn a missing path into an empty text.
        // Leaving the optional unset lets toValues write NULL again.
        const QVariant v = m.get(kImagePath);
        if (!isNullish(v)) p.imagePath = textField(m, kImagePath);
    }
    p.isWeightedItem = Product::boolFromDb(m.get(kIsWeightedItem));
    p.requiresQuantityInput = Product::boolFromDb(m.get(kRequiresQuantityInput));
    p.hasVariants = Product::boolFromDb(m.get(kHasVariants));
    p.variantOptions = Product::parseVariantOptions(m.get(kVariantOptions));
    p.variantPrices = Product::parseVariantValues(m.get(kVariantPrices));
    p.variantStocks = Product::parseVariantValues(m.get(kVariantStocks));
    p.variantGroups = Product::parseStringMap(m.get(kVariantGroups));
    p.variantSelectionModes = Product::parseStringMap(m.get(kVariantSelectionModes));
    p.variantRequiredGroups = Product::parseBoolMap(m.get(kVariantRequiredGroups));
    p.variantImagePaths = Product::parseStringMap(m.get(kVariantImages));
    p.variantComponentProductIds = Product::parseStringMap(m.get(kVariantComponentProductIds));
    p.variantComponentQuantities = Product::parseVariantValues(m.get(kVariantComponentQuantities));
    // The tracking flags and is_active pass true as their default, unlike the other flags, so a
    // product whose data lacks them is active and has its stock counted.
    p.trackVariantQuantity = Product::boolFromDb(m.get(kTrackVariantQuantity), true);
    p.trackStockQuantity = Product::boolFromDb(m.get(kTrackStockQuantity), true);
    p.isCoffeeItem = Product::boolFromDb(m.get(kIsCoffeeItem));
    p.coffeeGramsPerUnit = Product::doubleFromDb(m.get(kCoffeeGramsPerUnit));
    p.milkMlPerUnit = Product::doubleFromDb(m.get(kMilkMlPerUnit));
    p.cupsPerUnit = Product::doubleFromDb(m.get(kCupsPerUnit));
    p.isLaundryItem = Product::boolFromDb(m.get(kIsLaundryItem));
    p.isSerializedItem = Product::boolFromDb(m.get(kIsSerializedItem));
    // The default is the product's own serialized flag, so is_serialized_item has to be read
    // before this line.
    p.serialNumberRequired = Product::boolFromDb(m.get(kSerialNumberRequired), p.isSerializedItem);
    p.defaultWarrantyDays = Product::intFromDb(m.get(kDefaultWarrantyDays));
    p.warrantyType = textField(m, kWarrantyType);
    p.modelNumber = textField(m, kModelNumber);
    p.trackExpiryDate = Product::boolFromDb(m.get(kTrackExpiryDate));
    p.isActive = Product::boolFromDb(m.get(kIsActive), true);
    {
        const QString type = textField(m, kProductType).trimmed();
        // A blank type becomes "simple". Other text keeps its spelling, so "Combo" stays as it is
        // in the record until toValues writes it as "combo".
        p.productType = type.isEmpty() ? QStringLiteral("simple") : type;
    }
    p.taxType = Product::normalizeTaxType(m.get(kTaxType));
    return p;
}

Product Product::fromMap(const QVariantMap& map) { return readProduct(MapSource{map}); }

Product Product::fromValues(const QVariantList& values) {
    // The row is read purely by position, so a row of another length is refused before an index
    // can run past its end or hit the wrong column.
    if (values.size() != columns().size())
        throw AppError::format(QStringLiteral("A products row needs %1 values").arg(columns().size()));
    return readProduct(ListSource{values});
}

QVariantList Product::toValues() const {
    auto flag = [](bool b) { return QVariant(b ? 1 : 0); };
    // Bound as TEXT, never as NULL: an empty text is "" in the row.
    auto text = [](const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); };
    // Appended in columns() order. The appends carry no key, so a line moved here would silently
    // store a value under another column's name.
    QVariantList v;
    v.reserve(columns().size());
    v.append(text(id));
    v.append(text(name));
    v.append(text(barcode));
    v.append(text(sku));
    v.append(text(categoryId));
    v.append(text(categoryName));
    v.append(text(brandId));
    v.append(text(brandName));
    v.append(text(unit));
    v.append(costPrice);
    v.append(sellingPrice);
    v.append(wholesalePrice);
    v.append(wholesaleMinQty);
    v.append(stockQty);
    v.append(lowStockLevel);
    // The null variant is typed as text, so an unset path is bound as NULL while a path that is
    // set but empty stays a text.
    v.append(imagePath ? QVariant(*imagePath) : QVariant(QMetaType::fromType<QString>()));
    v.append(flag(isWeightedItem));
    v.append(flag(requiresQuantityInput));
    v.append(flag(hasVariants));
    v.append(text(encodeVariantOptions(variantOptions)));
    v.append(text(encodeVariantValues(variantPrices)));
    v.append(text(encodeVariantValues(variantStocks)));
    v.append(text(encodeStringMap(variantGroups)));
    v.append(text(encodeStringMap(variantSelectionModes)));
    v.append(text(encodeBoolMap(variantRequiredGroups)));
    v.append(text(encodeStringMap(variantImagePaths)));
    v.append(text(encodeStringMap(variantComponentProductIds)));
    v.append(text(encodeVariantValues(variantComponentQuantities)));
    v.append(flag(trackVariantQuantity));
    v.append(flag(trackStockQuantity));
    v.append(flag(isCoffeeItem));
    v.append(coffeeGramsPerUnit);
    v.append(milkMlPerUnit);
    v.append(cupsPerUnit);
    v.append(flag(isLaundryItem));
    v.append(flag(isSerializedItem));
    v.append(flag(serialNumberRequired));
    // A negative number of days is stored as 0, so -5 does not survive a round trip.
    v.append(defaultWarrantyDays < 0 ? 0 : defaultWarrantyDays);
    v.append(text(warrantyType));
    v.append(text(modelNumber));
    v.append(flag(trackExpiryDate));
    v.append(flag(isActive));
    // The column receives only these two words: "COMBO " is written as "combo", and another type
    // such as "bundle" as "simple".
    v.append(isCombo() ? QStringLiteral("combo") : QStringLiteral("simple"));
    v.append(normalizeTaxType(taxType));
    return v;
}

QVariantMap Product::toMap() const {
    const QVariantList values = toValues();
    const QStringList& keys = columns();
    QVariantMap m;
    // A QVariantMap sorts by key, so the column order is lost in the result. Use toValues where
    // position matters.
    for (qsizetype i = 0; i < keys.size(); ++i) m.insert(keys.at(i), values.at(i));
    return m;
}

Product Product::copyWith(const ProductPatch& p) const {
    // Starts from a full copy, so a field without a line below, such as taxType or categoryId,
    // carries over unchanged. An optional that is set overwrites even when it holds zero or an
    // empty text; one that is unset keeps the old value. Related fields are not adjusted: setting
    // hasVariants to false leaves the variant lists in place.
    Product c = *this;
    if (p.barcode) c.barcode = *p.barcode;
    if (p.brandName) c.brandName = *p.brandName;
    if (p.categoryName) c.categoryName = *p.categoryName;
    if (p.comboComponents) c.comboComponents = *p.comboComponents;
    if (p.costPrice) c.costPrice = *p.costPrice;
    if (p.hasVariants) c.hasVariants = *p.hasVariants;
    if (p.id) c.id = *p.id;
    if (p.imagePath) c.imagePath = *p.imagePath;
    if (p.isActive) c.isActive = *p.isActive;
    if (p.isCoffeeItem) c.isCoffeeItem = *p.isCoffeeItem;
    if (p.isLaundryItem) c.isLaundryItem = *p.isLaundryItem;
    if (p.isWeightedItem) c.isWeightedItem = *p.isWeightedItem;
    if (p.lowStockLevel) c.lowStockLevel = *p.lowStockLevel;
    if (p.name) c.name = *p.name;
    if (p.productType) c.productType = *p.productType;
    if (p.requiresQuantityInput) c.requiresQuantityInput = *p.requiresQuantityInput;
    if (p.sellingPrice) c.sellingPrice = *p.sellingPrice;
    if (p.sku) c.sku = *p.sku;
    if (p.stockQty) c.stockQty = *p.stockQty;
    if (p.trackStockQuantity) c.trackStockQuantity = *p.trackStockQuantity;
    if (p.trackVariantQuantity) c.trackVariantQuantity = *p.trackVariantQuantity;
    if (p.unit) c.unit = *p.unit;
    if (p.variantComponentProductIds) c.variantComponentProductIds = *p.variantComponentProductIds;
    if (p.variantComponentQuantities) c.variantComponentQuantities = *p.variantComponentQuantities;
    if (p.variantComponentStockQty) c.variantComponentStockQty = *p.variantComponentStockQty;
    if (p.variantComponentTrackStock) c.variantComponentTrackStock = *p.variantComponentTrackStock;
    if (p.variantGroups) c.variantGroups = *p.variantGroups;
    if (p.variantImagePaths) c.variantImagePaths = *p.variantImagePaths;
    if (p.variantOptions) c.variantOptions = *p.variantOptions;
    if (p.variantPrices) c.variantPrices = *p.variantPrices;
    if (p.variantRequiredGroups) c.variantRequiredGroups = *p.variantRequiredGroups;
    if (p.variantSelectionModes) c.variantSelectionModes = *p.variantSelectionModes;
    if (p.variantStocks) c.variantStocks = *p.variantStocks;
    if (p.wholesaleMinQty) c.wholesaleMinQty = *p.wholesaleMinQty;
    if (p.wholesalePrice) c.wholesalePrice = *p.wholesalePrice;
    return c;
}

// Trims and ignores case because productType can be set freely in memory; only the written form is
// normalised.
bool Product::isCombo() const { return productType.trimmed().toLower() == QLatin1String("combo"); }

// Reaching the level is enough: a stock of 5 at a level of 5 is low, and so is 0 at a level of 0.
// An untracked product is never low.
bool Product::isLowStock() const { return trackStockQuantity && stockQty <= lowStockLevel; }

double Product::computedComboCost() const {
    double total = 0;
    // Two units at 15 and half a unit at 40 give 30 + 20 = 50. Without loaded components the total
    // is 0.
    for (const auto& c : comboComponents) total += c.componentCost * c.qtyUsed;
    return total;
}

// ---- variants ---------------------------------------------------------------

QString Product::variantGroupFor(const QString& option) const {
    const QString g = variantGroups.value(option).trimmed();
    // An option with no group, or with a blank one, belongs to "Options", so the result is never
    // empty.
    return g.isEmpty() ? kOptionsGroup : g;
}

bool Product::isGroupRequired(const QString& group) const {
    // A blank group means "Options", matching variantGroupFor. Any other name is looked up exactly
    // as given, spaces and case included. A group without an entry is not required.
    const QString key = group.trimmed().isEmpty() ? kOptionsGroup : group;
    return variantRequiredGroups.value(key, false);
}

QString Product::selectionModeForGroup(const QString& group) const {
    const QString key = group.trimmed().isEmpty() ? kOptionsGroup : group;
    // A missing mode defaults to single choice, and so does a word that matches none of the modes
    // below, so the callers deal only with known modes.
    const QString mode = variantSelectionModes.value(key, variant_mode::kSingle).trimmed().toLower();
    if (mode == variant_mode::kMultiple || mode == variant_mode::kProductComponent ||
        mode == variant_mode::kProductComponentMultiple)
        return mode;
    return variant_mode::kSingle;
}

bool Product::isProductComponentGroup(const QString& group) const {
    // A prefix test, so it covers both the single and the multiple component mode as long as the
    // two constants begin with the same text.
    return selectionModeForGroup(group).startsWith(variant_mode::kProductComponent);
}

bool Product::isMultipleChoiceGroup(const QString& group) const {
    const QString mode = selectionModeForGroup(group);
    return mode == variant_mode::kMultiple || mode == variant_mode::kProductComponentMultiple;
}

QStringList Product::variantNamesFromSelection(const QString& selection) {
    QStringList out;
    const QString text = selection.trimmed();
    if (text.isEmpty()) return out;
    // Selections are split at commas, which is why variantTextProblem refuses a comma in a name.
    // "Large, Egg, " gives Large and Egg. Repeats stay, so a name listed twice counts twice in the
    // add-on total.
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// The counterpart of variantNamesFromSelection, which trims away the space after each comma.
QString Product::selectionFromVariantNames(const QStringList& names) { return names.join(QStringLiteral(", ")); }

bool Product::isProductComponentOption(const QString& option) const {
    const QString* id = variantComponentProductIds.find(option);
    // An option linked to a blank id counts as an ordinary option, with its own stock.
    return id && !id->trimmed().isEmpty();
}

double Product::componentQtyForVariant(const QString& option) const {
    const double* q = variantComponentQuantities.find(option);
    // A missing, zero or negative quantity counts as 1. availableStockForVariant divides by this
    // result, so a zero must not get through.
    if (!q || *q <= 0) return 1;
    return *q;
}

double Product::variantAddOnTotal(const QString& selection) const {
    double total = 0;
    // A name without a price adds nothing. With Egg at 15, "Egg, Egg" adds 30.
    for (const QString& name : variantNamesFromSelection(selection)) total += variantPrices.value(name, 0.0);
    return total;
}

double Product::availableStockForVariant(const QString& selection) const {
    const QString text = selection.trimmed();
    // Without variant tracking, or without a selection, the product's own stock is the answer. An
    // untracked product also gets its plain stockQty and not an unlimited amount, so callers must
    // check trackStockQuantity themselves.
    if (!trackStockQuantity || !trackVariantQuantity || text.isEmpty() || !hasVariants) return stockQty;
    const QStringList names = variantNamesFromSelection(text);
    // A selection such as "," is not blank but yields no names. Without this return the loop would
    // be skipped and the result would stay infinite.
    if (names.isEmpty()) return stockQty;
    bool allComponents = true;
    // The scarcest option decides. Starting from infinity lets the first option set the result.
    double result = std::numeric_limits<double>::infinity();
    for (const QString& name : names) {
        double value;
        if (!isProductComponentOption(name)) {
            allComponents = false;
            // An ordinary option without a stock entry of its own falls back to the product's
            // stock.
            value = variantStocks.value(name, stockQty);
        } else if (const bool* tracked = variantComponentTrackStock.find(name); tracked && !*tracked) {
            // Only an explicit false lifts the limit; a component without a tracking entry is
            // treated as tracked. If every chosen option is an untracked component, this constant
            // is the result.
            value = kUnlimitedStock;
        } else {
            // Converts component stock into sellable units: 10 in stock at 2 per sale gives 5. The
            // result is not rounded, so 5 at 2 gives 2.5, and a component with no known stock
            // gives 0.
            value = variantComponentStockQty.value(name, 0.0) / componentQtyForVariant(name);
        }
        result = std::min(result, value);
    }
    // The product's own stock applies as soon as one ordinary option is chosen. With a product
    // stock of 0, a component good for 5 units gives 5 alone, but 0 together with an ordinary
    // option that has 8.
    if (!allComponents) result = std::min(result, stockQty);
    return result;
}

QString Product::variantTextProblem() const {
    auto quote = [](const QString& s) { return QStringLiteral("\"") + s.trimmed() + QStringLiteral("\""); };
    // Names share one rule because they appear both in the packed columns, where "|" and "::"
    // separate, and in selections, where the comma does.
    const QString forbidden = QStringLiteral("cannot contain \"|\", \"::\" or \",\".");
    for (const QString& option : variantOptions)
        if (hasSeparator(option, true)) return QStringLiteral("Variant name %1 %2").arg(quote(option), forbidden);
    // Generic because the maps hold different value types; only their keys, the option names, are
    // examined.
    auto checkKeys = [&](auto const& map) -> QString {
        for (const auto& entry : map)
            if (hasSeparator(entry.first, true))
                return QStringLiteral("Variant name %1 %2").arg(quote(entry.first), forbidden);
        return {};
    };
    // All six maps are checked before the loop starts, and the first message in this order is
    // returned.
    for (const QString& msg :
         {checkKeys(variantPrices), checkKeys(variantStocks), checkKeys(variantGroups), checkKeys(variantImagePaths),
          checkKeys(variantComponentProductIds), checkKeys(variantComponentQuantities)})
        if (!msg.isEmpty()) return msg;
    // Group names are values in this map but keys in the two maps below, so they are checked in
    // all three places.
    for (const auto& [option, group] : variantGroups)
        if (hasSeparator(group, true)) return QStringLiteral("Variant group %1 %2").arg(quote(group), forbidden);
    for (const auto& [group, mode] : variantSelectionModes)
        if (hasSeparator(group, true)) return QStringLiteral("Variant group %1 %2").arg(quote(group), forbidden);
    for (const auto& [group, required] : variantRequiredGroups)
        if (hasSeparator(group, true)) return QStringLiteral("Variant group %1 %2").arg(quote(group), forbidden);
    // Only "|" is refused in a path. scanEntries splits off the name at the first "::" and keeps
    // later ones in the value, and paths never enter a selection, so commas do no harm.
    for (const auto& [option, path] : variantImagePaths)
        if (path.contains(kEntrySeparator))
            return QStringLiteral("The image path of variant %1 cannot contain \"|\".").arg(quote(option));
    // A component id is not part of a selection, so a comma is allowed, but both separators of the
    // packed form are refused.
    for (const auto& [option, componentId] : variantComponentProductIds)
        if (hasSeparator(componentId, false))
            return QStringLiteral("The component product of variant %1 has an id that cannot be stored.")
                .arg(quote(option));
    // An empty text means that no check above found a problem; otherwise the caller gets only the
    // first one found.
    return {};
}

}  // namespace qpos
