#pragma once
#include <QString>

namespace qpos {

class AppDatabase;

// The yearly document numbers of purchasing: `prefix` (such as "PO-2026-")
// followed by six digits, one past the highest number of that branch and
// prefix (0 when none, or when its part after the last "-" is not a whole
// number). The number is unique over every branch, so one that another
// branch's sequence holds already is passed over.
enum class PurchasingDocument { PurchaseOrder, StockReceipt };
QString nextPurchasingNumber(AppDatabase& db, PurchasingDocument document, const QString& branchCode,
                             const QString& prefix);

}  // namespace qpos
