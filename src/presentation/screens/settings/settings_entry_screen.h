#pragma once

#include <QList>
#include <functional>

#include "widgets/page_scaffold.h"

namespace qpos {

struct RouteDefinition;

// "/settings": the list of the settings pages the user may open (each a row
// with its icon and label), until the full settings hub takes its place.
class SettingsEntryScreen : public PageScaffold {
    Q_OBJECT
public:
    SettingsEntryScreen(const QList<const RouteDefinition*>& pages, std::function<void(const QString&)> open,
                        QWidget* parent = nullptr);
};

}  // namespace qpos
