#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/laundry_models.h"
#include "viewmodels/dropdown_choice.h"

namespace qpos::laundry_setup {

// The words of the laundry set-up panels and dialogs.
inline constexpr const char* kSupplySaveFailed =
    "Cannot save laundry supply right now. Check the supply details and try again.";
inline constexpr const char* kServiceSaveFailed =
    "Cannot save laundry service right now. Check the service details and try again.";
inline constexpr const char* kDeleteFailed = "Unable to delete. Please try again.";
inline constexpr const char* kResetFailed =
    "Cannot reset laundry setup right now. Check the selected reset option and try again.";
inline constexpr const char* kResetDone = "Laundry setup reset.";
inline constexpr const char* kSampleLoaded = "Sample laundry setup loaded.";
inline constexpr const char* kResetPhrase = "RESET LAUNDRY SETUP";
inline constexpr const char* kCostWarning =
    "Cost per Unit is 0. Linked laundry services can still save, but their supply pricing will be incomplete.";
inline constexpr const char* kMissingCostWarning =
    "Some selected supplies have no cost per unit. The preview will be incomplete until costs are set.";
inline constexpr const char* kChooseSupplyAgain = "Choose an active supply for every supply used.";
inline constexpr const char* kDeleteSupplyText =
    "This supply is used in services or history. It will be marked inactive instead.";

// What a dialog's save does with the form: nothing (an empty name), show
// the message and stay open, or store the record.
enum class Outcome { ignore, refuse, save };

// ---- supplies -----------------------------------------------------------------

// The units the supply dialog offers, "mL" first.
QStringList supplyUnits();
// The units for a supply stored in `stored`: the offered ones, with the
// stored unit first when it is not one of them word for word ("ml"), so a
// supply keeps its unit until the user picks another.
QStringList unitChoices(const QString& stored);
// At or below its alert level.
bool isLowStock(const LaundrySupply& supply);
// "Alert 1000 ml | Cost PHP 2.50/ml".
QString supplySubtitle(const LaundrySupply& supply);
// "12.5 ml".
QString supplyStockText(const LaundrySupply& supply);

// The supply dialog's fields as typed.
struct SupplyForm {
    QString name{};
    QString unit = QStringLiteral("mL");
    QString stock = QStringLiteral("0.00");
    QString lowStock = QStringLiteral("0.00");
    QString cost = QStringLiteral("0.00");
    bool active = true;
};
// The start values: the supply's, else a new supply's.
SupplyForm supplyFormFor(const std::optional<LaundrySupply>& supply);
// The cost, read as 0 when it cannot be read, is not above 0.
bool showsCostWarning(const SupplyForm& form);

struct SupplyCheck {
    Outcome outcome = Outcome::ignore;
    QString message{};
    LaundrySupply record{};
};
// The save rule: an empty name is ignored; an active supply of another id
// with the same name and unit (trimmed, any case) is a duplicate; numbers
// that cannot be read are refused with the field's name. The record keeps
// the edited supply's id ("" for a new one: the repository gives the id or
// takes back an inactive twin).
SupplyCheck checkSupply(const SupplyForm& form, const std::optional<LaundrySupply>& edited,
                        const QList<LaundrySupply>& activeSupplies);

// "Stock In" (stock_in, the first) and "Stock Out / Waste" (stock_out).
QList<DropDownChoice> stockModes();
// A stock update's quantity: a typed number above 0, else none.
std::optional<double> stockQuantity(const QString& text);

// ---- services -------------------------------------------------------------------

QList<DropDownChoice> pricingModes();  // per_kilo, per_piece, fixed
QList<DropDownChoice> billingModes();  // actual_weight, round_up_weight
QList<DropDownChoice> usageBases();    // per_kilo, per_piece, per_order
QList<DropDownChoice> stages();        // washing, ready
// "Per Piece", "Fixed", otherwise "Per Kilo".
QString pricingLabel(const QString& pricingType);
// "Fixed / Round Up" for round_up_weight, otherwise "Actual / Range".
QString billingLabel(const QString& billingMode);
// "Per Kilo | Actual / Range | PHP 120.00 | 24h".
QString serviceSubtitle(const LaundryService& service);

// One supply of the service dialog's recipe, as edited.
struct RecipeEntry {
    QString supplyId{};
    QString quantity = QStringLiteral("1.00");
    QString usageBasis = laundry_vocab::perKilo();
    QString stage = laundry_vocab::washing();
    // The supply is no longer active: the entry keeps the id but must be
    // chosen again before the service saves.
    bool unavailable = false;
};

// The service dialog's fields as typed.
struct ServiceForm {
    QString name{};
    QString pricingType = laundry_vocab::perKilo();
    QString rate = QStringLiteral("0.00");
    QString turnaround = QStringLiteral("24");
    QString minimumWeight = QStringLiteral("1.00");
    QString minimumCharge = QStringLiteral("0.00");
    QString billingMode = QStringLiteral("actual_weight");
    QList<RecipeEntry> entries{};
};
// The start values: the service's with its stored recipe (entries whose
// supply is not active are flagged), else a new service's.
ServiceForm serviceFormFor(const std::optional<LaundryService>& service, const QList<LaundryRecipeItem>& recipe,
                           const QList<LaundrySupply>& activeSupplies);
// Appends an entry of the first active supply no entry uses yet (the first
// active supply when all are used), quantity 1, basis per_order for a fixed
// service and the pricing mode otherwise, stage washing. False, with
// nothing added, without active supplies.
bool addEntry(ServiceForm& form, const QList<LaundrySupply>& activeSupplies);
// Points the entry at an active supply, which clears its flag.
void chooseSupply(RecipeEntry& entry, const QString& supplyId, const QList<LaundrySupply>& activeSupplies);

// "Cost: PHP 2.00 / ml • Adds PHP 4.00 per kilo • Deduct at Washing"; ""
// for an entry whose supply is not active.
QString entryCostLine(const RecipeEntry& entry, const QList<LaundrySupply>& activeSupplies);
// "<name> has no cost per unit. Set its cost so it is included in laundry
// pricing." for an active supply whose cost is not above 0.
std::optional<QString> entryCostWarning(const RecipeEntry& entry, const QList<LaundrySupply>& activeSupplies);

struct PreviewLine {
    QString label{};
    QString value{};
};
struct PricingPreview {
    QString title{};             // "Pricing Preview (per kilo)"
    QList<PreviewLine> lines{};  // label and shown amount (or billing text)
    double supplyCost = 0;       // one unit's priced supplies
    double total = 0;            // rate + supply cost
    bool missingCost = false;    // some entry's supply is inactive or has no cost
};
// What one unit of the service costs with its priced supplies. Fields that
// cannot be read count as 0 (rate), 1 (minimum weight) and the rate
// (minimum charge); the minimums are shown for per-kilo services only and
// never change the total.
PricingPreview pricingPreview(const ServiceForm& form, const QList<LaundrySupply>& activeSupplies);

struct ServiceCheck {
    Outcome outcome = Outcome::ignore;
    QString message{};
    LaundryService service{};
    QList<LaundryRecipeItem> recipe{};
};
// The save rule: an empty name is ignored; an active service of another id
// with the same name (trimmed, any case) is a duplicate; a rate, turnaround,
// minimum weight or minimum charge that cannot be read is refused (an empty
// minimum charge is the rate); a flagged entry must be chosen again. The
// service starts from the edited one, so its stored detergent, fabcon and
// bag figures stay; the recipe keeps the entries with a supply and a
// quantity above 0, in order.
ServiceCheck checkService(const ServiceForm& form, const std::optional<LaundryService>& edited,
                          const QList<LaundryService>& activeServices);

// The delete question's text and the message after it.
QString deleteServiceText(bool used);
QString deleteServiceDone(bool used);

// ---- reset ---------------------------------------------------------------------------

struct ResetForm {
    bool clearServices = true;
    bool clearSupplies = true;
    QString confirmation{};
    bool busy = false;
};
// Not busy, the phrase typed (trimmed, any case) and something ticked.
bool canReset(const ResetForm& form);

}  // namespace qpos::laundry_setup
