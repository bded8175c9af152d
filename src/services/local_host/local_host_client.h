#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include "models/cashier_shift.h"
#include "models/transaction_bundle.h"
#include "services/local_host/local_host_data_routes.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_send_report.h"

namespace qpos {

class Clock;
class SessionService;

// The calls this terminal makes to a local host: the checks while it joins
// one, and once joined the data calls (the kitchen feed, its sales and
// shifts). Everything runs on the application's event loop.
class LocalHostClient : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        const Clock& clock;
        // The transport; absent on a terminal without network (every call
        // then fails or answers "no").
        const LocalHostHttp* http = nullptr;
        // The session token, device id and pinned certificate of the host this
        // terminal is joined to (the data calls); may be absent on a host.
        SessionService* session = nullptr;
        // How long a data call waits for the host's answer.
        int requestTimeoutMs = LocalHostHttp::kTimeoutMs;
    };

    explicit LocalHostClient(Dependencies deps, QObject* parent = nullptr);

    // ---- calls to another terminal's host (joining)
    struct Reachability {
        bool reachable = false;
        QString fingerprint;  // of the certificate the host showed
    };
    // GET /kds/ping, accepting whatever certificate the host shows and reporting it.
    QFuture<Reachability> pingHost(const QString& host, int port) const;
    // GET /local/auth/status on the host of this certificate.
    QFuture<bool> isHostAuthAvailable(const QString& host, int port, const QString& pin) const;
    // POST /local/devices/connect on the host of this certificate.
    QFuture<bool> connectToHost(const QString& deviceId, const QString& deviceName, const QString& host, int port,
                                const QString& pin) const;

    // ---- data calls to the host this terminal is joined to. Each goes to the
    // pinned host only, with this device's session headers (left out when
    // blank), and fails with an AppError: no pinned certificate (nothing is
    // sent), no answer within 4 s, a certificate other than the pinned one
    // (these three are transport failures), or a refusal as the call says.

    // GET /kds/orders: the `orders` of the reply that are objects, as bundles
    // (no `orders`: an empty list). A refused session (401 or 403) fails with
    // an HTTP error of that status, so a display that lost its sign-in never
    // reads as an empty kitchen. Fails too when the body is not a JSON object
    // or `orders` is not a list.
    QFuture<QList<TransactionBundle>> fetchRemoteOrders(const QString& host, int port) const;
    // POST /kds/status; a refusal (status above 399) fails with "Unable to
    // update remote kitchen status".
    QFuture<void> updateRemoteKitchenStatus(const QString& host, int port, const QString& status,
                                            const QString& transactionId) const;

    // POST /local/transactions: the bundle in the form the host reads. A
    // refusal (status above 399) fails with "Unable to send transaction to
    // local host".
    QFuture<void> submitRemoteTransaction(const TransactionBundle& bundle, const QString& host, int port) const;
    // POST /local/cashier-shifts: the shift's members in their fixed order. A
    // refusal fails with "Unable to send shift to local host".
    QFuture<void> submitRemoteShift(const CashierShift& shift, const QString& host, int port) const;
    // The shift body the host is sent.
    static QByteArray shiftBody(const CashierShift& shift);

    // The bulk sends of a client terminal, one record after another on the
    // event loop; each reports what it sent and what failed (see
    // LocalHostSendReport) and fails itself only when the data access is not
    // set. A record is marked "synced" only as it was sent: one that changed
    // while it travelled stays pending for the next run.
    //
    // Every sale whose sync_status is not "synced", oldest first, except a
    // sale held as a conflict: one the host answered 409 (its invoice number
    // on another terminal's sale, its copy there locked) is kept here, listed
    // in sync_conflicts with the host's words and counted as a conflict on
    // every run instead of going up again. A 401 ends the run (the report
    // says the session was refused). With
    // backend sync off (enable_backend_sync of the first settings row) a sale
    // the host accepted is marked "synced"; with it on the sale stays pending
    // for the backend push, and the host replaces it by id on the next run.
    QFuture<LocalHostSendReport> submitPendingTransactionsToHost(const QString& host, int port);
    // Every shift not yet synced, oldest opened first, marked "synced" once
    // the host accepted it whatever the backend setting. An open shift of
    // this terminal has its totals recounted from this terminal's sales and
    // cash movements first: the host keeps the totals it is sent.
    QFuture<LocalHostSendReport> submitPendingShiftsToHost(const QString& host, int port);

    // This terminal's sales and shifts, read by the bulk sends (set once the
    // repositories exist).
    void setDataAccess(LocalHostDataAccess access) { access_ = std::move(access); }

private:
    LocalHostHttp::Request sessionRequest(const QByteArray& method, const QString& host, int port,
                                          const QString& path) const;
    // Sends a data call to the pinned host; without a pinned certificate
    // nothing is sent (the session token never reaches an unchecked host).
    QFuture<LocalHostAnswer> sendToPinnedHost(const LocalHostHttp::Request& request) const;

    Dependencies deps_;
    LocalHostDataAccess access_;
};

}  // namespace qpos
