/*
 * Loads and saves one profile row and keeps a field-by-field history of its changes. A save takes
 * the stored row as its baseline, lets the two static comparisons decide whether approval is
 * needed, has approve() settle that, and only then opens the transaction that writes the row, its
 * history and the audit entries. Because approval comes before the transaction, a refusal leaves
 * the profile untouched while the denied attempt still reaches the audit trail. A caller holding a
 * PIN can go through whenPreparedForPin first and save from its callback.
 */
#include "services/bir_profile_service.h"

#include "local_db/app_database.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/privileged_pin_verifier.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {
// Used for the read and the default insert. The upsert in saveProfile spells the table name out in
// its SQL, so a rename has to change both places.
const QString kProfiles = QStringLiteral("bir_profiles");
}

// The dependencies hold references and raw pointers that are not owned here, so the database, the
// audit service and the optional helpers must outlive this service.
BirProfileService::BirProfileService(Dependencies deps) : deps_(std::move(deps)) {}

BirProfile BirProfileService::getProfile() {
    deps_.db.ensureBirProfileSchema();
    const auto rows = deps_.db.query(kProfiles, {}, {}, {}, {}, 1);
    if (!rows.isEmpty()) return BirProfile::fromMap(rows.first());
    BirProfile p;
    p.createdAt = p.updatedAt = isoLocal(deps_.now());
    // The default row is stored at once, so later reads return the same id and creation time
    // instead of a fresh default each time.
    deps_.db.insert(kProfiles, p.toMap(), AppDatabase::Conflict::Ignore);
    return p;
}

// Columns are compared as text, the same way saveProfile finds the fields to log. Switching the
// lock off counts as a locked change even when no locked column differs; switching it on does not.
bool BirProfileService::lockedFieldsChanged(const BirProfile& profile, const BirProfile& current) {
    for (const QString& column : BirProfile::lockedColumns())
        if (profile.columnText(column) != current.columnText(column)) return true;
    return current.complianceLockEnabled && !profile.complianceLockEnabled;
}

// The lock is read from the stored profile, not from the edit. An edit that clears the lock and
// changes a locked field together is therefore still judged as locked.
bool BirProfileService::requiresOwnerAuthorization(const BirProfile& profile, const BirProfile& current) {
    return current.complianceLockEnabled && lockedFieldsChanged(profile, current);
}

BirProfileService::Approval BirProfileService::approve(const QString& pinGiven, const BirProfile& profile) {
    // Trimming makes a PIN of spaces count as no PIN. A PIN that is given but wrong does not fall
    // back to the signed-in user's role: it is refused, even for a signed-in owner.
    const QString pin = pinGiven.trimmed();
    if (pin.isEmpty()) {
        // Without a PIN only a signed-in owner or administrator approves.
        if (deps_.signedIn && deps_.signedIn->isSignedIn() && isOwnerOrAdminRole(deps_.signedIn->currentUserRole()))
            return {deps_.signedIn->currentUserId(), deps_.signedIn->currentUserName(),
                    deps_.signedIn->currentUserRole(), QStringLiteral("sign-in")};
        throw AppError::state(QString::fromLatin1(kApprovalRequired));
    }
    // Tested before the lookup, so an attempt during a lockout neither checks the PIN nor adds
    // another failure.
    if (deps_.throttle && deps_.throttle->isLocked()) throw AppError::state(deps_.throttle->lockMessage());
    const auto approver = deps_.pins ? deps_.pins->approverForPin(pin) : std::nullopt;
    if (!approver) {
        if (deps_.throttle) deps_.throttle->recordFailure();
        // The entry names whoever is signed in, since a wrong PIN identifies nobody. With no
        // sign-in the user fields stay at their defaults.
        AuditRecordOptions o;
        if (deps_.signedIn && deps_.signedIn->isSignedIn()) {
            o.userId = deps_.signedIn->currentUserId();
            o.userName = deps_.signedIn->currentUserName();
            o.role = deps_.signedIn->currentUserRole();
        }
        o.referenceNumber = profile.id;
        o.reason = QStringLiteral("Locked BIR profile fields");
        o.status = QStringLiteral("denied");
        o.securityEvent = true;
        deps_.audit.record(QStringLiteral("BIR_PROFILE_APPROVAL_DENIED"), QStringLiteral("compliance"), o);
        throw AppError::state(QString::fromLatin1(kInvalidPin));
    }
    if (deps_.throttle) deps_.throttle->recordSuccess();
    return {approver->id, approver->name, approver->role, QStringLiteral("pin")};
}

void BirProfileService::whenPreparedForPin(QObject* guard, const QString& ownerPin, std::function<void()> check) {
    if (!check) return;
    // In these cases approve() would look up no PIN, so there is nothing to prepare. Without a PIN
    // verifier the check still runs, and approve() then refuses the PIN.
    if (ownerPin.trimmed().isEmpty() || !deps_.pins || (deps_.throttle && deps_.throttle->isLocked())) {
        check();
        return;
    }
    // Trimmed exactly as approve() trims it, so the PIN prepared here is the one looked up later.
    deps_.pins->whenPreparedForPin(guard, ownerPin.trimmed(), std::move(check));
}

void BirProfileService::saveProfile(const BirProfile& profile, const QString& ownerPin, const QString& reasonGiven,
                                    const std::optional<QString>& userId, const std::optional<QString>& userName) {
    // Read again here rather than taken from the caller, so that the lock test and the logged old
    // values rest on what is stored now.
    const BirProfile stored = getProfile();
    const QString reason = reasonGiven;
    std::optional<Approval> approval;
    if (requiresOwnerAuthorization(profile, stored)) {
        // A reason of spaces counts as missing. This comes before approve(), so a forgotten reason
        // costs no PIN attempt.
        if (reason.trimmed().isEmpty()) throw AppError::state(QString::fromLatin1(kApprovalRequired));
        approval = approve(ownerPin, profile);
    }

    const QString now = isoLocal(deps_.now());
    BirProfile next = profile;
    next.updatedAt = now;
    const QVariantMap oldMap = stored.toMap();
    const QVariantMap newMap = next.toMap();
    const QVariant logUserId = userId ? QVariant(*userId) : QVariant();
    const QVariant logUserName = userName ? QVariant(*userName) : QVariant();

    deps_.db.transaction([&] {
        QStringList cols, marks, updates;
        QVariantList args;
        for (const QString& c : BirProfile::columns()) {
            const QString q = SqlRunner::quoteIdentifier(c);
            cols << q;
            marks << QStringLiteral("?");
            args << bindable(newMap.value(c));
            // The id is the conflict key and is left out of the update list; the other columns
            // take the new values.
            if (c != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(q);
        }
        deps_.db.execute(QStringLiteral("INSERT INTO bir_profiles (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3")
                             .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                  updates.join(QStringLiteral(", "))),
                         args);
        for (const QString& c : BirProfile::columns()) {
            // The update time changes with each save and would otherwise add a history row even
            // when no field was edited.
            if (c == QLatin1String("updated_at") || c == QLatin1String("created_at")) continue;
            const QString before = stored.columnText(c);
            const QString after = next.columnText(c);
            if (before == after) continue;
            deps_.db.insert(
                QStringLiteral("bir_profile_logs"),
                {{QStringLiteral("id"), deps_.uuid()},
                 {QStringLiteral("profile_id"), next.id},
                 {QStringLiteral("audit_id"), QStringLiteral("AUD-%1").arg(deps_.now().toMSecsSinceEpoch() * 1000)},
                 {QStringLiteral("log_date"), now},
                 {QStringLiteral("user_id"), logUserId},
                 {QStringLiteral("user_name"), logUserName},
                 {QStringLiteral("action"), QStringLiteral("profile_update")},
                 {QStringLiteral("field_name"), c},
                 {QStringLiteral("old_value"), bindable(before)},
                 {QStringLiteral("new_value"), bindable(after)},
                 {QStringLiteral("reason"), bindable(reason)}},
                AppDatabase::Conflict::Abort);
        }
        AuditRecordOptions o;
        o.userId = userId.value_or(QString());
        // The audit entry shows "System" for an absent name, while the history rows store a null
        // name.
        o.userName = userName.value_or(QStringLiteral("System"));
        o.referenceNumber = next.id;
        o.beforeValue = oldMap;
        o.afterValue = newMap;
        o.reason = reason;
        deps_.audit.record(QStringLiteral("BIR_PROFILE_CHANGED"), QStringLiteral("compliance"), o);
        if (approval) {
            // A second entry with the approver as its user; the person who asked for the change is
            // kept in the values as requested_by.
            AuditRecordOptions a;
            a.userId = approval->id;
            a.userName = approval->name;
            a.role = approval->role;
            a.referenceNumber = next.id;
            a.afterValue = QVariantMap{{QStringLiteral("approved_by_id"), approval->id},
                                       {QStringLiteral("approved_by_name"), approval->name},
                                       {QStringLiteral("approved_by"), approval->how},
                                       {QStringLiteral("requested_by_id"), userId.value_or(QString())},
                                       {QStringLiteral("requested_by_name"), userName.value_or(QString())}};
            a.reason = reason;
            a.securityEvent = true;
            deps_.audit.record(QStringLiteral("BIR_PROFILE_LOCK_APPROVED"), QStringLiteral("compliance"), a);
        }
    });
}

QList<BirProfileLog> BirProfileService::getLogs() {
    deps_.db.ensureBirProfileSchema();
    QList<BirProfileLog> logs;
    // Rows of one save share the same log_date, so this ordering does not fix their order among
    // themselves.
    for (const auto& row : deps_.db.rawQuery(
             QStringLiteral("SELECT * FROM bir_profile_logs ORDER BY log_date DESC LIMIT ?"), {kLogLimit}))
        logs << BirProfileLog::fromMap(row);
    return logs;
}

}  // namespace qpos
