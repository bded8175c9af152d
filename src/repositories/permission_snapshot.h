#pragma once

#include <QStringList>

#include "repositories/permission_checker.h"

namespace qpos {

// The signed-in user as it was when a worker's job was made: the rights the
// job asks about and who the user is. A worker thread reads this copy, never
// the interface's live sign-in state.
class PermissionSnapshot : public PermissionChecker {
public:
    PermissionSnapshot(const PermissionChecker* live, const QStringList& keys) {
        if (!live) return;
        for (const QString& key : keys)
            if (live->can(key)) rights_ << key;
        id_ = live->currentUserId();
        name_ = live->currentUserName();
        role_ = live->currentUserRole();
    }
    bool can(const QString& key) const override { return rights_.contains(key); }
    QString currentUserId() const override { return id_; }
    QString currentUserName() const override { return name_; }
    QString currentUserRole() const override { return role_; }

private:
    QStringList rights_;
    QString id_, name_, role_;
};

}  // namespace qpos
