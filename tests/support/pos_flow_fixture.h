#pragma once

// The POS dialogs, the sale completion and the keys over the real sale
// services of one database: a cashier with a chosen set of rights, products
// in the catalogue, settings with keyboard shortcuts on, a shown host widget
// standing in for the POS screen, and recorders for messages, routes and
// receipt prints.

#include <QLineEdit>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "app/app_services.h"
#include "models/product.h"
#include "models/user.h"
#include "presentation/screens/pos/pos_shortcuts.h"
#include "presentation/screens/pos/sale_completion_flow.h"
#include "presentation/screens/pos/sale_receipt_printer.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"

namespace qpos::test {

// Records the prints asked for; answers with `outcome`.
class RecordingReceiptPrinter : public SaleReceiptPrinter {
public:
    void printSaleReceipt(const QString& saleId, Done done) override;
    QStringList printed;
    Outcome outcome = Outcome::printed;
    std::function<void()> onPrint;  // runs when a print is asked for
};

struct PosFlowFixture {
    PosFlowFixture();
    ~PosFlowFixture();

    // Rights the cashier does not hold.
    void refuse(const QStringList& keys);
    void openShift();
    // Another device holds the store's one terminal and this device has
    // none, so numbering refuses it; an active owner signs with `ownerPin`.
    void unregisterThisDevice(const QString& ownerPin);
    void changeSettings(const std::function<void(StoreSettings&)>& change);
    int count(const QString& table, const QString& where = {}, const QVariantList& args = {});
    // Installs the keys on the host (once) and gives them.
    PosShortcuts& keys();
    // The modal panel of that name open now, or null.
    QWidget* panel(const QString& objectName) const;
    bool messaged(const QString& text) const { return messages.contains(text); }

    CatalogFixture catalog;
    FakeClock clock;
    std::unique_ptr<AppServices> services;
    FakePermissions rights;
    User cashier;
    std::unique_ptr<PosViewModel> pos;
    std::unique_ptr<CashierShiftViewModel> shifts;
    RecordingReceiptPrinter printer;
    QStringList messages;
    QList<QPair<QString, QVariant>> routes;
    std::unique_ptr<QWidget> host;
    QLineEdit* search = nullptr;
    std::unique_ptr<SaleCompletionFlow> flow;
    PosShortcuts* shortcuts = nullptr;
    Product coke, latte, noStock;
};

}  // namespace qpos::test
