#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/user.h"
#include "presentation/screens/pos/discount_approval_dialog.h"
#include "presentation/screens/pos/serial_capture_dialog.h"
#include "viewmodels/payment_screen_rules.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qpos {

class AppTextField;
class BuyerDetailsSection;
class Clock;
class NumericKeypad;
class PosViewModel;
class SettingsViewModel;
struct Customer;

// The full-page checkout of the cart the POS view model holds: method, cash
// (typed or by keypad), reference, credit due date, buyer details and the
// loyalty points, then "Confirm Payment". The sale is stored as the checkout
// dialog stores it; serial-tracked units are captured first and marked sold
// after. Once the sale is stored it stands: a later failure (marking units,
// saving the buyer, printing) is shown as a warning beside the done sale.
class PaymentScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        PosViewModel* pos = nullptr;  // required
        SettingsViewModel* settings = nullptr;
        std::function<bool(const QString& permission)> can;  // none: every right held
        std::function<std::optional<User>()> currentUser;
        std::function<bool()> serialCaptureOn;  // the electronics serial feature is visible
        SerialCapture::Dependencies serials;
        std::function<void(const QString& customerId, const QList<ElectronicsSoldSerialInput>& units,
                           const QString& soldAt, const QString& saleId)>
            markSerialsSold;
        std::function<QList<Customer>()> customers;
        std::function<void(const Customer& buyer)> saveBuyer;     // adds or matches the buyer on file
        // Prints the stored sale's receipt; `done` learns whether it printed.
        std::function<void(const QString& saleId, std::function<void(bool printed)> done)> printReceipt;
        std::function<void(const QString& saleId)> saleStored;    // the reloads that follow a sale
        std::function<void(const QString& saleId)> openPreview;   // replaces this screen
        std::function<void()> leave;
        std::function<void(const QString& text)> showMessage;  // default: the message bar
        const Clock* clock = nullptr;
        // Registers this device as a terminal, approved by an owner's or
        // administrator's PIN; answers the registration or throws the
        // refusal. Offered when numbering refuses this device; none: not offered.
        std::function<QVariantMap(const QString& pin)> registerDevice;
        // Who may approve a cart discount the signed-in user may not give
        // alone; "Confirm Payment" asks for the approval first.
        discount_approval::Dependencies discountApproval;
    };

    explicit PaymentScreen(Dependencies deps, QWidget* parent = nullptr);

    const PaymentScreenState& state() const { return state_; }
    void selectMethod(const QString& name);
    void setCashText(const QString& text);
    void setReference(const QString& text);
    void confirm();
    AppTextField* referenceField() const { return reference_; }
    AppTextField* cashField() const { return cash_; }
    QPushButton* confirmButton() const { return confirm_; }
    BuyerDetailsSection* buyerSection() const { return buyer_; }
    NumericKeypad* keypad() const { return keypad_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();
    // The approved cart on to the confirmation question.
    void askToConfirm();
    void store(const QList<ElectronicsSoldSerialInput>& units);
    // The registration offer; once registered the sale is stored again.
    void offerRegistration(const QList<ElectronicsSoldSerialInput>& units, const QString& refusal);
    void finishStored(const QString& saleId, const QString& warning);
    void showStored(const QString& saleId, const QString& warning, bool autoPrint, bool printed);
    void message(const QString& text) const;
    QDate today() const;
    const StoreSettings* settingsNow() const;
    bool shortcutsOn() const;

    Dependencies deps_;
    PaymentScreenState state_;
    QWidget* holder_ = nullptr;
    QWidget* cards_ = nullptr;
    QWidget* summaryCard_ = nullptr;
    QWidget* keypadCard_ = nullptr;
    QLabel* total_ = nullptr;
    QComboBox* method_ = nullptr;
    QWidget* creditBox_ = nullptr;
    AppTextField* dueDate_ = nullptr;
    QLabel* amountDue_ = nullptr;
    QLabel* referenceName_ = nullptr;
    AppTextField* reference_ = nullptr;
    AppTextField* cash_ = nullptr;
    QLabel* lastRowName_ = nullptr;
    QLabel* lastRow_ = nullptr;
    QWidget* deliveryRow_ = nullptr;
    QLabel* delivery_ = nullptr;
    QWidget* markupRow_ = nullptr;
    QLabel* markup_ = nullptr;
    QWidget* loyaltyRow_ = nullptr;
    QLabel* loyalty_ = nullptr;
    BuyerDetailsSection* buyer_ = nullptr;
    NumericKeypad* keypad_ = nullptr;
    QPushButton* confirm_ = nullptr;     // under the cards (tablet widths)
    QPushButton* barConfirm_ = nullptr;  // in the app bar (other widths)
    bool refreshing_ = false;
};

}  // namespace qpos
