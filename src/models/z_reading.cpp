/*
 * Reads a stored row as the base record does, then fills in a blank status.
 */
#include "models/z_reading.h"

namespace qpos {

ZReading ZReading::fromMap(const QVariantMap& map) {
    ZReading r = ReadingRecord<ZReading>::fromMap(map);
    // A status of only spaces also becomes closed; any other text stays untrimmed.
    if (r.status.trimmed().isEmpty()) r.status = QStringLiteral("closed");
    return r;
}

}  // namespace qpos
