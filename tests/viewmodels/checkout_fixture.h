/*
 * Lets a test put products in stock, open a shift, sell for cash or on credit, and then read back
 * the stock, ledger, audit and sale rows that came of it. A checkout goes through the view model
 * to the recorder. Both share their database and clock with the open bills and corrections, so
 * what one part writes the others can read. The parts hold references and pointers to one another,
 * so the order in which they are built matters.
 */
#pragma once

// A counter terminal over one fresh database: the catalogue, the sale
// recorder with every helper it shares with the application, cashier shifts,
// the settings, customers with credit, open bills, corrections and the POS
// view model wired to all of them, on a fixed clock.

#include <QDateTime>
#include <QString>
#include <memory>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/settings_repository.h"
#include "services/compliance_configuration_service.h"
#include "services/correction_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "support/catalog_fixture.h"
#include "support/sale_services.h"
#include "utils/clock.h"
#include "utils/service_support.h"
#include "viewmodels/pos_viewmodel.h"

namespace qpos::test {

// The compliance configuration with its correction switches under the test's hand.
class SwitchableCompliance : public ComplianceConfigurationService {
public:
    using ComplianceConfigurationService::ComplianceConfigurationService;
    // The configuration is built anew from the three switches on each call, so a test can flip one
    // between two corrections and the next call returns the new value. One PIN switch covers both
    // voids and refunds.
    ComplianceConfiguration getConfiguration() override {
        ComplianceConfiguration c;
        c.features.insert(QStringLiteral("void_control"), voidOn);
        c.features.insert(QStringLiteral("refund_control"), refundOn);
        c.managerOverrides.insert(QStringLiteral("void"), pinForCorrections);
        c.managerOverrides.insert(QStringLiteral("refund"), pinForCorrections);
        return c;
    }
    bool voidOn = true;
    bool refundOn = true;
    bool pinForCorrections = false;
};

// The catalogue base comes first because bases are constructed in this order and SaleServices is
// handed the database it provides.
class CheckoutFixture : public CatalogFixture, public SaleServices {
public:
    // The same id is used for the permissions, the default shift and both checkout helpers, so a
    // sale and its shift belong to one cashier.
    static inline const QString kCashier = QStringLiteral("u-cash");

    CheckoutFixture() : SaleServices(db(), QDateTime(QDate(2025, 1, 6), QTime(9, 0))) {
        // These tables are added before the recorder, the view model, the bills and the
        // corrections are built. The settings and the shifts are members, so they already exist
        // when this body runs.
        db().ensureCustomerLedgerSchema();
        db().ensureOpenBillSchema();
        db().ensureInvoiceSeriesSchema();
        db().ensureCorrectionSchema();
        // The list holds a right for voids but none for refunds; a test that needs another right
        // has to add it to cashier.
        cashier.rights = {QStringLiteral("sales.complete"), QStringLiteral("sales.open_bill"),
                          QStringLiteral("sales.close_bill"), QStringLiteral("compliance.void"),
                          QStringLiteral("sales.apply_discount")};
        cashier.userId = kCashier;
        cashier.userName = QStringLiteral("Carla");
        cashier.role = QStringLiteral("cashier");
        // The shifts are handed over as a function that returns their address. It captures this
        // fixture, so the recorder must not outlive it.
        recorder = std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = db(),
                                                                             .sales = salesTables,
                                                                             .invoiceNumbers = invoiceNumbers,
                                                                             .offline = offline,
                                                                             .deduction = deduction,
                                                                             .ledger = ledger,
                                                                             .audit = trail,
                                                                             .shifts = [this] { return &shifts; },
                                                                             .clock = &clock});
        PosViewModel::Dependencies deps;
        deps.products = repo.get();
        deps.settings = &settings;
        deps.shifts = &shifts;
        deps.recorder = recorder.get();
        // The view model and the open bills both point to this one object, so rights changed by a
        // test reach both.
        deps.permissions = &cashier;
        deps.clock = &clock;
        // The callback is looked up at each submission, so a test can set it after the fixture is
        // built. The check is needed because calling an empty std::function throws.
        deps.submitToLocalHost = [this](const QString& saleId) {
            if (localHostSubmit) localHostSubmit(saleId);
        };
        pos = std::make_unique<PosViewModel>(deps);
        OpenBillRepository::Dependencies billDeps{db(), trail, deduction};
        billDeps.user = &cashier;
        // A bill settled on credit posts to the same ledger, and SaleRecorder::creditSaleOf builds
        // its entry from the sale and the payment.
        billDeps.postCreditSale = [this](const PosTransaction& sale, const Payment& payment) {
            ledger.createCreditSaleEntry(SaleRecorder::creditSaleOf(sale, payment));
        };
        billDeps.clock = &clock;
        bills = std::make_unique<OpenBillRepository>(billDeps);
        // Takes the switchable compliance object, which is how the switches of a test reach the
        // corrections.
        CorrectionService::Dependencies correctionDeps{db(), trail, compliance};
        correctionDeps.clock = &clock;
        corrections = std::make_unique<CorrectionService>(correctionDeps);
    }

    // Each shift starts with 500 in the drawer, which a test has to include when it works out
    // expected cash.
    void openShift(const QString& cashierId = kCashier) {
        shifts.openShift(QStringLiteral("Carla"), cashierId, {}, {}, 500);
    }

    // The id doubles as the product name, so messages that name the product will show the id.
    Product stocked(const QString& id, double price, double stock) {
        return insertProduct(Product{.id = id, .name = id, .sellingPrice = price, .stockQty = stock});
    }
    // Builds the customer without storing it; a test that needs the row has to insert it.
    Customer customer(const QString& id) {
        Customer c;
        c.id = id;
        c.name = "Cust " + id;
        return c;
    }
    static PaymentMethodConfig cash() { return {.name = "Cash", .code = "cash", .type = "Cash"}; }
    static PaymentMethodConfig utang() { return {.name = "Utang / Credit", .code = "utang_credit", .type = "Credit"}; }
    QString checkoutCash(double received) {
        return pos->checkout(kCashier, QStringLiteral("Carla"), {}, QStringLiteral("Cash"), cash(), received, {});
    }
    // The default due date is 30 days after the fixture's clock of 6 January 2025. The amount
    // received is 0, as nothing is paid at the counter.
    QString checkoutCredit(const QString& dueDate = QStringLiteral("2025-02-05")) {
        return pos->checkout(kCashier, QStringLiteral("Carla"), dueDate, QStringLiteral("Utang / Credit"), utang(), 0,
                             {});
    }
    // Gives the first match, or an empty map when there is none, so a missing row does not stop
    // the test by itself.
    QVariantMap row(const QString& table, const QString& where, const QVariantList& args) {
        const auto rows = db().query(table, {}, where, args);
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }
    // A product that does not exist reads as 0, the same as one that is sold out, so the id has to
    // be right.
    double stockOf(const QString& productId) {
        return row(QStringLiteral("products"), QStringLiteral("id = ?"), {productId}).value("stock_qty").toDouble();
    }
    double ledgerBalance(const QString& customerId) { return ledger.currentBalance(customerId); }
    int auditCount(const QString& action) {
        return count(QStringLiteral("audit_logs"), QStringLiteral("action = ?"), {action});
    }
    // The id must be that of a stored sale, because the result of the lookup is dereferenced
    // directly.
    TransactionBundle bundle(const QString& saleId) { return *salesTables.getTransactionBundle(saleId); }

    FakePermissions cashier;
    // Members are built from top to bottom: the secret store before the session that uses it, and
    // the session before the settings.
    InMemorySecretStore secrets;
    SessionService session{secrets};
    SettingsRepository settings{db(), session, trail};
    SwitchableCompliance compliance{db(), trail};
    // The device id and name are fixed, so all shifts opened here belong to one terminal. Time
    // comes from the shared clock, so moving that clock also moves the times of the shifts.
    CashierShiftRepository shifts{CashierShiftRepository::Dependencies{db(),
                                                                       trail,
                                                                       [] { return QStringLiteral("device-1"); },
                                                                       [] { return QStringLiteral("Front Counter"); },
                                                                       {},
                                                                       {},
                                                                       nullptr,
                                                                       newUuidV4,
                                                                       [this] { return clock.nowDateTime(); }}};
    // Declared before the view model, which keeps a plain pointer to it: members are destroyed in
    // reverse order, so the view model goes first.
    std::unique_ptr<SaleRecorder> recorder;
    std::unique_ptr<PosViewModel> pos;
    // What the view model hands to the local host submission (none: nothing).
    std::function<void(const QString&)> localHostSubmit;
    std::unique_ptr<OpenBillRepository> bills;
    std::unique_ptr<CorrectionService> corrections;
};

}  // namespace qpos::test
