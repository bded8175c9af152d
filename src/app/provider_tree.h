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

// The proxy entries made so far and their update operations. The update of
// every made entry runs once per notification; an entry never asked for is
// never made by a notification. Each view model decides by itself whether an
// update reloads it (it ignores revision 0, a revision it has seen and a call
// while it loads), so one refresh bump reloads each made view model at most
// once.
class ProxyEntries {
public:
    using Update = std::function<void()>;

    // Records a view model just made and runs its update operation at once.
    void made(std::string_view type, Update update);
    bool isMade(std::string_view type) const;
    // The made entries' types, in the order of the fifty entries.
    QStringList madeTypes() const;
    // Runs the update operation of every made entry, in entry order.
    void updateAll() const;

private:
    struct Made {
        int index;
        std::string_view type;
        Update update;
    };
    std::vector<Made> made_;
};

}  // namespace qpos
