// The jobs that write on a connection of their own: a sale stored at the
// counter while each runs commits, is never refused busy, and waits no
// longer than the bound AppDatabase states for it (with five times the room,
// for a busy machine).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "local_db/app_database.h"
#include "local_db/worker_connection.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/backup_service.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "services/offline_compliance_service.h"
#include "services/product_csv_service.h"
#include "services/reading_fixture.h"
#include "services/sale_recorder.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "support/catalog_fixture.h"
#include "support/future_wait.h"
#include "support/sale_services.h"
#include "support/sync_rig.h"
#include "support/temp_app_data.h"
#include "viewmodels/product_import_job.h"

using namespace qpos;

namespace {

// Stops the build if the receiver's batch outgrows the stated bound, because a longer commit could
// keep a counter waiting beyond the limit measured here.
static_assert(LocalHostCatalogReceiver::kSalesPerCommit <= AppDatabase::kRemoteSalesPerCommit,
              "the receiver commits no more sales at once than AppDatabase states");

// A counter storing one cash sale after another on its own connection to
// the file, on a thread of its own, until stopped: what the window does
// while a job writes beside it.
class WriterJobsCounter {
public:
    // The counter's findings. The thread fills in the rest while it runs; begunBeforeEnd is worked
    // out by stop() in the copy it returns.
    struct Tally {
        int stored = 0;
        int begunBeforeEnd = 0;  // sales begun before the job ended
        qint64 longestMs = 0;
        QStringList failures;
    };

    // `series`: the prefix of its invoice and sale ids, one per counter of a test.
    explicit WriterJobsCounter(QString path, QString series = QStringLiteral("CTR"))
        : path_(std::move(path)), series_(std::move(series)) {
        // Started in the body, not in the initialiser list, because run() uses members declared
        // after thread_ that would not exist yet.
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        // Returns once the first sale has been tried or the start has failed. Schema work and
        // warm-up are then over before a test begins its job.
        readyWait_.wait(lock, [this] { return ready_; });
    }
    // Joins the thread when a test leaves early, as after a failed ASSERT; destroying a
    // std::thread that is still joinable would end the program.
    ~WriterJobsCounter() { stop(); }

    // The sales begun so far.
    int begun() const { return begun_.load(); }

    // Ends the counter and returns its tally. The number begun is read before the flag is set, so
    // a sale started during the shutdown is not credited to the job: with 2 at the start and 9
    // here, 7 were begun meanwhile. A second call finds nothing to join. Sales stored and the
    // longest wait cover the counter's whole run.
    Tally stop(int begunAtStart = 0) {
        const int begunAtEnd = begun_.load();
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        Tally t = tally_;
        t.begunBeforeEnd = begunAtEnd - begunAtStart;
        return t;
    }

private:
    void run() {
        try {
            // Opened inside the thread, so the connection is created and used on the same one,
            // separate from the test's own.
            AppDatabase db(path_);
            db.openForWorker();
            db.ensureCustomerLedgerSchema();
            db.ensureOpenBillSchema();
            db.ensureInvoiceSeriesSchema();
            // The item may be there already when a second counter runs on the same file, hence OR
            // IGNORE. A stock of a million keeps the sales from running out.
            db.execute(QStringLiteral("INSERT OR IGNORE INTO products (id, name, unit, cost_price, selling_price, "
                                      "stock_qty, low_stock_level) VALUES ('p-counter', 'Counter item', 'pc', 12, "
                                      "20, 1000000, 0)"));
            test::SaleServices services(db, QDateTime(QDate(2025, 1, 6), QTime(8, 0)));
            SaleRecorder recorder(SaleRecorder::Dependencies{.db = db,
                                                             .sales = services.salesTables,
                                                             .invoiceNumbers = services.invoiceNumbers,
                                                             .offline = services.offline,
                                                             .deduction = services.deduction,
                                                             .ledger = services.ledger,
                                                             .audit = services.trail,
                                                             .clock = &services.clock});
            Product item{.id = QStringLiteral("p-counter"), .name = QStringLiteral("Counter item"),
                         .costPrice = 12, .sellingPrice = 20, .stockQty = 1000000};
            // Each pass first reports readiness, then checks for the stop, then stores a sale. n
            // counts the sales and forms their ids.
            for (int n = 0;; ++n) {
                // Reached after sale 0, whether it was stored or failed, which is what releases
                // the constructor.
                if (n > 0) {
                    std::lock_guard lock(mutex_);
                    if (!ready_) {
                        ready_ = true;
                        readyWait_.notify_all();
                    }
                }
                // Sale 0 is attempted even if a stop is requested at once.
                if (stop_ && n > 0) break;
                // Counted before the sale is stored, so a sale that is waiting for the job's lock
                // already counts as begun.
                begun_.fetch_add(1);
                // A counter's clock moves between sales (the queue's local ids
                // carry the time).
                services.clock.advance(std::chrono::milliseconds(1));
                QElapsedTimer timer;
                timer.start();
                QString failure;
                // A failed sale is noted and the loop goes on, so one refusal does not end the
                // pressure on the job.
                try {
                    storeSale(recorder, item, series_, n);
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                    // An AppError carries its own message, which is used in place of what().
                    if (const auto* app = dynamic_cast<const AppError*>(&e)) failure = app->message();
                }
                const qint64 took = timer.elapsed();
                std::lock_guard lock(mutex_);
                if (failure.isEmpty())
                    ++tally_.stored;
                else
                    tally_.failures << failure;
                // The first sale warms the connection up before any job starts.
                if (n > 0) tally_.longestMs = qMax(tally_.longestMs, took);
                // A short pause between sales leaves the job gaps in which to write.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } catch (const std::exception& e) {
            // Reached when the set-up itself fails. The text joins the failures, so the shared
            // check reports it instead of seeing a counter that merely stored nothing.
            std::lock_guard lock(mutex_);
            tally_.failures << QStringLiteral("counter could not start: ") + QString::fromUtf8(e.what());
        }
        std::lock_guard lock(mutex_);
        // Set on this way out too; after a failed start the constructor would otherwise wait
        // forever.
        ready_ = true;
        readyWait_.notify_all();
    }

    // Stores one paid cash sale of a single item at 20. Subtotal, total, payment and cash received
    // are all 20, so no change or balance is left over.
    static void storeSale(SaleRecorder& recorder, const Product& item, const QString& series, int n) {
        // Sale 7 of series CTR gets the id CTR-sale-7 and the invoice number CTR-000007, so two
        // counters with different prefixes cannot collide.
        const QString id = series + QStringLiteral("-sale-%1").arg(n);
        PosTransaction t;
        t.id = id;
        t.invoiceNumber = series + QStringLiteral("-%1").arg(n, 6, 10, QLatin1Char('0'));
        t.paymentMethod = QStringLiteral("Cash");
        t.cashierId = QStringLiteral("u-cash");
        t.cashierName = QStringLiteral("Carla");
        t.subtotal = 20;
        t.grandTotal = 20;
        t.cashReceived = 20;
        t.paymentMethodId = QStringLiteral("cash");
        t.paymentMethodName = QStringLiteral("Cash");
        t.paymentType = QStringLiteral("Cash");
        t.balanceStatus = QStringLiteral("paid");
        t.paymentStatus = QStringLiteral("paid");
        t.kitchenStatus = QStringLiteral("completed");
        t.createdAt = QStringLiteral("2025-01-06T10:00:00.000");
        // The Z reading test registers an invoice series for this same device id; the two must
        // stay equal.
        t.deviceId = QStringLiteral("device-1");
        Payment p;
        p.id = QStringLiteral("pay-") + id;
        p.transactionId = id;
        p.method = t.paymentMethod;
        p.amount = 20;
        p.receivedAmount = 20;
        p.createdAt = t.createdAt;
        p.paymentMethodId = t.paymentMethodId;
        p.paymentType = t.paymentType;
        p.cashierId = t.cashierId;
        recorder.saveTransaction({CartItem{.product = item, .quantity = 1, .unitPrice = 20}}, p, {}, t);
    }

    const QString path_;
    const QString series_;
    std::thread thread_;
    // Atomic because the test's thread sets it while the counter's thread reads it, without the
    // mutex.
    std::atomic_bool stop_{false};
    std::atomic_int begun_{0};
    // Guards ready_ and tally_, which both threads touch.
    mutable std::mutex mutex_;
    std::condition_variable readyWait_;
    bool ready_ = false;
    Tally tally_;
};

// The checks every job shares: sales were stored while it ran, none was
// refused (busy or otherwise), none waited past five times `statedWaitMs`.
void expectSalesKeptGoing(const WriterJobsCounter::Tally& t, int statedWaitMs) {
    EXPECT_TRUE(t.failures.isEmpty()) << t.failures.join(QStringLiteral(" | ")).toStdString();
    // Without this a job that finished between two sales would pass although nothing had competed
    // with it.
    EXPECT_GE(t.begunBeforeEnd, 1) << "no sale was begun while the job ran";
    EXPECT_GT(t.stored, 0);
    EXPECT_LT(t.longestMs, 5 * statedWaitMs) << "a sale waited " << t.longestMs << " ms";
    ::testing::Test::RecordProperty("longest_sale_ms", static_cast<int>(t.longestMs));
    // Printed on success as well, so the measured wait can be seen without a failure.
    std::printf("[ sales    ] %d stored, %d begun while the job ran, longest %lld ms\n", t.stored, t.begunBeforeEnd,
                static_cast<long long>(t.longestMs));
}

// Row 7 reads WJ-7,4707,Import 7,12.5,3, since arg() replaces each %1. SKU, barcode and name are
// therefore unique, and the importer should find no duplicates among the rows.
QList<QStringList> writerJobsCsv(int n) {
    QStringList lines{QStringLiteral("sku,barcode,name,retail_price,stock_qty")};
    for (int i = 0; i < n; ++i) lines << QStringLiteral("WJ-%1,470%1,Import %1,12.5,3").arg(i);
    return product_csv::parseCsv(lines.join(QLatin1Char('\n')));
}

}  // namespace

TEST(WriterJobs, ASaleDuringTheProductImportCommitsWithinTheStatedWait) {
    test::CatalogFixture f;
    f.user.rights << permission_keys::kImportProducts;
    WriterJobsCounter counter(f.db().databasePath());
    // The counter may already have begun another sale after its first, so the starting figure is
    // read here and not assumed to be 1.
    const int atStart = counter.begun();
    ProductImportJob job(*f.repo, &f.user, writerJobsCsv(1500), {}, {.mode = DuplicateMode::update});
    // Attached before start(), so that an early end of the job cannot be missed.
    QSignalSpy ended(&job, &ProductImportJob::ended);
    job.start();
    ASSERT_TRUE(test::waitFor([&] { return ended.count() == 1; }, 120000));
    // Taken directly after the job has ended, before the checks, so that little besides the job
    // falls within the count.
    const auto tally = counter.stop(atStart);
    EXPECT_TRUE(job.failure().isEmpty()) << job.failure().toStdString();
    // All rows count as created even in update mode, because none of these products existed
    // before.
    EXPECT_EQ(job.summary().created, 1500);
    expectSalesKeptGoing(tally, AppDatabase::kSaleWaitMs);
}

TEST(WriterJobs, ASaleDuringTheZReadingCommitsWithinTheStatedWait) {
    test::ReadingFixture f;
    // The opening 1000 plus 300 sales of 10 gives the 4000 passed to the reading below.
    const CashierShift shift = f.openShiftFor(QStringLiteral("u-ana"), 1000);
    f.advance(5);
    for (int i = 0; i < 300; ++i) f.sale(QStringLiteral("z-%1").arg(i), 10);
    f.advance(60);
    // The counter's own terminal numbers its invoices from a series of its own.
    f.addSeries(QStringLiteral("s-counter"), QStringLiteral("MAIN"), QStringLiteral("device-1"), QStringLiteral("active"),
                QStringLiteral("2025-01-01T00:00:00.000"));
    WriterJobsCounter counter(f.db.databasePath());
    const int atStart = counter.begun();
    // Runs on the test's own thread and returns when finished, so no waiting is needed before the
    // counter is stopped.
    const ZReading reading = f.z.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"), shift.id, 4000);
    const auto tally = counter.stop(atStart);
    // Exactly the shift's own 300 sales: those the counter stores beside it, under another
    // cashier, must not slip into the reading.
    EXPECT_EQ(reading.invoiceCount, 300);
    // A Z reading is quick next to a sale: a sale need not fall inside it,
    // only never be refused or held past the bound.
    EXPECT_TRUE(tally.failures.isEmpty()) << tally.failures.join(QStringLiteral(" | ")).toStdString();
    // The shared helper is not used here because it insists on a sale begun during the job.
    EXPECT_LT(tally.longestMs, 5 * AppDatabase::kSaleWaitMs);
}

TEST(WriterJobs, ASaleDuringTheStoreSnapshotImportCommitsWithinTheBusyWait) {
    test::SyncRig rig;
    StoreSnapshotClient client{rig.api, rig.session};
    StoreSnapshotImport importer{{rig.db(), client, rig.session}};
    // Large enough a batch for the import to take time while the counter keeps selling.
    QJsonArray products;
    for (int i = 0; i < 2000; ++i)
        products.append(QJsonObject{{"id", QStringLiteral("snap-%1").arg(i)},
                                    {"name", QStringLiteral("Snapshot item %1").arg(i)},
                                    {"selling_price", 10},
                                    {"cost_price", 5}});
    // The importer looks for its rows under data, then tables, then the table's name.
    const QJsonObject body{{"data", QJsonObject{{"tables", QJsonObject{{"products", products}}}}}};
    rig.backend.route("POST", "/api/sync/full",
                      test::LoopbackBackend::Reply{200, QJsonDocument(body).toJson(QJsonDocument::Compact), {}, false});
    // Started after the reply is prepared, so building the data does not count as part of the job.
    WriterJobsCounter counter(rig.db().databasePath());
    const int atStart = counter.begun();
    const bool imported = rig.await(importer.syncBootstrapFromBackend(rig.backend.endpoint()), 120000);
    const auto tally = counter.stop(atStart);
    EXPECT_TRUE(imported);
    // Counting by the snap- prefix leaves out the counter's own item and anything else in the
    // table.
    EXPECT_EQ(rig.db().rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM products WHERE id LIKE 'snap-%'"))
                  .value(0)
                  .value(QStringLiteral("n"))
                  .toInt(),
              2000);
    // Held to the general busy timeout, a different bound from the kSaleWaitMs used for the import
    // of products.
    expectSalesKeptGoing(tally, AppDatabase::kBusyTimeoutMs);
}

TEST(WriterJobs, ASaleDuringBackupAndRestoreCommitsWithinTheBusyWait) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // The tables must be complete before rows are inserted directly and before the counter opens
    // the file.
    db.repairSchema();
    for (int i = 0; i < 2000; ++i)
        db.execute(QStringLiteral("INSERT INTO products (id, name, unit, cost_price, selling_price, stock_qty, "
                                  "low_stock_level) VALUES (?, ?, 'pc', 5, 10, 3, 0)"),
                   {QStringLiteral("bk-%1").arg(i), QStringLiteral("Backup item %1").arg(i)});
    test::FakePermissions user;
    // The restore asks for this right; the fake user is shared by both jobs.
    user.rights.insert(BackupService::kRestorePermission);
    const QString path = db.databasePath();
    const QString file = QDir(fresh.appData().path()).filePath(QStringLiteral("writer-jobs-backup.json"));
    WriterJobsCounter counter(path);

    // Backup and restore run on a worker's own connection, as the backup screen runs them.
    int atStart = counter.begun();
    // The lambda copies the file name but refers to user, which is sound because resultOf waits
    // for the worker before the test moves on.
    test::resultOf(futureOnWorkerConnection(path, [file, &user](AppDatabase& own) {
                       BackupService service({own, nullptr, nullptr, &user, nullptr, &Clock::system()});
                       BackupExportOptions options;
                       // The backup is limited to inventory, which is where the 2000 products
                       // belong.
                       options.backupType = QStringLiteral("inventory_only");
                       service.exportToFile(file, options);
                   }),
                   120000);
    auto tally = counter.stop(atStart);
    expectSalesKeptGoing(tally, AppDatabase::kBusyTimeoutMs);

    // The first counter's sales are already in the file under CTR, so the second needs a prefix of
    // its own. It is also a new thread, as a stopped counter cannot be started again.
    WriterJobsCounter again(path, QStringLiteral("CTR2"));
    atStart = again.begun();
    const BackupImportResult restored =
        test::resultOf(futureOnWorkerConnection(path,
                                                [file, &user](AppDatabase& own) {
                                                    BackupService service(
                                                        {own, nullptr, nullptr, &user, nullptr, &Clock::system()});
                                                    BackupRestoreOptions options;
                                                    options.confirmAccessReplace = true;
                                                    return service.importFile(file, options);
                                                }),
                       120000);
    tally = again.stop(atStart);
    // More than 2000, because the counter's own item was stored before the backup began and comes
    // back along with the test's products.
    EXPECT_GT(restored.savedRows, 2000);
    expectSalesKeptGoing(tally, AppDatabase::kBusyTimeoutMs);
}

TEST(WriterJobs, ASaleDuringTheHostCatalogueReceiverCommitsWithinTheStatedWait) {
    test::FreshDatabase client;
    QByteArray reply = R"({"success":true,"transactions":[)";
    // Two full batches and 100 more cannot fit into two commits, so the counter gets chances to
    // write between them.
    constexpr int kSales = 2 * LocalHostCatalogReceiver::kSalesPerCommit + 100;
    for (int i = 0; i < kSales; ++i) {
        if (i) reply += ',';
        // The number is padded to six digits and used for the line, the sale and the invoice
        // alike: wl000007, ws000007 and WINV-000007.
        reply += QStringLiteral(R"({"items":[{"id":"wl%1","product_id":"p1","quantity":1,"price":5,"total":5}],)"
                                R"("payment":null,"transaction":{"id":"ws%1","invoice_number":"WINV-%1",)"
                                R"("grand_total":5,"created_at":"2025-01-01T10:00:00.000"}})")
                     .arg(i, 6, 10, QLatin1Char('0'))
                     .toUtf8();
    }
    // The product follows the sales that refer to it, so the receiver meets its id before its row.
    reply += R"(],"products":[{"id":"p1","name":"Host item","selling_price":5}]})";
    WriterJobsCounter counter(client.db().databasePath());
    const int atStart = counter.begun();
    // Given the file's path and not an open database, so it writes over a connection separate from
    // the test's.
    LocalHostCatalogReceiver receiver(client.db().databasePath());
    // Sends the reply in pieces of 4096 bytes, as a network would. Pieces end in the middle of a
    // JSON object, which the receiver has to carry over, and the last is as short as what remains.
    for (qsizetype at = 0; at < reply.size(); at += 4096)
        receiver.write(reply.constData() + at, std::min<qsizetype>(4096, reply.size() - at));
    // Signals that the input is complete; the outcome is awaited after it.
    receiver.finish(true);
    const auto outcome = test::resultOf(receiver.outcome(), 120000);
    const auto tally = counter.stop(atStart);
    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    // Equality shows that no sale was lost at a piece or batch boundary.
    EXPECT_EQ(outcome.salesStored, kSales);
    expectSalesKeptGoing(tally, AppDatabase::kSaleWaitMs);
}

TEST(WriterJobs, ASaleDuringTheSalesPushCommitsWithinTheStatedWait) {
    test::SyncRig rig;
    // The queue tables have to exist before the loop below adds records to them.
    rig.db().ensureOfflineComplianceSchema();
    TransactionRepository sales{{.db = rig.db()}};
    OfflineComplianceService offline{{.db = rig.db()}};
    AuditTrailService audit{rig.db()};
    SalesSyncService push{
        {.db = rig.db(), .sales = sales, .offline = offline, .api = rig.api, .contexts = rig.contexts, .audit = &audit}};
    QStringList ids;
    // Each sale is prepared as the push expects to find it: the sale row marked pending, its queue
    // record, one payment and one line. All refer to sale.id, and the amounts agree, two teas at
    // 60 making 120.
    for (int i = 0; i < 250; ++i) {
        PosTransaction sale;
        sale.id = QStringLiteral("push-%1").arg(i);
        sale.invoiceNumber = QStringLiteral("PINV-%1").arg(i);
        sale.status = QStringLiteral("completed");
        sale.cashierId = QStringLiteral("u-1");
        sale.subtotal = sale.grandTotal = 120;
        sale.cashReceived = 120;
        sale.createdAt = QStringLiteral("2025-01-06T09:00:00.000");
        sale.syncStatus = QStringLiteral("pending");
        sales.insertSale(sale.toMap());
        // Queues the same map that was just stored, so the record and the row describe the same
        // sale.
        offline.enqueueNewSourceRecord(QStringLiteral("sale"), sale.invoiceNumber, sale.id,
                                       QStringLiteral("transactions"), sale.toMap());
        Payment p;
        p.id = QStringLiteral("pay-") + sale.id;
        p.transactionId = sale.id;
        p.amount = 120;
        p.receivedAmount = 120;
        p.createdAt = sale.createdAt;
        sales.insertPayment(p.toMap());
        TransactionItem line;
        line.id = QStringLiteral("line-") + sale.id;
        line.transactionId = sale.id;
        line.productId = QStringLiteral("p-tea");
        line.productName = QStringLiteral("Tea");
        line.quantity = 2;
        line.price = 60;
        line.total = 120;
        sales.insertLine(line.toMap());
        ids << sale.id;
    }
    // The backend accepts whatever is sent, so the run measures the local writes that follow a
    // successful push and not error handling.
    rig.backend.setHandler(
        [](const test::LoopbackBackend::Request&) { return test::LoopbackBackend::Reply::json(200, {{"success", true}}); });
    WriterJobsCounter counter(rig.db().databasePath());
    const int atStart = counter.begun();
    const int pushed = rig.await(push.syncTransactionsByIds(ids), 120000);
    const auto tally = counter.stop(atStart);
    // All 250 ids must be reported as pushed; the counter's own sales are not in the list and do
    // not add to it.
    EXPECT_EQ(pushed, 250);
    expectSalesKeptGoing(tally, AppDatabase::kSaleWaitMs);
}
