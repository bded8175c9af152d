/*
 * Instantiates the shared reading templates for XReading; each member only forwards to its
 * detail::reading counterpart.
 */
#include "models/x_reading.h"

#include "models/detail/reading_values.h"

namespace qpos {

const QStringList& XReading::columns() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QStringList list = detail::reading::columns<XReading>();
    return list;
}

XReading XReading::fromMap(const QVariantMap& map) { return detail::reading::fromMap<XReading>(map); }

QVariantMap XReading::toMap() const { return detail::reading::toMap(*this); }

double XReading::_decimal(const QVariant& value) { return detail::reading::decimal(value); }

int XReading::_integer(const QVariant& value) { return detail::reading::integer(value); }

}  // namespace qpos
