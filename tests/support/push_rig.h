#pragma once

// The backend side of the pushes of local documents: a session with a
// token, the sync switch, the envelope and BackendPush over a scripted
// loopback backend. Made inside a test that already set up the
// application-data folder (FreshDatabase does).

#include <QNetworkAccessManager>

#include "platform/in_memory_secret_store.h"
#include "services/backend_push.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "support/loopback_backend.h"

namespace qpos::test {

struct PushRig {
    InMemorySecretStore secrets;
    SessionService session{secrets};
    QNetworkAccessManager network;
    ApiService api{network};
    LoopbackBackend backend;
    bool syncOn = true;
    QString endpoint;  // empty: the loopback backend
    BackendAccess access{{api, session, [this] { return syncOn; }}};
    BackendPush push{{api, access, [this] { return endpoint.isEmpty() ? backend.endpoint() : endpoint; }}};

    PushRig() {
        session.saveBackendAuthToken(QStringLiteral("tok-1"));
        backend.requireOwnEndpoint(backend.endpoint());
        backend.setHandler([](const LoopbackBackend::Request&) {
            return LoopbackBackend::Reply::json(200, {{QStringLiteral("success"), true}});
        });
    }
    // Every request answered with this status.
    void answer(int status) {
        backend.setHandler([status](const LoopbackBackend::Request&) {
            return LoopbackBackend::Reply::json(status, {{QStringLiteral("message"), QStringLiteral("no")}});
        });
    }
    QStringList calls() const {
        QStringList out;
        for (const auto& r : backend.requests()) out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }
};

}  // namespace qpos::test
