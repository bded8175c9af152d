#pragma once

// The coffee module over a fresh database: the module branch inventory, the
// coffee branch stock over it, the coffee pushes over a scripted loopback
// backend (PushRig: sync on, a token, every request answered 200) and the
// repository, on a fixed clock, for terminal "device-1". Branches are the
// seeded "MAIN" only until a test calls twoBranches().

#include <memory>

#include "local_db/app_database.h"
#include "repositories/coffee_shop_repository.h"
#include "services/coffee_branch_stock_service.h"
#include "services/coffee_shop_sync.h"
#include "services/module_branch_inventory_service.h"
#include "support/event_loop.h"
#include "support/push_rig.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"

namespace qpos::test {

struct CoffeeFixture {
    CoffeeFixture() {
        db().ensureBranchTerminalSchema();
        db().ensureModuleBranchInventorySchema();
    }

    AppDatabase& db() { return fresh.db(); }

    // Branches "A" (Alpha) and "B" (Beta) active, the seeded MAIN retired.
    // With `terminalIn`, this device is a terminal of that branch, "online".
    void twoBranches(const QString& terminalIn = {}) {
        db().execute(QStringLiteral("UPDATE branches SET status = 'inactive'"));
        for (const auto& [id, name] : {std::pair{"A", "Alpha"}, std::pair{"B", "Beta"}})
            db().execute(QStringLiteral("INSERT INTO branches (id, name, code, status, created_at, updated_at) "
                                        "VALUES (?, ?, ?, 'active', '2024-01-01', '2024-01-01')"),
                         {QString::fromLatin1(id), QString::fromLatin1(name), QStringLiteral("C-") + id});
        if (!terminalIn.isEmpty())
            db().execute(QStringLiteral("INSERT INTO terminals (id, name, code, branch_id, device_id, status, "
                                        "created_at, updated_at) VALUES ('t1', 'T1', 'T1', ?, ?, 'online', 'x', 'x')"),
                         {terminalIn, device});
    }
    void noBranch() { db().execute(QStringLiteral("UPDATE branches SET status = 'inactive'")); }

    double balance(const QString& branch, const QString& ingredientId) {
        return db()
            .instance()
            .scalar(QStringLiteral("SELECT quantity FROM module_branch_inventory_balances WHERE branch_id = ? AND "
                                   "resource_type = 'coffee_ingredient' AND resource_id = ? AND is_active = 1"),
                    {branch, ingredientId})
            .toDouble();
    }
    double storedStock(const QString& ingredientId) {
        return db()
            .instance()
            .scalar(QStringLiteral("SELECT stock_qty FROM coffee_ingredients WHERE id = ?"), {ingredientId})
            .toDouble();
    }
    int count(const QString& table) {
        return db().instance().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // An ingredient saved through the repository (its stock all in the
    // first branch by name).
    CoffeeIngredient ingredient(const QString& id, const QString& name, const QString& unit, double stock,
                                double unitCost = 0) {
        return repo.saveIngredient(
            CoffeeIngredient{.id = id, .name = name, .unit = unit, .stockQty = stock, .unitCost = unitCost});
    }
    // A coffee product of the catalogue.
    void coffeeProduct(const QString& id, const QString& name, double price, bool coffee = true, bool active = true) {
        insertRow(db().instance(), QStringLiteral("products"),
                  {{QStringLiteral("id"), id},
                   {QStringLiteral("name"), name},
                   {QStringLiteral("selling_price"), price},
                   {QStringLiteral("is_coffee_item"), coffee ? 1 : 0},
                   {QStringLiteral("is_active"), active ? 1 : 0}});
    }

    // The coffee requests sent so far ("METHOD /path"), sorted, without the
    // branch stock pushes of the module inventory.
    QStringList coffeeCalls() const {
        QStringList out;
        for (const auto& r : backend.backend.requests())
            if (r.path.startsWith(QStringLiteral("/api/coffee/")))
                out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        out.sort();
        return out;
    }
    QList<LoopbackBackend::Request> coffeeRequests() const {
        QList<LoopbackBackend::Request> out;
        for (const auto& r : backend.backend.requests())
            if (r.path.startsWith(QStringLiteral("/api/coffee/"))) out << r;
        return out;
    }
    // The last coffee request of this method to this path (with its leading
    // "/"); an empty one when none was sent. Requests may arrive in any
    // order: each push has its own connection.
    LoopbackBackend::Request requestTo(const QByteArray& method, const QString& path) const {
        LoopbackBackend::Request found;
        for (const auto& r : coffeeRequests())
            if (r.method == method && r.path == path) found = r;
        return found;
    }
    // Waits for the coffee requests to number n.
    bool coffeeRequestsReach(int n) {
        return waitUntil([&] { return coffeeRequests().size() >= n; });
    }

    FreshDatabase fresh;
    FakeClock clock{QDateTime(QDate(2025, 3, 4), QTime(9, 30))};
    QString device = QStringLiteral("device-1");
    int ids = 0;
    PushRig backend;
    ModuleBranchInventoryService inventory{{.db = fresh.db(),
                                            .deviceId = [this] { return device; },
                                            .push = &backend.push,
                                            .uuid = [this] { return QStringLiteral("mv-%1").arg(++ids); },
                                            .clock = &clock}};
    CoffeeBranchStockService branches{inventory};
    CoffeeShopSync sync{&backend.push};
    CoffeeShopRepository repo{{.db = fresh.db(),
                               .branches = branches,
                               .sync = &sync,
                               .uuid = [this] { return QStringLiteral("id-%1").arg(++ids); },
                               .clock = &clock}};
};

}  // namespace qpos::test
