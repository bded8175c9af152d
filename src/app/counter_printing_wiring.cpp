/*
 * Wires the printing of sale documents: loading the sale, building the invoice from the settings
 * and the taxpayer profile, approving reprints and reporting how the print went. The services are
 * made on first use and pull each other in, from saleReceiptPrinter through saleDocuments to
 * reprintControl; the print service and the sale repository must be set up beforehand. The
 * signed-in user, the settings and the rights are asked for at each call, as they can change while
 * the application runs.
 */
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <utility>
#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "platform/print_service.h"
#include "presentation/screens/pos/sale_receipt_printer.h"
#include "repositories/reprint_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/bir_profile_service.h"
#include "services/compliance_configuration_service.h"
#include "services/documents/invoice_renderer.h"
#include "services/documents/invoice_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/reprint_control_service.h"
#include "services/reprint_flow.h"
#include "services/role_permission_service.h"
#include "services/sale_document_printer.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

namespace {
// The counter's receipt through the one print path of a sale: its first print
// is stamped and every later one goes through reprint control.
class ControlledSaleReceiptPrinter : public SaleReceiptPrinter {
public:
    explicit ControlledSaleReceiptPrinter(SaleDocumentPrinter& documents) : documents_(documents) {}
    void printSaleReceipt(const QString& saleId, Done done) override {
        auto once = std::make_shared<Done>(std::move(done));
        // The callback can be reached twice, when the print has reported back and something after
        // it still throws into the catch below. The exchange empties the shared callback before
        // running it, so a second call finds nothing to run; an empty callback passed in is
        // skipped the same way.
        const auto finish = [once](Outcome outcome) {
            if (*once) std::exchange(*once, Done())(outcome);
        };
        try {
            documents_.printSaleReceipt(saleId, [finish](const PrintOutcome& printed) {
                Outcome outcome = Outcome::failed;
                switch (printed.status) {
                case PrintOutcome::Status::printed:
                case PrintOutcome::Status::cancelled: outcome = Outcome::printed; break;  // the user chose not to print
                // The two messages compared here give notReady, and a refusal with any other text
                // gives failed. The text is all that tells them apart, so it has to equal these
                // constants exactly.
                case PrintOutcome::Status::refused:
                    outcome = printed.message == QLatin1String(SaleDocumentPrinter::kNotConfigured) ||
                                      printed.message == QLatin1String(SaleDocumentPrinter::kSaleNotFound)
                                  ? Outcome::notReady
                                  : Outcome::failed;
                    break;
                case PrintOutcome::Status::failed: outcome = Outcome::failed; break;
                }
                if (outcome != Outcome::printed)
                    qCWarning(lcSales).noquote() << "Receipt not printed:" << printed.message;
                finish(outcome);
            });
        } catch (const std::exception& e) {
            // A throw before the callback ran is turned into failed, so the caller still gets an
            // answer.
            qCWarning(lcSales).noquote() << "Receipt not printed:" << errorText(e);
            finish(Outcome::failed);
        }
    }

private:
    SaleDocumentPrinter& documents_;
};

}  // namespace

SaleReceiptPrinter& CounterPart::saleReceiptPrinter() {
    if (!saleReceiptPrinter_)
        saleReceiptPrinter_ = std::make_unique<ControlledSaleReceiptPrinter>(saleDocuments());
    return *saleReceiptPrinter_;
}

ReprintControlService& CounterPart::reprintControl() {
    if (!reprintControl_) {
        ReprintControlService::Dependencies deps{database_, core_.audit(), compliance_.configuration()};
        // The role service is asked at each check, so no right is fixed at the time this service
        // is made.
        deps.userCan = [this](const QString& userId, const QString& key) {
            return accounts_.rolePermissions().userCan(userId, key);
        };
        deps.users = &accounts_.users();
        deps.throttle = &core_.throttle();
        reprintControl_ = std::make_unique<ReprintControlService>(deps);
    }
    return *reprintControl_;
}

void CounterPart::setReprintAuthorizer(std::unique_ptr<ReprintAuthorizer> authorizer) {
    // Works in either order: without a document printer yet, saleDocuments picks the pointer up
    // when it makes one; an existing printer is told here. The reading gate needs no call, as it
    // fetches the pointer for each request.
    reprintAuthorizer_ = std::move(authorizer);
    if (saleDocuments_) saleDocuments_->setAuthorizer(reprintAuthorizer_.get());
}

SaleDocumentPrinter& CounterPart::saleDocuments() {
    if (!saleDocuments_) {
        reprints = std::make_unique<ReprintRepository>(database_);
        SaleDocumentPrinter::Dependencies deps{reprintControl(), *reprints, *printService_};
        deps.loadSale = [this](const QString& id) { return transactions_->getTransactionBundle(id); };
        deps.currentUser = [this] { return accounts_.auth().currentUser(); };
        deps.settings = [this] { return core_.settings().settings(); };
        // The renderer and the invoice service live for one call, and the profile is asked for in
        // it. Title, data and paper size all come from the same s, so one document can't mix two
        // states of the settings.
        deps.invoiceDocument = [this](const TransactionBundle& sale, const QString& type, const StoreSettings& s) {
            const InvoiceRenderer renderer;
            const InvoiceService invoices(database_, renderer);
            const InvoiceData data =
                invoices.invoiceData(sale, type, s, taxpayerHeaderOf(compliance_.birProfiles().getProfile()));
            return renderer.invoiceDocument(s.invoiceTitle, data, s.printerPaperSize);
        };
        deps.authorizer = reprintAuthorizer_.get();
        deps.recorded = [this] { core_.refresh().bump(); };
        saleDocuments_ = std::make_unique<SaleDocumentPrinter>(deps);
    }
    return *saleDocuments_;
}

}  // namespace qpos
