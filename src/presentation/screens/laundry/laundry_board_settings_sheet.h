#pragma once

#include "presentation/screens/laundry/laundry_tool_sheet.h"

namespace qpos {

class ModalPanel;

// "Board Settings": how long a completed order stays on the board, a choice
// of times or custom minutes, stored in the SMS settings row by "Save"; a
// failed store keeps the sheet open with its sentence. Null for a user who
// may not manage the laundry set-up.
ModalPanel* openLaundryBoardSettings(const LaundryToolContext& context);

}  // namespace qpos
