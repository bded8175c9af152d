#include "models/z_reading.h"

#include "models/detail/reading_values.h"

namespace qpos {

const QStringList& ZReading::columns() {
    static const QStringList list = detail::reading::columns<ZReading>();
    return list;
}

ZReading ZReading::fromMap(const QVariantMap& map) {
    ZReading r = detail::reading::fromMap<ZReading>(map);
    if (r.status.trimmed().isEmpty()) r.status = QStringLiteral("closed");
    return r;
}

QVariantMap ZReading::toMap() const { return detail::reading::toMap(*this); }

double ZReading::_decimal(const QVariant& value) { return detail::reading::decimal(value); }

int ZReading::_integer(const QVariant& value) { return detail::reading::integer(value); }

}  // namespace qpos
