#pragma once

#include "presentation/screens/laundry/laundry_tool_sheet.h"

namespace qpos {

class ModalPanel;

// "Laundry History": the board's active orders as compact cards (with
// "Order" for a user who may operate), then the completed and, when there
// are any, the cancelled orders as painted lists read a page at a time. A
// tap on a painted card opens its "More" menu. A failed read shows its
// sentence in place of the lists' empty text. Built once, not live.
ModalPanel* openLaundryHistorySheet(const LaundryToolContext& context);

}  // namespace qpos
