#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qpos {

// The records of the electronics module, one per table row: serialised
// units, warranty claims, repair jobs, trade-ins and the A4 document
// templates. Fields are never null: a missing text is "", a missing amount 0.
//
// Every record reads a row of its table or an object of the backend with
// fromMap (lenient: numbers as text, "null" as missing, flags in words),
// writes its local row with toMap and its backend object with toBackendMap.
// The backend object has the columns in table order without sync_status,
// created_at and updated_at; its optional references and dates are JSON
// null when empty (only the empty text: spaces are sent as they are), and
// toMap stores that NULL in the nullable columns and "" in the others.

struct ElectronicsSerialItem {
    QString id{};
    QString branchId{};
    QString productId{};
    QString customerId{};
    QString productName{};
    QString serialNumber{};
    QString imeiNumber{};
    QString modelNumber{};
    QString supplierName{};
    double cost = 0;
    double sellingPrice = 0;
    QString status = QStringLiteral("in_stock");
    QString warrantyStartDate{};
    QString warrantyEndDate{};
    QString warrantyType{};
    QString soldTransactionId{};
    QString soldAt{};
    QString syncStatus = QStringLiteral("pending");
    QString createdAt{};
    QString updatedAt{};

    static ElectronicsSerialItem fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    QJsonObject toBackendMap() const;
    ElectronicsSerialItem copyWithSyncStatus(const QString& status) const;
};

struct ElectronicsWarrantyClaim {
    QString id{};
    QString branchId{};
    QString serializedItemId{};
    QString customerId{};
    QString claimNumber{};
    QString customerName{};
    QString customerContact{};
    QString productName{};
    QString serialNumber{};
    QString reportedIssue{};
    QString warrantyStatus = QStringLiteral("checking");
    QString resolutionAction{};
    QString status = QStringLiteral("received");
    QString receivedAt{};
    QString releasedAt{};
    QString syncStatus = QStringLiteral("pending");
    QString createdAt{};
    QString updatedAt{};

    static ElectronicsWarrantyClaim fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    QJsonObject toBackendMap() const;
    ElectronicsWarrantyClaim copyWithSyncStatus(const QString& status) const;
};

struct ElectronicsRepairJob {
    QString id{};
    QString branchId{};
    QString customerId{};
    QString jobNumber{};
    QString customerName{};
    QString customerContact{};
    QString deviceName{};
    QString serialNumber{};
    QString technicianName{};
    QString reportedIssue{};
    QString diagnosis{};
    double diagnosticFee = 0;
    double laborFee = 0;
    double partsTotal = 0;
    double paidAmount = 0;
    double balance = 0;
    QString status = QStringLiteral("received");
    QString receivedAt{};
    QString releasedAt{};
    QString syncStatus = QStringLiteral("pending");
    QString createdAt{};
    QString updatedAt{};

    static ElectronicsRepairJob fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    QJsonObject toBackendMap() const;
    ElectronicsRepairJob copyWithSyncStatus(const QString& status) const;
};

struct ElectronicsTradeIn {
    QString id{};
    QString branchId{};
    QString customerId{};
    QString tradeNumber{};
    QString customerName{};
    QString customerContact{};
    QString productName{};
    QString brandModel{};
    QString serialNumber{};
    QString imeiNumber{};
    QString conditionGrade = QStringLiteral("good");
    QString conditionNotes{};
    QString accessoriesIncluded{};
    double appraisalValue = 0;
    double resalePrice = 0;
    QString status = QStringLiteral("received");
    QString receivedAt{};
    QString listedAt{};
    QString soldAt{};
    QString syncStatus = QStringLiteral("pending");
    QString createdAt{};
    QString updatedAt{};

    static ElectronicsTradeIn fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    QJsonObject toBackendMap() const;
    ElectronicsTradeIn copyWithSyncStatus(const QString& status) const;
};

// One A4 document kind's texts; the key is unique in its table.
struct ElectronicsPrintTemplate {
    QString id{};
    QString templateKey{};
    QString name{};
    QString paperSize = QStringLiteral("A4");
    QString termsText{};
    QString exclusionsText{};
    QString signatureName{};
    bool showQr = true;
    bool isActive = true;
    QString syncStatus = QStringLiteral("pending");
    QString createdAt{};
    QString updatedAt{};

    // The document kinds the screen prints.
    inline static const QString kWarrantyCertificate = QStringLiteral("warranty_certificate");
    inline static const QString kRepairJobOrder = QStringLiteral("repair_job_order");
    inline static const QString kClaimReleaseForm = QStringLiteral("claim_release_form");

    static ElectronicsPrintTemplate fromMap(const QVariantMap& map);
    // show_qr and is_active as 1 or 0.
    QVariantMap toMap() const;
    // show_qr and is_active as JSON booleans.
    QJsonObject toBackendMap() const;
    ElectronicsPrintTemplate copyWithSyncStatus(const QString& status) const;
};

// What the electronics screen shows after a load.
struct ElectronicsSnapshot {
    QList<ElectronicsSerialItem> serialItems;
    QList<ElectronicsWarrantyClaim> warrantyClaims;
    QList<ElectronicsRepairJob> repairJobs;
    QList<ElectronicsTradeIn> tradeIns;
    QList<ElectronicsPrintTemplate> printTemplates;
};

// One unit sold at checkout: who it is and what it was sold for.
struct ElectronicsSoldSerialInput {
    QString productId{};
    QString productName{};
    QString serialItemId{};  // the unit picked from stock; empty when the serial was typed
    QString serialNumber{};
    QString imeiNumber{};
    QString modelNumber{};
    double cost = 0;
    double sellingPrice = 0;
    int warrantyDays = 0;
    QString warrantyType{};
};

namespace electronics_columns {
// Each table's columns in table order (the order of the backend object's
// members, then sync_status, created_at, updated_at).
const QStringList& serialItems();
const QStringList& warrantyClaims();
const QStringList& repairJobs();
const QStringList& tradeIns();
const QStringList& printTemplates();
}  // namespace electronics_columns

// A backend object written as JSON text with its members in `order`
// (QJsonObject keeps them sorted); members not in `order` follow sorted.
QByteArray orderedJsonText(const QJsonObject& object, const QStringList& order);

}  // namespace qpos
