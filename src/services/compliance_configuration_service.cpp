#include "services/compliance_configuration_service.h"

#include "local_db/app_database.h"
#include "services/audit_trail_service.h"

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

ComplianceConfiguration ComplianceConfigurationService::seedDefault() {
    const QString now = isoLocal(now_());
    ComplianceConfiguration base;
    base.createdAt = now;
    base.updatedAt = now;
    return save(ComplianceConfiguration::preset(QStringLiteral("business_pos"), base, QStringLiteral("retail"), now));
}

ComplianceConfiguration ComplianceConfigurationService::save(const ComplianceConfiguration& configuration) {
    db_.ensureComplianceConfigurationSchema();
    const auto previous = db_.query(kTable, {}, {}, {}, {}, 1);
    ComplianceConfiguration stored = configuration;
    stored.updatedAt = isoLocal(now_());
    db_.transaction([&] {
        const QVariantMap row = stored.toMap();
        QStringList updates;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (it.key() != QLatin1String("id"))
                updates << QStringLiteral("%1 = excluded.%1").arg(SqlRunner::quoteIdentifier(it.key()));
        QStringList cols;
        QStringList marks;
        QVariantList args;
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
        o.beforeValue = previous.isEmpty() ? std::nullopt : std::optional<QVariantMap>(previous.first());
        o.afterValue = row;
        o.reason = QStringLiteral("Central compliance configuration saved.");
        audit_.record(previous.isEmpty() ? QStringLiteral("COMPLIANCE_CONFIGURATION_CREATED")
                                         : QStringLiteral("COMPLIANCE_CONFIGURATION_CHANGED"),
                      QStringLiteral("compliance"), o);
    });
    return stored;
}

}  // namespace qpos
