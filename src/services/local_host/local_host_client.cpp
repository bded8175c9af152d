#include "services/local_host/local_host_client.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>

#include "local_db/app_database.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_protocol.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/offline_compliance_service.h"
#include "services/session_service.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/json_reader.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/service_support.h"

namespace qpos {

namespace P = LocalHostProtocol;
using Ordered = P::Ordered;

namespace {

std::string s(const QString& text) { return text.toStdString(); }

}  // namespace

LocalHostClient::LocalHostClient(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

// ---- calls to another terminal's host

QFuture<LocalHostClient::Reachability> LocalHostClient::pingHost(const QString& host, int port) const {
    if (!deps_.http) return QtFuture::makeReadyFuture(Reachability{});
    LocalHostHttp::Request r;
    r.host = host;
    r.port = port;
    r.path = QStringLiteral("kds/ping");
    return deps_.http->send(r).then([](const LocalHostAnswer& a) {
        return Reachability{a.answered() && a.status < 400, a.fingerprint};
    });
}

QFuture<bool> LocalHostClient::isHostAuthAvailable(const QString& host, int port, const QString& pin) const {
    if (!deps_.http || pin.trimmed().isEmpty()) return QtFuture::makeReadyFuture(false);
    LocalHostHttp::Request r;
    r.host = host;
    r.port = port;
    r.path = QStringLiteral("local/auth/status");
    r.pin = pin;
    return deps_.http->send(r).then([](const LocalHostAnswer& a) {
        if (!a.answered() || a.status > 399 || !a.bodyIsJson) return false;
        if (!a.bodyIsObject) return true;
        if (a.object.value(QLatin1String("auth_available")).toBool(false)) return true;
        return a.object.value(QLatin1String("success")).toBool(false);
    });
}

QFuture<bool> LocalHostClient::connectToHost(const QString& deviceId, const QString& deviceName, const QString& host,
                                             int port, const QString& pin) const {
    if (!deps_.http || pin.trimmed().isEmpty()) return QtFuture::makeReadyFuture(false);
    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = host;
    r.port = port;
    r.path = QStringLiteral("local/devices/connect");
    r.pin = pin;
    r.jsonBody =
        P::encode(Ordered{{"device_id", s(deviceId)}, {"device_name", s(deviceName)}, {"requested_role", "cashier"}});
    return deps_.http->send(r).then([](const LocalHostAnswer& a) { return a.answered() && a.status < 400; });
}

// ---- data calls to the joined host

namespace {

const QString kHostUnreachable = QStringLiteral("Host unreachable. Check Wi-Fi, Host IP, and port.");
const QString kHostNotTrusted =
    QStringLiteral("The Local Host's certificate has changed. Join the Local Host again on this device.");
const QString kHostNotJoined = QStringLiteral("This device has not joined a Local Host. Join the Local Host first.");

// The failure of a data call that got no answer.
AppError noAnswer(const LocalHostAnswer& a) {
    if (a.pinRefused) return AppError::transport(AppError::Transport::Socket, kHostNotTrusted);
    const AppError::Transport t = a.transport == AppError::Transport::None ? AppError::Transport::Socket : a.transport;
    return AppError::transport(t, kHostUnreachable);
}

}  // namespace

LocalHostHttp::Request LocalHostClient::sessionRequest(const QByteArray& method, const QString& host, int port,
                                                       const QString& path) const {
    LocalHostHttp::Request r;
    r.method = method;
    r.host = host.trimmed();
    r.port = port;
    r.path = path;
    r.timeoutMs = deps_.requestTimeoutMs;
    if (deps_.session) {
        r.pin = LocalHostSignIn::pinnedFingerprint(*deps_.session);
        const QString token = deps_.session->getBackendSessionToken().value_or(QString()).trimmed();
        if (!token.isEmpty()) r.headers << std::pair{P::kSessionHeader, token.toUtf8()};
        const QString device = deps_.session->getOrCreateDeviceId().trimmed();
        if (!device.isEmpty()) r.headers << std::pair{P::kDeviceHeader, device.toUtf8()};
    }
    return r;
}

QFuture<LocalHostAnswer> LocalHostClient::sendToPinnedHost(const LocalHostHttp::Request& request) const {
    if (request.pin.trimmed().isEmpty())
        return QtFuture::makeExceptionalFuture<LocalHostAnswer>(
            std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostNotJoined)));
    return deps_.http->send(request);
}

namespace {

// The `orders` of a kitchen feed's body that are objects, read member by
// member (no document of the whole answer): what the body's JSON object
// holds, by the document parser's rules (a repeated `orders` is its last).
// No body: no orders. A body that is not a JSON object, or whose `orders`
// is not a list, fails as a format error.
QList<TransactionBundle> kitchenOrdersOf(const QByteArray& body, const Clock& clock) {
    if (body.trimmed().isEmpty()) return {};
    const auto notAnObject = [] {
        return AppError::format(QStringLiteral("The host's kitchen orders are not a JSON object."));
    };
    JsonReader reader(body);
    if (!reader.beginObject()) throw notAnObject();
    QList<QVariantMap> orders;
    bool ordersNotAList = false;
    QString key;
    while (reader.nextMember(key)) {
        if (key != QLatin1String("orders")) {
            reader.skip();
            continue;
        }
        orders.clear();
        ordersNotAList = reader.peek() != JsonReader::Kind::Array;
        if (ordersNotAList) {
            reader.skip();
            continue;
        }
        reader.beginArray();
        while (reader.nextElement()) {
            if (reader.peek() == JsonReader::Kind::Object)
                orders.append(reader.read().toMap());
            else
                reader.skip();
        }
    }
    if (!reader.ok() || !reader.atEnd()) throw notAnObject();
    if (ordersNotAList) throw AppError::format(QStringLiteral("The host's kitchen orders are not a list."));
    QList<TransactionBundle> out;
    out.reserve(orders.size());
    for (const QVariantMap& order : orders) out.append(TransactionBundle::fromMap(order, &clock));
    return out;
}

}  // namespace

QFuture<QList<TransactionBundle>> LocalHostClient::fetchRemoteOrders(const QString& host, int port) const {
    if (!deps_.http || !deps_.session)
        return QtFuture::makeExceptionalFuture<QList<TransactionBundle>>(
            std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable)));
    const Clock* clock = &deps_.clock;
    LocalHostHttp::Request r = sessionRequest("GET", host, port, QStringLiteral("kds/orders"));
    // Read below as it stands, without a document per answer; a display
    // polls every few seconds, so its connection to the host is kept.
    r.decodeJson = false;
    r.keepConnection = true;
    return sendToPinnedHost(r).then([clock](const LocalHostAnswer& a) {
        if (a.pinRefused || !a.answered()) throw noAnswer(a);
        // A refused session is not an empty kitchen: the board must say so and
        // ask for a sign-in instead of showing no orders.
        if (a.status == 401 || a.status == 403)
            throw AppError::http(QStringLiteral("The host did not accept this display's session."), a.status);
        return kitchenOrdersOf(a.body, *clock);
    });
}

QFuture<void> LocalHostClient::updateRemoteKitchenStatus(const QString& host, int port, const QString& status,
                                                         const QString& transactionId) const {
    if (!deps_.http || !deps_.session)
        return QtFuture::makeExceptionalFuture<void>(
            std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable)));
    LocalHostHttp::Request r = sessionRequest("POST", host, port, QStringLiteral("kds/status"));
    r.jsonBody = P::encode(Ordered{{"transaction_id", s(transactionId)}, {"status", s(status)}});
    return sendToPinnedHost(r).then([](const LocalHostAnswer& a) {
        if (a.pinRefused || !a.answered()) throw noAnswer(a);
        if (a.status > 399) throw AppError::http(QStringLiteral("Unable to update remote kitchen status"), a.status);
    });
}

// ---- sales and shifts sent to the joined host

namespace {

QFuture<void> notConfigured() {
    return QtFuture::makeExceptionalFuture<void>(
        std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable)));
}

// A send the host answered; a refusal fails with `refused`.
void requireAccepted(const LocalHostAnswer& a, const QString& refused) {
    if (a.pinRefused || !a.answered()) throw noAnswer(a);
    if (a.status > 399) throw AppError::http(refused, a.status);
}

Ordered nullable(const std::optional<QString>& text) { return text ? Ordered(s(*text)) : Ordered(nullptr); }
Ordered nullable(const std::optional<double>& number) { return number ? Ordered(*number) : Ordered(nullptr); }

// One record of a bulk send on its way: the answer to wait for and what to
// do once the host accepted it.
struct Sending {
    QFuture<void> answer;
    std::function<void()> accepted;
    // A 409 of the host: the record is kept as a conflict (none: a failure).
    std::function<void(const QString& message)> conflicted = {};
};

// A bulk send: the records one after another, each started once the last
// one was answered.
struct BulkSend {
    int count = 0;
    int index = 0;
    // The send of record i; none skips it (a record that is gone).
    std::function<std::optional<Sending>(int)> send;
    const char* what = "";
    LocalHostSendReport report;
    QPromise<LocalHostSendReport> promise;
};

void countFailure(LocalHostSendReport& report, const QString& message) {
    if (report.failed == 0) report.firstFailure = message;
    ++report.failed;
}

void runBulk(QObject* context, const std::shared_ptr<BulkSend>& run) {
    while (run->index < run->count) {
        const int i = run->index++;
        std::optional<Sending> sending;
        try {
            sending = run->send(i);
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << QStringLiteral("Local host %1 send failed: ").arg(QLatin1String(run->what)) +
                                             errorText(e);
            countFailure(run->report, errorText(e));
            continue;
        }
        if (!sending) continue;
        sending->answer.then(context, [context, run, accepted = std::move(sending->accepted),
                                       conflicted = std::move(sending->conflicted)](QFuture<void> done) {
            try {
                done.waitForFinished();  // rethrows the send's failure
                accepted();
                ++run->report.sent;
            } catch (const std::exception& e) {
                const QString message = errorText(e);
                const auto* error = dynamic_cast<const AppError*>(&e);
                if (error && error->httpStatus() == 409 && conflicted) {
                    // The host's own words, without the kind of error before them.
                    const QString said = error->message();
                    qCInfo(lcSync).noquote()
                        << QStringLiteral("Local host %1 conflict: ").arg(QLatin1String(run->what)) + said;
                    try {
                        conflicted(said);
                        if (run->report.conflicts == 0) run->report.firstConflict = said;
                        ++run->report.conflicts;
                    } catch (const std::exception& stored) {
                        countFailure(run->report, errorText(stored));
                    }
                    runBulk(context, run);
                    return;
                }
                qCDebug(lcSync).noquote()
                    << QStringLiteral("Local host %1 send failed: ").arg(QLatin1String(run->what)) + message;
                countFailure(run->report, message);
                // A refused session refuses every later record too: the run
                // ends and the terminal asks for a sign-in.
                if (error && error->httpStatus() == 401) {
                    run->report.failed += run->count - run->index;
                    run->report.sessionRefused = true;
                    run->report.firstFailure = QString::fromLatin1(LocalHostProtocol::kSessionRefusedByHost);
                    run->index = run->count;
                }
                // A host that stopped answering would let every later record
                // wait out its own time-out: the run ends, the rest unsent.
                if (error && error->isTransportFailure()) {
                    run->report.failed += run->count - run->index;
                    run->report.hostStopped = true;
                    run->index = run->count;
                }
            }
            runBulk(context, run);
        });
        return;
    }
    run->promise.addResult(run->report);
    run->promise.finish();
}

QFuture<LocalHostSendReport> startBulk(QObject* context, std::shared_ptr<BulkSend> run) {
    run->promise.start();
    QFuture<LocalHostSendReport> future = run->promise.future();
    runBulk(context, run);
    return future;
}

// The kind of sync conflict a sale the host refused as it is waits under.
constexpr const char* kHostSaleConflict = kHostSaleConflictType;

// Sale id to the host's words, for every sale with an unresolved conflict.
QHash<QString, QString> heldSaleConflicts(AppDatabase& db) {
    QHash<QString, QString> held;
    for (const QVariantMap& row :
         db.rawQuery(QStringLiteral("SELECT source_id, details FROM sync_conflicts WHERE conflict_type = ? AND "
                                    "status = 'pending' ORDER BY created_at, rowid"),
                     {QString::fromLatin1(kHostSaleConflict)})) {
        const QString id = readText(row.value(QStringLiteral("source_id"))).trimmed();
        if (!held.contains(id)) held.insert(id, readText(row.value(QStringLiteral("details"))));
    }
    return held;
}

void holdSaleConflict(AppDatabase& db, const PosTransaction& sale, const QString& message, const Clock& clock) {
    db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO sync_conflicts (id, conflict_type, source_table, source_id, "
                                  "reference_number, details, status, resolution_notes, created_at, resolved_at) "
                                  "SELECT ?, ?, 'transactions', ?, ?, ?, 'pending', '', ?, '' WHERE NOT EXISTS "
                                  "(SELECT 1 FROM sync_conflicts WHERE conflict_type = ? AND source_id = ? AND "
                                  "status = 'pending')"),
                   {newUuidV4(), QString::fromLatin1(kHostSaleConflict), sale.id, sale.invoiceNumber, message,
                    isoTimestamp(clock.nowDateTime()), QString::fromLatin1(kHostSaleConflict), sale.id});
    });
}

QFuture<LocalHostSendReport> noSalesAccess() {
    return QtFuture::makeExceptionalFuture<LocalHostSendReport>(std::make_exception_ptr(
        AppError::state(QStringLiteral("Sales and shifts cannot be sent from this terminal."))));
}

}  // namespace

QFuture<void> LocalHostClient::submitRemoteTransaction(const TransactionBundle& bundle, const QString& host,
                                                       int port) const {
    if (!deps_.http || !deps_.session) return notConfigured();
    LocalHostHttp::Request r = sessionRequest("POST", host, port, QStringLiteral("local/transactions"));
    QJsonObject body = QJsonObject::fromVariantMap(bundle.toMap());
    // The sale's refunds and void go with it, so the host's copy counts
    // what this terminal counts.
    if (access_.db) {
        for (const auto& [key, table] :
             {std::pair{"refunds", "refund_transactions"}, std::pair{"voids", "void_transactions"}}) {
            QJsonArray rows;
            try {
                for (const QVariantMap& row : access_.db->rawQuery(
                         QStringLiteral("SELECT * FROM %1 WHERE sale_id = ? ORDER BY rowid").arg(QLatin1String(table)),
                         {bundle.transaction.id}))
                    rows.append(QJsonObject::fromVariantMap(row));
            } catch (const std::exception&) {
                // A terminal that never corrected a sale has no such table yet.
            }
            if (!rows.isEmpty()) body.insert(QLatin1String(key), rows);
        }
    }
    r.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return sendToPinnedHost(r).then([](const LocalHostAnswer& a) {
        // A sale the host cannot take as it is carries the host's own words.
        if (a.status == 409) {
            const QString said = a.object.value(QLatin1String("message")).toString().trimmed();
            throw AppError::http(said.isEmpty() ? QStringLiteral("The host refused this sale as a conflict.") : said,
                                 409);
        }
        requireAccepted(a, QStringLiteral("Unable to send transaction to local host"));
    });
}

QByteArray LocalHostClient::shiftBody(const CashierShift& shift) {
    Ordered o = Ordered::object();
    o["id"] = s(shift.id);
    o["cashier_user_id"] = s(shift.cashierUserId);
    o["cashier_name"] = s(shift.cashierName);
    o["device_id"] = s(shift.deviceId);
    o["device_name"] = s(shift.deviceName);
    o["opening_cash"] = shift.openingCash;
    o["closing_cash"] = nullable(shift.closingCash);
    o["expected_cash"] = shift.expectedCash;
    o["cash_sales_total"] = shift.cashSalesTotal;
    o["non_cash_sales_total"] = shift.nonCashSalesTotal;
    o["cash_in_total"] = shift.cashInTotal;
    o["cash_out_total"] = shift.cashOutTotal;
    o["transaction_count"] = shift.transactionCount;
    o["difference_amount"] = shift.differenceAmount;
    o["status"] = s(shift.status);
    o["opened_at"] = s(shift.openedAt);
    o["closed_at"] = nullable(shift.closedAt);
    o["opening_notes"] = nullable(shift.openingNotes);
    o["closing_notes"] = nullable(shift.closingNotes);
    o["sync_status"] = s(shift.syncStatus);
    o["created_at"] = s(shift.createdAt);
    o["updated_at"] = s(shift.updatedAt);
    o["expected_hours"] = nullable(shift.expectedHours);
    return P::encode(o);
}

QFuture<void> LocalHostClient::submitRemoteShift(const CashierShift& shift, const QString& host, int port) const {
    if (!deps_.http || !deps_.session) return notConfigured();
    LocalHostHttp::Request r = sessionRequest("POST", host, port, QStringLiteral("local/cashier-shifts"));
    r.jsonBody = shiftBody(shift);
    return sendToPinnedHost(r).then(
        [](const LocalHostAnswer& a) { requireAccepted(a, QStringLiteral("Unable to send shift to local host")); });
}

QFuture<LocalHostSendReport> LocalHostClient::submitPendingTransactionsToHost(const QString& host, int port) {
    if (!access_.db || !access_.transactions) return noSalesAccess();
    TransactionRepository* sales = access_.transactions;
    // Backend sync on: the sales stay pending for the backend push.
    const QList<QVariantMap> settings = access_.db->query(
        QStringLiteral("settings"), {QStringLiteral("enable_backend_sync")}, {}, {}, QStringLiteral("rowid"), 1);
    const bool backendSync =
        !settings.isEmpty() && flagBit(settings.first().value(QStringLiteral("enable_backend_sync"))) == 1;
    auto run = std::make_shared<BulkSend>();
    AppDatabase* db = access_.db;
    // A sale the host answered as a conflict waits for its resolution here
    // instead of going up again every minute; it is still counted.
    QStringList ids;
    const QHash<QString, QString> held = heldSaleConflicts(*db);
    for (const QString& id : sales->getUnsyncedTransactionIds()) {
        const auto conflict = held.constFind(id.trimmed());
        if (conflict == held.constEnd()) {
            ids << id;
            continue;
        }
        if (run->report.conflicts == 0) run->report.firstConflict = *conflict;
        ++run->report.conflicts;
    }
    run->count = static_cast<int>(ids.size());
    run->what = "sale";
    const Clock* clock = &deps_.clock;
    run->send = [this, sales, db, clock, ids, host, port, backendSync](int i) -> std::optional<Sending> {
        const QString id = ids.at(i).trimmed();
        if (id.isEmpty()) return std::nullopt;
        // Read as it is now, one at a time: a long backlog is never held whole.
        const std::optional<TransactionBundle> bundle = sales->getTransactionBundle(id);
        if (!bundle) return std::nullopt;
        const PosTransaction sent = bundle->transaction;
        return Sending{submitRemoteTransaction(*bundle, host, port),
                       [sales, sent, backendSync] {
                           if (!backendSync) sales->markTransactionSynced(sent);
                       },
                       [db, clock, sent](const QString& message) { holdSaleConflict(*db, sent, message, *clock); }};
    };
    return startBulk(this, std::move(run));
}

QFuture<LocalHostSendReport> LocalHostClient::submitPendingShiftsToHost(const QString& host, int port) {
    if (!access_.shifts) return noSalesAccess();
    CashierShiftRepository* shifts = access_.shifts;
    const QList<CashierShift> pending = shifts->getPendingShifts();
    auto run = std::make_shared<BulkSend>();
    run->count = static_cast<int>(pending.size());
    run->what = "shift";
    run->send = [this, shifts, pending, host, port](int i) -> std::optional<Sending> {
        // An open shift of this terminal is recounted, then sent as stored.
        shifts->refreshShiftTotals(pending.at(i));
        const std::optional<CashierShift> shift = shifts->getStoredShift(pending.at(i).id);
        if (!shift) return std::nullopt;
        const CashierShift sent = *shift;
        return Sending{submitRemoteShift(sent, host, port), [shifts, sent] { shifts->markShiftSynced(sent); }};
    };
    return startBulk(this, std::move(run));
}

}  // namespace qpos
