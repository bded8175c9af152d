/*
 * Builds one temporary laundry database for the process and hands it out, with a repository and a
 * view model on top, through shop(). The constructor prepares the schema, writes the rows straight
 * into the tables in one transaction, and then lets the repository seed and the view model attach.
 * Nearly every value is worked out from the order's index, so the data has the same shape on each
 * run while its dates move with the current day.
 */
#pragma once
// A laundry shop at the size of a busy shop's history: 50,000 stored orders
// (a hundred a day for 500 days, the last hundred today) with two stage
// usages each, 150 orders still on the board and one in 200 still owing.
// Shared by the laundry benchmarks (the module's reads and the screen).
#include "bench_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "models/laundry_models.h"
#include "repositories/laundry_repository.h"
#include "viewmodels/laundry_viewmodel.h"

namespace laundry_year {

using namespace qpos;

inline constexpr int kOrders = 50000;
inline constexpr int kPerDay = 100;
// The open orders are the last 150 indexes, 49,850 to 49,999: today's hundred and the later fifty
// of yesterday.
inline constexpr int kOnBoard = 150;

struct LaundryShop {
    LaundryShop() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("laundry.db")));
        db->initialize();
        db->repairSchema();
        repo = std::make_unique<LaundryRepository>(LaundryRepository::Dependencies{*db});
        // The shop's own supplies, services and recipes go in first, so they are already there
        // when ensureSeeded() runs.
        fill();
        repo->ensureSeeded();
        vm = std::make_unique<LaundryViewModel>(*repo, &user);
    }

    void fill() {
        QSqlDatabase& conn = db->instance().connection();
        // The balances need the id of a branch that exists, so one is read back instead of made
        // up.
        const QString branch =
            db->instance().scalar(QStringLiteral("SELECT id FROM branches WHERE status = 'active' LIMIT 1")).toString();
        db->transaction([&] {
            // The two lists are matched by position: supplies[s] is the id of the supply called
            // names[s].
            const QStringList supplies = {"det", "fab", "bag"};
            const QStringList names = {"Liquid Detergent", "Fabcon", "Plastic Bag"};
            for (int s = 0; s < supplies.size(); ++s) {
                // A stock of 1e9 is far above anything the orders use, so no supply comes near its
                // low level of 100.
                db->execute(QStringLiteral("INSERT INTO laundry_supplies (id, name, unit, stock_qty, low_stock_level, "
                                           "cost_per_unit) VALUES (?, ?, 'ml', 1e9, 100, 0.5)"),
                            {supplies[s], names[s]});
                db->execute(
                    QStringLiteral("INSERT INTO module_branch_inventory_balances (id, branch_id, resource_type, "
                                   "resource_id, quantity, low_stock_level, is_active, version, sync_status, "
                                   "updated_at) VALUES (?, ?, 'laundry_supply', ?, 1e9, 0, 1, 1, 'synced', '')"),
                    {QStringLiteral("laundry_supply:%1:%2").arg(supplies[s], branch), branch, supplies[s]});
            }
            // Three services with three recipe lines each give nine recipes, with ids such as
            // wash-det. The usage logs below name wash-det and wash-fab as their source, so this
            // id pattern and theirs must change together.
            for (const QString& service : {QStringLiteral("wash"), QStringLiteral("dry"), QStringLiteral("press")}) {
                db->execute(QStringLiteral("INSERT INTO laundry_services (id, name, price) VALUES (?, ?, 50)"),
                            {service, service});
                LaundryRecipeItem line;
                // For these recipes productId holds the service's id. The line object is reused,
                // so a field that differs between supplies has to be set again in the inner loop.
                line.productId = service;
                for (const auto& [supply, basis, stage] :
                     {std::tuple{"det", "per_kilo", "washing"}, std::tuple{"fab", "per_kilo", "washing"},
                      std::tuple{"bag", "per_order", "ready"}}) {
                    line.id = service + QLatin1Char('-') + QLatin1String(supply);
                    line.supplyId = QLatin1String(supply);
                    line.quantityPerUnit = 20;
                    line.usageBasis = QLatin1String(basis);
                    line.stage = QLatin1String(stage);
                    db->insert(QStringLiteral("laundry_recipes"), line.toMap(), AppDatabase::Conflict::Abort);
                }
            }

            const QDateTime today(QDate::currentDate(), QTime(7, 0));
            // The column names come from an empty order's own map, so a field added to toMap()
            // reaches the insert without a change here.
            const QVariantMap shape = LaundryOrder{}.toMap();
            const QStringList columns = shape.keys();
            bench::Insert order(conn, QStringLiteral("laundry_orders"), columns);
            bench::Insert log(conn, QStringLiteral("laundry_supply_logs"),
                              {"id", "order_id", "supply_id", "supply_name", "type", "quantity", "unit", "note",
                               "created_at", "cost", "source_type", "source_id", "stage"});
            for (int i = 0; i < kOrders; ++i) {
                // Counts back from the newest order: index 0 gives 49,999 / 100 = 499 days, 49,899
                // gives 1 and 49,900 gives 0.
                const int daysBack = (kOrders - 1 - i) / kPerDay;
                // A day's orders are five minutes apart from 07:00; the hundredth falls at 15:15.
                const QDateTime created = today.addDays(-daysBack).addSecs(qint64(i % kPerDay) * 300);
                LaundryOrder o;
                o.id = QStringLiteral("order-%1").arg(i, 6, 10, QLatin1Char('0'));
                o.orderNumber = QStringLiteral("L-%1").arg(i, 8, 10, QLatin1Char('0'));
                // 700 customers take turns, so each has 71 or 72 orders.
                o.customerName = QStringLiteral("Customer %1").arg(i % 700);
                o.customerId = QStringLiteral("cust-%1").arg(i % 700);
                o.serviceId = QStringLiteral("wash");
                o.serviceName = QStringLiteral("wash");
                o.quantity = o.kilos = 3 + (i % 5);
                o.rate = 50;
                o.subtotal = o.total = o.quantity * 50;
                o.createdAt = LocalTimestamp(created).toIso();
                const bool open = i >= kOrders - kOnBoard;
                const bool owing = !open && i % 200 == 0;
                // An owing order has paid half. Its index is a multiple of 200, so it weighs 3
                // kilos: total 150, paid 75, balance 75.
                o.paidAmount = owing ? o.total / 2 : o.total;
                o.balance = o.total - o.paidAmount;
                o.paymentStatus = owing ? QStringLiteral("partial") : QStringLiteral("paid");
                if (open) {
                    // The remainder by 5 spreads the open orders evenly, 30 at each of the five
                    // stages.
                    o.status = QStringList{"new", "washing", "drying", "folding", "ready"}.at(i % 5);
                } else {
                    o.status = i % 50 == 0 ? QStringLiteral("cancelled") : QStringLiteral("completed");
                    o.completedAt = LocalTimestamp(created.addDays(1)).toIso();
                }
                const QVariantMap row = o.toMap();
                QVariantList values;
                // Values are picked by column name, in the order the insert was given; they are
                // bound by position, so the two must agree.
                for (const QString& c : columns) values << row.value(c);
                order.run(values);
                // Each log has a flat 80 ml at a cost of 40, which is 80 times the supply's 0.5,
                // whatever the order weighs.
                for (const auto& [supply, name] : {std::pair{"det", "Liquid Detergent"}, std::pair{"fab", "Fabcon"}})
                    log.run({o.id + QLatin1Char('-') + QLatin1String(supply), o.id, QLatin1String(supply),
                             QLatin1String(name), QStringLiteral("order_usage"), 80.0, QStringLiteral("ml"),
                             QStringLiteral("Laundry stage usage"), o.createdAt, 40.0, QStringLiteral("service_recipe"),
                             QStringLiteral("wash-") + QLatin1String(supply), QStringLiteral("washing")});
            }
        });
    }

    // First member, so last destroyed: the view model, repository and database go before the
    // folder that holds the file.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<LaundryRepository> repo;
    bench::AllRights user;
    std::unique_ptr<LaundryViewModel> vm;
};

inline LaundryShop& shop() {
    // Built on the first call and shared by later ones, so changes one benchmark makes to the data
    // are seen by those that run after it.
    static LaundryShop made;
    return made;
}

}  // namespace laundry_year
