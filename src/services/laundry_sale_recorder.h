#pragma once

#include <functional>

#include "repositories/laundry_sale_writer.h"

namespace qpos {

class CashierShiftRepository;
class Clock;
class SaleRecorder;
struct StoreSettings;

// Records a completed, paid laundry order through the sale recorder: the next
// number of this terminal's invoice series, the tax engine's breakdown
// (prices include VAT where the store is VAT-registered), the audit entries
// and the offline records of any sale. The sale belongs to the signed-in
// cashier and to that cashier's open shift on this device; when that cashier
// has none, to the newest shift open on this device (the drawer the cash goes
// into), never to another device's; with no shift open here it has none. Its one line is the
// order ("Laundry - " and the service, category "Laundry") at the order's
// amount before discount; its notes keep the order's own number.
class LaundrySaleRecorder final : public LaundrySaleWriter {
public:
    struct Dependencies {
        SaleRecorder& recorder;
        CashierShiftRepository& shifts;
        // The store settings in force (VAT registration and rate).
        std::function<StoreSettings()> settings;
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit LaundrySaleRecorder(Dependencies deps);

    QString recordLaundrySale(const LaundryOrder& order, const LaundryCashier& cashier) override;
    void saleCommitted(const QString& saleId) override;

    // The sale's notes: "Laundry Order: <service> | <order number>".
    static QString saleNotes(const LaundryOrder& order);
    // The line's details: the quantity type and quantity ("kilo 3.2"), then
    // " | Add-ons: " and the add-on names when there are any.
    static QString lineDetails(const LaundryOrder& order);

private:
    QString newId() const;
    Dependencies deps_;
};

}  // namespace qpos
