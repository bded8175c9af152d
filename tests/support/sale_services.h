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
