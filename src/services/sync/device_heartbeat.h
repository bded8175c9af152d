#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

#include "models/user.h"
#include "utils/json_util.h"

class QObject;

namespace qpos {

class AppDatabase;
class ApiService;
class BackendAccess;
class Clock;
class SessionService;
class SettingsRepository;
struct StoreSettings;

// This device's presence at the store's backend ("api/devices/heartbeat"),
// and its registration there ("api/devices/register") when the backend does
// not know it. Not the local terminal row (BranchTerminalService keeps that).
//
// Two callers, two bodies:
// - the sync cycle (`sendDeviceHeartbeat`) only reports presence; its result
//   is ignored by the cycle;
// - the signed-in user's heartbeat (`sendSignInHeartbeat`) also reads whether
//   the backend still authorises the device, and withdraws the cached account
//   access (every module off) when it does not.
//
// Neither fails because of the backend: every request failure ends in a
// "[heartbeat] " debug line and a yes or no. A heartbeat the backend answers
// with 404, or whose error says the device is unknown, registers the device
// and repeats once.
class DeviceHeartbeat {
public:
    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        BackendAccess& access;
        SessionService& session;
        SettingsRepository& settings;
        const Clock* clock = nullptr;  // default: Clock::system()
    };
    explicit DeviceHeartbeat(Dependencies deps);
    ~DeviceHeartbeat();

    // The sync cycle's heartbeat. `endpoint` overrides the store's endpoint
    // when it is not blank. True when a heartbeat was accepted; false with
    // backend sync off, without a usable endpoint or token, or when it failed.
    QFuture<bool> sendDeviceHeartbeat(const QString& endpoint);

    // The signed-in user's heartbeat. True when the session may go on
    // unchanged (also when nothing could be sent), false when the device was
    // withdrawn: the account-access cache then holds every module off and the
    // device status ("revoked" when the withdrawal came from an error).
    QFuture<bool> sendSignInHeartbeat(const User& user, bool allowTokenRefresh = true);

    // The sync cycle's presence body.
    JsonFields presencePayload(const StoreSettings& settings);

    // The statuses with which a device must not stay signed in.
    static bool signsOut(const QString& deviceStatus);

private:
    struct SignInRun;
    QFuture<bool> registerThenHeartbeat(const QString& token, const QString& endpoint, const QByteArray& body,
                                        const QString& deviceId);
    void withdraw(const User& user, const QString& status, const QJsonObject& answer);
    QString nowText() const;

    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
};

}  // namespace qpos
