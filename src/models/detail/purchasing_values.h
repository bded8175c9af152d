#pragma once

// The column readers of the purchasing records (orders, receipts, the
// supplier ledger): a missing or null column reads as its default, numbers
// of either storage class are taken, and nothing fails.

#include <QString>
#include <QVariantMap>

#include "utils/lenient.h"

namespace qpos::detail::purchasing {

inline QString text(const QVariantMap& row, const char* key, const QString& fallback = QStringLiteral("")) {
    return readText(row.value(QString::fromLatin1(key)), fallback);
}

inline double number(const QVariantMap& row, const char* key, double fallback = 0) {
    return readDouble(row.value(QString::fromLatin1(key)), fallback);
}

}  // namespace qpos::detail::purchasing
