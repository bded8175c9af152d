#pragma once

#include <QString>

#include "models/laundry_models.h"

namespace qpos {

// Who takes a laundry order's payment and completes it: the signed-in user.
struct LaundryCashier {
    QString userId{};
    QString userName{};
};

// Where the laundry repository records a completed, fully paid order as a
// completed sale (the sales tables belong to the sale recorder, a service).
class LaundrySaleWriter {
public:
    virtual ~LaundrySaleWriter() = default;
    // Writes the sale inside the caller's open transaction and returns its
    // id; a refusal throws and the caller's rollback takes everything back.
    virtual QString recordLaundrySale(const LaundryOrder& order, const LaundryCashier& cashier) = 0;
    // The caller's transaction holding that sale has committed.
    virtual void saleCommitted(const QString& saleId) { (void)saleId; }
};

}  // namespace qpos
