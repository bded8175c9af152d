#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

#include "models/customer.h"
#include "models/customer_activity.h"
#include "models/customer_ledger_entry.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class CustomerSyncHook;
class PermissionChecker;

// Records a collection in its own transaction and settles the customer's
// open sales (CustomerLedgerService in the application).
class CustomerCollections {
public:
    virtual ~CustomerCollections() = default;
    virtual CustomerLedgerEntry recordCollection(const QString& userId, const QString& customerId, const QString& notes,
                                                 const QString& paymentMethod, const QString& referenceNumber,
                                                 double amount, const QString& userName) = 0;
};

// The customer SQL: the directory, saves with their audit entry, the ledger
// reads and collections.
class CustomerRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        CustomerCollections& ledger;
        const PermissionChecker* user = nullptr;  // the signed-in user; none: saves are refused
        CustomerSyncHook* sync = nullptr;         // none: nothing leaves the terminal
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
    };
    explicit CustomerRepository(Dependencies deps);

    // Every customer, by name in plain text order.
    QList<Customer> getCustomers();

    // Inserts a new customer (an empty id gets a new UUID) or updates an
    // existing one. An update writes only the columns the form edits: the
    // balance is kept as stored, and the available credit and credit status
    // are derived from the stored balance and the new limit (the status stays
    // "blocked" or "inactive" only when the customer is saved so). The audit entry
    // names the signed-in user and commits with the row; the backend push
    // follows the commit. Gives the customer as stored.
    Customer saveCustomer(const Customer& customer);

    // Inserts a new customer and never touches a stored one: a customer whose
    // id is already on file is refused with nothing written (an empty id gets
    // a new UUID). Who may add is the caller's rule; a signed-in user is still
    // needed, as the audit entry names them and commits with the row. The
    // backend push follows the commit. Gives the customer as stored.
    Customer addCustomer(const Customer& customer);

    // The buyer of a sale added to the customer list at payment, by a cashier
    // allowed to complete sales (no customer-management right needed): the
    // customer on file with the buyer's exact mobile number or TIN when there
    // is one, else the buyer inserted as a new customer with its
    // CUSTOMER_INFO_ADDED entry, in one transaction. Gives the customer on file.
    Customer saveBuyerAsCustomer(const Customer& buyer);

    QList<CustomerLedgerEntry> getLedgerEntries(const QString& customerId);

    // A collection recorded by the signed-in user.
    CustomerLedgerEntry recordLedgerPayment(const QString& customerId, const QString& notes,
                                            const QString& paymentMethod, const QString& referenceNumber,
                                            double amount);

    // Every customer's sales, laundry orders and today's collections, summed
    // by the database in one pass over each table. `today` (a local date)
    // decides what is overdue and what counts as today's.
    CustomerActivityIndex activityIndex(const QDate& today);
    // The customer's sales and laundry orders, newest first: the rows with
    // the customer's id, and the rows without a customer id under the
    // customer's name.
    QList<CustomerSaleLine> salesOf(const QString& customerId, const QString& customerName);
    QList<CustomerLaundryLine> laundryOrdersOf(const QString& customerId, const QString& customerName);
    // The customers with a sale whose invoice number contains `text`
    // (ignoring case): their ids, and the name keys of sales without one.
    struct InvoiceMatches {
        QSet<QString> customerIds;
        QSet<QString> nameKeys;
    };
    InvoiceMatches invoiceMatches(const QString& text);

private:
    void requireSignedIn() const;
    // Hands a stored customer row to the backend push; a failed push never
    // undoes the save.
    // The audit entry of a customer just added, under the signed-in user.
    void auditAdded(const QVariantMap& after);
    void pushSaved(const QVariantMap& stored);
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
};

}  // namespace qpos
