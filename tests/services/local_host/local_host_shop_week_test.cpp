// A shop's week as a host and three joined counters run it over loopback:
// each counter its own data folder and its own services, signed in through
// the host; every day cash, GCash and credit sales, a void, a full and a
// partial refund, a collection, cash in and out, an X and a Z reading and
// "Sync Host"; one counter stopped mid-day without any shutdown and started
// again from its folder, and the host restarted mid-day. At the end the host's
// copies reconcile to the centavo with what each counter holds.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "models/cart_item.h"
#include "models/order_display_media_item.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/product.h"
#include "models/store_settings.h"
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
#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "utils/service_support.h"
#include "viewmodels/pos_host_sync.h"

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
        sales = std::make_unique<TransactionRepository>(
            TransactionRepository::Dependencies{.db = db, .clock = &clock, .ownDeviceId = deviceId});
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

        LocalHostNetwork::Dependencies net{*users, clock, QString(), nullptr, &http};
        net.session = &session;
        network = std::make_unique<LocalHostNetwork>(std::move(net));
        LocalHostDataAccess access;
        access.db = &db;
        access.transactions = sales.get();
        access.shifts = shifts.get();
        network->setDataAccess(access);
        // The host's catalogue and sales come down at each sign-in and with
        // every catalogue reload, as the application wires it.
        catalog = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
            db, *sales, session, http, [this] { return LocalHostAddress::clientTarget(users->localSettings()); },
            [folder] { return folder; }});
        signIn = std::make_unique<LocalHostSignIn>(LocalHostSignIn::Dependencies{
            db, *users, session, http, [this](const QJsonObject& o) { catalog->store(o); },
            [this] { return catalog->receiver(); },
            [this](const QString& branch, const QString& code) { terminals->registerAssignedTerminal(branch, code); },
            [this](const QJsonObject& o, QObject* guard) { return catalog->fetchMedia(o, guard); }});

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
    TransactionBundle sell(double cups, const QString& method, double price = coffee().sellingPrice) {
        const bool credit = method == QLatin1String("utang_credit");
        const QString id = newUuidV4();
        clock.advance(7min);
        const double total = roundMoney(cups * price);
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
        recorder->saveTransaction({CartItem{.product = coffee(), .quantity = cups, .unitPrice = price}}, pay, tax, t);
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
            finished(network->client().submitPendingShiftsToHost(QStringLiteral("127.0.0.1"), port));
        const LocalHostSendReport sentSales =
            finished(network->client().submitPendingTransactionsToHost(QStringLiteral("127.0.0.1"), port));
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
    std::unique_ptr<LocalHostNetwork> network;
    std::unique_ptr<LocalHostCatalogImport> catalog;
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
    std::unique_ptr<LocalHostNetwork> host;
    int port = 0;

    // Starts (or starts again) the host over its database, on the same port
    // after a restart.
    void startHost() {
        host.reset();
        host = std::make_unique<LocalHostNetwork>(
            LocalHostNetwork::Dependencies{*auth.users, clock, identity, &auth.audit, &http,
                                           QHostAddress(QHostAddress::LocalHost), [] { return QString(); }});
        LocalHostDataAccess access;
        access.db = &auth.db;
        access.transactions = &hostSales;
        access.shifts = &hostShifts;
        access.may = [](const QString&, const QString& role, const QString& permission) {
            return permission == QLatin1String("sales.complete") && role == QLatin1String("cashier");
        };
        access.deviceId = [this] { return hostSession.getOrCreateDeviceId(); };
        host->setDataAccess(std::move(access));
        host->server().startHost(port);
        ASSERT_TRUE(host->server().isRunning());
        port = host->server().port();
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
        counters[i]->join(host->server().certificateFingerprint(), port);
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
                counters[i]->join(host->server().certificateFingerprint(), port);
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

// The shop's network as the counters meet it: a host PC with more than one
// network adapter, and a device on the shop's network that opens connections
// and sends nothing, or a request head a byte at a time.
class LocalHostShopNetworkTest : public LocalHostShopWeekTest {
protected:
    // The host as startHost() makes it, with these connection limits, and
    // `firstAddress` as the LAN address it finds first.
    void startHostWith(const LocalHostConnectionLimits& limits, const QString& firstAddress) {
        host.reset();
        LocalHostNetwork::Dependencies d{
            *auth.users, clock, identity, &auth.audit, &http, QHostAddress(QHostAddress::LocalHost), [firstAddress] {
                return firstAddress;
            }};
        d.connectionLimits = limits;
        host = std::make_unique<LocalHostNetwork>(std::move(d));
        LocalHostDataAccess access;
        access.db = &auth.db;
        access.transactions = &hostSales;
        access.shifts = &hostShifts;
        access.may = [](const QString&, const QString& role, const QString& permission) {
            return permission == QLatin1String("sales.complete") && role == QLatin1String("cashier");
        };
        access.deviceId = [this] { return hostSession.getOrCreateDeviceId(); };
        host->setDataAccess(std::move(access));
        host->server().startHost(0);
        ASSERT_TRUE(host->server().isRunning());
        port = host->server().port();
    }

    void addCashiers(int n) {
        for (int i = 0; i < n; ++i)
            auth.addUser(QStringLiteral("Cashier %1").arg(i), QStringLiteral("cashier%1").arg(i),
                         QStringLiteral("cashier"), QStringLiteral("secret-%1").arg(i),
                         QStringLiteral("51%1%1").arg(i));
    }
};

// A counter's own catalogue import and the sign-in that runs it, wired as
// the application wires them, joined at `address`.
struct ShopMediaCounter {
    ShopMediaCounter(Counter& counter, const QString& folder, const LocalHostHttp& http, const QString& address,
                     int port)
        : c(counter) {
        c.db.execute(QStringLiteral("UPDATE settings SET kds_connection_mode = 'local_network', kds_host_ip = ?, "
                                    "kds_port = ?, kds_local_host_enabled = 0, enable_backend_sync = 0"),
                     {address, port});
        import = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
            c.db, *c.sales, c.session, http, [address, port] { return LocalHostTarget{address, port};
    }
    , [folder] { return folder; }});
signIn = std::make_unique<LocalHostSignIn>(LocalHostSignIn::Dependencies{
    c.db,
    *c.users,
    c.session,
    http,
    [this](const QJsonObject& o) { import->store(o); },
    [this] { return import->receiver(); },
    {},
    [this](const QJsonObject& o, QObject* guard) { return import->fetchMedia(o, guard); }});
}  // namespace
Counter& c;
std::unique_ptr<LocalHostCatalogImport> import;
std::unique_ptr<LocalHostSignIn> signIn;
QObject guard;
};  // namespace qpos

QByteArray shopFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(LocalHostShopNetworkTest, PicturesAndPromotionsReachCountersJoinedAtAnyAddressOfTheHost) {
    addCashiers(2);
    // The first adapter the host PC lists is one no counter reaches.
    startHostWith({}, QStringLiteral("10.255.0.9"));
    const QDir pictures(AppDatabase::getWritableAppDataPath(QStringLiteral("product_images")));
    const QDir promotions(AppDatabase::getWritableAppDataPath(QStringLiteral("order_display_media")));
    const auto write = [](const QDir& dir, const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray latte("\x89PNG-latte", 10), small("small-cup"), promo("promo-still");
    const QString lattePath = write(pictures, QStringLiteral("latte.png"), latte);
    const QString smallPath = write(pictures, QStringLiteral("small.jpg"), small);
    const QString promoPath = write(promotions, QStringLiteral("promo.jpg"), promo);
    auth.db.execute(QStringLiteral("INSERT INTO products (id, name, image_path, variant_images, unit, cost_price, "
                                   "selling_price, stock_qty, low_stock_level) VALUES ('p-latte', 'Latte', ?, ?, "
                                   "'cup', 40, 120, 50, 5)"),
                    {lattePath, QStringLiteral("Small::%1").arg(smallPath)});
    auth.db.execute(
        QStringLiteral("UPDATE settings SET order_display_media = ?"),
        {QStringLiteral(R"([{"id":"promo-1","file_path":"%1","media_type":"image","is_active":1}])").arg(promoPath)});

    // One counter joined at the host's loopback address, one by its name.
    const QStringList joinedAt{QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(joinedAt[i].toStdString());
        QTemporaryDir folder;
        Counter counter(folder.path(), QStringLiteral("Cashier %1").arg(i), QStringLiteral("51%1%1").arg(i), clock,
                        http);
        LocalHostSignIn::pinFingerprint(counter.session, host->server().certificateFingerprint());
        ShopMediaCounter media(counter, folder.path(), http, joinedAt[i], port);
        auto pending = media.signIn->tryLocalHostPinLogin(counter.cashierPin, &media.guard);
        ASSERT_TRUE(pending.has_value());
        const Result<User> signedIn = test::resultOf(*pending);
        ASSERT_TRUE(signedIn.isSuccess()) << signedIn.message().toStdString();

        const auto rows =
            counter.db.rawQuery(QStringLiteral("SELECT image_path, variant_images FROM products WHERE id = 'p-latte'"));
        ASSERT_EQ(rows.size(), 1);
        const QString picture = rows.first().value("image_path").toString();
        EXPECT_TRUE(picture.startsWith(QDir(folder.path()).filePath(LocalHostCatalogImport::kProductFolder)))
            << picture.toStdString();
        EXPECT_EQ(shopFileBytes(picture), latte);
        const QString variants = rows.first().value("variant_images").toString();
        ASSERT_TRUE(variants.startsWith(QLatin1String("Small::"))) << variants.toStdString();
        EXPECT_EQ(shopFileBytes(variants.mid(7)), small);
        const auto items = OrderDisplayMediaItem::decodeList(
            counter.db.rawQuery(QStringLiteral("SELECT order_display_media FROM settings LIMIT 1"))
                .value(0)
                .value("order_display_media")
                .toString());
        ASSERT_EQ(items.size(), 1);
        EXPECT_TRUE(items.first().filePath.startsWith(folder.path())) << items.first().filePath.toStdString();
        EXPECT_EQ(shopFileBytes(items.first().filePath), promo);
    }
}

// A connection of the shop's network to the host from `from`: silent (TCP
// only) or trickling (TLS, then a request head one byte every 100 ms), and
// reopened 50 ms after the host drops it while `reopen` holds.
struct ShopStormConnection {
    ShopStormConnection(const QHostAddress& from, int port, bool trickle, const bool& reopen)
        : from_(from), port_(port), trickle_(trickle), reopen_(reopen) {
        open();
    }
    ~ShopStormConnection() {
        if (socket_) socket_->disconnect();
    }
    int opened = 0;
    bool pastHandshake = false;

private:
    void open() {
        ++opened;
        socket_ = std::make_unique<QSslSocket>();
        QSslSocket* s = socket_.get();
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(s, &QSslSocket::encrypted, s, [this, s] {
            pastHandshake = true;
            auto* drip = new QTimer(s);
            QObject::connect(drip, &QTimer::timeout, s, [s, at = 0]() mutable {
                static const QByteArray head = "GET /local/products HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
                s->write(at < head.size() ? head.mid(at, 1) : QByteArray("a"));
                ++at;
            });
            drip->start(100);
        });
        QObject::connect(s, &QAbstractSocket::disconnected, s, [this] {
            if (!reopen_) return;
            socket_.release()->deleteLater();
            QTimer::singleShot(50, &guard_, [this] {
                if (reopen_) open();
            });
        });
        s->bind(from_);
        if (trickle_)
            s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
        else
            s->connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_));
    }
    QHostAddress from_;
    int port_;
    bool trickle_;
    const bool& reopen_;
    QObject guard_;
    std::unique_ptr<QSslSocket> socket_;
};

// A ping from `from` on a connection of its own: whether it was answered.
bool shopPingFrom(const QHostAddress& from, int port) {
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    QByteArray got;
    QObject::connect(&socket, &QSslSocket::encrypted,
                     [&] { socket.write("GET /kds/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
    QObject::connect(&socket, &QIODevice::readyRead, [&] { got += socket.readAll(); });
    socket.bind(from);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    return test::waitUntil([&] { return got.contains("quorvel_pos_local_host"); }, 10000);
}

TEST_F(LocalHostShopNetworkTest, SilentAndTricklingConnectionsOfOneDeviceLeaveTheCountersServed) {
    hostTerminals.ensureCurrentDeviceRegistration();
    addCashiers(3);
    // The shop's limits with deadlines short enough for a test, yet long
    // enough for the counters' own handshakes and heads on a loaded machine:
    // the storm runs in the host's own process and thread, so every storm
    // connection's work delays the counters' connections too.
    LocalHostConnectionLimits limits;
    limits.handshakeMs = 3000;
    limits.headMs = 4000;
    startHostWith(limits, QString());
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < 3; ++i) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        counters.push_back(std::make_unique<Counter>(folders[i]->path(), QStringLiteral("Cashier %1").arg(i),
                                                     QStringLiteral("51%1%1").arg(i), clock, http));
        counters[i]->join(host->server().certificateFingerprint(), port);
        counters[i]->openShift();
    }

    // One device opens 60 connections and sends nothing, reopening each one
    // the host drops; another holds 40 that trickle an unfinished head.
    bool storming = true;
    std::vector<std::unique_ptr<ShopStormConnection>> storm;
    for (int i = 0; i < 60; ++i)
        storm.push_back(
            std::make_unique<ShopStormConnection>(QHostAddress(QStringLiteral("127.0.0.50")), port, false, storming));
    for (int i = 0; i < 40; ++i)
        storm.push_back(
            std::make_unique<ShopStormConnection>(QHostAddress(QStringLiteral("127.0.0.51")), port, true, storming));
    int mostOpen = 0, mostHandshakes = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mostOpen = std::max(mostOpen, host->server().connectionCounts().open);
        mostHandshakes = std::max(mostHandshakes, host->server().connectionCounts().handshakes);
    });
    watch.start(5);
    // Two rounds of the storm's deadlines pass while every counter signs in,
    // sells and runs "Sync Host", and pings come from a device of their own.
    QElapsedTimer held;
    held.start();
    int rounds = 0;
    while (held.elapsed() < 2 * limits.headMs || rounds < 2) {
        ++rounds;
        for (auto& c : counters) {
            c->signInAgain();
            c->sell(1, QStringLiteral("cash"));
            const auto [sentShifts, sentSales] = c->syncHost(port);
            EXPECT_TRUE(sentShifts.complete()) << sentShifts.firstFailure.toStdString();
            EXPECT_TRUE(sentSales.complete() && sentSales.sent == 1) << sentSales.firstFailure.toStdString();
        }
        EXPECT_TRUE(shopPingFrom(QHostAddress(QStringLiteral("127.0.0.2")), port));
    }
    const auto during = host->server().connectionCounts();
    // Each storming device held only its share: 8 handshakes, 32 connections.
    EXPECT_LE(mostHandshakes, 2 * 8 + 3);
    EXPECT_LE(mostOpen, 2 * 32 + 3);
    EXPECT_GT(during.refused, 0u);
    EXPECT_GT(during.expired, 0u);
    int reopened = 0, trickledPast = 0;
    for (const auto& s : storm) {
        reopened += s->opened - 1;
        trickledPast += s->pastHandshake ? 1 : 0;
    }
    EXPECT_GT(reopened, 0);
    EXPECT_GT(trickledPast, 0);

    // Released: the host lets every connection go and serves at once.
    storming = false;
    storm.clear();
    ASSERT_TRUE(test::waitUntil([&] { return host->server().connectionCounts().open == 0; }));
    EXPECT_TRUE(shopPingFrom(QHostAddress(QStringLiteral("127.0.0.2")), port));
    for (auto& c : counters) {
        c->sell(1, QStringLiteral("cash"));
        const auto [sentShifts, sentSales] = c->syncHost(port);
        EXPECT_TRUE(sentSales.complete() && sentSales.sent == 1) << sentSales.firstFailure.toStdString();
    }
    for (auto& c : counters) EXPECT_EQ(salesOf(auth.db, c->deviceId()).rows, salesOf(c->db, c->deviceId()).rows);
    std::printf(
        "storm: %d rounds of sign-in, sale and sync per counter; host held at most %d connections and %d "
        "handshakes; %llu refused, %llu closed at their deadline\n",
        rounds, mostOpen, mostHandshakes, static_cast<unsigned long long>(during.refused),
        static_cast<unsigned long long>(during.expired));
}

}  // namespace
}  // namespace qpos

namespace qpos {
namespace {

// The host's copy of a sale and its refunds, as comparable text.
QString hostCopy(AppDatabase& db, const QString& saleId) {
    const auto sale = db.rawQuery(
        QStringLiteral("SELECT status, is_locked, z_reading_id FROM transactions WHERE id = ?"), {saleId});
    if (sale.isEmpty()) return QStringLiteral("missing");
    qint64 refunded = 0;
    int refunds = 0;
    try {
        for (const QVariantMap& r :
             db.rawQuery(QStringLiteral("SELECT refund_amount FROM refund_transactions WHERE sale_id = ?"), {saleId})) {
            refunded += toCentavos(r.value("refund_amount").toDouble());
            ++refunds;
        }
    } catch (const std::exception&) {
    }
    return QStringLiteral("%1 locked=%2 refunds=%3 (%4)")
        .arg(sale.first().value("status").toString())
        .arg(sale.first().value("is_locked").toInt())
        .arg(refunds)
        .arg(fromCentavos(refunded), 0, 'f', 2);
}

QString statusOf(AppDatabase& db, const QString& saleId) {
    return db.rawQuery(QStringLiteral("SELECT status FROM transactions WHERE id = ?"), {saleId})
        .value(0)
        .value("status")
        .toString();
}

// A refund in two steps (50.00, then the remaining 62.00 of a 112.00 sale)
// reaches the host with both refund records, and the next catalogue import
// leaves the counter's own sale as the counter made it. A third step after
// the Z reading is refused on the counter, and a copy that tries it anyway
// is refused by the host, which keeps the lock.
TEST_F(LocalHostShopWeekTest, ARefundInTwoStepsReachesTheHostAndAStepAfterTheZDoesNot) {
    hostTerminals.ensureCurrentDeviceRegistration();
    auth.addUser(QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("cashier"), QStringLiteral("secret-a"),
                 QStringLiteral("4101"));
    startHost();
    QTemporaryDir folder;
    Counter ana(folder.path(), QStringLiteral("Ana"), QStringLiteral("4101"), clock, http);
    ana.join(host->server().certificateFingerprint(), port);
    ana.openShift();

    const QString sale = ana.sell(1, QStringLiteral("cash"), 112.00).transaction.id;
    ASSERT_TRUE(ana.syncHost(port).second.complete());
    EXPECT_EQ(hostCopy(auth.db, sale), "completed locked=0 refunds=0 (0.00)");

    clock.advance(5min);
    ana.corrections->refundSale(*ana.sales->getTransactionBundle(sale), {}, QStringLiteral("Cold"),
                                QStringLiteral("cash"), 50.00, kOwnerId, QStringLiteral("Owner"));
    EXPECT_EQ(ana.syncHost(port).second.sent, 1);
    EXPECT_EQ(hostCopy(auth.db, sale), "partially_refunded locked=0 refunds=1 (50.00)");

    clock.advance(5min);
    ana.corrections->refundSale(*ana.sales->getTransactionBundle(sale), {}, QStringLiteral("Returned"),
                                QStringLiteral("cash"), 62.00, kOwnerId, QStringLiteral("Owner"));
    EXPECT_EQ(statusOf(ana.db, sale), "refunded");
    const auto [shifts, sales] = ana.syncHost(port);
    EXPECT_EQ(sales.sent, 1);
    EXPECT_EQ(sales.conflicts, 0);
    EXPECT_EQ(hostCopy(auth.db, sale), "refunded locked=0 refunds=2 (112.00)");

    // The next catalogue import brings the host's copy down: the counter's
    // own sale stays as it made it.
    const Result<void> imported = test::resultOf(ana.signIn->syncCatalogFromConfiguredLocalHost(&ana.signInGuard));
    ASSERT_TRUE(imported.isSuccess()) << imported.message().toStdString();
    EXPECT_EQ(statusOf(ana.db, sale), "refunded");
    EXPECT_EQ(hostCopy(ana.db, sale), "refunded locked=0 refunds=2 (112.00)");

    // A second sale, partly refunded, then the Z reading locks it.
    const QString later = ana.sell(1, QStringLiteral("cash"), 100.00).transaction.id;
    clock.advance(5min);
    ana.corrections->refundSale(*ana.sales->getTransactionBundle(later), {}, QStringLiteral("Cold"),
                                QStringLiteral("cash"), 30.00, kOwnerId, QStringLiteral("Owner"));
    ana.readings_();
    ASSERT_TRUE(ana.syncHost(port).second.complete());
    EXPECT_EQ(hostCopy(auth.db, later), "partially_refunded locked=1 refunds=1 (30.00)");
    // The third step, after the Z: refused on the counter.
    clock.advance(5min);
    try {
        ana.corrections->refundSale(*ana.sales->getTransactionBundle(later), {}, QStringLiteral("Late"),
                                    QStringLiteral("cash"), 70.00, kOwnerId, QStringLiteral("Owner"));
        ADD_FAILURE() << "a refund after the Z reading was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "This transaction is locked by a Z-Reading.");
    }
    // A copy that carries it anyway (a file changed by hand) is refused by
    // the host and kept on the counter as a conflict; the host keeps its lock.
    clock.advance(1min);
    ana.db.execute(QStringLiteral("UPDATE transactions SET status = 'refunded', sync_status = 'pending', "
                                  "updated_at = ? WHERE id = ?"),
                   {clock.now().toIso(), later});
    ana.db.execute(QStringLiteral("INSERT INTO refund_transactions (id, refund_reference, sale_id, invoice_number, "
                                  "refund_amount, reason, approved_by, refunded_at) SELECT 'r-late', 'REF-LATE', id, "
                                  "invoice_number, 70, 'Late', 'Owner', ? FROM transactions WHERE id = ?"),
                   {clock.now().toIso(), later});
    const LocalHostSendReport refused = ana.syncHost(port).second;
    EXPECT_EQ(refused.conflicts, 1);
    EXPECT_TRUE(refused.firstConflict.contains("locked by its Z reading")) << refused.firstConflict.toStdString();
    EXPECT_EQ(hostCopy(auth.db, later), "partially_refunded locked=1 refunds=1 (30.00)");
}

// A number issued before each terminal had its own series, held by a sale
// of two terminals: the host keeps the first and refuses the second, which
// its counter keeps as a conflict; the owner's catalogue then carries the
// other terminal's sale of that number, which the counter leaves out with a
// warning naming both sales while it stores the rest; "Sync Host" begins
// with what happened; no text shown is the database's.
TEST_F(LocalHostShopWeekTest, AnInvoiceNumberTwoTerminalsIssuedNeverStopsTheCatalogue) {
    hostTerminals.ensureCurrentDeviceRegistration();
    auth.addUser(QStringLiteral("Olive"), QStringLiteral("olive"), QStringLiteral("owner"), QStringLiteral("secret-o"),
                 QStringLiteral("4199"));
    auth.addUser(QStringLiteral("Ben"), QStringLiteral("ben"), QStringLiteral("cashier"), QStringLiteral("secret-b"),
                 QStringLiteral("4102"));
    startHost();
    QTemporaryDir ownerFolder, benFolder;
    Counter owner(ownerFolder.path(), QStringLiteral("Olive"), QStringLiteral("4199"), clock, http);
    Counter ben(benFolder.path(), QStringLiteral("Ben"), QStringLiteral("4102"), clock, http);
    owner.join(host->server().certificateFingerprint(), port);
    ben.join(host->server().certificateFingerprint(), port);
    // Registered as counters: their own codes, and their own names on the host.
    EXPECT_EQ(owner.terminals->currentDeviceRegistration().value("terminal_code").toString(), "002");
    EXPECT_EQ(ben.terminals->currentDeviceRegistration().value("terminal_code").toString(), "003");
    for (const auto& [device, name] : {std::pair{owner.deviceId(), QStringLiteral("POS Device (002)")},
                                       std::pair{ben.deviceId(), QStringLiteral("POS Device (003)")}})
        EXPECT_EQ(auth.db.rawQuery(QStringLiteral("SELECT name FROM terminals WHERE device_id = ?"), {device})
                      .value(0)
                      .value("name")
                      .toString(),
                  name);
    owner.openShift();
    ben.openShift();

    const QString old = QStringLiteral("SI-0000041");
    const auto oldNumber = [&](Counter& c, const QString& id) {
        c.db.execute(QStringLiteral("UPDATE transactions SET invoice_number = ? WHERE id = ?"), {old, id});
    };
    const QString bens = ben.sell(2, QStringLiteral("cash")).transaction.id;
    oldNumber(ben, bens);
    const QString bensOther = ben.sell(1, QStringLiteral("gcash")).transaction.id;
    ASSERT_TRUE(ben.syncHost(port).second.complete());
    const QString mine = owner.sell(1, QStringLiteral("cash")).transaction.id;
    oldNumber(owner, mine);
    const QString mineOther = owner.sell(3, QStringLiteral("cash")).transaction.id;

    // The host refuses the owner's sale of that number; the rest goes up.
    const auto [shifts, sales] = owner.syncHost(port);
    EXPECT_EQ(sales.conflicts, 1);
    EXPECT_EQ(sales.sent, 1);
    EXPECT_TRUE(sales.firstConflict.startsWith("Invoice number SI-0000041 is already used on the host by a sale of "
                                               "terminal 003"))
        << sales.firstConflict.toStdString();
    EXPECT_EQ(statusOf(auth.db, mineOther), "completed");

    // The owner's catalogue carries Ben's sale of that number: it is left
    // out, named with the owner's own, and everything else is stored.
    const Result<void> imported = test::resultOf(owner.signIn->syncCatalogFromConfiguredLocalHost(&owner.signInGuard));
    ASSERT_TRUE(imported.isSuccess()) << imported.message().toStdString();
    const QStringList leftOut = owner.catalog->lastSalesLeftOut();
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_TRUE(leftOut.first().startsWith("Sale SI-0000041 of Ben's counter (")) << leftOut.first().toStdString();
    EXPECT_TRUE(leftOut.first().contains("sale SI-0000041 of this terminal")) << leftOut.first().toStdString();
    EXPECT_EQ(statusOf(owner.db, bens), QString());         // left out
    EXPECT_EQ(statusOf(owner.db, bensOther), "completed");  // the rest of the reply is stored
    EXPECT_EQ(owner.db.rawQuery(QStringLiteral("SELECT device_id, sync_status FROM transactions WHERE id = ?"), {mine})
                  .value(0),
              (QVariantMap{{"device_id", owner.deviceId()}, {"sync_status", "local"}}));

    // "Sync Host" as the counter runs it: it begins with what happened, and
    // the Sync Center's log counts what was refused and left out.
    StoreSettings joined;
    joined.kdsConnectionMode = QStringLiteral("local_network");
    joined.kdsHostIp = QStringLiteral("127.0.0.1");
    joined.kdsPort = port;
    OfflineComplianceService logs{{.db = owner.db, .clock = &clock}};
    PosHostSync::Dependencies deps;
    deps.settings = [&joined]() -> const StoreSettings* { return &joined; };
    deps.sendShifts = [&](const QString& h, int p) { return owner.network->client().submitPendingShiftsToHost(h, p); };
    deps.sendSales = [&](const QString& h, int p) {
        return owner.network->client().submitPendingTransactionsToHost(h, p);
    };
    deps.reloadProducts = [&] {
        return owner.signIn->syncCatalogFromConfiguredLocalHost(&owner.signInGuard)
            .then([](const Result<void>& r) { return r.isSuccess(); });
    };
    deps.importLeftOut = [&] { return owner.catalog->lastSalesLeftOut(); };
    deps.recordRun = [&](const pos_host_sync::Outcome& o, const QString& message) {
        const HostLinkSummary link = logs.hostLink();
        logs.recordFinishedRun(QString::fromLatin1(kHostSyncAction), !o.failed(), message,
                               link.salesToSend + link.shiftsToSend, o.sales.sent + o.shifts.sent, o.conflicts());
    };
    PosHostSync hostSync(deps);
    QStringList said;
    QObject::connect(&hostSync, &PosHostSync::message, [&](const QString& m) { said << m; });
    hostSync.sync(true);
    ASSERT_TRUE(test::waitUntil([&] { return !said.isEmpty(); }, 30000));
    EXPECT_TRUE(said.first().startsWith("Sync finished with 2 conflicts: 1 sale kept on this terminal")) << said.first().toStdString();
    EXPECT_TRUE(said.first().contains("1 received sale was left out: Sale SI-0000041 of Ben's counter"))
        << said.first().toStdString();
    const HostLinkSummary link = logs.hostLink();
    EXPECT_EQ(link.lastRefused, 2);
    EXPECT_EQ(link.conflicts, 1);
    EXPECT_EQ(link.salesToSend, 0);  // the owner's sale the host refused is a conflict, not sent again
    for (const QString& text : QStringList{said.first(), link.lastMessage, sales.firstConflict, leftOut.first()}) {
        EXPECT_FALSE(text.contains("sql", Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains("DatabaseException")) << text.toStdString();
        EXPECT_FALSE(text.contains("UNIQUE constraint")) << text.toStdString();
    }
}

}  // namespace
}  // namespace qpos
