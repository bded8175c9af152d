/*
 * Saves to the customers table follow one path: check the sign-in, ensure the schema, write the
 * row and its audit entry in one transaction, then hand the stored row to the sync hook. The row
 * is read back after the write, and that copy serves the audit entry, the hook and the caller
 * alike. The user pointer in deps_ may be null, so requireSignedIn has to run before anything
 * reads the user. Ledger entries are read here, while collections are passed on to the ledger
 * dependency.
 */
#include "repositories/customer_repository.h"

#include <QDebug>
#include <QUuid>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/permission_checker.h"
#include "repositories/stock_sync_hook.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

const QString kCustomers = QStringLiteral("customers");

QString nextStatusAfterEdit(const QString& requested, double balance, double creditLimit) {
    // The form offers only "active" and "blocked"; a customer made inactive
    // elsewhere stays inactive through an edit.
    const QString status = requested.trimmed().toLower();
    // These two win over the credit check. Whatever else was requested, "over_limit" included, is
    // worked out again from the figures below.
    if (status == QStringLiteral("blocked") || status == QStringLiteral("inactive")) return status;
    // A limit of 0 is never exceeded. The 0.0001 absorbs rounding in doubles: with a limit of
    // 1000, a balance of 1000.00005 stays active and 1000.01 is over the limit.
    if (creditLimit > 0 && balance - creditLimit > 0.0001) return QStringLiteral("over_limit");
    return QStringLiteral("active");
}

}  // namespace

// The dependencies include references, so the database, audit recorder and ledger must outlive the
// repository.
CustomerRepository::CustomerRepository(Dependencies deps) : deps_(std::move(deps)) {}

QString CustomerRepository::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString CustomerRepository::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

void CustomerRepository::requireSignedIn() const {
    if (!deps_.user || !deps_.user->isSignedIn())
        throw AppError::state(QStringLiteral("Please sign in before changing customer records."));
}

QList<Customer> CustomerRepository::getCustomers() {
    deps_.db.ensureCustomerLedgerSchema();
    QList<Customer> out;
    const auto rows = deps_.db.query(kCustomers, {}, {}, {}, QStringLiteral("name ASC"));
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(Customer::fromMap(row));
    return out;
}

Customer CustomerRepository::saveCustomer(const Customer& customer) {
    requireSignedIn();
    deps_.db.ensureCustomerLedgerSchema();
    if (customer.name.trimmed().isEmpty()) throw AppError::state(QStringLiteral("Customer name is required."));

    const QVariantMap stored = deps_.db.transaction([&] {
        std::optional<QVariantMap> existing;
        // A blank id skips the lookup and means a new customer. An id that finds no row is
        // inserted too, under that same id.
        if (!customer.id.trimmed().isEmpty()) {
            const auto rows = deps_.db.query(kCustomers, {}, QStringLiteral("id = ?"), {customer.id}, {}, 1);
            if (!rows.isEmpty()) existing = rows.first();
        }
        QString id = customer.id;
        if (!existing) {
            Customer fresh = customer;
            if (fresh.id.trimmed().isEmpty()) fresh.id = newId();
            if (fresh.createdAt.trimmed().isEmpty()) fresh.createdAt = nowText();
            fresh.availableCredit = fresh.derivedAvailableCredit();
            // Abort makes a duplicate id fail instead of replacing the stored row.
            deps_.db.insert(kCustomers, fresh.toMap(), AppDatabase::Conflict::Abort);
            id = fresh.id;
        } else {
            // The balance belongs to the ledger: keep the stored one and
            // derive the credit figures from it, so a credit sale or a
            // collection posted while the form was open is not undone.
            const double balance = existing->value(QStringLiteral("current_balance")).toDouble();
            // The map is keyed by column name, so every name in the list below must be both a key
            // of toMap and a column. The balance and creation time are not in the list, so stale
            // form values for them never reach the row.
            const QVariantMap edited = customer.toMap();
            QVariantMap values;
            for (const char* key : {"name", "mobile_number", "address", "tin", "business_name", "email", "notes",
                                    "credit_enabled", "credit_limit", "default_due_days"}) {
                const QString k = QString::fromLatin1(key);
                values.insert(k, edited.value(k));
            }
            values.insert(QStringLiteral("available_credit"),
                          Customer::derivedAvailableCredit(customer.creditLimit, balance));
            // Raising a limit from 1000 to 2000 on a stored balance of 1500 turns "over_limit"
            // back into "active" here.
            values.insert(QStringLiteral("credit_status"),
                          nextStatusAfterEdit(customer.creditStatus, balance, customer.creditLimit));
            deps_.db.update(kCustomers, values, QStringLiteral("id = ?"), {id});
        }
        // Reading the row back picks up the columns the update left alone, such as the balance,
        // which the form's copy may hold with an older value.
        const QVariantMap after = deps_.db.query(kCustomers, {}, QStringLiteral("id = ?"), {id}, {}, 1).value(0);

        AuditRecordOptions options;
        options.userId = deps_.user->currentUserId();
        options.userName = deps_.user->currentUserName();
        options.role = deps_.user->currentUserRole();
        options.referenceNumber = id;
        // Left unset for an insert, since there is no earlier row to show.
        if (existing) options.beforeValue = *existing;
        options.afterValue = after;
        deps_.audit.record(existing ? QStringLiteral("CUSTOMER_INFO_UPDATED") : QStringLiteral("CUSTOMER_INFO_ADDED"),
                           QStringLiteral("customers"), options);
        return after;
    });

    // Runs once the transaction has returned, so the hook receives only a row whose save went
    // through.
    pushSaved(stored);
    return Customer::fromMap(stored);
}

Customer CustomerRepository::addCustomer(const Customer& customer) {
    requireSignedIn();
    deps_.db.ensureCustomerLedgerSchema();
    if (customer.name.trimmed().isEmpty()) throw AppError::state(QStringLiteral("Customer name is required."));

    const QVariantMap stored = deps_.db.transaction([&] {
        Customer fresh = customer;
        if (fresh.id.trimmed().isEmpty()) fresh.id = newId();
        // Checked in the same transaction as the insert, so a taken id gives a readable message
        // rather than a constraint error from the database.
        if (!deps_.db.query(kCustomers, {QStringLiteral("id")}, QStringLiteral("id = ?"), {fresh.id}, {}, 1).isEmpty())
            throw AppError::state(QStringLiteral("This customer is already on file."));
        if (fresh.createdAt.trimmed().isEmpty()) fresh.createdAt = nowText();
        fresh.availableCredit = fresh.derivedAvailableCredit();
        deps_.db.insert(kCustomers, fresh.toMap(), AppDatabase::Conflict::Abort);
        const QVariantMap after = deps_.db.query(kCustomers, {}, QStringLiteral("id = ?"), {fresh.id}, {}, 1).value(0);

        auditAdded(after);
        return after;
    });

    pushSaved(stored);
    return Customer::fromMap(stored);
}

// Call it inside the saving transaction and after requireSignedIn, because the user pointer is
// used without a null check.
void CustomerRepository::auditAdded(const QVariantMap& after) {
    AuditRecordOptions options;
    options.userId = deps_.user->currentUserId();
    options.userName = deps_.user->currentUserName();
    options.role = deps_.user->currentUserRole();
    options.referenceNumber = after.value(QStringLiteral("id")).toString();
    options.afterValue = after;
    deps_.audit.record(QStringLiteral("CUSTOMER_INFO_ADDED"), QStringLiteral("customers"), options);
}

void CustomerRepository::pushSaved(const QVariantMap& stored) {
    if (!deps_.sync) return;
    QVariantMap pushRow = stored;
    // Added to the copy only; the row given back to the caller does not carry the store code.
    pushRow.insert(QStringLiteral("store_code"), QStringLiteral("MAIN"));
    try {
        deps_.sync->customerSaved(pushRow);
    } catch (const std::exception& e) {
        qCDebug(lcSales).noquote() << "Customer sync failed: " << e.what();
    }
}

QList<CustomerLedgerEntry> CustomerRepository::getLedgerEntries(const QString& customerId) {
    deps_.db.ensureCustomerLedgerSchema();
    QList<CustomerLedgerEntry> out;
    const auto rows = deps_.db.query(QStringLiteral("customer_ledger_entries"), {}, QStringLiteral("customer_id = ?"),
                                     {customerId}, QStringLiteral("created_at DESC"));
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(CustomerLedgerEntry::fromMap(row));
    return out;
}

CustomerLedgerEntry CustomerRepository::recordLedgerPayment(const QString& customerId, const QString& notes,
                                                            const QString& paymentMethod,
                                                            const QString& referenceNumber, double amount) {
    requireSignedIn();
    // The user id goes first and the user name last. All the text arguments share one type, so a
    // swapped pair would still compile.
    return deps_.ledger.recordCollection(deps_.user->currentUserId(), customerId, notes, paymentMethod, referenceNumber,
                                         amount, deps_.user->currentUserName());
}

}  // namespace qpos
