/*
 * Guards the clearing of sales data or of all local data behind a chain of steps. approve or
 * approveWhileAlive checks the request and then the admin secret, and hands back an Approval; the
 * job from safetyBackupJob writes a backup; clear takes the Approval with the backup's path,
 * records the act and calls the injected clearing function. The caller has to keep that order,
 * since clear relies on the Approval for the role, phrase and secret.
 */
#include "services/data_reset_service.h"

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "services/device_admin_check.h"
#include "utils/app_error.h"

namespace qpos {

const QString DataResetService::kOwnerOnly = QStringLiteral("Only an owner or admin can clear data on this terminal.");
const QString DataResetService::kLockedSales = QStringLiteral("Sales covered by a Z-Reading cannot be cleared.");

QString DataResetService::phrase(Kind kind) {
    return kind == Kind::salesData ? QStringLiteral("CLEAR SALES DATA") : QStringLiteral("FACTORY RESET");
}

QString DataResetService::phraseMismatch(Kind kind) {
    return QStringLiteral("Type ") + phrase(kind) + QStringLiteral(" to confirm.");
}

DataResetService::DataResetService(Dependencies deps) : deps_(std::move(deps)) {}

bool DataResetService::mayClear(const QString& actorRole) { return isOwnerOrAdminRole(actorRole); }

// The table is looked up first because SQLite fails a query on a table that does not exist; no
// table means no locked sales. In the second query a NULL or blank z_reading_id does not count as
// a reading.
bool DataResetService::hasLockedSales() const {
    if (deps_.db
            .rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                      {QStringLiteral("transactions")})
            .isEmpty())
        return false;
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM transactions WHERE is_locked = 1 OR TRIM(z_reading_id) <> '' "
                                         "LIMIT 1"));
    return !rows.isEmpty();
}

namespace {
// Returns the first refusal that applies, or nothing. These checks come before the secret is
// verified, so a request that must fail anyway never reaches the admin check. Locked sales stop
// only the clearing of sales data, not a factory reset.
std::optional<QString> refusalBeforeTheAdminCheck(const DataResetService& service,
                                                  const DataResetService::Request& request) {
    using Kind = DataResetService::Kind;
    if (!DataResetService::mayClear(request.actorRole)) return DataResetService::kOwnerOnly;
    if (request.kind == Kind::salesData && service.hasLockedSales()) return DataResetService::kLockedSales;
    // Spaces around the phrase are forgiven but case is not: " FACTORY RESET " passes and "factory
    // reset" does not.
    if (request.typedPhrase.trimmed() != DataResetService::phrase(request.kind))
        return DataResetService::phraseMismatch(request.kind);
    return std::nullopt;
}

Result<DataResetService::Approval> approvalOf(const DataResetService::Request& request,
                                              const Result<PrivilegedApprover>& check) {
    using Approval = DataResetService::Approval;
    // A success that carries no approver is refused as well, since the Approval must name one.
    if (!check.isSuccess() || !check.data()) return Result<Approval>::failure(check.message());
    return Result<Approval>::success(
        Approval{request.kind, request.actorId, request.actorName, request.actorRole, *check.data()});
}
}  // namespace

Result<DataResetService::Approval> DataResetService::approve(const Request& request) {
    if (const auto refusal = refusalBeforeTheAdminCheck(*this, request)) return Result<Approval>::failure(*refusal);
    return approvalOf(request, deps_.adminCheck.verify(request.secret));
}

void DataResetService::approveWhileAlive(QObject* guard, const Request& request,
                                         std::function<void(const Result<Approval>&)> answer) {
    // An early refusal is answered at once, before this method returns, so the caller must be
    // ready for its callback during the call.
    if (const auto refusal = refusalBeforeTheAdminCheck(*this, request)) {
        if (answer) answer(Result<Approval>::failure(*refusal));
        return;
    }
    // The callback holds copies of the request and the answer, as it can run after the caller's
    // arguments are gone.
    deps_.adminCheck.verifyWhileAlive(guard, request.secret,
                                      [request, answer](const Result<PrivilegedApprover>& check) {
                                          if (answer) answer(approvalOf(request, check));
                                      });
}

// The job captures the writer and the kind but not this object, so it does not depend on the
// service's lifetime. A missing writer shows up as an exception when the job runs, not here.
std::function<QString()> DataResetService::safetyBackupJob(Kind kind) const {
    auto write = deps_.writeSafetyBackup;
    return [write, kind] {
        if (!write) throw AppError::state(QStringLiteral("No safety backup can be written on this terminal."));
        return write(kind);
    };
}

void DataResetService::audit(const Approval& approval, const QString& safetyBackupPath, const QString& status) {
    AuditRecordOptions o;
    o.userId = approval.actorId;
    if (!approval.actorName.isEmpty()) o.userName = approval.actorName;
    o.role = approval.actorRole;
    o.afterValue = QVariantMap{{QStringLiteral("approved_by"), approval.approver.name},
                               {QStringLiteral("approved_by_role"), approval.approver.role},
                               {QStringLiteral("safety_backup"), safetyBackupPath}};
    o.reason = approval.kind == Kind::salesData ? QStringLiteral("Clear Sales Data from Settings")
                                                : QStringLiteral("Factory Reset from Settings");
    o.status = status;
    o.securityEvent = true;
    deps_.audit.record(
        approval.kind == Kind::salesData ? QStringLiteral("SALES_DATA_CLEARED") : QStringLiteral("FACTORY_RESET"),
        QStringLiteral("settings"), o);
}

void DataResetService::clear(const Approval& approval, const QString& safetyBackupPath) {
    // An empty path is taken as a failed backup and stops everything before the first change.
    if (safetyBackupPath.trimmed().isEmpty())
        throw AppError::state(QStringLiteral("The safety backup was not written; nothing was cleared."));
    if (approval.kind == Kind::salesData) {
        // A reading may have been made while the backup was written.
        if (hasLockedSales()) throw AppError::state(kLockedSales);
        // Recorded before the clearing, so an exception from the recorder leaves the sales in
        // place.
        audit(approval, safetyBackupPath, QStringLiteral("success"));
        if (!deps_.clearSalesData) throw AppError::state(QStringLiteral("Sales data cannot be cleared here."));
        deps_.clearSalesData();
        return;
    }
    audit(approval, safetyBackupPath, QStringLiteral("success"));
    if (!deps_.clearLocalData) throw AppError::state(QStringLiteral("Local data cannot be cleared here."));
    deps_.clearLocalData();
    try {
        // Recorded a second time because the reset may have emptied the trail that took the first
        // entry. The data is already gone here, so a failure must not make the reset look failed.
        audit(approval, safetyBackupPath, QStringLiteral("success"));
    } catch (const std::exception&) {
        // The fresh trail may not take entries yet; the backup holds the first one.
    }
}

}  // namespace qpos
