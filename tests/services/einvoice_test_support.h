/*
 * Builds a ready-made setting for e-invoice tests, with real repositories and services running on
 * one throwaway database. Tests put sales and item lines straight into the tables, run the
 * services on them, and count rows to see what was stored. The repository and the queue share one
 * fake clock.
 */
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "repositories/transaction_repository.h"
#include "services/bir_profile_service.h"
#include "services/einvoice_document_service.h"
#include "services/einvoice_export_queue.h"
#include "support/catalog_fixture.h"
#include "support/recording_audit_trail.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"

namespace qpos::test {

// One database with the e-invoice services over it, a fixed clock, a
// signed-in user and an export folder of its own.
struct EInvoiceRig {
    // Members are built from top to bottom, so each must stay below the ones it takes. The queue
    // comes last because it uses documents, recorded, user, clock and folder.
    FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5))};
    AuditTrailService trail{db};
    // Only the queue gets this recorder. Profile changes go to trail, so they do not mix with the
    // queue's audit calls.
    RecordingAuditTrail recorded{db};
    FakePermissions user;
    TransactionRepository transactions{{.db = db, .clock = &clock}};
    BirProfileService profiles{{.db = db, .audit = trail}};
    EInvoiceDocumentService documents{db, transactions, profiles};
    QTemporaryDir folder;
    EInvoiceExportQueue queue{{.db = db,
                               .documents = documents,
                               .audit = recorded,
                               .signedIn = &user,
                               .clock = &clock,
                               .exportFolder = folder.filePath(QStringLiteral("exports"))}};

    // The total is bound three times, as subtotal, grand total and cash received, with tax,
    // discount and change at 0. The default createdAt equals the clock's start.
    void addSale(const QString& id, const QString& invoice, double total,
                 const QString& customer = QStringLiteral("Ana"),
                 const QString& createdAt = QStringLiteral("2026-03-04T09:05:00.000")) {
        db.execute(
            QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, customer_name, "
                           "subtotal, discount_total, tax_total, grand_total, payment_method, payment_type, "
                           "cash_received, change_amount, status, sync_status, created_at) "
                           "VALUES (?, ?, 'c-1', 'Carla', ?, ?, 0, 0, ?, 'cash', 'full', ?, 0, 'completed', "
                           "'pending', ?)"),
            {id, invoice, customer, total, total, total, createdAt});
    }
    // The id joins sale and name, so names must differ within a sale: ("s1", "Rice", 2, 50) stores
    // id s1Rice with total 100. The sale's own total is not touched.
    void addItem(const QString& saleId, const QString& name, double qty, double price) {
        db.execute(
            QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
                           "price, discount, total) VALUES (?, ?, 'p', ?, ?, ?, 0, ?)"),
            {saleId + name, saleId, name, qty, price, qty * price});
    }
    // Both arguments become SQL text, so string values in where need their own quotes. COUNT(*)
    // gives one row even for an empty table, so first() has something to read.
    qint64 rows(const QString& table, const QString& where = QStringLiteral("1")) {
        return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table + QStringLiteral(" WHERE ") + where)
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }
};

}  // namespace qpos::test
