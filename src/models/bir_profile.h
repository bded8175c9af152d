#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "models/ordered_map.h"

namespace qpos {

// The store's registration with the Bureau of Internal Revenue: one row of
// bir_profiles. Every member is text except the compliance lock.
struct BirProfile {
    QString id = QStringLiteral("default");
    QString registeredBusinessName;
    QString tradeName;
    QString ownerName;
    QString tin;
    QString rdoCode;
    QString businessStyle;
    QString lineOfBusiness;
    QString branchName;
    QString branchCode;
    QString registeredAddress;
    QString branchAddress;
    QString vatType = QStringLiteral("non_vat");
    QString providerName;
    QString softwareName = QStringLiteral("Quorvel POS");
    QString softwareVersion;
    QString machineIdentificationNumber;
    QString terminalSerialNumber;
    QString accreditationNumber;
    QString permitToUseNumber;
    QString ptuDateIssued;
    QString ptuValidUntil;
    QString invoiceFooterNotes;
    QString birFooterText;
    bool complianceLockEnabled = false;
    QString createdAt;
    QString updatedAt;

    // The columns in table order (the order of toMap and of the change log).
    static const QStringList& columns();
    // The columns that change only with an owner's or admin's approval while
    // the lock is on (switching the lock off needs it too).
    static const QStringList& lockedColumns();

    // Missing or null texts read as empty (stored texts are not trimmed); id,
    // vat_type and software_name fall back to their defaults when missing.
    // The lock is on for a number other than 0.
    static BirProfile fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    // The text of one column as the change log writes it ("1"/"0" for the lock).
    QString columnText(const QString& column) const;

    // The invoice footer: the notes when not empty (blanks count as given),
    // else the BIR footer text.
    QString invoiceFooter() const;
    // Of eight values (business name, TIN, branch code, branch address, VAT
    // type, MIN, terminal serial, invoice footer) the share not blank, in
    // whole percent rounded half away from zero.
    int completionPercent() const;
    bool isComplete() const { return completionPercent() > 99; }
    // The settings checklist: label to the value it checks.
    OrderedMap<QString> completionItems() const;

    bool operator==(const BirProfile&) const = default;
};

// One change of one profile field, a row of bir_profile_logs.
struct BirProfileLog {
    QString id;
    QString auditId;
    QString action;
    QString logDate;
    QString userName;
    QString fieldName;
    QString oldValue;
    QString newValue;
    QString reason;

    // Missing or null values read as empty; a value that is not text is a
    // format error.
    static BirProfileLog fromMap(const QVariantMap& row);
};

}  // namespace qpos
