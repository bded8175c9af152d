#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/cashier_shift.h"
#include "models/x_reading.h"
#include "services/reading_support.h"

namespace qpos {

// Generates, lists and records the output of X-Readings: numbered snapshots
// of the counted sales of this terminal from local midnight to now (partly
// refunded ones at what remains). The shift part (cashier, opening, expected
// cash, invoice range) is that of one shift of this device: the user's own
// open shift, or the one an owner or administrator chose. An X-Reading
// changes no sale and no shift; each one is stored with its own audit row
// and an audit trail entry in one transaction, the figures read inside that
// same transaction. Keeps no state between calls.
class XReadingService {
public:
    static constexpr const char* kNoPermission = "You do not have permission to run X-Reading.";
    static constexpr const char* kDisabled = "X-Reading is disabled in Compliance Configuration.";
    static constexpr const char* kPermission = "compliance.x_reading";
    static constexpr const char* kNoSuchShift = "The chosen shift was not found on this device.";

    explicit XReadingService(ReadingServiceDependencies deps);

    // The shifts a reading may be made of (as the Z-Reading's choice).
    QList<CashierShift> shiftsToRead();

    // The new stored reading of today so far, with the shift part of
    // `shiftId` (a shift of this device in any status; blank: the user's own
    // open shift, none without one). State errors kNoPermission (also for
    // another cashier's shift chosen by a user who is not an owner or
    // administrator), kDisabled, kNoSuchShift, the missing invoice series;
    // "Database has not been initialized" when the database is not open.
    XReading generate(const QString& userId, const QString& userName, const QString& shiftId = {});

    // Stored readings newest first; the bounds apply to generated_at, the
    // search to the number, generating user, terminal and branch.
    QList<XReading> getHistory(const std::optional<QDateTime>& from = std::nullopt, const QString& search = {},
                               const std::optional<QDateTime>& to = std::nullopt);

    // Records one reprint ("reprint") or export ("export_pdf", "export_csv")
    // of a stored reading: a reprint raises its reprint count and stamps who
    // and when (refused while reprinting is switched off); both write the
    // reading's audit row and an audit trail entry.
    void recordOutput(const QString& action, const XReading& reading, const QString& userId, const QString& userName);

private:
    ReadingServiceDependencies deps_;
};

}  // namespace qpos
