#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "models/drawer_closing_summary.h"
#include "models/store_settings.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/shifts/shift_ui.h"

class QWidget;

namespace qpos {

class AuthViewModel;
class BluetoothPrinterService;
class CashierShiftViewModel;
class Clock;
class ModalPanel;
struct CashierShift;

// What the home shell's shift dialogs work with. Every dialog reads the
// signed-in user and the shift view model; the drawer closing reads the
// day's sales and prints through the thermal printer.
struct ShiftDialogContext {
    AuthViewModel* auth = nullptr;
    CashierShiftViewModel* shifts = nullptr;
    // The cashier's sales summary over [from, to].
    std::function<DrawerClosingSummary(const QString& userId, const QString& userName, const QDateTime& from,
                                       const QDateTime& to)>
        drawerSummary;
    std::function<StoreSettings()> storeSettings;
    BluetoothPrinterService* printer = nullptr;
    shift_ui::ShiftReportOutput report;
    // A forced, silent sync after a close; its failures stay inside it.
    std::function<void()> syncAfterClose;
    // Signs out and shows the sign-in route (the open-shift dialog's "Logout").
    std::function<void(QWidget* host)> logout;
    // For a close refused until a Z-Reading is run: the names of the roles
    // that hold the Z-Reading right, whether the signed-in user may open the
    // Z-Reading screen now, and opening it.
    std::function<QStringList()> zReadingRoles;
    std::function<bool()> mayRunZReading;
    std::function<void(QWidget* host)> openZReading;
    const Clock* clock = nullptr;  // default: the system clock
};

// The shift dialogs as the home shell's hooks.
HomeShellDialogs shiftDialogs(ShiftDialogContext context);

// Each dialog on its own (the hooks open these); each answers the panel, or
// null when it showed a message instead.
ModalPanel* openOpenShiftDialog(const ShiftDialogContext& context, QWidget* host, std::function<void()> closed);
ModalPanel* openCloseShiftDialog(const ShiftDialogContext& context, QWidget* host);
// Whether the signed-in user may close that shift (their own, or as an owner
// or administrator a cashier's open shift of this device).
bool mayCloseShift(const ShiftDialogContext& context, const CashierShift& shift);
// The count and close of that shift by the signed-in user (the audit names
// them); `closed` runs after it closed. Null when the user may not close it.
ModalPanel* openCloseShiftDialogFor(const ShiftDialogContext& context, QWidget* host, const CashierShift& shift,
                                    std::function<void()> closed);
ModalPanel* openClosedShiftSummary(const ShiftDialogContext& context, QWidget* host, const CashierShift& shift);
ModalPanel* openDrawerClosingDialog(const ShiftDialogContext& context, QWidget* host);
ModalPanel* openAdminShiftReport(const ShiftDialogContext& context, QWidget* host);

}  // namespace qpos
