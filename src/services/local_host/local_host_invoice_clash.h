#pragma once

#include <QString>
#include <optional>

namespace qpos {

class AppDatabase;
struct PosTransaction;

// The code a host answers a received sale whose invoice number another sale
// on the host already carries (numbers issued before each terminal had its
// own series). The sender keeps the sale and shows it as a conflict.
inline constexpr const char* kInvoiceNumberInUse = "INVOICE_NUMBER_IN_USE";

// Whether another sale stored on the host (any id but the received one's)
// carries the received sale's invoice number; the refusal's words, naming
// the number and both terminals (by terminal code where the host knows the
// device, else by device id), or none. A blank number never clashes.
std::optional<QString> invoiceNumberClash(AppDatabase& db, const PosTransaction& received, const QString& senderDeviceId,
                                          const QString& hostDeviceId);

}  // namespace qpos
