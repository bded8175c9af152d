#pragma once

#include <span>

namespace qpos {

// One permission of the catalogue: its key ("group.action"), its label, and
// whether the role tables are seeded with it when a database is created or
// upgraded. The supplier-ledger keys are granted through the roles screen
// only; the seed never adds them.
struct PermissionDefinition {
    const char* key;
    const char* label;
    bool seeded;
};

// The whole catalogue in its display order; the seeded keys keep their
// stored order among themselves.
std::span<const PermissionDefinition> permissionCatalog();

}  // namespace qpos
