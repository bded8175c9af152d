#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace qpos {

using FlagMap = QMap<QString, bool>;
using NestedFlagMap = QMap<QString, FlagMap>;

struct ComplianceConfigurationChanges {
    std::optional<QString> complianceMode;
    std::optional<QString> storeType;
    std::optional<QString> invoiceMode;
    std::optional<QString> auditMode;
    std::optional<QString> xReadingMode;
    std::optional<QString> zReadingMode;
    std::optional<QString> reprintMode;
    std::optional<FlagMap> features;
    std::optional<FlagMap> managerOverrides;
    std::optional<FlagMap> featureVisibility;
    std::optional<QString> updatedAt;
};

// The store's single set of compliance switches (row "default" of compliance_settings).
struct ComplianceConfiguration {
    QString id = QStringLiteral("default");
    QString complianceMode = QStringLiteral("business_pos");
    QString storeType = QStringLiteral("retail");
    QString invoiceMode = QStringLiteral("both");
    QString auditMode = QStringLiteral("basic");
    QString xReadingMode = QStringLiteral("optional");
    QString zReadingMode = QStringLiteral("optional");
    QString reprintMode = QStringLiteral("allowed");
    FlagMap features;
    FlagMap managerOverrides;
    FlagMap featureVisibility;
    NestedFlagMap paymentRules;
    QString createdAt;
    QString updatedAt;

    static const QStringList& featureKeys();          // 12
    static const QStringList& visibilityKeys();       // 7
    static const QStringList& managerOverrideKeys();  // 8

    static ComplianceConfiguration fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    ComplianceConfiguration copyWith(const ComplianceConfigurationChanges& changes) const;
    // The configuration of a mode built on base; now stamps updatedAt (not for "custom").
    static ComplianceConfiguration preset(const QString& mode, const ComplianceConfiguration& base,
                                          const QString& storeType = QStringLiteral("retail"), const QString& now = {});

    bool featureEnabled(const QString& key) const;
    bool managerPinRequired(const QString& action) const { return managerOverrides.value(action, false); }
    bool visible(const QString& key) const { return featureVisibility.value(key, true); }
    bool requiresZBeforeShiftClose() const { return zReadingMode == QLatin1String("required"); }
    bool isBirReady() const { return complianceMode == QLatin1String("bir_ready"); }

    // What `next` switches off or loosens compared with this configuration:
    // the reading, void-control, reprint-tracking and audit features, the X and Z reading
    // modes, the audit mode and the reprint mode. Empty when nothing weakens.
    QStringList weakeningsIn(const ComplianceConfiguration& next) const;

    // JSON readers of the switch columns (flag: true, 1 or "1"; else false).
    static FlagMap boolMap(const QVariant& value);
    static NestedFlagMap nestedBoolMap(const QVariant& value);
    static QString encodeFlags(const FlagMap& map);
    static QString encodeNested(const NestedFlagMap& map);
};

}  // namespace qpos
