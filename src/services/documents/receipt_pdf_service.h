#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

class Clock;

// Customer receipts (roll or A4), kitchen order tickets, temporary bills and
// the printer test page of a stored sale. Stateless: every call builds a new
// document. The *Document functions give the layout for a printer or an
// image; the build*Pdf functions give finished PDF bytes.
//
// A created_at that is not an ISO-8601 date-time fails the receipt and the
// kitchen ticket with the format error "Invalid date format: <text>".
class ReceiptPdfService {
public:
    doc::Document receiptDocument(const TransactionBundle& bundle, const StoreSettings& settings,
                                  bool reprint = false) const;
    QByteArray buildReceiptPdf(const TransactionBundle& bundle, const StoreSettings& settings,
                               bool reprint = false) const;

    doc::Document kotDocument(const TransactionBundle& bundle, const StoreSettings& settings) const;
    QByteArray buildKotPdf(const TransactionBundle& bundle, const StoreSettings& settings) const;

    // The labels are ready-made texts of the caller ("Table 4", "Preparing").
    doc::Document temporaryBillDocument(const TransactionBundle& bundle, const QString& kitchenStatusLabel,
                                        const StoreSettings& settings, const QString& tableLabel) const;
    QByteArray buildTemporaryBillPdf(const TransactionBundle& bundle, const QString& kitchenStatusLabel,
                                     const StoreSettings& settings, const QString& tableLabel) const;

    // `clock` (default the system clock) gives the printed date.
    doc::Document windowsTestDocument(const StoreSettings& settings, const Clock* clock = nullptr) const;
    QByteArray buildWindowsTestPdf(const StoreSettings& settings, const Clock* clock = nullptr) const;

    // The printer_paper_size text, trimmed and lower-cased, is "a4", "bondpaper" or "bond".
    static bool isA4Paper(const QString& paperSetting);
    // The page size for a paper setting: A4, or a roll width with height 0
    // (a page as tall as its content): "80mm" 226.77, "50mm" 141.73, else 164.41.
    static QSizeF _paperFormat(const QString& paperSetting);
    // "compact", "standard", "detailed" or "premium" (unknown: "standard").
    static QString _thermalTemplate(const QString& templateSetting);
    // "a4_service", "a4_sales", "a4_computer" or "a4_detailed" (unknown: "a4_sales").
    static QString _a4Template(const QString& templateSetting);
    static double _storeDetailsFontSize(const StoreSettings& settings, bool thermal = false);
    static QSizeF _thermalLogoBounds(bool is80mm, const QString& logoSize);
    static QSizeF _a4LogoBounds(const QString& logoSize);
    static QString _orderTypeLabel(const QString& orderType);
    // The part of the invoice number after its last "-" (the whole number without one).
    static QString orderNumber(const QString& invoiceNumber);
    static std::optional<QImage> _loadReceiptLogo(const StoreSettings& settings);

    // Payment classification shared by the roll and A4 receipts.
    static bool isCashSale(const PosTransaction& sale);
    static bool isCreditSale(const PosTransaction& sale);
    static QString paymentStatusText(const PosTransaction& sale);

    // Building blocks shared by the receipt documents.
    static doc::BlockPtr _line(const QString& label, const QString& value, bool bold = false, double size = 9);
    static doc::BlockPtr _center(const QString& text, bool bold = false, double size = 9);
    // A label-value line whose value is a number that must not break inside
    // (invoice, order, reference): it moves under the label, or shrinks.
    static doc::BlockPtr _numberLine(const QString& label, const QString& value, bool bold = false, double size = 9);
    static doc::BlockPtr _divider(const QString& ch = QStringLiteral("-"));
    static doc::BlockPtr _receiptItem(const TransactionItem& item, bool compact, bool detailed);

private:
    static std::vector<doc::BlockPtr> _receipt(const TransactionBundle& bundle, const StoreSettings& settings,
                                               const std::optional<QImage>& logo, bool reprint);
    static std::vector<doc::BlockPtr> _a4Receipt(const StoreSettings& settings, const TransactionBundle& bundle,
                                                 const std::optional<QImage>& logo, bool reprint);
    static std::vector<doc::BlockPtr> _kot(const TransactionBundle& bundle, const StoreSettings& settings);
    static doc::BlockPtr _a4InfoBlock(const QString& title, const QList<QPair<QString, QString>>& pairs);
    static doc::BlockPtr _a4TotalLine(const QString& label, const QString& value, bool bold = false);
    static doc::BlockPtr _signatureLine(const QString& caption);
    static doc::BlockPtr _logo(const QImage& image, const QString& paperSetting, const QString& logoSize);
    static doc::Document singlePage(const StoreSettings& settings, std::vector<doc::BlockPtr> blocks);
};

}  // namespace qpos
