/*
 * Turns a failed payment's error text into the offer to register this device, and the
 * registration's answer into a confirmation sentence. Both the decision and the offer's wording
 * start from plainRefusal(), so they work on the same stripped text.
 */
#include "viewmodels/device_registration_offer.h"

#include <QStringList>

#include "viewmodels/checkout_dialog_rules.h"

namespace qpos::device_registration_offer {

// Cuts only the first "Bad state: ", wherever it stands; 11 is that marker's length including the
// trailing space.
QString plainRefusal(const QString& errorText) {
    QString text = withoutExceptionPrefix(errorText);
    const qsizetype at = text.indexOf(QStringLiteral("Bad state: "));
    if (at >= 0) text.remove(at, 11);
    return text.trimmed();
}

bool offeredFor(const QString& errorText) {
    static const QStringList refusals{
        QStringLiteral("No active invoice series is assigned to this terminal."),
        QStringLiteral("This device is not activated as a POS terminal."),
        QStringLiteral("This terminal is inactive or disabled."),
    };
    // The whole stripped text must equal an entry, case included, so a refusal with one extra word
    // gets no offer.
    return refusals.contains(plainRefusal(errorText));
}

QString offerText(const QString& errorText) {
    return plainRefusal(errorText) +
           QStringLiteral(" An owner or administrator can register this device as a POS terminal now with their "
                          "PIN; the sale is then completed.");
}

// Missing keys read as empty text. Without a code, the name "Front" gives "This device is now
// terminal - (Front)."; a name equal to the code is not repeated.
QString registeredText(const QVariantMap& registration) {
    const QString code = registration.value(QStringLiteral("terminal_code")).toString().trimmed();
    const QString name = registration.value(QStringLiteral("terminal_name")).toString().trimmed();
    const QString branch = registration.value(QStringLiteral("branch_name")).toString().trimmed();
    QString text = QStringLiteral("This device is now terminal ") + (code.isEmpty() ? QStringLiteral("-") : code);
    if (!name.isEmpty() && name != code) text += QStringLiteral(" (") + name + QLatin1Char(')');
    if (!branch.isEmpty()) text += QStringLiteral(" of ") + branch;
    return text + QLatin1Char('.');
}

}  // namespace qpos::device_registration_offer
