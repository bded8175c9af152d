#pragma once

#include "presentation/screens/laundry/laundry_tool_sheet.h"

class QWidget;

namespace qpos {

class ModalPanel;

// The "Laundry Dashboard" card: today's figures as tiles once the report is
// read; before, a progress bar, or the load's failure with "Retry" when the
// load ended without figures.
QWidget* laundryDashboardView(const LaundryToolContext& context, QWidget* parent);

// "Dashboard": the dashboard card over the workflow's steps; live.
ModalPanel* openLaundryDashboardSheet(const LaundryToolContext& context);

}  // namespace qpos
