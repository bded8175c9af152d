#pragma once
#include <QString>
#include <functional>

#include "repositories/audit_recorder.h"

namespace qpos {

class Clock;
class PermissionChecker;

namespace purchasing_rights {
inline const QString kViewSupplierLedger = QStringLiteral("supplier_ledger.view");
inline const QString kAddSupplierPayment = QStringLiteral("supplier_ledger.add_payment");
inline const QString kExportSupplierStatement = QStringLiteral("supplier_ledger.export_statement");
}  // namespace purchasing_rights

// Who acts on purchase orders, receipts and the supplier ledger. Every
// change needs a signed-in user (no checker: nobody is signed in); the
// ledger's reads and payments need their rights as well.
namespace purchasing_access {

// Fails with `message` unless somebody is signed in.
void requireSignedIn(const PermissionChecker* user, const QString& message);
// Fails with `message` unless the signed-in user holds the right.
void requireRight(const PermissionChecker* user, const QString& key, const QString& message);
// Owners, administrators and managers approve purchase orders.
bool mayApprove(const QString& role);

// The audit entry's user: the signed-in user's id, name and role; the
// name given (trimmed, "System" when blank) only where nobody is signed in.
AuditRecordOptions actingUser(const PermissionChecker* user, const QString& givenName);
// The name written on the rows themselves: the given name trimmed, else the
// signed-in user's name.
QString actingName(const PermissionChecker* user, const QString& givenName);

// A new record id from the injected generator, else a UUID version 4.
QString newId(const std::function<QString()>& uuid);
// The injected clock, else the system clock.
const Clock& clockOf(const Clock* clock);

}  // namespace purchasing_access
}  // namespace qpos
