#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qpos {

// How the application context holds an object.
// - plain: made once at start-up; asking for it never builds anything.
// - changeNotifier: made at start-up and tells its listeners of changes.
// - proxy: a view model made the first time anything asks for it, then kept
//   up to date by its update operation (run right after it is made and again
//   whenever one of its dependencies notifies).
enum class ProviderKind { plain, changeNotifier, proxy };

struct ProviderEntry {
    int index;  // the nesting order: an entry depends only on entries before it
    std::string_view type;
    ProviderKind kind;
    // Empty when the entry holds its own class. Otherwise what holds its
    // place until the part of the system that owns it is built; the list of
    // these (placeholderEntries) is the one place that names them.
    std::string_view standIn;
};

// The fifty entries of the application context, in nesting order.
const std::array<ProviderEntry, 50>& providerEntries();
// The entries whose own class is not built yet, with their stand-ins.
std::vector<ProviderEntry> placeholderEntries();
std::optional<ProviderEntry> providerEntry(std::string_view type);

// The proxy entries made so far. Each view model follows the refresh
// revision by itself (RevisionFollower), so a made entry needs no update
// operation here.
class ProxyEntries {
public:
    // Records a view model just made.
    void made(std::string_view type);
    bool isMade(std::string_view type) const;
    // The made entries' types, in the order of the fifty entries.
    QStringList madeTypes() const;

private:
    struct Made {
        int index;
        std::string_view type;
    };
    std::vector<Made> made_;
};

}  // namespace qpos
