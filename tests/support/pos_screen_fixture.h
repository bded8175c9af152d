#pragma once

// The cashier screen over a real catalogue (a fresh database), the product
// and POS view models, the shell fixture's settings, access, shift and sync
// sources, and recording flows and routes.

#include <QList>
#include <QSize>
#include <QStringList>
#include <memory>

#include "models/customer.h"
#include "models/promo_rule.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/pos/pos_screen_flows.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

namespace qpos::test {

// Records what the screen asks of the dialogs behind it.
class RecordingPosFlows : public PosScreenFlows {
public:
    void chooseVariant(QWidget*, const Product& product) override { variantsAsked << product.id; }
    void checkout(QWidget*, bool viaKeyboard) override { checkouts << viaKeyboard; }
    void payLater(QWidget*) override { ++payLaters; }
    QStringList variantsAsked;
    QList<bool> checkouts;
    int payLaters = 0;
};

struct PosScreenFixture {
    PosScreenFixture();
    ~PosScreenFixture();

    // Stores the products and reloads both view models.
    void setProducts(const QList<Product>& products);
    // A VAT-registered store (12 %, prices inclusive) with the given changes.
    void changeSettings(const std::function<void(StoreSettings&)>& change);
    // Signs in as a cashier with these modules.
    void signIn(const QStringList& modules, const QString& role = QStringLiteral("cashier"));
    // Builds the screen as the only window at the size and shows it.
    PosScreen* open(QSize size, bool embedded = false);
    void resize(QSize size);

    ShellFixture shell;
    CatalogFixture catalog;
    std::unique_ptr<ProductViewModel> products;
    std::unique_ptr<PosViewModel> pos;
    RecordingPosFlows flows;
    QList<PromoRule> promos;
    int promoReads = 0;
    QList<Customer> customers;
    int customerReads = 0;
    QStringList routes;
    // The screen's host sync (its settings are the shell's) and its messages.
    PosHostSync::Dependencies hostSync;
    QStringList messages;
    std::unique_ptr<PosScreen> screen;
};

// A simple tracked product.
Product sampleProduct(const QString& id, const QString& name, double price, double stock,
                      const QString& category = QStringLiteral("Drinks"));

}  // namespace qpos::test
