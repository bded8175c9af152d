/*
 * Builds a point-in-time picture of sales, invoice numbering, terminals, audit, backup, sync,
 * readings and shifts, and turns it into PDF, CSV or spreadsheet bytes. snapshot() checks
 * permission, fixes the moment once in SnapshotReads, and runs the readers listed in kSections,
 * each filling its own part of CommandCenterSnapshot. alertsOf must come after them, since it
 * judges the values they stored. Failed reads fall back to defaults, so one missing table leaves
 * its own section bare instead of stopping the rest. The exports work from a finished snapshot
 * through flatSections and exportValue and do not touch the database.
 */
#include "services/compliance_command_center_service.h"

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "models/terminal_status.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/correction_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/reading_repository.h"
#include "repositories/reprint_repository.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/csv_text.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/iso_time.h"
#include "utils/json_util.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/service_support.h"

namespace qpos {

namespace {

// Shared placeholder for an absent value. csv() compares against this same text to leave it out of
// the formula guard, so a reader that wrote a different placeholder would have it treated as
// ordinary text.
const QString kDash = QStringLiteral("-");

// Whitespace counts as blank, so a profile field holding just spaces does not pass the readiness
// checklist.
bool isBlank(const QVariant& v) { return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty(); }

// A stored value, or "-" when null or missing.
QVariant orDash(const QVariantMap& row, const char* key) {
    const QVariant v = row.value(QLatin1String(key));
    return v.isNull() || !v.isValid() ? QVariant(kDash) : v;
}

// Reads a database value as a whole number whatever type the column came back with, and gives 0
// when it cannot. Text is trimmed and must be entirely an integer: " 12 " gives 12, while "12.5"
// and "abc" give 0. Callers therefore cannot tell a stored 0 from an unusable value.
qint64 toInteger(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0;
    const int type = v.metaType().id();
    // Reals take their own path because toLongLong on a double would round it; a real that
    // wholeInt64Of gives no value for becomes 0.
    if (type == QMetaType::Double || type == QMetaType::Float) return wholeInt64Of(v.toDouble()).value_or(0);
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
        type == QMetaType::ULongLong || type == QMetaType::Bool)
        return v.toLongLong();
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// A sum or count as the database gives it; none reads as 0.
QVariant numberOrZero(const QVariant& v) { return v.isNull() || !v.isValid() ? QVariant(0) : v; }

// Year first with zero padding, so comparing these texts as strings puts them in date order. The
// range queries depend on that.
QString dateKey(const QDateTime& t) { return t.date().toString(QStringLiteral("yyyy-MM-dd")); }

// Writes the fewest digits that still read back as the same double, and keeps a real recognisable
// as one: 5 becomes "5.0", 12.5 stays "12.5", and a text with an exponent such as "1e+20" is left
// alone.
QString realText(double d) {
    // Leaves before the suffix step below, which would otherwise turn "inf" into "inf.0".
    if (std::isnan(d) || std::isinf(d)) return QString::number(d);
    QString t = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

bool isReal(const QVariant& v) {
    const int t = v.metaType().id();
    return t == QMetaType::Double || t == QMetaType::Float;
}

// Values that hold other values. exportValue writes these through writeOrdered, and csv() exempts
// them from the formula guard.
bool isStructured(const QVariant& v) {
    const int t = v.metaType().id();
    return v.metaType() == QMetaType::fromType<OrderedValues>() || t == QMetaType::QVariantMap ||
           t == QMetaType::QVariantList || t == QMetaType::QStringList;
}

QString quote(const QString& s) { return quoteCsvCell(s); }

QString htmlText(QString s) {
    // The ampersand has to be replaced first. Done last, it would also hit the entities made by
    // the other two steps, and "<" would end up as "&amp;lt;". Quotes are left as they are, which
    // suits element text, the one place html() uses this; an attribute value would need more.
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return s;
}

}  // namespace

// Searches from the front, so the first of two equal keys wins. An absent key gives an invalid
// QVariant, which toBool reads as false and toInteger as 0; alertsOf leans on this.
QVariant orderedValue(const OrderedValues& values, const QString& key) {
    for (const auto& [k, v] : values)
        if (k == key) return v;
    return {};
}

QList<QPair<QString, OrderedValues>> CommandCenterSnapshot::flatSections() const {
    // A QStringList is copied item by item into a QVariantList so that the alerts fit the same
    // section, metric and value shape as the rest, as a single metric called "items".
    QVariantList items;
    for (const QString& a : alerts) items << a;
    // This list decides what the exports contain and in which order, since csv(), html() and
    // document() all loop over it. The row lists, such as recentInvoices and terminalRows, are not
    // in it and so do not reach an export.
    return {{QStringLiteral("sales"), sales},
            {QStringLiteral("compliance"), compliance},
            {QStringLiteral("invoices"), invoices},
            {QStringLiteral("terminals"), terminals},
            {QStringLiteral("audit"), audit},
            {QStringLiteral("backup"), backup},
            {QStringLiteral("sync"), sync},
            {QStringLiteral("x_reading"), xReading},
            {QStringLiteral("z_reading"), zReading},
            {QStringLiteral("drawer"), drawer},
            {QStringLiteral("shifts"), shifts},
            {QStringLiteral("profile"), profile},
            {QStringLiteral("configuration"), configuration},
            {QStringLiteral("alerts"), OrderedValues{{QStringLiteral("items"), QVariant(items)}}}};
}

// The database and clock are held by reference and must outlive the service. The user may be null,
// in which case snapshot() makes no permission check.
ComplianceCommandCenterService::ComplianceCommandCenterService(AppDatabase& db, const Clock& clock,
                                                               const PermissionChecker* user)
    : db_(db), clock_(clock), user_(user) {}

// Joins prefix, branch, terminal and the padded current number. With prefix "SI", branch "MAIN",
// terminal "001", current number 42 and padding 6 the result is "SI-MAIN-001-000042". The stored
// number is shown as it is, without stepping to the next one.
QString ComplianceCommandCenterService::seriesNumber(const QVariantMap& s) {
    auto part = [&](const char* key, const char* fallback) {
        // Just a null or missing column takes the fallback; an empty text is kept and leaves an
        // empty part between the dashes.
        const QVariant v = s.value(QLatin1String(key));
        return v.isNull() || !v.isValid() ? QString::fromLatin1(fallback) : v.toString();
    };
    // A missing, zero or unreadable padding reads as 0 and is raised to 1; anything above 12 is
    // cut to 12, so a bad setting cannot produce an enormous text.
    const int digits =
        static_cast<int>(std::clamp<qint64>(toInteger(s.value(QStringLiteral("number_padding"))), 1, 12));
    // rightJustified pads but does not cut here, so a number longer than the padding keeps its
    // digits: 12345 with padding 3 stays "12345".
    const QString number =
        QString::number(toInteger(s.value(QStringLiteral("current_number")))).rightJustified(digits, QLatin1Char('0'));
    return QStringList{part("prefix", "SI"), part("branch_id", "MAIN"), part("terminal_id", "001"), number}.join(
        QLatin1Char('-'));
}

// Takes the digits after the last dash: "SI-MAIN-001-000042" gives 42, and a plain "42" gives 42
// too. Blank text, "SI-" and "SI-12A" give -1. That marker cannot clash with a real number,
// because splitting on the dash keeps a minus sign out of the parsed part.
qint64 ComplianceCommandCenterService::runningNumber(const QString& invoiceNumber) {
    const QString t = invoiceNumber.trimmed();
    if (t.isEmpty()) return -1;
    bool ok = false;
    const qint64 n = t.split(QLatin1Char('-')).last().toLongLong(&ok);
    return ok ? n : -1;
}

// Counts the holes between the lowest and highest number used. For 3, 1, 7, 7 and -1 the marker is
// dropped and the rest sorted to 1, 3, 7, 7; the steps add 1, 3 and 0, giving 4. An empty list or
// a single number gives 0. The list is taken by value, so sorting it does not disturb the caller's
// copy.
qint64 ComplianceCommandCenterService::skippedNumbers(QList<qint64> used) {
    // Removes the -1 that runningNumber gives for unusable texts; left in, it would open a false
    // gap below the lowest real number.
    used.removeIf([](qint64 n) { return n < 0; });
    std::sort(used.begin(), used.end());
    qint64 skipped = 0;
    // Two equal neighbours give -1 before the lower bound is applied. Without the max, each
    // duplicate would cancel one real gap.
    for (qsizetype i = 1; i < used.size(); ++i) skipped += std::max<qint64>(0, used[i] - used[i - 1] - 1);
    return skipped;
}

namespace {

// What the section readers read with: the moment of the snapshot, today and
// this month as ranges on the stored ISO texts (so the created_at indexes
// serve them), and guarded reads. A read that fails on the database (a
// closed database, a missing table or column, any SQL error) answers its
// default: no rows, an empty row, a zero count.
class SnapshotReads {
public:
    // Each range is half open: the start is included and the end is the first day after it. A
    // stored text of date plus time sorts after its own bare date and before the next one, so even
    // the last second of the day falls inside. On the last day of a month dayEnd and monthEnd are
    // the same text. The month's end is stepped from its first day, so the length of the month
    // does not matter.
    SnapshotReads(AppDatabase& db, const QDateTime& at)
        : now(at),
          dayStart(dateKey(at)),
          dayEnd(dateKey(at.addDays(1))),
          monthStart(at.date().toString(QStringLiteral("yyyy-MM-01"))),
          monthEnd(QDate(at.date().year(), at.date().month(), 1).addMonths(1).toString(QStringLiteral("yyyy-MM-dd"))),
          db_(db) {}

    // Taken once and shared by the readers, so sections stay consistent with one another even when
    // midnight passes while they run.
    const QDateTime now;
    const QString dayStart, dayEnd, monthStart, monthEnd;

    AppDatabase& db() const { return db_; }
    // An empty list can mean that nothing matched or that the read failed; the caller cannot tell
    // which.
    QList<QVariantMap> rows(const QString& sql, const QVariantList& args = {}) const {
        return guarded([&] { return db_.rawQuery(sql, args); });
    }
    // The empty map for "no row" works with the helpers above: a missing key reads as "-" through
    // orDash and as 0 through toInteger or numberOrZero.
    QVariantMap first(const QString& sql, const QVariantList& args = {}) const {
        const auto found = rows(sql, args);
        return found.isEmpty() ? QVariantMap() : found.first();
    }
    // Looks the name up among the tables of sqlite_master, so a view with the same name does not
    // count. A failed lookup also answers false.
    bool tableExists(const QString& name) const {
        return !rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
                    .isEmpty();
    }
    // What `read` answers, or a default-made answer when it fails.
    template <typename Read>
    auto guarded(Read&& read) const -> std::invoke_result_t<Read> {
        // Covers exceptions derived from std::exception; others pass through. The answer's type
        // must be default-constructible, and the failure leaves just a debug log entry behind.
        try {
            return read();
        } catch (const std::exception& e) {
            qCDebug(lcDb) << "command center query skipped:" << e.what();
            return {};
        }
    }

private:
    AppDatabase& db_;
};

// ---- The section readers, one per section of the snapshot ----

void readSales(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // The same two bounds are bound to four of the five queries below, which keeps the totals and
    // the "top" lookups on the same day.
    const QVariantList today{r.dayStart, r.dayEnd};
    // One pass over today's rows splits them by status, so sales, tax and discounts cover
    // completed transactions, while refunded and voided ones are summed apart and not subtracted.
    // A SUM over no matching rows is NULL, which numberOrZero turns into 0 further down.
    const QVariantMap day =
        r.first(QStringLiteral("SELECT SUM(CASE WHEN status = 'completed' THEN grand_total END) AS sales, "
                               "SUM(CASE WHEN status = 'completed' THEN 1 ELSE 0 END) AS count, "
                               "SUM(CASE WHEN status = 'completed' THEN tax_total END) AS vat, "
                               "SUM(CASE WHEN status = 'completed' THEN discount_total END) AS discounts, "
                               "SUM(CASE WHEN status = 'refunded' THEN grand_total END) AS refunds, "
                               "SUM(CASE WHEN status = 'voided' THEN grand_total END) AS voids "
                               "FROM transactions WHERE created_at >= ? AND created_at < ?"),
                today);
    const QVariantMap month =
        r.first(QStringLiteral("SELECT SUM(grand_total) AS sales FROM transactions WHERE status = 'completed' "
                               "AND created_at >= ? AND created_at < ?"),
                {r.monthStart, r.monthEnd});
    // Ranked by money taken, not by the number of sales.
    const QVariantMap cashier =
        r.first(QStringLiteral("SELECT cashier_name FROM transactions WHERE status = 'completed' AND created_at >= ? "
                               "AND created_at < ? GROUP BY cashier_name ORDER BY SUM(grand_total) DESC LIMIT 1"),
                today);
    // Ranked by quantity sold, not by revenue, and grouped by the product name stored on the
    // sale's item, so items sold under two names count as two products.
    const QVariantMap product =
        r.first(QStringLiteral(
                    "SELECT ti.product_name FROM transaction_items ti JOIN transactions t ON t.id = ti.transaction_id "
                    "WHERE t.status = 'completed' AND t.created_at >= ? AND t.created_at < ? "
                    "GROUP BY ti.product_name ORDER BY SUM(ti.quantity) DESC LIMIT 1"),
                today);
    // Ranked by how many sales used the method, whatever their amounts.
    const QVariantMap method =
        r.first(QStringLiteral("SELECT payment_method FROM transactions WHERE status = 'completed' AND created_at >= ? "
                               "AND created_at < ? GROUP BY payment_method ORDER BY COUNT(*) DESC LIMIT 1"),
                today);
    // The amounts keep the type the database returned. Passing them through toInteger instead
    // would lose totals with a fraction.
    s.sales = {{QStringLiteral("today_sales"), numberOrZero(day.value(QStringLiteral("sales")))},
               {QStringLiteral("today_transactions"), numberOrZero(day.value(QStringLiteral("count")))},
               {QStringLiteral("today_vat"), numberOrZero(day.value(QStringLiteral("vat")))},
               {QStringLiteral("today_discounts"), numberOrZero(day.value(QStringLiteral("discounts")))},
               {QStringLiteral("today_refunds"), numberOrZero(day.value(QStringLiteral("refunds")))},
               {QStringLiteral("today_voids"), numberOrZero(day.value(QStringLiteral("voids")))},
               {QStringLiteral("month_sales"), numberOrZero(month.value(QStringLiteral("sales")))},
               {QStringLiteral("top_cashier"), orDash(cashier, "cashier_name")},
               {QStringLiteral("top_product"), orDash(product, "product_name")},
               {QStringLiteral("top_payment_method"), orDash(method, "payment_method")}};
}

// The readiness checklist.
void readChecklist(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // An empty map here, from no row or a failed read, makes the profile incomplete and sets both
    // missing flags at the end of this function, which alertsOf turns into alerts.
    const QVariantMap profile = r.first(QStringLiteral("SELECT * FROM bir_profiles LIMIT 1"));
    const auto filled = [&](const char* key) { return !isBlank(profile.value(QLatin1String(key))); };
    // All four fields have to be filled; a profile with one of them blank counts as not done.
    const bool profileDone = !profile.isEmpty() && filled("registered_business_name") && filled("tin") &&
                             filled("branch_code") && filled("terminal_serial_number");
    const bool series =
        !r.rows(QStringLiteral("SELECT 1 FROM invoice_series WHERE status = 'active' LIMIT 1")).isEmpty();
    const bool vat =
        !isBlank(r.first(QStringLiteral("SELECT tax_mode FROM settings LIMIT 1")).value(QStringLiteral("tax_mode")));
    // For the readings and the audit trail the check is that the table exists. No row is needed,
    // so "Ready" does not mean that a reading has been made.
    const bool x = r.tableExists(QStringLiteral("x_readings"));
    const bool z = r.tableExists(QStringLiteral("z_readings"));
    const bool audit = r.tableExists(QStringLiteral("audit_logs"));
    // The status is trimmed and lowercased before the comparison, so " Active " matches a
    // lowercase "active" in the list. The list is a constant spliced in as SQL text because a
    // bound parameter can stand for one value but not for a list.
    const bool terminal = !r.rows(QStringLiteral("SELECT 1 FROM terminals WHERE LOWER(TRIM(status)) IN %1 LIMIT 1")
                                      .arg(QLatin1String(terminal_status::kUsableSqlList)))
                               .isEmpty();
    // Each of the seven checks weighs the same, and the percentage is rounded to the nearest
    // whole: 5 passed gives 71, 6 gives 86. A new check has to be added to this sum and to the
    // divisor 7 below, or the result could pass 100.
    const int passed = int(profileDone) + int(series) + int(vat) + int(x) + int(z) + int(audit) + int(terminal);
    const auto done = [](bool b, const char* yes, const char* no) { return QString::fromLatin1(b ? yes : no); };
    s.compliance = {{QStringLiteral("bir_profile"), done(profileDone, "Complete", "Incomplete")},
                    {QStringLiteral("invoice_series"), done(series, "Complete", "Incomplete")},
                    {QStringLiteral("vat_engine"), done(vat, "Complete", "Warning")},
                    {QStringLiteral("x_reading"), done(x, "Ready", "Warning")},
                    {QStringLiteral("z_reading"), done(z, "Ready", "Warning")},
                    {QStringLiteral("audit_trail"), done(audit, "Complete", "Incomplete")},
                    {QStringLiteral("terminal_registration"), done(terminal, "Complete", "Incomplete")},
                    {QStringLiteral("completion_percent"), qint64(std::lround(passed * 100.0 / 7.0))},
                    {QStringLiteral("missing_tin"), profile.isEmpty() || !filled("tin")},
                    {QStringLiteral("missing_branch_code"), profile.isEmpty() || !filled("branch_code")}};
}

// Whether the sales' invoice numbers are unique by a constraint of the file:
// a unique, whole-table index on exactly the number, compared as stored.
bool invoiceNumbersUnique(const SnapshotReads& r) {
    // When the index list cannot be read the loop has nothing to go through and the answer is
    // false, which sends duplicateInvoiceCount to the real count.
    for (const QVariantMap& index : r.rows(QStringLiteral("PRAGMA index_list(transactions)"))) {
        // A partial index proves uniqueness just for the rows it covers, so it is not enough.
        if (index.value(QStringLiteral("unique")).toInt() != 1 || index.value(QStringLiteral("partial")).toInt() != 0)
            continue;
        // key = 1 keeps the indexed columns and drops the extra row locator SQLite lists beside
        // them. The index must have exactly one such column: one that is unique on number and
        // branch together would still allow the same number in two branches.
        const auto keys = r.rows(QStringLiteral("SELECT name, coll FROM pragma_index_xinfo(?) WHERE key = 1"),
                                 {index.value(QStringLiteral("name"))});
        if (keys.size() == 1 &&
            keys.first().value(QStringLiteral("name")).toString() == QLatin1String("invoice_number") &&
            keys.first()
                    .value(QStringLiteral("coll"))
                    .toString()
                    .compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Invoice numbers held by more than one sale. A file whose sales hold unique
// numbers by a constraint has none to count; older files are counted.
qint64 duplicateInvoiceCount(const SnapshotReads& r) {
    // Saves grouping the whole transactions table when the constraint already rules duplicates
    // out.
    if (invoiceNumbersUnique(r)) return 0;
    // Counts numbers, not sales: one number shared by three sales adds 1. Blank texts are dropped
    // after grouping, and blankInvoiceCount reports those instead.
    return toInteger(r.first(QStringLiteral("SELECT COUNT(*) AS n FROM (SELECT invoice_number FROM transactions "
                                            "WHERE invoice_number IS NOT NULL GROUP BY invoice_number "
                                            "HAVING COUNT(*) > 1 AND TRIM(invoice_number) <> '')"))
                         .value(QStringLiteral("n")));
}

// Sales with a blank number: missing or only spaces. Such texts sort below
// "!", any other kind of value at or above the empty blob, so both ranges
// are read off the number's index.
qint64 blankInvoiceCount(const SnapshotReads& r) {
    // The three counts cannot overlap: a NULL satisfies neither comparison, and SQLite sorts text
    // below every blob. The TRIM test is still needed inside each range, since a text such as "
    // 12" also sorts below "!" without being blank.
    return toInteger(
        r.first(QStringLiteral(
                    "SELECT (SELECT COUNT(*) FROM transactions WHERE invoice_number IS NULL) + "
                    "(SELECT COUNT(*) FROM transactions WHERE invoice_number < '!' AND TRIM(invoice_number) = '') + "
                    "(SELECT COUNT(*) FROM transactions WHERE invoice_number >= X'' AND TRIM(invoice_number) = '') "
                    "AS n"))
            .value(QStringLiteral("n")));
}

// The skipped numbers of `table`, counted by the database per series: the
// span of each series' running numbers less the distinct numbers it used,
// as skippedNumbers counts them. Each series is met once along its key, its
// lowest and highest number read off its ends. An empty row when the table
// cannot be read.
QVariantMap skippedIn(const SnapshotReads& r, const QString& table, const QString& seriesKey, const QString& used,
                      const QString& number) {
    // For invoice_running_numbers each row is taken as one distinct number of its series, so a
    // plain COUNT(*) is enough; other sources need the DISTINCT. The placeholders here are
    // numbered differently from those in the main query below, so the two argument lists must not
    // be swapped.
    const QString distinct = table == QLatin1String("invoice_running_numbers")
                                 ? QStringLiteral("(SELECT COUNT(*) FROM invoice_running_numbers)")
                                 : QStringLiteral("(SELECT COUNT(*) FROM (SELECT DISTINCT %1, %2 FROM %3 WHERE %4))")
                                       .arg(seriesKey, number, table, used);
    // The recursion starts at the lowest series key and steps to the next higher one until the
    // lookup gives NULL, which is then filtered out. Take series A with 1, 2, 5 and series B with
    // 10, 12: the spans are 5 and 3, together 8, less 5 distinct numbers leaves 3 skipped (3, 4
    // and 11). A readable table without numbers still returns a row holding 0, so an empty map
    // means failure alone. NULL keys are not visited, so a key that may be NULL has to be wrapped
    // by the caller.
    return r.first(QStringLiteral("WITH RECURSIVE series(s) AS ("
                                  "SELECT (SELECT %1 FROM %4 WHERE %2 ORDER BY %1 LIMIT 1) "
                                  "UNION ALL SELECT (SELECT %1 FROM %4 WHERE %2 AND %1 > series.s "
                                  "ORDER BY %1 LIMIT 1) FROM series WHERE series.s IS NOT NULL) "
                                  "SELECT (SELECT COALESCE(SUM((SELECT MAX(%3) FROM %4 WHERE %2 AND %1 = series.s) - "
                                  "(SELECT MIN(%3) FROM %4 WHERE %2 AND %1 = series.s) + 1), 0) "
                                  "FROM series WHERE s IS NOT NULL) - %5 AS n")
                       .arg(seriesKey, used, number, table, distinct));
}

// Numbers skipped inside each series: numbers of different series never
// follow one another. A running number is the digits after the number's last
// "-" (or the whole number), when nothing else follows that "-". Counted off
// the kept distinct numbers of each series (invoice_running_numbers), or, on
// a file without them, off the index of the used numbers' running numbers:
// a year of logs is never held in memory.
qint64 skippedInvoiceCount(const SnapshotReads& r) {
    // An empty map stands for "not answered yet". Each source below is tried just while that
    // holds, so a valid count of 0 stops the search.
    QVariantMap gaps;
    if (r.tableExists(QStringLiteral("invoice_running_numbers")))
        gaps = skippedIn(r, QStringLiteral("invoice_running_numbers"), QStringLiteral("series"), QStringLiteral("1"),
                         QStringLiteral("number"));
    const QString logs = QStringLiteral("invoice_number_logs");
    // Limits the log to used numbers that end in a running number, so that the MIN and MAX of a
    // series have a number to work with.
    const QString used = QStringLiteral("status = 'used' AND ") + QLatin1String(schema::kHasRunningNumberSql);
    const QString number = QLatin1String(schema::kRunningNumberSql);
    // COALESCE gathers log rows without a series under the empty key; as NULL they would be
    // counted among the distinct numbers but belong to no span.
    if (gaps.isEmpty()) gaps = skippedIn(r, logs, QStringLiteral("COALESCE(series_id, '')"), used, number);
    // Last resort for a log whose series_id cannot be read: a constant key makes the whole log one
    // series. If this fails too, the result reads as 0.
    if (gaps.isEmpty()) gaps = skippedIn(r, logs, QStringLiteral("''"), used, number);
    return toInteger(gaps.value(QStringLiteral("n")));
}

// Invoice numbering health.
void readInvoiceHealth(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // With several active series, the most recently updated one supplies the current number.
    const QVariantMap series = r.first(
        QStringLiteral("SELECT prefix, branch_id, terminal_id, current_number, number_padding FROM invoice_series "
                       "WHERE status = 'active' ORDER BY updated_at DESC LIMIT 1"));
    // Blank numbers are passed over, so this is the latest sale that has a number, which need not
    // be the latest sale.
    const QVariantMap last = r.first(QStringLiteral(
        "SELECT invoice_number FROM transactions WHERE invoice_number IS NOT NULL AND TRIM(invoice_number) <> '' "
        "ORDER BY created_at DESC LIMIT 1"));
    const qint64 duplicates = duplicateInvoiceCount(r);
    const qint64 blank = blankInvoiceCount(r);
    const qint64 skipped = skippedInvoiceCount(r);
    const bool active = !series.isEmpty();
    // "missing" is the count of sales without a number, while "skipped" is the count of gaps in
    // the numbering; the two are independent. "active_series" is stored as a flag for alertsOf.
    s.invoices = {{QStringLiteral("current_invoice"),
                   active ? QVariant(ComplianceCommandCenterService::seriesNumber(series)) : QVariant(kDash)},
                  {QStringLiteral("last_invoice"), orDash(last, "invoice_number")},
                  {QStringLiteral("duplicates"), duplicates},
                  {QStringLiteral("missing"), blank},
                  {QStringLiteral("skipped"), skipped},
                  {QStringLiteral("active_series"), active}};
}

void readTerminals(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // A comparison in SQLite yields 1 or 0, so SUM counts the matches. A NULL status adds to none
    // of the three, and an empty table gives NULL sums that toInteger reads as 0. The last sync is
    // the latest over all terminals, disabled ones included.
    const QVariantMap t = r.first(
        // "active" counts the working terminals that report (registered or
        // online by their heartbeat); "offline" the working ones gone quiet.
        QStringLiteral("SELECT SUM(LOWER(TRIM(status)) IN ('active', 'online')) AS active, "
                       "SUM(LOWER(TRIM(status)) = 'offline') AS offline, "
                       "SUM(LOWER(TRIM(status)) = 'disabled') AS disabled, MAX(last_sync_at) AS last_sync "
                       "FROM terminals"));
    s.terminals = {{QStringLiteral("active"), toInteger(t.value(QStringLiteral("active")))},
                   {QStringLiteral("offline"), toInteger(t.value(QStringLiteral("offline")))},
                   {QStringLiteral("disabled"), toInteger(t.value(QStringLiteral("disabled")))},
                   {QStringLiteral("last_sync"), orDash(t, "last_sync")}};
}

// The newest five security events or void, refund and permission actions.
// The log holds few kinds of action among very many rows: the kinds are read
// off the module and action index one by one, and only the rows of the
// matching kinds (and the newest security events) are read, newest first,
// equal moments in stored order. The kinds lead the join (CROSS JOIN keeps
// that order): the log is searched by kind, never walked whole.
QVariantList recentSensitiveActions(const SnapshotReads& r) {
    // A template for the action test, filled once with kinds.a and once with the bare column, so
    // both branches look for the same words. LIKE ignores ASCII case by default, so "void_sale"
    // matches as well.
    const QString sensitive = QStringLiteral("(%1 LIKE '%VOID%' OR %1 LIKE '%REFUND%' OR %1 LIKE '%PERMISSION%')");
    QVariantList out;
    // Each step of kinds looks for the next action in the same module, then for the first action
    // of the next module; when neither exists the rowid is NULL, no row joins and the recursion
    // ends. Rows without a module are outside that walk and get their own branch. UNION drops
    // repeats, so a void that is also a security event appears once. Five security events are
    // enough from the first branch, because the final list keeps five rows in the same order.
    for (const auto& row : r.rows(
             QStringLiteral(
                 "WITH RECURSIVE kinds(m, a) AS ("
                 "SELECT module, action FROM (SELECT module, action FROM audit_logs WHERE module IS NOT NULL "
                 "AND action IS NOT NULL ORDER BY module, action LIMIT 1) "
                 "UNION ALL SELECT n.module, n.action FROM kinds, audit_logs n WHERE n.rowid = COALESCE("
                 "(SELECT l.rowid FROM audit_logs l WHERE l.module = kinds.m AND l.action > kinds.a "
                 "ORDER BY l.action LIMIT 1), "
                 "(SELECT l.rowid FROM audit_logs l WHERE l.module > kinds.m AND l.action IS NOT NULL "
                 "ORDER BY l.module, l.action LIMIT 1))) "
                 "SELECT action, user_name, reference_number, created_at FROM audit_logs WHERE rowid IN ("
                 "SELECT rowid FROM (SELECT rowid FROM audit_logs WHERE is_security_event = 1 "
                 "ORDER BY created_at DESC, rowid LIMIT 5) "
                 "UNION SELECT l.rowid FROM kinds CROSS JOIN audit_logs l ON l.module = kinds.m AND l.action = kinds.a "
                 "WHERE %1 "
                 "UNION SELECT rowid FROM audit_logs WHERE module IS NULL AND %2) "
                 "ORDER BY created_at DESC, rowid LIMIT 5")
                 .arg(sensitive.arg(QStringLiteral("kinds.a")), sensitive.arg(QStringLiteral("action")))))
        out << QVariant::fromValue(
            OrderedValues{{QStringLiteral("action"), row.value(QStringLiteral("action"))},
                          {QStringLiteral("user_name"), row.value(QStringLiteral("user_name"))},
                          {QStringLiteral("reference_number"), row.value(QStringLiteral("reference_number"))},
                          {QStringLiteral("created_at"), row.value(QStringLiteral("created_at"))}});
    return out;
}

// Today's audit figures.
void readAudit(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // The OR tests count a row once even when both sides match. "failed" takes in rows of any
    // action whose status is 'failed', along with actions named as failed logins.
    const QVariantMap a =
        r.first(QStringLiteral("SELECT COUNT(*) AS logs, "
                               "SUM(action LIKE '%LOGIN%FAILED%' OR status = 'failed') AS failed, "
                               "SUM(action LIKE '%PERMISSION%DENIED%' OR action LIKE '%UNAUTHORIZED%') AS violations "
                               "FROM audit_logs WHERE created_at >= ? AND created_at < ?"),
                {r.dayStart, r.dayEnd});
    // Not bound to today, unlike the three counts: these are the newest such rows of the whole
    // log.
    const QVariantList sensitive = recentSensitiveActions(r);
    s.audit = {{QStringLiteral("logs_today"), toInteger(a.value(QStringLiteral("logs")))},
               {QStringLiteral("failed_logins"), toInteger(a.value(QStringLiteral("failed")))},
               {QStringLiteral("permission_violations"), toInteger(a.value(QStringLiteral("violations")))},
               {QStringLiteral("recent_sensitive_actions"), sensitive}};
}

void readBackup(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // A log entry with another status, such as 'failed', does not count as a last backup.
    const QVariantMap last = r.first(
        QStringLiteral("SELECT created_at FROM backup_logs WHERE status = 'created' ORDER BY created_at DESC LIMIT 1"));
    const QVariantMap next =
        r.first(QStringLiteral("SELECT next_run_at FROM backup_schedules WHERE enabled = 1 ORDER BY id LIMIT 1"));
    // Both totals run over the whole log, and the byte sum includes entries of every status.
    const QVariantMap totals =
        r.first(QStringLiteral("SELECT SUM(status = 'failed') AS failed, SUM(file_size) AS bytes FROM backup_logs"));
    // -1 stands for no backup, or for one whose time cannot be parsed. alertsOf reads a negative
    // age as "Missing Backup".
    qint64 age = -1;
    if (!last.isEmpty()) {
        if (const auto at = LocalTimestamp::parse(last.value(QStringLiteral("created_at")).toString())) {
            // 3600000 milliseconds make an hour, and the integer division drops the rest: a backup
            // 90 minutes old has age 1.
            const qint64 hours = (r.now.toMSecsSinceEpoch() - at->msecsSinceEpoch()) / 3600000;
            // The lower bound matters: a backup stamped hours ahead of the clock would give a
            // negative age and be taken for a missing one. It becomes 0 instead.
            age = std::clamp<qint64>(hours, 0, 999999);
        }
    }
    s.backup = {{QStringLiteral("last_backup"), orDash(last, "created_at")},
                {QStringLiteral("next_backup"), orDash(next, "next_run_at")},
                {QStringLiteral("failed"), toInteger(totals.value(QStringLiteral("failed")))},
                {QStringLiteral("age_hours"), age},
                {QStringLiteral("storage_bytes"), toInteger(totals.value(QStringLiteral("bytes")))}};
}

void readSync(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // Both counts come from a single row, so if the table cannot be read both are 0.
    const QVariantMap q = r.first(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM offline_transactions WHERE status = 'pending') AS pending, "
                       "(SELECT COUNT(*) FROM offline_transactions WHERE status = 'failed') AS failed"));
    const QVariantMap last =
        r.first(QStringLiteral("SELECT MAX(completed_at) AS at FROM sync_logs WHERE status = 'success'"));
    const qint64 pending = toInteger(q.value(QStringLiteral("pending")));
    const qint64 failed = toInteger(q.value(QStringLiteral("failed")));
    // Failed transactions count as queued too: 2 pending and 3 failed give 5. alertsOf raises
    // "Pending Sync" on that sum, so failed ones alone are enough to trigger it.
    s.sync = {{QStringLiteral("pending"), pending},
              {QStringLiteral("failed"), failed},
              {QStringLiteral("last_successful_sync"), orDash(last, "at")},
              {QStringLiteral("offline_queue_count"), pending + failed}};
}

// The newest reading of a kind as the section shows it: its number, who
// made it, its terminal, its date and status.
OrderedValues latestReading(const SnapshotReads& r, ReadingRepository::Kind kind) {
    // Guarded here because the repository makes its own queries, outside rows().
    const QVariantMap row = r.guarded([&] { return ReadingRepository(r.db()).latestRow(kind); });
    // With no reading, or a failed read, the section holds this one entry and the other keys are
    // absent. alertsOf compares the same text to raise "Pending Z Reading", so both places have to
    // change together.
    if (row.isEmpty()) return {{QStringLiteral("status"), QStringLiteral("Not Generated")}};
    const bool x = kind == ReadingRepository::Kind::x;
    // The terminal's name is preferred; a row without one shows its id, and "-" when that is null
    // too.
    const QVariant terminal = row.value(QStringLiteral("terminal_name")).isNull()
                                  ? orDash(row, "terminal_id")
                                  : row.value(QStringLiteral("terminal_name"));
    // An X reading carries no status.
    const QVariant status = x || row.value(QStringLiteral("status")).isNull() ? QVariant(QStringLiteral("Generated"))
                                                                              : row.value(QStringLiteral("status"));
    // The two kinds keep the same facts in different columns. Mapping them to common names here
    // lets both sections show the same metrics.
    return {{QStringLiteral("number"), orDash(row, x ? "x_reading_number" : "z_reading_number")},
            {QStringLiteral("generated_by"), orDash(row, x ? "generated_by_name" : "cashier_name")},
            {QStringLiteral("terminal"), terminal},
            {QStringLiteral("date"), orDash(row, x ? "generated_at" : "business_date")},
            {QStringLiteral("status"), status}};
}

void readLatestX(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.xReading = latestReading(r, ReadingRepository::Kind::x);
}

void readLatestZ(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.zReading = latestReading(r, ReadingRepository::Kind::z);
}

// Today's cash drawer openings.
void readDrawer(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // The counts overlap: a manual opening that failed adds to total, manual and alerts. Openings
    // of other action types appear in the total alone.
    const QVariantMap d =
        r.first(QStringLiteral("SELECT COUNT(*) AS total, SUM(action_type = 'manual_open') AS manual, "
                               "SUM(action_type = 'no_sale_open') AS no_sale, SUM(status = 'failed') AS alerts "
                               "FROM cash_drawer_logs WHERE opened_at >= ? AND opened_at < ?"),
                {r.dayStart, r.dayEnd});
    s.drawer = {{QStringLiteral("total"), toInteger(d.value(QStringLiteral("total")))},
                {QStringLiteral("manual"), toInteger(d.value(QStringLiteral("manual")))},
                {QStringLiteral("no_sale"), toInteger(d.value(QStringLiteral("no_sale")))},
                {QStringLiteral("alerts"), toInteger(d.value(QStringLiteral("alerts")))}};
}

void readShifts(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // A single guarded call supplies the four figures, so they succeed or fall back together.
    const auto counts = r.guarded([&] { return CashierShiftRepository::shiftCounts(r.db()); });
    s.shifts = {{QStringLiteral("active_cashiers"), counts.activeCashiers},
                {QStringLiteral("open_shifts"), counts.open},
                {QStringLiteral("pending_closures"), counts.closing},
                {QStringLiteral("short_over_alerts"), counts.shortOver}};
}

// The row lists that are one query's rows as stored, newest first.
const char* const kRecentInvoicesSql =
    "SELECT invoice_number, customer_name, grand_total, cashier_name, status, payment_method, created_at "
    "FROM transactions ORDER BY created_at DESC LIMIT 8";
const char* const kRecentAuditSql =
    "SELECT user_name, action, module, reference_number, status, created_at FROM audit_logs "
    "ORDER BY created_at DESC LIMIT 8";
// Left joins keep a terminal in the list when it has no branch or no assigned invoice series;
// those columns are then NULL.
const char* const kTerminalRowsSql =
    "SELECT t.name, t.code, t.status, t.last_sync_at, t.last_seen_at, t.assigned_cashier_id, t.assigned_role, "
    "s.prefix AS series_prefix, t.device_type, b.name AS branch_name FROM terminals t "
    "LEFT JOIN branches b ON b.id = t.branch_id LEFT JOIN invoice_series s ON s.id = t.assigned_invoice_series_id "
    "ORDER BY t.updated_at DESC LIMIT 8";
// Active series first, then inactive, then the rest.
const char* const kSeriesRowsSql =
    "SELECT id, branch_id, terminal_id, prefix, starting_number, current_number, number_padding, reset_policy, "
    "status, updated_at FROM invoice_series ORDER BY CASE status WHEN 'active' THEN 0 WHEN 'inactive' THEN 1 "
    "ELSE 2 END, updated_at DESC LIMIT 8";
const char* const kNumberLogsSql =
    "SELECT invoice_number, status, transaction_id, terminal_id, user_name, log_date, reason "
    "FROM invoice_number_logs ORDER BY log_date DESC LIMIT 10";

// This reader and the four after it copy their query's rows unchanged, so the column names in the
// SQL are the keys that users of the snapshot look up. Renaming or dropping a column there changes
// the snapshot's contents.
void readRecentInvoices(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.recentInvoices = r.rows(QLatin1String(kRecentInvoicesSql));
}
void readRecentAudit(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.recentAudit = r.rows(QLatin1String(kRecentAuditSql));
}
void readTerminalRows(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.terminalRows = r.rows(QLatin1String(kTerminalRowsSql));
}
void readSeriesRows(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.invoiceSeriesRows = r.rows(QLatin1String(kSeriesRowsSql));
}
void readNumberLogs(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.invoiceNumberLogs = r.rows(QLatin1String(kNumberLogsSql));
}

void readRecentX(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.recentXReadings =
        r.guarded([&] { return ReadingRepository(r.db()).recentSummaries(ReadingRepository::Kind::x, 6); });
}

void readRecentZ(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.recentZReadings =
        r.guarded([&] { return ReadingRepository(r.db()).recentSummaries(ReadingRepository::Kind::z, 6); });
}

// The keys of `row` in the given order; nothing for an empty row.
OrderedValues summaryOf(const QVariantMap& row, std::initializer_list<const char*> keys) {
    // The explicit key list is what sets the order, because a QVariantMap sorts its keys by name.
    // A key that the row lacks is still listed, with an invalid value that exports as "null".
    OrderedValues out;
    if (row.isEmpty()) return out;
    for (const char* key : keys) out << qMakePair(QString::fromLatin1(key), row.value(QLatin1String(key)));
    return out;
}

// The names are written twice, once to select them and once to order them. One added to the SELECT
// alone would not be shown, and one added to the list alone would come out as null.
void readProfile(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.profile =
        summaryOf(r.first(QStringLiteral(
                      "SELECT registered_business_name, trade_name, tin, rdo_code, branch_name, branch_code, "
                      "machine_identification_number, terminal_serial_number, software_name, software_version, "
                      "compliance_lock_enabled, updated_at FROM bir_profiles ORDER BY updated_at DESC LIMIT 1")),
                  {"registered_business_name", "trade_name", "tin", "rdo_code", "branch_name", "branch_code",
                   "machine_identification_number", "terminal_serial_number", "software_name", "software_version",
                   "compliance_lock_enabled", "updated_at"});
}

// The newest voids and refunds together, newest first by their trimmed date
// text (voids ahead of refunds on the same date), at most ten.
void readCorrections(const SnapshotReads& r, CommandCenterSnapshot& s) {
    // Each side is guarded on its own, so refunds still appear when the voids cannot be read, and
    // the other way round.
    QList<QVariantMap> rows = r.guarded([&] { return CorrectionRepository::recentVoidRows(r.db(), 8); });
    // Appending refunds after voids is what puts voids first on equal dates, because the stable
    // sort below keeps that order.
    rows << r.guarded([&] { return CorrectionRepository::recentRefundRows(r.db(), 8); });
    // The dates are compared as text, so the order is by time where they are written in the same
    // year-first form. A row without a date compares as empty text and sinks to the end.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("date")).toString().trimmed() >
               b.value(QStringLiteral("date")).toString().trimmed();
    });
    // The cut comes after sorting, so the ten are picked from both kinds together and one kind may
    // fill most of the places. A shorter list is returned whole.
    s.correctionRows = rows.mid(0, 10);
}

void readReprints(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.reprintRows = r.guarded([&] { return ReprintRepository(r.db()).recentRows(10); });
}

// The e-invoice exports, else the rows still queued for export.
void readExports(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.exportRows =
        r.rows(QStringLiteral("SELECT export_type, invoice_number, status, file_name, error_message, created_at, "
                              "updated_at FROM compliance_exports ORDER BY created_at DESC LIMIT 8"));
    // An empty list also results when compliance_exports cannot be read, so the queue steps in
    // then as well.
    if (!s.exportRows.isEmpty()) return;
    // The aliases give queue rows the same names as export rows, so a reader of exportRows handles
    // both alike. file_name has no counterpart here and is absent from these rows.
    s.exportRows = r.rows(QStringLiteral(
        "SELECT export_type, invoice_number, status, last_error AS error_message, queued_at AS created_at, "
        "sent_at AS updated_at FROM export_queue ORDER BY queued_at DESC LIMIT 8"));
}

void readConfiguration(const SnapshotReads& r, CommandCenterSnapshot& s) {
    s.configuration = summaryOf(
        r.first(QStringLiteral("SELECT compliance_mode, invoice_mode, audit_mode, x_reading_mode, z_reading_mode, "
                               "reprint_mode, updated_at FROM compliance_settings ORDER BY updated_at DESC LIMIT 1")),
        {"compliance_mode", "invoice_mode", "audit_mode", "x_reading_mode", "z_reading_mode", "reprint_mode",
         "updated_at"});
}

// The sections of the snapshot in the order they are read and exported;
// the alerts come last, from what these read.
struct SnapshotSection {
    // One row of the table that drives snapshot().
    const char* key;
    // A plain function pointer, so a reader is a free function without state of its own. Each
    // reader sets its own field of the snapshot and reads none set by another.
    void (*read)(const SnapshotReads&, CommandCenterSnapshot&);
};
// A new section needs a field in the snapshot, a reader and a row here. To appear in the exports
// it must also be added to flatSections.
const SnapshotSection kSections[] = {
    {"sales", readSales},
    {"compliance", readChecklist},
    {"invoices", readInvoiceHealth},
    {"terminals", readTerminals},
    {"audit", readAudit},
    {"backup", readBackup},
    {"sync", readSync},
    {"x_reading", readLatestX},
    {"z_reading", readLatestZ},
    {"drawer", readDrawer},
    {"shifts", readShifts},
    {"recent_invoices", readRecentInvoices},
    {"recent_audit", readRecentAudit},
    {"recent_x_readings", readRecentX},
    {"recent_z_readings", readRecentZ},
    {"terminal_rows", readTerminalRows},
    {"profile", readProfile},
    {"invoice_series_rows", readSeriesRows},
    {"invoice_number_logs", readNumberLogs},
    {"correction_rows", readCorrections},
    {"reprint_rows", readReprints},
    {"export_rows", readExports},
    {"configuration", readConfiguration},
};

// The alerts, in their fixed order.
QStringList alertsOf(const CommandCenterSnapshot& s) {
    // An absent key reads as false or 0 without any error. A key renamed in a reader but not here
    // would silence the "Missing TIN" alert, for instance, while "Missing Invoice Series" would be
    // raised permanently.
    const auto value = [](const OrderedValues& v, const char* k) { return orderedValue(v, QString::fromLatin1(k)); };
    QStringList alerts;
    if (value(s.compliance, "missing_tin").toBool()) alerts << QStringLiteral("Missing TIN");
    if (value(s.compliance, "missing_branch_code").toBool()) alerts << QStringLiteral("Missing Branch Code");
    if (!value(s.invoices, "active_series").toBool()) alerts << QStringLiteral("Missing Invoice Series");
    // Missing when no terminal is a working one (active, online or offline).
    if (toInteger(value(s.terminals, "active")) + toInteger(value(s.terminals, "offline")) == 0)
        alerts << QStringLiteral("Missing Terminal Assignment");
    // The test is for below zero, not for a large age: an old backup raises no alert, just an
    // absent one or one with an unreadable time.
    if (toInteger(value(s.backup, "age_hours")) < 0) alerts << QStringLiteral("Missing Backup");
    if (value(s.zReading, "status").toString().trimmed() == QLatin1String("Not Generated"))
        alerts << QStringLiteral("Pending Z Reading");
    if (toInteger(value(s.sync, "offline_queue_count")) > 0) alerts << QStringLiteral("Pending Sync");
    if (toInteger(value(s.invoices, "duplicates")) > 0) alerts << QStringLiteral("Duplicate Invoice Detected");
    return alerts;
}

}  // namespace

CommandCenterSnapshot ComplianceCommandCenterService::snapshot() {
    // Checked before any read. The error is thrown outside the guarded reads, so it reaches the
    // caller instead of turning into an empty snapshot.
    if (user_ && !user_->can(kPermission))
        throw AppError::state(QStringLiteral("You do not have permission to view the compliance center."));
    const SnapshotReads reads(db_, clock_.nowDateTime());
    CommandCenterSnapshot s;
    for (const SnapshotSection& section : kSections) section.read(reads, s);
    // Has to follow the loop: on an unfilled snapshot the missing series and terminal alerts would
    // be raised whatever the database holds.
    s.alerts = alertsOf(s);
    // Uses the moment the readers worked with, not the time they finished, so the stamp agrees
    // with the day and month ranges.
    s.generatedAt = isoLocal(reads.now);
    return s;
}

// Gives the three export formats the same text for a value. A whole number 12 is written "12"
// while a real 12 is written "12.0", and an invalid or null value becomes "null". Lists and maps
// are written by writeOrdered before the other cases are tried.
QString ComplianceCommandCenterService::exportValue(const QVariant& v) {
    if (isStructured(v)) return writeOrdered(v);
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isReal(v)) return realText(v.toDouble());
    return v.toString();
}

QString ComplianceCommandCenterService::csv(const CommandCenterSnapshot& snapshot) {
    QString out = QStringLiteral("Section,Metric,Value\n");
    for (const auto& [section, metrics] : snapshot.flatSections())
        for (const auto& [metric, value] : metrics) {
            // Text values get the formula guard; numbers, flags, JSON and the
            // "-" placeholder are written as they are.
            QString text = exportValue(value);
            // Decided by the type of the stored value, not by the look of its text. A negative
            // amount starts with a minus sign, which spreadsheets can read as the start of a
            // formula, yet it stays a plain number here; a text column holding the same characters
            // is guarded.
            const bool isText = !isStructured(value) && value.isValid() && !value.isNull() &&
                                value.metaType().id() == QMetaType::QString && text != kDash;
            if (isText) text = guardCsvText(text);
            // Quoting comes last, so that anything the guard changed in the text is inside the
            // quoted cell.
            out +=
                quote(section) + QLatin1Char(',') + quote(metric) + QLatin1Char(',') + quote(text) + QLatin1Char('\n');
        }
    return out;
}

// Writes one flat table with the section name repeated on each row. The declared charset has to
// agree with exportSnapshot, which encodes the text as UTF-8.
QString ComplianceCommandCenterService::html(const CommandCenterSnapshot& snapshot) {
    QString out = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"></head><body><table border=\"1\"><tr><th>Section</th><th>Metric</th>"
        "<th>Value</th></tr>");
    // Names and values are both escaped, since a value can hold text from the database, such as a
    // product or cashier name.
    for (const auto& [section, metrics] : snapshot.flatSections())
        for (const auto& [metric, value] : metrics)
            out += QStringLiteral("<tr><td>") + htmlText(section) + QStringLiteral("</td><td>") + htmlText(metric) +
                   QStringLiteral("</td><td>") + htmlText(exportValue(value)) + QStringLiteral("</td></tr>");
    return out + QStringLiteral("</table></body></html>");
}

QByteArray ComplianceCommandCenterService::pdf(const CommandCenterSnapshot& snapshot) {
    return document(snapshot).toPdf(QStringLiteral("Compliance Command Center"));
}

// Lays out a title, the time of the snapshot and then, for each section of flatSections, a
// heading, a two-column table and a gap. pdf() renders the result.
doc::Document ComplianceCommandCenterService::document(const CommandCenterSnapshot& snapshot) {
    using namespace doc;
    std::vector<BlockPtr> blocks = {
        text(QStringLiteral("Compliance Command Center"), {20, true}),
        text(QStringLiteral("Generated: ") + (snapshot.generatedAt.isEmpty() ? kDash : snapshot.generatedAt)),
        space(14)};
    // A section without metrics, such as an unfilled profile, still gets its heading and a table
    // with just the header row. In csv() and html() the same section leaves no trace.
    for (const auto& [section, metrics] : snapshot.flatSections()) {
        blocks.push_back(text(section, {14, true}));
        DocTable t;
        t.columns = {{1, Align::left}, {1.4, Align::left}};
        t.header = {text(QStringLiteral("Metric"), {12, true}, Align::center),
                    text(QStringLiteral("Value"), {12, true}, Align::center)};
        for (const auto& [metric, value] : metrics) t.rows.push_back({text(metric), text(exportValue(value))});
        blocks.push_back(table(std::move(t)));
        blocks.push_back(space(10));
    }
    Section s;
    s.pageWidth = 595.28;
    s.pageHeight = 841.89;
    s.margins = QMarginsF(56.69, 56.69, 56.69, 56.69);
    // The blocks are moved into the page section, and that section into the document, so neither
    // local may be used afterwards.
    s.blocks = std::move(blocks);
    Document d;
    d.addSection(std::move(s));
    return d;
}

QByteArray ComplianceCommandCenterService::exportSnapshot(const CommandCenterSnapshot& snapshot,
                                                          CommandCenterExportFormat format) {
    // The switch has no default, which lets a compiler warn when a new format is added without a
    // case. The excel format is the HTML table from html(), not a workbook file.
    switch (format) {
    case CommandCenterExportFormat::pdf: return pdf(snapshot);
    case CommandCenterExportFormat::csv: return csv(snapshot).toUtf8();
    case CommandCenterExportFormat::excel: return html(snapshot).toUtf8();
    }
    // Reached for a format value outside the cases above; the caller then gets an empty byte array
    // and no error.
    return {};
}

}  // namespace qpos
