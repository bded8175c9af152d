#pragma once

#include <QFuture>
#include <QString>
#include <memory>

#include "utils/json_util.h"

class QObject;

namespace qpos {

class ApiService;
class BackendAccess;
class SessionService;
struct StoreSettings;

// Sends the store settings to the backend ("POST api/settings") after each
// save with backend sync on, so the backend can hand them to the store's
// other terminals. Nobody waits for it and every failure is dropped: the
// next save, and the sync cycle's master data push, send the settings again.
// The saved settings are never touched by it.
//
// Safety: nothing is sent with backend sync off in the saved settings, to
// an endpoint that is neither https nor this machine, or without a token.
class SharedSettingsPush {
public:
    struct Dependencies {
        ApiService& api;
        BackendAccess& access;
        SessionService& session;
    };
    explicit SharedSettingsPush(Dependencies deps);
    ~SharedSettingsPush();

    // True once the backend took the body; false when nothing was sent or it failed.
    QFuture<bool> push(const StoreSettings& settings);

    // The body: the settings row's map form with the named flags as JSON
    // booleans, the lists as lists, and the printer object; `tenantId` and
    // `storeId` only when not blank.
    static JsonFields body(const StoreSettings& settings, const QString& tenantId, const QString& storeId);

    static constexpr const char* kPath = "api/settings";

private:
    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
};

}  // namespace qpos
