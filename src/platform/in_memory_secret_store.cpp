/*
 * Looks a key up once in the hash, keeping an absent secret distinct from an empty one.
 */
#include "platform/in_memory_secret_store.h"

namespace qpos {

std::optional<QString> InMemorySecretStore::read(const QString& key) {
    const auto it = values_.constFind(key);
    if (it == values_.cend()) return std::nullopt;
    return *it;
}

}  // namespace qpos
