#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/delivery_partner.h"
#include "models/payment_method_config.h"

namespace qpos::settings_payment {

// The rules of the "Payment Methods" and "Delivery Partners" settings: the
// working lists they edit stay with the settings form until its common save.
// Methods are one per normalised code (PaymentMethodConfig::normalizeCode);
// partners are told apart by name.

inline const QString kMethodExists = QStringLiteral("Payment method already exists.");
inline const QString kNoMethods = QStringLiteral("No payment methods added yet.");
inline const QString kNoPartners = QStringLiteral("No delivery partners added yet.");
inline const QString kFeeUnreadable = QStringLiteral("Enter the fee as a number, for example 49.00.");
inline const QString kMarkupUnreadable = QStringLiteral("Enter the markup % as a number, for example 10.");
inline constexpr int kMethodExistsMillis = 4000;

// ---- payment methods -----------------------------------------------------

// The list the section edits: the stored methods, or the six defaults when
// none are stored, one per code, with the credit method present.
QList<PaymentMethodConfig> workingMethods(const QList<PaymentMethodConfig>& stored);

// What a change to the method list gives: the list after it, the message to
// show ("" for none), and whether the entry field is cleared.
struct MethodChange {
    QList<PaymentMethodConfig> methods;
    QString message;
    bool clearEntry = false;
};

// Adds the method named in the entry field. A blank name changes nothing and
// keeps the field; a name whose code is already in the list (an archived
// method included) gives kMethodExists and clears the field.
MethodChange addMethod(const QList<PaymentMethodConfig>& methods, const QString& typedName);

// The "Edit Payment Method" dialog's own copies of the fields.
struct MethodEdit {
    QString name;
    QString code;
    QString type;
    bool enabled = true;
    bool requiresReference = false;
    QString referenceLabel;
    QString notes;
};
MethodEdit editOf(const PaymentMethodConfig& method);
// The dialog's "Type" choices; a method of type "Credit" shows "Credit" until
// another type is picked.
QStringList dialogTypes();
// Picking a type: "E-Wallet" and "Bank" turn the reference on and fill a blank
// reference label with the name and " Reference Number".
MethodEdit withType(MethodEdit edit, const QString& type);
// "Save": the texts trimmed, the code from the Code field or else the name,
// normalised as a stored method is (the reference forced on for "E-Wallet"
// and "Bank").
PaymentMethodConfig editedMethod(const MethodEdit& edit);
// Puts the dialog's result in place of the method it edited. A result whose
// code belongs to another method gives kMethodExists and leaves the list.
MethodChange applyEdit(const QList<PaymentMethodConfig>& methods, const PaymentMethodConfig& original,
                       const PaymentMethodConfig& edited);
// Archiving keeps the method listed, disabled, with its code.
QList<PaymentMethodConfig> archiveMethod(const QList<PaymentMethodConfig>& methods, const PaymentMethodConfig& method);

// The chips under a method's name: its type, "Reference Required" or
// "Reference Optional", "Enabled" or "Disabled".
QStringList methodChips(const PaymentMethodConfig& method);

// ---- delivery partners ---------------------------------------------------

// The three entry fields as typed.
struct PartnerEntry {
    QString name;
    QString fee;
    QString markup;
};
struct PartnerChange {
    QList<DeliveryPartner> partners;
    bool clearFields = false;
    QString feeError;     // under "Fee"; nothing is added while set
    QString markupError;  // under "Markup %"
};
// Adds a partner. A blank name changes nothing. Fee and markup are read by
// the one reader of typed numbers, a leading minus allowed; a blank one is 0,
// a text that cannot be read is refused under its field (never taken as 0)
// and the fields keep their text. A name already listed, in any case, clears
// the fields and adds nothing.
PartnerChange addPartner(const QList<DeliveryPartner>& partners, const PartnerEntry& entry);
// Removes every partner of exactly that name.
QList<DeliveryPartner> removePartner(const QList<DeliveryPartner>& partners, const QString& name);
// "Grab • 49.00 fee • 10.0%".
QString partnerLabel(const DeliveryPartner& partner);

}  // namespace qpos::settings_payment
