/*
 * Test support that puts the purchasing repositories on one database, one clock, one user and one
 * recording audit, so a test can drive an order from draft to receipt and then look at what was
 * stored. A test stores its products first, gets an order from approvedOrder, turns its lines into
 * drafts with counted and passes them to receive. The reading helpers go back to the database and
 * not to returned objects, so they show what was really written. Stock alerts and audit calls are
 * collected in lists that keep growing through a test.
 */
#pragma once

// A fresh database with the purchasing repositories over it, a movable
// clock (2026-03-01 10:00), a signed-in manager and helpers that store
// products and approved purchase orders.

#include <QDateTime>
#include <QString>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"

namespace qpos::test {

// Fields are filled by position: {"soap", 10, 120, "Box", 12} orders 10 boxes at 120 a box, with
// 12 stock units in a box.
struct PurchasingLine {
    QString productId;
    double quantity = 10;
    double cost = 100;
    QString unit = QStringLiteral("Piece");
    // Stock units in one ordered unit. Quantity and cost stay per ordered unit; 4 accepted boxes
    // of 12 raise the stock by 48.
    double conversion = 1;
};

struct PurchasingFixture : CatalogFixture {
    PurchasingFixture()
        : clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0))),
          expiry({.db = db(), .clock = &clock}),
          inventory({.db = db(), .user = &user, .clock = &clock}),
          orders({.db = db(), .audit = audit, .user = &user, .clock = &clock}),
          ledger({.db = db(), .audit = audit, .user = &user, .clock = &clock}),
          receiving({.db = db(),
                     .audit = audit,
                     .ledger = ledger,
                     .expiry = expiry,
                     .inventory = inventory,
                     .user = &user,
                     .clock = &clock,
                     .stockAlertCheck = [this](const QStringList& ids, const QString& source) {
                         // One entry per check, the source before the colon and the product ids
                         // after it, as in "stock_receipt:soap".
                         alertChecks << source + QLatin1Char(':') + ids.join(QLatin1Char(','));
                     }}) {
        // The repositories already hold a pointer to this user, so filling it after they are built
        // is early enough.
        user.role = QStringLiteral("manager");
        user.userName = QStringLiteral("Mara Manager");
        user.rights = {QStringLiteral("supplier_ledger.view"), QStringLiteral("supplier_ledger.add_payment"),
                       QStringLiteral("supplier_ledger.export_statement")};
        // Creates these tables up front, so a test can count their rows even when its receipt was
        // refused.
        db().ensureReceivingSchema();
        db().ensureSupplierLedgerSchema();
        db().ensureExpirySchema();
    }

    // The id also gives the name and SKU: "soap" is stored as "Soap" with "SKU-soap", and error
    // messages are compared against that capitalised name.
    Product product(const QString& id, double stock = 0, double cost = 0) {
        Product p;
        p.id = id;
        p.name = id.left(1).toUpper() + id.mid(1);
        p.sku = QStringLiteral("SKU-") + id;
        p.stockQty = stock;
        p.costPrice = cost;
        return insertProduct(p);
    }

    PurchaseOrderInput input(const QList<PurchasingLine>& lines,
                             const QString& supplier = QStringLiteral("Acme Trading")) {
        PurchaseOrderInput in;
        in.supplierName = supplier;
        in.userName = QStringLiteral("Mara Manager");
        for (const PurchasingLine& l : lines) {
            PurchaseOrderItemDraft d;
            // An id without a stored product still gives a line, with the id as its name.
            const auto row = productRow(l.productId);
            d.product = row.isEmpty() ? Product{.id = l.productId, .name = l.productId} : Product::fromMap(row);
            d.quantity = l.quantity;
            d.cost = l.cost;
            d.unit = l.unit;
            d.conversionQty = l.conversion;
            in.items << d;
        }
        return in;
    }

    // Saved, submitted and approved.
    PurchaseOrder approvedOrder(const QList<PurchasingLine>& lines,
                                const QString& supplier = QStringLiteral("Acme Trading")) {
        PurchaseOrder o = orders.save(input(lines, supplier));
        // Works on the order returned by the step before, since approval needs the submitted
        // state. The three steps leave three audit calls behind, so tests that compare a receipt's
        // own entries clear the list first.
        o = orders.submitForApproval(o, QStringLiteral("Mara Manager"));
        return orders.approve(o, QStringLiteral("Mara Manager"));
    }

    // Sets just the received count and cost. Damage, rejects, missing units, reason and dates keep
    // their defaults until a test fills them in.
    static ReceivingItemDraft counted(const PurchaseOrderItem& item, double received, double cost) {
        ReceivingItemDraft d;
        d.item = item;
        d.receivedQty = received;
        d.actualCost = cost;
        return d;
    }

    // Covers freight and discount; a test that needs additional charges or notes builds its own
    // ReceivingInput.
    StockReceipt receive(const PurchaseOrder& order, const QList<ReceivingItemDraft>& items, double freight = 0,
                         double discount = 0) {
        ReceivingInput in;
        in.order = order;
        in.items = items;
        in.userName = QStringLiteral("Mara Manager");
        in.freight = freight;
        in.discount = discount;
        return receiving.receivePurchaseOrder(in);
    }

    // A missing product also reads as 0, so a 0 here does not prove that the row exists.
    double stockOf(const QString& id) { return productRow(id).value(QStringLiteral("stock_qty")).toDouble(); }
    double costOf(const QString& id) { return productRow(id).value(QStringLiteral("cost_price")).toDouble(); }
    QString statusOf(const QString& orderId) {
        return db()
            .query(QStringLiteral("purchase_orders"), {QStringLiteral("status")}, QStringLiteral("id = ?"), {orderId})
            .value(0)
            .value(QStringLiteral("status"))
            .toString();
    }
    QStringList auditActions() const {
        QStringList out;
        for (const auto& c : audit.calls) out << c.action;
        return out;
    }

    // Members are built in the order they are declared, whatever the constructor's list says. The
    // clock must stay above the repositories, and expiry, inventory and ledger above receiving,
    // which is given them.
    FakeClock clock;
    ExpiryRepository expiry;
    InventoryRepository inventory;
    PurchaseOrderRepository orders;
    SupplierLedgerRepository ledger;
    ReceivingRepository receiving;
};

}  // namespace qpos::test
