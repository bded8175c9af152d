#include "repositories/cashier_shift_repository.h"

#include <cmath>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "models/compliance_configuration.h"
#include "repositories/shift_sync_hook.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/money.h"

namespace qpos {

namespace {

const QString kShifts = QStringLiteral("cashier_shifts");

}  // namespace

CashierShiftRepository::CashierShiftRepository(Dependencies deps) : deps_(std::move(deps)) {}

QString CashierShiftRepository::deviceId() const { return deps_.deviceId ? deps_.deviceId() : QString(); }

void CashierShiftRepository::pushShift(const QString& shiftId) {
    if (deps_.sync) deps_.sync->syncShiftInBackground(shiftId);
}

CashierShift CashierShiftRepository::openShift(const QString& cashierName, const QString& cashierUserId,
                                               std::optional<double> expectedHours, const QString& notes,
                                               double openingCash) {
    if (!isMoneyAmount(openingCash) || openingCash < 0) throw AppError::state(QString::fromLatin1(kInvalidOpeningCash));
    const QString at = now();
    CashierShift s;
    s.id = deps_.uuid();
    s.cashierUserId = cashierUserId;
    s.cashierName = cashierName;
    s.deviceId = deviceId();
    const QString name = deps_.deviceName ? deps_.deviceName().trimmed() : QString();
    s.deviceName = name.isEmpty() ? QStringLiteral("POS Device") : name;
    s.openingCash = openingCash;
    s.expectedCash = openingCash;
    s.status = QStringLiteral("open");
    s.openedAt = at;
    s.createdAt = at;
    s.updatedAt = at;
    if (!notes.trimmed().isEmpty()) s.openingNotes = notes.trimmed();
    s.syncStatus = QStringLiteral("pending");
    s.expectedHours = expectedHours;
    // The id is new: a clash is a fault, never a row to overwrite.
    deps_.db.insert(kShifts, bindableMap(s.toMap()), AppDatabase::Conflict::Abort);

    AuditRecordOptions o;
    o.userId = cashierUserId;
    o.userName = cashierName;
    o.deviceId = s.deviceId;
    o.referenceNumber = s.id;
    o.afterValue = s.toMap();
    o.reason = notes;
    deps_.audit.record(QStringLiteral("SHIFT_OPEN"), QStringLiteral("shift"), o);
    // Counted once as it opens, so its first sale already adds its share to
    // kept totals (the figures of a shift without sales stay as they are).
    refreshShiftTotals(s);
    pushShift(s.id);
    return s;
}

std::optional<CashierShift> CashierShiftRepository::storedActiveShift(const QString& cashierUserId) {
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE cashier_user_id = ? AND device_id = ? "
                                         "AND status = 'open' ORDER BY opened_at DESC LIMIT 1"),
                          {cashierUserId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

std::optional<CashierShift> CashierShiftRepository::getActiveShiftForCashier(const QString& cashierUserId) {
    const auto shift = storedActiveShift(cashierUserId);
    if (!shift) return std::nullopt;
    return refreshShiftTotals(*shift);
}

std::optional<CashierShift> CashierShiftRepository::getAnyActiveShiftForCashier(const QString& cashierUserId) {
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE cashier_user_id = ? AND status = 'open' "
                                         "ORDER BY opened_at DESC LIMIT 1"),
                          {cashierUserId});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

std::optional<CashierShift> CashierShiftRepository::getActiveShiftOnOtherDevice(const QString& cashierUserId) {
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE cashier_user_id = ? AND status = 'open' "
                                         "AND device_id <> ? ORDER BY opened_at DESC LIMIT 1"),
                          {cashierUserId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

std::optional<CashierShift> CashierShiftRepository::getNewestOpenShiftHere() {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE device_id = ? AND "
                                                       "status = 'open' ORDER BY opened_at DESC LIMIT 1"),
                                        {deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

CashierShift CashierShiftRepository::requireActiveShiftForCashier(const QString& cashierUserId) {
    auto shift = getActiveShiftForCashier(cashierUserId);
    if (!shift) throw AppError::state(QString::fromLatin1(kNoActiveShift));
    return *shift;
}

CashierShift CashierShiftRepository::requireStoredActiveShift(const QString& cashierUserId) {
    auto shift = storedActiveShift(cashierUserId);
    if (!shift) throw AppError::state(QString::fromLatin1(kNoActiveShift));
    return *shift;
}

void CashierShiftRepository::attachTransactionToActiveShift(const QString& cashierUserId,
                                                            const QString& transactionId) {
    const auto found = storedActiveShift(cashierUserId);
    if (!found) throw AppError::state(QString::fromLatin1(kNoActiveShift));
    const CashierShift& shift = *found;
    // The link and the totals commit together. A sale already linked to a
    // shift stays with it: a sale belongs to one shift.
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("UPDATE transactions SET shift_id = ?, device_id = ?, device_name = ? "
                                        "WHERE id = ? AND (shift_id IS NULL OR TRIM(shift_id) = '' OR shift_id = ?)"),
                         {shift.id, shift.deviceId, shift.deviceName, transactionId, shift.id});
        // A sale stored with its share already kept (and nothing else changed
        // since) needs no recount.
        if (!keptTotalsCurrent(shift.id)) refreshShiftTotals(shift);
    });
    pushShift(shift.id);
}

std::optional<CashierShift> CashierShiftRepository::addCashMovement(const QString& cashierUserId, const QString& note,
                                                                    const QString& typeGiven, double amount) {
    if (!(amount > 0) || !std::isfinite(amount)) return std::nullopt;
    const QString type = typeGiven.trimmed().toLower();
    if (type != QLatin1String("cash_in") && type != QLatin1String("cash_out")) return std::nullopt;
    const auto shift = getActiveShiftForCashier(cashierUserId);
    if (!shift) return std::nullopt;
    const QString at = now();
    const QString movementId = deps_.uuid();
    const QString recordId = deps_.uuid();
    deps_.db.transaction([&] {
        deps_.db.insert(QStringLiteral("cashier_shift_cash_movements"),
                        bindableMap({{QStringLiteral("id"), movementId},
                                     {QStringLiteral("shift_id"), shift->id},
                                     {QStringLiteral("cashier_user_id"), cashierUserId},
                                     {QStringLiteral("type"), type},
                                     {QStringLiteral("amount"), amount},
                                     {QStringLiteral("note"), note.trimmed()},
                                     {QStringLiteral("approved_by_id"), QString()},
                                     {QStringLiteral("approved_by_name"), QString()},
                                     {QStringLiteral("created_at"), at}}),
                        AppDatabase::Conflict::Abort);
        deps_.db.insert(
            type == QLatin1String("cash_in") ? QStringLiteral("cash_in_records") : QStringLiteral("cash_out_records"),
            bindableMap({{QStringLiteral("id"), recordId},
                         {QStringLiteral("shift_id"), shift->id},
                         {QStringLiteral("cashier_user_id"), cashierUserId},
                         {QStringLiteral("amount"), amount},
                         {QStringLiteral("reason"), note.trimmed()},
                         {QStringLiteral("approved_by_id"), QString()},
                         {QStringLiteral("approved_by_name"), QString()},
                         {QStringLiteral("created_at"), at}}),
            AppDatabase::Conflict::Abort);
        AuditRecordOptions o;
        o.userId = cashierUserId;
        o.userName = shift->cashierName;
        o.deviceId = shift->deviceId;
        o.referenceNumber = movementId;
        o.afterValue = QVariantMap{{QStringLiteral("shift_id"), shift->id},
                                   {QStringLiteral("type"), type},
                                   {QStringLiteral("amount"), amount},
                                   {QStringLiteral("note"), note.trimmed()},
                                   {QStringLiteral("approved_by_id"), QString()},
                                   {QStringLiteral("approved_by_name"), QString()}};
        o.reason = note;
        deps_.audit.record(type == QLatin1String("cash_in") ? QStringLiteral("CASH_IN") : QStringLiteral("CASH_OUT"),
                           QStringLiteral("shift"), o);
    });
    const CashierShift updated = refreshShiftTotals(*shift);
    pushShift(updated.id);
    return updated;
}

CashierShift CashierShiftRepository::closeShift(const QString& notes, const CashierShift& shift, double countedCash,
                                                const std::optional<ClosedBy>& by) {
    if (!isMoneyAmount(countedCash) || countedCash < 0) throw AppError::state(QString::fromLatin1(kInvalidCountedCash));
    const auto stored = deps_.db.query(kShifts, {}, QStringLiteral("id = ?"), {shift.id}, {}, 1);
    if (stored.isEmpty() || readText(stored.first().value(QStringLiteral("status"))) != QLatin1String("open"))
        throw AppError::state(QString::fromLatin1(kNoOpenShift));
    const CashierShift current = CashierShift::fromMap(stored.first());

    if (deps_.configuration && deps_.configuration().requiresZBeforeShiftClose() && hasUncoveredSales(current))
        throw AppError::state(QString::fromLatin1(kZReadingRequired));

    const CashierShift before = refreshShiftTotals(current);
    const QString at = now();
    const qint64 difference = toCentavos(countedCash) - toCentavos(before.expectedCash);
    CashierShift closed = before;
    closed.closingCash = countedCash;
    closed.differenceAmount = fromCentavos(difference);
    closed.status = QStringLiteral("closed");
    closed.closedAt = at;
    closed.closingNotes = notes.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(notes.trimmed());
    closed.syncStatus = QStringLiteral("pending");
    closed.updatedAt = at;

    CashDrawerSummary drawer;
    if (deps_.drawerSummary) {
        const QDateTime opened = parseTimestamp(current.openedAt);
        drawer = deps_.drawerSummary(opened.isValid() ? std::optional<QDateTime>(opened) : std::nullopt, deps_.now(),
                                     current.id);
    }

    deps_.db.transaction([&] {
        QVariantMap row = closed.toMap();
        row.remove(QStringLiteral("id"));
        QStringList sets;
        QVariantList args;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            sets << QStringLiteral("%1 = ?").arg(SqlRunner::quoteIdentifier(it.key()));
            args << bindable(it.value());
        }
        args << closed.id;
        // The status guard inside the transaction: a Z reading or another
        // close that committed since the read above wins, and this one writes nothing.
        const int changed =
            deps_.db.execute(QStringLiteral("UPDATE cashier_shifts SET %1 WHERE id = ? AND status = 'open'")
                                 .arg(sets.join(QStringLiteral(", "))),
                             args);
        if (changed != 1) throw AppError::state(QString::fromLatin1(kNoOpenShift));
        deps_.db.insert(QStringLiteral("shift_closing_reports"),
                        bindableMap({{QStringLiteral("id"), deps_.uuid()},
                                     {QStringLiteral("shift_id"), closed.id},
                                     {QStringLiteral("cashier_user_id"), closed.cashierUserId},
                                     {QStringLiteral("cashier_name"), closed.cashierName},
                                     {QStringLiteral("device_id"), closed.deviceId},
                                     {QStringLiteral("device_name"), closed.deviceName},
                                     {QStringLiteral("opened_at"), closed.openedAt},
                                     {QStringLiteral("closed_at"), at},
                                     {QStringLiteral("opening_cash"), closed.openingCash},
                                     {QStringLiteral("cash_sales_total"), closed.cashSalesTotal},
                                     {QStringLiteral("non_cash_sales_total"), closed.nonCashSalesTotal},
                                     {QStringLiteral("cash_in_total"), closed.cashInTotal},
                                     {QStringLiteral("cash_out_total"), closed.cashOutTotal},
                                     {QStringLiteral("expected_cash"), closed.expectedCash},
                                     {QStringLiteral("actual_cash"), countedCash},
                                     {QStringLiteral("short_over_amount"), closed.differenceAmount},
                                     {QStringLiteral("transaction_count"), closed.transactionCount},
                                     {QStringLiteral("drawer_open_count"), drawer.totalOpens},
                                     {QStringLiteral("manual_drawer_open_count"), drawer.manualOpens},
                                     {QStringLiteral("no_sale_drawer_open_count"), drawer.noSaleOpens},
                                     {QStringLiteral("sale_trigger_drawer_open_count"), drawer.saleTriggerOpens},
                                     {QStringLiteral("status"), QStringLiteral("closed")},
                                     {QStringLiteral("notes"), notes.trimmed()},
                                     {QStringLiteral("created_at"), at}}),
                        AppDatabase::Conflict::Abort);
        AuditRecordOptions o;
        o.userId = by ? by->userId : closed.cashierUserId;
        o.userName = by ? by->userName : closed.cashierName;
        o.deviceId = closed.deviceId;
        o.referenceNumber = closed.id;
        o.beforeValue = before.toMap();
        o.afterValue = closed.toMap();
        o.reason = notes;
        deps_.audit.record(QStringLiteral("SHIFT_CLOSE"), QStringLiteral("shift"), o);
    });
    pushShift(closed.id);
    return closed;
}

QList<CashierShift> CashierShiftRepository::getOpenShiftsOnThisDevice() {
    QList<CashierShift> shifts;
    for (const auto& row : deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE device_id = ? "
                                                            "AND status = 'open' ORDER BY opened_at DESC"),
                                             {deviceId()}))
        shifts << refreshShiftTotals(CashierShift::fromMap(row));
    return shifts;
}

std::optional<CashierShift> CashierShiftRepository::getOpenShiftOnThisDevice(const QString& shiftId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ? AND device_id = ? AND status = 'open'"),
        {shiftId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return refreshShiftTotals(CashierShift::fromMap(rows.first()));
}

std::optional<CashierShift> CashierShiftRepository::getShiftOnThisDevice(const QString& shiftId) {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ? AND device_id = ?"),
                                        {shiftId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return refreshShiftTotals(CashierShift::fromMap(rows.first()));
}

CashierShift CashierShiftRepository::closeShiftForZReading(const CashierShift& refreshed, double countedCash,
                                                           const QString& closedAt, const QString& note) {
    CashierShift closed = refreshed;
    closed.closingCash = countedCash;
    closed.differenceAmount = fromCentavos(toCentavos(countedCash) - toCentavos(refreshed.expectedCash));
    closed.status = QStringLiteral("closed");
    closed.closedAt = closedAt;
    closed.closingNotes = note;
    closed.syncStatus = QStringLiteral("pending");
    closed.updatedAt = closedAt;
    const int changed = deps_.db.execute(
        QStringLiteral("UPDATE cashier_shifts SET closing_cash = ?, expected_cash = ?, cash_sales_total = ?, "
                       "non_cash_sales_total = ?, transaction_count = ?, difference_amount = ?, status = 'closed', "
                       "closed_at = ?, closing_notes = ?, sync_status = 'pending', updated_at = ? "
                       "WHERE id = ? AND status = 'open'"),
        {countedCash, closed.expectedCash, closed.cashSalesTotal, closed.nonCashSalesTotal, closed.transactionCount,
         closed.differenceAmount, closedAt, note, closedAt, closed.id});
    if (changed != 1) throw AppError::state(QString::fromLatin1(kNoOpenShift));
    return closed;
}

QList<CashierShift> CashierShiftRepository::getShifts(const std::optional<QString>& status) {
    const auto rows = status
                          ? deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE status = ? "
                                                             "ORDER BY opened_at DESC"),
                                              {*status})
                          : deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts ORDER BY opened_at DESC"));
    const QString here = deviceId();
    QList<CashierShift> shifts;
    shifts.reserve(rows.size());
    for (const auto& row : rows) {
        const CashierShift s = CashierShift::fromMap(row);
        shifts << (s.isOpen() && s.deviceId == here ? refreshShiftTotals(s) : s);
    }
    return shifts;
}

QList<CashierShift> CashierShiftRepository::getPendingShifts() {
    QList<CashierShift> shifts;
    for (const auto& row : deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE sync_status IS NULL "
                                                            "OR sync_status <> 'synced' ORDER BY opened_at ASC")))
        shifts << CashierShift::fromMap(row);
    return shifts;
}

void CashierShiftRepository::markShiftSynced(const QString& shiftId) {
    deps_.db.execute(QStringLiteral("UPDATE cashier_shifts SET sync_status = 'synced' WHERE id = ?"), {shiftId});
}

std::optional<CashierShift> CashierShiftRepository::getStoredShift(const QString& shiftId) {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ?"), {shiftId});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

bool CashierShiftRepository::markShiftSynced(const CashierShift& sent) {
    return deps_.db.execute(QStringLiteral("UPDATE cashier_shifts SET sync_status = 'synced' WHERE id = ? AND "
                                           "status IS ? AND COALESCE(updated_at, '') = ?"),
                            {sent.id, sent.status, sent.updatedAt}) > 0;
}

void CashierShiftRepository::saveRemoteShift(const CashierShift& shift) {
    CashierShift received = shift;
    received.syncStatus = QStringLiteral("synced");
    const QVariantMap row = bindableMap(received.toMap());
    QStringList cols, marks, updates;
    QVariantList args;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString c = SqlRunner::quoteIdentifier(it.key());
        cols << c;
        marks << QStringLiteral("?");
        args << it.value();
        if (it.key() != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(c);
    }
    // A received copy never overwrites a shift of this terminal, and never
    // reopens a shift stored as closed.
    args << deviceId();
    deps_.db.execute(
        QStringLiteral("INSERT INTO cashier_shifts (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3 "
                       "WHERE cashier_shifts.device_id <> ? "
                       "AND (cashier_shifts.status <> 'closed' OR excluded.status = 'closed')")
            .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), updates.join(QStringLiteral(", "))),
        args);
}

}  // namespace qpos
