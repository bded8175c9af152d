#include "services/reading_support.h"

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/reading_repository.h"
#include "utils/app_error.h"
#include "utils/clock.h"

namespace qpos::reading_support {

void requirePermission(const ReadingServiceDependencies& deps, const QString& userId, const QString& key,
                       const char* message) {
    const std::optional<bool> allowed = deps.knownUserCan ? deps.knownUserCan(userId, key) : std::nullopt;
    if (!allowed.value_or(false)) throw AppError::state(QString::fromLatin1(message));
}

Identity identity(const ReadingServiceDependencies& deps) {
    Identity id;
    id.deviceId = deps.deviceId ? deps.deviceId() : QString();
    id.deviceName = deps.deviceName ? deps.deviceName() : QString();
    const auto series = deps.readings.activeSeries(id.deviceId);
    if (!series) throw AppError::state(QString::fromLatin1(kNoActiveSeries));
    id.seriesBranchId = series->branchId;
    id.seriesTerminalId = series->terminalId;
    const BirProfile profile = deps.birProfile ? deps.birProfile() : BirProfile{};
    id.branchCode = profile.branchCode.isEmpty() ? series->branchId : profile.branchCode;
    id.branchName = profile.branchName;
    id.businessName = profile.registeredBusinessName;
    id.tradeName = profile.tradeName;
    id.tin = profile.tin;
    id.address = profile.branchAddress.isEmpty() ? profile.registeredAddress : profile.branchAddress;
    return id;
}

void requireReprintEnabled(const ReadingServiceDependencies& deps) {
    const ComplianceConfiguration c = deps.configuration ? deps.configuration() : ComplianceConfiguration{};
    if (c.reprintMode == QLatin1String("disabled") || !c.featureEnabled(QStringLiteral("reprint_tracking")))
        throw AppError::state(QString::fromLatin1(kReprintDisabled));
}

void recordOutput(const ReadingServiceDependencies& deps, const OutputTarget& target, const QString& action,
                  const QString& userId, const QString& userName) {
    using Kind = ReadingRepository::Kind;
    const Kind kind = target.zReading ? Kind::z : Kind::x;
    deps.readings.ensureSchema(kind);
    const bool reprint = isReprint(action);
    if (reprint) requireReprintEnabled(deps);
    const QString label = target.zReading ? QStringLiteral("Z-Reading") : QStringLiteral("X-Reading");
    const QString code = target.zReading ? QStringLiteral("Z_READING") : QStringLiteral("X_READING");
    const QString details = label + QStringLiteral(" output generated.");
    deps.db.transaction([&] {
        const Clock& clock = clockOf(deps);
        const QString at = clock.now().toIso();
        // A Z-Reading's updated_at is its own reading of the clock.
        if (reprint && !deps.readings.markReprinted(kind, target.id, userName, at, clock.now().toIso()))
            throw AppError::state(label + QStringLiteral(" not found."));
        deps.readings.addAudit(kind, {deps.uuid(), target.id, target.number, action, userId, userName, details, at});
        AuditRecordOptions o;
        o.userId = userId;
        o.userName = userName;
        o.branchId = target.branchCode;
        o.terminalId = target.terminalId;
        o.referenceNumber = target.number;
        o.reason = details;
        deps.audit.record(code + (reprint ? QStringLiteral("_REPRINTED") : QStringLiteral("_OUTPUT")),
                          QStringLiteral("compliance"), o);
    });
}

QString dateKey(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

const Clock& clockOf(const ReadingServiceDependencies& deps) { return deps.clock ? *deps.clock : Clock::system(); }

}  // namespace qpos::reading_support
