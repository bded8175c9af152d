#pragma once

#include <QString>
#include <QWidget>

#include "widgets/notice_panel.h"

namespace qpos {

// The body of a kitchen or laundry user (or a cashier without the cashier
// screen) whose module this store has not switched on (objectName
// "moduleUnavailablePanel").
NoticePanel* makeModuleUnavailablePanel(QWidget* parent = nullptr);
// The body while the screen named `label` is not built yet (objectName
// "bodyNotAvailablePanel"): "<label> is not available yet."
NoticePanel* makeNotAvailableYetPanel(const QString& label, QWidget* parent = nullptr);

}  // namespace qpos
