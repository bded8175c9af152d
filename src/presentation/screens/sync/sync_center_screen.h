#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "services/offline_compliance_service.h"
#include "viewmodels/pos_host_sync.h"
#include "widgets/page_scaffold.h"

class QScrollArea;
class QToolButton;

namespace qpos {

class BackendSyncViewModel;

// "/sync-center": where the terminal stands with the backend. The status
// banner, the offline queue (filtered by status), the sync conflicts and the
// paged log of sync runs; "Sync Now" starts a forced cycle, "Retry Failed"
// puts failed records back in line and syncs, "Clear Logs" deletes the logs
// of the chosen status after asking. The rules live in sync_center_rules.
//
// On a terminal joined to a local host it shows the link with the host: the
// last "Sync Host" (time, counts, refusals), the sales and shifts still to
// send to the host, and the sales the host refused (kept here as conflicts);
// "Sync Host" runs the counter's sync with the host. The backend's queue,
// its "Sync Now" and its logs appear there only while backend sync is on.
class SyncCenterScreen : public PageScaffold {
    Q_OBJECT
public:
    // Asks the question; `yes` runs only on "Clear".
    using Confirm = std::function<void(QWidget* host, const QString& text, std::function<void()> yes)>;
    struct Dependencies {
        OfflineComplianceService* offline = nullptr;
        BackendSyncViewModel* sync = nullptr;
        Confirm confirm{};  // default: an in-window dialog
        // Whether this terminal is joined to a local host, and whether backend
        // sync is on; absent: not joined, backend sync on.
        std::function<bool()> joinedToHost{};
        std::function<bool()> backendSync{};
        // The sync with the host "Sync Host" runs (the counter's own steps).
        PosHostSync::Dependencies hostSync{};
    };
    explicit SyncCenterScreen(Dependencies deps, QWidget* parent = nullptr);

    // Reloads the summary, the queue, the conflicts and the logs. A failure
    // shows its message with a retry.
    void load();

    // View state, for tests.
    bool isLoading() const { return loading_; }
    int logPage() const { return logPage_; }
    int logPageSize() const { return logPageSize_; }
    const QList<QVariantMap>& logRows() const { return logs_; }
    bool showsHostLink() const { return joined_; }
    PosHostSync* hostSync() const { return hostSync_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Runs the step on the next turn of the event loop, so a widget whose
    // signal asked for it is not deleted under that signal.
    void later(void (SyncCenterScreen::*step)());
    void retryAll();
    void clearLogs();
    QWidget* banner(QWidget* parent);
    QWidget* hostSection(QWidget* parent);
    QWidget* waitingSection(QWidget* parent);
    void syncHost();
    QWidget* controls(QWidget* parent);
    QWidget* logSection(QWidget* parent);

    Dependencies deps_;
    QToolButton* refresh_;
    QScrollArea* scroll_;
    bool phone_ = false;
    bool loading_ = true;
    QString loadError_;
    QString queueFilter_;
    QString logFilter_;
    int logPage_ = 0;
    int logPageSize_ = 10;
    QVariantMap summary_;
    QList<QVariantMap> queue_;
    QList<QVariantMap> conflicts_;
    QList<QVariantMap> logs_;
    PosHostSync* hostSync_ = nullptr;
    bool joined_ = false;
    bool backendOn_ = true;
    HostLinkSummary link_;
    QList<QVariantMap> waiting_;
};

}  // namespace qpos
