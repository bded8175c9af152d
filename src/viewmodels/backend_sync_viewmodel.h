#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "utils/result.h"

namespace qpos {

class AppRefreshController;
class Clock;
class OfflineComplianceService;

// The terminal's link to the cloud backend as users see it: whether backend
// sync applies, whether the backend answers, the status line, and the one
// sync cycle (syncNow) that pushes this terminal's data, imports the store
// snapshot and pulls the other terminals' sales, in that order. Both flags
// are false at start.
//
// Each step of the cycle is a callable handed over by the application, so
// the cycle only orders the steps and keeps the status; a step left unset
// does nothing (a push counts 0, the heartbeat is not sent, the account
// access refresh succeeds).
class BackendSyncViewModel : public QObject {
    Q_OBJECT
public:
    struct Steps {
        std::function<bool()> syncEnabled;        // the store's backend switch
        std::function<bool()> usesRemoteSession;  // the signed-in user is a backend or local-host user
        std::function<QString()> storedEndpoint;  // the settings' api_endpoint
        std::function<bool()> hasToken;           // a backend access token is stored
        std::function<QFuture<bool>(QString)> checkConnection;
        std::function<QFuture<std::optional<QString>>(QString)> connectionError;
        std::function<QFuture<bool>(QString)> sendHeartbeat;
        std::function<QFuture<int>()> pushSales;
        std::function<QFuture<int>()> pushShifts;
        std::function<QFuture<int>()> pushStockMovements;
        std::function<QFuture<int>(QString)> pushMasterData;
        // The snapshot import; the text is the time the cycle started (local
        // changes since then are kept).
        std::function<QFuture<bool>(QString, QString)> importSnapshot;
        std::function<QFuture<Result<void>>()> refreshAccountAccess;
        std::function<QFuture<int>()> pullSales;
        // Why each sale the last pull received was left out (another sale
        // holds its number); counted in the cycle's log line.
        std::function<QStringList()> pullLeftOut;
        std::function<std::optional<QString>()> accountAccessLastSyncAt;
        OfflineComplianceService* offline = nullptr;  // none: no sync logs are kept
        const Clock* clock = nullptr;                 // default: Clock::system()
    };

    static constexpr int kCheckIntervalMs = 60000;
    static constexpr int kThrottleSeconds = 60;

    explicit BackendSyncViewModel(QObject* parent = nullptr);
    explicit BackendSyncViewModel(Steps steps, QObject* parent = nullptr);
    ~BackendSyncViewModel() override;

    bool isOnline() const { return online_; }
    bool isSyncing() const { return syncing_; }
    const QString& statusText() const { return statusText_; }
    // End of the last fully completed cycle; invalid when none.
    const QDateTime& lastSyncAt() const { return lastSyncAt_; }
    const QString& endpoint() const { return endpoint_; }

    void setOnline(bool online);
    void setSyncing(bool syncing);
    void setRefreshController(AppRefreshController* refresh) { refresh_ = refresh; }

    // Once per instance: reads the last account sync time, refreshes the
    // endpoint and starts the 60-second connection check.
    void initialize();
    // Reloads the endpoint from the settings and checks the connection.
    QFuture<void> refreshEndpoint();
    // Checks the backend; with a healthy backend and a token it starts an
    // unforced, silent cycle (and a heartbeat) without waiting.
    QFuture<void> checkConnection(const std::optional<QString>& endpointOverride = std::nullopt);
    // One cycle. Returns at once while a cycle runs or without an endpoint;
    // unforced, it returns at once within 60 s of the last completed cycle.
    // `silent` hides the start of the cycle from listeners and raises the
    // refresh signal only when something moved or the account was refreshed.
    // Fails only when the sync log itself cannot be written.
    QFuture<void> syncNow(bool force, bool silent = false);

    // The status line texts of the cycle.
    static constexpr const char* kStandalone = "Standalone Mode";
    static constexpr const char* kNoEndpoint = "No API endpoint set";
    static constexpr const char* kOnline = "Online";
    static constexpr const char* kLoginRequired = "Online - login required";
    static constexpr const char* kOffline = "Offline";
    static constexpr const char* kSynced = "Synced";
    static constexpr const char* kSalesRetrying = "Online - sales refresh retrying";
    static constexpr const char* kAccountStale = "Unable to sync account. Using last saved access.";

signals:
    void changed();

private:
    struct Cycle;
    void runStep(const std::shared_ptr<Cycle>& cycle, int step);
    void failCycle(const std::shared_ptr<Cycle>& cycle, const std::exception_ptr& failure);
    void finishCycle(const std::shared_ptr<Cycle>& cycle);
    QDateTime now() const;

    Steps steps_;
    bool online_ = false;
    bool syncing_ = false;
    bool initialized_ = false;
    QString statusText_ = QString::fromLatin1(kNoEndpoint);
    QDateTime lastSyncAt_;
    QString endpoint_;
    QTimer checkTimer_;
    AppRefreshController* refresh_ = nullptr;
};

}  // namespace qpos
