#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "services/sale_document_printer.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

namespace receipt_preview_rules {

// "Compact", "Detailed", "Premium", "A4 Service Invoice", "A4 Computer Shop",
// "A4 Detailed Invoice", "A4 Sales Receipt"; any other template "Standard".
QString templateLabel(const QString& receiptTemplate);
// The paper setting, trimmed and lower-cased, is "a4".
bool isA4(const std::optional<StoreSettings>& settings);
// "A4 / Bondpaper Preview" on A4, else the template label + " Template".
QString chipText(const std::optional<StoreSettings>& settings);
// Kitchen features on and the kitchen output is not only the kitchen display.
bool offersKitchenTicket(const std::optional<StoreSettings>& settings);
// At tablet widths the actions are buttons under the receipt, elsewhere icons in the top bar.
bool actionsUnderReceipt(int width);
// The sale id of the route argument: a text, or the "transactionId" of a map.
// Nothing for anything else. Other keys (such as "reprint") are not read: the
// sale itself decides whether a print is a reprint.
std::optional<QString> saleIdFromArgument(const QVariant& argument);

// What the screen says beside the rendered receipt that the receipt itself
// cannot show. The logo notice is empty when the settings ask for no logo
// (a blank path, or a roll receipt in the compact template, which never
// draws one) or the logo is drawn; else "Receipt preview logo skipped; file
// missing: <path>" or "Receipt preview logo skipped: <why>".
QString logoNotice(const StoreSettings& settings);
// The partner markup with its rate, "PHP 12.00 (10%)", while the sale's
// markup is above 0 (the receipt prints the amount only); else empty.
QString partnerMarkupText(const PosTransaction& sale);

}  // namespace receipt_preview_rules

// The receipt preview of one stored sale: the receipt as it will print
// (marked as a reprint when the sale was printed before) and the prints of
// the receipt, the sales invoice and the kitchen ticket, all through the one
// print path.
class ReceiptPreviewViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<std::optional<TransactionBundle>(const QString& saleId)> loadSale;
        std::function<std::optional<StoreSettings>()> settings;
        SaleDocumentPrinter* printer = nullptr;
    };
    explicit ReceiptPreviewViewModel(Dependencies deps, QObject* parent = nullptr);

    // Loads the sale; an unknown id leaves no sale (asked once per open).
    void open(const QString& saleId);
    const QString& saleId() const { return saleId_; }
    const std::optional<TransactionBundle>& sale() const { return sale_; }
    std::optional<StoreSettings> settings() const;
    bool nextPrintIsReprint() const;

    // The receipt's pages as images (the store's paper and template; the
    // default settings when none are loaded); empty without a sale.
    QList<QImage> previewPages(double dpi = 144) const;
    // The source of those pages: the receipt document that also prints.
    std::optional<doc::Document> previewDocument() const;
    // The rules' notes for the shown sale and settings; empty without a sale.
    QString logoNotice() const;
    QString partnerMarkupText() const;

    // Each outcome reaches `done` (at once, or once a reprint was answered),
    // while this object still exists.
    using Done = std::function<void(const PrintOutcome&)>;
    void printReceipt(Done done) { print(SaleDocumentKind::receipt, std::move(done)); }
    void printInvoice(Done done) { print(SaleDocumentKind::invoice, std::move(done)); }
    void printKitchenTicket(Done done) { print(SaleDocumentKind::kitchenTicket, std::move(done)); }
    // The receipt as a PDF file at `path`, through the same print path (the
    // first copy of the sale is the original, any later one a reprint).
    void exportReceipt(const QString& path, Done done);
    // "receipt_<invoice number>.pdf".
    QString exportFileName() const;

signals:
    void changed();

private:
    void print(SaleDocumentKind kind, Done done, std::shared_ptr<PrintService> via = nullptr);

    Dependencies deps_;
    QString saleId_;
    std::optional<TransactionBundle> sale_;
};

}  // namespace qpos
