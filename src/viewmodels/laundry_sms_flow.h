#pragma once

#include <QList>
#include <QString>

#include "models/laundry_models.h"
#include "platform/laundry_sms_service.h"

namespace qpos {

class LaundryViewModel;

// The send action of an order's SMS dialog: the phone must be a Philippine
// mobile number, then the send check (alerts, the type's switch, a SIM
// sender) must let it through; only then is the text sent and the attempt
// logged ("sent" or "failed" as the sender answered). Gives the message the
// dialog shows.
QString sendLaundrySms(LaundryViewModel& laundry, LaundrySmsService& sender, const LaundrySmsSettings& settings,
                       const LaundryOrder& order, const QString& messageType, const QString& phoneText,
                       const QString& message);

// The working copy of the SMS settings sheet.
class LaundrySmsSettingsForm {
public:
    LaundrySmsSettingsForm(const LaundrySmsSettings& stored, LaundrySmsService& sender);

    const LaundrySmsSettings& working() const { return working_; }
    const QList<SmsSimOption>& simOptions() const { return sims_; }
    bool smsSupported() const { return supported_; }
    bool permissionGranted() const { return permission_; }
    QString permissionText() const;  // "Granted" or "Not supported"
    QString simText() const { return QStringLiteral("Not detected"); }

    // The switch: on is refused without a SIM sender (the message to show);
    // off always ends off.
    std::optional<QString> setEnabled(bool on);
    void selectSim(const QString& id);  // "default" for none
    void setSendOrderCreated(bool on) { working_.sendOrderCreated = on; }
    void setSendReady(bool on) { working_.sendReady = on; }
    void setSendPaymentReminder(bool on) { working_.sendPaymentReminder = on; }
    void setSendCompleted(bool on) { working_.sendCompleted = on; }

    // "Test SMS" is offered only with alerts on, a SIM sender, permission, a
    // valid test phone and no test running.
    bool testEnabled(const QString& testPhone, bool sending) const;
    // Sends "Test SMS from <shop>." and gives the sender's message.
    QString sendTest(const QString& shopText, const QString& testPhone);
    // The record "Save" stores: the trimmed shop name ("Quorvel Laundry" when
    // blank) and the trimmed footer (may be blank).
    LaundrySmsSettings toSave(const QString& shopText, const QString& footerText) const;

private:
    LaundrySmsService& sender_;
    LaundrySmsSettings working_;
    QList<SmsSimOption> sims_;
    bool supported_ = false;
    bool permission_ = false;
};

}  // namespace qpos
