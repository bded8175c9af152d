#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qpos {

// The fields of a User that copyWith may replace; an absent member keeps the
// current value, so copyWith never clears a field.
struct UserChanges {
    std::optional<QString> password;
    std::optional<QString> role;
    std::optional<QString> pin;
    std::optional<QString> pinHash;
    std::optional<bool> isActive;
    std::optional<QString> source;
    std::optional<QString> syncStatus;
    std::optional<QString> backendRole;
    std::optional<QString> permissionsJson;
    std::optional<QString> modulePermissionsJson;
    std::optional<QString> backendStatus;
    std::optional<QString> lastSyncedAt;
    std::optional<QString> backendUpdatedAt;
    std::optional<QString> offlineCredentialHash;
    std::optional<QString> updatedAt;
};

// One row of the users table. Flags are booleans here and 1/0 in the row.
struct User {
    QString id;
    QString name;
    QString username;
    QString password;
    QString role;
    std::optional<QString> pin;
    QString pinHash;
    bool isActive = true;
    QString source = QStringLiteral("local");
    QString syncStatus = QStringLiteral("local");
    QString remoteUserId;
    QString tenantId;
    QString storeId;
    QString backendRole;
    QString permissionsJson = QStringLiteral("[]");
    QString modulePermissionsJson = QStringLiteral("{}");
    QString backendStatus = QStringLiteral("active");
    bool syncEnabled = true;
    std::optional<QString> disabledAt;
    std::optional<QString> lastSyncedAt;
    std::optional<QString> backendUpdatedAt;
    bool offlineLoginAllowed = true;
    QString credentialStatus = QStringLiteral("unknown");
    QString offlineCredentialHash;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // Throws a format error when id, name, username, password or role is missing.
    static User fromMap(const QVariantMap& row);
    // The 26 columns in record order; flags as 1/0; absent fields as NULL.
    QVariantMap toMap() const;
    User copyWith(const UserChanges& changes) const;

    // The stored-flag reading of is_active, sync_enabled and offline_login_allowed
    // (accessFlag): NULL reads as true, as the column default; an unknown or
    // blank text never grants anything and reads as false.
    static bool boolFromDb(const QVariant& value);
    // The 26 column names in record order.
    static const QStringList& columns();
};

}  // namespace qpos
