#pragma once

#include <QDateTime>

#include "local_db/app_database.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "utils/clock.h"

namespace qpos::test {

// The helpers a sale is stored with, built once over one database on a fixed
// clock and shared by every sale, as the application does (terminal
// "device-1").
struct SaleServices {
    explicit SaleServices(AppDatabase& database, const QDateTime& start = QDateTime(QDate(2025, 1, 6), QTime(8, 0)))
        : saleDb(database), clock(start) {}

    // A customer with credit on (active), the limit given and an opening
    // balance carried by one ledger debit (none for 0).
    void addCustomer(const QString& id, double limit, double balance = 0) {
        saleDb.execute(QStringLiteral("INSERT INTO customers (id, name, credit_enabled, credit_limit, current_balance, "
                                      "available_credit, credit_status, created_at) "
                                      "VALUES (?, ?, 1, ?, ?, 0, 'active', '2025-01-01')"),
                       {id, QStringLiteral("Cust ") + id, limit, balance});
        if (balance > 0)
            saleDb.execute(QStringLiteral("INSERT INTO customer_ledger_entries (id, customer_id, entry_type, amount, "
                                          "created_at) VALUES (?, ?, 'debit', ?, '2025-01-01T00:00:00.000')"),
                           {QStringLiteral("opening-") + id, id, balance});
    }

    AppDatabase& saleDb;
    FakeClock clock;
    AuditTrailService trail{saleDb};
    TransactionRepository salesTables{{.db = saleDb, .clock = &clock}};
    OfflineComplianceService offline{{.db = saleDb, .clock = &clock}};
    ExpiryRepository expiry{{.db = saleDb, .clock = &clock}};
    InvoiceNumberService invoiceNumbers{
        {.db = saleDb, .audit = &trail, .deviceId = [] { return QStringLiteral("device-1"); }, .clock = &clock}};
    SaleStockDeduction deduction{{.db = saleDb,
                                  .expiry = expiry,
                                  .offline = offline,
                                  .deviceId = [] { return QStringLiteral("device-1"); },
                                  .clock = &clock}};
    CustomerLedgerService ledger{{.db = saleDb, .audit = trail, .clock = &clock}};
};

}  // namespace qpos::test
