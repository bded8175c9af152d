/*
 * Turns the buyer of a sale into a customer on file, either by finding a match on mobile number or
 * TIN or by inserting a new row. The search and the insert share one transaction, and only an
 * inserted row is audited and then pushed to the sync hook.
 */
#include <QUuid>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/customer_repository.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"

namespace qpos {

Customer CustomerRepository::saveBuyerAsCustomer(const Customer& buyer) {
    requireSignedIn();
    if (!deps_.user->can(QStringLiteral("sales.complete")))
        throw AppError::state(QStringLiteral("Permission denied. Contact an Owner or Admin."));
    const QString name = buyer.name.trimmed();
    if (name.isEmpty()) throw AppError::state(QStringLiteral("Customer name is required."));
    deps_.db.ensureCustomerLedgerSchema();

    // Set inside the transaction to tell the push below whether the row is new.
    bool added = false;
    const QVariantMap stored = deps_.db.transaction([&] {
        const QString mobile = buyer.mobileNumber.trimmed();
        const QString tin = buyer.tin.trimmed();
        // With neither number given there is nothing to match on, so a new customer is inserted
        // even if the name is already on file.
        if (!mobile.isEmpty() || !tin.isEmpty()) {
            // Each number is bound twice so that an empty one cannot match customers who have
            // none. If the mobile number and the TIN belong to two different customers, the one
            // created first is taken.
            const auto rows =
                deps_.db.rawQuery(QStringLiteral("SELECT * FROM customers WHERE (? <> '' AND trim(mobile_number) = ?) "
                                                 "OR (? <> '' AND trim(tin) = ?) ORDER BY created_at ASC LIMIT 1"),
                                  {mobile, mobile, tin, tin});
            // The customer on file comes back as stored; the buyer's other details are not written
            // over it.
            if (!rows.isEmpty()) return rows.first();
        }
        Customer fresh = buyer;
        // Any id the buyer came with is replaced.
        fresh.id = newId();
        fresh.name = name;
        if (fresh.createdAt.trimmed().isEmpty()) fresh.createdAt = nowText();
        // A buyer saved at the counter gets no credit line of its own: the
        // limit, balance and status are those of a new account.
        fresh.creditLimit = 0;
        fresh.currentBalance = 0;
        fresh.availableCredit = 0;
        fresh.creditStatus = QStringLiteral("active");
        deps_.db.insert(QStringLiteral("customers"), fresh.toMap(), AppDatabase::Conflict::Abort);
        const QVariantMap after =
            deps_.db.query(QStringLiteral("customers"), {}, QStringLiteral("id = ?"), {fresh.id}, {}, 1).value(0);
        auditAdded(after);
        added = true;
        return after;
    });

    if (added) pushSaved(stored);
    return Customer::fromMap(stored);
}

}  // namespace qpos
