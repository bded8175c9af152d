/*
 * Holds the steps behind both reading kinds that need no template: permission and switch checks,
 * the identity of the terminal, the choice of shifts and the audit writes. The functions keep no
 * state and work on the dependencies passed in. Missing callbacks are replaced by an empty or
 * default value, except uuid, which writeAudit calls untested. Refusals are thrown as AppError
 * state errors. An output runs through recordOutput, which checks first and then marks the reading
 * and calls writeAudit inside one transaction.
 */
#include "services/reading_support.h"

#include <algorithm>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/reading_repository.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos::reading_support {

// Refuses unless the answer is a definite yes: a missing callback and a user for whom the callback
// returns no value count the same as a plain no.
void requirePermission(const ReadingServiceDependencies& deps, const QString& userId, const QString& key,
                       const char* message) {
    const std::optional<bool> allowed = deps.knownUserCan ? deps.knownUserCan(userId, key) : std::nullopt;
    if (!allowed.value_or(false)) throw AppError::state(QString::fromLatin1(message));
}

Identity identity(const ReadingServiceDependencies& deps) {
    Identity id;
    id.deviceId = deps.deviceId ? deps.deviceId() : QString();
    id.deviceName = deps.deviceName ? deps.deviceName() : QString();
    // The series is looked up by device id and is required, so a device without an active one gets
    // an error before the profile is even asked for.
    const auto series = deps.readings.activeSeries(id.deviceId);
    if (!series) throw AppError::state(QString::fromLatin1(kNoActiveSeries));
    id.seriesBranchId = series->branchId;
    id.seriesTerminalId = series->terminalId;
    const BirProfile profile = deps.birProfile ? deps.birProfile() : BirProfile{};
    // The profile's code wins and the series' branch fills in: with series branch "B1", an empty
    // profile code gives "B1", while "001" gives "001" and leaves seriesBranchId at "B1".
    id.branchCode = profile.branchCode.isEmpty() ? series->branchId : profile.branchCode;
    id.branchName = profile.branchName;
    id.businessName = profile.registeredBusinessName;
    id.tradeName = profile.tradeName;
    id.tin = profile.tin;
    // Here the branch's address is preferred and the registered one is used only when it is empty.
    id.address = profile.branchAddress.isEmpty() ? profile.registeredAddress : profile.branchAddress;
    return id;
}

QList<CashierShift> shiftsToRead(const ReadingServiceDependencies& deps) {
    const QString device = deps.deviceId ? deps.deviceId() : QString();
    const ReadingRepository::Terminal here{deps.terminalId ? deps.terminalId() : QString(), device};
    QList<CashierShift> out = deps.shifts.getOpenShiftsOnThisDevice();
    out += deps.readings.closedShiftsToRead(device, here);
    // Newest opened first. The sort is stable and open shifts were put in front, so an open shift
    // stays ahead of a closed one with an equal openedAt.
    std::stable_sort(out.begin(), out.end(),
                     [](const CashierShift& a, const CashierShift& b) { return a.openedAt > b.openedAt; });
    return out;
}

// Pairs the id from the terminalId callback, not the seriesTerminalId of `who`, with the device
// id.
ReadingRepository::Terminal terminal(const ReadingServiceDependencies& deps, const Identity& who) {
    return {deps.terminalId ? deps.terminalId() : QString(), who.deviceId};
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
    // Checked before the transaction starts, so a refused reprint writes nothing. Exports are not
    // bound by this switch.
    if (reprint) requireReprintEnabled(deps);
    const QString label = target.zReading ? QStringLiteral("Z-Reading") : QStringLiteral("X-Reading");
    const QString code = target.zReading ? QStringLiteral("Z_READING") : QStringLiteral("X_READING");
    const QString details = label + QStringLiteral(" output generated.");
    // The reprint mark and both audit writes share one transaction, so that they stand or fall
    // together. An export never reaches markReprinted, so the "not found" error can arise only for
    // a reprint.
    deps.db.transaction([&] {
        const Clock& clock = clockOf(deps);
        const QString at = clock.now().toIso();
        // A Z-Reading's updated_at is its own reading of the clock.
        if (reprint && !deps.readings.markReprinted(kind, target.id, userName, at, clock.now().toIso()))
            throw AppError::state(label + QStringLiteral(" not found."));
        ReadingAudit a;
        a.zReading = target.zReading;
        a.readingId = target.id;
        a.number = target.number;
        a.branchCode = target.branchCode;
        a.terminalId = target.terminalId;
        a.action = action;
        // A reprinted Z-Reading gives Z_READING_REPRINTED, an exported X-Reading X_READING_OUTPUT;
        // the exact action is kept in a.action.
        a.trailAction = code + (reprint ? QStringLiteral("_REPRINTED") : QStringLiteral("_OUTPUT"));
        a.userId = userId;
        a.userName = userName;
        a.details = a.reason = details;
        a.at = at;
        writeAudit(deps, a);
    });
}

// Writes twice: the reading's own audit row, then the general audit trail. It opens no
// transaction, so a caller that needs both or neither must provide one. afterWrite runs after each
// write, which in recordOutput is before the transaction ends.
void writeAudit(const ReadingServiceDependencies& deps, const ReadingAudit& a) {
    // The values are matched by position, led by a fresh uuid. Terminal, device, after value and
    // reason go to the trail only.
    deps.readings.addAudit(a.zReading ? ReadingRepository::Kind::z : ReadingRepository::Kind::x,
                           {deps.uuid(), a.readingId, a.number, a.action, a.userId, a.userName, a.details, a.at});
    if (deps.afterWrite) deps.afterWrite("reading_audit");
    AuditRecordOptions o;
    o.userId = a.userId;
    o.userName = a.userName;
    o.branchId = a.branchCode;
    o.terminalId = a.terminalId;
    o.deviceId = a.deviceId;
    o.referenceNumber = a.number;
    o.afterValue = a.afterValue;
    o.reason = a.reason;
    deps.audit.record(a.trailAction, QStringLiteral("compliance"), o);
    if (deps.afterWrite) deps.afterWrite("audit_trail");
}

// A missing bound leaves its filter field at the default; a given one is converted by
// isoTimestamp.
ReadingRepository::HistoryFilter historyFilter(const std::optional<QDateTime>& from, const QString& search,
                                               const std::optional<QDateTime>& to) {
    ReadingRepository::HistoryFilter f;
    if (from) f.from = isoTimestamp(*from);
    f.search = search;
    if (to) f.to = isoTimestamp(*to);
    return f;
}

// Zero-padded, so 7 March 2026 gives "2026-03-07" and keys of four-digit years sort as text in
// date order. An invalid date gives "0000-00-00".
QString dateKey(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Returns a reference to the given clock, not a copy, so the result must not outlive it.
const Clock& clockOf(const ReadingServiceDependencies& deps) { return deps.clock ? *deps.clock : Clock::system(); }

}  // namespace qpos::reading_support
