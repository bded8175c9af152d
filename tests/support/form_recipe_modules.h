#pragma once

// The coffee and laundry modules over a database, as the product form's
// recipes reach them: the module repositories (the coffee one with the
// module branch stock and, when given, a backend push), their view models
// under a signed-in owner to whom both modules are offered, and the form's
// ProductFormRecipes over them. coffeeOn / laundryOn take a module away.

#include "local_db/app_database.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/laundry_repository.h"
#include "services/coffee_branch_stock_service.h"
#include "services/coffee_shop_sync.h"
#include "services/module_branch_inventory_service.h"
#include "support/catalog_fixture.h"
#include "support/fake_access_context.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/product_form_recipes.h"

namespace qpos::test {

struct FormRecipeModules {
    explicit FormRecipeModules(AppDatabase& database, BackendPush* push = nullptr)
        : db(database),
          inventory({.db = database, .deviceId = [] { return QStringLiteral("device-1"); }}),
          branches(inventory),
          sync(push),
          coffeeStore({.db = database, .branches = branches, .sync = &sync}),
          laundryStore({.db = database}),
          coffee({.repository = coffeeStore, .access = &access}),
          laundry(laundryStore, &user) {
        access.signInAs(QStringLiteral("owner"));
        access.modules = {QStringLiteral("coffee_shop"), QStringLiteral("laundry_shop"), QStringLiteral("products")};
        access.flags = ModuleFlags{.enableCoffeeShop = true, .enableLaundryShop = true};
        user.grantAll();
        user.role = QStringLiteral("owner");
    }

    bool coffeeOn = true;
    bool laundryOn = true;

    AppDatabase& db;
    FakeAccessContext access;
    FakePermissions user;
    ModuleBranchInventoryService inventory;
    CoffeeBranchStockService branches;
    CoffeeShopSync sync;
    CoffeeShopRepository coffeeStore;
    LaundryRepository laundryStore;
    CoffeeShopViewModel coffee;
    LaundryViewModel laundry;
    ProductFormRecipes recipes{ProductFormRecipes::Modules{
        .coffee = [this]() -> ProductFormRecipes::Coffee {
            if (!coffeeOn) return {};
            return {&coffeeStore, &coffee};
        },
        .laundry = [this]() -> ProductFormRecipes::Laundry {
            if (!laundryOn) return {};
            return {&laundryStore, &laundry};
        }}};
};

}  // namespace qpos::test
