#pragma once

#include <QString>

namespace qpos {

// The papers of invoices and readings, in this order.
enum class InvoicePaperSize { thermal58, thermal80, a4 };

// The paper and title rules of sales invoices (and of the reading documents).
class InvoiceTemplateManager {
public:
    // Trimmed and lower-cased: containing "a4" gives a4, else containing "80"
    // gives thermal80, else thermal58 ("Bond", "50mm" and blank included).
    static InvoicePaperSize paperSizeFromPrinterSetting(const QString& setting);
    // "reprint" -> "REPRINT COPY", "void"/"voided" -> "VOIDED",
    // "refund"/"refunded" -> "REFUNDED" (trimmed, any case); otherwise the
    // trimmed template title, or "SALES INVOICE" when that is blank.
    static QString titleForType(const QString& type, const QString& templateTitle);
    // Page width in points: 161.57 (57 mm), 226.77 (80 mm) or 595.28 (A4).
    static double pageWidth(InvoicePaperSize paper);
};

}  // namespace qpos
