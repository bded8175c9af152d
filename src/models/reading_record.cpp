/*
 * Gives both kinds of reading one shared row conversion by forwarding to the detail::reading
 * templates.
 */
#include "models/reading_record.h"

#include "models/detail/reading_values.h"
#include "models/x_reading.h"
#include "models/z_reading.h"

namespace qpos {

template <typename R>
const QStringList& ReadingRecord<R>::columns() {
    static const QStringList list = detail::reading::columns<R>();
    return list;
}

template <typename R>
R ReadingRecord<R>::fromMap(const QVariantMap& map) {
    return detail::reading::fromMap<R>(map);
}

template <typename R>
QVariantMap ReadingRecord<R>::toMap() const {
    // The cast is valid only because R itself derives from ReadingRecord<R>.
    return detail::reading::toMap(static_cast<const R&>(*this));
}

template <typename R>
double ReadingRecord<R>::_decimal(const QVariant& value) {
    return detail::reading::decimal(value);
}

template <typename R>
int ReadingRecord<R>::_integer(const QVariant& value) {
    return detail::reading::integer(value);
}

// The member bodies live in this source file, so another reading type needs its own instantiation
// here to link.
template struct ReadingRecord<XReading>;
template struct ReadingRecord<ZReading>;

}  // namespace qpos
