/*
 * Maps free text from settings and sales to an invoice's paper, width and title. No input is
 * rejected: unknown text ends at the narrow roll or the ordinary title.
 */
#include "services/documents/invoice_template_manager.h"

#include "services/documents/document_support.h"

namespace qpos {

InvoicePaperSize InvoiceTemplateManager::paperSizeFromPrinterSetting(const QString& setting) {
    const QString s = setting.trimmed().toLower();
    // The order decides when both match: "A4 80gsm" is A4 paper, not an 80 mm roll.
    if (s.contains(QLatin1String("a4"))) return InvoicePaperSize::a4;
    if (s.contains(QLatin1String("80"))) return InvoicePaperSize::thermal80;
    return InvoicePaperSize::thermal58;
}

QString InvoiceTemplateManager::titleForType(const QString& type, const QString& templateTitle) {
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("reprint")) return QStringLiteral("REPRINT COPY");
    if (t == QLatin1String("void") || t == QLatin1String("voided")) return QStringLiteral("VOIDED");
    if (t == QLatin1String("refund") || t == QLatin1String("refunded")) return QStringLiteral("REFUNDED");
    const QString title = templateTitle.trimmed();
    return title.isEmpty() ? QStringLiteral("SALES INVOICE") : title;
}

double InvoiceTemplateManager::pageWidth(InvoicePaperSize paper) {
    switch (paper) {
    case InvoicePaperSize::a4: return documents::kA4Width;
    case InvoicePaperSize::thermal80: return documents::kRoll80;
    // Leaves the switch for the return below, which also covers values outside the enum. The width
    // is that of 57 mm paper.
    case InvoicePaperSize::thermal58: break;
    }
    return documents::kRoll57;
}

}  // namespace qpos
