// Purchasing at the back office: receiving a 50-line delivery against its
// approved order (target: under 50 ms, stock, costs, movements, payable and
// audit included) and listing 5,000 stored orders with their lines (the
// lines of all orders are read in one statement, not one query per order).
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include "bench_support.h"

#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "services/audit_trail_service.h"
#include "viewmodels/purchase_order_viewmodel.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

// Grants whatever permission is asked, under one fixed manager identity, so no step of ordering or
// receiving depends on stored users or roles.
class BenchManager : public PermissionChecker {
public:
    bool can(const QString&) const override { return true; }
    QString currentUserId() const override { return QStringLiteral("bench-manager"); }
    QString currentUserName() const override { return QStringLiteral("Bench Manager"); }
    QString currentUserRole() const override { return QStringLiteral("manager"); }
};

// A complete purchasing back end over a database file in its own temporary folder. The constructor
// builds the parts in dependency order: the database first, then audit, expiry, inventory and
// ledger, which receiving takes by reference.
struct PurchasingBench {
    PurchasingBench() {
        // Set before the database is opened, so whatever looks up APPDATA from here on gets the
        // temporary folder. The variable belongs to the whole process and is not restored when the
        // fixture goes.
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("purchasing.db")));
        db->initialize();
        db->repairSchema();
        audit = std::make_unique<AuditTrailService>(*db);
        expiry = std::make_unique<ExpiryRepository>(ExpiryRepository::Dependencies{.db = *db});
        inventory = std::make_unique<InventoryRepository>(InventoryRepository::Dependencies{.db = *db, .user = &user});
        orders = std::make_unique<PurchaseOrderRepository>(
            PurchaseOrderRepository::Dependencies{.db = *db, .audit = *audit, .user = &user});
        ledger = std::make_unique<SupplierLedgerRepository>(
            SupplierLedgerRepository::Dependencies{.db = *db, .audit = *audit, .user = &user});
        receiving = std::make_unique<ReceivingRepository>(ReceivingRepository::Dependencies{
            .db = *db, .audit = *audit, .ledger = *ledger, .expiry = *expiry, .inventory = *inventory, .user = &user});
    }

    // Stores the products in one transaction, which spares a commit per row, and returns them as
    // written. Ids always start at bench-product-0 and conflicts abort, so call it once per
    // fixture.
    QList<Product> addProducts(int count) {
        QList<Product> out;
        db->transaction([&] {
            for (int i = 0; i < count; ++i) {
                Product p;
                p.id = QStringLiteral("bench-product-%1").arg(i);
                p.name = QStringLiteral("Product %1").arg(i, 3, 10, QLatin1Char('0'));
                p.sku = QStringLiteral("SKU-%1").arg(i);
                p.costPrice = 10;
                p.sellingPrice = 15;
                p.stockQty = 100;
                db->insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
                out << p;
            }
        });
        return out;
    }

    // Takes an order through save, submission and approval, with one line per product. A line is
    // 10 boxes of 12 at 120 a box: 120 pieces at 10 each, which equals the product's own cost
    // price.
    PurchaseOrder approvedOrder(const QList<Product>& products) {
        PurchaseOrderInput in;
        in.supplierName = QStringLiteral("Bench Supplier");
        in.userName = QStringLiteral("Bench Manager");
        for (const Product& p : products) {
            PurchaseOrderItemDraft d;
            d.product = p;
            d.quantity = 10;
            d.unit = QStringLiteral("Box");
            d.conversionQty = 12;
            d.cost = 120;
            in.items << d;
        }
        // Each step works on the order the previous one returned, so the caller gets the order as
        // approval left it.
        PurchaseOrder o = orders->save(in);
        o = orders->submitForApproval(o, in.userName);
        return orders->approve(o, in.userName);
    }

    // Members are destroyed in reverse order: the repositories go first, then the database they
    // refer to, and this folder last, once nothing holds the file open. Keep it declared first.
    QTemporaryDir dir;
    BenchManager user;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuditTrailService> audit;
    std::unique_ptr<ExpiryRepository> expiry;
    std::unique_ptr<InventoryRepository> inventory;
    std::unique_ptr<PurchaseOrderRepository> orders;
    std::unique_ptr<SupplierLedgerRepository> ledger;
    std::unique_ptr<ReceivingRepository> receiving;
};

}  // namespace

// Each run receives every line of a fresh approved 50-line order in full.
static void BM_ReceivePurchaseOrder50Lines(benchmark::State& state) {
    // Built once per call of the benchmark function, so received orders and their stock pile up in
    // the same database from one run to the next.
    PurchasingBench b;
    const QList<Product> products = b.addProducts(50);
    for (auto _ : state) {
        // Creating and approving the order and filling in the receipt stay outside the timing;
        // only the receiving call is measured.
        state.PauseTiming();
        ReceivingInput in;
        in.order = b.approvedOrder(products);
        in.userName = QStringLiteral("Bench Manager");
        in.freight = 150;
        for (const PurchaseOrderItem& item : in.order.items) {
            ReceivingItemDraft d;
            d.item = item;
            d.receivedQty = item.quantity;
            // Below the ordered 120, so the delivery arrives at a cost that differs from the
            // order: 1.5 a box, or 15 on a line of 10.
            d.actualCost = 118.5;
            in.items << d;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.receiving->receivePurchaseOrder(in).totalReceivedCost);
    }
    state.counters["lines"] = 50;
}
BENCHMARK(BM_ReceivePurchaseOrder50Lines)->Unit(benchmark::kMillisecond);

// 5,000 stored orders of three lines each, listed with their lines.
static void BM_ListPurchaseOrders5000(benchmark::State& state) {
    PurchasingBench b;
    const QList<Product> products = b.addProducts(40);
    // Rows are written straight into the tables, past the repository's save and approval steps,
    // all in one transaction to keep the setup short.
    b.db->transaction([&] {
        QSqlDatabase& conn = b.db->instance().connection();
        Insert order(conn, QStringLiteral("purchase_orders"),
                     {"id", "po_number", "supplier_name", "status", "subtotal", "grand_total", "created_by",
                      "created_at", "updated_at"});
        Insert line(conn, QStringLiteral("purchase_order_items"),
                    {"id", "purchase_order_id", "product_id", "product_name", "quantity", "unit", "conversion_qty",
                     "cost", "subtotal"});
        // Picked by i % 5, which gives 1,000 orders in each status.
        static const char* statuses[] = {"draft", "pending_approval", "approved", "received", "closed"};
        for (int i = 0; i < 5000; ++i) {
            const QString id = QStringLiteral("bench-po-%1").arg(i);
            // Orders are half an hour apart, so order 48 falls a full day after order 0 and no two
            // share a creation time.
            const QString at = isoTimestamp(QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 1800));
            order.run({id, QStringLiteral("PO-2025-%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                       QStringLiteral("Supplier %1").arg(i % 60), QString::fromLatin1(statuses[i % 5]), 3600.0, 3600.0,
                       QStringLiteral("Bench Manager"), at, at});
            for (int k = 0; k < 3; ++k) {
                // The steps of 7 keep an order's three products distinct among the 40: order 39
                // takes products 39, 6 and 13.
                const Product& p = products.at((i + k * 7) % products.size());
                // 10 boxes at 120 make 1,200, and three such lines add up to the 3,600 stored on
                // the order.
                line.run({QStringLiteral("%1-line-%2").arg(id).arg(k), id, p.id, p.name, 10.0, QStringLiteral("Box"),
                          12.0, 120.0, 1200.0});
            }
        }
    });
    // Run after the fill, so the query planner's statistics describe the full tables.
    b.db->execute(QStringLiteral("ANALYZE"));
    if (state.range(0) == 1) {
        // As the application lists them: the view model reads on a worker's own
        // connection; the time is what the UI thread spends, answer_ms until the list is in.
        PurchaseOrderViewModel vm(*b.orders);
        // Captures the path by value and opens a separate database for each read, because a Qt SQL
        // connection may only be used on the thread that created it. The result holds the orders
        // and summary themselves, as the local repository ends with the call.
        vm.setBackgroundReader([path = b.db->databasePath()] {
            AppDatabase db(path);
            db.openForWorker();
            AuditTrailService audit(db);
            PurchaseOrderRepository orders({.db = db, .audit = audit});
            return PurchaseOrderViewModel::Read{orders.getPurchaseOrders(), orders.summary()};
        });
        double answer = 0;
        for (auto _ : state) {
            QElapsedTimer t;
            t.start();
            vm.load();
            // Only load() is timed. Events must then be processed until the worker's answer has
            // arrived, or the next run would start with a read still pending. The separate timer
            // keeps running through this wait.
            state.PauseTiming();
            while (vm.isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Nanoseconds to milliseconds; each run overwrites the value, so the counter reports
            // the last one.
            answer = double(t.nsecsElapsed()) / 1e6;
            state.ResumeTiming();
        }
        state.counters["orders"] = double(vm.allOrders().size());
        state.counters["answer_ms"] = answer;
        // Ends here because a benchmark function may run its state loop only once; the loop below
        // belongs to argument 0.
        return;
    }
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto list = b.orders->getPurchaseOrders();
        listed = list.size();
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["orders"] = double(listed);
}
// Arg 0: the repository's read; 1: the list view model reading on a worker.
BENCHMARK(BM_ListPurchaseOrders5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
