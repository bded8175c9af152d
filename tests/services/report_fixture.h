/*
 * Gives each test its own database and a compliance report service whose clock is set to 09:00 on
 * 10 March 2025. Helpers insert rows directly, and run() then generates a report from them. The
 * record returned by sale() ties the rest together: its id links breakdowns and lines, and
 * refund() takes the whole record. Several helpers use fixed dates in early 2025, so a test's
 * filter has to cover them where they matter.
 */
#pragma once

// A fresh database with helpers that store sales, tax breakdowns, lines,
// corrections, customers and ledger entries the way the reports read them.

#include <QUuid>

#include "local_db/app_database.h"
#include "models/pos_transaction.h"
#include "services/compliance_report_service.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"

namespace qpos::test {

struct ReportFixture {
    FreshDatabase fresh;
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(9, 0))};
    // Needs fresh and clock declared above it, since it is built from the database and the clock's
    // address.
    ComplianceReportService service{db(), &clock};

    ReportFixture() {
        // Creates the tables up front, so helpers can insert and reports can query them even when
        // a test stores no such rows.
        db().ensureCorrectionSchema();
        db().ensureCustomerLedgerSchema();
        db().ensureReprintControlSchema();
        db().ensureXReadingSchema();
        db().ensureZReadingSchema();
    }

    AppDatabase& db() { return fresh.db(); }

    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // A stored sale; `edit` adjusts the record before it is written.
    PosTransaction sale(const QString& createdAt, double total, const std::function<void(PosTransaction&)>& edit = {}) {
        PosTransaction t;
        t.id = newId();
        // Zero-padded to six digits: the first sale is SI-000001, the second SI-000002.
        t.invoiceNumber = QStringLiteral("SI-%1").arg(++invoices_, 6, 10, QLatin1Char('0'));
        t.cashierId = QStringLiteral("u-1");
        t.cashierName = QStringLiteral("Ana");
        t.subtotal = total;
        t.grandTotal = total;
        t.createdAt = createdAt;
        // Runs after the defaults, so it can override any of them, and before the insert, so the
        // returned record matches what was stored. Changing grandTotal here leaves subtotal at the
        // original total.
        if (edit) edit(t);
        db().insert(QStringLiteral("transactions"), t.toMap(), AppDatabase::Conflict::Abort);
        return t;
    }

    void breakdown(const QString& saleId, const QVariantMap& amounts) {
        // The keys set below replace entries of the same name in amounts, so a caller cannot
        // choose the id or the dates.
        QVariantMap row = amounts;
        row.insert(QStringLiteral("id"), newId());
        row.insert(QStringLiteral("transaction_id"), saleId);
        row.insert(QStringLiteral("created_at"), QStringLiteral("2025-03-01T00:00:00.000"));
        row.insert(QStringLiteral("updated_at"), QStringLiteral("2025-03-01T00:00:00.000"));
        db().insert(QStringLiteral("tax_breakdowns"), row, AppDatabase::Conflict::Abort);
    }

    void line(const QString& saleId, const QString& productId, double qty, double total, const QVariant& cost = {}) {
        // The unit price is derived from the line total: 4 pieces for 50 give 12.5. A quantity of
        // zero or less stores price 0, which avoids dividing by zero. Without a cost the snapshot
        // is an invalid QVariant, distinct from a cost of 0.
        db().insert(QStringLiteral("transaction_items"),
                    {{"id", newId()},
                     {"transaction_id", saleId},
                     {"product_id", productId},
                     {"product_name", QStringLiteral("Product ") + productId},
                     {"sku", QStringLiteral("SKU-") + productId},
                     {"quantity", qty},
                     {"price", qty > 0 ? total / qty : 0},
                     {"discount", 0},
                     {"total", total},
                     {"unit_cost_snapshot", cost}},
                    AppDatabase::Conflict::Abort);
    }

    void refund(const PosTransaction& sale, double amount) {
        // Dated 2 March 2025 at 10:00 whatever the sale's own date. The sale's stored status is
        // not touched.
        db().insert(QStringLiteral("refund_transactions"),
                    {{"id", newId()},
                     {"refund_reference", newId()},
                     {"sale_id", sale.id},
                     {"invoice_number", sale.invoiceNumber},
                     {"refund_amount", amount},
                     {"reason", "damaged"},
                     {"approved_by", "Mgr"},
                     {"refunded_at", "2025-03-02T10:00:00.000"}},
                    AppDatabase::Conflict::Abort);
    }

    void customer(const QString& id, const QString& name, const QString& mobile, double limit) {
        // The id is the caller's choice, so that entry() can refer to it.
        db().insert(QStringLiteral("customers"),
                    {{"id", id},
                     {"name", name},
                     {"mobile_number", mobile},
                     {"credit_limit", limit},
                     {"created_at", "2025-01-01T00:00:00.000"}},
                    AppDatabase::Conflict::Abort);
    }

    void entry(const QString& customerId, const QString& type, double amount, const QString& createdAt,
               const QString& method = {}) {
        // The amount goes in with the sign given. A null method becomes an empty string, so the
        // column receives text and not a null value.
        db().insert(QStringLiteral("customer_ledger_entries"),
                    {{"id", newId()},
                     {"customer_id", customerId},
                     {"entry_type", type},
                     {"amount", amount},
                     {"payment_method", method.isNull() ? QStringLiteral("") : method},
                     {"created_at", createdAt}},
                    AppDatabase::Conflict::Abort);
    }

    ComplianceReportResult run(ComplianceReportType type, const ComplianceReportFilter& filter = {}) {
        return service.generate(type, filter);
    }

private:
    // Counts per fixture, so numbering restarts with each new one.
    int invoices_ = 0;
};

// The filter of whole days, first 00:00:00.000 to last 23:59:59.999.
inline ComplianceReportFilter days(const QDate& first, const QDate& last) {
    ComplianceReportFilter f;
    f.from = first.startOfDay();
    // Ending at midnight instead would cut off the last day's rows, such as a refund at 10:00.
    // Passing the same date twice covers that one day.
    f.to = QDateTime(last, QTime(23, 59, 59, 999));
    return f;
}

}  // namespace qpos::test
