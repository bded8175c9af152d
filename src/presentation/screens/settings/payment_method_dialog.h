#pragma once

#include <QWidget>

#include "models/payment_method_config.h"
#include "viewmodels/settings_payment_rules.h"

class QComboBox;

namespace qpos {

class AppTextField;
class ModalPanel;
class SwitchButton;

// "Edit Payment Method": its own copies of the method's fields. Picking
// "E-Wallet" or "Bank" turns the reference on (and fills a blank reference
// label); "Save" hands back the normalised method and closes, "Cancel"
// closes with nothing. The caller puts the result in the list.
class PaymentMethodDialog : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodDialog(const PaymentMethodConfig& method, QWidget* parent = nullptr);

    settings_payment::MethodEdit edit() const;
    void save();

signals:
    void saved(const PaymentMethodConfig& method);

private:
    void chooseType(const QString& type);

    AppTextField* name_;
    AppTextField* code_;
    QComboBox* type_;
    SwitchButton* enabled_;
    SwitchButton* reference_;
    AppTextField* referenceLabel_;
    AppTextField* notes_;
};

// Opens the dialog centred over the host's window.
ModalPanel* openPaymentMethodDialog(QWidget* host, PaymentMethodDialog* dialog);

}  // namespace qpos
