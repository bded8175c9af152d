#pragma once

#include <QString>
#include <QVariantMap>

namespace qpos {

// One void of a sale: a row of void_transactions. Written once.
struct VoidRecord {
    QString id, voidReference, saleId, invoiceNumber, reason, approvedBy, approvedById, cashierId, cashierName,
        terminalId, voidedAt;
    bool restoreStock = true;
    int reprintCount = 0;
    QString lastReprintedBy, lastReprintedAt;

    QVariantMap toMap() const;
};

// One refund of a sale: a row of refund_transactions. A sale may have several.
struct RefundRecord {
    QString id, refundReference, saleId, invoiceNumber;
    double refundAmount = 0;
    QString refundMethod, reason, approvedBy, approvedById, cashierId, cashierName, terminalId, refundedAt;
    bool restoreStock = false;
    int reprintCount = 0;
    QString lastReprintedBy, lastReprintedAt;

    QVariantMap toMap() const;
};

// A correction reference: prefix, year and the number padded to six digits
// ("VOID-2026-000001").
QString correctionReference(const QString& prefix, int year, qint64 number);

}  // namespace qpos
