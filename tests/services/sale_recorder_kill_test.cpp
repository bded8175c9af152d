// A run killed at an arbitrary moment while it stores sales: the next start
// finds every sale whole (lines, payment, stock), its invoice number used and
// its "invoice" record queued, and no sale the run reported stored is lost.
// The killed run is this test executable started again with one test and
// the database's path in the environment.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

#include "local_db/app_database.h"
#include "models/cart_item.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/product.h"
#include "models/tax_breakdown.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"

using namespace qpos;

namespace {

// The variable does two jobs: it carries the database path, and its presence is what lets the
// endless child test run.
const char* kChildDatabase = "QPOS_KILLED_RUN_DATABASE";
// Large enough for the short runs here, and exact as a double, as are the whole numbers subtracted
// from it. The stock can therefore be checked for equality.
constexpr double kStartStock = 1e6;

// The shop's sale path over one file, as the application builds it.
struct Till {
    // The body runs after all members are built, so on a new file the services are constructed
    // before these tables exist. A service added here must not query them in its constructor.
    explicit Till(const QString& path) : db(path) {
        db.initialize();
        db.ensureCustomerLedgerSchema();
        db.ensureOpenBillSchema();
        db.ensureInvoiceSeriesSchema();
    }
    // Must stay the first member: the services below take references to it, and members are built
    // in this order and destroyed in reverse.
    AppDatabase db;
    AuditTrailService audit{db};
    TransactionRepository sales{{.db = db}};
    OfflineComplianceService offline{{.db = db}};
    ExpiryRepository expiry{{.db = db}};
    InvoiceNumberService invoiceNumbers{{.db = db, .audit = &audit}};
    SaleStockDeduction deduction{{.db = db, .expiry = expiry, .offline = offline}};
    CustomerLedgerService ledger{{.db = db, .audit = audit}};
    SaleRecorder recorder{{.db = db,
                           .sales = sales,
                           .invoiceNumbers = invoiceNumbers,
                           .offline = offline,
                           .deduction = deduction,
                           .ledger = ledger,
                           .audit = audit}};

    int count(const QString& sql, const QVariantList& args = {}) { return db.instance().scalar(sql, args).toInt(); }
};

Product soda() {
    Product p{.id = QStringLiteral("p-soda"), .name = QStringLiteral("Soda")};
    p.sellingPrice = 20;
    p.costPrice = 12;
    p.stockQty = kStartStock;
    return p;
}

// Stores one sale of 2 sodas at 20, so 40 appears alike in the sale, the payment and the tax
// breakdown.
void sellOne(Till& till, int n) {
    // Random, because the killed runs share one file and each starts counting at 1 again; an id
    // made from n would collide.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PosTransaction t;
    t.id = id;
    // Reserved before the sale is stored. A kill between the two leaves a reserved number without
    // a sale, which the parent's checks allow because they start from the stored sales.
    t.invoiceNumber = till.recorder.nextInvoiceNumber();
    t.cashierId = QStringLiteral("u-1");
    t.cashierName = QStringLiteral("Carla");
    t.subtotal = t.grandTotal = t.cashReceived = 40;
    t.paymentMethodId = QStringLiteral("cash");
    t.paymentType = QStringLiteral("Cash");
    // The remainder keeps the seconds valid: n = 61 gives "01".
    t.createdAt = QStringLiteral("2026-12-15T10:00:%1.000").arg(n % 60, 2, 10, QLatin1Char('0'));
    Payment pay;
    pay.id = QStringLiteral("pay-") + id;
    pay.transactionId = id;
    pay.amount = 40;
    pay.createdAt = t.createdAt;
    TaxBreakdown tax;
    tax.grossSales = tax.nonVatSales = tax.netDue = 40;
    till.recorder.saveTransaction({CartItem{.product = soda(), .quantity = 2, .unitPrice = 20}}, pay, tax, t);
}

}  // namespace

// The run that gets killed: sells until it is stopped, saying after each commit.
TEST(SaleRecorderKilledRun, ChildSellsUntilKilled) {
    const QString path = qEnvironmentVariable(kChildDatabase);
    if (path.isEmpty()) GTEST_SKIP() << "started only by AKilledRunLeavesEverySaleWhole";
    Till till(path);
    // No exit condition: the parent's kill is what ends this loop.
    for (int n = 1;; ++n) {
        sellOne(till, n);
        std::printf("stored %d\n", n);
        // Output to a pipe is buffered, and a kill would discard what is still in the buffer. The
        // flush comes after the save has returned, so a line that reaches the parent stands for a
        // stored sale.
        std::fflush(stdout);
    }
}

// Runs three rounds over one file, killing the child after at least 2, 5 and 9 reported sales, and
// each time opens the file as the next start would.
TEST(SaleRecorderKilledRun, AKilledRunLeavesEverySaleWhole) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("till.db"));
    {
        // The inner block closes this connection before a child opens the same file.
        Till till(path);
        till.db.insert(QStringLiteral("products"), soda().toMap(), AppDatabase::Conflict::Abort);
    }
    int reported = 0;
    for (const int killAfter : {2, 5, 9}) {
        SCOPED_TRACE(killAfter);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDatabase), path);
        env.insert(QStringLiteral("APPDATA"), dir.path());
        child.setProcessEnvironment(env);
        // Keeps warnings on standard error out of the "stored n" lines, and leaves them available
        // for the failure message below.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SaleRecorderKilledRun.ChildSellsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        int storedThisRun = 0;
        while (storedThisRun < killAfter && child.state() == QProcess::Running) {
            // Buffered lines are checked first, since waitForReadyRead waits for new data and
            // could sit out its 30 seconds with a line already there.
            if (!child.canReadLine() && !child.waitForReadyRead(30000)) break;
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                // Skips the 7 characters of "stored ", so "stored 12" gives 12. The test runner's
                // own output on the same channel is ignored.
                if (line.startsWith("stored ")) storedThisRun = line.mid(7).toInt();
            }
        }
        // Lines arrive in bursts: the run may have reported a few more by now.
        ASSERT_GE(storedThisRun, killAfter) << child.readAllStandardError().toStdString();
        child.kill();  // SIGKILL: no clean-up runs, wherever the run is
        ASSERT_TRUE(child.waitForFinished(10000));
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.trimmed().startsWith("stored ")) storedThisRun = line.trimmed().mid(7).toInt();
        reported += storedThisRun;

        Till next(path);
        // Runs before the checks, as at a real start, so that they see the state the shop would go
        // on working with.
        next.recorder.repairInterruptedSales();
        const int sales = next.count(QStringLiteral("SELECT count(*) FROM transactions"));
        EXPECT_GE(sales, reported);
        EXPECT_LE(sales, reported + 1);  // the sale under way when killed is either whole or absent
        // Takes over the real count, so a sale stored but not reported is known in the next round.
        // With 3 reported and 4 stored, the next round must add to 4, or its upper limit would be
        // one too low.
        reported = sales;
        // This query and the two after it count sales that lack something, so 0 means every sale
        // is whole.
        EXPECT_EQ(
            next.count(QStringLiteral("SELECT count(*) FROM transactions t WHERE NOT EXISTS (SELECT 1 FROM "
                                      "transaction_items i WHERE i.transaction_id = t.id) OR NOT EXISTS (SELECT 1 "
                                      "FROM payments p WHERE p.transaction_id = t.id)")),
            0);
        EXPECT_EQ(next.count(QStringLiteral("SELECT count(*) FROM transactions t WHERE NOT EXISTS (SELECT 1 FROM "
                                            "invoice_number_logs l WHERE l.invoice_number = t.invoice_number AND "
                                            "l.status = 'used' AND l.transaction_id = t.id)")),
                  0);
        EXPECT_EQ(next.count(QStringLiteral("SELECT count(*) FROM transactions t WHERE NOT EXISTS (SELECT 1 FROM "
                                            "offline_transactions o WHERE o.record_type = 'invoice' AND "
                                            "o.source_id = t.invoice_number)")),
                  0);
        const double stock =
            next.db.instance().scalar(QStringLiteral("SELECT stock_qty FROM products WHERE id = 'p-soda'")).toDouble();
        // Each sale takes 2 sodas: 7 stored sales must leave 999986. A sale without its deduction,
        // or a deduction without its sale, breaks the equality.
        EXPECT_DOUBLE_EQ(stock, kStartStock - 2.0 * sales);
        // SQLite answers with the single text "ok" when it finds the file's structure sound.
        EXPECT_EQ(next.db.instance().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
}
