/*
 * Holds the loaded customers with one summary each and puts the access checks in front of the
 * repository's writes. A load reads the customers and the activity sums for one day, builds the
 * summaries and swaps both lists in together. Each write checks access first, stores through the
 * repository, and then reloads and bumps the revision through afterChange. The remaining reads go
 * to the repository on each call, and a changed signal marks the start and the end of each load.
 */
#include "viewmodels/customer_viewmodel.h"

#include <QMetaMethod>

#include "repositories/customer_repository.h"
#include "repositories/permission_checker.h"
#include "services/app_refresh_controller.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/role_groups.h"

namespace qpos {

// A signed-in "cashier" is not read-only, so it may collect and add at a counter but not manage.
// Without a sign-in the role text has no effect: the result is read-only with every right off.
CustomerAccess CustomerAccess::forRole(bool signedIn, const QString& roleText) {
    CustomerAccess a;
    a.signedIn = signedIn;
    const QString role = normalizedRoleText(roleText);
    a.readOnly = !signedIn || role == QStringLiteral("viewer") || role == QStringLiteral("auditor");
    a.mayManage = signedIn && (role == QStringLiteral("owner") || role == QStringLiteral("admin"));
    a.mayCollect = signedIn && !a.readOnly;
    a.mayAddAtCounter = signedIn && !a.readOnly;
    return a;
}

CustomerViewModel::CustomerViewModel(Dependencies deps, QObject* parent) : QObject(parent), deps_(deps) {}

QDate CustomerViewModel::today() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.nowDateTime().date();
}

// Worked out anew on each call, so a changed role or a sign-out counts from the next check on.
CustomerAccess CustomerViewModel::access() const {
    if (!deps_.user) return CustomerAccess::forRole(false, {});
    return CustomerAccess::forRole(deps_.user->isSignedIn(), deps_.user->currentUserRole());
}

bool CustomerViewModel::loadCustomers() {
    loading_ = true;
    emit changed();
    try {
        // The day is read once, so the sums and summaryDate_ agree even when midnight passes
        // during the load.
        const QDate day = today();
        QList<Customer> list = deps_.repository.getCustomers();
        const CustomerActivityIndex index = deps_.repository.activityIndex(day);
        QList<CustomerSummary> summaries;
        summaries.reserve(list.size());
        for (const Customer& c : list) summaries.append(CustomerSummary::build(c, index.totalsFor(c.id, c.name)));
        // The members are replaced only after every read and build above has succeeded; an
        // exception before this point leaves the old list and summaries matching each other.
        customers_ = std::move(list);
        summaries_ = std::move(summaries);
        summaryDate_ = day;
        loadError_.clear();
        // Reached only on success, so a failed load does not mark the list as current.
        revisions_.markCurrent();
    } catch (const std::exception& e) {
        loadError_ = QString::fromUtf8(e.what());
        qCWarning(lcDb).noquote() << "Customer load failed:" << loadError_;
    }
    // Cleared before the signal, so that listeners see the load as finished and refreshIfStale is
    // no longer held back.
    loading_ = false;
    emit changed();
    return loadError_.isEmpty();
}

std::optional<CustomerSummary> CustomerViewModel::summaryFor(const QString& customerId) const {
    for (const CustomerSummary& s : summaries_)
        if (s.customer.id == customerId) return s;
    return std::nullopt;
}

// The reload comes first so that whoever reacts to the bump finds the new list here. A reload that
// fails with a std::exception is kept in loadError_ and does not throw, so the stored change is
// still announced and returned to the caller.
void CustomerViewModel::afterChange() {
    loadCustomers();
    revisions_.bumpOwn();
}

Customer CustomerViewModel::saveCustomer(const Customer& customer) {
    if (!access().mayManage)
        throw AppError::state(QStringLiteral("Only an owner or an admin can add or edit customers."));
    Customer stored = deps_.repository.saveCustomer(customer);
    afterChange();
    return stored;
}

Customer CustomerViewModel::addCustomerAtCounter(const Customer& customer) {
    const CustomerAccess a = access();
    // Two separate refusals, so a signed-out user is told to sign in and a read-only role is told
    // it lacks the right.
    if (!a.signedIn) throw AppError::state(QString::fromLatin1(kSignInToAdd));
    if (!a.mayAddAtCounter) throw AppError::state(QString::fromLatin1(kAddRefused));
    Customer stored = deps_.repository.addCustomer(customer);
    afterChange();
    return stored;
}

CustomerLedgerEntry CustomerViewModel::recordLedgerPayment(const QString& userId, const QString& customerId,
                                                           const QString& notes, const QString& paymentMethod,
                                                           const QString& referenceNumber, double amount,
                                                           const QString& userName) {
    Q_UNUSED(userId);
    Q_UNUSED(userName);
    if (!access().mayCollect) throw AppError::state(QStringLiteral("Your role cannot record customer payments."));
    CustomerLedgerEntry entry =
        deps_.repository.recordLedgerPayment(customerId, notes, paymentMethod, referenceNumber, amount);
    afterChange();
    return entry;
}

QList<CustomerLedgerEntry> CustomerViewModel::ledgerEntries(const QString& customerId) {
    return deps_.repository.getLedgerEntries(customerId);
}

QList<CustomerSaleLine> CustomerViewModel::salesOf(const Customer& customer) {
    return deps_.repository.salesOf(customer.id, customer.name);
}

QList<CustomerLaundryLine> CustomerViewModel::laundryOrdersOf(const Customer& customer) {
    return deps_.repository.laundryOrdersOf(customer.id, customer.name);
}

QSet<QString> CustomerViewModel::customersWithInvoice(const QString& text) {
    QSet<QString> out;
    // Blank text returns before the repository is asked.
    if (text.trimmed().isEmpty()) return out;
    const auto matches = deps_.repository.invoiceMatches(text);
    for (const Customer& c : customers_) {
        // A customer matches by id or by the key made from the name, so a match known only by name
        // still finds its customer. Two loaded customers with the same key are both included.
        if (matches.customerIds.contains(c.id) || matches.nameKeys.contains(CustomerActivityIndex::nameKey(c.name)))
            out.insert(c.id);
    }
    return out;
}

}  // namespace qpos
