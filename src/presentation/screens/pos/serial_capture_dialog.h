#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/cart_item.h"
#include "models/electronics_records.h"
#include "viewmodels/serial_capture_rules.h"

namespace qpos {

// The serial capture of a confirmation: one dialog per unit of every
// serial-tracked cart line (and bundle component), in cart order. It ends
// once with the captured units, or with nothing when the cashier cancels, a
// quantity is refused (the message says which) or the host goes away;
// nothing it does touches the cart. The serial field has the focus, so a
// scanner can type the serial, and Enter in either field uses it.
class SerialCapture {
public:
    struct Dependencies {
        std::function<QList<ElectronicsSerialItem>(const CartItem& line)> available;  // units in stock
        std::function<bool(const QString& serial, const QString& imei)> isSold;       // sold before
        std::function<void(const QString& text)> showMessage;
        // The catalogue's products by id: a bundle's serial-tracked components
        // are captured too. None: only the lines' own products.
        serial_capture::ProductLookup product;
    };
    using Done = std::function<void(std::optional<QList<ElectronicsSoldSerialInput>>)>;

    static void run(QWidget* host, const QList<CartItem>& cart, Dependencies deps, Done done);
};

}  // namespace qpos
