#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/x_reading.h"
#include "services/reading_support.h"

namespace qpos {

// Generates, lists and records the output of X-Readings: numbered snapshots
// of every completed sale of this database from local midnight to now. An
// X-Reading changes no sale and no shift; each one is stored with its own
// audit row and an audit trail entry in one transaction, the figures read
// inside that same transaction. Keeps no state between calls.
class XReadingService {
public:
    static constexpr const char* kNoPermission = "You do not have permission to run X-Reading.";
    static constexpr const char* kDisabled = "X-Reading is disabled in Compliance Configuration.";
    static constexpr const char* kPermission = "compliance.x_reading";

    explicit XReadingService(ReadingServiceDependencies deps);

    // The new stored reading of today so far. State errors kNoPermission,
    // kDisabled, the missing invoice series; "Database has not been
    // initialized" when the database is not open.
    XReading generate(const QString& userId, const QString& userName);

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
