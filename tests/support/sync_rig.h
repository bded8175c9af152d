#pragma once

#include <QFuture>
#include <QNetworkAccessManager>
#include <nlohmann/json.hpp>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/sync_context.h"
#include "support/event_loop.h"
#include "support/loopback_backend.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

namespace qpos::test {

// A fresh database, a device session and the backend client pointed at a
// loopback backend: what every push and pull test starts from. Backend sync
// is on, the endpoint is the loopback backend and a token is stored, unless
// a test changes them.
struct SyncRig {
    SyncRig() {
        setSettings(backend.endpoint(), true);
        backend.requireOwnEndpoint(storedEndpoint());
        session.saveBackendAuthToken(QStringLiteral("tok-123"));
    }

    QString storedEndpoint() {
        return db()
            .rawQuery(QStringLiteral("SELECT api_endpoint FROM settings"))
            .value(0)
            .value(QStringLiteral("api_endpoint"))
            .toString();
    }
    // The one settings row: its endpoint and backend switch.
    void setSettings(const QString& endpoint, bool syncOn) {
        db().execute(QStringLiteral("UPDATE settings SET api_endpoint = ?, enable_backend_sync = ?"),
                     {endpoint, syncOn ? 1 : 0});
    }

    template <typename T>
    T await(QFuture<T> future, int timeoutMs = 20000) {
        if (!waitUntil([&] { return future.isFinished(); }, timeoutMs)) throw std::runtime_error("future timed out");
        return future.result();
    }
    // The failure message of a future that must fail; empty when it succeeded.
    template <typename T>
    QString awaitFailure(QFuture<T> future, int timeoutMs = 20000) {
        if (!waitUntil([&] { return future.isFinished(); }, timeoutMs)) return QStringLiteral("<timed out>");
        try {
            future.waitForFinished();
        } catch (const AppError& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    AppDatabase& db() { return fresh.db(); }

    // The table as older files have it: the same columns without their
    // constraints, so `sync_status` may be NULL.
    void loosenTable(const QString& table) {
        db().transaction([&] {
            db().execute(QStringLiteral("ALTER TABLE %1 RENAME TO loosened_old").arg(table));
            db().execute(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM loosened_old").arg(table));
            db().execute(QStringLiteral("DROP TABLE loosened_old"));
        });
    }

    // The member names of the object at a JSON pointer ("" the top, e.g.
    // "/transaction", "/items/0") of a body, in the order they were written.
    static QStringList memberOrder(const QByteArray& body, const std::string& pointer = {}) {
        const auto doc = nlohmann::ordered_json::parse(body.toStdString());
        const auto& at = pointer.empty() ? doc : doc.at(nlohmann::ordered_json::json_pointer(pointer));
        QStringList keys;
        for (auto it = at.begin(); it != at.end(); ++it) keys << QString::fromStdString(it.key());
        return keys;
    }
    // The requests that went to a path (with its leading "/", without the query).
    QList<LoopbackBackend::Request> requestsTo(const QString& path) const {
        QList<LoopbackBackend::Request> out;
        for (const auto& r : backend.requests())
            if (r.path == path) out << r;
        return out;
    }

    FreshDatabase fresh;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    QNetworkAccessManager network;
    ApiService api{network};
    LoopbackBackend backend;
    BackendAccess access{{api, session, [] { return true; }}};
    SyncContextReader contexts{{fresh.db(), session, access}};
};

}  // namespace qpos::test
