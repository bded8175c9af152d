#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "models/customer.h"
#include "models/user.h"
#include "presentation/screens/pos/discount_approval_dialog.h"
#include "presentation/screens/pos/pos_checkout_dialog.h"
#include "presentation/screens/pos/pos_screen_flows.h"
#include "presentation/screens/pos/sale_receipt_printer.h"
#include "presentation/screens/pos/serial_capture_dialog.h"
#include "widgets/modal_panel.h"

class QWidget;

namespace qpos {

class CashierShiftViewModel;
class Clock;
class PosViewModel;
class SettingsViewModel;

// What follows the POS screen's requests: the variant dialog before a
// product with options joins the cart, the checkout dialog and the sale it
// stores, the success dialog with its print and view actions, the
// open-shift dialog, and the cart saved as an open bill.
//
// Once a sale is stored it stands: the cart is clear, the success dialog
// shows, and anything that fails afterwards (linking it to the shift, the
// receipt print) is reported as a warning beside it, never as a failed sale.
// The automatic receipt print starts after the success dialog is up and
// never holds it. Every step checks that the screen is still shown after a
// dialog or a call returns, and stops quietly when it is not.
class SaleCompletionFlow : public QObject, public PosScreenFlows {
    Q_OBJECT
public:
    struct Dependencies {
        PosViewModel* pos = nullptr;  // required
        SettingsViewModel* settings = nullptr;
        CashierShiftViewModel* shifts = nullptr;
        // Whether the signed-in user holds a permission; none: every right is held.
        std::function<bool(const QString& permission)> can;
        std::function<std::optional<User>()> currentUser;
        // Whether a module of the signed-in account is on (the open-bills chip).
        std::function<bool(const QString& module)> moduleEnabled;
        // Opens a route over the current page ("/receipt-preview" with the sale id, "/printer-setup").
        std::function<void(const QString& route, const QVariant& argument)> openRoute;
        SaleReceiptPrinter* printer = nullptr;  // none: printing asks to set a printer up
        const Clock* clock = nullptr;
        std::function<void(const QString& text)> showMessage;  // default: the message bar for 4 s
        // The screen's product search field takes the focus (default: pos_ui::searchFieldOf).
        std::function<void(QWidget* screen)> focusSearch;
        std::function<void(QWidget* screen)> openBillSaved;  // clears the screen's table and note texts
        std::function<void()> saleStored;  // the reloads that follow a sale (catalogue, inventory, dashboard)
        // Registers this device as a terminal, approved by an owner's or
        // administrator's PIN; answers the registration or throws the
        // refusal. Offered when numbering refuses this device; none: not offered.
        std::function<QVariantMap(const QString& pin)> registerDevice;
        // The customers a credit sale may be charged to, for the checkout's picker.
        std::function<QList<Customer>()> customers;
        // Who may approve a discount the signed-in user may not give alone.
        discount_approval::Dependencies discountApproval;
        // Serial-tracked units (a bundle's components too): captured before
        // the sale is stored, as the payment screen captures them, and marked
        // sold to the sale's customer once it is. Off or none: no capture.
        std::function<bool()> serialCaptureOn;
        SerialCapture::Dependencies serials;
        std::function<void(const QString& customerId, const QList<ElectronicsSoldSerialInput>& units,
                           const QString& soldAt, const QString& saleId)>
            markSerialsSold;
    };

    explicit SaleCompletionFlow(Dependencies deps, QObject* parent = nullptr);
    ~SaleCompletionFlow() override;

    void chooseVariant(QWidget* screen, const Product& product) override;
    void checkout(QWidget* screen, bool viaKeyboard) override;
    void payLater(QWidget* screen) override;

    void openShift(QWidget* screen) override { showOpenShiftDialog(screen); }
    void approveDiscounts(QWidget* screen) override;

    // The open-shift dialog; `done` gets whether a shift was opened.
    void showOpenShiftDialog(QWidget* screen, std::function<void(bool)> done = {});
    // The success dialog of a stored sale (with the warning of a failed follow-up, if any).
    ModalPanel* showSaleSuccessDialog(QWidget* screen, const QString& saleId, const QString& warning = {});
    // The receipt of the sale through the printer; messages its outcome.
    void printReceipt(QWidget* screen, const QString& saleId);

    // The checkout dialog on screen now, if any.
    PosCheckoutDialog* checkoutDialog() const {
        return checkoutPanel_ && !checkoutPanel_->isClosed() ? checkoutDialog_.data() : nullptr;
    }

private:
    // Completing runs its steps in order, each of which may wait for the
    // cashier: the discount approval, the shift, the serial capture, then
    // the sale. A step cancelled leaves the checkout open as it was typed.
    void complete(QWidget* screen, bool viaEnter);
    void completeWithSerials(QWidget* screen, bool viaEnter, const QList<ElectronicsSoldSerialInput>& units);
    // The registration offer over the open checkout; once registered the
    // sale is completed again.
    void offerRegistration(QWidget* screen, const QString& refusal, bool viaEnter);
    QString completeQuickSale(QWidget* screen, const QList<ElectronicsSoldSerialInput>& units);
    void message(const QString& text) const;
    bool can(const QString& permission) const;
    bool openBillsVisible() const;

    // The checkout is built once per screen and opened again for every later
    // cart (reset by PosCheckoutDialog::reopen): false when it must be built.
    bool reopenCheckout(QWidget* screen);
    void buildCheckout(QWidget* screen);

    Dependencies deps_;
    QPointer<PosCheckoutDialog> checkoutDialog_;  // the open checkout's
    QPointer<ModalPanel> checkoutPanel_;
    // The checkout kept between sales: its panel (never deleted on close),
    // dialog, keyboard scope, the screen it was built for, and the success
    // dialog that took its place after the last sale.
    QPointer<ModalPanel> keptPanel_;
    QPointer<PosCheckoutDialog> keptDialog_;
    QPointer<QWidget> keptScope_;
    QPointer<QWidget> keptScreen_;
    QPointer<QWidget> keptSuccess_;
    // Closed panels stay hidden until the next checkout opens: deleting one
    // repaints the whole window under the barrier, which the new checkout's
    // panel repaints anyway.
    QList<QPointer<ModalPanel>> closedPanels_;
    void keepUntilNextPanel(ModalPanel* panel);
    void dropClosedPanels();
    // The success dialog in `panel` (the open checkout's, whose barrier then
    // stays up) or, without one, in a panel of its own.
    ModalPanel* showSaleSuccessIn(ModalPanel* panel, QWidget* screen, const QString& saleId, const QString& warning);
    QString followUpWarning_;
    // An approval or a serial capture is open over the checkout.
    bool asking_ = false;
};

// The flows the POS screen calls, over the application's services; the
// screen holds them for its lifetime.
std::unique_ptr<SaleCompletionFlow> makePosScreenFlows(SaleCompletionFlow::Dependencies deps);

}  // namespace qpos
