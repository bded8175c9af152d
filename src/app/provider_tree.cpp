#include "app/provider_tree.h"

#include <algorithm>

namespace qpos {

void ProxyEntries::made(std::string_view type, Update update) {
    if (isMade(type)) return;
    made_.push_back(Made{type, std::move(update)});
    // The update may make another view model, which appends itself: run it
    // from a copy, not through a reference into the vector.
    const Update first = made_.back().update;
    if (first) first();
}

bool ProxyEntries::isMade(std::string_view type) const {
    return std::any_of(made_.begin(), made_.end(), [&](const Made& m) { return m.type == type; });
}

QStringList ProxyEntries::madeTypes() const {
    QStringList out;
    for (const auto& m : made_) out << QString::fromUtf8(m.type.data(), qsizetype(m.type.size()));
    return out;
}

void ProxyEntries::updateAll() const {
    // Copies the list: an update may make another view model (it is updated
    // by its own creation, not by this pass).
    const auto snapshot = made_;
    for (const auto& m : snapshot)
        if (m.update) m.update();
}

}  // namespace qpos
