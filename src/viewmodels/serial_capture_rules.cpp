/*
 * Works out which cart lines need serial or IMEI numbers and checks what is entered for them.
 * planFor turns the cart into lines with a unit count, or a refusal; for those units, offeredUnits
 * and entryRefusal compare against the numbers collected in Used, and soldInputFor builds the
 * record of one sold unit. Comparisons go through key, so case and surrounding spaces make no
 * difference.
 */
#include "viewmodels/serial_capture_rules.h"

#include <cmath>

namespace qpos::serial_capture {

bool needsSerial(const Product& p) { return p.isSerializedItem && p.serialNumberRequired; }

namespace {

// The whole number of units in `quantity`, or none.
std::optional<int> wholeUnits(double quantity) {
    // The tolerance absorbs floating-point error: 2.00005 counts as 2, while 2.5 rounds to 3, is
    // 0.5 away and is refused. Zero, negative and non-finite quantities give none.
    const double n = std::round(quantity);
    if (!std::isfinite(quantity) || std::abs(quantity - n) > 0.0001 || n < 1) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

// All or nothing: one unsuitable quantity clears the lines gathered so far. A product that itself
// needs a serial is planned as such, and its combo parts are then not looked at.
Plan planFor(const QList<CartItem>& cart, const ProductLookup& lookup) {
    Plan plan;
    const auto refuse = [&plan](const QString& name) {
        plan.lines.clear();
        plan.refusal = name + QStringLiteral(" needs a whole-number quantity for serial tracking.");
        return plan;
    };
    for (int i = 0; i < cart.size(); ++i) {
        const CartItem& line = cart.at(i);
        if (needsSerial(line.product)) {
            const std::optional<int> n = wholeUnits(line.quantity);
            if (!n) return refuse(line.product.name);
            plan.lines << Line{i, *n, line, {}};
            continue;
        }
        if (!lookup || !line.product.isCombo()) continue;
        for (const ProductComboComponent& part : line.product.comboComponents) {
            const std::optional<Product> component = lookup(part.componentProductId);
            if (!component || !needsSerial(*component)) continue;
            // The product of both factors must be whole, not each factor: 2 combos using 1.5 give
            // 3 units, but 1 combo gives 1.5 and is refused under the combo's name.
            const std::optional<int> n = wholeUnits(line.quantity * part.qtyUsed);
            if (!n) return refuse(line.product.name);
            CartItem item;
            item.product = *component;
            item.quantity = *n;
            item.unitPrice = component->sellingPrice;
            // i stays the index of the combo's cart line, so several planned lines may share it.
            plan.lines << Line{i, *n, item, line.product.name};
        }
    }
    return plan;
}

QString key(const QString& text) { return text.trimmed().toLower(); }

void Used::add(const QString& serial, const QString& imei) {
    if (!key(serial).isEmpty()) serials.insert(key(serial));
    if (!key(imei).isEmpty()) imeis.insert(key(imei));
}

// A unit without a serial stays on offer even when its IMEI is used; entryRefusal catches that
// case.
QList<ElectronicsSerialItem> offeredUnits(const QList<ElectronicsSerialItem>& available, const Used& used) {
    QList<ElectronicsSerialItem> out;
    for (const ElectronicsSerialItem& u : available) {
        const QString k = key(u.serialNumber);
        if (k.isEmpty() || !used.serials.contains(k)) out << u;
    }
    return out;
}

QString dialogTitle(int position, int count) {
    if (count == 1) return QStringLiteral("Serial / IMEI Required");
    return QStringLiteral("Serial / IMEI %1 of %2").arg(position).arg(count);
}

QString unitLabel(const ElectronicsSerialItem& unit) {
    return unit.serialNumber.trimmed().isEmpty() ? unit.imeiNumber : unit.serialNumber;
}

std::optional<QString> entryRefusal(const QString& serial, const QString& imei, const Used& used) {
    const QString s = key(serial);
    const QString m = key(imei);
    if (s.isEmpty() && m.isEmpty()) return kEnterSerial;
    // An IMEI names one unit as surely as a serial does: the same IMEI twice
    // in one sale would sell one unit twice.
    if ((!s.isEmpty() && used.serials.contains(s)) || (!m.isEmpty() && used.imeis.contains(m))) return kAlreadySelected;
    return std::nullopt;
}

// Numbers are trimmed but keep their case, unlike the keys used for comparing.
ElectronicsSoldSerialInput soldInputFor(const CartItem& line, const QString& unitId, const QString& serial,
                                        const QString& imei) {
    ElectronicsSoldSerialInput in;
    in.productId = line.product.id;
    in.productName = line.product.name;
    in.serialItemId = unitId;
    in.serialNumber = serial.trimmed();
    in.imeiNumber = imei.trimmed();
    in.modelNumber = line.product.modelNumber;
    in.cost = line.product.costPrice;
    in.sellingPrice = line.unitPrice;
    in.warrantyDays = line.product.defaultWarrantyDays;
    in.warrantyType = line.product.warrantyType;
    return in;
}

}  // namespace qpos::serial_capture
