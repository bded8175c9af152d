#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/invoice_data.h"
#include "models/reprint_control_settings.h"
#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "models/user.h"
#include "services/reprint_flow.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

struct BirProfile;
class Clock;
class PrintService;
class ReprintRepository;

// The registered-taxpayer lines a sales invoice prints, from the BIR profile.
InvoiceTaxpayerHeader taxpayerHeaderOf(const BirProfile& profile);

// The documents of a stored sale that can be printed.
enum class SaleDocumentKind { receipt, invoice, kitchenTicket };

// The one print path of a sale's documents, whoever asks (the automatic
// print after a sale, the payment screen, the receipt preview, the sales
// history). The sale itself decides what a print is, never the caller: the
// receipt and the sales invoice each have their own first-print stamp, so
// the first print of each is its original (the first invoice after the
// receipt too) and stamps it; every later print of it is a reprint, which is
// authorised through ReprintControlService before the print dialog opens
// and recorded only after the document was printed. A cancelled print
// records nothing. Kitchen tickets print without reprint control. With
// nobody signed in nothing prints.
//
// The outcome reaches `done`: at once, or once the user answered a reprint's
// authorisation (nothing waits meanwhile). E.g. after a sale is stored:
//     printer.printSaleReceipt(saleId, [host](const PrintOutcome& out) {
//         if (!out.printed() && !out.message.isEmpty()) AppMessenger::show(host, out.message);
//     });
class SaleDocumentPrinter {
public:
    static constexpr const char* kSignInRequired = "Sign in to print.";
    static constexpr const char* kSaleNotFound = "This sale could not be found.";
    static constexpr const char* kNotConfigured = "Printer is not configured. Please set up printer in Settings.";
    static constexpr const char* kInvoicePreviewDisabled = "Invoice print preview is disabled in Settings.";
    static constexpr const char* kReceiptFailed = "Unable to print receipt. Please check your printer and try again.";
    static constexpr const char* kInvoiceFailed = "Unable to preview sales invoice. Please check printer settings.";

    struct Dependencies {
        ReprintControlService& reprints;
        ReprintRepository& stamps;
        PrintService& printer;
        std::function<std::optional<TransactionBundle>(const QString& saleId)> loadSale{};
        std::function<std::optional<User>()> currentUser{};
        std::function<std::optional<StoreSettings>()> settings{};
        // The sales invoice of the sale for the type "normal" or "reprint".
        std::function<doc::Document(const TransactionBundle&, const QString& invoiceType, const StoreSettings&)>
            invoiceDocument{};
        ReprintAuthorizer* authorizer = nullptr;  // none: every reprint is cancelled
        // Called after a print was stamped or recorded (the refresh signal).
        std::function<void()> recorded{};
        const Clock* clock = nullptr;  // default: Clock::system()
    };

    explicit SaleDocumentPrinter(Dependencies deps);

    void setAuthorizer(ReprintAuthorizer* authorizer) { deps_.authorizer = authorizer; }

    using Done = std::function<void(const PrintOutcome&)>;
    void printSaleReceipt(const QString& saleId, Done done) { print(saleId, SaleDocumentKind::receipt, std::move(done)); }
    void printSaleInvoice(const QString& saleId, Done done) { print(saleId, SaleDocumentKind::invoice, std::move(done)); }
    void printKitchenTicket(const QString& saleId, Done done) {
        print(saleId, SaleDocumentKind::kitchenTicket, std::move(done));
    }
    // `via` (default: the print service given) is where the document goes;
    // an export into a PDF file is a print like any other. It is kept alive
    // until the outcome is known.
    void print(const QString& saleId, SaleDocumentKind kind, Done done, std::shared_ptr<PrintService> via = nullptr);

    // Whether the next print of the sale's receipt (or invoice) is a
    // reprint: that document was printed before.
    bool nextPrintIsReprint(const QString& saleId, SaleDocumentKind kind = SaleDocumentKind::receipt);

    static QString jobName(SaleDocumentKind kind, const QString& invoiceNumber);
    static QString documentType(SaleDocumentKind kind);  // "receipt", "invoice", "kitchen_ticket"

private:
    doc::Document build(SaleDocumentKind kind, const TransactionBundle& sale, const StoreSettings& settings,
                        bool reprint) const;
    QString now() const;

    Dependencies deps_;
};

}  // namespace qpos
