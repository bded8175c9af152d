#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "models/ordered_map.h"

namespace qpos {

// One component line of a combo product: a combo_components row joined with
// its component product.
struct ProductComboComponent {
    QString id{};
    QString comboProductId{};
    QString componentProductId{};
    double qtyUsed = 1;
    QString createdAt{};
    QString updatedAt{};
    QString componentName{};
    QString componentSku{};
    QString componentBarcode{};
    double componentStockQty = 0;
    double componentCost = 0;
    bool componentTrackStockQuantity = true;

    // Reads the joined row (aliases component_name, component_sku, …).
    static ProductComboComponent fromMap(const QVariantMap& row);
    bool operator==(const ProductComboComponent&) const = default;
};

// The selection modes of a variant group.
namespace variant_mode {
inline const QString kSingle = QStringLiteral("single");
inline const QString kMultiple = QStringLiteral("multiple");
inline const QString kProductComponent = QStringLiteral("product_component");
inline const QString kProductComponentMultiple = QStringLiteral("product_component_multiple");
}  // namespace variant_mode

struct ProductPatch;

// The catalogue record of one sellable item: one row of `products`.
// An aggregate, so it can be built with designated initializers in field order:
//   Product{.id = "p1", .name = "Coke", .sellingPrice = 20}
struct Product {
    QString id{};
    QString name{};
    QString barcode{};
    QString sku{};
    QString categoryId{};
    QString categoryName{};
    QString brandId{};
    QString brandName{};
    QString unit = QStringLiteral("pc");
    double costPrice = 0;
    double sellingPrice = 0;
    double wholesalePrice = 0;
    double wholesaleMinQty = 0;
    double stockQty = 0;
    double lowStockLevel = 0;
    std::optional<QString> imagePath{};
    bool isWeightedItem = false;
    bool requiresQuantityInput = false;
    bool hasVariants = false;
    QStringList variantOptions{};
    OrderedMap<double> variantPrices{};
    OrderedMap<double> variantStocks{};
    OrderedMap<QString> variantGroups{};
    OrderedMap<QString> variantSelectionModes{};
    OrderedMap<bool> variantRequiredGroups{};
    OrderedMap<QString> variantImagePaths{};
    OrderedMap<QString> variantComponentProductIds{};
    OrderedMap<double> variantComponentQuantities{};
    // Not stored: filled by ProductRepository::getProducts from the component products.
    OrderedMap<double> variantComponentStockQty{};
    OrderedMap<bool> variantComponentTrackStock{};
    bool trackVariantQuantity = true;
    bool trackStockQuantity = true;
    bool isCoffeeItem = false;
    double coffeeGramsPerUnit = 0;
    double milkMlPerUnit = 0;
    double cupsPerUnit = 0;
    bool isLaundryItem = false;
    bool isSerializedItem = false;
    bool serialNumberRequired = false;
    int defaultWarrantyDays = 0;
    QString warrantyType{};
    QString modelNumber{};
    bool trackExpiryDate = false;
    bool isActive = true;
    QString productType = QStringLiteral("simple");
    QString taxType = QStringLiteral("vatable");
    // Not stored in the products row: filled from combo_components.
    QList<ProductComboComponent> comboComponents{};

    // The 44 columns that toMap writes, in their fixed order.
    static const QStringList& columns();

    // Builds a record from a products row or a JSON object with the same keys.
    // Throws AppError (format) when id or name is missing or a text key holds
    // something other than text.
    static Product fromMap(const QVariantMap& map);
    // The same from the values of one row in the order of columns().
    static Product fromValues(const QVariantList& values);
    QVariantMap toMap() const;
    // The same values in the order of columns(), as a row is written.
    QVariantList toValues() const;
    Product copyWith(const ProductPatch& patch) const;

    bool isCombo() const;
    bool isLowStock() const;
    double computedComboCost() const;

    // Variant rules.
    QString variantGroupFor(const QString& option) const;
    bool isGroupRequired(const QString& group) const;
    QString selectionModeForGroup(const QString& group) const;
    bool isProductComponentGroup(const QString& group) const;
    bool isMultipleChoiceGroup(const QString& group) const;
    static QStringList variantNamesFromSelection(const QString& selection);
    static QString selectionFromVariantNames(const QStringList& names);
    bool isProductComponentOption(const QString& option) const;
    double componentQtyForVariant(const QString& option) const;
    double variantAddOnTotal(const QString& selection) const;
    double availableStockForVariant(const QString& selection) const;

    // The first variant name, group or value that cannot be stored in the
    // text forms (it holds "|", "::" or, for names and groups, ","), as a
    // message for the user; empty when every text is storable.
    QString variantTextProblem() const;

    // Tolerant readers of stored or received values (utils/lenient.h:
    // knownFlagOr with the yes/no words, clampedIntOr and decimalOr, so "nan"
    // and "inf" read as 0) and the text forms of the variant fields.
    static bool boolFromDb(const QVariant& value, bool defaultValue = false);
    static int intFromDb(const QVariant& value);
    static double doubleFromDb(const QVariant& value);
    static QString normalizeTaxType(const QVariant& value);
    static QStringList parseVariantOptions(const QVariant& value);
    static OrderedMap<double> parseVariantValues(const QVariant& value);
    static OrderedMap<QString> parseStringMap(const QVariant& value);
    static OrderedMap<bool> parseBoolMap(const QVariant& value);
    static QString encodeVariantOptions(const QStringList& options);
    static QString encodeVariantValues(const OrderedMap<double>& map);
    static QString encodeStringMap(const OrderedMap<QString>& map);
    static QString encodeBoolMap(const OrderedMap<bool>& map);
    // Shortest text that reads back to the same double, "12.0" for whole numbers.
    static QString numberText(double value);

    bool operator==(const Product&) const = default;
};

// The fields that Product::copyWith can replace; an absent field keeps its value.
struct ProductPatch {
    std::optional<QString> barcode{};
    std::optional<QString> brandName{};
    std::optional<QString> categoryName{};
    std::optional<QList<ProductComboComponent>> comboComponents{};
    std::optional<double> costPrice{};
    std::optional<bool> hasVariants{};
    std::optional<QString> id{};
    std::optional<QString> imagePath{};
    std::optional<bool> isActive{};
    std::optional<bool> isCoffeeItem{};
    std::optional<bool> isLaundryItem{};
    std::optional<bool> isWeightedItem{};
    std::optional<double> lowStockLevel{};
    std::optional<QString> name{};
    std::optional<QString> productType{};
    std::optional<bool> requiresQuantityInput{};
    std::optional<double> sellingPrice{};
    std::optional<QString> sku{};
    std::optional<double> stockQty{};
    std::optional<bool> trackStockQuantity{};
    std::optional<bool> trackVariantQuantity{};
    std::optional<QString> unit{};
    std::optional<OrderedMap<QString>> variantComponentProductIds{};
    std::optional<OrderedMap<double>> variantComponentQuantities{};
    std::optional<OrderedMap<double>> variantComponentStockQty{};
    std::optional<OrderedMap<bool>> variantComponentTrackStock{};
    std::optional<OrderedMap<QString>> variantGroups{};
    std::optional<OrderedMap<QString>> variantImagePaths{};
    std::optional<QStringList> variantOptions{};
    std::optional<OrderedMap<double>> variantPrices{};
    std::optional<OrderedMap<bool>> variantRequiredGroups{};
    std::optional<OrderedMap<QString>> variantSelectionModes{};
    std::optional<OrderedMap<double>> variantStocks{};
    std::optional<double> wholesaleMinQty{};
    std::optional<double> wholesalePrice{};
};

// The stock that the catalogue stands for "unlimited".
inline constexpr double kUnlimitedStock = 999999;

}  // namespace qpos
