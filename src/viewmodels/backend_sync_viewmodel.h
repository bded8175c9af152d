#pragma once

#include <QObject>

namespace qpos {

// The connection state the shell shows: whether a sync cycle is running and
// whether the last connection check reached the backend. Both are false at
// start; the sync cycle sets them as it runs.
class BackendSyncViewModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isOnline() const { return online_; }
    bool isSyncing() const { return syncing_; }

    void setOnline(bool online);
    void setSyncing(bool syncing);

signals:
    void changed();

private:
    bool online_ = false;
    bool syncing_ = false;
};

}  // namespace qpos
