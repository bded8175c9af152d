/*
 * Builds the set-up that laundry tests share: one database from ShiftFixture, a sale recorder over
 * it, a laundry sale recorder over that, and the laundry repository on top. Tests seed rows
 * through the add helpers, create an order, then push it through its stages and read back the
 * results with plain SQL or the compact log lines. The time comes from the clock in the sale
 * services, fixed at the start to 2 March 2026, 08:00, so dates written in tests are relative to
 * that moment. The current device is read from the base fixture.
 */
#pragma once

#include <memory>

#include "models/store_settings.h"
#include "repositories/laundry_repository.h"
#include "repositories/shift_fixture.h"
#include "services/laundry_sale_recorder.h"
#include "services/sale_recorder.h"
#include "support/sale_services.h"
#include "support/table_rows.h"

namespace qpos::test {

// A laundry shop on this terminal ("device-A"): the sale recorder and the
// shift repository over one database, the laundry repository over them, Ana
// signed in. Without branches unless a test adds them.
struct LaundryFixture : ShiftFixture {
    // The extra schemas must exist before the recorder and the repository are used. The sale
    // services are initialised first because the body below takes their tables, ledger and clock.
    LaundryFixture() : sale(db, QDateTime(QDate(2026, 3, 2), QTime(8, 0))) {
        db.ensureInvoiceSeriesSchema();
        db.ensureCustomerLedgerSchema();
        db.ensureOpenBillSchema();
        sql().exec("DELETE FROM branches");
        recorder = std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = db,
                                                                             .sales = sale.salesTables,
                                                                             .invoiceNumbers = sale.invoiceNumbers,
                                                                             .offline = sale.offline,
                                                                             .deduction = sale.deduction,
                                                                             .ledger = sale.ledger,
                                                                             .audit = sale.trail,
                                                                             .clock = &sale.clock});
        // Needs the recorder built just above, which it dereferences here. The settings callback
        // hands out default store settings on each call.
        laundrySales = std::make_unique<LaundrySaleRecorder>(
            LaundrySaleRecorder::Dependencies{*recorder, repo, [] { return StoreSettings{}; }, {}, &sale.clock});
        // The device is read through a callback, not copied, so a test that changes the device
        // between two calls acts as another terminal from then on.
        laundry = std::make_unique<LaundryRepository>(LaundryRepository::Dependencies{
            .db = db, .sales = laundrySales.get(), .deviceId = [this] { return device; }, .clock = &sale.clock});
    }

    SqlRunner& sql() { return db.instance(); }
    void row(const QString& table, const QVariantMap& values) { insertRow(sql(), table, values); }
    double number(const QString& sqlText) { return sql().scalar(sqlText).toDouble(); }
    int count(const QString& sqlText) { return sql().scalar(sqlText).toInt(); }

    void addSupply(const QString& id, const QString& name, const QString& unit, double stock, double cost = 0) {
        row("laundry_supplies",
            {{"id", id}, {"name", name}, {"unit", unit}, {"stock_qty", stock}, {"cost_per_unit", cost}});
    }
    // Reads the inserted row back, so the test gets the service as the mapping from the table
    // yields it. The price is 50 for each service made here.
    LaundryService addService(const QString& id, double detergent = 0, double fabcon = 0, double plastic = 0) {
        row("laundry_services", {{"id", id},
                                 {"name", "Wash " + id},
                                 {"price", 50},
                                 {"detergent_ml_per_kg", detergent},
                                 {"fabcon_ml_per_kg", fabcon},
                                 {"plastic_pcs_per_order", plastic}});
        return LaundryService::fromMap(sql().select("SELECT * FROM laundry_services WHERE id = ?", {id}).first());
    }
    // The variant name repeats basis and stage joined by a bar, for example "per_order|washing",
    // next to their own columns.
    void addRecipe(const QString& id, const QString& service, const QString& supply, double perUnit,
                   const QString& basis, const QString& stage) {
        row("laundry_recipes", {{"id", id},
                                {"product_id", service},
                                {"supply_id", supply},
                                {"quantity_per_unit", perUnit},
                                {"variant_name", basis + "|" + stage},
                                {"usage_basis", basis},
                                {"usage_stage", stage}});
    }
    // Subtotal and total are both set to the given total, so quantity times rate does not decide
    // the price: 2 at 50 still gives 140 by default.
    LaundryOrder order(const LaundryService& service, double quantity, double total = 140, double paid = 0,
                       const QString& number = "L-00000001") {
        LaundryOrder o;
        o.orderNumber = number;
        o.customerName = "Bea";
        o.contactNumber = "09170000000";
        o.quantity = quantity;
        o.rate = 50;
        o.subtotal = total;
        o.total = total;
        o.paidAmount = paid;
        o.status = "new";
        return laundry->createOrder(o, service);
    }
    // Moves the order stage by stage up to the target; the first refusal is the answer.
    std::optional<QString> moveTo(const QString& id, const QString& target) {
        // The order is read again on each pass because the previous pass changed it. For an order
        // at washing with target ready, washing is skipped, then drying, folding and ready are
        // requested in turn.
        for (const char* stage : {"washing", "drying", "folding", "ready", "completed"}) {
            const LaundryOrder now = *laundry->getOrder(id);
            if (LaundryRepository::normalizeStatus(now.status) == stage) continue;
            if (auto refused = laundry->updateOrderStatus(id, stage, ana)) return refused;
            if (target == stage) break;
        }
        return std::nullopt;
    }
    // Gives one string per log row in insertion order, as supply, quantity, stage and source:
    // "det:120:washing:service_recipe".
    QStringList logs() {
        QStringList out;
        for (const QVariantMap& r :
             sql().select("SELECT supply_id, quantity, stage, source_type FROM laundry_supply_logs ORDER BY rowid"))
            out << r["supply_id"].toString() + ":" + QString::number(r["quantity"].toDouble()) + ":" +
                       r["stage"].toString() + ":" + r["source_type"].toString();
        return out;
    }

    // Declaration order matters: members are destroyed in reverse, so the repository goes before
    // the recorders it points to, and these go before the sale services.
    SaleServices sale;
    std::unique_ptr<SaleRecorder> recorder;
    std::unique_ptr<LaundrySaleRecorder> laundrySales;
    std::unique_ptr<LaundryRepository> laundry;
    LaundryCashier ana{"u-ana", "Ana"};
};

}  // namespace qpos::test
