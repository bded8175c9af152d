#pragma once
#include <QString>

namespace qpos {

// Where the shift repository hands a changed shift (opened, a sale attached,
// a cash movement, closed) to the backend push. Called after the commit only;
// must neither throw nor block. The default does nothing, which is what a
// terminal without backend sync needs: the shift stays "pending" for the
// sync cycle.
class ShiftSyncHook {
public:
    virtual ~ShiftSyncHook() = default;
    virtual void syncShiftInBackground(const QString& shiftId) {}
};

}  // namespace qpos
