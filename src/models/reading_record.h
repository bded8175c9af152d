#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace qpos {

// What a stored reading (XReading, ZReading) gets from its columns alone:
// R::visit(r, f) names every column in order with its field, and the row is
// read and written over it, so the two kinds of reading cannot drift apart
// in how a stored value is read.
template <typename R>
struct ReadingRecord {
    // The column names in the order of visit and of toMap.
    static const QStringList& columns();
    // Texts as their text form (empty when absent), integers by _integer,
    // reals by _decimal: a stored row never fails to read.
    static R fromMap(const QVariantMap& map);
    QVariantMap toMap() const;

    // A number as it is (an integer from a real truncated toward zero); a
    // text parsed as a real (_decimal) or as a whole number (_integer, so
    // "12.5" gives 0); anything else 0.
    static double _decimal(const QVariant& value);
    static int _integer(const QVariant& value);

    bool operator==(const ReadingRecord&) const = default;
};

}  // namespace qpos
