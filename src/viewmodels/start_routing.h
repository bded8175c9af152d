#pragma once

#include <QString>

namespace qpos {

class AccessContext;

// Where a restored session starts. signOut: the user is a kitchen or
// order-display user whose display this store does not allow; such a device
// is signed out and goes back to "/login".
struct StartRoute {
    QString route;
    bool signOut = false;
};

StartRoute decideStartRoute(const AccessContext& access);

}  // namespace qpos
