#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "repositories/shift_sync_hook.h"
#include "services/sync/sync_context.h"

namespace qpos {

class AppDatabase;
class ApiService;
class BackendAccess;
class Clock;

// The push of cashier shifts with their running totals to the backend's
// generic sync path, and the mapping of a shift received from the backend
// into a local row.
//
// A push sends the shifts not yet synced (pending, NULL, or changed since
// their push: every change of a shift sets it "pending" again), earliest
// opened first, in batches of 500 until none remain, and stamps each sent
// shift "synced" unless it changed while the request was on its way.
//
// As the hook of the shift repository it starts a push after every change
// of a shift without being awaited; pushes asked for while one runs are
// folded into one more run after it. Its failure goes to the crash log.
class ShiftSyncService : public ShiftSyncHook {
public:
    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        BackendAccess& access;
        SyncContextReader& contexts;
        const Clock* clock = nullptr;  // default: Clock::system()
    };
    explicit ShiftSyncService(Dependencies deps);
    ~ShiftSyncService() override;

    static constexpr int kBatchSize = 500;
    static constexpr const char* kPath = "api/sync/push";

    // The number of shift rows sent; 0 when sync is off, there is no usable
    // endpoint or token, or nothing is left to send. Fails with the
    // request's or the database's error (rows sent before stay stamped).
    QFuture<int> pushPendingCashierShifts();

    // ShiftSyncHook.
    void syncShiftInBackground(const QString& shiftId) override;

    // One `cashier_shifts` row (its 23 columns) from a shift object the
    // backend sent; `now` stands in for missing times.
    static QVariantMap cashierShiftSyncPayload(const QVariantMap& received, const QString& now);

private:
    struct Run;
    void pushBatch(const std::shared_ptr<Run>& run);
    void startBackgroundRun();
    QString nowText() const;

    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
    bool running_ = false;
    bool again_ = false;
    bool queued_ = false;
};

}  // namespace qpos
