#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>

#include "services/local_host/local_host_client.h"
#include "services/local_host/local_host_server.h"
#include "services/local_host_control.h"

namespace qpos {

// This terminal's part in the shop's local network in one handle: the host
// it runs when its settings ask for it (LocalHostServer) and the calls it
// makes to the host it joined (LocalHostClient), built from one set of
// dependencies. For the screens and wiring that want both; code that needs
// one half takes that half.
class LocalHostNetwork : public LocalHostControl {
public:
    struct Dependencies {
        UserRepository& users;
        const Clock& clock;
        // Where the host's certificate and key are kept (created when missing).
        QString identityFolder;
        AuditRecorder* audit = nullptr;
        // The client's transport (join checks, data calls); may be absent on
        // a terminal without network.
        const LocalHostHttp* http = nullptr;
        // The address the host listens on: every IPv4 interface in the shop;
        // tests use a loopback address.
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        // This terminal's LAN address; by default the first non-loopback IPv4.
        std::function<QString()> localIp;
        // The session token, device id and pinned certificate of the host this
        // terminal is joined to (the data calls); may be absent on a host.
        SessionService* session = nullptr;
        // How long a data call waits for the host's answer.
        int requestTimeoutMs = LocalHostHttp::kTimeoutMs;
        // What one device and one connection may hold of the host.
        LocalHostConnectionLimits connectionLimits = {};
    };

    explicit LocalHostNetwork(Dependencies deps);
    ~LocalHostNetwork() override;

    LocalHostServer& server() { return *server_; }
    const LocalHostServer& server() const { return *server_; }
    LocalHostClient& client() { return *client_; }
    const LocalHostClient& client() const { return *client_; }

    // The host's start or stop (see LocalHostServer::applySettings).
    void applySettings(const StoreSettings& settings) override;
    // What the host's data routes and the client's bulk sends read and write.
    void setDataAccess(const LocalHostDataAccess& access);

private:
    std::unique_ptr<LocalHostServer> server_;
    std::unique_ptr<LocalHostClient> client_;
};

}  // namespace qpos
