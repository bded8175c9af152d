/*
 * Reads the amounts and counts of a reading, with 0 for null, booleans and text that does not
 * parse.
 */
#include "models/detail/reading_values.h"

#include <cmath>
#include <limits>

#include "models/detail/lenient_values.h"

namespace qpos::detail::reading {

double decimal(const QVariant& value) {
    if (isNullValue(value)) return 0;
    if (isBoolValue(value)) return 0;
    if (isNumberValue(value)) {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0;
    }
    return parseDecimal(textOf(value)).value_or(0);
}

int integer(const QVariant& value) {
    if (isNullValue(value) || isBoolValue(value)) return 0;
    if (isIntegerValue(value)) {
        const qint64 n = value.toLongLong();
        // An integer outside the int range becomes 0, while a floating-point one is held at the
        // limit by truncateToInt: the integer 3000000000 gives 0, the double 3e9 gives 2147483647.
        if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) return 0;
        return static_cast<int>(n);
    }
    if (isNumberValue(value)) return truncateToInt(value.toDouble());
    const auto n = parseInteger(textOf(value));
    if (!n || *n > std::numeric_limits<int>::max() || *n < std::numeric_limits<int>::min()) return 0;
    return static_cast<int>(*n);
}

}  // namespace qpos::detail::reading
