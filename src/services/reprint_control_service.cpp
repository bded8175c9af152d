/*
 * Decides whether a document may be printed again and records each reprint that was. A caller may
 * ask precheck() early, then calls authorize() with the full request and hands the approval it
 * returns to record(), which stores the reprint and its audit entries. Stored settings and the
 * compliance configuration are combined in a Policy, where the stricter of the two wins. If a
 * manager PIN is required, authorize() goes through approve(), which stores granted and denied
 * attempts alike. whenApprovalPrepared() can run before that to work out the PIN's hash on a
 * worker. Refusals are thrown as state errors.
 */
#include "services/reprint_control_service.h"

#include <QUuid>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "repositories/audit_recorder.h"
#include "repositories/user_repository.h"
#include "services/compliance_configuration_service.h"
#include "services/failed_attempt_throttle.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

AppError refusal(const char* message) { return AppError::state(QString::fromUtf8(message)); }

// Shared by the approver list, the preparation and the approval itself, so that an approver
// offered in the dialog is judged by the same roles later.
bool isApproverRole(const QString& role) {
    const QString r = RoleRegistry::normalize(role);
    return r == QLatin1String("owner") || r == QLatin1String("admin") || r == QLatin1String("manager");
}

// The user named in the audit entry is the requester, also for approval entries; without a
// requester the user fields stay unset.
AuditRecordOptions auditOptions(const ReprintRequest& r) {
    AuditRecordOptions o;
    if (r.requester) {
        o.userId = r.requester->id;
        o.userName = r.requester->name;
        o.role = r.requester->role;
    }
    o.branchId = r.branchId;
    o.terminalId = r.terminalId;
    o.referenceNumber = r.referenceNumber;
    return o;
}

}  // namespace

// repo_ is built from the member deps_, since the parameter has been moved from by then; deps_
// therefore has to be declared before repo_ in the class.
ReprintControlService::ReprintControlService(Dependencies deps) : deps_(std::move(deps)), repo_(deps_.db) {}

QString ReprintControlService::now() const {
    return isoTimestamp((deps_.clock ? *deps_.clock : Clock::system()).nowDateTime());
}

QString ReprintControlService::newId() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An unknown document type needs the same permission as an invoice, so a new type is not left
// without a check.
QString ReprintControlService::permissionForDocumentType(const QString& documentType) {
    static const QHash<QString, QString> keys{
        {QStringLiteral("receipt"), QStringLiteral("compliance.reprint_receipt")},
        {QStringLiteral("invoice"), QStringLiteral("compliance.reprint")},
        {QStringLiteral("x_reading"), QStringLiteral("compliance.reprint_x_reading")},
        {QStringLiteral("z_reading"), QStringLiteral("compliance.reprint_z_reading")},
        {QStringLiteral("void_document"), QStringLiteral("compliance.reprint_void_document")},
        {QStringLiteral("refund_document"), QStringLiteral("compliance.reprint_refund_document")}};
    return keys.value(documentType, QStringLiteral("compliance.reprint"));
}

// An unknown type is shown by its own key, an empty one as "Document".
QString ReprintControlService::documentLabel(const QString& documentType) {
    static const QHash<QString, QString> labels{{QStringLiteral("receipt"), QStringLiteral("Receipt")},
                                                {QStringLiteral("invoice"), QStringLiteral("Sales Invoice")},
                                                {QStringLiteral("x_reading"), QStringLiteral("X-Reading")},
                                                {QStringLiteral("z_reading"), QStringLiteral("Z-Reading")},
                                                {QStringLiteral("void_document"), QStringLiteral("Void Document")},
                                                {QStringLiteral("refund_document"), QStringLiteral("Refund Document")}};
    if (documentType.isEmpty()) return QStringLiteral("Document");
    return labels.value(documentType, documentType);
}

bool ReprintControlService::touchesSale(const QString& documentType) {
    return documentType == QLatin1String("receipt") || documentType == QLatin1String("invoice");
}

// Without a stored row the defaults of ReprintControlSettings apply.
ReprintControlSettings ReprintControlService::settings() {
    const auto row = repo_.settingsRow();
    return row ? ReprintControlSettings::fromMap(*row) : ReprintControlSettings{};
}

ReprintControlSettings ReprintControlService::saveSettings(const ReprintControlSettings& next,
                                                           const std::optional<User>& actingUser) {
    // Without a userCan function nobody may save: a missing permission check refuses instead of
    // letting the change through.
    if (!actingUser || actingUser->id.trimmed().isEmpty() || !deps_.userCan ||
        !deps_.userCan(actingUser->id, QStringLiteral("admin.manage_settings")))
        throw refusal(kSettingsRefused);
    // Read before the row is replaced, as the audit entry needs the old values. Both maps are made
    // with the same time.
    const ReprintControlSettings before = settings();
    const QDateTime at = (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime();
    // The settings row and its audit entry share one transaction, so a change is not stored
    // without its trace.
    deps_.db.transaction([&] {
        repo_.putSettingsRow(next.toMap(at));
        AuditRecordOptions o;
        if (actingUser) {
            o.userId = actingUser->id;
            o.userName = actingUser->name;
            o.role = actingUser->role;
        }
        o.beforeValue = before.toMap(at);
        o.afterValue = next.toMap(at);
        o.reason = QStringLiteral("Reprint control settings updated.");
        o.securityEvent = true;
        deps_.audit.record(QStringLiteral("REPRINT_CONTROL_SETTINGS_CHANGED"), QStringLiteral("compliance"), o);
    });
    return next;
}

int ReprintControlService::countFor(const QString& documentType, const QString& referenceNumber) {
    return repo_.countFor(documentType, referenceNumber);
}

QList<QVariantMap> ReprintControlService::history(const QString& documentType, const QString& searchText) {
    return repo_.history(documentType, searchText);
}

// Either source can demand a reason. The compliance mode "manager_pin" demands one as well as the
// PIN, so an approval under that mode comes with a reason.
bool ReprintControlService::Policy::reasonRequired() const {
    return settings.requireReason || compliance.reprintMode == QLatin1String("reason_required") ||
           compliance.reprintMode == QLatin1String("manager_pin");
}

bool ReprintControlService::Policy::pinRequired() const {
    return settings.requireManagerPin || compliance.reprintMode == QLatin1String("manager_pin");
}

// The schema is ensured before settings() reads from it; checks that go through a policy can then
// also count the earlier reprints.
ReprintControlService::Policy ReprintControlService::policy() {
    deps_.db.ensureReprintControlSchema();
    return {settings(), deps_.compliance.getConfiguration()};
}

// Gives the dialog a copy in which the PIN flag is also set when only the compliance mode asks for
// it; nothing is saved.
ReprintControlSettings ReprintControlService::dialogSettings() {
    const Policy p = policy();
    ReprintControlSettings s = p.settings;
    s.requireManagerPin = p.pinRequired();
    return s;
}

// Leaves out the requester, whom approve() would refuse as their own approver. Without a user
// repository the list is empty.
QList<ReprintApproverChoice> ReprintControlService::approverChoices(const QString& requesterId) {
    QList<ReprintApproverChoice> out;
    if (!deps_.users) return out;
    for (const User& u : deps_.users->getUsers()) {
        if (!u.isActive || !isApproverRole(u.role) || u.id == requesterId) continue;
        out << ReprintApproverChoice{u.id, u.name, RoleRegistry::normalize(u.role)};
    }
    return out;
}

// The checks run in a fixed order and the first that fails gives the message: switches,
// permission, reason, maximum. `reason` must arrive trimmed, as only an empty one counts as
// missing.
void ReprintControlService::checkAllowedAndMaximum(const Policy& p, const QString& documentType,
                                                   const QString& referenceNumber, const User& requester,
                                                   bool checkReason, const QString& reason) {
    if (!p.settings.allowReprint || p.compliance.reprintMode == QLatin1String("disabled") ||
        !p.compliance.featureEnabled(QStringLiteral("reprint_tracking")))
        throw refusal(kDisabled);
    if (!deps_.userCan || !deps_.userCan(requester.id, permissionForDocumentType(documentType)))
        throw refusal(kNoPermission);
    if (checkReason && p.reasonRequired() && reason.isEmpty()) throw refusal(kReasonRequired);
    const int earlier = repo_.countFor(documentType, referenceNumber);
    // A maximum of zero or less means no limit. With a maximum of 3, two earlier reprints let the
    // third through and three refuse the fourth.
    if (p.settings.maximumReprints > 0 && earlier >= p.settings.maximumReprints) throw refusal(kMaximumReached);
}

// Runs before a reason has been entered, so the reason is not checked; authorize() repeats all the
// checks with it.
void ReprintControlService::precheck(const QString& documentType, const QString& referenceNumber,
                                     const std::optional<User>& requester) {
    if (!requester || requester->id.trimmed().isEmpty()) throw refusal(kSignInRequired);
    checkAllowedAndMaximum(policy(), documentType, referenceNumber, *requester, false, {});
}

// `then` is where the caller runs authorize(). With nothing to prepare it is called at once,
// before this method returns; otherwise it is called after the worker has finished, inside
// withHasher() with the prepared credentials. An empty `then` does nothing.
void ReprintControlService::whenApprovalPrepared(QObject* guard, const ReprintRequest& r, std::function<void()> then) {
    if (!then) return;
    const QString pin = r.managerPin.trimmed();
    CredentialPlan plan;
    try {
        if (deps_.users && !pin.isEmpty() && !r.approverId.trimmed().isEmpty())
            if (const auto approver = deps_.users->findById(r.approverId.trimmed());
                approver && approver->isActive && isApproverRole(approver->role)) {
                // The same choice of stored credential as in approve(): the hash, or the plain PIN
                // field when the hash is blank. If the two differed, the worker would prepare a
                // value that is not the one compared.
                const QString stored =
                    approver->pinHash.trimmed().isEmpty() ? approver->pin.value_or(QString()) : approver->pinHash;
                // Only a hashed credential is worth the worker; for any other the plan stays empty
                // and `then` runs directly.
                if (CredentialHasher::looksHashed(stored)) plan.candidates << CredentialPlan::Candidate{stored, {}, false};
            }
    } catch (const std::exception&) {
        // authorize() reports what failed.
    }
    if (plan.candidates.isEmpty()) {
        then();
        return;
    }
    // The repository is captured by plain pointer and used when the answer comes in, so it must
    // outlive the work on the worker.
    UserRepository* users = deps_.users;
    withCredentialsPreparedOnWorker(
        guard, QStringLiteral("Reprint approval"), users->hasher().writeIterations(),
        [plan, pin](PrecomputedCredentials& prepared) { prepared.prepare(plan, pin); },
        [users, then](const PrecomputedCredentials& ready) { users->withHasher(ready, [&] { then(); }); });
}

// Incomplete requests, self-approval and a locked throttle are refused first, and these refusals
// are neither counted nor stored as attempts. From the PIN comparison on, every outcome is counted
// by the throttle, if there is one, and then written to the database.
ReprintApproverChoice ReprintControlService::approve(const ReprintRequest& r, const QString& reason) {
    const QString pin = r.managerPin.trimmed();
    if (pin.isEmpty()) throw refusal(kPinRequired);
    const QString approverId = r.approverId.trimmed();
    if (approverId.isEmpty()) throw refusal(kApproverRequired);
    if (approverId == r.requester->id) throw refusal(kSelfApproval);
    // Asked before the PIN is compared, so that even a correct PIN does not get through during a
    // lock.
    if (deps_.throttle && deps_.throttle->isLocked()) throw AppError::state(deps_.throttle->lockMessage());

    std::optional<User> approver = deps_.users ? deps_.users->findById(approverId) : std::nullopt;
    bool approved = false;
    // An unknown, inactive or unsuitable approver just leaves `approved` false. It counts as a
    // failure and ends in the same message as a wrong PIN, which does not tell the two apart.
    if (approver && approver->isActive && isApproverRole(approver->role)) {
        const QString stored =
            approver->pinHash.trimmed().isEmpty() ? approver->pin.value_or(QString()) : approver->pinHash;
        // An approver with no stored credential can never approve, whatever PIN is typed.
        approved = !stored.trimmed().isEmpty() && deps_.users->hasher().pinMatches(stored, pin);
    }
    // Counted before the transaction, so an error while storing the attempt does not keep it from
    // being counted.
    if (deps_.throttle) {
        if (approved)
            deps_.throttle->recordSuccess();
        else
            deps_.throttle->recordFailure();
    }
    ApprovalAttempt attempt;
    attempt.id = newId();
    attempt.action = QStringLiteral("reprint");
    attempt.requesterId = r.requester->id;
    attempt.requesterName = r.requester->name;
    // A denied attempt names no approver: the id that was chosen has not been confirmed by a PIN.
    attempt.approverId = approved ? approver->id : QString();
    attempt.approverName = approved ? approver->name : QString();
    attempt.referenceNumber = r.referenceNumber;
    attempt.reason = reason;
    attempt.approved = approved;
    attempt.createdAt = now();
    deps_.db.transaction([&] {
        repo_.insertApprovalAttempt(attempt);
        AuditRecordOptions o = auditOptions(r);
        o.reason = QStringLiteral("reprint: ") + reason;
        o.status = approved ? QStringLiteral("success") : QStringLiteral("denied");
        o.securityEvent = true;
        deps_.audit.record(approved ? QStringLiteral("APPROVAL_GRANTED") : QStringLiteral("INVALID_MANAGER_APPROVAL"),
                           QStringLiteral("security"), o);
    });
    // Thrown only after the transaction has returned, so that the denied attempt and its audit
    // entry stay stored.
    if (!approved) throw refusal(kApprovalFailed);
    return {approver->id, approver->name, RoleRegistry::normalize(approver->role)};
}

// Only grants permission; the reprint itself is stored when the caller passes the result to
// record(). Without a required PIN the approver fields stay empty.
ReprintApproval ReprintControlService::authorize(const ReprintRequest& request) {
    if (!request.requester || request.requester->id.trimmed().isEmpty()) throw refusal(kSignInRequired);
    const Policy p = policy();
    const QString reason = request.reason.trimmed();
    checkAllowedAndMaximum(p, request.documentType, request.referenceNumber, *request.requester, true, reason);

    ReprintApproval approval;
    approval.request = request;
    approval.request.reason = reason;
    // The PIN is removed from the copy that travels on to record(); approve() below still gets it
    // from the original request.
    approval.request.managerPin.clear();
    if (p.pinRequired()) {
        const ReprintApproverChoice approver = approve(request, reason);
        approval.approvedBy = approver.name;
        approval.approvedById = approver.id;
    }
    return approval;
}

// Checks only that a requester is present. Switches, permission, reason, maximum and PIN are not
// looked at again, so the approval has to come from authorize(). Returns the ordinal stored, or 0
// when counting is off.
int ReprintControlService::record(const ReprintApproval& approval) {
    const ReprintRequest& r = approval.request;
    if (!r.requester || r.requester->id.trimmed().isEmpty()) throw refusal(kSignInRequired);
    const bool counting = settings().trackReprintCount;
    const QString at = now();
    return deps_.db.transaction([&] {
        // Counted inside the writing transaction: the ordinal follows the rows
        // actually stored, even when another reprint was recorded meanwhile.
        const int count = counting ? repo_.countFor(r.documentType, r.referenceNumber) + 1 : 0;

        AuditRecordOptions request = auditOptions(r);
        request.reason = r.reason;
        request.securityEvent = true;
        // The request entry, the reprint row, the mark on the sale and the completed entry belong
        // to one transaction, so they are stored together.
        deps_.audit.record(QStringLiteral("REPRINT_REQUEST"), QStringLiteral("compliance"), request);

        ReprintRecord row;
        row.id = newId();
        row.documentType = r.documentType;
        row.referenceNumber = r.referenceNumber;
        row.userId = r.requester->id;
        row.userName = r.requester->name;
        row.branchId = r.branchId;
        row.terminalId = r.terminalId;
        row.reason = r.reason;
        row.reprintCount = count;
        row.approvedBy = approval.approvedBy;
        row.approvedById = approval.approvedById;
        row.createdAt = at;
        // The row is written with counting off too, then with a count of 0. With counting on, two
        // earlier reprints give this one 3.
        repo_.insertReprint(row);

        // Readings and void or refund documents have no sale to mark. For the other two the
        // reference number is what finds the sale, and the mark carries the same count and time as
        // the row.
        if (touchesSale(r.documentType)) repo_.markSaleReprinted(r.referenceNumber, count, at, r.requester->name);

        AuditRecordOptions completed = auditOptions(r);
        completed.reason = r.reason;
        completed.afterValue = QVariantMap{{QStringLiteral("document_type"), r.documentType},
                                           {QStringLiteral("reprint_count"), count},
                                           {QStringLiteral("approved_by"), approval.approvedBy}};
        deps_.audit.record(QStringLiteral("REPRINT_COMPLETED"), QStringLiteral("compliance"), completed);
        qCDebug(lcSales).noquote() << QStringLiteral("Reprint recorded: ") + r.documentType + QLatin1Char(' ') +
                                          r.referenceNumber;
        return count;
    });
}

}  // namespace qpos
