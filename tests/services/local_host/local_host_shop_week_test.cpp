// A shop's week as a host and three joined counters run it over loopback:
// each counter its own data folder and its own services, signed in through
// the host; every day cash, GCash and credit sales, a void, a full and a
// partial refund, a collection, cash in and out, an X and a Z reading and
// "Sync Host"; one counter stopped mid-day without any shutdown and started
// again from its folder, and the host restarted mid-day. At the end the host's
// copies reconcile to the centavo with what each counter holds.
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "models/cart_item.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/product.h"
#include "models/tax_breakdown.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/reading_repository.h"
#include "repositories/reprint_counter.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/transaction_repository.h"
#include "services/branch_terminal_service.h"
#include "services/compliance_configuration_service.h"
#include "services/correction_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host/kds_local_network_service.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "utils/service_support.h"
#include "support/future_wait.h"

namespace qpos {
namespace {

using namespace std::chrono_literals;

constexpr double kOpeningCash = 500;
const QString kOwnerId = QStringLiteral("u-owner");

// Readings and corrections on, as a shop under the compliance rules runs.
class ShopCompliance final : public ComplianceConfigurationService {
public:
    using ComplianceConfigurationService::ComplianceConfigurationService;
    ComplianceConfiguration getConfiguration() override {
        ComplianceConfiguration c;
        for (const char* key : {"x_reading", "z_reading", "void_control", "refund_control"})
            c.features.insert(QString::fromLatin1(key), true);
        return c;
    }
};

Product coffee() {
    Product p{.id = QStringLiteral("p-coffee"), .name = QStringLiteral("Brewed Coffee")};
    p.sellingPrice = 45.25;
    p.costPrice = 20;
    p.stockQty = 1e6;
    return p;
}

template <typename T>
T finished(QFuture<T> future) {
    if (!test::waitUntil([&] { return future.isFinished(); }, 30000)) {
        ADD_FAILURE() << "the send never finished";
        return T{};
    }
    return future.result();
}

// A joined counter: its data folder, database and the services the
// application builds over them, signed in through the host. Destroying it
// is a stop without any shutdown: no sign-out, nothing flushed.
struct Counter {
    Counter(const QString& folder, const QString& cashier, const QString& pin, FakeClock& shopClock,
            const LocalHostHttp& http)
        : clock(shopClock),
          cashierName(cashier),
          cashierPin(pin),
          db(QDir(folder).filePath(QStringLiteral("pos.db"))),
          session(secrets, QDir(folder).filePath(QStringLiteral("device_preferences.ini"))) {
        db.initialize();
        test::ensureAuthTables(db);
        db.ensureCustomerLedgerSchema();
        db.ensureOpenBillSchema();
        db.ensureInvoiceSeriesSchema();
        db.ensureCorrectionSchema();
        users = std::make_unique<UserRepository>(db, trail, authStore, hasher, UserRepository::Options{});
        const auto deviceId = [this] { return session.getOrCreateDeviceId(); };
        sales = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{.db = db, .clock = &clock});
        numbers = std::make_unique<InvoiceNumberService>(
            InvoiceNumberService::Dependencies{.db = db, .audit = &trail, .deviceId = deviceId, .clock = &clock});
        deduction = std::make_unique<SaleStockDeduction>(SaleStockDeduction::Dependencies{
            .db = db, .expiry = expiry, .offline = offline, .deviceId = deviceId, .clock = &clock});
        recorder = std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = db,
                                                                            .sales = *sales,
                                                                            .invoiceNumbers = *numbers,
                                                                            .offline = offline,
                                                                            .deduction = *deduction,
                                                                            .ledger = ledger,
                                                                            .audit = trail,
                                                                            .clock = &clock});
        shifts = std::make_unique<CashierShiftRepository>(CashierShiftRepository::Dependencies{
            db, trail, deviceId, [this] { return cashierName + QStringLiteral("'s counter"); }, {}, {}, nullptr,
            newUuidV4, [this] { return clock.nowDateTime(); }});
        terminals = std::make_unique<BranchTerminalService>(
            BranchTerminalService::Dependencies{db, session, trail, roles, &clock});
        // As every start does: this device is bound to a terminal ("001" on
        // a new installation, like every other counter's).
        terminals->ensureCurrentDeviceRegistration();

        CorrectionService::Dependencies fix{db, trail, compliance};
        fix.userCan = [](const QString&, const QString&) { return true; };
        fix.findUser = [](const QString& id) -> std::optional<User> {
            User u;
            u.id = id;
            u.name = QStringLiteral("Owner");
            u.role = QStringLiteral("owner");
            return u;
        };
        fix.deviceId = deviceId;
        fix.markInvoiceVoided = [this](const PosTransaction& sale) {
            numbers->markInvoiceNumberVoided(sale.invoiceNumber, sale.id);
        };
        fix.clock = &clock;
        corrections = std::make_unique<CorrectionService>(fix);

        ReadingServiceDependencies reading{db, readings, *shifts, trail};
        reading.knownUserCan = [](const QString&, const QString&) -> std::optional<bool> { return true; };
        reading.userRole = [](const QString&) { return QStringLiteral("owner"); };
        reading.configuration = [this] { return compliance.getConfiguration(); };
        reading.deviceId = deviceId;
        reading.deviceName = [this] { return cashierName; };
        reading.terminalId = [this] { return terminals->currentTerminalId(); };
        reading.clock = &clock;
        x = std::make_unique<XReadingService>(reading);
        z = std::make_unique<ZReadingService>(reading);

        KdsLocalNetworkService::Dependencies net{*users, clock, QString(), nullptr, &http};
        net.session = &session;
        network = std::make_unique<KdsLocalNetworkService>(std::move(net));
        LocalHostDataAccess access;
        access.db = &db;
        access.transactions = sales.get();
        access.shifts = shifts.get();
        network->setDataAccess(access);
        signIn = std::make_unique<LocalHostSignIn>(LocalHostSignIn::Dependencies{
            db, *users, session, http, {}, {}, [this](const QString& branch, const QString& code) {
                terminals->registerAssignedTerminal(branch, code);
            }});

        if (db.rawQuery(QStringLiteral("SELECT 1 FROM products WHERE id = 'p-coffee'")).isEmpty())
            db.insert(QStringLiteral("products"), coffee().toMap(), AppDatabase::Conflict::Abort);
        db.execute(QStringLiteral("INSERT OR IGNORE INTO customers (id, name, credit_enabled, credit_limit, "
                                  "current_balance, available_credit, credit_status, created_at) VALUES ('c-1', "
                                  "'Suki', 1, 100000, 0, 100000, 'active', '2025-01-01')"));
    }

    QString deviceId() { return session.getOrCreateDeviceId(); }
    QObject signInGuard;  // the sign-in's answers come while it lives

    // Joins the host (its pinned certificate and address) and signs the
    // cashier in through it with their PIN.
    void join(const QString& fingerprint, int port) {
        LocalHostSignIn::pinFingerprint(session, fingerprint);
        db.execute(QStringLiteral("UPDATE settings SET kds_connection_mode = 'local_network', kds_host_ip = "
                                  "'127.0.0.1', kds_port = ?, kds_local_host_enabled = 0, enable_backend_sync = 0"),
                   {port});
        auto pending = signIn->tryLocalHostPinLogin(cashierPin, &signInGuard);
        ASSERT_TRUE(pending.has_value());
        const Result<User> signedIn = test::resultOf(*pending);
        ASSERT_TRUE(signedIn.isSuccess()) << signedIn.message().toStdString();
        cashierId = signedIn.data()->id;
    }

    void signInAgain() {
        auto pending = signIn->tryLocalHostPinLogin(cashierPin, &signInGuard);
        ASSERT_TRUE(pending && test::resultOf(*pending).isSuccess());
    }

    void openShift() { shift = shifts->openShift(cashierName, cashierId, std::nullopt, {}, kOpeningCash); }

    // A checkout of `cups` coffees paid with the method given, linked to the
    // open shift as the counter links it.
    TransactionBundle sell(double cups, const QString& method) {
        const bool credit = method == QLatin1String("utang_credit");
        const QString id = newUuidV4();
        clock.advance(7min);
        const double total = roundMoney(cups * coffee().sellingPrice);
        PosTransaction t;
        t.id = id;
        t.invoiceNumber = recorder->nextInvoiceNumber();
        t.cashierId = cashierId;
        t.cashierName = cashierName;
        t.subtotal = t.grandTotal = total;
        t.cashReceived = credit ? 0 : total;
        t.paymentMethod = credit ? QStringLiteral("Utang / Credit") : method == QLatin1String("gcash")
                                                                          ? QStringLiteral("GCash")
                                                                          : QStringLiteral("Cash");
        t.paymentMethodId = method;
        t.paymentMethodName = t.paymentMethod;
        t.paymentType = credit ? QStringLiteral("Credit") : method == QLatin1String("gcash")
                                                                ? QStringLiteral("E-Wallet")
                                                                : QStringLiteral("Cash");
        if (credit) {
            t.customerId = QStringLiteral("c-1");
            t.customerName = QStringLiteral("Suki");
            t.dueDate = QStringLiteral("2025-03-01");
            t.balanceStatus = QStringLiteral("open");
            t.paymentStatus = QStringLiteral("credit");
            t.amountDue = total;
        }
        t.paymentReference = method == QLatin1String("gcash") ? QStringLiteral("GC-") + id.left(8) : QString();
        t.createdAt = clock.now().toIso();
        t.shiftId = shift.id;
        t.deviceId = deviceId();
        t.deviceName = shift.deviceName;
        t.syncStatus = QStringLiteral("local");
        Payment pay;
        pay.id = newUuidV4();
        pay.transactionId = id;
        pay.method = t.paymentMethod;
        pay.paymentMethodId = method;
        pay.paymentMethodName = t.paymentMethod;
        pay.paymentType = t.paymentType;
        pay.referenceNumber = t.paymentReference;
        pay.amount = total;
        pay.receivedAmount = t.cashReceived;
        pay.createdAt = t.createdAt;
        pay.paidAt = t.createdAt;
        pay.cashierId = cashierId;
        TaxBreakdown tax;
        tax.grossSales = tax.nonVatSales = tax.netDue = total;
        recorder->saveTransaction({CartItem{.product = coffee(), .quantity = cups, .unitPrice = coffee().sellingPrice}},
                                  pay, tax, t);
        shifts->attachTransactionToActiveShift(cashierId, id);
        return *sales->getTransactionBundle(id);
    }

    // One counter day up to its readings: sales of every kind and the
    // corrections, the collection and the cash movements.
    void trade() {
        openShift();
        sell(2, QStringLiteral("cash"));
        sell(3, QStringLiteral("gcash"));
        sell(4, QStringLiteral("utang_credit"));
        const TransactionBundle voided = sell(1, QStringLiteral("cash"));
        const TransactionBundle returned = sell(2, QStringLiteral("cash"));
        const TransactionBundle partly = sell(4, QStringLiteral("gcash"));
        clock.advance(3min);
        corrections->voidSale(voided, {}, QStringLiteral("Wrong order"), kOwnerId, QStringLiteral("Owner"));
        clock.advance(3min);
        corrections->refundSale(*sales->getTransactionBundle(returned.transaction.id), {}, QStringLiteral("Spilled"),
                                QStringLiteral("cash"), returned.transaction.grandTotal, kOwnerId,
                                QStringLiteral("Owner"));
        clock.advance(3min);
        corrections->refundSale(*sales->getTransactionBundle(partly.transaction.id), {}, QStringLiteral("One cold"),
                                QStringLiteral("cash"), coffee().sellingPrice, kOwnerId, QStringLiteral("Owner"));
        clock.advance(3min);
        ledger.recordCollection(cashierId, QStringLiteral("c-1"), {}, QStringLiteral("cash"), {}, 100.50, cashierName);
        shifts->addCashMovement(cashierId, QStringLiteral("Change fund"), QStringLiteral("cash_in"), 200);
        shifts->addCashMovement(cashierId, QStringLiteral("Ice"), QStringLiteral("cash_out"), 75.25);
    }

    // The X and the Z reading that closes the shift, the drawer counted as expected.
    void readings_() {
        clock.advance(5min);
        x->generate(kOwnerId, QStringLiteral("Owner"), shift.id);
        clock.advance(1min);
        const CashierShift counted = shifts->refreshShiftTotals(shift);
        z->generate(kOwnerId, QStringLiteral("Owner"), shift.id, counted.expectedCash);
    }

    // "Sync Host": the pending shifts, then the pending sales.
    std::pair<LocalHostSendReport, LocalHostSendReport> syncHost(int port) {
        const LocalHostSendReport sentShifts =
            finished(network->submitPendingShiftsToHost(QStringLiteral("127.0.0.1"), port));
        const LocalHostSendReport sentSales =
            finished(network->submitPendingTransactionsToHost(QStringLiteral("127.0.0.1"), port));
        return {sentShifts, sentSales};
    }

    FakeClock& clock;
    QString cashierName, cashierPin, cashierId;
    AppDatabase db;
    AuditTrailService trail{db};
    CredentialHasher hasher{2};
    InMemoryAuthSessionStore authStore;
    InMemorySecretStore secrets;
    SessionService session;
    std::unique_ptr<UserRepository> users;
    RolePermissionService roles{db, trail, hasher};
    OfflineComplianceService offline{{.db = db, .clock = &clock}};
    ExpiryRepository expiry{{.db = db, .clock = &clock}};
    CustomerLedgerService ledger{{.db = db, .audit = trail, .clock = &clock}};
    ShopCompliance compliance{db, trail};
    StoredReprintCounter reprints{db};
    ReadingRepository readings{db, &reprints};
    std::unique_ptr<TransactionRepository> sales;
    std::unique_ptr<InvoiceNumberService> numbers;
    std::unique_ptr<SaleStockDeduction> deduction;
    std::unique_ptr<SaleRecorder> recorder;
    std::unique_ptr<CashierShiftRepository> shifts;
    std::unique_ptr<BranchTerminalService> terminals;
    std::unique_ptr<CorrectionService> corrections;
    std::unique_ptr<XReadingService> x;
    std::unique_ptr<ZReadingService> z;
    std::unique_ptr<KdsLocalNetworkService> network;
    std::unique_ptr<LocalHostSignIn> signIn;
    CashierShift shift;
};

// The sales of one device as a comparable text per sale, and their sum.
struct Ledger {
    QStringList rows;
    qint64 centavos = 0;
};

Ledger salesOf(AppDatabase& db, const QString& deviceId) {
    Ledger l;
    for (const QVariantMap& r : db.rawQuery(
             QStringLiteral("SELECT id, invoice_number, status, grand_total, is_locked, z_reading_id FROM transactions "
                            "WHERE device_id = ? ORDER BY id"),
             {deviceId})) {
        l.rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                      .arg(r.value("id").toString(), r.value("invoice_number").toString(), r.value("status").toString())
                      .arg(r.value("grand_total").toDouble(), 0, 'f', 2)
                      .arg(r.value("is_locked").toInt())
                      .arg(r.value("z_reading_id").toString());
        l.centavos += toCentavos(r.value("grand_total").toDouble());
    }
    return l;
}

class LocalHostShopWeekTest : public ::testing::Test {
protected:
    test::AuthFixture auth;
    FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(7, 0))};
    LocalHostHttp http;
    QString identity = QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host_identity"));
    InMemorySecretStore hostSecrets;
    SessionService hostSession{hostSecrets,
                               QDir(auth.fresh.appData().path()).filePath(QStringLiteral("host_preferences.ini"))};
    TransactionRepository hostSales{TransactionRepository::Dependencies{auth.db, &clock}};
    CashierShiftRepository hostShifts{CashierShiftRepository::Dependencies{
        auth.db, auth.audit, [this] { return hostSession.getOrCreateDeviceId(); }, [] { return QStringLiteral("Host"); }}};
    BranchTerminalService hostTerminals{
        BranchTerminalService::Dependencies{auth.db, hostSession, auth.audit, auth.roles, &clock}};
    std::unique_ptr<KdsLocalNetworkService> host;
    int port = 0;

    // Starts (or starts again) the host over its database, on the same port
    // after a restart.
    void startHost() {
        host.reset();
        host = std::make_unique<KdsLocalNetworkService>(KdsLocalNetworkService::Dependencies{
            *auth.users, clock, identity, &auth.audit, &http, QHostAddress(QHostAddress::LocalHost),
            [] { return QString(); }});
        LocalHostDataAccess access;
        access.db = &auth.db;
        access.transactions = &hostSales;
        access.shifts = &hostShifts;
        access.may = [](const QString&, const QString& role, const QString& permission) {
            return permission == QLatin1String("sales.complete") && role == QLatin1String("cashier");
        };
        access.deviceId = [this] { return hostSession.getOrCreateDeviceId(); };
        host->setDataAccess(std::move(access));
        host->startHost(port);
        ASSERT_TRUE(host->isRunning());
        port = host->port();
    }
};

TEST_F(LocalHostShopWeekTest, AWeekOfThreeCountersReconcilesWithTheHostToTheCentavo) {
    hostTerminals.ensureCurrentDeviceRegistration();  // the host is terminal 001
    const QStringList names{QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Cora")};
    const QStringList pins{QStringLiteral("4101"), QStringLiteral("4102"), QStringLiteral("4103")};
    for (int i = 0; i < 3; ++i)
        auth.addUser(names[i], names[i].toLower(), QStringLiteral("cashier"), QStringLiteral("secret-%1").arg(i),
                     pins[i]);
    startHost();

    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < 3; ++i) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        counters.push_back(std::make_unique<Counter>(folders[i]->path(), names[i], pins[i], clock, http));
        counters[i]->join(host->certificateFingerprint(), port);
    }
    // Each counter numbers under the code the host handed it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(counters[i]->terminals->currentDeviceRegistration().value("terminal_code").toString(),
                  QStringLiteral("00%1").arg(i + 2));

    int conflicts = 0, failures = 0;
    const auto sync = [&](Counter& c) {
        const auto [sentShifts, sentSales] = c.syncHost(port);
        failures += sentShifts.failed + sentSales.failed;
        conflicts += sentSales.conflicts;
        EXPECT_TRUE(sentShifts.complete()) << sentShifts.firstFailure.toStdString();
        EXPECT_TRUE(sentSales.complete()) << sentSales.firstFailure.toStdString();
    };
    for (int day = 1; day <= 5; ++day) {
        SCOPED_TRACE(day);
        clock.set(QDateTime(QDate(2026, 12, 13 + day), QTime(7, 0)));
        // Each morning the cashiers sign in (a night is longer than a
        // session lives without a sign of life).
        if (day > 1)
            for (auto& c : counters) c->signInAgain();
        for (int i = 0; i < 3; ++i) {
            Counter& c = *counters[i];
            c.trade();
            sync(c);  // mid-day
            if (day == 3 && i == 1) {
                // Ben's counter stops dead after its mid-day sync and a
                // last sale, and starts again from its folder.
                c.sell(1, QStringLiteral("cash"));
                const QString openShift = c.shift.id;
                counters[i].reset();
                counters[i] = std::make_unique<Counter>(folders[i]->path(), names[i], pins[i], clock, http);
                counters[i]->join(host->certificateFingerprint(), port);
                counters[i]->shift = counters[i]->shifts->getStoredShift(openShift).value();
            }
            Counter& now = *counters[i];
            now.readings_();
            sync(now);  // after the Z
            // The host is stopped and started again in the middle of the
            // fourth day: the counters stay signed in and go on syncing.
            if (day == 4 && i == 0) startHost();
        }
    }

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(conflicts, 0);
    // Every counter's sales are on the host exactly once, as they stand on
    // the counter (status, total, lock), and the sums agree to the centavo.
    QSet<QString> numbers;
    int salesOnCounters = 0, zReadOnCounters = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        Counter& c = *counters[i];
        const Ledger mine = salesOf(c.db, c.deviceId());
        const Ledger onHost = salesOf(auth.db, c.deviceId());
        EXPECT_EQ(mine.rows.size(), 5 * 6 + (i == 1 ? 1 : 0));
        EXPECT_EQ(onHost.rows, mine.rows);
        EXPECT_EQ(onHost.centavos - mine.centavos, 0) << "host " << onHost.centavos << " counter " << mine.centavos;
        salesOnCounters += static_cast<int>(mine.rows.size());
        for (const QVariantMap& r :
             c.db.rawQuery(QStringLiteral("SELECT invoice_number FROM transactions WHERE device_id = ?"),
                           {c.deviceId()})) {
            const QString number = r.value("invoice_number").toString();
            EXPECT_TRUE(number.startsWith(QStringLiteral("SI-MAIN-00%1-").arg(i + 2))) << number.toStdString();
            numbers << number;
        }
        // Every sale a Z reading counts (all but the voided and the wholly
        // refunded) was Z-read and locked; the host's copies, compared above,
        // carry the same lock and reading.
        const int zRead = test::countRows(c.db, QStringLiteral("transactions"),
                                          QStringLiteral("is_locked = 1 AND TRIM(COALESCE(z_reading_id, '')) <> ''"));
        EXPECT_EQ(zRead, static_cast<int>(mine.rows.size()) - 5 * 2);
        zReadOnCounters += zRead;
        // The counter's Z chain: each reading carries on from the last.
        const auto zs = c.db.rawQuery(QStringLiteral(
            "SELECT previous_accumulated_total, current_accumulated_total, net_sales FROM z_readings ORDER BY "
            "created_at, rowid"));
        ASSERT_EQ(zs.size(), 5);
        qint64 carried = 0;
        for (const QVariantMap& r : zs) {
            EXPECT_EQ(toCentavos(r.value("previous_accumulated_total").toDouble()), carried);
            carried = toCentavos(r.value("current_accumulated_total").toDouble());
            EXPECT_EQ(carried, toCentavos(r.value("previous_accumulated_total").toDouble()) +
                                   toCentavos(r.value("net_sales").toDouble()));
        }
        // The shifts: every one on the host with the counter's expected cash.
        const auto shiftsHere = c.db.rawQuery(
            QStringLiteral("SELECT id, expected_cash, status FROM cashier_shifts WHERE device_id = ? ORDER BY id"),
            {c.deviceId()});
        const auto shiftsThere = auth.db.rawQuery(
            QStringLiteral("SELECT id, expected_cash, status FROM cashier_shifts WHERE device_id = ? ORDER BY id"),
            {c.deviceId()});
        EXPECT_EQ(shiftsThere, shiftsHere);
    }
    EXPECT_EQ(numbers.size(), salesOnCounters) << "an invoice number was used twice";
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions")), salesOnCounters);
    EXPECT_TRUE(auth.db
                    .rawQuery(QStringLiteral("SELECT invoice_number FROM transactions GROUP BY invoice_number "
                                             "HAVING COUNT(*) > 1"))
                    .isEmpty());
    // Every Z-read copy on the host is locked.
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions"),
                              QStringLiteral("is_locked = 1 AND TRIM(COALESCE(z_reading_id, '')) <> ''")),
              zReadOnCounters);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions"),
                              QStringLiteral("is_locked = 0 AND TRIM(COALESCE(z_reading_id, '')) <> ''")),
              0);
    std::printf("week: %d sales on the counters, %lld distinct invoice numbers, %d on the host, %d Z-read and "
                "locked there, %d conflicts, %d failed sends\n",
                salesOnCounters, static_cast<long long>(numbers.size()),
                test::countRows(auth.db, QStringLiteral("transactions")), zReadOnCounters, conflicts, failures);
}

}  // namespace
}  // namespace qpos
