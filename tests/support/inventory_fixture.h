#pragma once

#include <QDate>
#include <QString>
#include <memory>

#include "platform/in_memory_secret_store.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/settings_repository.h"
#include "services/app_refresh_controller.h"
#include "services/local_host_control.h"
#include "services/session_service.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos::test {

// The inventory side of a shop over a fresh database: the catalogue, the
// inventory and expiry repositories and the view models of the inventory
// and expiry screens, wired to one refresh signal and a fixed clock
// (Monday 2025-01-06 08:00). The user may adjust stock and delete products.
class InventoryFixture : public CatalogFixture {
public:
    InventoryFixture();

    // A product row with the given stock fields (tracked unless told).
    Product addProduct(const QString& id, const QString& name, double stock, double lowLevel,
                       const QString& category = QStringLiteral("Groceries"), double cost = 10, bool tracked = true);
    // A stock_movements row written straight into the table.
    void addMovement(const QString& productId, const QString& type, double quantity, const QString& createdAt,
                     const QString& note = QStringLiteral("count"));
    void addIngredient(const QString& id, const QString& name, double stock, double lowLevel, bool active = true);
    // An expiry batch through the repository's own intake; days from today.
    ProductExpiryBatch addBatch(const Product& product, int expiresInDays, double quantity,
                                const QString& receipt = QStringLiteral("SR-2025-000001"),
                                const QString& supplier = QStringLiteral("Metro Supply"));
    // A small shop: 25 products over four categories (low, out and untracked
    // ones among them), 4 coffee ingredients, a day of movements and a few
    // expiry batches.
    void seedShop();
    double stockOf(const QString& productId);
    QString isoAt(int daysFromToday, int hour = 9) const;

    FakeClock clock;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    SettingsRepository settingsRepository;
    NoLocalHostControl localHost;
    SettingsViewModel settings;
    AppRefreshController refresh;
    InventoryRepository inventoryRepo;
    ExpiryRepository expiryRepo;
    ProductViewModel products;
    bool approvalNeeded = false;
    QString acceptedPin = QStringLiteral("4321");
    QStringList approvals;
    InventoryViewModel inventory;
    ExpiryViewModel expiry;
};

}  // namespace qpos::test
