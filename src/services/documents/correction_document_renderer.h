#pragma once

#include <QByteArray>
#include <QVariantMap>

#include "models/transaction_bundle.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// The printable document of a void or a refund of a completed sale, on
// 80 mm roll pages 360 mm high; a long document continues on further pages
// of the same size. The records are read by their stored column names
// (void_reference, invoice_number, reason, approved_by, cashier_name,
// terminal_id, voided_at; refund_reference, refund_amount, refund_method,
// refunded_at, ...). Stateless.
class CorrectionDocumentRenderer {
public:
    doc::Document voidDocument(const QVariantMap& voidRecord, const TransactionBundle& sale) const;
    doc::Document refundDocument(const QVariantMap& refundRecord, const TransactionBundle& sale) const;
    QByteArray renderVoid(const QVariantMap& voidRecord, const TransactionBundle& sale) const;
    QByteArray renderRefund(const QVariantMap& refundRecord, const TransactionBundle& sale) const;

    // The record's time parsed as ISO-8601 in local time, written by
    // AppFormatters::dateTime; the stored text unchanged when it does not parse.
    static QString displayTime(const QString& stored);

private:
    struct Values {
        QString status, title, referenceLabel, reference, invoiceNumber, time, terminal, cashier, approver;
        QString amountLabel;
        double amount = 0;
        QList<QPair<QString, QString>> extraRows;
        QString reason;
    };
    static doc::Document _render(const Values& v);
    static doc::BlockPtr _section(const QString& heading);
    static doc::BlockPtr _center(const QString& text, double size = 12, bool bold = false);
};

}  // namespace qpos
