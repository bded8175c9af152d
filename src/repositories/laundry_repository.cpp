/*
 * Stores the laundry's services, supplies, recipes, orders and SMS records in the local database
 * and moves orders through the stages of the board. A move checks the stored order, deducts
 * supplies, writes the row and records a due sale in one transaction, and the sale is announced
 * only after the commit. Services and supplies are taken out of use by clearing is_active, so
 * older orders and logs can still refer to them. Stock lives in branch balances when the stock
 * dependency and a branch exist, with the supply's stock_qty kept as their total; otherwise
 * stock_qty itself is the stock.
 */
#include "repositories/laundry_repository.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

#include "local_db/app_database.h"
#include "repositories/branch_lookup.h"
#include "repositories/laundry_branch_stock.h"
#include "repositories/laundry_stage_deduction.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// getSupplies looks up branch balances by this text. It has to equal the resource type the branch
// inventory writes, or the lookup finds nothing and supplies are listed with 0.
const QString kLaundrySupply = QStringLiteral("laundry_supply");

// Stages in board order; a move goes one forward (or to "cancelled").
const QStringList& stages() {
    // The position in this list is the rule itself: isAllowedMove accepts index + 1, so inserting
    // or swapping a stage changes which moves pass. "received" and "claimed" are absent because
    // normalizeStatus turns them into the first and last stage.
    static const QStringList list{laundry_vocab::newStage(), laundry_vocab::washing(), laundry_vocab::drying(),
                                  laundry_vocab::folding(),  laundry_vocab::ready(),   laundry_vocab::completed()};
    return list;
}

// Rounds because sums of binary fractions drift: 0.1 + 0.2 adds up to 0.30000000000000004 and is
// reported as 0.3. The fallback of 0 stands in for a value that cannot be read.
double money(const QVariant& v) { return roundToPlaces(readDouble(v, 0), 2); }

QList<LaundryOrder> ordersOf(const QList<QVariantMap>& rows) {
    QList<LaundryOrder> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) out.append(LaundryOrder::fromMap(row));
    return out;
}

// For updates, where the id picks the row in the WHERE clause and should not be among the columns
// that are set. The map is taken by value, so the caller's copy keeps its id.
QVariantMap withoutId(QVariantMap row) {
    row.remove(QStringLiteral("id"));
    return row;
}

}  // namespace

LaundryRepository::LaundryRepository(Dependencies deps) : deps_(std::move(deps)) {}
LaundryRepository::~LaundryRepository() = default;

QString LaundryRepository::newId() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Times are stored and compared as text in this one form. A time written in another form would
// sort wrongly in the report, board and history queries.
QString LaundryRepository::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

// The device id is asked for now and kept as a text, so a reader built from this context does not
// notice a later change. The clock is passed on as a pointer and must outlive that reader.
LaundryRepository::ReadContext LaundryRepository::readContext() const {
    return ReadContext{deps_.deviceId ? deps_.deviceId() : QString(), deps_.clock};
}

// Builds dependencies for a second repository over another database handle. The lambda returns its
// own copy of the device id and so never calls back into the first repository. Just the database,
// device id and clock are set here; the rest keep their defaults.
LaundryRepository::Dependencies LaundryRepository::readerOver(AppDatabase& db, const ReadContext& context) {
    Dependencies deps{.db = db};
    deps.deviceId = [id = context.deviceId] { return id; };
    deps.clock = context.clock;
    return deps;
}

// An empty result means that no branch applies. Callers then fall back to the supply's own
// stock_qty, so this must not be replaced by some placeholder id.
QString LaundryRepository::currentBranchId() {
    return branch_lookup::currentBranchId(deps_.db, deps_.deviceId ? deps_.deviceId() : QString());
}

// ---- set-up -------------------------------------------------------------------

void LaundryRepository::ensureSeeded() {
    // A failed set-up is remembered and thrown again on later calls, so the repair is not tried a
    // second time by this object. A new repository starts afresh.
    if (seedFailure_) throw *seedFailure_;
    if (seeded_) return;
    try {
        // A terminal whose start-up brought the schema up to date needs no second pass.
        if (!deps_.db.schemaCurrent()) deps_.db.repairSchema();
        // Comes after the schema repair because it already queries laundry_supplies. seeded_ is
        // set last, so a throw from either step leaves it false.
        mergeDuplicateSupplies();
        seeded_ = true;
    } catch (const AppError& e) {
        seedFailure_ = std::make_shared<AppError>(e);
        throw;
    } catch (const std::exception& e) {
        // Other exceptions are stored as an AppError, so the first call and the later ones throw
        // the same type with the same text.
        seedFailure_ = std::make_shared<AppError>(AppError::plain(errorText(e)));
        throw *seedFailure_;
    }
}

// Keeps the first active row of each name and unit and sets the others inactive. Names and units
// are compared trimmed and in lower case, so "Bleach"/"ml" and "bleach "/"ML" are one supply.
// Where the stored texts are equal, the lowest rowid wins. Only is_active changes: the stock of a
// duplicate is not added to the row that stays.
void LaundryRepository::mergeDuplicateSupplies() {
    const auto rows =
        // Active rows only: a supply taken out of use never puts its new twin
        // (a sample loaded again after a reset, say) out of use.
        deps_.db.rawQuery(QStringLiteral(
            "SELECT id, name, unit FROM laundry_supplies WHERE is_active = 1 ORDER BY name ASC, unit ASC, rowid ASC"));
    QSet<QString> seen;
    QVariantList duplicates;
    for (const QVariantMap& row : rows) {
        const QString id = readText(row.value(QStringLiteral("id")));
        const QString key = readText(row.value(QStringLiteral("name"))).trimmed().toLower() + QLatin1Char('|') +
                            readText(row.value(QStringLiteral("unit"))).trimmed().toLower();
        // A row with neither name nor unit yields the bare key "|". Without this test such rows
        // would count as duplicates of one another.
        if (id.isEmpty() || key == QLatin1String("|")) continue;
        if (seen.contains(key))
            duplicates << id;
        else
            seen.insert(key);
    }
    // Returns before opening a transaction, so the usual case of no duplicates writes nothing.
    if (duplicates.isEmpty()) return;
    deps_.db.transaction([&] {
        for (const QVariant& id : duplicates)
            deps_.db.execute(QStringLiteral("UPDATE laundry_supplies SET is_active = 0 WHERE id = ?"), {id});
    });
}

// ---- reads ----------------------------------------------------------------------

QList<LaundryService> LaundryRepository::getServices() {
    QList<LaundryService> out;
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT * FROM laundry_services WHERE is_active = 1 ORDER BY name ASC")))
        out.append(LaundryService::fromMap(row));
    return out;
}

QList<LaundrySupply> LaundryRepository::getSupplies() {
    // The branch is looked up once for the whole list. The subquery takes a single active balance
    // per supply, so a second balance row cannot list the supply twice.
    const QString branchId = currentBranchId();
    // Without any branch the supplies keep their own stock, which is also
    // what a stage move deducts from then.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT s.*, (SELECT b.quantity FROM module_branch_inventory_balances b "
                       "WHERE b.branch_id = ? AND b.resource_type = ? AND b.resource_id = s.id AND b.is_active = 1 "
                       "ORDER BY b.rowid LIMIT 1) AS branch_quantity "
                       "FROM laundry_supplies s WHERE s.is_active = 1 ORDER BY s.name ASC"),
        {branchId, kLaundrySupply});
    QList<LaundrySupply> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        LaundrySupply s = LaundrySupply::fromMap(row);
        // In a branch the balance replaces the supply's total, and a missing balance counts as 0.
        // A supply with 500 in total but none at this branch is therefore listed with 0, not 500.
        if (!branchId.isEmpty()) s.stockQty = readDouble(row.value(QStringLiteral("branch_quantity")), 0);
        out.append(std::move(s));
    }
    return out;
}

QList<LaundryRecipeItem> LaundryRepository::getRecipe(const QString& ownerId) {
    ensureSeeded();
    QList<LaundryRecipeItem> out;
    // product_id holds the owner's id, which may be a service or a product. The join does not look
    // at is_active, so a line whose supply was taken out of use is still returned; a line whose
    // supply row does not exist is dropped.
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT r.*, s.name AS supply_name, s.unit AS supply_unit FROM laundry_recipes r "
                            "JOIN laundry_supplies s ON s.id = r.supply_id WHERE r.product_id = ? "
                            "ORDER BY s.name ASC, r.rowid"),
             {ownerId}))
        out.append(LaundryRecipeItem::fromMap(row));
    return out;
}

// Replaces the whole recipe, so an empty list clears it. saveService calls this inside its own
// transaction, after writing the service row, so a failing line also undoes the service.
void LaundryRepository::saveRecipe(const QList<LaundryRecipeItem>& lines, const QString& ownerId) {
    deps_.db.transaction([&] {
        // Decides the form in which lines are stored: toMap for a laundry service, toProductMap
        // for any other owner. A new service must already be in the table at this point, or its
        // lines would be stored as product lines.
        const bool service =
            deps_.db.instance()
                .scalar(QStringLiteral("SELECT 1 FROM laundry_services WHERE id = ? LIMIT 1"), {ownerId})
                .isValid();
        deps_.db.execute(QStringLiteral("DELETE FROM laundry_recipes WHERE product_id = ?"), {ownerId});
        for (LaundryRecipeItem line : lines) {
            // Ids that come with the lines are discarded. The old rows are gone by now, and a
            // recipe copied from another owner cannot clash with that owner's rows.
            line.id = newId();
            line.productId = ownerId;
            deps_.db.insert(QStringLiteral("laundry_recipes"), service ? line.toMap() : line.toProductMap(),
                            AppDatabase::Conflict::Abort);
        }
    });
}

LaundrySmsSettings LaundryRepository::getSmsSettings() {
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM laundry_sms_settings WHERE id = 'default' LIMIT 1"));
    if (!rows.isEmpty()) return LaundrySmsSettings::fromMap(rows.first());
    // The first read stores the defaults, so this getter can write and needs a database that
    // accepts writes.
    const LaundrySmsSettings defaults;
    saveSmsSettings(defaults);
    return defaults;
}

void LaundryRepository::saveSmsSettings(const LaundrySmsSettings& settings) {
    // The table's only key is its id, so replacing the row is exact.
    deps_.db.transaction([&] {
        deps_.db.insert(QStringLiteral("laundry_sms_settings"), settings.toMap(), AppDatabase::Conflict::Replace);
    });
}

QList<LaundrySmsLog> LaundryRepository::getSmsLogs(const QString& orderId) {
    ensureSeeded();
    QList<LaundrySmsLog> out;
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT * FROM laundry_sms_logs WHERE laundry_order_id = ? ORDER BY sent_at DESC"),
             {orderId}))
        out.append(LaundrySmsLog::fromMap(row));
    return out;
}

// Orders count on the day they were created, whatever happened later. An order made yesterday and
// completed today is therefore in neither the sales nor the completed count of today.
LaundryReport LaundryRepository::getTodayReport() {
    const QDateTime start((deps_.clock ? *deps_.clock : Clock::system()).nowDateTime().date(), QTime(0, 0));
    const QString from = LocalTimestamp(start).toIso();
    const QString to = LocalTimestamp(start).addSecs(86400).toIso();
    LaundryReport report;
    // A CASE without ELSE gives NULL, which SUM and COUNT skip; that is how cancelled orders stay
    // out of the figures. COALESCE turns the NULL sum of a day without orders into 0. For kilos, a
    // "kilo" order of quantity 5 adds 5, while an order of another type adds its kilos column.
    const auto figures = deps_.db.rawQuery(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN status <> 'cancelled' THEN total END), 0) AS sales_total, "
                       "COALESCE(SUM(CASE WHEN status <> 'cancelled' THEN paid_amount END), 0) AS paid_total, "
                       "COALESCE(SUM(CASE WHEN status <> 'cancelled' THEN balance END), 0) AS balance_total, "
                       "COUNT(CASE WHEN status <> 'cancelled' THEN 1 END) AS order_count, "
                       "COALESCE(SUM(CASE WHEN status <> 'cancelled' THEN "
                       "CASE WHEN quantity_type = 'kilo' THEN quantity ELSE kilos END END), 0) AS kilos, "
                       "COUNT(CASE WHEN status = 'completed' THEN 1 END) AS completed_count, "
                       "COUNT(CASE WHEN status = 'ready' THEN 1 END) AS ready_count "
                       "FROM laundry_orders WHERE created_at >= ? AND created_at < ?"),
        {from, to});
    if (!figures.isEmpty()) {
        const QVariantMap& f = figures.first();
        report.salesTotal = money(f.value(QStringLiteral("sales_total")));
        report.paidTotal = money(f.value(QStringLiteral("paid_total")));
        report.balanceTotal = money(f.value(QStringLiteral("balance_total")));
        report.orderCount = readInt(f.value(QStringLiteral("order_count")), 0);
        report.kilos = readDouble(f.value(QStringLiteral("kilos")), 0);
        report.completedCount = readInt(f.value(QStringLiteral("completed_count")), 0);
        report.readyCount = readInt(f.value(QStringLiteral("ready_count")), 0);
    }
    // A supply exactly at its alert level counts as low: with a level of 25, both 25 and 24 are
    // counted. stock_qty is the total over the branches where branch stock is in use, so this
    // figure is not about one branch.
    report.lowStockCount =
        readInt(deps_.db.instance().scalar(QStringLiteral(
                    "SELECT COUNT(*) FROM laundry_supplies WHERE is_active = 1 AND stock_qty <= low_stock_level")),
                0);
    // Uses the supply's present cost per unit and covers both order usage and manual stock-outs.
    // The list below sums the cost stored with each log row and covers order usage only, so the
    // two need not add up to the same amount.
    report.supplyCost = money(deps_.db.instance().scalar(
        QStringLiteral("SELECT COALESCE(SUM(l.quantity * s.cost_per_unit), 0) FROM laundry_supply_logs l "
                       "JOIN laundry_supplies s ON s.id = l.supply_id "
                       "WHERE l.type IN ('order_usage', 'stock_out') AND l.created_at >= ? AND l.created_at < ?"),
        {from, to}));
    // Groups by the name and unit as logged, so a supply renamed during the day appears once under
    // each name. Groups whose quantities sum to 0 or less are left out.
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral(
                 "SELECT supply_name, unit, SUM(quantity) AS quantity, SUM(cost) AS cost "
                 "FROM laundry_supply_logs WHERE type = 'order_usage' AND created_at >= ? AND created_at < ? "
                 "GROUP BY supply_id, supply_name, unit HAVING SUM(quantity) > 0 ORDER BY supply_name ASC"),
             {from, to})) {
        LaundrySupplyUsage usage;
        usage.supplyName = readText(row.value(QStringLiteral("supply_name")));
        if (usage.supplyName.trimmed().isEmpty()) continue;
        usage.quantity = readDouble(row.value(QStringLiteral("quantity")), 0);
        usage.unit = readText(row.value(QStringLiteral("unit")));
        usage.cost = money(row.value(QStringLiteral("cost")));
        report.supplyUsage.append(usage);
    }
    return report;
}

// Changes one supply by hand and returns the new level: the branch's balance where there is a
// branch, otherwise the supply's own stock. The stock change and its log row share a transaction.
double LaundryRepository::adjustSupply(const QString& supplyId, const QString& movementType, double quantity) {
    if (!std::isfinite(quantity)) throw AppError::state(QStringLiteral("Enter a valid quantity."));
    const QString type = movementType.trimmed().toLower();
    // Used only without a branch. The sign of the quantity is ignored except when setting a level.
    // From 20, "stock_in" with 5 or -5 gives 25, "set" with 5 gives 5, and any type not named
    // here, such as "stock_out", gives 15.
    const auto after = [&](double current) {
        if (type == QLatin1String("stock_in") || type == QLatin1String("return")) return current + std::abs(quantity);
        if (type == QLatin1String("adjustment") || type == QLatin1String("set")) return quantity;
        return current - std::abs(quantity);
    };
    static const QString kNote = QStringLiteral("Manual laundry supply update");
    // Without branch stock the supply's own stock changes, as a stage move
    // deducts from it then.
    const QString branchId = deps_.stock ? currentBranchId() : QString();
    return deps_.db.transaction([&] {
        // Read inside the transaction, so the level being changed is the one stored now. The name,
        // unit and cost go into the log row as they are at this moment.
        const auto supplies = deps_.db.rawQuery(
            QStringLiteral("SELECT name, unit, stock_qty, cost_per_unit FROM laundry_supplies WHERE id = ? LIMIT 1"),
            {supplyId});
        if (supplies.isEmpty()) throw AppError::state(QStringLiteral("Supply not found."));
        const QVariantMap& supply = supplies.first();
        const QString now = nowText();
        double stock = 0;
        double newQuantity = 0;
        if (branchId.isEmpty()) {
            newQuantity = after(readDouble(supply.value(QStringLiteral("stock_qty")), 0));
            // Exactly 0 is allowed. The throw leaves the transaction before anything has been
            // written.
            if (newQuantity < 0) throw AppError::state(QStringLiteral("Insufficient stock in the active branch."));
            stock = newQuantity;
        } else {
            // The branch balance, its movement and its push are the module
            // branch inventory's; the supply keeps the total over all branches.
            newQuantity = deps_.stock->adjust(branchId, type, kNote, supplyId, quantity);
            // Must follow the adjustment so that the total includes it. If one branch goes from 10
            // to 15 while another holds 30, the supply's stock_qty becomes 45 and the method
            // returns 15.
            stock = deps_.stock->total(supplyId);
        }
        deps_.db.execute(QStringLiteral("UPDATE laundry_supplies SET stock_qty = ? WHERE id = ?"), {stock, supplyId});
        // The quantity is logged as entered, sign included, while the cost takes its absolute
        // value so that it cannot turn negative through the sign. The empty order_id marks a
        // change that belongs to no order.
        deps_.db.insert(
            QStringLiteral("laundry_supply_logs"),
            withEmptyTexts({{QStringLiteral("id"), newId()},
                            {QStringLiteral("order_id"), QVariant()},
                            {QStringLiteral("supply_id"), supplyId},
                            {QStringLiteral("supply_name"), readText(supply.value(QStringLiteral("name")))},
                            {QStringLiteral("type"), type},
                            {QStringLiteral("quantity"), quantity},
                            {QStringLiteral("unit"), readText(supply.value(QStringLiteral("unit")))},
                            {QStringLiteral("note"), kNote},
                            {QStringLiteral("cost"),
                             std::abs(quantity) * readDouble(supply.value(QStringLiteral("cost_per_unit")), 0)},
                            {QStringLiteral("branch_id"), branchId},
                            {QStringLiteral("created_at"), now}}),
            AppDatabase::Conflict::Abort);
        return newQuantity;
    });
}

// ---- orders ---------------------------------------------------------------------

QList<LaundryOrder> LaundryRepository::getBoardOrders(int recentMinutes) {
    // The window is never shorter than a day: 60 minutes becomes 1440, while 2880 stays as it is.
    const int minutes = std::max(recentMinutes, 24 * 60);
    // Widened to qint64 before multiplying, since a large number of minutes times 60 would
    // overflow an int.
    const QString since = (deps_.clock ? *deps_.clock : Clock::system()).now().addSecs(-qint64(minutes) * 60).toIso();
    // Each part reads an index of its own; an order in several parts comes once.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM laundry_orders WHERE rowid IN ("
                       "SELECT rowid FROM laundry_orders WHERE status IN "
                       "('new', 'received', 'washing', 'drying', 'folding', 'ready', '') "
                       "UNION SELECT rowid FROM laundry_orders WHERE status IN ('completed', 'claimed') "
                       "AND completed_at >= ? "
                       "UNION SELECT rowid FROM laundry_orders WHERE keep_on_board = 1 "
                       "UNION SELECT rowid FROM laundry_orders WHERE payment_status IN ('unpaid', 'partial') "
                       "AND status <> 'cancelled' AND balance > 0.01) "
                       "ORDER BY created_at DESC"),
        {since});
    return ordersOf(rows);
}

QList<LaundryOrder> LaundryRepository::getOrderHistory(int offset, int limit) {
    // Negative values are raised to 0 because SQLite reads a negative LIMIT as no limit, which
    // would load the whole table.
    return ordersOf(
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM laundry_orders ORDER BY created_at DESC LIMIT ? OFFSET ?"),
                          {std::max(0, limit), std::max(0, offset)}));
}

// Reads one page that starts after a given row instead of at an offset. New orders arriving at the
// top between two calls therefore do not shift later pages or repeat rows.
LaundryHistoryPage LaundryRepository::getOrderHistoryPage(LaundryHistoryGroup group,
                                                          const std::optional<LaundryHistoryCursor>& after, int limit) {
    const int size = std::max(1, limit);
    // SELECT * leaves out the rowid, so it is selected under a name of its own; the cursor needs
    // it to tell apart orders with the same created_at.
    QString sql = QStringLiteral("SELECT rowid AS history_row, * FROM laundry_orders WHERE ");
    // Completed orders are most of the table: the created-time index is read
    // in order and the status checked per row ("+" keeps the planner off the
    // status indexes, which would sort them all). Cancelled ones are read in
    // order from the index of status and created time.
    sql += group == LaundryHistoryGroup::completed ? QStringLiteral("+status IN ('completed', 'claimed')")
                                                   : QStringLiteral("status = 'cancelled'");
    QVariantList args;
    // Take three orders of the same time with rowids 9, 7 and 5 and a page size of 2. The first
    // page ends at 7, and the cursor of that time and 7 makes the next page begin at 5.
    if (after) {
        // The first term lets the index start at the cursor; the second skips
        // the orders of the cursor's own time already listed.
        sql += QStringLiteral(" AND created_at <= ? AND (created_at < ? OR rowid < ?)");
        // The placeholders go by position, so the time is bound twice, in the order in which the
        // conditions were added.
        args << after->createdAt << after->createdAt << after->row;
    }
    // One row past the page says whether another page follows.
    sql += QStringLiteral(" ORDER BY created_at DESC, rowid DESC LIMIT ?");
    // For a page of 20 this asks for 21. The extra row is never put on the page; it only shows
    // that there is more.
    args << size + 1;
    const auto rows = deps_.db.rawQuery(sql, args);
    LaundryHistoryPage page;
    const int shown = std::min<int>(size, static_cast<int>(rows.size()));
    page.orders.reserve(shown);
    for (int i = 0; i < shown; ++i) page.orders.append(LaundryOrder::fromMap(rows.at(i)));
    if (rows.size() > size) {
        // The cursor is the last order shown, not the extra one. Taking the extra row would skip
        // it, because the next page begins after the cursor.
        const QVariantMap& last = rows.at(shown - 1);
        page.next = LaundryHistoryCursor{last.value(QStringLiteral("created_at")).toString(),
                                         last.value(QStringLiteral("history_row")).toLongLong()};
    }
    return page;
}

std::optional<LaundryOrder> LaundryRepository::getOrder(const QString& id) {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM laundry_orders WHERE id = ? LIMIT 1"), {id});
    if (rows.isEmpty()) return std::nullopt;
    return LaundryOrder::fromMap(rows.first());
}

// Maps stored and requested statuses to the names used in stages(): " Claimed " becomes
// "completed" and a blank becomes "new". An unknown text passes through in lower case, and
// isAllowedMove then refuses it.
QString LaundryRepository::normalizeStatus(const QString& status) {
    const QString s = status.trimmed().toLower();
    if (s.isEmpty() || s == laundry_vocab::received()) return laundry_vocab::newStage();
    if (s == laundry_vocab::claimed()) return laundry_vocab::completed();
    return s;
}

// Only the first argument is normalized here; the second must already be, as updateOrderStatus
// ensures. "received" to "washing" passes because it counts as "new", "washing" to "folding" fails
// because it skips drying, and "ready" to "cancelled" passes.
bool LaundryRepository::isAllowedMove(const QString& from, const QString& to) {
    const int at = static_cast<int>(stages().indexOf(normalizeStatus(from)));
    if (at < 0 || at == stages().size() - 1) return false;  // completed, cancelled or unknown
    return to == stages().at(at + 1) || to == laundry_vocab::cancelled();
}

// Fills in missing amounts and brings the rest into range. With 5 kilos at 70, add-ons of 50, a
// discount of 40 and 100 paid, the subtotal is 400, the total 360, the balance 260 and the payment
// status "partial".
LaundryOrder LaundryRepository::normalizeOrder(const LaundryOrder& order, const QString& now) {
    LaundryOrder o = order;
    o.quantity = order.quantity < 0 ? 0.0 : order.quantity;
    o.rate = order.rate < 0 ? 0.0 : order.rate;
    // Written as "not greater than 0" so that NaN is recomputed too. A positive subtotal or total
    // from the caller is kept, even where it differs from quantity times rate.
    if (!(order.subtotal > 0))
        o.subtotal = (order.quantityType == QLatin1String("fixed") ? o.rate : o.quantity * o.rate) + order.addOnTotal();
    if (!(order.total > 0)) o.total = o.subtotal - std::max(0.0, order.discount);
    o.total = std::max(0.0, o.total);
    // Needs the total already raised to at least 0, since clamp requires its lower bound not to
    // exceed the upper. Paying 500 on a total of 360 is stored as 360, with no balance and no
    // change due.
    o.paidAmount = std::clamp(order.paidAmount, 0.0, o.total);
    o.balance = std::max(0.0, o.total - o.paidAmount);
    // An order with a total of 0 also ends up here as "unpaid", since its paid amount is clamped
    // to 0. Its balance of 0 keeps it out of the part of the board for money owed.
    if (o.paidAmount == 0)
        o.paymentStatus = QStringLiteral("unpaid");
    else
        o.paymentStatus = o.balance > 0.01 ? QStringLiteral("partial") : QStringLiteral("paid");
    if (order.quantityType == QLatin1String("kilo")) o.kilos = o.quantity;
    if (!o.updatedAt || o.updatedAt->isEmpty()) o.updatedAt = now;
    return o;
}

// Gives the next candidate after a number that is taken: "L-0099" becomes "L-0100", and "TAG"
// becomes "TAG-2", which itself becomes "TAG-3" on a further call.
QString LaundryRepository::nextOrderNumber(const QString& number) {
    int digits = 0;
    while (digits < number.size() && number.at(number.size() - 1 - digits).isDigit()) ++digits;
    if (digits == 0) return number + QStringLiteral("-2");
    const QString head = number.left(number.size() - digits);
    const QString tail = number.right(digits);
    // Count up in text, so any length of digits works.
    QString next = tail;
    // Works from the last digit to the left. A 9 becomes 0 and carries on; the first other digit
    // is raised by one and ends the loop, so leading zeros keep their places.
    int i = next.size() - 1;
    while (i >= 0) {
        if (next.at(i) == QLatin1Char('9')) {
            next[i] = QLatin1Char('0');
            --i;
        } else {
            next[i] = QChar(next.at(i).unicode() + 1);
            break;
        }
    }
    // Reached past the first digit only if the tail was all nines: "99" has become "00" and now
    // turns into "100".
    if (i < 0) next.prepend(QLatin1Char('1'));
    return head + next;
}

// Call this inside the transaction that stores the order, or another writer could take the number
// between the check and the insert.
QString LaundryRepository::freeOrderNumber(const QString& wanted, const QString& orderId) {
    QString number = wanted.trimmed();
    if (number.isEmpty()) {
        // Drops the first five digits of the millisecond time: 1734250000123 gives "L-50000123".
        // These eight digits repeat after about 28 hours, so the check below is needed for
        // generated numbers as well.
        const QString ms = QString::number((deps_.clock ? *deps_.clock : Clock::system()).now().msecsSinceEpoch());
        number = QStringLiteral("L-") + ms.mid(5);
    }
    // The order's own row is excluded, so an order stored again under the same id keeps its number
    // instead of counting up against itself.
    while (deps_.db.instance()
               .scalar(QStringLiteral("SELECT 1 FROM laundry_orders WHERE order_number = ? AND id <> ? LIMIT 1"),
                       {number, orderId})
               .isValid())
        number = nextOrderNumber(number);
    return number;
}

// Stores a new order for the given service, whose id and name replace those in the order. No sale
// is recorded here, even for a paid order; saveOrder and updateOrderStatus do that once the order
// is completed.
LaundryOrder LaundryRepository::createOrder(const LaundryOrder& order, const LaundryService& service) {
    LaundryOrder o = order;
    if (o.id.trimmed().isEmpty()) o.id = newId();
    o.serviceId = service.id;
    o.serviceName = service.name;
    // Has to come before normalizeOrder, which multiplies the rate into the subtotal. A rate above
    // 0 in the order, such as an agreed price, is kept.
    if (!(o.rate > 0)) o.rate = service.price;
    o.status = normalizeStatus(o.status);
    const QString now = nowText();
    if (o.createdAt.trimmed().isEmpty()) o.createdAt = now;
    o = normalizeOrder(o, now);
    deps_.db.transaction([&] {
        // Assigned to the outer order, so the returned copy carries the number that was actually
        // stored.
        o.orderNumber = freeOrderNumber(o.orderNumber, o.id);
        // laundry_orders has no unique key but its id: replacing is exact.
        deps_.db.insert(QStringLiteral("laundry_orders"), o.toMap(), AppDatabase::Conflict::Replace);
    });
    return o;
}

// Records the sale of a completed, paid order at most once. It must run in the caller's
// transaction after the order row is written, because the UPDATE below would otherwise find no row
// to link.
void LaundryRepository::ensureSale(LaundryOrder& order, const LaundryCashier& cashier, QStringList& committedSales) {
    // The stored sale id is the guard against a second sale, which is why saveOrder restores it
    // from the database before calling this.
    if (order.salesTransactionId && !order.salesTransactionId->trimmed().isEmpty()) return;
    // The throw undoes the caller's transaction, so on a terminal without sales a paid order
    // cannot be completed.
    if (!deps_.sales) throw AppError::state(QStringLiteral("Sales are not available on this terminal."));
    const QString saleId = deps_.sales->recordLaundrySale(order, cashier);
    order.salesTransactionId = saleId;
    deps_.db.execute(QStringLiteral("UPDATE laundry_orders SET sales_transaction_id = ? WHERE id = ?"),
                     {saleId, order.id});
    // Only noted here, because the transaction is still open and may yet be rolled back.
    committedSales << saleId;
}

// Call this after the commit: a listener told earlier could act on a sale that is then rolled
// back.
void LaundryRepository::announceSales(const QStringList& saleIds) {
    if (!deps_.sales) return;
    for (const QString& id : saleIds) deps_.sales->saleCommitted(id);
}

// Saves edits to an order, such as its payment, without moving it. An order completed while unpaid
// gets its sale here, when a later save marks it as paid.
LaundryOrder LaundryRepository::saveOrder(const LaundryOrder& order, const LaundryCashier& cashier) {
    LaundryOrder o = normalizeOrder(order, nowText());
    QStringList sales;
    deps_.db.transaction([&] {
        // Read inside the transaction, so no other writer can move the order between this read and
        // the write of the whole row. A changed order number or creation time from the caller is
        // ignored for the same reason as the stage.
        if (const auto stored = getOrder(o.id)) {
            // What only moves change, as stored now: a caller's older copy
            // never takes a stage back or forgets a deduction or a sale.
            o.status = stored->status;
            o.washingSuppliesDeducted = stored->washingSuppliesDeducted;
            o.packagingSuppliesDeducted = stored->packagingSuppliesDeducted;
            o.salesTransactionId = stored->salesTransactionId;
            o.completedAt = stored->completedAt;
            o.cancelledAt = stored->cancelledAt;
            o.createdAt = stored->createdAt;
            o.orderNumber = stored->orderNumber;
        } else {
            o.orderNumber = freeOrderNumber(o.orderNumber, o.id);
            if (o.createdAt.trimmed().isEmpty()) o.createdAt = nowText();
        }
        deps_.db.insert(QStringLiteral("laundry_orders"), o.toMap(), AppDatabase::Conflict::Replace);
        if (o.isCompleted() && o.isPaid()) ensureSale(o, cashier, sales);
    });
    announceSales(sales);
    return o;
}

// Moves an order one stage forward or cancels it. An empty result means success; a text is the
// reason for refusal to show to the user.
std::optional<QString> LaundryRepository::updateOrderStatus(const QString& id, const QString& status,
                                                            const LaundryCashier& cashier) {
    // Stands outside the try block, so this error reaches the caller instead of being turned into
    // the general failure text.
    deps_.db.instance();  // "Database has not been initialized" without an open handle
    const QString target = normalizeStatus(status);
    QStringList sales;
    std::optional<QString> result;
    try {
        // Refusals returned from inside the lambda come before the first write, so ending the
        // transaction normally changes nothing. Once supplies may have been deducted, a refusal
        // has to be thrown instead.
        result = deps_.db.transaction([&]() -> std::optional<QString> {
            const auto stored = getOrder(id);
            if (!stored) return QString::fromLatin1(kNotFound);
            LaundryOrder order = *stored;
            // The specific refusals come first. isAllowedMove would refuse these cases too, but
            // only with the general message.
            if (order.status == laundry_vocab::cancelled()) return QString::fromLatin1(kCancelledFinal);
            if (order.isCompleted() && target == laundry_vocab::completed())
                return QString::fromLatin1(kAlreadyCompleted);
            if (!isAllowedMove(order.status, target)) return QString::fromLatin1(kMoveNotAllowed);
            const QString now = nowText();
            const bool washing = target == laundry_vocab::washing();
            const bool ready = target == laundry_vocab::ready();
            // Each kind of supply is deducted once per order: washing supplies on entering
            // "washing", packaging on entering "ready". The flags are stored with the order and
            // prevent a second deduction.
            if ((washing && !order.washingSuppliesDeducted) || (ready && !order.packagingSuppliesDeducted)) {
                const auto services = deps_.db.rawQuery(
                    QStringLiteral("SELECT * FROM laundry_services WHERE id = ? LIMIT 1"), {order.serviceId});
                // The lookup ignores is_active, so an order whose service was taken out of use
                // still deducts. If the row is missing, the move goes ahead without a deduction
                // and the flag stays false.
                if (!services.isEmpty()) {
                    LaundryStageDeduction deduction({deps_.db, currentBranchId(), now, [this] { return newId(); }});
                    if (const auto refused =
                            deduction.deductStageSupplies(order, LaundryService::fromMap(services.first()), washing))
                        throw AppError::state(*refused);
                    if (washing)
                        order.washingSuppliesDeducted = true;
                    else
                        order.packagingSuppliesDeducted = true;
                }
            }
            order.status = target;
            order.updatedAt = now;
            if (target == laundry_vocab::completed()) order.completedAt = now;
            if (target == laundry_vocab::cancelled()) order.cancelledAt = now;
            // Status, times and deduction flags go into one update in the same transaction as the
            // deduction, so supplies cannot be taken without the flag that records it.
            deps_.db.update(QStringLiteral("laundry_orders"), withoutId(order.toMap()), QStringLiteral("id = ?"),
                            {order.id});
            // Comes after the update because ensureSale writes the sale id to the stored row, and
            // the earlier map would overwrite it with the old value.
            if (target == laundry_vocab::completed() && order.isPaid()) ensureSale(order, cashier, sales);
            return std::nullopt;
        });
    } catch (const AppError& e) {
        // State errors carry texts meant for the user, such as a refused deduction or missing
        // sales. Errors of another kind are replaced by the general message.
        return e.kind() == AppError::Kind::State ? e.message() : QString::fromLatin1(kUpdateFailed);
    } catch (const std::exception&) {
        return QString::fromLatin1(kUpdateFailed);
    }
    // An exception has already returned above, so a sale from a rolled-back move is not announced.
    // After a refusal the list is empty and nothing happens.
    announceSales(sales);
    return result;
}

int LaundryRepository::customerOrderCount(const QString& customerId) {
    // Orders without a customer share a blank id, so a blank argument gives 0 instead of counting
    // them as one customer's orders.
    if (customerId.trimmed().isEmpty()) return 0;
    // The second term lets the partial customer index answer the count.
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM laundry_orders WHERE customer_id = ? "
                                                       "AND COALESCE(customer_id, '') <> ''"),
                                        {customerId});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toInt();
}

// Gives no value for a blank id, an unknown sale and a sale with a blank time alike; callers
// cannot tell these apart.
std::optional<QString> LaundryRepository::saleRecordedAt(const QString& saleId) {
    if (saleId.trimmed().isEmpty()) return std::nullopt;
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT created_at FROM transactions WHERE id = ? LIMIT 1"), {saleId});
    if (rows.isEmpty()) return std::nullopt;
    const QString at = rows.first().value(QStringLiteral("created_at")).toString();
    if (at.trimmed().isEmpty()) return std::nullopt;
    return at;
}

// ---- set-up changes ---------------------------------------------------------------

namespace {

// Names and units are one when they agree trimmed, in any letter case.
bool sameText(const QVariant& stored, const QString& wanted) {
    // Compared in Qt because SQLite by default folds only ASCII letters: "É" and "é" are the same
    // here but would differ in a NOCASE comparison.
    return readText(stored).trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

// Stops NaN and infinity before they reach the database. Negative values pass. The second argument
// completes the message, as in "Enter a valid stock."
void requireFinite(double value, const char* what) {
    if (!std::isfinite(value)) throw AppError::state(QStringLiteral("Enter a valid %1.").arg(QLatin1String(what)));
}

// The last three numbers are detergent and fabcon in ml per kilo and plastic pieces per order.
// Fields not set here keep the defaults of LaundryService.
QVariantMap sampleService(const QString& id, const char* name, const char* pricing, double price, double detergent,
                          double fabcon, double plastic) {
    LaundryService s;
    s.id = id;
    s.name = QString::fromUtf8(name);
    s.pricingType = QString::fromLatin1(pricing);
    s.price = price;
    s.detergentMlPerKg = detergent;
    s.fabconMlPerKg = fabcon;
    s.plasticPcsPerOrder = plastic;
    return s.toMap();
}

QVariantMap sampleSupply(const QString& id, const char* name, const char* unit, double lowStock) {
    LaundrySupply s;
    s.id = id;
    s.name = QString::fromUtf8(name);
    s.unit = QString::fromLatin1(unit);
    s.lowStockLevel = lowStock;
    return s.toMap();
}

}  // namespace

// Saves a service together with its full recipe, for new and existing services alike. An empty
// recipe removes the lines stored before.
LaundryService LaundryRepository::saveService(const LaundryService& service, const QList<LaundryRecipeItem>& recipe) {
    ensureSeeded();
    LaundryService s = service.copyWith({.name = service.name.trimmed()});
    if (s.name.isEmpty()) throw AppError::state(QStringLiteral("Enter the service name."));
    for (const double v : {s.price, s.turnaroundHours, s.minimumBillableWeight, s.minimumCharge, s.detergentMlPerKg,
                           s.fabconMlPerKg, s.plasticPcsPerOrder})
        requireFinite(v, "number");
    // The id is needed before the duplicate check, which leaves out the service's own row, and
    // before its recipe lines are stored.
    if (s.id.trimmed().isEmpty()) s = s.copyWith({.id = newId()});
    deps_.db.transaction([&] {
        bool duplicate = false;
        // Only active services count, so the name of a service taken out of use can be used again.
        // The check shares the transaction with the write, so two saves cannot both find the name
        // free.
        for (const QVariantMap& row : deps_.db.rawQuery(
                 QStringLiteral("SELECT id, name FROM laundry_services WHERE is_active = 1 AND id <> ?"), {s.id}))
            duplicate = duplicate || sameText(row.value(QStringLiteral("name")), s.name);
        if (duplicate) throw AppError::state(QString::fromLatin1(kDuplicateService));
        // The table's only key is its id, so replacing the row is exact.
        deps_.db.insert(QStringLiteral("laundry_services"), s.toMap(), AppDatabase::Conflict::Replace);
        saveRecipe(recipe, s.id);
    });
    return s;
}

// Any stored order counts, including completed and cancelled ones.
bool LaundryRepository::isServiceUsed(const QString& serviceId) {
    return deps_.db.instance()
        .scalar(QStringLiteral("SELECT 1 FROM laundry_orders WHERE service_id = ? LIMIT 1"), {serviceId})
        .isValid();
}

void LaundryRepository::deleteService(const QString& serviceId) {
    deps_.db.transaction([&] {
        // The row stays because orders refer to it: updateOrderStatus still reads it to deduct
        // supplies for orders in progress.
        deps_.db.execute(QStringLiteral("UPDATE laundry_services SET is_active = 0 WHERE id = ?"), {serviceId});
    });
}

// Prepares the branch balances for editing a supply. An empty list means that there is no branch
// stock or no branch.
QList<QVariantMap> LaundryRepository::supplyBranchAssignments(const LaundrySupply& supply) {
    if (!deps_.stock) return {};
    QList<QVariantMap> entries = deps_.stock->assignments(supply.id, supply.lowStockLevel, supply.stockQty);
    // With a single branch the supply's own figures are that branch's figures, so they replace the
    // stored balance. If 40 is entered for a supply whose balance is 25, the entry says 40. With
    // several branches the balances stay as read, since a total cannot be split among them.
    if (entries.size() == 1) {
        entries[0].insert(QStringLiteral("quantity"), supply.stockQty);
        entries[0].insert(QStringLiteral("low_stock_level"), supply.lowStockLevel);
        entries[0].insert(QStringLiteral("is_active"), 1);
    }
    return entries;
}

// Creates, changes or brings back a supply, then its branch balances. The returned record can
// differ from the one passed in, in its id as well as in its stock.
LaundrySupply LaundryRepository::saveSupply(const LaundrySupply& supply, const QList<QVariantMap>& assignments) {
    ensureSeeded();
    LaundrySupply record = supply.copyWith({.name = supply.name.trimmed(), .unit = supply.unit.trimmed()});
    if (record.name.isEmpty()) throw AppError::state(QStringLiteral("Enter the supply name."));
    if (record.unit.isEmpty()) record.unit = QStringLiteral("pcs");
    requireFinite(record.stockQty, "stock");
    requireFinite(record.lowStockLevel, "low stock alert");
    requireFinite(record.costPerUnit, "cost per unit");
    record.id = record.id.trimmed();
    return deps_.db.transaction([&] {
        bool stored = false;
        QString twin;  // the latest inactive supply of the same name and unit
        // Reads inactive rows too, as they are candidates to bring back. The rowid order makes the
        // last match, and so the newest row, the twin.
        for (const QVariantMap& row : deps_.db.rawQuery(
                 QStringLiteral("SELECT id, name, unit, is_active FROM laundry_supplies ORDER BY rowid ASC"))) {
            const QString id = readText(row.value(QStringLiteral("id")));
            // The supply's own row is skipped before the name test, so saving it unchanged is not
            // refused as a duplicate of itself.
            if (!record.id.isEmpty() && id == record.id) {
                stored = true;
                continue;
            }
            if (!sameText(row.value(QStringLiteral("name")), record.name) ||
                !sameText(row.value(QStringLiteral("unit")), record.unit) || id.isEmpty())
                continue;
            // A missing flag is read as active, so such a row also blocks a second supply of the
            // same name and unit.
            if (readInt(row.value(QStringLiteral("is_active")), 1) != 0)
                throw AppError::state(QString::fromLatin1(kDuplicateSupply));
            twin = id;
        }
        // A supply whose id is already stored keeps it, even if an inactive twin exists. Otherwise
        // the twin's id wins, even over an id the caller gave; a new id is made only when there is
        // neither.
        if (!stored) {
            // A supply taken out of use earlier comes back under its own id,
            // so its history and branch balances stay with it.
            if (!twin.isEmpty()) {
                record.id = twin;
                stored = true;
            } else if (record.id.isEmpty()) {
                record.id = newId();
            }
        }
        // An existing row is updated in place and keeps its rowid, on which the search for the
        // latest twin relies; replacing it would delete and insert it again.
        if (stored)
            deps_.db.update(QStringLiteral("laundry_supplies"), withoutId(record.toMap()), QStringLiteral("id = ?"),
                            {record.id});
        else
            deps_.db.insert(QStringLiteral("laundry_supplies"), record.toMap(), AppDatabase::Conflict::Abort);
        if (deps_.stock) {
            // An empty list from the caller means "not given", not "no branches". If the fallback
            // is empty too, the stock_qty written above stands.
            const QList<QVariantMap> entries = assignments.isEmpty() ? supplyBranchAssignments(record) : assignments;
            if (!entries.isEmpty()) {
                deps_.stock->saveAssignments(entries, record.id);
                // The balances decide: saving branches with 10 and 15 makes stock_qty 25, whatever
                // was entered for the supply as a whole.
                record.stockQty = deps_.stock->total(record.id);
                deps_.db.execute(QStringLiteral("UPDATE laundry_supplies SET stock_qty = ? WHERE id = ?"),
                                 {record.stockQty, record.id});
            }
        }
        return record;
    });
}

void LaundryRepository::deleteSupply(const QString& supplyId) {
    deps_.db.transaction([&] {
        // Recipe lines and logs keep pointing to the row, and saveSupply can bring it back under
        // the same id.
        deps_.db.execute(QStringLiteral("UPDATE laundry_supplies SET is_active = 0 WHERE id = ?"), {supplyId});
    });
}

LaundryRepository::SampleLoad LaundryRepository::loadSampleSetup() {
    deps_.db.instance();  // "Database has not been initialized" without an open handle
    ensureSeeded();
    // ensureSeeded merges only once per object, so duplicates that appeared since then are cleared
    // here.
    mergeDuplicateSupplies();
    // Loaded samples are usable as they stand: each supply gets a balance in
    // this terminal's branch, where washing deducts and Stock In adds.
    const QString branchId = deps_.stock ? currentBranchId() : QString();
    return deps_.db.transaction([&] {
        SampleLoad added;
        // Counts active rows only, so the samples can be loaded again after resetSetup although
        // the old rows are still there.
        const auto anyActive = [&](const char* table) {
            return deps_.db.instance()
                .scalar(QStringLiteral("SELECT 1 FROM %1 WHERE is_active = 1 LIMIT 1").arg(QLatin1String(table)))
                .isValid();
        };
        // Both checks come before the first insert, and the two halves are independent: with
        // services present but no supplies, only the supplies are added.
        const bool haveServices = anyActive("laundry_services");
        const bool haveSupplies = anyActive("laundry_supplies");
        if (!haveServices) {
            const QList<QVariantMap> rows{
                sampleService(newId(), "Wash Only", "per_kilo", 70, 10, 3, 1),
                sampleService(newId(), "Dry Only", "per_kilo", 60, 0, 0, 0),
                sampleService(newId(), "Wash & Dry", "per_kilo", 120, 12, 5, 1),
                sampleService(newId(), "Fold", "fixed", 30, 0, 0, 0),
                sampleService(newId(), "Iron / Press", "per_kilo", 80, 0, 0, 0),
                sampleService(newId(), "Comforter", "fixed", 250, 60, 20, 1),
            };
            for (const QVariantMap& row : rows)
                deps_.db.insert(QStringLiteral("laundry_services"), row, AppDatabase::Conflict::Abort);
            added.services = static_cast<int>(rows.size());
        }
        if (!haveSupplies) {
            // These rows get new ids. Unlike saveSupply, this does not bring back inactive
            // supplies of the same name.
            const QList<QVariantMap> rows{
                sampleSupply(newId(), "Liquid Detergent", "ml", 1000),
                sampleSupply(newId(), "Fabcon", "ml", 1000),
                sampleSupply(newId(), "Bleach", "ml", 500),
                sampleSupply(newId(), "Plastic Bag", "pcs", 25),
                sampleSupply(newId(), "Laundry Tag", "pcs", 25),
            };
            for (const QVariantMap& row : rows) {
                deps_.db.insert(QStringLiteral("laundry_supplies"), row, AppDatabase::Conflict::Abort);
                // A branch id is looked up only when branch stock is present, so this test also
                // covers the pointer used below. The balance starts at 0 with the sample's own
                // alert level.
                if (!branchId.isEmpty())
                    deps_.stock->saveAssignments({{{QStringLiteral("branch_id"), branchId},
                                                   {QStringLiteral("quantity"), 0},
                                                   {QStringLiteral("low_stock_level"), row.value(QStringLiteral("low_stock_level"))},
                                                   {QStringLiteral("is_active"), 1}}},
                                                 row.value(QStringLiteral("id")).toString());
            }
            added.supplies = static_cast<int>(rows.size());
        }
        // A half that was skipped is reported as 0, which lets the caller say that nothing was
        // added.
        return added;
    });
}

// Takes the chosen parts of the set-up out of use. Orders, recipes, logs and branch balances are
// not touched.
void LaundryRepository::resetSetup(bool clearServices, bool clearSupplies, const AuditRecordOptions& by) {
    deps_.db.instance();  // "Database has not been initialized" without an open handle
    deps_.db.transaction([&] {
        int services = 0;
        int supplies = 0;
        // The WHERE clause leaves out rows that are already inactive, so the returned number is
        // the count of rows really changed and can go into the audit record.
        if (clearServices)
            services =
                deps_.db.execute(QStringLiteral("UPDATE laundry_services SET is_active = 0 WHERE is_active = 1"));
        if (clearSupplies)
            supplies =
                deps_.db.execute(QStringLiteral("UPDATE laundry_supplies SET is_active = 0 WHERE is_active = 1"));
        // Recorded inside the transaction, so a failing audit entry also undoes the reset. An
        // entry is written even if no row changed.
        if (deps_.audit) {
            // The caller's options are kept except for the after-value and the reason, which are
            // overwritten here.
            AuditRecordOptions options = by;
            options.afterValue = QVariantMap{{QStringLiteral("clear_services"), clearServices},
                                             {QStringLiteral("clear_supplies"), clearSupplies},
                                             {QStringLiteral("services_deactivated"), services},
                                             {QStringLiteral("supplies_deactivated"), supplies}};
            options.reason = QStringLiteral("Reset Laundry Setup");
            deps_.audit->record(QStringLiteral("LAUNDRY_SETUP_RESET"), QStringLiteral("laundry"), options);
        }
    });
}

// ---- customers' laundry history and SMS attempts ----------------------------------

QList<LaundryCustomerOrderGroup> LaundryRepository::getCustomerOrderGroups() {
    // Groups by the three columns exactly as stored, so a customer whose number changed between
    // orders appears in two groups. MAX picks the newest time because ISO texts sort in time
    // order.
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT customer_id, customer_name, contact_number, COUNT(*) AS order_count, "
                                         "MAX(created_at) AS newest FROM laundry_orders "
                                         "GROUP BY customer_id, customer_name, contact_number"));
    QList<LaundryCustomerOrderGroup> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows)
        out.append({readText(row.value(QStringLiteral("customer_id"))),
                    readText(row.value(QStringLiteral("customer_name"))),
                    readText(row.value(QStringLiteral("contact_number"))),
                    static_cast<int>(readInt(row.value(QStringLiteral("order_count")), 0)),
                    readText(row.value(QStringLiteral("newest")))});
    return out;
}

// Tells when the same customer last ordered, apart from the given order. The three texts must
// match exactly, as in the groups above.
QString LaundryRepository::newestOrderInGroupExcept(const QString& customerId, const QString& customerName,
                                                    const QString& contactNumber, const QString& excludeOrderId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT MAX(created_at) AS newest FROM laundry_orders "
                       "WHERE customer_id = ? AND customer_name = ? AND contact_number = ? AND id <> ?"),
        {customerId, customerName, contactNumber, excludeOrderId});
    // MAX over no rows still returns one row holding NULL, so "no other order" arrives through
    // readText and not as an empty result.
    return rows.isEmpty() ? QString() : readText(rows.first().value(QStringLiteral("newest")));
}

// Logs failed attempts as well as sent ones. The result message is kept only for a failure; for a
// sent message error_message is empty. sent_at is the time of logging, taken here and not from the
// caller.
void LaundryRepository::logSms(const LaundrySmsAttempt& attempt) {
    // The text columns are NOT NULL: an absent text is stored empty.
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    // A new id each time: an attempt is never merged into another.
    const QVariantMap row{
        {QStringLiteral("id"), newId()},
        {QStringLiteral("laundry_order_id"), text(attempt.orderId)},
        {QStringLiteral("order_no"), text(attempt.orderNumber)},
        {QStringLiteral("customer_name"), text(attempt.customerName)},
        {QStringLiteral("phone_number"), text(attempt.phoneNumber)},
        {QStringLiteral("message_type"), text(attempt.messageType)},
        {QStringLiteral("message_body"), text(attempt.messageBody)},
        {QStringLiteral("selected_sim"), text(attempt.selectedSim)},
        {QStringLiteral("status"), attempt.sent ? QStringLiteral("sent") : QStringLiteral("failed")},
        {QStringLiteral("error_message"), attempt.sent ? QStringLiteral("") : text(attempt.resultMessage)},
        {QStringLiteral("sent_by"), text(attempt.sentBy)},
        {QStringLiteral("sent_at"), nowText()},
    };
    deps_.db.transaction(
        [&] { deps_.db.insert(QStringLiteral("laundry_sms_logs"), row, AppDatabase::Conflict::Abort); });
}

}  // namespace qpos
