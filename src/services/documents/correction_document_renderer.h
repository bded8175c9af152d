#pragma once

#include <QByteArray>
#include <QVariantMap>

#include "models/transaction_bundle.h"
#include "services/documents/invoice_template_manager.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// The printable document of a void or a refund of a completed sale, on roll
// pages of the paper it is made for (the printer setting's width; 80 mm by
// default) 360 mm high, or A4 pages; a long document continues on further
// pages of the same size. The records are read by their stored column names
// (void_reference, invoice_number, reason, approved_by, cashier_name,
// terminal_code or terminal_id, voided_at; refund_reference, refund_amount,
// refund_method, refunded_at, ...). Stateless apart from the paper.
class CorrectionDocumentRenderer {
public:
    explicit CorrectionDocumentRenderer(InvoicePaperSize paper = InvoicePaperSize::thermal80) : paper_(paper) {}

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
    doc::Document _render(const Values& v) const;
    InvoicePaperSize paper_;
    static doc::BlockPtr _section(const QString& heading);
    static doc::BlockPtr _center(const QString& text, double size = 12, bool bold = false);
};

}  // namespace qpos
