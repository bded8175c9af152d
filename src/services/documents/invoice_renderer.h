#pragma once

#include <QByteArray>
#include <QString>

#include "models/invoice_data.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// The sales invoice of one sale: the registered taxpayer's header, the
// terminal and machine numbers, the buyer (when the store shows it), the
// lines, the VAT breakdown, totals and payment. On a roll (57 or 80 mm) one
// page as tall as the content; on A4 a flow over pages whose item table does
// not repeat its header. Stateless.
class InvoiceRenderer {
public:
    doc::Document invoiceDocument(const QString& templateTitle, const InvoiceData& data,
                                  const QString& paperSetting) const;
    QByteArray buildInvoicePdf(const QString& templateTitle, const InvoiceData& data,
                               const QString& paperSetting) const;

private:
    static std::vector<doc::BlockPtr> _thermalInvoice(const QString& title, const InvoiceData& d, bool is80);
    static std::vector<doc::BlockPtr> _a4Invoice(const QString& title, const InvoiceData& d);
    static std::vector<doc::BlockPtr> _businessHeader(const InvoiceData& d, double size, bool a4);
    static doc::BlockPtr _invoiceMeta(const InvoiceData& d);
    static doc::BlockPtr _customerBlock(const InvoiceData& d);
    static bool _hasCustomerInfo(const InvoiceData& d);
    static doc::BlockPtr _itemsTable(const InvoiceData& d);
    static doc::BlockPtr _cell(const QString& text, bool bold = false);
    static doc::BlockPtr _vatBreakdown(const InvoiceData& d);
    static doc::BlockPtr _totals(const InvoiceData& d);
    static doc::BlockPtr _paymentBlock(const InvoiceData& d);
    static doc::BlockPtr _row(const QString& label, const QString& value, bool bold = false);
    static doc::BlockPtr _line(const QString& label, const QString& value, double size, bool bold = false);
    static doc::BlockPtr _center(const QString& text, double size, bool bold = false);
    static doc::BlockPtr _divider();
};

}  // namespace qpos
