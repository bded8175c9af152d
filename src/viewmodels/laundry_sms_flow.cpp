/*
 * Checks the typed phone number and the SMS settings, hands the text to the platform sender and
 * logs the answer; it also keeps an editable copy of the settings for a settings sheet. The form
 * asks the sender about SIMs, support and permission once, in its constructor, and answers later
 * questions from those copies. Edits change only working_; a caller stores them by taking the
 * record from toSave.
 */
#include "viewmodels/laundry_sms_flow.h"

#include "models/laundry_order_records.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_viewmodel.h"

namespace qpos {

QString sendLaundrySms(LaundryViewModel& laundry, LaundrySmsService& sender, const LaundrySmsSettings& settings,
                       const LaundryOrder& order, const QString& messageType, const QString& phoneText,
                       const QString& message) {
    const auto phone = laundry_rules::normalizePhPhone(phoneText);
    if (!phone) return laundry_rules::kInvalidPhone;
    // Both early returns leave no log entry, so the log holds only attempts that reached the
    // sender.
    if (const auto blocked = laundry_rules::smsSendBlocker(settings, messageType, sender.isSupported()))
        return *blocked;
    const LaundrySmsSendResult result = sender.sendSms(message, *phone, settings.selectedSim);
    LaundrySmsAttempt attempt;
    attempt.orderId = order.id;
    attempt.orderNumber = order.orderNumber;
    attempt.customerName = order.customerName;
    // The normalised number is logged, the same one the sender got, not the text as typed.
    attempt.phoneNumber = *phone;
    attempt.messageType = messageType;
    attempt.messageBody = message;
    attempt.selectedSim = settings.selectedSim;
    attempt.sent = result.success;
    attempt.resultMessage = result.message;
    laundry.logSms(attempt);
    return result.message;
}

LaundrySmsSettingsForm::LaundrySmsSettingsForm(const LaundrySmsSettings& stored, LaundrySmsService& sender)
    : sender_(sender), working_(stored) {
    sims_ = sender_.getSimOptions();
    // Keeps the list from being empty, so there is a SIM entry to show even when the sender
    // reports none.
    if (sims_.isEmpty()) sims_ = {LaundrySmsService::defaultSim()};
    supported_ = sender_.isSupported();
    // Permission is asked only where SMS is supported, so permission_ being true implies
    // supported_.
    permission_ = supported_ && sender_.permissionGranted();
    // A stored SIM id that the sender no longer lists falls back to "default".
    bool known = false;
    for (const SmsSimOption& o : sims_) known = known || o.id == working_.selectedSim;
    if (!known) working_.selectedSim = QStringLiteral("default");
}

QString LaundrySmsSettingsForm::permissionText() const {
    return permission_ ? QStringLiteral("Granted") : QStringLiteral("Not supported");
}

std::optional<QString> LaundrySmsSettingsForm::setEnabled(bool on) {
    if (on && !(supported_ && permission_)) {
        // A refused switch also clears a stored "on", so the working copy cannot stay enabled
        // after the refusal.
        working_.enabled = false;
        return laundry_rules::kSmsUnsupported;
    }
    working_.enabled = on;
    return std::nullopt;
}

void LaundrySmsSettingsForm::selectSim(const QString& id) {
    working_.selectedSim = id.isEmpty() ? QStringLiteral("default") : id;
}

bool LaundrySmsSettingsForm::testEnabled(const QString& testPhone, bool sending) const {
    return working_.enabled && supported_ && permission_ && laundry_rules::normalizePhPhone(testPhone) && !sending;
}

QString LaundrySmsSettingsForm::sendTest(const QString& shopText, const QString& testPhone) {
    const auto phone = laundry_rules::normalizePhPhone(testPhone);
    // Only the phone is checked here; the switch, support and permission are left to testEnabled.
    if (!phone) return laundry_rules::kInvalidPhone;
    const QString shop = shopText.trimmed().isEmpty() ? laundry_rules::kDefaultShopName : shopText.trimmed();
    return sender_.sendSms(QStringLiteral("Test SMS from ") + shop + QLatin1Char('.'), *phone, working_.selectedSim)
        .message;
}

LaundrySmsSettings LaundrySmsSettingsForm::toSave(const QString& shopText, const QString& footerText) const {
    LaundrySmsSettings out = working_;
    out.shopName = shopText.trimmed().isEmpty() ? laundry_rules::kDefaultShopName : shopText.trimmed();
    out.footer = footerText.trimmed();
    return out;
}

}  // namespace qpos
