/*
 * Keeps the stock of module resources per branch as current balances plus a log of movements, and
 * sends changes to the backend. adjust() and saveAssignments() write inside a transaction, mark
 * what they touched as pending and start a push only afterwards, so a failed push leaves the local
 * change in place. pushAdjustment() and pushAssignments() mark rows synced once the backend has
 * accepted them, and syncPending() gathers what is still pending and sends it again through the
 * same two methods.
 */
#include "services/module_branch_inventory_service.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <cmath>

#include "local_db/app_database.h"
#include "repositories/branch_lookup.h"
#include "services/backend_push.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/lenient.h"

namespace qpos {

// Passed as resourceType, these texts are stored in both tables and become part of the backend
// path, so a changed value would no longer match rows already written.
const QString ModuleBranchInventoryService::kCoffeeIngredient = QStringLiteral("coffee_ingredient");
const QString ModuleBranchInventoryService::kLaundrySupply = QStringLiteral("laundry_supply");

namespace {

// The two table names serve the insert calls only: the SQL texts below spell the tables out, and
// syncPending() writes 'pending' as a literal. Renaming a table or that status means changing both
// places.
const QString kBalances = QStringLiteral("module_branch_inventory_balances");
const QString kMovements = QStringLiteral("module_branch_inventory_movements");
const QString kPending = QStringLiteral("pending");
const QString kSynced = QStringLiteral("synced");

QVariant col(const QVariantMap& row, const char* name) { return row.value(QLatin1String(name)); }

// A value that is unreadable, NaN or infinite counts as 0, which keeps such values out of answers
// and request bodies. adjust() does not filter its quantity argument this way, so that a
// non-finite one is refused there instead of being taken as 0.
double number(const QVariant& value) {
    const double d = readDouble(value, 0.0);
    return std::isfinite(d) ? d : 0.0;
}

QString modulePath(const QString& resourceType, const QString& resourceId, const char* action) {
    return QStringLiteral("api/v1/module-inventory/") + BackendPush::segment(resourceType) + QLatin1Char('/') +
           BackendPush::segment(resourceId) + QLatin1Char('/') + QLatin1String(action);
}

// The new balance after a movement of this type, from the current one.
double balanceAfter(const QString& movementType, double current, double quantity) {
    // With a current balance of 10 and a quantity of -3, "stock_in" gives 13, an unlisted type
    // gives 7 and "set" gives -3, which adjust() then refuses. The sign of the quantity matters
    // only for "adjustment" and "set".
    const QString type = movementType.trimmed().toLower();
    if (type == QLatin1String("stock_in") || type == QLatin1String("return")) return current + std::fabs(quantity);
    if (type == QLatin1String("adjustment") || type == QLatin1String("set")) return quantity;
    return current - std::fabs(quantity);
}

}  // namespace

ModuleBranchInventoryService::ModuleBranchInventoryService(Dependencies deps) : deps_(std::move(deps)) {}

ModuleBranchInventoryService::~ModuleBranchInventoryService() = default;

// An injected generator must give unique values: adjust() uses one as the movement's row id and as
// the movement_uuid by which pushAdjustment() finds the row to mark.
QString ModuleBranchInventoryService::newId() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString ModuleBranchInventoryService::nowText() const {
    return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso();
}

QString ModuleBranchInventoryService::currentBranchId() {
    // The schema call comes first because the lookup reads the branch and terminal tables. Without
    // a deviceId callback the lookup gets a null device id.
    deps_.db.ensureBranchTerminalSchema();
    return branch_lookup::currentBranchId(deps_.db, deps_.deviceId ? deps_.deviceId() : QString());
}

double ModuleBranchInventoryService::currentQuantity(const QString& resourceType, const QString& resourceId) {
    const QString branch = currentBranchId();
    if (branch.isEmpty()) return 0;
    // Picks its row by the same filter and order as adjust(), so for the same branch both work
    // from the same balance. An inactive row counts as no row.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT quantity FROM module_branch_inventory_balances WHERE branch_id = ? AND "
                       "resource_type = ? AND resource_id = ? AND is_active = 1 ORDER BY rowid LIMIT 1"),
        {branch, resourceType, resourceId});
    return rows.isEmpty() ? 0.0 : number(col(rows.first(), "quantity"));
}

double ModuleBranchInventoryService::total(const QString& resourceType, const QString& resourceId) {
    deps_.db.ensureModuleBranchInventorySchema();
    // SUM over no rows is NULL in SQL; COALESCE turns that into 0 for a resource without active
    // balances.
    return number(deps_.db.instance().scalar(
        QStringLiteral("SELECT COALESCE(SUM(quantity), 0) AS total FROM module_branch_inventory_balances "
                       "WHERE resource_type = ? AND resource_id = ? AND is_active = 1"),
        {resourceType, resourceId}));
}

double ModuleBranchInventoryService::adjust(const QString& branchId, const QString& movementType, const QString& note,
                                            const QString& resourceId, const QString& resourceType, double quantity) {
    deps_.db.ensureModuleBranchInventorySchema();
    const QString branch = branchId.trimmed();
    if (branch.isEmpty()) throw AppError::state(QStringLiteral("Set up a branch before updating stock."));
    const QString movementId = newId();
    const QString now = nowText();
    // Declared outside the lambda so that the push after the transaction sends the same values
    // that were stored.
    QVariantMap movement;
    // The balance is read inside the write transaction: a sale's deduction
    // between a read outside it and this write would be overwritten.
    const double after = deps_.db.transaction([&] {
        const auto rows = deps_.db.rawQuery(
            QStringLiteral("SELECT id, quantity, version FROM module_branch_inventory_balances WHERE branch_id = ? "
                           "AND resource_type = ? AND resource_id = ? AND is_active = 1 ORDER BY rowid LIMIT 1"),
            {branch, resourceType, resourceId});
        // This refusal and the two below come before the first write, so a refused adjustment has
        // changed neither table.
        if (rows.isEmpty()) throw AppError::state(QStringLiteral("This item is not assigned to the active branch."));
        const QVariantMap& balance = rows.first();
        const double next = balanceAfter(movementType, number(col(balance, "quantity")), quantity);
        // Must precede the sign test: NaN < 0 is false, so NaN would pass it and be stored, and
        // negative infinity would be reported as insufficient stock.
        if (!std::isfinite(next)) throw AppError::state(QStringLiteral("Enter a valid quantity."));
        if (next < 0) throw AppError::state(QStringLiteral("Insufficient stock in the active branch."));
        // The version goes up by one with each adjustment, 4 becoming 5; an unreadable version
        // counts as 0 and becomes 1.
        deps_.db.execute(QStringLiteral("UPDATE module_branch_inventory_balances SET quantity = ?, version = ?, "
                                        "sync_status = ?, updated_at = ? WHERE id = ?"),
                         {next, readInt64(col(balance, "version"), 0) + 1, kPending, now, col(balance, "id")});
        movement = {{QStringLiteral("id"), movementId},
                    {QStringLiteral("movement_uuid"), movementId},
                    {QStringLiteral("branch_id"), branch},
                    {QStringLiteral("resource_type"), resourceType},
                    {QStringLiteral("resource_id"), resourceId},
                    {QStringLiteral("movement_type"), movementType},
                    {QStringLiteral("quantity"), quantity},
                    {QStringLiteral("balance_after"), next},
                    {QStringLiteral("reference_type"), QString(QStringLiteral(""))},
                    {QStringLiteral("reference_id"), QString(QStringLiteral(""))},
                    {QStringLiteral("note"), note.isNull() ? QStringLiteral("") : note},
                    {QStringLiteral("sync_status"), kPending},
                    {QStringLiteral("created_at"), now}};
        // Abort makes a repeated id fail the adjustment instead of replacing an earlier movement
        // in the log.
        deps_.db.insert(kMovements, movement, AppDatabase::Conflict::Abort);
        return next;
    });
    // The returned future is dropped on purpose: the caller gets the new balance without waiting,
    // and a movement that was not accepted stays pending for syncPending().
    if (deps_.push) {
        runGuarded(
            QStringLiteral("Module stock adjustment push"), [&] { (void)pushAdjustment(movement); },
            FailureMode::DebugLine);
    }
    return after;
}

QList<QVariantMap> ModuleBranchInventoryService::assignments(const QString& resourceId, const QString& resourceType,
                                                             double defaultLowStock, double defaultQuantity) {
    deps_.db.ensureModuleBranchInventorySchema();
    deps_.db.ensureBranchTerminalSchema();
    const QList<QVariantMap> branches = branch_lookup::activeBranches(deps_.db);
    QHash<QString, QVariantMap> byBranch;
    // Inactive rows are read too, so a branch that was switched off still shows its stored
    // quantity and its own is_active value. Should a branch have several rows, the one with the
    // lowest rowid is kept.
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT * FROM module_branch_inventory_balances WHERE resource_type = ? "
                                          "AND resource_id = ? ORDER BY rowid"),
                           {resourceType, resourceId})) {
        const QString branch = readText(col(row, "branch_id"));
        if (!byBranch.contains(branch)) byBranch.insert(branch, row);
    }
    QList<QVariantMap> out;
    out.reserve(branches.size());
    for (const QVariantMap& branch : branches) {
        const QString id = readText(col(branch, "id"));
        QVariantMap a{{QStringLiteral("branch_id"), id},
                      {QStringLiteral("branch_name"), branch_lookup::branchName(branch)},
                      {QStringLiteral("branch_code"), branch_lookup::branchCode(branch)}};
        const auto found = byBranch.constFind(id);
        if (found != byBranch.cend()) {
            a.insert(QStringLiteral("quantity"), number(col(*found, "quantity")));
            // Only a NULL level takes the default; a stored 0 stays 0.
            const QVariant low = col(*found, "low_stock_level");
            a.insert(QStringLiteral("low_stock_level"), low.isNull() ? defaultLowStock : number(low));
            a.insert(QStringLiteral("is_active"), col(*found, "is_active"));
        } else {
            // The list is empty only while the first branch is handled. With three branches, no
            // rows and a default quantity of 12, the answers are 12, 0 and 0; if the first branch
            // has a row, the default quantity is not used at all.
            a.insert(QStringLiteral("quantity"), out.isEmpty() ? defaultQuantity : 0.0);
            a.insert(QStringLiteral("low_stock_level"), defaultLowStock);
            a.insert(QStringLiteral("is_active"), 1);
        }
        out.append(a);
    }
    return out;
}

void ModuleBranchInventoryService::saveAssignments(const QList<QVariantMap>& assignments, const QString& resourceId,
                                                   const QString& resourceType) {
    deps_.db.ensureModuleBranchInventorySchema();
    const QString now = nowText();
    deps_.db.transaction([&] {
        // Has to run before the inserts, or it would switch the new rows off again. It also marks
        // left-out branches pending, so syncPending() finds the resource even when an empty list
        // removed its last active branch.
        deps_.db.execute(QStringLiteral("UPDATE module_branch_inventory_balances SET is_active = 0, sync_status = ?, "
                                        "updated_at = ? WHERE resource_type = ? AND resource_id = ?"),
                         {kPending, now, resourceType, resourceId});
        for (const QVariantMap& a : assignments) {
            // A map without a branch is skipped. If two maps name the same branch, the later one
            // wins, because both produce the same id and the insert replaces.
            const QString branch = readText(a.value(QStringLiteral("branch_id"))).trimmed();
            if (branch.isEmpty()) continue;
            // The UNIQUE(branch, type, resource) key replaces a row of another
            // id (an imported one) for the same branch: meant here.
            deps_.db.insert(
                kBalances,
                {{QStringLiteral("id"), resourceType + QLatin1Char(':') + resourceId + QLatin1Char(':') + branch},
                 {QStringLiteral("branch_id"), branch},
                 {QStringLiteral("resource_type"), resourceType},
                 {QStringLiteral("resource_id"), resourceId},
                 {QStringLiteral("quantity"), number(a.value(QStringLiteral("quantity")))},
                 {QStringLiteral("low_stock_level"), number(a.value(QStringLiteral("low_stock_level")))},
                 {QStringLiteral("is_active"), 1},
                 {QStringLiteral("version"), 1},
                 {QStringLiteral("sync_status"), kPending},
                 {QStringLiteral("updated_at"), now}},
                AppDatabase::Conflict::Replace);
        }
    });
    // Sends the maps as the caller gave them, not the rows just stored.
    if (deps_.push) {
        runGuarded(
            QStringLiteral("Module branch stock push"),
            [&] { (void)pushAssignments(resourceType, resourceId, assignments); }, FailureMode::DebugLine);
    }
}

QFuture<bool> ModuleBranchInventoryService::pushAdjustment(const QVariantMap& movement) {
    if (!deps_.push) return QtFuture::makeReadyFuture(false);
    const QString uuid = readText(col(movement, "movement_uuid"));
    const QJsonObject body{{QStringLiteral("branch_id"), readText(col(movement, "branch_id"))},
                           {QStringLiteral("movement_uuid"), uuid},
                           {QStringLiteral("type"), readText(col(movement, "movement_type"))},
                           {QStringLiteral("quantity"), number(col(movement, "quantity"))},
                           {QStringLiteral("note"), readText(col(movement, "note"))}};
    // The continuation holds the database pointer and a copy of the id, not the service. It is
    // bound to context_ and does not run once the service is gone, so the database has to outlive
    // the service.
    AppDatabase* db = &deps_.db;
    return deps_.push
        ->post(modulePath(readText(col(movement, "resource_type")), readText(col(movement, "resource_id")), "adjust"),
               body, QStringLiteral("Module stock adjustment"))
        .then(&context_, [db, uuid](bool sent) {
            // A refused or failed request leaves the movement pending. On success only the
            // movement is marked; the balance that adjust() set to pending is marked by
            // pushAssignments().
            if (!sent) return false;
            return runGuarded(
                QStringLiteral("Marking a module stock movement synced"),
                [&] {
                    db->execute(QStringLiteral("UPDATE module_branch_inventory_movements SET sync_status = ? "
                                               "WHERE movement_uuid = ?"),
                                {kSynced, uuid});
                },
                FailureMode::DebugLine);
        });
}

QFuture<bool> ModuleBranchInventoryService::pushAssignments(const QString& resourceType, const QString& resourceId,
                                                            const QList<QVariantMap>& branches) {
    if (!deps_.push) return QtFuture::makeReadyFuture(false);
    QVariantList list;
    for (const QVariantMap& b : branches) list.append(b);
    const QJsonObject body{{QStringLiteral("branches"), QJsonArray::fromVariantList(list)}};
    AppDatabase* db = &deps_.db;
    return deps_.push
        ->put(modulePath(resourceType, resourceId, "branches"), body, QStringLiteral("Module branch stock"))
        .then(&context_, [db, resourceType, resourceId](bool sent) {
            // The request carries the resource's branch list as a whole, so one update marks all
            // its rows, the deactivated ones included.
            if (!sent) return false;
            return runGuarded(
                QStringLiteral("Marking module branch stock synced"),
                [&] {
                    db->execute(QStringLiteral("UPDATE module_branch_inventory_balances SET sync_status = ? "
                                               "WHERE resource_type = ? AND resource_id = ?"),
                                {kSynced, resourceType, resourceId});
                },
                FailureMode::DebugLine);
        });
}

QFuture<int> ModuleBranchInventoryService::syncPending() {
    deps_.db.ensureModuleBranchInventorySchema();
    // The steps are functions, not futures, so no request starts while the list is being built.
    // Each holds copies of the values read here.
    QList<std::function<QFuture<bool>()>> steps;
    int count = 0;
    QSet<QString> seen;
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT resource_type, resource_id FROM module_branch_inventory_balances "
                                          "WHERE sync_status = 'pending' ORDER BY rowid"))) {
        const QString type = readText(col(row, "resource_type"));
        const QString id = readText(col(row, "resource_id"));
        const QString key = type + QLatin1Char('|') + id;
        // One pending row is enough to send all active branches of its resource, so further
        // pending rows of that resource add no step.
        if (seen.contains(key)) continue;
        seen.insert(key);
        QList<QVariantMap> branches;
        for (const QVariantMap& b :
             deps_.db.rawQuery(QStringLiteral("SELECT branch_id, quantity, low_stock_level FROM "
                                              "module_branch_inventory_balances WHERE resource_type = ? AND "
                                              "resource_id = ? AND is_active = 1 ORDER BY rowid"),
                               {type, id}))
            branches.append({{QStringLiteral("branch_id"), readText(col(b, "branch_id"))},
                             {QStringLiteral("quantity"), number(col(b, "quantity"))},
                             {QStringLiteral("low_stock_level"), number(col(b, "low_stock_level"))}});
        // Counts branches, not requests: a resource with three active branches and two pending
        // movements give a count of 5 but only three steps.
        count += static_cast<int>(branches.size());
        steps.append([this, type, id, branches] { return pushAssignments(type, id, branches); });
    }
    // Movements follow the assignments, oldest first, with rowid settling equal times.
    for (const QVariantMap& m :
         deps_.db.rawQuery(QStringLiteral("SELECT * FROM module_branch_inventory_movements WHERE sync_status = "
                                          "'pending' ORDER BY created_at ASC, rowid ASC"))) {
        ++count;
        steps.append([this, m] { return pushAdjustment(m); });
    }
    // The count says what was gathered, not what succeeded: it is the same without a push client,
    // and when requests fail and their rows stay pending.
    if (!deps_.push) return QtFuture::makeReadyFuture(count);
    return BackendPush::inOrder(&context_, std::move(steps)).then([count] { return count; });
}

}  // namespace qpos
