#pragma once

// A fresh database with users, a stored sale and the reprint control service
// built over them, its compliance switches and permissions under the test's
// control.

#include <QSet>
#include <QString>
#include <memory>

#include "repositories/reprint_repository.h"
#include "services/compliance_configuration_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/reprint_control_service.h"
#include "services/sale_document_printer.h"
#include "support/auth_fixture.h"
#include "support/fake_printing.h"
#include "utils/clock.h"

namespace qpos::test {

// The compliance configuration a test sets directly.
class SettableCompliance : public ComplianceConfigurationService {
public:
    using ComplianceConfigurationService::ComplianceConfigurationService;
    ComplianceConfiguration getConfiguration() override { return configuration; }
    ComplianceConfiguration configuration;
};

struct ReprintFixture {
    ReprintFixture();

    AuthFixture auth;
    AppDatabase& db;
    SettableCompliance compliance;
    FakeClock clock;
    FailedAttemptThrottle throttle;
    // Permission keys the requester is refused (everything else is granted).
    QSet<QString> refusedKeys;
    std::unique_ptr<ReprintControlService> service;

    User cashier;  // the requester
    User manager;  // PIN "4321"
    User owner;    // PIN "9999"

    // Stores a completed sale; answers its id.
    QString addSale(const QString& id, const QString& invoiceNumber);
    // Writes the policy straight into its row.
    void setPolicy(const ReprintControlSettings& settings);
    ReprintRequest request(const QString& type, const QString& reference,
                           const QString& reason = QStringLiteral("Customer Lost Copy"));
    QVariantMap saleRow(const QString& id);
    int rows(const QString& table, const QString& where = {}, const QVariantList& args = {});
};

// Answers the reprint prompt as told and keeps what it was shown.
class FakeAuthorizer : public ReprintAuthorizer {
public:
    void askForReprint(const ReprintPrompt& prompt, Answered answered) override {
        prompts << prompt;
        answered(answer);
    }
    std::optional<ReprintAuthorizationInput> answer =
        ReprintAuthorizationInput{QStringLiteral("Printer Error"), {}, {}};
    QList<ReprintPrompt> prompts;
};

// The one print path over the fixture's sale "s1" (invoice "SI-1"), a fake
// print service and a fake authoriser; the signed-in user is the cashier.
struct SalePrintFixture : ReprintFixture {
    SalePrintFixture();

    FakePrintService printService;
    FakeAuthorizer authorizer;
    ReprintRepository stamps{db};
    std::optional<User> signedIn;
    std::optional<StoreSettings> settings = StoreSettings{};
    QStringList invoiceTypes;  // the invoice types the print path built
    bool failBuild = false;    // the invoice renderer throws
    std::unique_ptr<SaleDocumentPrinter> printer;

    std::unique_ptr<SaleDocumentPrinter> makePrinter(PrintService& out);
    std::optional<TransactionBundle> loadSale(const QString& id);
    QString stamped() { return saleRow(QStringLiteral("s1")).value(QStringLiteral("original_printed_at")).toString(); }
};

// The outcome of a print whose answer comes at once (FakeAuthorizer answers
// at once); a failed outcome naming the fault when none came.
inline PrintOutcome printNow(SaleDocumentPrinter& printer, const QString& saleId, SaleDocumentKind kind) {
    std::optional<PrintOutcome> out;
    printer.print(saleId, kind, [&out](const PrintOutcome& o) { out = o; });
    return out.value_or(PrintOutcome::make(PrintOutcome::Status::failed, QStringLiteral("no outcome arrived")));
}

// The message of the AppError fn throws; empty when it throws nothing.
QString refusalOf(const std::function<void()>& fn);

}  // namespace qpos::test
