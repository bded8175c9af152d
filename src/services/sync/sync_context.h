#pragma once

#include <QList>
#include <QString>
#include <atomic>

#include "models/loyalty_settings.h"
#include "models/module_permissions.h"
#include "models/promo_rule.h"
#include "utils/json_util.h"

namespace qpos {

class AppDatabase;
class BackendAccess;
class SessionService;

// What every push and pull of one run sends and decides on, read once at the
// start of the run: the store's backend switches, the endpoint, the bearer
// token and the identity of this store and device. A run that pushes a
// thousand sales reads the settings and the device preferences once, not per
// sale.
struct SyncContext {
    // `enable_backend_sync` of the preferred settings row (absent: off).
    bool syncEnabled = false;
    // `auto_sync_sales_to_backend` and `sync_on_sale_completed` (absent: on).
    bool autoSyncSales = true;
    bool syncOnSaleCompleted = true;
    // Whether the settings table has a row at all.
    bool hasSettingsRow = false;
    // The endpoint requests go to (AppConstants::normalizeApiEndpoint of the
    // last row that has one), empty when none is usable: only https, or
    // plain http to this machine.
    QString endpoint;
    // The stored bearer token, trimmed; empty when none is stored.
    QString token;
    // The branch code every body carries.
    QString storeCode = QStringLiteral("MAIN");
    QString deviceId;
    // Blank values are kept empty, so bodies leave them out.
    QString sessionToken;
    QString tenantId;
    QString storeId;
    // `sync_group_key` of the preferred row, trimmed and upper-cased.
    QString syncGroupKey;
    // The signed-in account's modules, loyalty programme and active
    // promotions (highest priority first), for the sales extension.
    ModuleMap modules;
    LoyaltySettings loyalty;
    QList<PromoRule> promos;

    // Backend sync on and an endpoint: a push may start.
    bool reachable() const { return syncEnabled && !endpoint.isEmpty(); }
    // ... and a token to send with it.
    bool canPush() const { return reachable() && !token.isEmpty(); }
    // A completed sale is pushed at once: with no settings row yes (the
    // push itself then finds sync off), else sync on and both automatic
    // switches on.
    bool autoSyncOnSaleCompleted() const {
        return !hasSettingsRow || (syncEnabled && autoSyncSales && syncOnSaleCompleted);
    }

    // The members a sales, stock or pull request opens with, in this order:
    // sync_group_key, device_id, session_token, tenant_id, store_id, each only
    // when not blank.
    JsonFields identityFields() const;
    // The members a generic sync push opens with: tenant_id and store_id when
    // not blank, then device_id always.
    JsonFields tenantFields() const;
};

// Builds the context from the settings table, the per-device preferences and
// the backend access. Reads only; never fails on odd stored values.
class SyncContextReader {
public:
    struct Dependencies {
        AppDatabase& db;
        SessionService& session;
        BackendAccess& access;
    };
    explicit SyncContextReader(Dependencies deps);
    virtual ~SyncContextReader() = default;

    virtual SyncContext read();
    // How many contexts were read since start (for the benchmarks).
    int reads() const { return reads_.load(); }

    // The endpoint a stored value gives: normalised, and kept only when it
    // is https, or plain http to a loopback address; empty otherwise.
    static QString usableEndpoint(const QString& stored);

private:
    Dependencies deps_;
    std::atomic<int> reads_{0};
};

}  // namespace qpos
