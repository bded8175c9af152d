/*
 * Loads the compliance settings row and writes it back as an audited upsert. A save passes through
 * authorize, which checks the acting user and, when the change weakens a control, an owner PIN;
 * what it learns about the actor goes on to store, which writes the row and its audit entry. The
 * first read of an empty table reaches store without authorize, through seedDefault. A caller that
 * wants the PIN work done beforehand calls whenOwnerPinPrepared and saves from its callback.
 */
#include "services/compliance_configuration_service.h"

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/privileged_pin_verifier.h"
#include "utils/app_error.h"

namespace qpos {

namespace {
const QString kTable = QStringLiteral("compliance_settings");
}

ComplianceConfigurationService::ComplianceConfigurationService(AppDatabase& db, AuditTrailService& audit, NowFn now)
    : db_(db), audit_(audit), now_(std::move(now)) {}

ComplianceConfiguration ComplianceConfigurationService::getConfiguration() {
    db_.ensureComplianceConfigurationSchema();
    const auto rows = db_.query(kTable, {}, {}, {}, {}, 1);
    if (rows.isEmpty()) return seedDefault();
    return ComplianceConfiguration::fromMap(rows.first());
}

// Skips authorize because no user is behind this write: the audit entry carries an empty id and
// the name "System".
ComplianceConfiguration ComplianceConfigurationService::seedDefault() {
    const QString now = isoLocal(now_());
    ComplianceConfiguration base;
    base.createdAt = now;
    base.updatedAt = now;
    // The first read stores the default on behalf of the system itself.
    return store(ComplianceConfiguration::preset(QStringLiteral("business_pos"), base, QStringLiteral("retail"), now),
                 Actor{QString(), QStringLiteral("System"), QString(), QString()});
}

ComplianceConfigurationService::Actor ComplianceConfigurationService::authorize(const ComplianceConfiguration& next,
                                                                                const QString& ownerPin) {
    if (!actingUser_ || !actingUser_->isSignedIn() || !isOwnerOrAdminRole(actingUser_->currentUserRole()))
        throw AppError::state(QString::fromLatin1(kOwnerOrAdminOnly));
    Actor actor{actingUser_->currentUserId(), actingUser_->currentUserName(),
                RoleRegistry::normalize(actingUser_->currentUserRole()), QString()};
    // Compares with the stored row, not with what the caller loaded earlier. On an empty table
    // this read stores the preset first, so even a first save is measured against it and is
    // audited as CHANGED, not CREATED.
    const QStringList weakened = getConfiguration().weakeningsIn(next);
    if (weakened.isEmpty()) return actor;

    const QString pin = ownerPin.trimmed();
    if (pin.isEmpty()) throw AppError::state(QString::fromLatin1(kOwnerPinRequired));
    // Tested before the PIN is looked up, so during a lock even a correct PIN is refused, and the
    // attempt is not recorded as another failure.
    if (throttle_ && throttle_->isLocked()) throw AppError::state(throttle_->lockMessage());
    const auto approver = pins_ ? pins_->approverForPin(pin) : std::nullopt;
    // A PIN that matches someone who is not an owner is treated like an unknown one: same message,
    // same recorded failure. Without a verifier no PIN can pass.
    if (!approver || approver->role != QLatin1String("owner")) {
        if (throttle_) throttle_->recordFailure();
        AuditRecordOptions o;
        o.userId = actor.id;
        o.userName = actor.name;
        o.role = actor.role;
        o.reason = QStringLiteral("Switching off: ") + weakened.join(QStringLiteral(", "));
        o.status = QStringLiteral("denied");
        o.securityEvent = true;
        // Recorded before the throw and outside store's transaction, so the denial does not depend
        // on a save that never happens.
        audit_.record(QStringLiteral("COMPLIANCE_CONFIGURATION_APPROVAL_DENIED"), QStringLiteral("compliance"), o);
        throw AppError::state(QString::fromLatin1(kInvalidOwnerPin));
    }
    if (throttle_) throttle_->recordSuccess();
    actor.approvedBy = approver->name;
    return actor;
}

void ComplianceConfigurationService::whenOwnerPinPrepared(QObject* guard, const ComplianceConfiguration& next,
                                                          const QString& ownerPin, std::function<void()> then) {
    if (!then) return;
    const QString pin = ownerPin.trimmed();
    bool checksPin = false;
    try {
        // Mirrors the conditions under which authorize reaches the PIN check, so keep the two in
        // step. The configuration is read last because that read may seed the table. The user's
        // role is left to save.
        checksPin = pins_ && !pin.isEmpty() && !(throttle_ && throttle_->isLocked()) &&
                    !getConfiguration().weakeningsIn(next).isEmpty();
    } catch (const std::exception&) {
        // The save itself reports what failed.
    }
    // Runs outside the try block, so an exception from the callback reaches the caller instead of
    // being swallowed above.
    if (!checksPin) {
        then();
        return;
    }
    pins_->whenPreparedForPin(guard, pin, std::move(then));
}

ComplianceConfiguration ComplianceConfigurationService::save(const ComplianceConfiguration& configuration,
                                                             const QString& ownerPin) {
    db_.ensureComplianceConfigurationSchema();
    return store(configuration, authorize(configuration, ownerPin));
}

ComplianceConfiguration ComplianceConfigurationService::store(const ComplianceConfiguration& configuration,
                                                              const Actor& actor) {
    db_.ensureComplianceConfigurationSchema();
    // Read before the upsert overwrites it: this is the audit entry's before value, and its
    // absence selects the CREATED action.
    const auto previous = db_.query(kTable, {}, {}, {}, {}, 1);
    ComplianceConfiguration stored = configuration;
    stored.updatedAt = isoLocal(now_());
    db_.transaction([&] {
        const QVariantMap row = stored.toMap();
        QStringList updates;
        // Each column except id, the conflict target, takes the incoming value, so a column added
        // to toMap is updated without a change here.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (it.key() != QLatin1String("id"))
                updates << QStringLiteral("%1 = excluded.%1").arg(SqlRunner::quoteIdentifier(it.key()));
        QStringList cols;
        QStringList marks;
        QVariantList args;
        // Columns, marks and arguments are filled in one pass so that their positions match.
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            cols << SqlRunner::quoteIdentifier(it.key());
            marks << QStringLiteral("?");
            args << it.value();
        }
        db_.execute(QStringLiteral("INSERT INTO compliance_settings (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3")
                        .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                             updates.join(QStringLiteral(", "))),
                    bindableList(args));
        AuditRecordOptions o;
        o.userId = actor.id;
        o.userName = actor.name;
        o.role = actor.role;
        o.beforeValue = previous.isEmpty() ? std::nullopt : std::optional<QVariantMap>(previous.first());
        o.afterValue = row;
        o.reason = QStringLiteral("Central compliance configuration saved.");
        if (!actor.approvedBy.isEmpty())
            o.reason += QStringLiteral(" Approved by owner ") + actor.approvedBy + QLatin1Char('.');
        audit_.record(previous.isEmpty() ? QStringLiteral("COMPLIANCE_CONFIGURATION_CREATED")
                                         : QStringLiteral("COMPLIANCE_CONFIGURATION_CHANGED"),
                      QStringLiteral("compliance"), o);
    });
    return stored;
}

}  // namespace qpos
