/*
 * Creates the in-memory store's device id on first request, then returns the same one.
 */
#include "repositories/auth_session_store.h"

#include <QUuid>

namespace qpos {

QString InMemoryAuthSessionStore::getOrCreateDeviceId() {
    if (deviceId_.trimmed().isEmpty()) deviceId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return deviceId_;
}

}  // namespace qpos
