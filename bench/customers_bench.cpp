// Building the customer directory: 2,000 customers and 50,000 sales (a fifth
// of them on credit, a tenth matched by name only) and 5,000 laundry orders,
// loaded and summarised once (target: under 100 ms), and the directory's
// filter and search over the loaded summaries.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "repositories/customer_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "viewmodels/customer_viewmodel.h"

namespace {

using namespace qpos;

// Sales and orders are dealt out by index modulo this count, so it sets how many each customer
// gets: 50,000 / 2,000 is 25 sales apiece. Customers 0 to 999 get three laundry orders and the
// rest two.
constexpr int kCustomers = 2000;
constexpr int kCustomerSales = 50000;
constexpr int kLaundryOrders = 5000;

struct Directory {
    Directory() : db(QDir(dir.path()).filePath(QStringLiteral("customers.db"))) {
        // Set before initialize(), so a lookup of APPDATA from here on finds the temporary
        // directory and not the user's profile.
        qputenv("APPDATA", dir.path().toUtf8());
        db.initialize();
        db.repairSchema();
        db.ensureCustomerLedgerSchema();
        audit = std::make_unique<AuditTrailService>(db);
        // The ledger takes references to the database and the audit service, and the repository
        // takes all three, so each object must exist before the next one is made.
        ledger = std::make_unique<CustomerLedgerService>(CustomerLedgerService::Dependencies{db, *audit});
        repository = std::make_unique<CustomerRepository>(
            CustomerRepository::Dependencies{.db = db, .audit = *audit, .ledger = *ledger});
        viewModel = std::make_unique<CustomerViewModel>(CustomerViewModel::Dependencies{.repository = *repository});
        fill();
    }

    void fill() {
        QSqlDatabase& conn = db.instance().connection();
        // One transaction covers all 57,000 rows, so they are committed together and not one by
        // one.
        db.transaction([&] {
            bench::Insert customer(
                conn, QStringLiteral("customers"),
                {"id", "name", "mobile_number", "business_name", "notes", "credit_enabled", "credit_limit",
                 "current_balance", "available_credit", "credit_status", "created_at"});
            // The remainders give a repeatable mix. Customer 9 gets mobile 09170000009, limit 0 (9
            // % 3 is 0) and balance 1200 (9 % 5 is 4, times 300). The balance comes from the index
            // alone, not from the sales inserted below.
            for (int i = 0; i < kCustomers; ++i)
                customer.run({QStringLiteral("cust-%1").arg(i), QStringLiteral("Customer %1").arg(i),
                              QStringLiteral("0917%1").arg(i, 7, 10, QLatin1Char('0')),
                              i % 7 == 0 ? QStringLiteral("Store %1").arg(i) : QString(""),
                              i % 11 == 0 ? QStringLiteral("vip") : QString(""), 1, i % 3 == 0 ? 0 : 5000,
                              (i % 5) * 300.0, 0, QStringLiteral("active"), QStringLiteral("2025-01-01T08:00:00.000")});
            bench::Insert sale(
                conn, QStringLiteral("transactions"),
                {"id", "invoice_number", "cashier_id", "cashier_name", "customer_id", "customer_name", "subtotal",
                 "discount_total", "tax_total", "grand_total", "payment_method", "payment_type", "cash_received",
                 "change_amount", "status", "sync_status", "created_at", "due_date", "amount_due"});
            for (int i = 0; i < kCustomerSales; ++i) {
                const int c = i % kCustomers;
                // Since 2,000 is a multiple of 5 and of 10, all 25 sales of a customer fall in the
                // same class: customer 5 buys only on credit, customer 3 is matched only by name.
                // No sale is both, because i % 10 == 3 means i % 5 == 3.
                const bool credit = i % 5 == 0;
                const bool byName = i % 10 == 3;
                const QDateTime at = bench::saleTime(i);
                // A sale matched by name gets a null customer_id, leaving customer_name as its
                // only link. A credit sale falls due after 30 days, and only those with i also
                // divisible by 3 still owe their 250: sale 15 does, sale 5 does not.
                sale.run({QStringLiteral("cs-%1").arg(i), QStringLiteral("SI-%1").arg(i, 8, 10, QLatin1Char('0')),
                          bench::cashierOf(i), QStringLiteral("Cashier"),
                          byName ? QVariant() : QVariant(QStringLiteral("cust-%1").arg(c)),
                          QStringLiteral("Customer %1").arg(c), 250.0, 0.0, 0.0, 250.0,
                          credit ? QStringLiteral("utang_credit") : QStringLiteral("cash"),
                          credit ? QStringLiteral("Credit") : QStringLiteral("Cash"), 0.0, 0.0,
                          QStringLiteral("completed"), QStringLiteral("pending"), isoTimestamp(at),
                          credit ? at.date().addDays(30).toString(Qt::ISODate) : QString(""),
                          credit && i % 3 == 0 ? 250.0 : 0.0});
            }
            bench::Insert order(
                conn, QStringLiteral("laundry_orders"),
                {"id", "order_number", "customer_name", "contact_number", "service_id", "service_name", "total",
                 "status", "pickup_at", "created_at", "customer_id", "paid_amount", "balance"});
            for (int i = 0; i < kLaundryOrders; ++i) {
                // The step of 10 spreads the 5,000 orders over the same stretch of time as the
                // 50,000 sales.
                const QDateTime at = bench::saleTime(i * 10);
                order.run({QStringLiteral("lo-%1").arg(i), QStringLiteral("LO-%1").arg(i),
                           QStringLiteral("Customer %1").arg(i % kCustomers), QString(""), QStringLiteral("svc"),
                           QStringLiteral("Wash"), 300.0, QStringLiteral("received"), isoTimestamp(at.addDays(2)),
                           isoTimestamp(at), QStringLiteral("cust-%1").arg(i % kCustomers), 100.0, 200.0});
            }
        });
    }

    // Members are destroyed in reverse order: the view model, repository and services go before
    // the database they refer to, and the directory is removed last.
    QTemporaryDir dir;
    AppDatabase db;
    std::unique_ptr<AuditTrailService> audit;
    std::unique_ptr<CustomerLedgerService> ledger;
    std::unique_ptr<CustomerRepository> repository;
    std::unique_ptr<CustomerViewModel> viewModel;
};

// Built on the first call and then shared by both benchmarks. They call it ahead of their timing
// loops, so the fill is not measured.
Directory& directory() {
    static Directory d;
    return d;
}

void BM_CustomerDirectoryLoad2000Customers50000Sales(benchmark::State& state) {
    Directory& d = directory();
    for (auto _ : state) {
        d.viewModel->loadCustomers();
        benchmark::DoNotOptimize(d.viewModel->summaries().size());
    }
    // Checked after the loop so that a load that came back short is reported as an error and not
    // as a fast result.
    if (d.viewModel->summaries().size() != kCustomers) state.SkipWithError("the directory did not load");
    state.SetLabel("target < 100 ms");
}
BENCHMARK(BM_CustomerDirectoryLoad2000Customers50000Sales)->Unit(benchmark::kMillisecond);

void BM_CustomerDirectoryFilterAndInvoiceSearch(benchmark::State& state) {
    Directory& d = directory();
    // Needed when this benchmark is run alone. After the load benchmark the shared view model
    // already holds its summaries.
    if (d.viewModel->summaries().isEmpty()) d.viewModel->loadCustomers();
    const QDate today = d.viewModel->summaryDate();
    for (auto _ : state) {
        // Invoice numbers are padded to eight digits, so SI-0004 begins those of sales 40000 to
        // 49999, five for each customer. The set is looked up once per pass, and each customer
        // then needs only a contains() check.
        const QSet<QString> matches = d.viewModel->customersWithInvoice(QStringLiteral("SI-0004"));
        int visible = 0;
        for (const CustomerSummary& s : d.viewModel->summaries())
            if (customer_directory::passesFilter(s, CustomerDirectoryFilter::highBalance, today) &&
                customer_directory::passesSearch(s, QStringLiteral("SI-0004"), matches.contains(s.customer.id)))
                ++visible;
        benchmark::DoNotOptimize(visible);
        // The tiles are computed inside the loop, so their cost is part of the reported time.
        benchmark::DoNotOptimize(customer_directory::overviewTiles(d.viewModel->summaries(), today));
    }
}
BENCHMARK(BM_CustomerDirectoryFilterAndInvoiceSearch)->Unit(benchmark::kMillisecond);

}  // namespace
