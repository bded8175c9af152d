#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <memory>

#include "utils/json_util.h"

class QObject;

namespace qpos {

class AppDatabase;
class ApiService;
class BackendAccess;
class ModuleBranchInventoryService;
class SessionService;
class SettingsRepository;
class StockTransferSync;

// The whole catalogue and store data in one request on the generic sync push
// path ("api/sync/push"): products with their variants, categories, brands,
// customers, the coffee and laundry tables, the locally created users and
// the store settings. Nothing is marked locally: every run sends the full
// current state again.
//
// The per-branch module stock and the stock transfers send their own pending
// rows first, so the backend has them before the catalogue that refers to
// them.
//
// Safety: nothing is sent while backend sync is off, to an endpoint that is
// neither https nor this machine, or without a token. The built-in
// administrator and users received from the backend are never sent, nor any
// password column; a user's PIN travels only as a salted, slow credential.
class MasterDataPush {
public:
    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        BackendAccess& access;
        SessionService& session;
        SettingsRepository& settings;
        ModuleBranchInventoryService* moduleStock = nullptr;  // none: no module stock push first
        StockTransferSync* transfers = nullptr;               // none: no transfer push first
    };
    explicit MasterDataPush(Dependencies deps);
    ~MasterDataPush();

    // The number of records sent (the rows of the eleven lists plus 1 for the
    // settings), 0 when nothing was sent. Fails with the request's error
    // (after one token refresh and one repeat on a 401), or with
    // "Product/catalog sync failed. <detail>" when the backend refused a record.
    QFuture<int> pushLocalMasterDataToBackend(const QString& endpoint);

    // The body and its record count, read from the database on the calling
    // thread. `deviceId`, `tenantId` and `storeId` as the session gives them.
    struct Body {
        QByteArray json;
        int records = 0;
    };
    static Body buildBody(AppDatabase& db, const JsonFields& settingsFields, const QString& tenantId,
                          const QString& storeId, const QString& deviceId);

    static constexpr const char* kPath = "api/sync/push";

private:
    Dependencies deps_;
    std::unique_ptr<QObject> guard_;
};

}  // namespace qpos
