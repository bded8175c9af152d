#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>
#include <vector>

namespace qpos {

// The view models the application context has made so far and their update
// operations. A view model is made the first time anything asks for it and
// recorded here with its update operation, which runs at once and then once
// per notification; one never asked for is never made by a notification.
// Each view model decides by itself whether an update reloads it (it ignores
// revision 0, a revision it has seen and a call while it loads), so one
// refresh bump reloads each made view model at most once.
class ProxyEntries {
public:
    using Update = std::function<void()>;

    // Records a view model just made (its class name) and runs its update
    // operation at once; a name already recorded is ignored.
    void made(std::string_view type, Update update);
    bool isMade(std::string_view type) const;
    // The made view models' class names, in the order they were made (a view
    // model's dependencies are made before it).
    QStringList madeTypes() const;
    // Runs the update operation of every made view model, in that order.
    void updateAll() const;

private:
    struct Made {
        std::string_view type;
        Update update;
    };
    std::vector<Made> made_;
};

}  // namespace qpos
