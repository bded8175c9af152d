#pragma once

// A fresh database with the customer ledger, the customer repository and
// view model over fakes (audit trail, signed-in user, clock), and helpers
// that write customers, sales and laundry orders straight into the tables.

#include <QString>
#include <memory>

#include "repositories/customer_repository.h"
#include "services/app_refresh_controller.h"
#include "services/customer_ledger_service.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"
#include "viewmodels/customer_viewmodel.h"

namespace qpos::test {

struct CustomerRow {
    QString id = {};
    QString name = {};
    double creditLimit = 0;
    double balance = 0;  // posted as an opening debit on the ledger
    QString status = QStringLiteral("active");
    QString notes = {};
    QString businessName = {};
    QString mobile = {};
    bool creditEnabled = true;
};

struct SaleRow {
    QString id = {};
    QString customerId = {};  // empty: matched by name
    QString customerName = {};
    double grandTotal = 100;
    double amountDue = 0;
    QString dueDate = {};
    QString createdAt = QStringLiteral("2026-12-01T09:00:00.000");
    QString status = QStringLiteral("completed");
    QString paymentMethod = QStringLiteral("utang_credit");
    QString paymentType = QStringLiteral("Credit");
    QString invoiceNumber = {};  // empty: "INV-" + id
};

struct LaundryRow {
    QString id = {};
    QString customerId = {};
    QString customerName = {};
    double total = 300;
    double paid = 0;
    QString status = QStringLiteral("received");
    QString pickupAt = {};
    QString createdAt = QStringLiteral("2026-12-10T09:00:00.000");
};

class CustomerFixture {
public:
    // The clock stands at 2026-12-15 10:00 local time.
    CustomerFixture();

    AppDatabase& db() { return fresh.db(); }
    void addCustomer(const CustomerRow& row);
    void addSale(const SaleRow& row);
    void addLaundry(const LaundryRow& row);
    // Signs in as `role` (an empty role signs out).
    void signInAs(const QString& role);

    FreshDatabase fresh;
    FakeAuditTrail audit;
    FakePermissions user;
    FakeClock clock;
    AppRefreshController refresh;
    CustomerLedgerService ledger;
    CustomerRepository repository;
    CustomerViewModel viewModel;
};

}  // namespace qpos::test
