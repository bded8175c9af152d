/*
 * Carries a cashier's shift from opening to closing and keeps its sales count, cash figures and
 * expected drawer cash in its cashier_shifts row. refreshShiftTotals is the centre: it reuses kept
 * totals while the change epoch and the count time still hold, else sums the sales in groups, and
 * falls back to single rows when the data is irregular. The grouped and the row-by-row count must
 * select the same sales and round them alike. Opening, cash movements, attaching a sale and
 * closing write locally first and push the shift to sync last. Closing refreshes the figures a
 * last time, after which a refresh returns them unchanged.
 */
#include "repositories/cashier_shift_repository.h"

#include <QHash>
#include <QSet>
#include <cmath>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/raw_row_reader.h"
#include "models/compliance_configuration.h"
#include "models/sales_figures.h"
#include "repositories/shift_sync_hook.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/money.h"

namespace qpos {

namespace {

const QString kShifts = QStringLiteral("cashier_shifts");
// Longer id lists are cut into chunks, because SQLite limits the bound values of one statement:
// 1,200 ids make queries of 500, 500 and 200.
constexpr int kIdsPerQuery = 500;

// Sales in these states hold no money of the shift.
const QSet<QString>& uncountedStatuses() {
    static const QSet<QString> s{QStringLiteral("unpaid"),    QStringLiteral("void"),     QStringLiteral("voided"),
                                 QStringLiteral("cancelled"), QStringLiteral("canceled"), QStringLiteral("refund"),
                                 QStringLiteral("refunded"),  QStringLiteral("held"),     QStringLiteral("open")};
    return s;
}

// The status is trimmed and lower-cased first, so " Voided " is left out. The set names what does
// not count, so an unknown or empty status does count.
bool countedStatus(const QVariant& status) {
    return !uncountedStatuses().contains(readText(status).trimmed().toLower());
}

bool counted(const QVariantMap& sale) { return countedStatus(sale.value(QStringLiteral("status"))); }

// Read from `transactions t`; counted_share is the share of the sale that
// still counts (models/sales_figures.h).
const QString& saleColumns() {
    static const QString list = QStringLiteral(
                                    "id, status, shift_id, cashier_id, device_id, created_at, grand_total, "
                                    "payment_method, payment_method_name, payment_type, %1 AS counted_share")
                                    .arg(sales_figures::remainingShareSql());
    return list;
}

// How well a shift matches a sale not linked to any shift: 3 same cashier and
// device, 2 same cashier, 1 same device, 0 not at all.
int matchRank(const QString& shiftCashier, const QString& shiftDevice, const QVariantMap& sale) {
    const bool cashier = shiftCashier == readText(sale.value(QStringLiteral("cashier_id")));
    const bool device = shiftDevice == readText(sale.value(QStringLiteral("device_id")));
    // The cashier weighs more than the device, so a shift of the same cashier on another device
    // (2) beats another cashier's shift on the same device (1).
    return (cashier ? 2 : 0) + (device ? 1 : 0);
}

// Another shift that may claim an unlinked sale. Times are kept as text and compared as text;
// `end` is the closing time, or the current time for a shift without one.
struct Rival {
    QString id, cashier, device, openedAt, end;
};

}  // namespace

CashierShiftRepository::CashierShiftRepository(Dependencies deps) : deps_(std::move(deps)) {}

QString CashierShiftRepository::deviceId() const { return deps_.deviceId ? deps_.deviceId() : QString(); }

// The callers run this after their own writes. Sync is optional: without it the row just keeps its
// "pending" status, and getPendingShifts still finds it.
void CashierShiftRepository::pushShift(const QString& shiftId) {
    if (deps_.sync) deps_.sync->syncShiftInBackground(shiftId);
}

// Takes payment rows, sale rows and grouped rows alike, since it looks for four possible column
// names and skips those that are missing. Both ways of counting use it, so a change here shifts
// money between cash and non-cash in both.
bool CashierShiftRepository::isCashPayment(const QVariantMap& row) {
    QStringList parts;
    for (const char* key : {"payment_method", "method", "payment_method_name", "payment_type"}) {
        const QVariant v = row.value(QLatin1String(key));
        if (isMissing(v)) continue;
        const QString t = readText(v).trimmed().toLower();
        if (!t.isEmpty()) parts << t;
    }
    const QString joined = parts.join(QLatin1Char(' '));
    // A row that names no method at all counts as cash. The word must start the text or follow a
    // space: "cash sale" and "card cash" are cash, while "e-cash" alone is not, because a hyphen
    // stands before the word.
    return joined.isEmpty() || joined == QLatin1String("cash") || joined.contains(QLatin1String(" cash")) ||
           joined.startsWith(QLatin1String("cash "));
}

CashierShift CashierShiftRepository::openShift(const QString& cashierName, const QString& cashierUserId,
                                               std::optional<double> expectedHours, const QString& notes,
                                               double openingCash) {
    // Refused before anything is written. An opening amount of 0 is accepted.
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
    // With no sales or movements yet the drawer should hold just the opening cash: 1,000.00 put in
    // gives 1,000.00 expected.
    s.expectedCash = openingCash;
    s.status = QStringLiteral("open");
    s.openedAt = at;
    s.createdAt = at;
    s.updatedAt = at;
    // Blank notes leave the field unset, while the audit entry below takes the notes as given.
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

// Reads the row without recounting, so it writes nothing. If a cashier has several open shifts on
// this device, the one opened last is used; attaching a sale and the cash movements therefore
// agree on the shift.
std::optional<CashierShift> CashierShiftRepository::storedActiveShift(const QString& cashierUserId) {
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE cashier_user_id = ? AND device_id = ? "
                                         "AND status = 'open' ORDER BY opened_at DESC LIMIT 1"),
                          {cashierUserId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

// The refresh on the way out can update the shift's row, so a call to this getter may write. Use
// storedActiveShift where stored figures are enough.
std::optional<CashierShift> CashierShiftRepository::getActiveShiftForCashier(const QString& cashierUserId) {
    const auto shift = storedActiveShift(cashierUserId);
    if (!shift) return std::nullopt;
    return refreshShiftTotals(*shift);
}

// Looks on all devices and returns the figures as stored, without a refresh, because a shift on
// another device is counted there.
std::optional<CashierShift> CashierShiftRepository::getAnyActiveShiftForCashier(const QString& cashierUserId) {
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE cashier_user_id = ? AND status = 'open' "
                                         "ORDER BY opened_at DESC LIMIT 1"),
                          {cashierUserId});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

// In SQL a null device_id is not "<>" to anything, so a shift stored without a device is not
// reported as being elsewhere.
std::optional<CashierShift> CashierShiftRepository::getActiveShiftOnOtherDevice(const QString& cashierUserId) {
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE cashier_user_id = ? AND status = 'open' "
                                         "AND device_id <> ? ORDER BY opened_at DESC LIMIT 1"),
                          {cashierUserId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

// Takes the shift of whichever cashier opened last on this device, with the figures as stored.
std::optional<CashierShift> CashierShiftRepository::getNewestOpenShiftHere() {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE device_id = ? AND "
                                                       "status = 'open' ORDER BY opened_at DESC LIMIT 1"),
                                        {deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

// Turns a missing shift into an error for callers that cannot go on without one. The figures are
// refreshed, unlike in requireStoredActiveShift.
CashierShift CashierShiftRepository::requireActiveShiftForCashier(const QString& cashierUserId) {
    auto shift = getActiveShiftForCashier(cashierUserId);
    if (!shift) throw AppError::state(QString::fromLatin1(kNoActiveShift));
    return *shift;
}

// Same rule as requireActiveShiftForCashier, but without the cost of a refresh or its possible
// write.
CashierShift CashierShiftRepository::requireStoredActiveShift(const QString& cashierUserId) {
    auto shift = storedActiveShift(cashierUserId);
    if (!shift) throw AppError::state(QString::fromLatin1(kNoActiveShift));
    return *shift;
}

// Links a stored sale to the cashier's open shift on this device and brings the totals up to date.
// Without such a shift it throws before touching the sale.
void CashierShiftRepository::attachTransactionToActiveShift(const QString& cashierUserId,
                                                            const QString& transactionId) {
    const auto found = storedActiveShift(cashierUserId);
    if (!found) throw AppError::state(QString::fromLatin1(kNoActiveShift));
    const CashierShift& shift = *found;
    // The link and the totals commit together. A sale already linked to a
    // shift stays with it: a sale belongs to one shift.
    deps_.db.transaction([&] {
        // The last condition makes a repeated call harmless: a sale already linked to this shift
        // matches again. One linked to another shift matches no row and is left alone without an
        // error, and the device fields stay with the link they came from.
        deps_.db.execute(QStringLiteral("UPDATE transactions SET shift_id = ?, device_id = ?, device_name = ? "
                                        "WHERE id = ? AND (shift_id IS NULL OR TRIM(shift_id) = '' OR shift_id = ?)"),
                         {shift.id, shift.deviceId, shift.deviceName, transactionId, shift.id});
        // A sale stored with its share already kept (and nothing else changed
        // since) needs no recount.
        if (!keptTotalsCurrent(shift.id)) refreshShiftTotals(shift);
    });
    // Pushed after the transaction block, so the sync hook is not started from inside it.
    pushShift(shift.id);
}

// Picks the shift's sales row by row: linked ones first, then unlinked ones this shift has the
// best claim to. Sales of all statuses come back, so callers apply counted() themselves. ownSales
// expresses the same choice in SQL; change the rule in both places or the two counts drift apart.
QList<QVariantMap> CashierShiftRepository::selectSales(const CashierShift& shift, const QString& windowEnd) {
    deps_.db.ensureCorrectionSchema();  // the refunds the sales are read with
    QList<QVariantMap> sales;
    // A sale by this cashier on this device comes back from both candidate reads below. Tracking
    // ids keeps it from being added twice.
    QSet<QString> seen;
    const auto add = [&](const QVariantMap& row) {
        const QString id = readText(row.value(QStringLiteral("id")));
        if (seen.contains(id)) return;
        seen.insert(id);
        sales << row;
    };
    for (const auto& row : deps_.db.rawQuery(
             QStringLiteral("SELECT %1 FROM transactions t WHERE shift_id = ?").arg(saleColumns()), {shift.id}))
        add(row);

    // Sales not linked to any shift, made here or by this cashier while the shift was open.
    const QString unlinked = QStringLiteral(
        "SELECT %1 FROM transactions t WHERE %2 = ? AND created_at >= ? AND created_at <= ? "
        "AND (shift_id IS NULL OR TRIM(shift_id) = '')");
    QList<QVariantMap> candidates;
    // An empty cashier id is not searched for, since it would gather unlinked sales that merely
    // lack a cashier. The device read below is guarded for the same reason.
    if (!shift.cashierUserId.isEmpty())
        candidates << deps_.db.rawQuery(unlinked.arg(saleColumns(), QStringLiteral("cashier_id")),
                                        {shift.cashierUserId, shift.openedAt, windowEnd});
    if (!shift.deviceId.isEmpty())
        candidates << deps_.db.rawQuery(unlinked.arg(saleColumns(), QStringLiteral("device_id")),
                                        {shift.deviceId, shift.openedAt, windowEnd});
    if (candidates.isEmpty()) return sales;

    // Other shifts of the same cashier or device that overlap this one may
    // claim the same sale; the best match takes it.
    QList<Rival> rivals;
    QSet<QString> rivalIds;
    const QString rivalSql = QStringLiteral(
        "SELECT id, cashier_user_id, device_id, opened_at, closed_at FROM cashier_shifts "
        "WHERE %1 = ? AND id <> ? AND opened_at <= ? AND (closed_at IS NULL OR closed_at >= ?)");
    // Read once, so that all shifts still open end at the same moment in the comparisons.
    const QString nowText = now();
    for (const auto& [column, value] : {std::pair{QStringLiteral("cashier_user_id"), shift.cashierUserId},
                                        std::pair{QStringLiteral("device_id"), shift.deviceId}}) {
        if (value.isEmpty()) continue;
        // Two periods overlap when each starts before the other ends. For a shift from 09:00 to
        // 17:00, one from 08:00 to 09:30 is a rival, and one opened at 17:05 is not.
        for (const auto& r : deps_.db.rawQuery(rivalSql.arg(column), {value, shift.id, windowEnd, shift.openedAt})) {
            const QString id = readText(r.value(QStringLiteral("id")));
            // A shift with the same cashier and the same device is found through both columns but
            // is needed once.
            if (rivalIds.contains(id)) continue;
            rivalIds.insert(id);
            const auto closed = readNullableText(r.value(QStringLiteral("closed_at")));
            rivals << Rival{id, readText(r.value(QStringLiteral("cashier_user_id"))),
                            readText(r.value(QStringLiteral("device_id"))),
                            readText(r.value(QStringLiteral("opened_at"))), closed.value_or(nowText)};
        }
    }
    for (const auto& sale : candidates) {
        const QString at = readText(sale.value(QStringLiteral("created_at")));
        const int mine = matchRank(shift.cashierUserId, shift.deviceId, sale);
        bool taken = false;
        for (const Rival& r : rivals) {
            // A rival has a claim only if it was open when the sale was made, even though its
            // hours overlap this shift elsewhere.
            if (at < r.openedAt || at > r.end) continue;
            const int theirs = matchRank(r.cashier, r.device, sale);
            if (theirs == 0) continue;
            // The higher rank takes the sale; on equal rank the shift opened later does, and at
            // equal opening times the greater id. Say cashiers A and B both have shifts on one
            // device and A makes a sale there: A's shift ranks 3, B's ranks 1, so B's count leaves
            // it out. The strict order keeps two shifts from both claiming a sale through a tie.
            if (theirs > mine || (theirs == mine &&
                                  (r.openedAt > shift.openedAt || (r.openedAt == shift.openedAt && r.id > shift.id)))) {
                taken = true;
                break;
            }
        }
        if (!taken) add(sale);
    }
    return sales;
}

namespace {

// readText in SQL: null and the word "null" read as "".
QString textSql(const QString& column) {
    // A comparison with null gives null in SQL, and a rank built from it would be null too. With
    // '' in its place each comparison gives 0 or 1, as matchRank does.
    return QStringLiteral("(CASE WHEN %1 IS NULL OR lower(%1) = 'null' THEN '' ELSE %1 END)").arg(column);
}

// SQL text with its bound values in the order they appear.
struct BoundSql {
    QString text;
    QVariantList args;
    // Values are bound by position, so a part and its values must be added together and in the
    // order of the final text. It returns itself so that parts can be chained.
    BoundSql& add(const QString& part, const QVariantList& values = {}) {
        text += part;
        args += values;
        return *this;
    }
};

// Which sales of `transactions t` count in the shift, as selectSales selects
// them: linked to the shift, or not linked to any shift, of the shift's
// cashier or device within its hours, and taken by no other shift that
// matches it better. `predicate` tests one sale; `branches` selects them as a
// UNION ALL of indexed reads (by link, by cashier, by device without the
// cashier's), each a "SELECT <columns> FROM transactions t WHERE ..." tail.
struct OwnSales {
    // Used negated, to keep refunds of the shift's own sales from being taken off a second time.
    BoundSql predicate;
    // The branches share no sale, which is what allows UNION ALL without removing duplicates.
    QList<BoundSql> branches;
};

// Builds the conditions and their bound values without running a query. The rival test goes into
// `rest`, which is appended to the cashier branch, the device branch and the predicate, each time
// with its own copy of the values.
OwnSales ownSales(const CashierShift& shift, const QString& windowEnd, const QString& nowText) {
    OwnSales own;
    const bool byCashier = !shift.cashierUserId.isEmpty(), byDevice = !shift.deviceId.isEmpty();
    // A linked sale belongs to the shift whatever its time, cashier or device.
    own.branches << BoundSql{}.add(QStringLiteral("t.shift_id = ?"), {shift.id});
    // With neither id there is nothing to match unlinked sales by, so the link alone decides.
    if (!byCashier && !byDevice) {
        own.predicate = own.branches.first();
        return own;
    }
    const QString saleCashier = textSql(QStringLiteral("t.cashier_id"));
    const QString saleDevice = textSql(QStringLiteral("t.device_id"));
    // SQLite comparisons yield 1 or 0, so this gives the ranks 0 to 3 of matchRank. Its two
    // placeholders are the shift's cashier and device, in that order.
    const QString mine = QStringLiteral("((%1 = ?) * 2 + (%2 = ?))").arg(saleCashier, saleDevice);
    const QString theirs = QStringLiteral("((%1 = %2) * 2 + (%3 = %4))")
                               .arg(textSql(QStringLiteral("r.cashier_user_id")), saleCashier,
                                    textSql(QStringLiteral("r.device_id")), saleDevice);
    // A rival whose closing time is null, blank or the word "null" counts as open up to the bound
    // current time. The listed characters are the tab and line-break kinds that trim must remove
    // besides spaces.
    const QString rivalEnd = QStringLiteral(
        "(CASE WHEN r.closed_at IS NULL OR trim(r.closed_at, ' ' || char(9, 10, 11, 12, 13)) = '' "
        "OR lower(r.closed_at) = 'null' THEN ? ELSE trim(r.closed_at, ' ' || char(9, 10, 11, 12, 13)) END)");
    QStringList rivalOf;
    QVariantList rivalArgs;
    if (byCashier) {
        rivalOf << QStringLiteral("r.cashier_user_id = ?");
        rivalArgs << shift.cashierUserId;
    }
    if (byDevice) {
        rivalOf << QStringLiteral("r.device_id = ?");
        rivalArgs << shift.deviceId;
    }
    BoundSql rest;
    // The sale's own window and missing link are tested first, then the search for a rival whose
    // hours overlap. The bracket of the EXISTS stays open here; the next part adds the finer
    // conditions and closes it, so neither part is valid SQL alone.
    rest.add(QStringLiteral("t.created_at >= ? AND t.created_at <= ? AND (t.shift_id IS NULL OR TRIM(t.shift_id) = '') "
                            "AND NOT EXISTS (SELECT 1 FROM cashier_shifts r WHERE (%1) AND r.id <> ? "
                            "AND r.opened_at <= ? AND (r.closed_at IS NULL OR r.closed_at >= ?) ")
                 .arg(rivalOf.join(QStringLiteral(" OR "))),
             QVariantList{shift.openedAt, windowEnd} + rivalArgs + QVariantList{shift.id, windowEnd, shift.openedAt});
    // The values follow the placeholders after substitution: the current time for rivalEnd, then
    // cashier and device twice because the shift's rank appears twice, then the opening time twice
    // and the id for the tie. Using a fragment once more or once less means changing this list as
    // well.
    rest.add(QStringLiteral("AND t.created_at >= %1 AND t.created_at <= %2 AND %3 > 0 AND (%3 > %4 OR (%3 = %4 AND "
                            "(%1 > ? OR (%1 = ? AND r.id > ?)))))")
                 .arg(textSql(QStringLiteral("r.opened_at")), rivalEnd, theirs, mine),
             {nowText, shift.cashierUserId, shift.deviceId, shift.cashierUserId, shift.deviceId, shift.openedAt,
              shift.openedAt, shift.id});

    QStringList by;
    QVariantList byArgs;
    if (byCashier) {
        by << QStringLiteral("t.cashier_id = ?");
        byArgs << shift.cashierUserId;
        own.branches << BoundSql{}.add(QStringLiteral("t.cashier_id = ? AND "), {shift.cashierUserId}).add(rest.text,
                                                                                                           rest.args);
    }
    if (byDevice) {
        by << QStringLiteral("t.device_id = ?");
        byArgs << shift.deviceId;
        BoundSql device;
        device.add(QStringLiteral("t.device_id = ? AND "), {shift.deviceId});
        // Leaves out what the cashier branch already selects, or those sales would be summed
        // twice. IS NOT also keeps sales whose cashier_id is null, which "<>" would drop.
        if (byCashier) device.add(QStringLiteral("t.cashier_id IS NOT ? AND "), {shift.cashierUserId});
        own.branches << device.add(rest.text, rest.args);
    }
    // One condition equal to the branches taken together, for testing a sale reached by a join.
    // The two brackets opened here are closed by the last part.
    own.predicate.add(QStringLiteral("(t.shift_id = ? OR ((%1) AND ").arg(by.join(QStringLiteral(" OR "))),
                      QVariantList{shift.id} + byArgs)
        .add(rest.text, rest.args)
        .add(QStringLiteral("))"));
    return own;
}

}  // namespace

// Sums the shift's figures from groups of equal sales. No value means the rows are of a kind the
// groups might read differently from the row-by-row rules, so the caller has to count another way
// or leave the totals as they are. With onlySaleId it returns the share of that one sale, provided
// it is linked to the shift, and windowEnd plays no part.
std::optional<CashierShiftRepository::Totals> CashierShiftRepository::sumTotals(const CashierShift& shift,
                                                                                const QString& windowEnd,
                                                                                const QString& onlySaleId) {
    deps_.db.ensureCorrectionSchema();  // the refunds the sales are read with
    // The table's columns as the connection keeps them (a table without any is missing).
    if (deps_.db.instance().columnNames(QStringLiteral("payments")).isEmpty()) return std::nullopt;
    // One sale linked to the shift: its own share only (no refunds, no movements).
    const bool one = !onlySaleId.isEmpty();
    OwnSales own;
    if (one)
        own.branches << BoundSql{}.add(QStringLiteral("t.id = ? AND t.shift_id = ?"), {onlySaleId, shift.id});
    else
        own = ownSales(shift, windowEnd, now());
    const QString columns = QStringLiteral(
                                "SELECT t.id, t.status, t.grand_total, t.payment_method, t.payment_method_name, "
                                "t.payment_type, %1 AS share FROM transactions t WHERE ")
                                .arg(sales_figures::remainingShareSql());
    // Builds a WITH clause from the branches. Each branch brings its own values, appended in the
    // same order as its text.
    BoundSql sales;
    sales.add(QStringLiteral("WITH s AS ("));
    for (qsizetype i = 0; i < own.branches.size(); ++i)
        sales.add(i == 0 ? columns : QStringLiteral(" UNION ALL ") + columns)
            .add(own.branches.at(i).text, own.branches.at(i).args);
    sales.add(QStringLiteral(") "));
    // Copied now because the grouped query further down appends its own SELECT to `sales`. The
    // other queries start from the bare WITH clause.
    const QString cte = sales.text;
    const QVariantList cteArgs = sales.args;
    Totals t;
    // The amount is rounded to centavos once and then multiplied. Rows of a group share the same
    // inputs, so this equals rounding each row: three sales of 50.00 add 3 × 5,000 = 15,000
    // centavos.
    const auto add = [](qint64& sum, const QVariant& n, qint64 cents) { sum += n.toLongLong() * cents; };
    // One pass while no sale has more than one payment row (every sale rung
    // at the counter): each sale with its payment, if any, grouped here by
    // what its share is computed from, as the rows stream past (sorting them
    // in SQL cost more than the sums). Values that compare alike in SQL but
    // are stored apart (50 and 50.0) make two groups; the rules read them
    // alike, so the sums are the same.
    bool onePass = true;
    // The order is that of the SELECT list below, since rows are read by position. The sale's id
    // comes right after these columns, at index kGrouped, and takes no part in the grouping.
    static const char* const kGroupColumns[] = {"status",   "payment_method",  "payment_method_name", "payment_type",
                                                "grand_total", "share",        "payments",            "paid",
                                                "method",   "pay_method_name", "pay_type",            "amount",
                                                "odd"};
    constexpr int kGrouped = int(std::size(kGroupColumns));
    // Positions in the SELECT list. A column added to the query needs its place here and in the
    // list above.
    enum GroupColumn {
        gStatus,
        gMethod,
        gMethodName,
        gType,
        gTotal,
        gShare,
        gPayments,
        gPaid,
        gPayMethod,
        gPayMethodName,
        gPayType,
        gAmount,
        gOdd
    };
    // Catches a differing number of columns, not a differing order.
    static_assert(gOdd + 1 == kGrouped);
    // Holds the values of the first row met with a given key, and how many rows had that key.
    struct Group {
        QVariant values[kGrouped];
        qint64 n = 1;
    };
    QList<Group> single;
    bool morePayments = false;
    {
        // The left join gives a sale without payments one row with empty payment columns. `paid`
        // is 0 for a missing, zero or negative payment, so such a sale is valued by its own total.
        // `odd` marks ids or amounts that the row-by-row rules would trim or convert.
        RawRowReader rows(
            deps_.db,
            cte + QStringLiteral(
                      "SELECT s.status, s.payment_method, s.payment_method_name, s.payment_type, s.grand_total, "
                      "s.share, (p.transaction_id IS NOT NULL) AS payments, "
                      "COALESCE(p.amount * s.share > 0, 0) AS paid, p.method AS method, p.payment_method_name AS "
                      "pay_method_name, p.payment_type AS pay_type, p.amount AS amount, (s.id IS NULL OR s.id = '' OR "
                      "s.id <> trim(s.id, ' ' || char(9, 10, 11, 12, 13)) OR typeof(p.amount) NOT IN ('integer', "
                      "'real', 'null')) AS odd, s.id FROM s LEFT JOIN payments p ON p.transaction_id = s.id"),
            cteArgs);
        QHash<QByteArray, qsizetype> groupOf;
        QByteArray key, previousId;
        bool previousText = false;
        while (rows.next()) {
            // The rows of one sale come together (the sale is the outer side
            // of the join): a sale met twice in a row has more than one payment.
            const bool idText = rows.kind(kGrouped) == RawRowReader::Kind::text;
            const QByteArrayView id = idText ? rows.text(kGrouped) : QByteArrayView();
            // A sale paid in two parts gives two rows in a row with the same id. Reading goes on,
            // because an odd value in a later row must still send the whole count to the other
            // method.
            if (idText && previousText && id == QByteArrayView(previousId)) morePayments = true;
            previousText = idText;
            // The view does not own its bytes, so the id is copied before the reader moves on.
            previousId = id.toByteArray();
            key.truncate(0);
            for (int c = 0; c < kGrouped; ++c) {
                const RawRowReader::Kind kind = rows.kind(c);
                // The kind goes in front of the value, which keeps integer 1, real 1.0, text "1"
                // and null apart in the key.
                key.append(char(kind));
                switch (kind) {
                case RawRowReader::Kind::integer: {
                    const qint64 v = rows.integer(c);
                    // Raw bytes are enough, as the key is compared only within this one read and
                    // is not stored.
                    key.append(reinterpret_cast<const char*>(&v), sizeof v);
                    break;
                }
                case RawRowReader::Kind::real: {
                    const double v = rows.real(c);
                    key.append(reinterpret_cast<const char*>(&v), sizeof v);
                    break;
                }
                case RawRowReader::Kind::text:
                case RawRowReader::Kind::blob: {
                    const QByteArrayView bytes = kind == RawRowReader::Kind::text ? rows.text(c) : rows.blob(c);
                    // The length keeps neighbouring texts apart: without it "ab" then "c" and "a"
                    // then "bc" would make the same key.
                    const qint64 n = bytes.size();
                    key.append(reinterpret_cast<const char*>(&n), sizeof n).append(bytes);
                    break;
                }
                case RawRowReader::Kind::null: break;
                }
            }
            const auto found = groupOf.constFind(key);
            if (found != groupOf.constEnd()) {
                ++single[*found].n;
                continue;
            }
            Group group;
            for (int c = 0; c < kGrouped; ++c) group.values[c] = rows.value(c);
            // The size before the append is the index the new group is about to get.
            groupOf.insert(key, single.size());
            single << group;
        }
    }
    // One irregular row is enough to give up on the sums for the whole shift. Status is not looked
    // at, so an odd row gives up the sums even on a sale that would not count.
    for (const Group& g : single)
        if (g.values[gOdd].toInt() != 0) return std::nullopt;
    // With several payments a sale appears in several rows, and the single pass would count it
    // once per row.
    if (morePayments) onePass = false;
    if (onePass) {
        for (const Group& g : single) {
            const QVariant* v = g.values;
            if (!countedStatus(v[gStatus])) continue;
            // In this pass one row is one sale, so the rows of the group are its number of sales.
            t.count += int(g.n);
            const double share = CashierShift::toDouble(v[gShare]);
            // A positive payment decides by its own method and amount; otherwise the sale's method
            // and grand total do. The share scales either one: a payment of 100.00 with a share of
            // 0.5 adds 5,000 centavos.
            if (v[gPaid].toInt() != 0) {
                const QVariantMap payment{{QStringLiteral("method"), v[gPayMethod]},
                                          {QStringLiteral("payment_method_name"), v[gPayMethodName]},
                                          {QStringLiteral("payment_type"), v[gPayType]}};
                add(isCashPayment(payment) ? t.cashCents : t.nonCashCents, QVariant(g.n),
                    toCentavos(CashierShift::toDouble(v[gAmount]) * share));
            } else {
                const QVariantMap sale{{QStringLiteral("payment_method"), v[gMethod]},
                                       {QStringLiteral("payment_method_name"), v[gMethodName]},
                                       {QStringLiteral("payment_type"), v[gType]}};
                add(isCashPayment(sale) ? t.cashCents : t.nonCashCents, QVariant(g.n),
                    toCentavos(CashierShift::toDouble(v[gTotal]) * share));
            }
        }
    }
    if (!onePass) {
        // Sales grouped by everything their share is computed from; the rules
        // (the status counted, the cash test, the centavos) are applied once per
        // group. A sale whose id or payment amounts are not plain (a blank or
        // padded id, an amount stored as text) makes the whole count go row by row.
        sales.add(QStringLiteral(
            "SELECT s.status, s.payment_method, s.payment_method_name, s.payment_type, s.grand_total, s.share, "
            "EXISTS (SELECT 1 FROM payments p WHERE p.transaction_id = s.id AND p.amount * s.share > 0) AS paid, "
            "(s.id IS NULL OR s.id = '' OR s.id <> trim(s.id, ' ' || char(9, 10, 11, 12, 13))) AS odd, "
            "COUNT(*) AS n FROM s GROUP BY 1, 2, 3, 4, 5, 6, 7, 8"));
        // Counts the sales and values only those without a positive payment. The payments
        // themselves are summed by the second query.
        for (const auto& g : deps_.db.rawQuery(sales.text, sales.args)) {
            if (g.value(QStringLiteral("odd")).toInt() != 0) return std::nullopt;
            if (!counted(g)) continue;
            t.count += g.value(QStringLiteral("n")).toInt();
            // The sale is counted by now; its money comes from the payments query, and adding the
            // total here would double it.
            if (g.value(QStringLiteral("paid")).toInt() != 0) continue;
            const qint64 total = toCentavos(CashierShift::toDouble(g.value(QStringLiteral("grand_total"))) *
                                            CashierShift::toDouble(g.value(QStringLiteral("share"))));
            add(isCashPayment(g) ? t.cashCents : t.nonCashCents, g.value(QStringLiteral("n")), total);
        }
        // Sums payments rather than sales, so a sale paid 60.00 in cash and 40.00 by card puts
        // 6,000 centavos in cash and 4,000 in non-cash, while the query above counted it once.
        for (const auto& g : deps_.db.rawQuery(
                 cte + QStringLiteral("SELECT s.status, p.method, p.payment_method_name, p.payment_type, p.amount, "
                                      "s.share, typeof(p.amount) NOT IN ('integer', 'real', 'null') AS odd, COUNT(*) AS n "
                                      "FROM s JOIN payments p ON p.transaction_id = s.id GROUP BY 1, 2, 3, 4, 5, 6, 7"),
                 cteArgs)) {
            if (g.value(QStringLiteral("odd")).toInt() != 0) return std::nullopt;
            if (!counted(g)) continue;
            const double amount = CashierShift::toDouble(g.value(QStringLiteral("amount"))) *
                                  CashierShift::toDouble(g.value(QStringLiteral("share")));
            // Matches the `paid` test of the first query: a payment that adds nothing here also
            // does not stop the sale from going by its own total.
            if (amount <= 0) continue;
            add(isCashPayment(g) ? t.cashCents : t.nonCashCents, g.value(QStringLiteral("n")), toCentavos(amount));
        }
    }
    if (one) return t;
    // Refunds are tied to a drawer through the device, so a shift without a device id has none to
    // take off.
    if (!shift.deviceId.isEmpty()) {
        BoundSql refunds;
        // A refund whose sale is not found still left the drawer. The test on t.id lets it
        // through, where a null from the predicate would drop it. Refunds of the shift's own sales
        // are excluded, as their share is already smaller: 200.00 with a share of 0.75 counts as
        // 150.00, and taking off the 50.00 again would leave 100.00.
        refunds.add(QStringLiteral(
                        "SELECT r.refund_method AS payment_method, r.refund_amount, COUNT(*) AS n "
                        "FROM refund_transactions r LEFT JOIN transactions t ON t.id = r.sale_id "
                        "WHERE r.refunded_at >= ? AND r.refunded_at <= ? AND (trim(r.terminal_id) = ? OR "
                        "(trim(IFNULL(r.terminal_id, '')) = '' AND t.device_id = ?)) AND NOT (t.id IS NOT NULL AND "),
                    {shift.openedAt, windowEnd, shift.deviceId, shift.deviceId})
            .add(own.predicate.text, own.predicate.args)
            .add(QStringLiteral(") GROUP BY 1, 2"));
        for (const auto& g : deps_.db.rawQuery(refunds.text, refunds.args)) {
            // A refund paid by other means leaves the drawer as it is and does not lower the
            // non-cash total either.
            if (!isCashPayment(g)) continue;
            add(t.cashCents, g.value(QStringLiteral("n")),
                -toCentavos(CashierShift::toDouble(g.value(QStringLiteral("refund_amount")))));
        }
    }
    addMovements(shift, t);
    return t;
}

// Adds the shift's recorded cash movements to totals already begun, for both ways of counting.
// They are found by shift id without a time window, and a type other than the two named is
// ignored.
void CashierShiftRepository::addMovements(const CashierShift& shift, Totals& t) {
    for (const auto& m : deps_.db.rawQuery(
             QStringLiteral("SELECT type, amount FROM cashier_shift_cash_movements WHERE shift_id = ?"), {shift.id})) {
        const QString type = readText(m.value(QStringLiteral("type"))).toLower();
        const qint64 amount = toCentavos(CashierShift::toDouble(m.value(QStringLiteral("amount"))));
        if (type == QLatin1String("cash_in"))
            t.cashInCents += amount;
        else if (type == QLatin1String("cash_out"))
            t.cashOutCents += amount;
    }
}

// Tries the grouped sums and counts by row only when they give no value. Both must lead to the
// same figures, so a rule changed in one has to be changed in the other.
CashierShiftRepository::Totals CashierShiftRepository::computeTotals(const CashierShift& shift,
                                                                     const QString& windowEnd) {
    if (const auto summed = sumTotals(shift, windowEnd)) return *summed;
    return countTotalsByRow(shift, windowEnd);
}

// Recounts with the row-by-row rules whatever the shift's state or device, and returns a copy
// without storing it. A closed shift is counted up to its closing time, an open one up to now.
CashierShift CashierShiftRepository::countedByRow(const CashierShift& shift) {
    const QString at = now();
    const Totals t = countTotalsByRow(shift, shift.closedAt.value_or(at));
    const qint64 expected = toCentavos(shift.openingCash) + t.cashCents + t.cashInCents - t.cashOutCents;
    return shift.copyWith(t.count, fromCentavos(t.cashInCents), fromCentavos(t.cashOutCents), fromCentavos(t.cashCents),
                          fromCentavos(expected), fromCentavos(t.nonCashCents), at);
}

// The plain form of the count, which takes irregular ids and amounts too. It selects the sales,
// adds their payments, values the sales without a payment by their total, takes off cash refunds
// of other sales and adds the movements.
CashierShiftRepository::Totals CashierShiftRepository::countTotalsByRow(const CashierShift& shift,
                                                                        const QString& windowEnd) {
    Totals t;
    const QList<QVariantMap> own = selectSales(shift, windowEnd);
    QList<QVariantMap> sales;
    QSet<QString> ownIds;
    for (const auto& s : own) {
        // Ids of uncounted sales are kept as well. A sale rung up and fully refunded in this shift
        // adds nothing, so its refund must not be taken off either: 80.00 in and 80.00 out is 0,
        // not −80.00.
        ownIds.insert(readText(s.value(QStringLiteral("id"))));
        if (counted(s)) sales << s;
    }
    t.count = static_cast<int>(sales.size());
    QStringList ids;
    QHash<QString, double> shareOf;
    for (const auto& s : sales) {
        const QString id = readText(s.value(QStringLiteral("id")));
        // Without an id no payments can be looked up. The sale is still in `sales`, so it is
        // counted and later valued by its own total.
        if (id.isEmpty()) continue;
        ids << id;
        shareOf.insert(id, CashierShift::toDouble(s.value(QStringLiteral("counted_share"))));
    }
    QSet<QString> paid;
    // Where the payments table is missing, `paid` stays empty and each sale goes by its own total
    // and method.
    if (!ids.isEmpty() && deps_.db.instance().tableExists(QStringLiteral("payments"))) {
        for (qsizetype from = 0; from < ids.size(); from += kIdsPerQuery) {
            const QStringList chunk = ids.mid(from, kIdsPerQuery);
            QStringList marks;
            QVariantList args;
            for (const QString& id : chunk) {
                marks << QStringLiteral("?");
                args << id;
            }
            const auto rows = deps_.db.rawQuery(
                QStringLiteral("SELECT transaction_id, method, payment_method_name, payment_type, amount "
                               "FROM payments WHERE transaction_id IN (%1)")
                    .arg(marks.join(QStringLiteral(", "))),
                args);
            for (const auto& p : rows) {
                const QString id = readText(p.value(QStringLiteral("transaction_id"))).trimmed();
                const double amount =
                    CashierShift::toDouble(p.value(QStringLiteral("amount"))) * shareOf.value(id, 1.0);
                // A zero or negative payment does not mark the sale as paid, so the loop below
                // still values that sale by its grand total.
                if (id.isEmpty() || amount <= 0) continue;
                paid.insert(id);
                (isCashPayment(p) ? t.cashCents : t.nonCashCents) += toCentavos(amount);
            }
        }
    }
    for (const auto& s : sales) {
        // The payments have supplied this sale's money already.
        if (paid.contains(readText(s.value(QStringLiteral("id"))))) continue;
        const qint64 total = toCentavos(CashierShift::toDouble(s.value(QStringLiteral("grand_total"))) *
                                   CashierShift::toDouble(s.value(QStringLiteral("counted_share"))));
        (isCashPayment(s) ? t.cashCents : t.nonCashCents) += total;
    }
    // Cash paid back from this drawer while the shift was open for sales of
    // other shifts (a refund of one of this shift's sales already shows in
    // what remains of it). A refund row names the device it was made on when
    // its sale named no terminal; older rows without one go by the sale's device.
    if (!shift.deviceId.isEmpty()) {
        const auto refunds = deps_.db.rawQuery(
            QStringLiteral("SELECT r.sale_id, r.refund_amount, r.refund_method AS payment_method "
                           "FROM refund_transactions r LEFT JOIN transactions t ON t.id = r.sale_id "
                           "WHERE r.refunded_at >= ? AND r.refunded_at <= ? AND (trim(r.terminal_id) = ? OR "
                           "(trim(IFNULL(r.terminal_id, '')) = '' AND t.device_id = ?))"),
            {shift.openedAt, windowEnd, shift.deviceId, shift.deviceId});
        for (const auto& r : refunds) {
            // What remains of the shift's own sales has the refund in it already.
            if (ownIds.contains(readText(r.value(QStringLiteral("sale_id"))))) continue;
            if (!isCashPayment(r)) continue;
            t.cashCents -= toCentavos(CashierShift::toDouble(r.value(QStringLiteral("refund_amount"))));
        }
    }
    addMovements(shift, t);
    return t;
}

// Returns the shift with current figures and stores them when they changed. Kept totals are tried
// first, then a full count; the closing steps save the result together with the epoch and time it
// is valid for, which lets the next call skip the count.
CashierShift CashierShiftRepository::refreshShiftTotals(const CashierShift& shift) {
    // A closed shift keeps the totals it closed with; another terminal's
    // shift keeps the totals that terminal computed from its own sales.
    if (!shift.isOpen() || shift.deviceId != deviceId()) return shift;
    const QString at = now();
    // An open shift without a closing time is counted up to now. The same end is used for the
    // kept-totals test, the count and the saved counted_to, so the three describe one period.
    const QString windowEnd = shift.closedAt.value_or(at);
    // Kept totals that a count to this window end would give again are that count.
    if (const auto kept = keptShift(deps_.db, shift.id);
        kept && sameShiftToCount(*kept, shift) && sameCountAt(deps_.db, *kept, kept->countedTo, windowEnd))
        return shift.copyWith(kept->shift.transactionCount, kept->shift.cashInTotal, kept->shift.cashOutTotal,
                              kept->shift.cashSalesTotal, kept->shift.expectedCash, kept->shift.nonCashSalesTotal, at);
    // Read before the sales: a change committed from here on leaves the kept
    // totals marked out of date, never the other way round.
    const std::optional<qint64> epoch = changeEpoch();
    const Totals t = computeTotals(shift, windowEnd);
    // Worked in whole centavos: 1,000.00 opening cash, 500.00 cash sales, 200.00 paid in and
    // 100.00 taken out give 100,000 + 50,000 + 20,000 − 10,000 = 160,000, or 1,600.00. Non-cash
    // sales do not enter the drawer.
    const qint64 expected = toCentavos(shift.openingCash) + t.cashCents + t.cashInCents - t.cashOutCents;
    const CashierShift updated =
        shift.copyWith(t.count, fromCentavos(t.cashInCents), fromCentavos(t.cashOutCents), fromCentavos(t.cashCents),
                       fromCentavos(expected), fromCentavos(t.nonCashCents), at);
    // Only while it is still open: a close that got there first keeps its
    // figures. Changed totals get a new time and travel again ("pending");
    // unchanged ones leave the row as it is.
    static const QString same = QStringLiteral(
        "(transaction_count IS ? AND cash_in_total IS ? AND cash_out_total IS ? AND cash_sales_total IS ? "
        "AND expected_cash IS ? AND non_cash_sales_total IS ?)");
    // The order must follow both the SET list and the comparison in `same`, as this list is bound
    // for each of them.
    const QVariantList figures{updated.transactionCount, updated.cashInTotal,  updated.cashOutTotal,
                               updated.cashSalesTotal,   updated.expectedCash, updated.nonCashSalesTotal};
    QVariantList args = figures;
    // After the six new figures come six for the first comparison, the new time, six for the
    // second comparison and the id: 20 values for 20 placeholders.
    args << figures << updated.updatedAt << figures << updated.id;
    // The right-hand sides of an SQL UPDATE see the row as it was, so the comparisons test the old
    // figures although the same statement sets new ones. IS rather than "=" lets two nulls count
    // as equal.
    deps_.db.execute(QStringLiteral("UPDATE cashier_shifts SET transaction_count = ?, cash_in_total = ?, "
                                    "cash_out_total = ?, cash_sales_total = ?, expected_cash = ?, "
                                    "non_cash_sales_total = ?, updated_at = CASE WHEN %1 THEN updated_at ELSE ? END, "
                                    "sync_status = CASE WHEN %1 THEN sync_status ELSE 'pending' END "
                                    "WHERE id = ? AND status = 'open'")
                         .arg(same),
                     args);
    // Saved even when no figure changed, since the count now reaches further in time. Without an
    // epoch there is nothing to compare later, so no entry is made.
    if (epoch)
        deps_.db.execute(QStringLiteral("INSERT INTO cashier_shift_kept_totals (shift_id, epoch, counted_to) "
                                        "VALUES (?, ?, ?) ON CONFLICT(shift_id) DO UPDATE SET epoch = excluded.epoch, "
                                        "counted_to = excluded.counted_to"),
                         {updated.id, *epoch, windowEnd});
    return updated;
}

// Kept totals hold only while the epoch saved with them equals this number. A missing row or a
// database error gives no value, which leads to counting rather than to a failure.
std::optional<qint64> CashierShiftRepository::changeEpoch() {
    try {
        const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT n FROM cashier_shift_totals_epoch WHERE id = 1"));
        if (rows.isEmpty()) return std::nullopt;
        return rows.first().value(QStringLiteral("n")).toLongLong();
    } catch (const AppError&) {
        return std::nullopt;  // a file without the bookkeeping: nothing counts as kept
    }
}

// The join does the epoch check in the same statement that reads the shift, so figures and
// validity come from one read. An outdated entry simply yields no row. The time of the count is
// not judged here; callers follow up with sameCountAt.
std::optional<CashierShiftRepository::Kept> CashierShiftRepository::keptShift(AppDatabase& db, const QString& shiftId) {
    try {
        const auto rows =
            db.keptRows(QStringLiteral("SELECT s.*, k.counted_to AS kept_counted_to FROM cashier_shift_kept_totals k "
                                       "JOIN cashier_shift_totals_epoch e ON e.id = 1 AND k.epoch = e.n "
                                       "JOIN cashier_shifts s ON s.id = k.shift_id WHERE k.shift_id = ?"),
                        {shiftId});
        if (rows.isEmpty()) return std::nullopt;
        const QString countedTo = readText(rows.first().value(QStringLiteral("kept_counted_to")));
        // Without the time it was counted to, a total cannot be compared with a later window.
        if (countedTo.isEmpty()) return std::nullopt;
        return Kept{CashierShift::fromMap(rows.first()), countedTo};
    } catch (const AppError&) {
        return std::nullopt;  // a file without the bookkeeping: nothing counts as kept
    }
}

// Reads the time alone and does not compare the epoch, so a result here does not show that the
// totals are current. addKeptSaleShare uses it after a sale has been stored.
std::optional<QString> CashierShiftRepository::keptCountedTo(AppDatabase& db, const QString& shiftId) {
    try {
        const auto rows = db.keptRows(
            QStringLiteral("SELECT counted_to FROM cashier_shift_kept_totals WHERE shift_id = ?"), {shiftId});
        const QString to = rows.isEmpty() ? QString() : readText(rows.first().value(QStringLiteral("counted_to")));
        if (to.isEmpty()) return std::nullopt;
        return to;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// Compares the fields the count and the expected cash depend on. If the caller's copy differs in
// one of them, say another opening cash, the kept figures belong to different inputs and a new
// count is made.
bool CashierShiftRepository::sameShiftToCount(const Kept& kept, const CashierShift& shift) {
    const CashierShift& s = kept.shift;
    return s.id == shift.id && s.isOpen() && shift.isOpen() && s.cashierUserId == shift.cashierUserId &&
           s.deviceId == shift.deviceId && s.openedAt == shift.openedAt && s.closedAt == shift.closedAt &&
           s.openingCash == shift.openingCash;
}

// Tells whether counting to `from` and to `to` would take the same rows. It may say no when the
// result would in fact be equal, which costs a recount, but a row dated between the two ends is
// not overlooked.
bool CashierShiftRepository::sameCountAt(AppDatabase& db, const Kept& kept, const QString& from, const QString& to) {
    if (from == to) return true;
    // Only the sales not linked to a shift and the refunds from the drawer
    // are taken by their time; a count to either end takes the same rows
    // unless one of them is dated between the two.
    const QString& lo = from < to ? from : to;
    // The probes test "after lo, up to hi" because a count includes its own end. With totals
    // counted to 10:00 and now 10:05, a sale at 10:00 is already in them, and one at 10:05 is not.
    const QString& hi = from < to ? to : from;
    const CashierShift& s = kept.shift;
    // One statement of indexed probes: the check runs with every sale.
    QStringList probes;
    QStringList args;
    for (const auto& [column, value] : {std::pair{QStringLiteral("cashier_id"), s.cashierUserId},
                                        std::pair{QStringLiteral("device_id"), s.deviceId}}) {
        if (value.isEmpty()) continue;
        // Looser than the count itself: neither the status nor a rival shift is looked at. A hit
        // only means the totals are counted again.
        probes << QStringLiteral(
                      "EXISTS (SELECT 1 FROM transactions t WHERE t.%1 = ? AND t.created_at > ? AND t.created_at <= ? "
                      "AND (t.shift_id IS NULL OR TRIM(t.shift_id) = ''))")
                      .arg(column);
        args << value << lo << hi;
    }
    if (!s.deviceId.isEmpty()) {
        // Refunds from all devices count as a hit here, which keeps the probe simple at the price
        // of an occasional needless recount.
        probes << QStringLiteral(
            "EXISTS (SELECT 1 FROM refund_transactions WHERE refunded_at > ? AND refunded_at <= ?)");
        args << lo << hi;
    }
    // With neither a cashier nor a device, only linked sales and movements are counted, and those
    // do not depend on the time.
    if (probes.isEmpty()) return true;
    try {
        const auto rows =
            db.keptRows(QStringLiteral("SELECT (%1) AS taken").arg(probes.join(QStringLiteral(" OR "))), args);
        return !rows.isEmpty() && rows.first().value(QStringLiteral("taken")).toInt() == 0;
    } catch (const AppError&) {
        return false;  // unreadable: the totals are counted
    }
}

bool CashierShiftRepository::keptTotalsCurrent(const QString& shiftId) {
    return keptTotalsCurrent(deps_.db, shiftId, now());
}

// Joins the two tests that make kept totals usable: the epoch, through keptShift, and the time.
// For a shift with a closing time the comparison goes to that time instead of now, as later sales
// are outside it.
bool CashierShiftRepository::keptTotalsCurrent(AppDatabase& db, const QString& shiftId, const QString& now) {
    const auto kept = keptShift(db, shiftId);
    return kept && sameCountAt(db, *kept, kept->countedTo, kept->shift.closedAt.value_or(now));
}

// Adds one newly stored sale to the kept totals instead of recounting the shift. The sale must
// already be linked to the shift. The totals must have been current just before it was stored,
// with nothing else changed since: the epoch is not checked here, and the last statement marks the
// totals as current.
void CashierShiftRepository::addKeptSaleShare(const QString& shiftId, const QString& saleId) {
    const auto rows = deps_.db.keptRows(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ?"), {shiftId});
    if (rows.isEmpty()) return;
    const CashierShift shift = CashierShift::fromMap(rows.first());
    // The same limits as in refreshShiftTotals: closed shifts and shifts of other devices keep
    // their figures.
    if (!shift.isOpen() || shift.deviceId != deviceId()) return;
    const QString at = now();
    // The totals must already hold up to now, or they would be marked current
    // without a sale or refund dated since their count.
    const auto kept = keptCountedTo(deps_.db, shift.id);
    if (!kept || !sameCountAt(deps_.db, Kept{shift, *kept}, *kept, at)) return;
    // A sale whose status does not count, or that is not linked to this shift, gives a share of
    // zeros rather than no value.
    const std::optional<Totals> share = sumTotals(shift, at, saleId);
    // A sale the sums cannot take leaves the kept totals out of date; the
    // link after the sale then recounts the shift.
    if (!share) return;
    // Added as whole centavos so that long runs of sales gather no floating-point error. With
    // 1,200.00 kept and a cash sale of 80.00 this is 128,000, and with 1,000.00 opening cash and
    // no movements the expected cash becomes 2,280.00.
    const qint64 cash = toCentavos(shift.cashSalesTotal) + share->cashCents;
    const qint64 nonCash = toCentavos(shift.nonCashSalesTotal) + share->nonCashCents;
    const qint64 expected = toCentavos(shift.openingCash) + cash + toCentavos(shift.cashInTotal) -
                            toCentavos(shift.cashOutTotal);
    // A sale that changes nothing leaves the row's time and sync status alone, so the shift is not
    // sent again for it.
    const bool changedFigures = share->count != 0 || share->cashCents != 0 || share->nonCashCents != 0 ||
                                expected != toCentavos(shift.expectedCash);
    if (changedFigures)
        deps_.db
            .keptStatement(QStringLiteral("UPDATE cashier_shifts SET transaction_count = ?, cash_sales_total = ?, "
                                          "non_cash_sales_total = ?, expected_cash = ?, updated_at = ?, "
                                          "sync_status = 'pending' WHERE id = ? AND status = 'open'"))
            .run({shift.transactionCount + share->count, fromCentavos(cash), fromCentavos(nonCash),
                  fromCentavos(expected), at, shift.id});
    // Comes after the figures, and also when they did not change: the entry would otherwise keep
    // its older epoch and time, and attachTransactionToActiveShift would recount the shift.
    deps_.db
        .keptStatement(QStringLiteral("UPDATE cashier_shift_kept_totals SET epoch = "
                                      "(SELECT n FROM cashier_shift_totals_epoch WHERE id = 1), counted_to = ? "
                                      "WHERE shift_id = ?"))
        .run({at, shift.id});
}

// Records cash put into or taken out of the drawer of the cashier's open shift. Bad input and a
// missing shift both give no value instead of an error, and nothing is recorded then.
std::optional<CashierShift> CashierShiftRepository::addCashMovement(const QString& cashierUserId, const QString& note,
                                                                    const QString& typeGiven, double amount) {
    // Written as "not greater than zero" so that NaN is refused too; infinity needs the second
    // test.
    if (!(amount > 0) || !std::isfinite(amount)) return std::nullopt;
    const QString type = typeGiven.trimmed().toLower();
    if (type != QLatin1String("cash_in") && type != QLatin1String("cash_out")) return std::nullopt;
    const auto shift = getActiveShiftForCashier(cashierUserId);
    if (!shift) return std::nullopt;
    const QString at = now();
    const QString movementId = deps_.uuid();
    const QString recordId = deps_.uuid();
    // The movement, its cash-in or cash-out record and the audit entry belong together, so they
    // are written in one transaction. The shift's totals are built from the movements table, not
    // from the two record tables.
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
    // `shift` was read before the movement existed, so its figures are refreshed before it is
    // pushed and returned.
    const CashierShift updated = refreshShiftTotals(*shift);
    pushShift(updated.id);
    return updated;
}

// Looks for a counted sale of the shift that no Z reading has taken yet, and stops at the first. A
// shift without counted sales has none, so it may close without a reading.
bool CashierShiftRepository::hasUncoveredSales(const CashierShift& shift) {
    // The query below reads z_reading_id, so the schema is ensured first.
    deps_.db.ensureZReadingSchema();
    for (const auto& sale : selectSales(shift, now())) {
        if (!counted(sale)) continue;
        const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT z_reading_id FROM transactions WHERE id = ?"),
                                            {sale.value(QStringLiteral("id"))});
        if (rows.isEmpty() || readText(rows.first().value(QStringLiteral("z_reading_id"))).trimmed().isEmpty())
            return true;
    }
    return false;
}

// Closes an open shift against the cash counted in the drawer. The checks and the last refresh
// come first; then the shift row, the closing report and the audit entry are written in one
// transaction, and the push follows. Only the id of the given shift is used, so an outdated copy
// cannot bring old figures in.
CashierShift CashierShiftRepository::closeShift(const QString& notes, const CashierShift& shift, double countedCash,
                                                const std::optional<ClosedBy>& by) {
    if (!isMoneyAmount(countedCash) || countedCash < 0) throw AppError::state(QString::fromLatin1(kInvalidCountedCash));
    // A counted amount of 0 is valid; an empty drawer can be closed.
    const auto stored = deps_.db.query(kShifts, {}, QStringLiteral("id = ?"), {shift.id}, {}, 1);
    if (stored.isEmpty() || readText(stored.first().value(QStringLiteral("status"))) != QLatin1String("open"))
        throw AppError::state(QString::fromLatin1(kNoOpenShift));
    const CashierShift current = CashierShift::fromMap(stored.first());

    // Asked before the refresh and before the closing writes, so a refusal leaves the shift open.
    if (deps_.configuration && deps_.configuration().requiresZBeforeShiftClose() && hasUncoveredSales(current))
        throw AppError::state(QString::fromLatin1(kZReadingRequired));

    const CashierShift before = refreshShiftTotals(current);
    const QString at = now();
    // Negative means short, positive over: 1,580.00 counted against 1,600.00 expected gives −2,000
    // centavos, or −20.00.
    const qint64 difference = toCentavos(countedCash) - toCentavos(before.expectedCash);
    // `before` stays untouched, as the audit entry stores it next to the closed state.
    CashierShift closed = before;
    closed.closingCash = countedCash;
    closed.differenceAmount = fromCentavos(difference);
    closed.status = QStringLiteral("closed");
    closed.closedAt = at;
    closed.closingNotes = notes.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(notes.trimmed());
    closed.syncStatus = QStringLiteral("pending");
    closed.updatedAt = at;

    CashDrawerSummary drawer;
    // Without the callback the report gets the summary's initial values. An opening time that
    // cannot be parsed is passed as no start at all.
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
        // Clauses and values are filled in the same loop, so their order agrees whatever columns
        // toMap yields. The id was removed above because it goes into the WHERE clause.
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
        // Thrown ahead of the report and the audit entry, so a close that lost the race adds
        // neither.
        if (changed != 1) throw AppError::state(QString::fromLatin1(kNoOpenShift));
        // The report copies the figures into its own row instead of referring to the shift for
        // them.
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
        // Someone other than the cashier may close the shift; the audit entry then names that
        // person, while the report still names the cashier.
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

// Each open shift is refreshed as it is read, so a call may update several rows. Newest first,
// whoever the cashier is.
QList<CashierShift> CashierShiftRepository::getOpenShiftsOnThisDevice() {
    QList<CashierShift> shifts;
    for (const auto& row : deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE device_id = ? "
                                                            "AND status = 'open' ORDER BY opened_at DESC"),
                                             {deviceId()}))
        shifts << refreshShiftTotals(CashierShift::fromMap(row));
    return shifts;
}

// A shift that is closed or belongs to another device gives no value, just like an unknown id.
std::optional<CashierShift> CashierShiftRepository::getOpenShiftOnThisDevice(const QString& shiftId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ? AND device_id = ? AND status = 'open'"),
        {shiftId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return refreshShiftTotals(CashierShift::fromMap(rows.first()));
}

// Finds closed shifts as well. refreshShiftTotals hands those back as stored, so only an open one
// is brought up to date.
std::optional<CashierShift> CashierShiftRepository::getShiftOnThisDevice(const QString& shiftId) {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ? AND device_id = ?"),
                                        {shiftId, deviceId()});
    if (rows.isEmpty()) return std::nullopt;
    return refreshShiftTotals(CashierShift::fromMap(rows.first()));
}

// Closes a shift with figures and a time supplied by the caller. Unlike closeShift it neither
// checks the cash nor recounts, and it writes no report or audit entry and does not push, so a
// caller has to see to those where they are needed.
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
    // The cash-in and cash-out totals are not among the columns set, so the row must hold them
    // already, as it does after refreshShiftTotals. The values stand in the order of the SET list.
    const int changed = deps_.db.execute(
        QStringLiteral("UPDATE cashier_shifts SET closing_cash = ?, expected_cash = ?, cash_sales_total = ?, "
                       "non_cash_sales_total = ?, transaction_count = ?, difference_amount = ?, status = 'closed', "
                       "closed_at = ?, closing_notes = ?, sync_status = 'pending', updated_at = ? "
                       "WHERE id = ? AND status = 'open'"),
        {countedCash, closed.expectedCash, closed.cashSalesTotal, closed.nonCashSalesTotal, closed.transactionCount,
         closed.differenceAmount, closedAt, note, closedAt, closed.id});
    // No row changes if the shift was closed in the meantime or its id is unknown. The error keeps
    // the caller from going on as if its figures had been stored.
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
        // Only open shifts of this device are refreshed; the others appear with their stored
        // figures. Listing can therefore write to the database.
        shifts << (s.isOpen() && s.deviceId == here ? refreshShiftTotals(s) : s);
    }
    return shifts;
}

// Anything not marked "synced" is due, including rows with no status at all. The oldest shift
// comes first, and the figures are sent as stored.
QList<CashierShift> CashierShiftRepository::getPendingShifts() {
    QList<CashierShift> shifts;
    for (const auto& row : deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE sync_status IS NULL "
                                                            "OR sync_status <> 'synced' ORDER BY opened_at ASC")))
        shifts << CashierShift::fromMap(row);
    return shifts;
}

// Marks the shift without checking what was sent, so a change made during the sending would be
// marked too. The overload taking the sent copy guards against that.
void CashierShiftRepository::markShiftSynced(const QString& shiftId) {
    deps_.db.execute(QStringLiteral("UPDATE cashier_shifts SET sync_status = 'synced' WHERE id = ?"), {shiftId});
}

// Works for shifts of all devices, open or closed, and does no refresh.
std::optional<CashierShift> CashierShiftRepository::getStoredShift(const QString& shiftId) {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ?"), {shiftId});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

// Marks the row only if its status and time are still those of the copy that was sent. If a sale
// changed the totals meanwhile, updated_at differs, no row matches, the result is false and the
// shift stays pending for another push. A null time is compared as empty text.
bool CashierShiftRepository::markShiftSynced(const CashierShift& sent) {
    return deps_.db.execute(QStringLiteral("UPDATE cashier_shifts SET sync_status = 'synced' WHERE id = ? AND "
                                           "status IS ? AND COALESCE(updated_at, '') = ?"),
                            {sent.id, sent.status, sent.updatedAt}) > 0;
}

// Stores a shift received from elsewhere, as a new row or over an existing one. It is marked
// "synced" so that getPendingShifts does not offer it for sending back.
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
        // The id is what the conflict is found by, so it is inserted but not updated.
        if (it.key() != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(c);
    }
    // A received copy never overwrites a shift of this terminal, and never
    // reopens a shift stored as closed.
    args << deviceId();
    // This device's id is bound last because its placeholder follows the VALUES marks. A stored
    // row that fails the conditions is left as it is, without an error: stored closed and received
    // open changes nothing, while stored open and received closed is taken over, if the shift is
    // another device's.
    deps_.db.execute(
        QStringLiteral("INSERT INTO cashier_shifts (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3 "
                       "WHERE cashier_shifts.device_id <> ? "
                       "AND (cashier_shifts.status <> 'closed' OR excluded.status = 'closed')")
            .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), updates.join(QStringLiteral(", "))),
        args);
}

}  // namespace qpos
