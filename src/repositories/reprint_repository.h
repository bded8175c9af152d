#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/reprint_control_settings.h"

namespace qpos {

class AppDatabase;

// One reprint as it is stored in invoice_reprints (never updated or deleted).
struct ReprintRecord {
    QString id;
    QString documentType;
    QString referenceNumber;
    QString userId;
    QString userName;
    QString branchId;
    QString terminalId;
    QString reason;
    int reprintCount = 0;
    QString approvedBy;
    QString approvedById;
    QString createdAt;
};

// One attempt at a manager's approval, as approval_logs keeps it.
struct ApprovalAttempt {
    QString id;
    QString action;
    QString requesterId;
    QString requesterName;
    QString approverId;    // empty when refused
    QString approverName;  // empty when refused
    QString referenceNumber;
    QString reason;
    bool approved = false;
    QString createdAt;
};

// The SQL of reprint control: the policy row, the reprint log, the reprint
// columns of a sale and its first-print stamp. Every operation first makes
// sure the tables exist. Writes join the caller's transaction when there is
// one.
class ReprintRepository {
public:
    explicit ReprintRepository(AppDatabase& db) : db_(db) {}

    // The "default" policy row (the first row when it is missing); nothing
    // when the table holds no row.
    std::optional<QVariantMap> settingsRow();
    // Inserts the row or overwrites the one with its id.
    void putSettingsRow(const QVariantMap& row);

    int countFor(const QString& documentType, const QString& referenceNumber);
    // Newest first. A blank type or search text adds no filter; the search
    // matches the reference number, reason or user name as plain text
    // (wildcard characters in it match only themselves).
    QList<QVariantMap> history(const QString& documentType, const QString& searchText);

    void insertReprint(const ReprintRecord& record);
    // The reprint columns of the sale whose id or invoice number is given.
    void markSaleReprinted(const QString& reference, int reprintCount, const QString& at, const QString& userName);

    // The receipt and the sales invoice of a sale each have their own
    // first-print stamp: original_printed_at for the receipt (documentType
    // "receipt"), invoice_original_printed_at for "invoice".
    //
    // The first-print time of the sale's document; empty when it was never
    // printed, nothing when there is no such sale. An invoice without its
    // stamp whose reprint is already recorded (printed while both documents
    // shared one stamp) reads as printed at its first recorded reprint.
    std::optional<QString> originalPrintedAt(const QString& saleId,
                                             const QString& documentType = QStringLiteral("receipt"));
    // Stamps the first print of the sale's document unless one is stamped
    // already; true when this call stamped it.
    bool stampOriginalPrint(const QString& saleId, const QString& at,
                            const QString& documentType = QStringLiteral("receipt"));

    void insertApprovalAttempt(const ApprovalAttempt& attempt);

    // The newest `limit` reprints as the compliance command center lists
    // them: document_type, reference_number, user_name, reason,
    // reprint_count, approved_by and created_at, as stored. Unlike the rest,
    // it only reads: without the table it fails.
    QList<QVariantMap> recentRows(int limit);

private:
    void ensureSchema();
    AppDatabase& db_;
};

}  // namespace qpos
