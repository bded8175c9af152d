#pragma once

#include <QString>

#include "models/user.h"
#include "services/local_host/local_host_protocol.h"
#include "utils/result.h"

namespace qpos {

class UserRepository;

// The host's check of a sign-in that arrives over the shop's network. A PIN
// decides alone; otherwise user name and password must match a local user.
// The built-in offline administrator never signs in over the network: its
// credential is this terminal's own. Nothing is recorded as signed in here.
Result<User> authenticateLocalNetworkUser(UserRepository& users, const QString& username, const QString& password,
                                          const QString& pin);

// The user object of a host sign-in reply, members in their wire order.
LocalHostProtocol::Ordered publicUserMap(const User& user);

}  // namespace qpos
