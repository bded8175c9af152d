/*
 * Reverses paid sales, either voiding them whole or refunding part or all of the amount, and logs
 * the printing of the resulting documents. A void and a refund follow the same path: opening
 * checks on the caller's copy, checks on the stored row, approval, then one database transaction
 * that repeats the stored-row checks and writes the correction record, sale status, customer
 * credit, log entries and audit entry. Stock alerts, the renewed sync and the invoice marking come
 * after that transaction, and their standard exceptions are only logged, because the correction is
 * already stored by then. Refusals reach the caller as thrown AppError states.
 */
#include "services/correction_service.h"

#include <QUuid>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "repositories/audit_recorder.h"
#include "repositories/correction_repository.h"
#include "services/compliance_configuration_service.h"
#include "services/sale_sync_hook.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// Slack for comparing money held as doubles, where sums such as 0.1 + 0.2 miss their exact value
// by a tiny fraction. It must stay well below the smallest amount that matters, since it decides
// both whether a refund is too large and whether it is a full one.
constexpr double kTolerance = 0.0001;
// Shared by the check on the caller's copy and the check on the stored row, so a locked sale is
// refused with the same words whichever one notices it.
const QString kLockedMessage = QStringLiteral("This transaction is locked by a Z-Reading.");

// The audit entry of a correction: the approver acts, the sale before and
// the correction record after.
AuditRecordOptions correctionAudit(const QString& approverId, const QString& approverName, const QString& terminalId,
                                   const QString& reference, const QVariantMap& before, const QVariantMap& after,
                                   const QString& reason) {
    AuditRecordOptions o;
    o.userId = approverId;
    o.userName = approverName;
    o.terminalId = terminalId;
    o.referenceNumber = reference;
    o.beforeValue = before;
    o.afterValue = after;
    o.reason = reason;
    return o;
}

// The text is read as Latin-1, so messages passed here must stay within that character set or they
// come out garbled.
AppError refusal(const char* text) { return AppError::state(QString::fromLatin1(text)); }

}  // namespace

// What tells a void from a refund in the checks they open with.
struct CorrectionService::Kind {
    // Every field is a plain C string, so swapping two of them in the initialisers below still
    // compiles. Keep the values there in the order declared here.
    const char* feature;
    const char* right;
    const char* disabled;
    const char* noReason;
    const char* noRight;
};

const CorrectionService::Kind CorrectionService::kVoidKind{
    "void_control", CorrectionService::kVoidRight, "Void control is disabled in Compliance Configuration.",
    "Void reason is required.", "You do not have permission to void sales."};
const CorrectionService::Kind CorrectionService::kRefundKind{
    "refund_control", CorrectionService::kRefundRight, "Refund control is disabled in Compliance Configuration.",
    "Refund reason is required.", "You do not have permission to refund sales."};

CorrectionService::CorrectionService(Dependencies deps) : deps_(std::move(deps)) {}

bool CorrectionService::voidControlOn() {
    return deps_.compliance.getConfiguration().featureEnabled(QString::fromLatin1(kVoidKind.feature));
}

bool CorrectionService::refundControlOn() {
    return deps_.compliance.getConfiguration().featureEnabled(QString::fromLatin1(kRefundKind.feature));
}

// The repositories created here receive this same generator through a lambda, so an injected uuid
// function governs their ids as well as the correction record's own.
QString CorrectionService::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString CorrectionService::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

// Read from the same clock as the timestamps. The year goes into both the number lookup and the
// printed reference, so an injected clock moves the two together.
int CorrectionService::currentYear() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.nowDateTime().date().year();
}

// The sale's own terminal wins, and a value of only spaces counts as none. The device id is the
// fallback, and the result is empty when no device id function was supplied.
QString CorrectionService::terminalOf(const PosTransaction& sale) const {
    const QString own = sale.terminalId.value_or(QString()).trimmed();
    if (!own.isEmpty()) return own;
    return deps_.deviceId ? deps_.deviceId() : QString();
}

// The right is checked only when a userCan function was supplied. With one present, a blank
// requester is refused without asking it.
void CorrectionService::requireRequesterRight(const QString& requesterId, const char* key,
                                              const QString& message) const {
    if (!deps_.userCan) return;
    if (requesterId.trimmed().isEmpty() || !deps_.userCan(requesterId.trimmed(), QString::fromLatin1(key)))
        throw AppError::state(message);
}

// Expects a reason that is already trimmed, since it tests only for emptiness. The refusals come
// in a fixed order: feature switched off, missing reason, missing right, locked sale. The lock
// test here sees only the caller's copy, so callers must still run assertMutablePaidSale on the
// stored row. The configuration is returned so that the PIN rule is taken from the same reading as
// the feature switch.
ComplianceConfiguration CorrectionService::openCorrection(const Kind& kind, const QString& why,
                                                          const QString& requesterId, const PosTransaction& given) {
    // Both schemas are ensured before anything else, because the callers query the correction
    // tables and the sale row straight after this returns.
    deps_.db.ensureCorrectionSchema();
    deps_.db.ensureOpenBillSchema();
    const auto config = deps_.compliance.getConfiguration();
    if (!config.featureEnabled(QString::fromLatin1(kind.feature))) throw refusal(kind.disabled);
    if (why.isEmpty()) throw refusal(kind.noReason);
    requireRequesterRight(requesterId, kind.right, QString::fromLatin1(kind.noRight));
    if (given.isLocked || !given.zReadingId.trimmed().isEmpty()) throw AppError::state(kLockedMessage);
    return config;
}

// The stored row decides: the caller's copy may be stale.
void CorrectionService::assertMutablePaidSale(const QVariantMap& row) {
    // An empty map is how a missing sale shows up here, so it must be caught before the field
    // checks, which would otherwise report a wrong status.
    if (row.isEmpty()) throw AppError::state(QStringLiteral("Transaction was not found."));
    if (decimalOr(row.value(QStringLiteral("is_locked")), 0) == 1 ||
        !cleanText(row.value(QStringLiteral("z_reading_id"))).isEmpty())
        throw AppError::state(kLockedMessage);
    const QString status = cleanText(row.value(QStringLiteral("status"))).toLower();
    // A partially refunded sale passes, so further refunds can follow. Statuses such as "voided"
    // and "refunded" stop here, which ends the chain of corrections.
    if (status != QLatin1String("completed") && status != QLatin1String("partially_refunded"))
        throw refusal("Only completed paid sales can be corrected.");
}

// Settles whose name goes on the correction. Without a PIN rule the requester stands as approver.
// With one, an active owner or admin approves their own request under the stored id and name, and
// anyone else needs a PIN that the manager approver accepts.
CorrectionService::Approver CorrectionService::approverFor(const ApprovalEntry& approval, bool pinRequired,
                                                           const QString& requesterId, const QString& requesterName,
                                                           const QString& action) {
    if (!pinRequired) return {requesterId, requesterName};
    if (deps_.findUser && !requesterId.trimmed().isEmpty()) {
        const auto user = deps_.findUser(requesterId.trimmed());
        // The role is normalised before the comparison, so it is the registry's form of the name
        // that must equal "owner" or "admin".
        const QString role = user ? RoleRegistry::normalize(user->role) : QString();
        if (user && user->isActive && (role == QLatin1String("owner") || role == QLatin1String("admin")))
            return {user->id, user->name};
    }
    // Tested before the approver is called, so a blank PIN gets its own message rather than a
    // failed approval.
    if (approval.pin.trimmed().isEmpty()) throw refusal(ManagerApprover::kPinRequired);
    if (!deps_.approver) throw refusal(ManagerApprover::kFailed);
    const PrivilegedApprover manager = deps_.approver->approve(action, approval, requesterId, requesterName);
    return {manager.id, manager.name};
}

// The check may run at once, before this returns, when there is no approver to prepare. Callers
// must therefore have their state ready before calling. In that case the guard is not used.
void CorrectionService::whenApprovalPrepared(QObject* guard, const ApprovalEntry& approval,
                                             std::function<void()> check) {
    if (!check) return;
    if (!deps_.approver) {
        check();
        return;
    }
    deps_.approver->whenPrepared(guard, approval, std::move(check));
}

void CorrectionService::stockAlert(const QSet<QString>& ids, const QString& source) {
    if (!deps_.stockAlertCheck || ids.isEmpty()) return;
    // A QSet has no stable order, so the ids are sorted to hand the alert check the same list for
    // the same products.
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    try {
        deps_.stockAlertCheck(list, source);
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << QStringLiteral("Inventory alert check failed: ") + errorText(e);
    }
}

// Called after the correction's transaction has finished, so that the sync is asked to send the
// sale in its corrected state. A failure to start it is logged and the correction stands.
void CorrectionService::pushAgain(const QString& saleId) {
    if (!deps_.sync) return;
    try {
        deps_.sync->syncTransactionInBackground(saleId);
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << QStringLiteral("Corrected sale sync failed: ") + errorText(e);
    }
}

// Voids the whole sale and returns the stored record. A sale with any refund against it cannot be
// voided, because the void credits the full grand total and would give the refunded part back
// twice.
VoidRecord CorrectionService::voidSale(const TransactionBundle& bundle, const ApprovalEntry& approval,
                                       const QString& reason, const QString& requesterId,
                                       const QString& requesterName) {
    AppDatabase& db = deps_.db;
    const QString why = reason.trimmed();
    const PosTransaction& given = bundle.transaction;
    const auto config = openCorrection(kVoidKind, why, requesterId, given);
    CorrectionRepository repo(db, [this] { return newId(); });
    // These two tests come before the status check on purpose. A voided sale would otherwise get
    // only the general status message, and a partially refunded one would pass, since that status
    // is allowed there.
    if (repo.hasVoid(given.id)) throw refusal("This transaction is already voided.");
    if (repo.refundTotal(given.id) > 0) throw refusal("A refunded transaction cannot be voided.");
    assertMutablePaidSale(repo.saleRow(given.id));
    const Approver approver = approverFor(approval, config.managerPinRequired(QStringLiteral("void")), requesterId,
                                          requesterName, QStringLiteral("void"));

    const bool restore = repo.settingFlag(QStringLiteral("restore_stock_on_void"));
    // One reading of the clock serves the record, the log entries, the sale change and the
    // customer credit, so they all carry the same time.
    const QString now = nowText();
    VoidRecord record;
    record.id = newId();
    record.voidReference = correctionReference(QStringLiteral("VOID"), currentYear(),
                                               repo.nextNumber(QStringLiteral("void"), currentYear()));
    record.saleId = given.id;
    record.invoiceNumber = given.invoiceNumber;
    record.reason = why;
    record.approvedBy = approver.name;
    record.approvedById = approver.id;
    record.cashierId = given.cashierId;
    record.cashierName = given.cashierName;
    record.terminalId = terminalOf(given);
    record.voidedAt = now;
    record.restoreStock = restore;

    QSet<QString> restored;
    db.transaction([&] {
        // Checked again on the stored row, inside the transaction that writes.
        const QVariantMap row = repo.saleRow(given.id);
        if (cleanText(row.value(QStringLiteral("status"))).toLower() == QLatin1String("voided") ||
            repo.hasVoid(given.id))
            throw refusal("This transaction is already voided.");
        if (repo.refundTotal(given.id) > 0) throw refusal("A refunded transaction cannot be voided.");
        assertMutablePaidSale(row);
        // The sale used for the writes is rebuilt from the row just read, so the credited total
        // comes from the database and not from the caller's copy.
        const PosTransaction stored = PosTransaction::fromMap(row, deps_.clock);
        repo.insertVoid(record);
        repo.insertLog(QStringLiteral("void"), record.id, record.voidReference, stored, QStringLiteral("VOID_APPROVAL"),
                       approver.id, approver.name, why, now);
        // The ids returned are kept outside the lambda, because the stock alert needs them once
        // the transaction is over.
        restored = repo.changeSale(stored, QStringLiteral("voided"), true, restore, QStringLiteral("voided"), now);
        repo.creditCustomer(stored, stored.grandTotal, approver.id, record.voidReference, now);
        deps_.audit.record(QStringLiteral("VOID_TRANSACTION"), QStringLiteral("compliance"),
                           correctionAudit(approver.id, approver.name, record.terminalId, record.voidReference,
                                           given.toMap(), record.toMap(), why));
        repo.insertLog(QStringLiteral("void"), record.id, record.voidReference, stored, QStringLiteral("VOID_REQUEST"),
                       requesterId, requesterName, why, now);
    });

    if (deps_.markInvoiceVoided) {
        try {
            deps_.markInvoiceVoided(given);
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << QStringLiteral("Marking the invoice number voided failed: ") + errorText(e);
        }
    }
    stockAlert(restored, QStringLiteral("voided_restock"));
    pushAgain(given.id);
    return record;
}

// Refunds an amount up to what is left of the sale and returns the stored record. Several partial
// refunds may follow one another, and the one that uses up the remainder turns the sale to
// "refunded".
RefundRecord CorrectionService::refundSale(const TransactionBundle& bundle, const ApprovalEntry& approval,
                                           const QString& reason, const QString& refundMethod, double amount,
                                           const QString& requesterId, const QString& requesterName) {
    AppDatabase& db = deps_.db;
    const QString why = reason.trimmed();
    const PosTransaction& given = bundle.transaction;
    const auto config = openCorrection(kRefundKind, why, requesterId, given);
    // The finite test is needed as well as the sign test: NaN compares false with everything, so
    // it would pass both "amount <= 0" and the later limit on the remaining amount.
    if (!std::isfinite(amount) || amount <= 0) throw refusal("Refund amount must be greater than zero.");
    CorrectionRepository repo(db, [this] { return newId(); });

    // Every check that can refuse runs again on the stored row inside the
    // writing transaction; this pass only spares a reference number.
    const auto check = [&](const QVariantMap& row) {
        assertMutablePaidSale(row);
        if (cleanText(row.value(QStringLiteral("invoice_status"))).toLower() == QLatin1String("voided"))
            throw refusal("A voided transaction cannot be refunded.");
        const double grandTotal = decimalOr(row.value(QStringLiteral("grand_total")), 0);
        // With a grand total of 100 and 40 already refunded, 60 remains. An amount of 60.01 is
        // refused, 60 returns true as a full refund, and 59.99 returns false as a partial one.
        // "Full" thus means the rest of the sale, not its whole total.
        const double remaining = grandTotal - repo.refundTotal(given.id);
        if (amount > remaining + kTolerance) throw refusal("Refund amount cannot exceed remaining sale amount.");
        return amount >= remaining - kTolerance;
    };
    // The result is dropped here, because another refund may be stored before the transaction
    // starts. Only the second run decides whether this refund is full.
    check(repo.saleRow(given.id));
    const Approver approver = approverFor(approval, config.managerPinRequired(QStringLiteral("refund")), requesterId,
                                          requesterName, QStringLiteral("refund"));
    const QString now = nowText();
    RefundRecord record;
    record.id = newId();
    record.refundReference = correctionReference(QStringLiteral("REF"), currentYear(),
                                                 repo.nextNumber(QStringLiteral("refund"), currentYear()));
    record.saleId = given.id;
    record.invoiceNumber = given.invoiceNumber;
    record.refundAmount = amount;
    // A blank method falls back to the one the sale was paid with.
    record.refundMethod = refundMethod.trimmed().isEmpty() ? given.paymentMethod : refundMethod.trimmed();
    record.reason = why;
    record.approvedBy = approver.name;
    record.approvedById = approver.id;
    record.cashierId = given.cashierId;
    record.cashierName = given.cashierName;
    record.terminalId = terminalOf(given);
    record.refundedAt = now;
    const QString details = record.refundMethod + QStringLiteral(": ") + why;

    QSet<QString> restored;
    db.transaction([&] {
        const QVariantMap row = repo.saleRow(given.id);
        const bool full = check(row);
        // Stock returns only with the refund that completes the sale, and only if the setting
        // allows it; a partial refund restores nothing. The flag has to be set before insertRefund
        // and the audit entry, which both take the record as it stands.
        record.restoreStock = full && repo.settingFlag(QStringLiteral("restore_stock_on_refund"));
        const PosTransaction stored = PosTransaction::fromMap(row, deps_.clock);
        repo.insertRefund(record);
        const QString status = full ? QStringLiteral("refunded") : QStringLiteral("partially_refunded");
        restored =
            repo.changeSale(stored, status, record.restoreStock, record.restoreStock, QStringLiteral("refunded"), now);
        // Credits only the amount of this refund, unlike a void, which credits the grand total.
        repo.creditCustomer(stored, amount, approver.id, record.refundReference, now);
        repo.insertLog(QStringLiteral("refund"), record.id, record.refundReference, stored,
                       QStringLiteral("REFUND_APPROVAL"), approver.id, approver.name, details, now);
        repo.insertLog(QStringLiteral("refund"), record.id, record.refundReference, stored,
                       QStringLiteral("REFUND_REQUEST"), requesterId, requesterName, details, now);
        deps_.audit.record(QStringLiteral("REFUND_TRANSACTION"), QStringLiteral("compliance"),
                           correctionAudit(approver.id, approver.name, record.terminalId, record.refundReference,
                                           given.toMap(), record.toMap(), why));
    });
    stockAlert(restored, QStringLiteral("refunded_restock"));
    pushAgain(given.id);
    return record;
}

// Marks a correction as printed, with its log and audit entries in the same transaction. Any type
// other than exactly "void" is handled as a refund, while the audit reason repeats the type as
// given.
void CorrectionService::recordPrint(const QString& recordId, const QString& reference, const PosTransaction& sale,
                                    const QString& correctionType, const QString& userId, const QString& userName) {
    AppDatabase& db = deps_.db;
    // Printing does not pass through openCorrection, so the schema has to be ensured here too.
    db.ensureCorrectionSchema();
    const bool isVoid = correctionType == QLatin1String("void");
    CorrectionRepository repo(db, [this] { return newId(); });
    const QString now = nowText();
    db.transaction([&] {
        repo.markPrinted(isVoid, recordId, reference, userName, now);
        repo.insertLog(isVoid ? QStringLiteral("void") : QStringLiteral("refund"), recordId, reference, sale,
                       isVoid ? QStringLiteral("VOID_PRINT") : QStringLiteral("REFUND_PRINT"), userId, userName,
                       QStringLiteral("Correction document output generated."), now);
        AuditRecordOptions o;
        o.userId = userId;
        o.userName = userName;
        o.terminalId = sale.terminalId.value_or(QString());
        o.referenceNumber = reference;
        o.reason = correctionType + QStringLiteral(" correction document output generated.");
        deps_.audit.record(QStringLiteral("CORRECTION_DOCUMENT_PRINT"), QStringLiteral("compliance"), o);
    });
}

}  // namespace qpos
