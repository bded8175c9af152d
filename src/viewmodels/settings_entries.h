#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace qpos {

class AccessContext;
struct RouteDefinition;

// The pages the settings entry leads to, in the order it lists them: those
// whose gates let the signed-in user in and that this build has a screen for.
QList<const RouteDefinition*> settingsEntryRoutes(const AccessContext& access,
                                                  const std::function<bool(const QString& route)>& hasScreen);

}  // namespace qpos
