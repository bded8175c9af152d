#pragma once

#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

namespace qpos {

// The view models the application context has made so far. A view model is
// made the first time anything asks for it and recorded here; it follows the
// refresh revision by itself (RevisionFollower), so nothing here updates it.
class ProxyEntries {
public:
    // Records a view model just made (its class name); a name already
    // recorded is ignored.
    void made(std::string_view type);
    bool isMade(std::string_view type) const;
    // The made view models' class names, in the order they were made (a view
    // model's dependencies are made before it).
    QStringList madeTypes() const;

private:
    struct Made {
        std::string_view type;
    };
    std::vector<Made> made_;
};

}  // namespace qpos
