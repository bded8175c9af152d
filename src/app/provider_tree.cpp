/*
 * Keeps an ordered list of type names without repeats, found by linear search.
 */
#include "app/provider_tree.h"

#include <algorithm>

namespace qpos {

void ProxyEntries::made(std::string_view type) {
    if (isMade(type)) return;
    // Only a view is stored, so the characters must outlive this object, as string literals do.
    made_.push_back(Made{type});
}

bool ProxyEntries::isMade(std::string_view type) const {
    return std::any_of(made_.begin(), made_.end(), [&](const Made& m) { return m.type == type; });
}

QStringList ProxyEntries::madeTypes() const {
    QStringList out;
    for (const auto& m : made_) out << QString::fromUtf8(m.type.data(), qsizetype(m.type.size()));
    return out;
}

}  // namespace qpos
