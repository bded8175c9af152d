#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// The stored words of the laundry module.
namespace laundry_vocab {

// The stages of an order; "received" and "claimed" are older spellings of
// "new" and "completed" that stored rows may still hold.
inline QString newStage() { return QStringLiteral("new"); }
inline QString washing() { return QStringLiteral("washing"); }
inline QString drying() { return QStringLiteral("drying"); }
inline QString folding() { return QStringLiteral("folding"); }
inline QString ready() { return QStringLiteral("ready"); }
inline QString completed() { return QStringLiteral("completed"); }
inline QString cancelled() { return QStringLiteral("cancelled"); }
inline QString received() { return QStringLiteral("received"); }
inline QString claimed() { return QStringLiteral("claimed"); }

// Usage bases of a recipe line.
inline QString perKilo() { return QStringLiteral("per_kilo"); }
inline QString perPiece() { return QStringLiteral("per_piece"); }
inline QString perOrder() { return QStringLiteral("per_order"); }

}  // namespace laundry_vocab

// One extra item sold with an order, usually a supply. Its price is the
// amount of the whole add-on line, never multiplied by its quantity.
struct LaundryAddOn {
    QString name{};
    double price = 0;
    QString supplyId{};  // "" when the add-on is not a supply
    double quantity = 1;
    QString unit{};

    // Lenient: texts take any value's text form ("" for null); price and
    // quantity take a number, or a text that reads as one, else 0 (price) or
    // 1 (quantity).
    static LaundryAddOn fromMap(const QVariantMap& map);
    // name, price, supply_id, quantity, unit.
    QVariantMap toMap() const;

    // The JSON array text of the list, in list order.
    static QString encode(const QList<LaundryAddOn>& list);
    // The add-ons of a stored text; never fails: a text that is not a JSON
    // array gives none, elements that are not objects are skipped, and so
    // are add-ons whose name is blank.
    static QList<LaundryAddOn> decode(const QString& text);

    bool operator==(const LaundryAddOn&) const = default;
};

// One laundry_orders row. Reading is strict about kinds: a text column must
// hold a text (or nothing) and a number column a number (or nothing), any
// other value fails the read with a format error.
struct LaundryOrder {
    QString id{};
    QString orderNumber{};
    QString customerId{};
    QString customerName{};
    QString contactNumber{};
    QString serviceId{};
    QString serviceName{};
    double kilos = 0;
    QString quantityType = QStringLiteral("kilo");  // "kilo", "piece" or "fixed"
    double quantity = 0;
    double rate = 0;
    QList<LaundryAddOn> addOns{};
    double subtotal = 0;
    double discount = 0;
    double total = 0;
    double paidAmount = 0;
    double balance = 0;
    QString paymentMethod = QStringLiteral("Cash");
    QString paymentReference{};
    QString status = QStringLiteral("received");
    QString paymentStatus = QStringLiteral("unpaid");  // "unpaid", "partial" or "paid"
    std::optional<QString> pickupAt{};
    QString notes{};
    bool washingSuppliesDeducted = false;
    bool packagingSuppliesDeducted = false;
    std::optional<QString> salesTransactionId{};
    QString createdAt{};
    std::optional<QString> updatedAt{};
    std::optional<QString> completedAt{};
    std::optional<QString> cancelledAt{};
    std::optional<QString> hiddenFromBoardAt{};
    bool keepOnBoard = false;

    // A missing quantity reads as the kilos.
    static LaundryOrder fromMap(const QVariantMap& map);
    // All 32 columns in table order; flags 1 or 0, absent optionals null.
    QVariantMap toMap() const;

    // The fields a change may set; a field left empty keeps its value (so a
    // change never clears a nullable field).
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> serviceId{};
        std::optional<QString> serviceName{};
        std::optional<double> kilos{};
        std::optional<double> quantity{};
        std::optional<double> rate{};
        std::optional<double> subtotal{};
        std::optional<double> total{};
        std::optional<double> paidAmount{};
        std::optional<double> balance{};
        std::optional<QString> paymentMethod{};
        std::optional<QString> paymentReference{};
        std::optional<QString> status{};
        std::optional<QString> paymentStatus{};
        std::optional<bool> washingSuppliesDeducted{};
        std::optional<bool> packagingSuppliesDeducted{};
        std::optional<QString> updatedAt{};
        std::optional<QString> completedAt{};
        std::optional<QString> cancelledAt{};
        std::optional<bool> keepOnBoard{};
    };
    LaundryOrder copyWith(const Changes& changes) const;

    bool isCancelled() const { return status == laundry_vocab::cancelled(); }
    bool isCompleted() const { return status == laundry_vocab::completed() || status == laundry_vocab::claimed(); }
    bool isPaid() const { return paymentStatus == QLatin1String("paid"); }
    double addOnTotal() const;

    bool operator==(const LaundryOrder&) const = default;
};

// One laundry_services row.
struct LaundryService {
    QString id{};
    QString name{};
    QString pricingType = QStringLiteral("per_kilo");  // "per_kilo", "per_piece" or "fixed"
    double price = 0;
    double detergentMlPerKg = 0;
    double fabconMlPerKg = 0;
    double plasticPcsPerOrder = 1;
    bool isActive = true;
    double turnaroundHours = 24;
    QString billingMode = QStringLiteral("actual_weight");  // or "round_up_weight"
    double minimumBillableWeight = 1;
    double minimumCharge = 0;

    static LaundryService fromMap(const QVariantMap& map);
    QVariantMap toMap() const;

    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> pricingType{};
        std::optional<double> price{};
        std::optional<double> detergentMlPerKg{};
        std::optional<double> fabconMlPerKg{};
        std::optional<double> plasticPcsPerOrder{};
        std::optional<bool> isActive{};
        std::optional<double> turnaroundHours{};
        std::optional<QString> billingMode{};
        std::optional<double> minimumBillableWeight{};
        std::optional<double> minimumCharge{};
        std::optional<QString> id{};
    };
    LaundryService copyWith(const Changes& changes) const;

    bool operator==(const LaundryService&) const = default;
};

// One laundry_supplies row; stockQty is the active branch's quantity where
// the repository says so.
struct LaundrySupply {
    QString id{};
    QString name{};
    QString unit = QStringLiteral("pcs");
    double stockQty = 0;
    double lowStockLevel = 0;
    bool isActive = true;
    double costPerUnit = 0;

    static LaundrySupply fromMap(const QVariantMap& map);
    QVariantMap toMap() const;

    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> name{};
        std::optional<QString> unit{};
        std::optional<double> stockQty{};
        std::optional<double> lowStockLevel{};
        std::optional<bool> isActive{};
        std::optional<double> costPerUnit{};
    };
    LaundrySupply copyWith(const Changes& changes) const;

    bool operator==(const LaundrySupply&) const = default;
};

// One supply of a recipe: a laundry service's (its usage basis and stage
// decide when and how much) or a catalogue product's (taken when the product
// is sold; variantName is the product variant the line is for, "" for all).
//
// laundry_recipes keeps the basis and the stage in usage_basis and
// usage_stage. A service row also keeps "basis|stage" in variant_name; a
// product row keeps its variant there. A row without the two columns (older
// files, a map built by hand) takes them from variant_name split at "|".
struct LaundryRecipeItem {
    QString id{};
    QString productId{};
    QString supplyId{};
    QString supplyName{};  // joined in by the reads, not a column
    QString supplyUnit{};
    double quantityPerUnit = 0;
    QString variantName{};  // the stored variant_name as read
    QString usageBasis = laundry_vocab::perKilo();
    QString stage = laundry_vocab::washing();

    static LaundryRecipeItem fromMap(const QVariantMap& map);
    // The row of a service recipe: id, product_id, supply_id,
    // quantity_per_unit, variant_name "basis|stage", usage_basis, usage_stage.
    QVariantMap toMap() const;
    // The row of a catalogue product's recipe: as toMap, with the trimmed
    // variant name in variant_name.
    QVariantMap toProductMap() const;

    // The basis and stage a "basis|stage[|variant]" text stands for; an empty
    // piece gives "per_kilo" and "washing".
    static QString basisOfText(const QString& variantName);
    static QString stageOfText(const QString& variantName);
    // The product variant a catalogue product's row is for ("" for every
    // variant): variant_name as it is when the row has its usage basis;
    // without one, the older forms: "basis|stage" (all variants),
    // "basis|stage|variant", or a plain variant name.
    static QString productVariantOf(const QString& variantName, const QString& usageBasis);

    bool operator==(const LaundryRecipeItem&) const = default;
};

// The single laundry_sms_settings row ("default").
struct LaundrySmsSettings {
    bool enabled = false;
    QString selectedSim = QStringLiteral("default");
    bool sendOrderCreated = false;
    bool sendReady = true;
    bool sendPaymentReminder = false;
    bool sendCompleted = false;
    QString shopName = QStringLiteral("Quorvel Laundry");
    QString footer = QStringLiteral("Thank you for choosing us.");
    int completedAutoRemoveMinutes = 15;

    static LaundrySmsSettings fromMap(const QVariantMap& map);
    // id "default" first, then the nine fields.
    QVariantMap toMap() const;

    struct Changes {
        std::optional<bool> enabled{};
        std::optional<QString> selectedSim{};
        std::optional<bool> sendOrderCreated{};
        std::optional<bool> sendReady{};
        std::optional<bool> sendPaymentReminder{};
        std::optional<bool> sendCompleted{};
        std::optional<QString> shopName{};
        std::optional<QString> footer{};
        std::optional<int> completedAutoRemoveMinutes{};
    };
    LaundrySmsSettings copyWith(const Changes& changes) const;

    bool operator==(const LaundrySmsSettings&) const = default;
};

// One laundry_sms_logs row as an order's SMS history shows it.
struct LaundrySmsLog {
    QString messageType{};
    QString status = QStringLiteral("failed");
    QString sentAt{};

    static LaundrySmsLog fromMap(const QVariantMap& map);

    bool operator==(const LaundrySmsLog&) const = default;
};

// Today's stage usage of one supply.
struct LaundrySupplyUsage {
    QString supplyName{};
    double quantity = 0;
    QString unit{};
    double cost = 0;

    bool operator==(const LaundrySupplyUsage&) const = default;
};

// Today's figures of the laundry: orders created today that are not
// cancelled (ready and completed counts by status), supplies at or below
// their low level, and today's supply usage.
struct LaundryReport {
    double salesTotal = 0;
    int orderCount = 0;
    double kilos = 0;
    int readyCount = 0;
    double paidTotal = 0;
    double balanceTotal = 0;
    int completedCount = 0;
    int lowStockCount = 0;
    double supplyCost = 0;
    QList<LaundrySupplyUsage> supplyUsage{};

    bool operator==(const LaundryReport&) const = default;
};

}  // namespace qpos
