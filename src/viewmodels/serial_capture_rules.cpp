#include "viewmodels/serial_capture_rules.h"

#include <cmath>

namespace qpos::serial_capture {

bool needsSerial(const Product& p) { return p.isSerializedItem && p.serialNumberRequired; }

Plan planFor(const QList<CartItem>& cart) {
    Plan plan;
    for (int i = 0; i < cart.size(); ++i) {
        const CartItem& line = cart.at(i);
        if (!needsSerial(line.product)) continue;
        const double n = std::round(line.quantity);
        if (std::abs(line.quantity - n) > 0.0001 || n < 1) {
            plan.lines.clear();
            plan.refusal = line.product.name + QStringLiteral(" needs a whole-number quantity for serial tracking.");
            return plan;
        }
        plan.lines << Line{i, static_cast<int>(n)};
    }
    return plan;
}

QString key(const QString& text) { return text.trimmed().toLower(); }

void Used::add(const QString& serial, const QString& imei) {
    if (!key(serial).isEmpty()) serials.insert(key(serial));
    if (!key(imei).isEmpty()) imeis.insert(key(imei));
}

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
