#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "models/cart_item.h"
#include "models/electronics_records.h"

namespace qpos {

// Serial capture at payment: one serial number or IMEI for every unit of a
// serial-tracked line, no unit twice in a sale and no unit that was sold
// before.
namespace serial_capture {

inline const QString kEnterSerial = QStringLiteral("Enter serial number or IMEI.");
inline const QString kAlreadySelected = QStringLiteral("This serial is already selected.");
inline const QString kAlreadySold = QStringLiteral("This serial was already sold.");

// Both flags of the product on.
bool needsSerial(const Product& product);

struct Line {
    int cartIndex = -1;
    int count = 0;  // units to capture
    // What the units are captured for: the cart line itself, or, for a
    // bundle's serial-tracked component, a line of that component (its
    // product, the units the bundle line holds, its own selling price).
    CartItem item;
    QString partOf;  // the bundle's name for a component; empty otherwise
};
struct Plan {
    QList<Line> lines;  // cart order; a bundle's components in the bundle's order
    QString refusal;    // "<name> needs a whole-number quantity for serial tracking."
};
// Finds a catalogue product by id (a bundle's components); none: unknown.
using ProductLookup = std::function<std::optional<Product>(const QString& productId)>;
// The lines to capture, or the refusal of the first line whose quantity is
// not a whole number of at least one (within 0.0001). A bundle (a combo)
// counts for each component that needs a serial: its line's quantity times
// the component's quantity, refused under the bundle's name. Without a
// lookup bundles count for nothing.
Plan planFor(const QList<CartItem>& cart, const ProductLookup& lookup = {});

// Comparison key of a serial or IMEI: trimmed, lower-cased.
QString key(const QString& text);

// The serials and IMEIs captured so far in one confirmation.
struct Used {
    QSet<QString> serials;
    QSet<QString> imeis;
    void add(const QString& serial, const QString& imei);
};

// The units offered in a dialog: those whose serial number is not used yet
// (units without a serial number are always offered).
QList<ElectronicsSerialItem> offeredUnits(const QList<ElectronicsSerialItem>& available, const Used& used);
QString dialogTitle(int position, int count);
// The drop-down entry of a unit: its serial number, else its IMEI.
QString unitLabel(const ElectronicsSerialItem& unit);
// Why "Use Serial" may not close the dialog: nothing entered, or a serial
// or IMEI already captured in this sale; none when it may.
std::optional<QString> entryRefusal(const QString& serial, const QString& imei, const Used& used);

ElectronicsSoldSerialInput soldInputFor(const CartItem& line, const QString& unitId, const QString& serial,
                                        const QString& imei);

}  // namespace serial_capture
}  // namespace qpos
