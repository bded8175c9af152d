#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "models/bir_profile.h"
#include "models/cash_drawer_settings.h"
#include "models/compliance_configuration.h"
#include "repositories/reading_repository.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class CashierShiftRepository;
class Clock;

// What the X- and Z-Reading services are built from. The functions are the
// application's own services (permissions, compliance switches, BIR profile,
// drawer log, session); tests give their own.
struct ReadingServiceDependencies {
    AppDatabase& db;
    ReadingRepository& readings;
    CashierShiftRepository& shifts;
    AuditRecorder& audit;
    // Whether the user holds the permission key; none when it cannot be confirmed.
    std::function<std::optional<bool>(const QString& userId, const QString& key)> knownUserCan{};
    // The user's role text ("" for an unknown user).
    std::function<QString(const QString& userId)> userRole{};
    std::function<ComplianceConfiguration()> configuration{};
    std::function<BirProfile()> birProfile{};
    std::function<CashDrawerSummary(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                    const QString& shiftId)>
        drawerSummary{};
    std::function<QString()> deviceId{};
    std::function<QString()> deviceName{};
    // This terminal's registered id ("" while unregistered): with the device
    // id it names the sales a reading of this terminal counts.
    std::function<QString()> terminalId{};
    const Clock* clock = nullptr;  // default: Clock::system()
    UuidFn uuid = newUuidV4;
    // Called after a reading has been stored (a Z-Reading also closed a
    // shift and locked sales), so other screens reload; none: nobody is told.
    std::function<void()> changed{};
    // Called with a step name after each write inside the generating
    // transaction, for fault injection in tests; none in the application.
    std::function<void(const char* step)> afterWrite{};
};

namespace reading_support {

inline constexpr const char* kNoActiveSeries = "No active invoice series is assigned to this terminal.";
inline constexpr const char* kReprintDisabled = "Reprint is disabled in Compliance Configuration.";

// Who and where a reading is generated: this device, the active invoice
// series it reports under and the BIR profile's taxpayer details.
struct Identity {
    QString deviceId, deviceName;
    QString seriesBranchId, seriesTerminalId;
    QString branchCode, branchName, businessName, tradeName, tin, address;
};

// The shifts of this device whose sales no Z-Reading covers yet, newest
// opened first: every open one (totals recomputed) and the closed ones
// without a Z-Reading of their own that still hold unlocked sales of this
// terminal. The shifts a reading may be made of.
QList<CashierShift> shiftsToRead(const ReadingServiceDependencies& deps);

// This terminal as the sales name it: a reading counts only its sales.
ReadingRepository::Terminal terminal(const ReadingServiceDependencies& deps, const Identity& who);

// State error `message` unless the user is known to hold the key.
void requirePermission(const ReadingServiceDependencies& deps, const QString& userId, const QString& key,
                       const char* message);
// State error kNoActiveSeries without an active series.
Identity identity(const ReadingServiceDependencies& deps);
// The reprint switch of the compliance configuration; state error kReprintDisabled when off.
void requireReprintEnabled(const ReadingServiceDependencies& deps);
// The reading's own audit row and its audit trail entry (module
// "compliance"), inside the caller's transaction; afterWrite is told after
// the first ("reading_audit") and the second ("audit_trail").
struct ReadingAudit {
    bool zReading = false;
    QString readingId, number, branchCode, terminalId, deviceId;
    QString action, trailAction, userId, userName, details, reason, at;
    std::optional<QVariantMap> afterValue;
};
void writeAudit(const ReadingServiceDependencies& deps, const ReadingAudit& audit);
// The history filter of the optional bounds and the search text.
ReadingRepository::HistoryFilter historyFilter(const std::optional<QDateTime>& from, const QString& search,
                                               const std::optional<QDateTime>& to);

// One output of a stored reading (shared rule of both kinds): for a reprint
// the switch is checked and the reading's reprint columns raised; then the
// reading's audit row and the audit trail entry, in one transaction.
struct OutputTarget {
    bool zReading = false;
    QString id, number, branchCode, terminalId;
};
void recordOutput(const ReadingServiceDependencies& deps, const OutputTarget& target, const QString& action,
                  const QString& userId, const QString& userName);
// YYYY-MM-DD, the year padded to four digits.
QString dateKey(const QDate& date);
const Clock& clockOf(const ReadingServiceDependencies& deps);
// "reprint" counts as a reprint; every other action is an export.
inline bool isReprint(const QString& action) { return action == QLatin1String("reprint"); }

}  // namespace reading_support

}  // namespace qpos
