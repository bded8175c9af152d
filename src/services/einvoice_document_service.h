#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "models/invoice_data.h"

namespace qpos {

class AppDatabase;
class BirProfileService;
class TransactionRepository;

enum class EInvoiceExportFormat { json = 0, csv = 1, xml = 2 };

QString eInvoiceFormatLabel(EInvoiceExportFormat format);      // "JSON", "CSV", "XML"
QString eInvoiceFormatExtension(EInvoiceExportFormat format);  // "json", "csv", "xml"

// The bytes of one export file and the file's name; the caller owns them.
struct EInvoiceExportPackage {
    QByteArray bytes;
    QString fileName;
};

// Ordered members of one document section: texts are QString, figures double.
using EInvoiceFields = QList<QPair<QString, QVariant>>;

// The standardized e-invoice document, members in their written order.
struct EInvoiceDocument {
    static constexpr const char* kSchema = "quorvel_e_invoice_ready_v1";

    QString exportHash;
    EInvoiceFields seller;
    EInvoiceFields buyer;
    EInvoiceFields invoice;
    EInvoiceFields tax;
    QList<EInvoiceFields> items;
    EInvoiceFields payment;
    EInvoiceFields terminal;
    EInvoiceFields branch;

    static EInvoiceDocument fromInvoiceData(const InvoiceData& data);
    QVariant field(const EInvoiceFields& section, const QString& key) const;

    // JSON: every member in order, two-space indent, no final line break.
    QString toJson() const;
    // CSV: the fixed header and one line per item, every cell quoted, no final line break.
    QString toCsv() const;
    // XML: one element per line, every line ended by a line feed.
    QString toXml() const;
    QString render(EInvoiceExportFormat format) const;
};

namespace einvoice {

inline constexpr const char* kCsvHeader =
    "invoice_number,invoice_date,customer_name,item,quantity,unit_price,line_total,tax_total,discount_total,"
    "grand_total,payment_method,payment_reference,seller_tin";
inline constexpr const char* kExportFolder = "e_invoice_exports";

// SHA-256 (lowercase hex) of the invoice number, "|" and the grand total as
// shortest decimal text ("199.0"). It identifies the invoice; it signs nothing.
QString exportHash(const QString& invoiceNumber, double grandTotal);
// A number or text as the renderings write it: numbers shortest, whole ones with ".0".
QString valueText(const QVariant& value);
QString csvCell(const QVariant& value);
QString xmlEscape(const QString& text);
// "e_invoice_" + the invoice number reduced to [A-Za-z0-9_-] + "." + extension.
QString exportFileName(const QString& invoiceNumber, EInvoiceExportFormat format);
// The file's path inside `folder`; throws AppError when the name would leave it.
QString pathInsideFolder(const QString& folder, const QString& fileName);

}  // namespace einvoice

// Gathers one stored sale into InvoiceData: the bundle, the store settings,
// the BIR profile (the default one is stored when none exists) and the
// sale's stored tax breakdown.
class EInvoiceDocumentService {
public:
    static constexpr const char* kTransactionNotFound = "Transaction not found.";

    EInvoiceDocumentService(AppDatabase& db, TransactionRepository& transactions, BirProfileService& profiles);

    // Throws AppError "Transaction not found." for an unknown sale id, and
    // "Cannot export sale SI-1: its stored \"grand_total\" is not a finite
    // number." (or the line's or tax breakdown's amount) for a stored row
    // holding an amount that is not finite, before anything is written.
    InvoiceData invoiceData(const QString& saleId);
    EInvoiceDocument document(const QString& saleId) { return EInvoiceDocument::fromInvoiceData(invoiceData(saleId)); }

private:
    AppDatabase& db_;
    TransactionRepository& transactions_;
    BirProfileService& profiles_;
};

}  // namespace qpos
