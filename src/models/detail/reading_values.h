/*
 * Moves a record to and from a map through the record's own static visit, which hands each column
 * key and field to a callback. Reading, writing and the column list share that visit and so use
 * the same keys, and the field's type picks the read overload.
 */
#pragma once

// The lenient number rules and the column-by-column map reading and writing
// shared by the X- and Z-Reading records.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace qpos::detail::reading {

double decimal(const QVariant& value);
int integer(const QVariant& value);

inline void read(const QVariantMap& m, const char* key, QString& out) {
    const QVariant v = m.value(QLatin1String(key));
    out = v.isNull() ? QString(QLatin1String("")) : v.toString();
}
inline void read(const QVariantMap& m, const char* key, int& out) { out = integer(m.value(QLatin1String(key))); }
inline void read(const QVariantMap& m, const char* key, double& out) { out = decimal(m.value(QLatin1String(key))); }

template <typename R>
R fromMap(const QVariantMap& map) {
    R r;
    R::visit(r, [&map](const char* key, auto& field) { read(map, key, field); });
    return r;
}

template <typename R>
QVariantMap toMap(const R& r) {
    QVariantMap m;
    // The record is const here, so R::visit has to accept const and mutable records alike.
    R::visit(r, [&m](const char* key, const auto& field) { m.insert(QLatin1String(key), QVariant(field)); });
    return m;
}

template <typename R>
QStringList columns() {
    QStringList out;
    // This default record only gives visit something to walk; its values are ignored.
    R r;
    R::visit(r, [&out](const char* key, const auto&) { out << QLatin1String(key); });
    return out;
}

}  // namespace qpos::detail::reading
