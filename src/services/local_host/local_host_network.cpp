/*
 * Builds the host half and the client half from one set of dependencies, then passes settings to
 * the host alone and data access to both.
 */
#include "services/local_host/local_host_network.h"

namespace qpos {

// Only the clock goes to both halves. The users, identity folder, audit, addresses and connection
// limits go to the host, and the transport, session and request timeout to the client, so a new
// dependency has to be handed on here to reach either. Members are destroyed in reverse order of
// declaration, so the client goes before the host.
LocalHostNetwork::LocalHostNetwork(Dependencies deps)
    : server_(
          std::make_unique<LocalHostServer>(LocalHostServer::Dependencies{.users = deps.users,
                                                                          .clock = deps.clock,
                                                                          .identityFolder = deps.identityFolder,
                                                                          .audit = deps.audit,
                                                                          .bindAddress = deps.bindAddress,
                                                                          .localIp = deps.localIp,
                                                                          .connectionLimits = deps.connectionLimits})),
      client_(
          std::make_unique<LocalHostClient>(LocalHostClient::Dependencies{.clock = deps.clock,
                                                                          .http = deps.http,
                                                                          .session = deps.session,
                                                                          .requestTimeoutMs = deps.requestTimeoutMs})) {
}

LocalHostNetwork::~LocalHostNetwork() = default;

void LocalHostNetwork::applySettings(const StoreSettings& settings) { server_->applySettings(settings); }

void LocalHostNetwork::setDataAccess(const LocalHostDataAccess& access) {
    server_->setDataAccess(access);
    client_->setDataAccess(access);
}

}  // namespace qpos
