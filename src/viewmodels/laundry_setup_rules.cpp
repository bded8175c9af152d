/*
 * Holds the decisions behind the laundry supply, service and reset dialogs as free functions that
 * keep no state between calls. supplyFormFor and serviceFormFor turn a stored record into a form
 * of texts, the helpers edit or preview that form, and checkSupply and checkService turn it back
 * into a record. The caller passes in the active supplies or services, so an answer holds only for
 * the list given. Nothing is stored here: a check hands back an outcome, and its record is
 * complete only when that outcome is save.
 */
#include "viewmodels/laundry_setup_rules.h"

#include <QSet>

#include "repositories/laundry_repository.h"
#include "utils/app_formatters.h"
#include "utils/typed_number.h"

namespace qpos::laundry_setup {

namespace {

const QString kBullet = QStringLiteral(" \u2022 ");

// QString::number ignores the locale and adds no group separators, so 1000 fills a field as
// "1000.00".
QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// Trims and ignores case on both sides, so " Ariel" and "ARIEL " count as the same name in the
// duplicate checks.
bool sameText(const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// The result points into the caller's list: it is good only while that list lives unchanged. Null
// means the id is not among the supplies passed in.
const LaundrySupply* supplyFor(const QList<LaundrySupply>& supplies, const QString& id) {
    for (const LaundrySupply& s : supplies)
        if (s.id == id) return &s;
    return nullptr;
}

// An unknown basis reads as per kilo. The preview title passes a pricing mode through here too, so
// it must handle "fixed" itself.
QString basisWords(const QString& basis) {
    if (basis == laundry_vocab::perPiece()) return QStringLiteral("per piece");
    if (basis == laundry_vocab::perOrder()) return QStringLiteral("per order");
    return QStringLiteral("per kilo");
}

QString stageLabel(const QString& stage) {
    return stage == laundry_vocab::ready() ? QStringLiteral("Ready for Pickup") : QStringLiteral("Washing");
}

// A typed field: its number, or the field's refusal.
std::optional<QString> readField(const QString& text, const char* label, double& out) {
    // On a refusal `out` keeps its old value. Only readability is tested here; the range of the
    // number is not.
    const auto value = readTypedNumber(text);
    if (!value) return QStringLiteral("%1 must be a valid number.").arg(QLatin1String(label));
    out = *value;
    return std::nullopt;
}

}  // namespace

// ---- supplies -------------------------------------------------------------------

QStringList supplyUnits() {
    return {QStringLiteral("mL"),  QStringLiteral("L"),     QStringLiteral("g"),   QStringLiteral("kg"),
            QStringLiteral("pcs"), QStringLiteral("scoop"), QStringLiteral("cap"), QStringLiteral("sachet"),
            QStringLiteral("bar"), QStringLiteral("drops"), QStringLiteral("oz")};
}

QStringList unitChoices(const QString& stored) {
    QStringList units = supplyUnits();
    // contains() compares exactly, so a stored "ml" is not taken for the offered "mL" and goes in
    // front. An empty unit adds no choice.
    if (!stored.isEmpty() && !units.contains(stored)) units.prepend(stored);
    return units;
}

// Equality counts as low: a stock of 5 with an alert level of 5 is already flagged, and so is 0
// with a level of 0.
bool isLowStock(const LaundrySupply& supply) { return supply.stockQty <= supply.lowStockLevel; }

QString supplySubtitle(const LaundrySupply& supply) {
    return QStringLiteral("Alert ") + AppFormatters::quantity(supply.lowStockLevel) + QLatin1Char(' ') + supply.unit +
           QStringLiteral(" | Cost ") + AppFormatters::currency(supply.costPerUnit) + QLatin1Char('/') + supply.unit;
}

QString supplyStockText(const LaundrySupply& supply) {
    return AppFormatters::quantity(supply.stockQty) + QLatin1Char(' ') + supply.unit;
}

SupplyForm supplyFormFor(const std::optional<LaundrySupply>& supply) {
    SupplyForm form;
    if (!supply) return form;
    form.name = supply->name;
    // A stored supply without a unit starts on "mL", the same start value as a new supply.
    form.unit = supply->unit.isEmpty() ? QStringLiteral("mL") : supply->unit;
    form.stock = twoDecimals(supply->stockQty);
    form.lowStock = twoDecimals(supply->lowStockLevel);
    form.cost = twoDecimals(supply->costPerUnit);
    form.active = supply->isActive;
    return form;
}

// Unreadable text and a negative cost raise the warning as well as a plain 0. It is only a
// warning: checkSupply does not refuse such a cost.
bool showsCostWarning(const SupplyForm& form) { return !(readTypedNumber(form.cost).value_or(0) > 0); }

SupplyCheck checkSupply(const SupplyForm& form, const std::optional<LaundrySupply>& edited,
                        const QList<LaundrySupply>& activeSupplies) {
    SupplyCheck check;
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return check;
    // Refuse is set once the name is known, so each early return below only has to add its
    // message; save replaces it after the last check.
    check.outcome = Outcome::refuse;
    // A new supply has no id to leave out, while an edited one must skip itself or it would be its
    // own duplicate.
    const QString editedId = edited ? edited->id : QString();
    for (const LaundrySupply& s : activeSupplies) {
        // The unit is part of the match, so the same soap may be kept once in "mL" and once in
        // "sachet".
        if (s.id != editedId && sameText(s.name, name) && sameText(s.unit, form.unit)) {
            check.message = QString::fromLatin1(LaundryRepository::kDuplicateSupply);
            return check;
        }
    }
    // Starting from the edited record carries over its id and the fields this form does not show.
    LaundrySupply record = edited ? *edited : LaundrySupply{};
    record.name = name;
    record.unit = form.unit.trimmed();
    // The fields are read in turn and the first unreadable one ends the check, so the user sees
    // one message at a time. The numbers already read stay in the local record, which is not
    // handed back on a refusal.
    if (auto refused = readField(form.stock, "Current Stock", record.stockQty)) {
        check.message = *refused;
        return check;
    }
    if (auto refused = readField(form.lowStock, "Low Stock Alert", record.lowStockLevel)) {
        check.message = *refused;
        return check;
    }
    if (auto refused = readField(form.cost, "Cost per Unit", record.costPerUnit)) {
        check.message = *refused;
        return check;
    }
    record.isActive = form.active;
    check.outcome = Outcome::save;
    check.record = record;
    return check;
}

QList<DropDownChoice> stockModes() {
    return {{QStringLiteral("stock_in"), QStringLiteral("Stock In")},
            {QStringLiteral("stock_out"), QStringLiteral("Stock Out / Waste")}};
}

std::optional<double> stockQuantity(const QString& text) {
    const auto value = readTypedNumber(text);
    // The comparison is negated so that a NaN, which is not above 0, would be turned away too.
    if (!value || !(*value > 0)) return std::nullopt;
    return value;
}

// ---- services -------------------------------------------------------------------------

QList<DropDownChoice> pricingModes() {
    // "fixed" is a pricing mode but not a usage basis; usageBases offers per order in its place,
    // and addEntry translates between the two.
    return {{laundry_vocab::perKilo(), QStringLiteral("Per Kilo")},
            {laundry_vocab::perPiece(), QStringLiteral("Per Piece")},
            {QStringLiteral("fixed"), QStringLiteral("Fixed")}};
}

QList<DropDownChoice> billingModes() {
    return {{QStringLiteral("actual_weight"), QStringLiteral("Actual / Range")},
            {QStringLiteral("round_up_weight"), QStringLiteral("Fixed / Round Up")}};
}

QList<DropDownChoice> usageBases() {
    return {{laundry_vocab::perKilo(), QStringLiteral("Per Kilo")},
            {laundry_vocab::perPiece(), QStringLiteral("Per Piece")},
            {laundry_vocab::perOrder(), QStringLiteral("Per Order")}};
}

QList<DropDownChoice> stages() {
    return {{laundry_vocab::washing(), QStringLiteral("Washing")},
            {laundry_vocab::ready(), QStringLiteral("Ready for Pickup")}};
}

QString pricingLabel(const QString& pricingType) {
    if (pricingType == laundry_vocab::perPiece()) return QStringLiteral("Per Piece");
    if (pricingType == QLatin1String("fixed")) return QStringLiteral("Fixed");
    // An empty or unknown pricing type falls through to per kilo, matching the default
    // serviceFormFor gives an empty one.
    return QStringLiteral("Per Kilo");
}

QString billingLabel(const QString& billingMode) {
    return billingMode == QLatin1String("round_up_weight") ? QStringLiteral("Fixed / Round Up")
                                                           : QStringLiteral("Actual / Range");
}

QString serviceSubtitle(const LaundryService& service) {
    return QStringList{pricingLabel(service.pricingType), billingLabel(service.billingMode),
                       AppFormatters::currency(service.price),
                       AppFormatters::quantity(service.turnaroundHours) + QLatin1Char('h')}
        .join(QStringLiteral(" | "));
}

ServiceForm serviceFormFor(const std::optional<LaundryService>& service, const QList<LaundryRecipeItem>& recipe,
                           const QList<LaundrySupply>& activeSupplies) {
    ServiceForm form;
    if (!service) return form;
    form.name = service->name;
    // Empty stored modes get the same defaults as a new form, so the drop-downs start on a choice
    // they offer.
    form.pricingType = service->pricingType.isEmpty() ? laundry_vocab::perKilo() : service->pricingType;
    form.rate = twoDecimals(service->price);
    form.turnaround = QString::number(service->turnaroundHours, 'f', 0);
    form.minimumWeight = twoDecimals(service->minimumBillableWeight);
    form.minimumCharge = twoDecimals(service->minimumCharge);
    form.billingMode = service->billingMode.isEmpty() ? QStringLiteral("actual_weight") : service->billingMode;
    for (const LaundryRecipeItem& item : recipe) {
        RecipeEntry entry;
        entry.supplyId = item.supplyId;
        entry.quantity = twoDecimals(item.quantityPerUnit);
        entry.usageBasis = item.usageBasis;
        entry.stage = item.stage;
        // The entry is flagged, not dropped, so the user sees that a supply has gone; checkService
        // then refuses until it is chosen again.
        entry.unavailable = !supplyFor(activeSupplies, item.supplyId);
        form.entries.append(entry);
    }
    return form;
}

bool addEntry(ServiceForm& form, const QList<LaundrySupply>& activeSupplies) {
    if (activeSupplies.isEmpty()) return false;
    QSet<QString> used;
    for (const RecipeEntry& e : form.entries) used.insert(e.supplyId);
    // The first supply is the fallback for when each one is already used, so a further entry
    // repeats it. `pick` points into activeSupplies, which the empty test above guarantees has a
    // first element.
    const LaundrySupply* pick = &activeSupplies.first();
    for (const LaundrySupply& s : activeSupplies) {
        if (!used.contains(s.id)) {
            pick = &s;
            break;
        }
    }
    RecipeEntry entry;
    entry.supplyId = pick->id;
    // Per-kilo and per-piece modes serve directly as a basis; "fixed" does not, so it becomes per
    // order.
    entry.usageBasis = form.pricingType == QLatin1String("fixed") ? laundry_vocab::perOrder() : form.pricingType;
    form.entries.append(entry);
    return true;
}

void chooseSupply(RecipeEntry& entry, const QString& supplyId, const QList<LaundrySupply>& activeSupplies) {
    // An id that is not active leaves the entry untouched, flag included, so the flag is cleared
    // only together with a usable supply.
    if (!supplyFor(activeSupplies, supplyId)) return;
    entry.supplyId = supplyId;
    entry.unavailable = false;
}

QString entryCostLine(const RecipeEntry& entry, const QList<LaundrySupply>& activeSupplies) {
    // The flag is tested before the list, so a flagged entry stays without a cost line until
    // chooseSupply clears it, even if its id is active again.
    const LaundrySupply* supply = entry.unavailable ? nullptr : supplyFor(activeSupplies, entry.supplyId);
    if (!supply) return {};
    // An unreadable quantity counts as 0 while the user is still typing. With a quantity of 2 and
    // a unit cost of 2.50, the line says it adds 5.00.
    const double quantity = readTypedNumber(entry.quantity).value_or(0);
    return QStringLiteral("Cost: ") + AppFormatters::currency(supply->costPerUnit) + QStringLiteral(" / ") +
           supply->unit + kBullet + QStringLiteral("Adds ") + AppFormatters::currency(quantity * supply->costPerUnit) +
           QLatin1Char(' ') + basisWords(entry.usageBasis) + kBullet + QStringLiteral("Deduct at ") +
           stageLabel(entry.stage);
}

std::optional<QString> entryCostWarning(const RecipeEntry& entry, const QList<LaundrySupply>& activeSupplies) {
    const LaundrySupply* supply = entry.unavailable ? nullptr : supplyFor(activeSupplies, entry.supplyId);
    // A missing supply gets no warning here because there is no name to show; pricingPreview still
    // reports it through missingCost.
    if (!supply || supply->costPerUnit > 0) return std::nullopt;
    return supply->name + QStringLiteral(" has no cost per unit. Set its cost so it is included in laundry pricing.");
}

PricingPreview pricingPreview(const ServiceForm& form, const QList<LaundrySupply>& activeSupplies) {
    PricingPreview p;
    const double rate = readTypedNumber(form.rate).value_or(0);
    const double minimumWeight = readTypedNumber(form.minimumWeight).value_or(1);
    // A blank minimum charge shows the rate, as checkService saves it. An unreadable one also
    // shows the rate here but is refused on saving.
    const double minimumCharge = readTypedNumber(form.minimumCharge).value_or(rate);
    double cost = 0;
    for (const RecipeEntry& e : form.entries) {
        const LaundrySupply* supply = e.unavailable ? nullptr : supplyFor(activeSupplies, e.supplyId);
        // An entry without a usable cost is left out of the sum and marks the preview as
        // incomplete; the other entries still count.
        if (!supply || !(supply->costPerUnit > 0)) {
            p.missingCost = true;
            continue;
        }
        // Quantities are added as they stand, whatever their usage basis: the preview takes one
        // kilo, one piece or one order as the unit.
        cost += readTypedNumber(e.quantity).value_or(0) * supply->costPerUnit;
    }
    // Rounding comes after the sum, so small costs are not lost one by one: three entries of 0.004
    // make 0.012, shown as 0.01, where rounding each first would give 0. With a rate of 120 and
    // supplies of 5, the total is 125.
    p.supplyCost = roundMoney(cost);
    p.total = roundMoney(rate + p.supplyCost);
    // Tested by exclusion, so an unknown pricing type is treated as per kilo, in line with
    // pricingLabel and basisWords.
    const bool perKilo = form.pricingType != QLatin1String("fixed") && form.pricingType != laundry_vocab::perPiece();
    p.title =
        QStringLiteral("Pricing Preview (") +
        (form.pricingType == QLatin1String("fixed") ? QStringLiteral("per order") : basisWords(form.pricingType)) +
        QLatin1Char(')');
    p.lines.append({QStringLiteral("Base Service Price"), AppFormatters::currency(rate)});
    if (perKilo) {
        p.lines.append({QStringLiteral("Minimum Charge"), AppFormatters::currency(minimumCharge)});
        p.lines.append({QStringLiteral("Billing"), (form.billingMode == QLatin1String("round_up_weight")
                                                        ? QStringLiteral("Fixed / Round Up from ")
                                                        : QStringLiteral("Actual / Range from ")) +
                                                       AppFormatters::quantity(minimumWeight) + QStringLiteral(" kg")});
    }
    p.lines.append({QStringLiteral("Included Supply Cost"), AppFormatters::currency(p.supplyCost)});
    p.lines.append({QStringLiteral("Computed Service Total Preview"), AppFormatters::currency(p.total)});
    return p;
}

ServiceCheck checkService(const ServiceForm& form, const std::optional<LaundryService>& edited,
                          const QList<LaundryService>& activeServices) {
    ServiceCheck check;
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return check;
    check.outcome = Outcome::refuse;
    const QString editedId = edited ? edited->id : QString();
    for (const LaundryService& s : activeServices) {
        // Services are matched by name alone, so the same name with another pricing mode is still
        // a duplicate.
        if (s.id != editedId && sameText(s.name, name)) {
            check.message = QString::fromLatin1(LaundryRepository::kDuplicateService);
            return check;
        }
    }
    LaundryService service = edited ? *edited : LaundryService{};
    service.name = name;
    service.pricingType = form.pricingType;
    service.billingMode = form.billingMode;
    // The form has no active switch, so saving an inactive service makes it active.
    service.isActive = true;
    if (auto refused = readField(form.rate, "Default Rate", service.price)) {
        check.message = *refused;
        return check;
    }
    if (auto refused = readField(form.turnaround, "Default Turnaround Hours", service.turnaroundHours)) {
        check.message = *refused;
        return check;
    }
    if (auto refused = readField(form.minimumWeight, "Minimum Billable Weight", service.minimumBillableWeight)) {
        check.message = *refused;
        return check;
    }
    if (form.minimumCharge.trimmed().isEmpty()) {
        // This relies on the rate having been read into service.price above; moving it earlier
        // would copy the old price. With a rate of 120, a blank minimum becomes 120, while a typed
        // "0.00" stays 0.
        service.minimumCharge = service.price;
    } else if (auto refused = readField(form.minimumCharge, "Minimum Charge", service.minimumCharge)) {
        check.message = *refused;
        return check;
    }
    for (const RecipeEntry& e : form.entries) {
        // The flag is tested before the quantity, so a flagged entry blocks the save even with a
        // quantity of 0. Entries accepted before it are already in check.recipe, which is why the
        // recipe counts only when the outcome is save.
        if (e.unavailable) {
            check.message = QString::fromLatin1(kChooseSupplyAgain);
            return check;
        }
        const double quantity = readTypedNumber(e.quantity).value_or(0);
        // An entry without a supply or with a blank, unreadable or non-positive quantity is left
        // out silently, so setting a quantity to 0 takes that supply out of the saved recipe.
        if (e.supplyId.trimmed().isEmpty() || !(quantity > 0)) continue;
        LaundryRecipeItem item;
        item.productId = service.id;
        item.supplyId = e.supplyId.trimmed();
        item.quantityPerUnit = quantity;
        item.usageBasis = e.usageBasis;
        item.stage = e.stage;
        check.recipe.append(item);
    }
    check.outcome = Outcome::save;
    check.service = service;
    return check;
}

QString deleteServiceText(bool used) {
    // `used` must have the same value here and in deleteServiceDone, or the question and the
    // message after it would disagree.
    return used ? QStringLiteral("This service is used by existing orders. It will be marked inactive instead.")
                : QStringLiteral("This service will be removed from the active service list.");
}

QString deleteServiceDone(bool used) {
    return used ? QStringLiteral("Service marked inactive.") : QStringLiteral("Service deleted.");
}

// ---- reset ---------------------------------------------------------------------------------

bool canReset(const ResetForm& form) {
    // The phrase alone is not enough: with both boxes cleared there is nothing to reset. The busy
    // test keeps a second reset from starting while one is running. Only outer spaces are trimmed,
    // so a doubled space inside the phrase fails.
    return !form.busy && form.confirmation.trimmed().toUpper() == QLatin1String(kResetPhrase) &&
           (form.clearServices || form.clearSupplies);
}

}  // namespace qpos::laundry_setup
