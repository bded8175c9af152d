#pragma once

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

#include "models/customer.h"
#include "models/customer_activity.h"
#include "models/customer_ledger_entry.h"
#include "viewmodels/customer_activity_summary.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AppRefreshController;
class Clock;
class CustomerRepository;
class PermissionChecker;

// What the signed-in user may do with customers. Viewers and auditors only
// read; owners and admins manage (add and edit); every other signed-in role
// collects payments and may add a new customer at a counter that takes in
// an order for one. Nobody signed in may change anything.
struct CustomerAccess {
    bool signedIn = false;
    bool readOnly = true;
    bool mayManage = false;
    bool mayCollect = false;
    bool mayAddAtCounter = false;

    static CustomerAccess forRole(bool signedIn, const QString& roleText);
};

// The one way the screens reach customers: the loaded list with each
// customer's summary (figures summed by the database once per load, never
// per customer per repaint), saves, collections and the per-customer reads.
// Saves and collections check the signed-in user's access, reload the list
// and then bump the refresh revision; a refused or failed one reloads
// nothing and bumps nothing.
class CustomerViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        CustomerRepository& repository;
        const PermissionChecker* user = nullptr;  // none: nobody is signed in
        const Clock* clock = nullptr;             // default: Clock::system()
    };
    explicit CustomerViewModel(Dependencies deps, QObject* parent = nullptr);

    static constexpr const char* kSignInToAdd = "Please sign in before adding a customer.";
    static constexpr const char* kAddRefused = "Your role cannot add customers.";

    // The refresh revision this view model follows (RevisionFollower's
    // rules): the directory screen registers as a screen that shows it, so a
    // sale at the counter only marks the list stale.
    RevisionFollower& revisions() { return revisions_; }

    // Replaces the list and the summaries. A failure keeps the previous list,
    // clears the loading flag and keeps the message (loadError) for the
    // screens to show with a retry; gives false then.
    bool loadCustomers();
    // Loads now when a revision arrived since the last load.
    void refreshIfStale() {
        if (revisions_.isStale() && !loading_) loadCustomers();
    }
    bool isStale() const { return revisions_.isStale(); }

    bool isLoading() const { return loading_; }
    QString loadError() const { return loadError_; }
    // A fresh copy the caller may change.
    QList<Customer> customers() const { return customers_; }
    const QList<Customer>& allCustomers() const { return customers_; }
    // One per customer, in list order, built at the last load.
    const QList<CustomerSummary>& summaries() const { return summaries_; }
    std::optional<CustomerSummary> summaryFor(const QString& customerId) const;
    // The local date the summaries were built for.
    QDate summaryDate() const { return summaryDate_; }

    CustomerAccess access() const;

    // Throws AppError: a refusal (not allowed) or the repository's failure.
    Customer saveCustomer(const Customer& customer);
    // A new customer added at a counter that takes in an order for one (the
    // laundry order dialog, whose own rule decides who works there): needs
    // mayAddAtCounter, not the directory's manage right. Only adds: a
    // customer whose id is already on file is refused and stays as stored.
    // Reloads and bumps as saveCustomer. Throws AppError.
    Customer addCustomerAtCounter(const Customer& customer);
    // A collection against the ledger balance, settling the oldest sales
    // first. The user ids are the caller's record of who collected; the
    // repository audits the signed-in user. Throws AppError.
    CustomerLedgerEntry recordLedgerPayment(const QString& userId, const QString& customerId, const QString& notes,
                                            const QString& paymentMethod, const QString& referenceNumber, double amount,
                                            const QString& userName);
    // Newest first.
    QList<CustomerLedgerEntry> ledgerEntries(const QString& customerId);
    QList<CustomerSaleLine> salesOf(const Customer& customer);
    QList<CustomerLaundryLine> laundryOrdersOf(const Customer& customer);
    // The ids of loaded customers with a sale whose invoice number contains
    // the text (ignoring case); empty for blank text.
    QSet<QString> customersWithInvoice(const QString& text);

signals:
    void changed();

private:
    QDate today() const;
    void afterChange();

    Dependencies deps_;
    QList<Customer> customers_;
    QList<CustomerSummary> summaries_;
    QDate summaryDate_;
    bool loading_ = false;
    QString loadError_;
    // A sale at the counter does not wait for the customer sums: with no
    // screen listening (nothing connected to changed) the list only stays
    // stale until refreshIfStale.
    RevisionFollower revisions_{[this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&CustomerViewModel::changed)))
            loadCustomers();
        else
            revisions_.markStale();
    }};
};

}  // namespace qpos
