#pragma once

#include <QString>

#include "models/x_reading.h"
#include "services/reading_service.h"

namespace qpos {

// Generates, lists and records the output of X-Readings: numbered snapshots
// of the counted sales of this terminal from local midnight to now (partly
// refunded ones at what remains). The shift part (cashier, opening, expected
// cash, invoice range) is that of one shift of this device: the user's own
// open shift, or the one an owner or administrator chose. An X-Reading
// changes no sale and no shift; each one is stored with its own audit row
// and an audit trail entry in one transaction, the figures read inside that
// same transaction. The shifts to read, the history and the record of an
// output are ReadingService's. Keeps no state between calls.
class XReadingService : public ReadingService<XReading> {
public:
    static constexpr const char* kNoPermission = "You do not have permission to run X-Reading.";
    static constexpr const char* kDisabled = "X-Reading is disabled in Compliance Configuration.";
    static constexpr const char* kPermission = "compliance.x_reading";
    static constexpr const char* kNoSuchShift = "The chosen shift was not found on this device.";

    using ReadingService::ReadingService;

    // The new stored reading of today so far, with the shift part of
    // `shiftId` (a shift of this device in any status; blank: the user's own
    // open shift, none without one). State errors kNoPermission (also for
    // another cashier's shift chosen by a user who is not an owner or
    // administrator), kDisabled, kNoSuchShift, the missing invoice series;
    // "Database has not been initialized" when the database is not open.
    XReading generate(const QString& userId, const QString& userName, const QString& shiftId = {});
};

}  // namespace qpos
