#pragma once

#include <QString>
#include <QVariantMap>

namespace qpos::device_registration_offer {

// The offer the checkout makes when invoice numbering refuses this device
// (no terminal row of its own, a terminal without an active series, or an
// unusable terminal): an owner or administrator registers the device with
// their PIN, and the sale is completed again. Everything else a payment can
// fail with is shown as before.

inline const QString kTitle = QStringLiteral("Register This Device");
inline const QString kPinLabel = QStringLiteral("Owner or Admin PIN");
inline const QString kConfirm = QStringLiteral("Register & Complete Sale");

// A service's failure text without the exception prefixes, trimmed: what the
// offer shows of a refused registration or payment.
QString plainRefusal(const QString& errorText);
// Whether a payment's failure (as the service worded it, with or without
// the exception prefixes) is a numbering refusal a registration can mend.
bool offeredFor(const QString& errorText);
// The offer's text: the refusal, then what registering does.
QString offerText(const QString& errorText);
// The confirmation once registered, from the registration answer:
// "This device is now terminal 001 (POS Device (001)) of Main Branch."
QString registeredText(const QVariantMap& registration);

}  // namespace qpos::device_registration_offer
