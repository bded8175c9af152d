#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace qpos {

// What a terminal stores of the store's shared settings row after a snapshot
// import: key by key the backend's value, the stored value or a default.
//
// Never taken from the backend: the row id (when one is stored), the
// endpoint (the import's own), the backend mode and switch, and this
// device's connection fields (the kitchen display's connection mode, host
// address, port and local-host switch, the sync device role): they belong to
// the device and change only through its own join, host change or
// disconnect. A received receipt logo or order display media path is kept
// only as an https address or a name inside the media folders; anything
// else (an absolute or network path) keeps the stored value.
struct RemoteSettingsInput {
    QVariantMap remote;                   // the snapshot's settings row
    QVariantMap stored;                   // the stored row ({"id": "default"} when none)
    QVariantMap modules;                  // the snapshot's module switches
    QString endpoint;                     // the import's cleaned endpoint
    QList<QVariantMap> paymentMethods;    // the snapshot's own table
    QList<QVariantMap> deliveryPartners;  // the snapshot's own table
};

// The merged row: the keys of mergedSettingsKeys(), in that order, with the
// restaurant-only switches cleared by the one restaurant rule when
// restaurant features end up off. Throws AppError naming the partner when a
// delivery partner's "name" is present but neither a text nor null.
QVariantMap mergeRemoteSettings(const RemoteSettingsInput& input);
const QStringList& mergedSettingsKeys();

// The payment-method list when the snapshot's table gives none: a received
// array with its blank names left out, else the stored JSON list (or a
// "|"-separated list of names), else none.
QVariantList normalizePaymentMethodList(const QVariant& remote, const QVariant& stored);
// The delivery partners the same way (objects only; a "|"-separated stored
// text gives one {"name"} object per piece).
QVariantList normalizePartnerList(const QVariant& remote, const QVariant& stored);
// The payment methods of a merged settings row: the snapshot's own table
// (its rows with a name, as PaymentMethodConfig maps), else
// normalizePaymentMethodList of the received and the stored value.
QVariantList mergedPaymentMethods(const QList<QVariantMap>& table, const QVariant& remote, const QVariant& stored);
// The delivery partners the same way (DeliveryPartner maps, else
// normalizePartnerList). Throws AppError naming the partner when a table
// row's "name" is present but neither a text nor null.
QVariantList mergedDeliveryPartners(const QList<QVariantMap>& table, const QVariant& remote, const QVariant& stored);
// A list as the settings row stores it: compact JSON text.
QString settingsListText(const QVariantList& list);
// The order display media text: a non-blank received text as it is, a
// received array as JSON, else the stored text, else "[]".
QString normalizeOrderDisplayMedia(const QVariant& remote, const QVariant& stored);

// Whether a received file reference may be stored: blank, an https address,
// or a plain file name (optionally under one of the media folders) with no
// drive, root, parent step or backslash.
bool isSafeMediaReference(const QString& reference);

}  // namespace qpos
