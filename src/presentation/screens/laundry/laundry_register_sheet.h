#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/user.h"

class QWidget;

namespace qpos {

class CashierShiftViewModel;
class ModalPanel;

// The laundry screen's cash register: the signed-in user's shift on this
// device opened, counted in and out and closed through CashierShiftViewModel,
// which holds every shift rule. With nobody signed in nothing opens.
struct LaundryRegisterContext {
    CashierShiftViewModel* shifts = nullptr;
    std::function<std::optional<User>()> currentUser{};
};

// The sheet "Cash Register": "Register Closed" with "Open Register", or
// "Register Open" with the shift's lines and "Cash In", "Cash Out" and
// "Close Register"; it follows the shift view model by itself.
ModalPanel* showLaundryRegisterSheet(QWidget* host, const LaundryRegisterContext& context);
// "Open Register": an empty opening cash opens with 0, an amount the typed
// reader refuses is refused with a message and the dialog stays.
ModalPanel* openLaundryShiftDialog(QWidget* host, const LaundryRegisterContext& context);
// "Close Register" after a fresh refresh of the totals; none without an open shift.
ModalPanel* closeLaundryShiftDialog(QWidget* host, const LaundryRegisterContext& context);
// "Cash In" ("cash_in") or "Cash Out" ("cash_out").
ModalPanel* laundryCashMovementDialog(QWidget* host, const LaundryRegisterContext& context, const QString& type);

}  // namespace qpos
