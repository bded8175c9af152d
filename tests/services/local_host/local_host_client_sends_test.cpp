/*
 * Checks how a client terminal sends its stored sales and shifts to a host, and what each outcome
 * leaves behind in both databases. The fixture runs the host on loopback over auth.db, and a
 * SendingTerminal with its own database signs in to it. A test stores unsent rows, runs a send,
 * then compares the report, the client's sync_status and the host's rows. The host has to run
 * before the client joins, since port, fingerprint and token come from it. Where a real host
 * cannot play the part, a scripted TLS host or a silent socket takes its place.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "models/cashier_shift.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "services/app_refresh_controller.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "support/tls_local_host.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {
namespace {

// A sale of the client terminal in bundle form, created now.
QVariantMap clientSaleBundle(const QString& id, const QString& deviceId = QStringLiteral("client-device"),
                             const QString& cashierId = QStringLiteral("u-ana")) {
    // This is the machine's real time, not the fixture's FakeClock, so advancing that clock does
    // not change the age written into a sale.
    const QString at = isoLocal(QDateTime::currentDateTime());
    return {
        {"transaction", QVariantMap{{"id", id},
                                    {"invoice_number", "INV-" + id},
                                    {"status", "completed"},
                                    {"kitchen_status", "new"},
                                    {"cashier_id", cashierId},
                                    {"payment_method", "Cash"},
                                    {"grand_total", 120.0},
                                    {"created_at", at},
                                    {"updated_at", at},
                                    {"terminal_id", "002"},
                                    {"device_id", deviceId}}},
        {"items", QVariantList{QVariantMap{{"id", "line-" + id},
                                           {"transaction_id", id},
                                           {"product_id", "p1"},
                                           {"product_name", "Latte"},
                                           {"quantity", 1},
                                           {"price", 120.0},
                                           {"total", 120.0}}}},
        {"payment", QVariantMap{{"id", "pay-" + id}, {"transaction_id", id}, {"method", "cash"}, {"amount", 120.0}}}};
}

// The client terminal: its own database, session, sales and shifts, joined
// to a host through its own LocalHostNetwork.
struct SendingTerminal {
    // The members depend on those above them: the database file lies in this folder, the
    // repositories use the database, and the network uses them all. Destruction runs in reverse,
    // so the folder is removed after the database object is gone.
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(QStringLiteral("client.db"))};
    AuditTrailService audit{db};
    InMemorySecretStore secrets;
    SessionService session{secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini"))};
    std::unique_ptr<TransactionRepository> sales;
    std::unique_ptr<CashierShiftRepository> shifts;
    std::unique_ptr<LocalHostNetwork> network;
    std::unique_ptr<LocalHostSaleSubmission> submission;

    // The tables must exist before setBackendSync updates the settings, so initialize() comes
    // first. A test of time-outs passes a short timeoutMs; the others keep the standard one.
    SendingTerminal(UserRepository& users, const LocalHostHttp& http, const Clock& clock,
                    int timeoutMs = LocalHostHttp::kTimeoutMs) {
        db.initialize();
        sales = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{db});
        // The lambda captures this, so a terminal must stay at one address for its whole life; the
        // fixture holds it through a unique_ptr.
        shifts = std::make_unique<CashierShiftRepository>(CashierShiftRepository::Dependencies{
            db, audit, [this] { return session.getOrCreateDeviceId(); }, [] { return QStringLiteral("Till 2"); }});
        LocalHostNetwork::Dependencies deps{users, clock, QString(), nullptr, &http};
        deps.session = &session;
        deps.requestTimeoutMs = timeoutMs;
        network = std::make_unique<LocalHostNetwork>(std::move(deps));
        LocalHostDataAccess access;
        access.db = &db;
        access.transactions = sales.get();
        access.shifts = shifts.get();
        network->setDataAccess(access);
        // The settings are passed as a function that queries the row, not as a copy of it, so what
        // join() or setBackendSync() changes later is there at the next call.
        submission = std::make_unique<LocalHostSaleSubmission>(LocalHostSaleSubmission::Dependencies{
            *sales, network->client(),
            [this] { return db.query(QStringLiteral("settings"), {}, {}, {}, "rowid", 1).value(0); }});
        // Off is the starting point because a sale the host accepts is marked synced only then;
        // with it on the sale stays 'local'.
        setBackendSync(false);
    }

    // Can be called again to move the terminal to another host. An empty token leaves the stored
    // session as it was. The address is written with a blank on either side, so a send that takes
    // it from the settings has to cope with them. It also sets kds_local_host_enabled to 0, so a
    // test that wants the switch on must set it after joining.
    void join(const QString& fingerprint, const QString& token, int port) {
        LocalHostSignIn::pinFingerprint(session, fingerprint);
        if (!token.isEmpty()) session.saveBackendSession(token, QStringLiteral("2099-01-01T00:00:00.000"));
        db.execute(QStringLiteral("UPDATE settings SET kds_connection_mode = 'local_network', kds_host_ip = ' "
                                  "127.0.0.1 ', kds_port = ?, kds_local_host_enabled = 0"),
                   {port});
    }
    void setBackendSync(bool on) {
        db.execute(QStringLiteral("UPDATE settings SET enable_backend_sync = ?"), {on ? 1 : 0});
    }
    // Stored as a sale of this terminal not yet sent anywhere.
    void storePending(const QVariantMap& bundle) {
        // The bundle is stored through the path for sales received from elsewhere, and the UPDATE
        // then sets 'local', whatever sync_status that path left, so the next send picks the sale
        // up.
        const auto b = TransactionBundle::fromMap(bundle);
        sales->saveTransactionBundleFromRemote(b);
        db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'local' WHERE id = ?"), {b.transaction.id});
    }
    // An unknown id gives an empty string, which equals neither 'local' nor 'synced', so a sale
    // that was not stored fails the comparison.
    QString saleSync(const QString& id) {
        return db.rawQuery(QStringLiteral("SELECT sync_status FROM transactions WHERE id = ?"), {id})
            .value(0)
            .value(QStringLiteral("sync_status"))
            .toString();
    }
    // An unsent shift is 'pending' here, where an unsent sale is 'local'.
    QString shiftSync(const QString& id) {
        return db.rawQuery(QStringLiteral("SELECT sync_status FROM cashier_shifts WHERE id = ?"), {id})
            .value(0)
            .value(QStringLiteral("sync_status"))
            .toString();
    }
};

// A send that runs out of time is recorded as a failure and yields a default T, so the test goes
// on to its other checks. An exception held by the future is not caught here; calls expected to
// fail go through sendFailure.
template <typename T>
T finishedResult(QFuture<T> future, int timeoutMs = 20000) {
    // An unfinished future would block result() for ever.
    if (!test::waitUntil([&] { return future.isFinished(); }, timeoutMs)) {
        ADD_FAILURE() << "the send never finished";
        return T{};
    }
    return future.result();
}

// For sends that report by raising: the AppError is handed back for its status or transport kind
// to be checked, and an empty return means the send was accepted.
std::optional<AppError> sendFailure(QFuture<void> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 20000));
    try {
        future.waitForFinished();
    } catch (const AppError& e) {
        return e;
    }
    return std::nullopt;
}

// A host terminal on loopback with its sale and shift routes, and a cashier
// signed in from the client terminal.
class LocalHostClientSendsTest : public ::testing::Test {
protected:
    test::AuthFixture auth;
    FakeClock clock;
    LocalHostHttp http;
    // Hosts started again in the tests below get this same folder. The client does not pin anew
    // after a restart and still gets through, which needs the same certificate to be presented.
    QString folder = QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host_identity"));
    TransactionRepository hostSales{TransactionRepository::Dependencies{auth.db, &clock}};
    CashierShiftRepository hostShifts{CashierShiftRepository::Dependencies{
        auth.db, auth.audit, [] { return QStringLiteral("host-device"); }, [] { return QStringLiteral("Host"); }}};
    AppRefreshController refresh;
    LocalHostNetwork host{LocalHostNetwork::Dependencies{*auth.users, clock, folder, &auth.audit, &http,
                                                         QHostAddress(QHostAddress::LocalHost),
                                                         [] { return QString(); }}};
    std::unique_ptr<SendingTerminal> client;

    // The order matters: the user exists before the sign-in, the data access is set before the
    // host starts, and the client joins last with values read from the running host. Port 0 lets
    // the system choose a free port, so port() is of use only after startHost().
    void SetUp() override {
        auth.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                     QStringLiteral("secret-1"), QStringLiteral("4321"));
        LocalHostDataAccess access;
        access.db = &auth.db;
        access.transactions = &hostSales;
        access.shifts = &hostShifts;
        access.refresh = &refresh;
        // The host's permission check, reduced to one rule: the cashier role may complete sales,
        // and every other role or permission is refused.
        access.may = [](const QString&, const QString& role, const QString& permission) {
            return permission == QLatin1String("sales.complete") && role == QLatin1String("cashier");
        };
        // A sale sent by a client that names this same device is refused; the first test relies on
        // that.
        access.deviceId = [] { return QStringLiteral("host-device"); };
        host.setDataAccess(std::move(access));
        host.server().startHost(0);
        ASSERT_TRUE(host.server().isRunning());
        client = std::make_unique<SendingTerminal>(*auth.users, http, clock);
        // The sign-in names the device id of the client's own session, so the token belongs to the
        // same device that the tests write into the sales and shifts.
        client->join(host.server().certificateFingerprint(), signIn(client->session.getOrCreateDeviceId()),
                     host.server().port());
    }

    // Posts the PIN given to Ana in SetUp straight to the login route, with the host's fingerprint
    // pinned in the request itself, since the client has no pin yet at that point. If the reply
    // holds no session the result is an empty string, and join() then stores no token.
    QString signIn(const QString& device) {
        LocalHostHttp::Request r;
        r.method = "POST";
        r.host = QStringLiteral("127.0.0.1");
        r.port = host.server().port();
        r.path = QStringLiteral("local/auth/login");
        r.pin = host.server().certificateFingerprint();
        r.timeoutMs = 10000;
        r.jsonBody = QStringLiteral(R"({"pin":"4321","device_id":"%1","device_name":"Till 2"})").arg(device).toUtf8();
        const auto a = test::resultOf(http.send(r));
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        return a.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
    }

    // The port is asked of the fixture's host even after it was stopped, so a test that starts
    // another host must put it on that same port for this send to find it.
    LocalHostSendReport sendSales() {
        return finishedResult(client->network->client().submitPendingTransactionsToHost(QStringLiteral("127.0.0.1"),
                                                                                        host.server().port()));
    }
    LocalHostSendReport sendShifts() {
        return finishedResult(
            client->network->client().submitPendingShiftsToHost(QStringLiteral("127.0.0.1"), host.server().port()));
    }
    int hostRows(const QString& table, const QString& where = {}) { return test::countRows(auth.db, table, where); }
};

TEST_F(LocalHostClientSendsTest, ASaleTheHostRefusesIsCountedAndTheOthersStillGo) {
    const QString own = client->session.getOrCreateDeviceId();
    client->storePending(clientSaleBundle(QStringLiteral("s1"), own));
    // A sale claiming the host's own device is refused by the host.
    client->storePending(clientSaleBundle(QStringLiteral("s2"), QStringLiteral("host-device")));
    client->storePending(clientSaleBundle(QStringLiteral("s3"), own));

    // The refused s2 lies between two good sales: with s3 still sent, one refusal neither ends the
    // run nor counts as the host having stopped.
    const LocalHostSendReport report = sendSales();
    EXPECT_EQ(report.sent, 2);
    EXPECT_EQ(report.failed, 1);
    EXPECT_FALSE(report.hostStopped);
    EXPECT_EQ(report.firstFailure, QStringLiteral("HttpException: Unable to send transaction to local host"));
    EXPECT_EQ(client->saleSync("s1"), "synced");
    EXPECT_EQ(client->saleSync("s2"), "local");
    EXPECT_EQ(client->saleSync("s3"), "synced");
    EXPECT_EQ(hostRows(QStringLiteral("transactions"), QStringLiteral("id IN ('s1','s3')")), 2);
    EXPECT_EQ(hostRows(QStringLiteral("transactions"), QStringLiteral("id = 's2'")), 0);

    // The next run sends only what is still pending.
    const LocalHostSendReport again = sendSales();
    // s1 and s3 are synced by now, so s2 is the one sale left to try. The sum is checked,
    // whichever way that attempt is counted.
    EXPECT_EQ(again.sent + again.failed, 1);
}

TEST_F(LocalHostClientSendsTest, ASaleInConflictWithTheHostIsKeptShownAndNotSentAgain) {
    // The host already holds h1 from a third device under the invoice number that s1 will use. The
    // ids differ, so the clash is on the number alone.
    QVariantMap held = clientSaleBundle(QStringLiteral("h1"), QStringLiteral("till-9"));
    auto heldSale = held.value("transaction").toMap();
    // toMap() returns a copy, so the changed transaction has to be put back into the bundle;
    // without that both sales would keep their own numbers, INV-h1 and INV-s1, and nothing would
    // clash.
    heldSale.insert("invoice_number", "SI-MAIN-001-0000007");
    held.insert("transaction", heldSale);
    hostSales.saveTransactionBundleFromRemote(TransactionBundle::fromMap(held));
    QVariantMap mine = clientSaleBundle(QStringLiteral("s1"), client->session.getOrCreateDeviceId());
    auto mineSale = mine.value("transaction").toMap();
    mineSale.insert("invoice_number", "SI-MAIN-001-0000007");
    mine.insert("transaction", mineSale);
    client->storePending(mine);
    client->storePending(clientSaleBundle(QStringLiteral("s2"), client->session.getOrCreateDeviceId()));

    const LocalHostSendReport report = sendSales();
    // s2 goes through in the same run, and s1 is counted under conflicts rather than failed, so
    // the two counts do not overlap.
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.conflicts, 1);
    EXPECT_TRUE(report.firstConflict.startsWith("Invoice number SI-MAIN-001-0000007 is already used on the host"))
        << report.firstConflict.toStdString();
    // Kept here, unsent, and listed among the sync conflicts.
    EXPECT_EQ(client->saleSync("s1"), "local");
    const auto conflicts = client->db.rawQuery(
        QStringLiteral("SELECT reference_number, status FROM sync_conflicts WHERE source_id = 's1'"));
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts.first().value("reference_number").toString(), "SI-MAIN-001-0000007");
    EXPECT_EQ(conflicts.first().value("status").toString(), "pending");
    EXPECT_EQ(hostRows(QStringLiteral("transactions"), QStringLiteral("id = 's1'")), 0);

    // The next runs do not send it again, and still count it.
    const LocalHostSendReport again = sendSales();
    // Although s1 is still 'local', it is left out of the sending: nothing is sent or failed,
    // while the conflict and its text are reported again. The row count below shows that the
    // second run adds no second conflict.
    EXPECT_EQ(again.sent + again.failed, 0);
    EXPECT_EQ(again.conflicts, 1);
    EXPECT_EQ(again.firstConflict, report.firstConflict);
    EXPECT_EQ(client->db.rawQuery(QStringLiteral("SELECT 1 FROM sync_conflicts")).size(), 1);
}

// The host keeps its sessions in its database: stopped and started again,
// it still knows the client's session, and still honours its end.
TEST_F(LocalHostClientSendsTest, AHostRestartKeepsTheClientsSessionUntilItEnds) {
    client->storePending(clientSaleBundle(QStringLiteral("s1"), client->session.getOrCreateDeviceId()));
    ASSERT_EQ(sendSales().sent, 1);
    const QString token = client->session.getBackendSessionToken().value_or(QString());
    // Only the token's digest is stored.
    EXPECT_EQ(hostRows(QStringLiteral("local_host_sessions")), 1);
    EXPECT_EQ(hostRows(QStringLiteral("local_host_sessions"), QStringLiteral("token_digest = '%1'").arg(token)), 0);

    // Taken before the stop because the client keeps sending to this port; the new host has to
    // listen on the same one.
    const int port = host.server().port();
    // Builds a new LocalHostNetwork over the same database and identity folder. Nothing the old
    // host held in memory carries over, so if it knows the client's token it has read it from the
    // database.
    const auto restart = [&] {
        auto again = std::make_unique<LocalHostNetwork>(
            LocalHostNetwork::Dependencies{*auth.users, clock, folder, &auth.audit, &http,
                                           QHostAddress(QHostAddress::LocalHost), [] { return QString(); }});
        LocalHostDataAccess access;
        access.db = &auth.db;
        access.transactions = &hostSales;
        access.shifts = &hostShifts;
        access.may = [](const QString&, const QString& role, const QString&) { return role == "cashier"; };
        access.deviceId = [] { return QStringLiteral("host-device"); };
        again->setDataAccess(std::move(access));
        again->server().startHost(port);
        EXPECT_TRUE(again->server().isRunning());
        return again;
    };
    host.server().stopHost();
    auto restarted = restart();
    client->storePending(clientSaleBundle(QStringLiteral("s2"), client->session.getOrCreateDeviceId()));
    const LocalHostSendReport afterRestart = sendSales();
    // The client did not sign in again: the token from SetUp is still accepted by a host object
    // that did not issue it.
    EXPECT_EQ(afterRestart.sent, 1);
    EXPECT_FALSE(afterRestart.sessionRefused);
    ASSERT_EQ(restarted->server().activeSessions().size(), 1u);
    EXPECT_EQ(restarted->server().activeSessions()[0]["status"], "active");

    // Forced out, then restarted: the session stays ended.
    EXPECT_TRUE(restarted->server().forceLogoutSession(client->session.getOrCreateDeviceId(), QStringLiteral("ana")));
    // The assignment below runs restart() before the old host object is destroyed, so the old one
    // has to give up the port first.
    restarted->server().stopHost();
    restarted = restart();
    client->storePending(clientSaleBundle(QStringLiteral("s3"), client->session.getOrCreateDeviceId()));
    const LocalHostSendReport forced = sendSales();
    // The client still holds its token, so the refusal comes from the ended state kept in the
    // database, which a restart must not turn back to active.
    EXPECT_TRUE(forced.sessionRefused);
    EXPECT_EQ(hostRows(QStringLiteral("transactions"), QStringLiteral("id = 's3'")), 0);
    EXPECT_EQ(restarted->server().activeSessions()[0]["status"], "force_logged_out");
}

// Eight hours without a sign of life end a session, a restart in between or not.
TEST_F(LocalHostClientSendsTest, AStoredSessionStillExpiresAfterEightHoursOfSilence) {
    client->storePending(clientSaleBundle(QStringLiteral("s1"), client->session.getOrCreateDeviceId()));
    // One minute past the eight hours. The new host is given the same FakeClock, so no real
    // waiting is needed and the silence spans the change of host.
    clock.advance(std::chrono::hours(8) + std::chrono::minutes(1));
    host.server().stopHost();
    LocalHostNetwork again{LocalHostNetwork::Dependencies{*auth.users, clock, folder, &auth.audit, &http,
                                                          QHostAddress(QHostAddress::LocalHost),
                                                          [] { return QString(); }}};
    LocalHostDataAccess access;
    access.db = &auth.db;
    access.transactions = &hostSales;
    access.shifts = &hostShifts;
    // Everything is permitted here, so a refusal can come only from the session and not from the
    // role.
    access.may = [](const QString&, const QString&, const QString&) { return true; };
    again.setDataAccess(std::move(access));
    again.server().startHost(host.server().port());
    const LocalHostSendReport report = sendSales();
    EXPECT_TRUE(report.sessionRefused);
    EXPECT_EQ(hostRows(QStringLiteral("transactions")), 0);
    // The expiry is also written down: the stored session row now has the status 'expired'.
    EXPECT_EQ(hostRows(QStringLiteral("local_host_sessions"), QStringLiteral("status = 'expired'")), 1);
}

TEST_F(LocalHostClientSendsTest, WithBackendSyncOnSentSalesStayPendingAndArriveOnceEach) {
    client->setBackendSync(true);
    client->storePending(clientSaleBundle(QStringLiteral("s1"), client->session.getOrCreateDeviceId()));
    client->storePending(clientSaleBundle(QStringLiteral("s2"), client->session.getOrCreateDeviceId()));
    // With backend sync on, a sale the host accepted keeps its 'local' status, so the second run
    // finds both again and sends them again: 2 sent each time. Such a repeat still counts as a
    // complete run.
    for (int run = 0; run < 2; ++run) {
        const LocalHostSendReport report = sendSales();
        EXPECT_EQ(report.sent, 2);
        EXPECT_TRUE(report.complete());
    }
    EXPECT_EQ(client->saleSync("s1"), "local");
    EXPECT_EQ(client->saleSync("s2"), "local");
    // Posted twice each: one row each on the host, one line each.
    EXPECT_EQ(hostRows(QStringLiteral("transactions")), 2);
    EXPECT_EQ(hostRows(QStringLiteral("transaction_items")), 2);
}

TEST_F(LocalHostClientSendsTest, ShiftsGoWithCurrentTotalsAndAreMarkedSyncedWhateverTheBackendSetting) {
    // Backend sync is on here as in the test above, but with the opposite result: a shift the host
    // accepts is marked synced all the same.
    client->setBackendSync(true);
    const CashierShift open =
        client->shifts->openShift(QStringLiteral("Ana Cruz"), QStringLiteral("u-ana"), {}, {}, 500);
    // A sale linked to the shift whose totals the stored row does not show yet.
    client->storePending(clientSaleBundle(QStringLiteral("s1"), client->session.getOrCreateDeviceId()));
    // Linking the sale by plain SQL goes round the repository, so the stored count stays 0 as the
    // next check confirms. If the host then receives 1 and 120, the totals were worked out for the
    // sending and not read from the row.
    client->db.execute(QStringLiteral("UPDATE transactions SET shift_id = ? WHERE id = 's1'"), {open.id});
    ASSERT_EQ(client->shifts->getStoredShift(open.id)->transactionCount, 0);
    // A shift of another terminal that this one holds unsent keeps its totals,
    // and the host refuses it: only its own terminal's session may send it.
    CashierShift other = open;
    other.id = QStringLiteral("sh-other");
    other.deviceId = QStringLiteral("till-9");
    other.status = QStringLiteral("closed");
    other.closedAt = other.openedAt;
    other.transactionCount = 7;
    // Written straight into the table, with a count of 7 that no sale backs. Had the send
    // recomputed totals for a shift of another device, the 7 would have become 0.
    client->db.insert(QStringLiteral("cashier_shifts"), other.toMap(), AppDatabase::Conflict::Abort);
    client->db.execute(QStringLiteral("UPDATE cashier_shifts SET sync_status = 'pending' WHERE id = 'sh-other'"));

    const LocalHostSendReport report = sendShifts();
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(client->shiftSync(open.id), "synced");
    EXPECT_EQ(client->shiftSync(QStringLiteral("sh-other")), "pending");
    EXPECT_EQ(client->shifts->getStoredShift(QStringLiteral("sh-other"))->transactionCount, 7);
    const auto onHost =
        auth.db.rawQuery(QStringLiteral("SELECT id, transaction_count, cash_sales_total, device_id "
                                        "FROM cashier_shifts ORDER BY id"));
    ASSERT_EQ(onHost.size(), 1);
    const QVariantMap received = onHost.at(0);
    EXPECT_EQ(received.value("transaction_count").toInt(), 1);
    EXPECT_DOUBLE_EQ(received.value("cash_sales_total").toDouble(), 120);
    EXPECT_EQ(received.value("device_id").toString(), client->session.getOrCreateDeviceId());
    // The open shift is synced and sh-other is still pending but refused, so a second run has
    // nothing it can deliver.
    EXPECT_EQ(sendShifts().sent, 0);
}

TEST_F(LocalHostClientSendsTest, TheShiftBodyNamesItsMembersInTheirFixedOrder) {
    CashierShift shift;
    shift.id = QStringLiteral("sh-1");
    shift.openingCash = 500;
    shift.transactionCount = 3;
    // Parsed with the protocol's ordered type, because a QJsonObject sorts its keys and would hide
    // the order in which the text names them.
    const auto body = LocalHostProtocol::Ordered::parse(LocalHostClient::shiftBody(shift).toStdString());
    QStringList keys;
    for (const auto& [key, value] : body.items()) keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList{"id",
                                 "cashier_user_id",
                                 "cashier_name",
                                 "device_id",
                                 "device_name",
                                 "opening_cash",
                                 "closing_cash",
                                 "expected_cash",
                                 "cash_sales_total",
                                 "non_cash_sales_total",
                                 "cash_in_total",
                                 "cash_out_total",
                                 "transaction_count",
                                 "difference_amount",
                                 "status",
                                 "opened_at",
                                 "closed_at",
                                 "opening_notes",
                                 "closing_notes",
                                 "sync_status",
                                 "created_at",
                                 "updated_at",
                                 "expected_hours"}));
    // A shift that is not closed still names closing_cash, as an explicit null, so the member list
    // is the same for open and closed shifts. The count must be written as an integer.
    EXPECT_TRUE(body["closing_cash"].is_null());
    EXPECT_TRUE(body["transaction_count"].is_number_integer());
    EXPECT_TRUE(body["opening_cash"].is_number());
}

TEST_F(LocalHostClientSendsTest, WithoutASessionTokenTheHostRefusesEverySendWhileTheChecksStillWork) {
    // The host goes on running and stays reachable; only the client's token is gone, so what
    // follows is about the session and not the connection.
    client->session.clearSession();
    client->storePending(clientSaleBundle(QStringLiteral("s1")));
    client->storePending(clientSaleBundle(QStringLiteral("s2")));
    const LocalHostSendReport report = sendSales();
    EXPECT_EQ(report.sent, 0);
    // Both sales count as failed although the run ends at the first refusal: the one not tried is
    // included. hostStopped stays false because the host did answer.
    EXPECT_EQ(report.failed, 2);
    EXPECT_FALSE(report.hostStopped);
    // The first refusal ends the run: the terminal asks for a sign-in.
    EXPECT_TRUE(report.sessionRefused);
    EXPECT_EQ(report.firstFailure, QString::fromLatin1(LocalHostProtocol::kSessionRefusedByHost));
    EXPECT_EQ(client->saleSync("s1"), "local");
    // A single send shows the status behind the refusal: 401. The ping after it succeeds without a
    // session, so a terminal can still find its host before signing in.
    const auto refused = sendFailure(client->network->client().submitRemoteTransaction(
        TransactionBundle::fromMap(clientSaleBundle(QStringLiteral("s1"))), QStringLiteral("127.0.0.1"),
        host.server().port()));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->httpStatus(), 401);
    const auto reach =
        finishedResult(client->network->client().pingHost(QStringLiteral("127.0.0.1"), host.server().port()));
    EXPECT_TRUE(reach.reachable);
    EXPECT_EQ(hostRows(QStringLiteral("transactions")), 0);
}

TEST_F(LocalHostClientSendsTest, ARecordChangedWhileItTravelledStaysPending) {
    // A scripted host that answers after the sale and the shift changed here.
    test::TlsLocalHost fake;
    ASSERT_TRUE(fake.isListening());
    // The scripted host has its own certificate, so the pin from SetUp no longer fits and must be
    // replaced before the first send.
    LocalHostSignIn::pinFingerprint(client->session, fake.fingerprint());
    const CashierShift open =
        client->shifts->openShift(QStringLiteral("Ana Cruz"), QStringLiteral("u-ana"), {}, {}, 500);
    client->storePending(clientSaleBundle(QStringLiteral("s1")));
    client->storePending(clientSaleBundle(QStringLiteral("s2")));
    AppDatabase& db = client->db;
    // The handler changes the client's own row after the record was put into the request and
    // before the reply goes out. That is the moment at which a cashier's edit could be lost:
    // marking the row synced on the reply would hide a version the host has not seen. s2 is left
    // alone for comparison.
    fake.setHandler([&db](const test::TlsLocalHost::Request& r) {
        const QString id = r.json().value(QStringLiteral("id")).toString();
        if (r.path == QLatin1String("/local/transactions") &&
            r.json().value(QStringLiteral("transaction")).toObject().value(QStringLiteral("id")) == QLatin1String("s1"))
            db.execute(
                QStringLiteral("UPDATE transactions SET status = 'voided', updated_at = '2099-01-01T00:00:00.000' "
                               "WHERE id = 's1'"));
        if (r.path == QLatin1String("/local/cashier-shifts"))
            db.execute(QStringLiteral("UPDATE cashier_shifts SET cash_in_total = 50, updated_at = "
                                      "'2099-01-01T00:00:00.000' WHERE id = ?"),
                       {id});
        return test::TlsLocalHost::Reply{200, R"({"success":true})"};
    });
    const auto sales = finishedResult(
        client->network->client().submitPendingTransactionsToHost(QStringLiteral("127.0.0.1"), fake.port()));
    // Both were accepted, so both count as sent. The difference lies in the status: s1, now voided
    // with a new updated_at, stays 'local' for another run, and the untouched s2 becomes 'synced'.
    EXPECT_EQ(sales.sent, 2);
    EXPECT_EQ(client->saleSync("s1"), "local");
    EXPECT_EQ(client->saleSync("s2"), "synced");
    const auto shifts =
        finishedResult(client->network->client().submitPendingShiftsToHost(QStringLiteral("127.0.0.1"), fake.port()));
    EXPECT_EQ(shifts.sent, 1);
    // The same rule for shifts: the host took the shift, but the cash_in_total of 50 entered
    // meanwhile was not in that body, so the row stays pending.
    EXPECT_EQ(client->shiftSync(open.id), "pending");
}

TEST_F(LocalHostClientSendsTest, AHostThatNeverAnswersEndsTheRunAtItsFirstTimeOut) {
    const LocalHostNetwork::Dependencies defaults{*auth.users, clock};
    // The standard limit is checked by its value alone; waiting it out in every attempt would make
    // the test slow, so the sends below use 300 ms.
    EXPECT_EQ(defaults.requestTimeoutMs, 4000);
    // Takes the connection and never starts TLS, so no answer ever comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QHostAddress::LocalHost)));
    int connections = 0;
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time and connections stays exact. The sockets stay open: closing one would
        // end the call early with a failure other than a time-out.
        while (QTcpSocket* s = silent.nextPendingConnection()) {
            held << s;
            ++connections;
        }
    });
    constexpr int kShortTimeoutMs = 300;
    SendingTerminal slowClient(*auth.users, http, clock, kShortTimeoutMs);
    // Pin and token are made up. They are not put to use, because the handshake in which a
    // certificate would be shown never takes place.
    slowClient.join(QString(64, QLatin1Char('a')), QStringLiteral("tok"), silent.serverPort());
    for (const char* id : {"s1", "s2", "s3"}) slowClient.storePending(clientSaleBundle(QString::fromLatin1(id)));

    QElapsedTimer elapsed;
    elapsed.start();
    const auto one = sendFailure(slowClient.network->client().submitRemoteTransaction(
        TransactionBundle::fromMap(clientSaleBundle(QStringLiteral("s1"))), QStringLiteral("127.0.0.1"),
        silent.serverPort()));
    // The lower bound shows that the call waited out its limit and did not fail at once, for
    // example through a refused connection.
    EXPECT_GE(elapsed.elapsed(), kShortTimeoutMs);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->transportFailure(), AppError::Transport::Timeout);

    // The single send above also connected, so the count starts again for the run.
    connections = 0;
    const LocalHostSendReport report = finishedResult(
        slowClient.network->client().submitPendingTransactionsToHost(QStringLiteral("127.0.0.1"), silent.serverPort()));
    EXPECT_TRUE(report.hostStopped);
    EXPECT_EQ(report.sent, 0);
    // All three sales count as failed, but one connection was made: after the first time-out the
    // other two are not tried. The run takes about 300 ms instead of three times that, and the
    // sales stay 'local' for later.
    EXPECT_EQ(report.failed, 3);
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(slowClient.saleSync("s2"), "local");
}

TEST_F(LocalHostClientSendsTest, WithoutAPinnedCertificateNothingIsSent) {
    test::TlsLocalHost fake;
    ASSERT_TRUE(fake.isListening());
    // The fake is listening and the token from SetUp is still stored, so the missing pin is the
    // one thing that holds the sale back. It ends as a transport failure with no request recorded.
    LocalHostSignIn::pinFingerprint(client->session, QString());
    const auto refused = sendFailure(client->network->client().submitRemoteTransaction(
        TransactionBundle::fromMap(clientSaleBundle(QStringLiteral("s1"))), QStringLiteral("127.0.0.1"), fake.port()));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isTransportFailure());
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(LocalHostClientSendsTest, EachStoredSaleGoesToTheHostInTheBackground) {
    // Each row gives the two settings, the host's reply status, the number of requests the fake
    // must see and the sale's sync_status afterwards. In the last row the terminal is itself the
    // host, so nothing is sent even though the fake would accept it.
    const struct {
        const char* name;
        bool backendSync;
        bool hostSwitch;
        int status;
        int requests;
        const char* after;
    } cases[] = {
        {"accepted, backend sync off", false, false, 200, 1, "synced"},
        {"accepted, backend sync on", true, false, 200, 1, "local"},
        {"refused", false, false, 500, 1, "local"},
        {"this terminal is the host", false, true, 200, 0, "local"},
    };
    int n = 0;
    for (const auto& c : cases) {
        test::TlsLocalHost fake;
        ASSERT_TRUE(fake.isListening());
        fake.setHandler([&c](const test::TlsLocalHost::Request&) { return test::TlsLocalHost::Reply{c.status, "{}"}; });
        // Each case has a new fake with another port and certificate, so the terminal joins again
        // each time.
        client->join(fake.fingerprint(), QStringLiteral("tok"), fake.port());
        client->setBackendSync(c.backendSync);
        // Must come after join(), which sets this switch back to 0; the other way round the last
        // case would send its sale.
        client->db.execute(QStringLiteral("UPDATE settings SET kds_local_host_enabled = ?"), {c.hostSwitch ? 1 : 0});
        // The client and its database are shared by the cases, so each sale needs its own id.
        // Sales left 'local' by earlier cases are still there, and a request count of 1 shows that
        // the background send takes the named sale alone.
        const QString id = QStringLiteral("bg-%1").arg(++n);
        client->storePending(clientSaleBundle(id));
        client->submission->submitInBackground(id);
        if (c.requests > 0) {
            ASSERT_TRUE(test::waitUntil([&] { return fake.requests().size() == c.requests; }, 10000)) << c.name;
            EXPECT_EQ(fake.requests().first().path, QStringLiteral("/local/transactions"));
            EXPECT_EQ(fake.requests().first().json().value("transaction").toObject().value("id").toString(), id);
            EXPECT_EQ(fake.requests().first().sessionHeader, QByteArray("tok"));
        }
        // Calls still queued are run before counting again, so that a second request, or one made
        // where none is allowed, has its chance to show up.
        test::drainQueuedCalls(6);
        EXPECT_EQ(fake.requests().size(), c.requests) << c.name;
        // The status is written after the reply has come back, so seeing the request is not enough
        // and the row is waited for. The comparison below repeats the check to print the actual
        // value if it fails.
        EXPECT_TRUE(test::waitUntil([&] { return client->saleSync(id) == QLatin1String(c.after); }, 2000)) << c.name;
        EXPECT_EQ(client->saleSync(id), QString::fromLatin1(c.after)) << c.name;
    }
}

}  // namespace
}  // namespace qpos

namespace qpos {
namespace {

// A host whose own database refuses a received sale answers in a sentence
// (its database's words stay in its log); the counter keeps the sale to send
// again and never shows those words.
TEST_F(LocalHostClientSendsTest, AHostWhoseDatabaseFailsAnswersInASentence) {
    // The trigger sits in the host's database and fires for s1 alone, so one run shows both a
    // failed store and a normal one. The raised abort undoes the insert, which is why the host
    // holds no row for s1 at the end.
    auth.db.execute(
        QStringLiteral("CREATE TRIGGER host_disk_full BEFORE INSERT ON transactions WHEN NEW.id = 's1' "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    const QString own = client->session.getOrCreateDeviceId();
    client->storePending(clientSaleBundle(QStringLiteral("s1"), own));
    client->storePending(clientSaleBundle(QStringLiteral("s2"), own));
    const LocalHostSendReport report = sendSales();
    // A database error on the host is a failure of that one sale: s2, stored after it, still goes,
    // and s1 stays 'local' so that a later run can send it.
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.failed, 1);
    for (const QString& shown : {report.firstFailure}) {
        EXPECT_FALSE(shown.contains(QLatin1String("sql"), Qt::CaseInsensitive)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("DatabaseException"))) << shown.toStdString();
    }
    EXPECT_EQ(client->saleSync("s1"), "local");
    EXPECT_EQ(client->saleSync("s2"), "synced");
    EXPECT_EQ(hostRows(QStringLiteral("transactions"), QStringLiteral("id = 's1'")), 0);
}

}  // namespace
}  // namespace qpos
