#pragma once

#include "presentation/screens/laundry/laundry_tool_sheet.h"

namespace qpos {

class ModalPanel;

// "Daily Monitoring": the dashboard card, then (once today's report is read)
// the day's money and order tiles and the supplies used today with their
// quantity and cost; live.
ModalPanel* openLaundryMonitoringSheet(const LaundryToolContext& context);

}  // namespace qpos
