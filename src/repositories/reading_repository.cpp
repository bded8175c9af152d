/*
 * Gathers the figures of X- and Z-Readings from the sales tables, and stores, numbers, finds and
 * audits the readings. Both kinds share the code through tablesOf, which supplies the table and
 * column names. Which sales belong to a reading is built as a piece of SQL with its arguments, and
 * the sums, the tax totals, the list of shifts and the locking are put together from the same
 * pieces, so that they agree on the sales. No method opens a transaction, so a caller that takes
 * figures, draws a number, inserts the reading and locks the sales has to put one around those
 * steps.
 */
#include "repositories/reading_repository.h"

#include "local_db/app_database.h"
#include "models/sales_figures.h"
#include "repositories/reprint_counter.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/lenient.h"
#include "utils/service_support.h"

namespace qpos {

namespace {

// These names are spliced into SQL text and so must stay literals. auditKey is a stem: "x_reading"
// yields the audit columns x_reading_id and x_reading_number. time is the column by which readings
// are filtered and sorted.
struct Tables {
    QString readings, sequences, audit, auditKey, number, prefix, time;
};

// Both sets are built once and live until the program ends, so the returned reference stays valid.
const Tables& tablesOf(ReadingRepository::Kind kind) {
    static const Tables x{QStringLiteral("x_readings"),           QStringLiteral("x_reading_sequences"),
                          QStringLiteral("x_reading_audit_logs"), QStringLiteral("x_reading"),
                          QStringLiteral("x_reading_number"),     QStringLiteral("XR-"),
                          QStringLiteral("generated_at")};
    static const Tables z{
        QStringLiteral("z_readings"), QStringLiteral("z_reading_sequences"), QStringLiteral("z_reading_audit_logs"),
        QStringLiteral("z_reading"),  QStringLiteral("z_reading_number"),    QStringLiteral("ZR-"),
        QStringLiteral("closed_at")};
    return kind == ReadingRepository::Kind::x ? x : z;
}

// The sales of the terminal (see the class comment); none: every sale.
struct Condition {
    // The question marks in the text and the entries of args must agree in number and order.
    // Whoever splices the text into a statement has to add args at the matching place.
    QString sql;
    QVariantList args;
};

// The first id the sale carries decides. A sale with a terminal id is judged by that alone, even
// if its device id would match; the device id counts only when the terminal id is blank, and a
// sale with neither belongs to whichever terminal asks. The text expects the transactions table
// under the alias t.
Condition ofTerminal(const std::optional<ReadingRepository::Terminal>& terminal) {
    if (!terminal) return {QStringLiteral("1"), {}};
    return {QStringLiteral("(CASE WHEN trim(IFNULL(t.terminal_id, '')) <> '' THEN trim(t.terminal_id) = ? "
                           "WHEN trim(IFNULL(t.device_id, '')) <> '' THEN trim(t.device_id) = ? ELSE 1 END)"),
            {terminal->terminalId.trimmed(), terminal->deviceId.trimmed()}};
}

// Neither a Z-Reading's id nor the lock flag set.
const QString& unlockedSql() {
    // A NULL in either column counts as not locked, hence the IS NULL test and the IFNULL.
    static const QString condition =
        QStringLiteral("(t.z_reading_id = '' OR t.z_reading_id IS NULL) AND IFNULL(t.is_locked, 0) <> 1");
    return condition;
}

// The selected sales between two bounds (SQL expressions: "?" or columns):
// counted, of the terminal, and with `unlockedOnly` not locked by any
// Z-Reading (neither its id nor the lock flag set). The arguments are the
// terminal's.
Condition selectedBetween(const QString& from, const QString& to,
                          const std::optional<ReadingRepository::Terminal>& terminal, bool unlockedOnly) {
    const Condition own = ofTerminal(terminal);
    // Both bounds are inclusive. They go in as SQL text, so they may be marks or column names but
    // never values.
    QString s = QStringLiteral("t.created_at >= %1 AND t.created_at <= %2 AND ").arg(from, to) +
                sales_figures::countedSql() + QStringLiteral(" AND ") + own.sql;
    if (unlockedOnly) s += QStringLiteral(" AND ") + unlockedSql();
    return {s, own.args};
}

// The selected sales of the span; the arguments are the span's bounds, then
// the terminal's.
Condition selected(const ReadingRepository::Span& span, bool unlockedOnly) {
    Condition c = selectedBetween(QStringLiteral("?"), QStringLiteral("?"), span.terminal, unlockedOnly);
    // Prepending the end first and the start second leaves the order from, to, terminal, which is
    // the order of the marks in the text.
    c.args.prepend(span.to);
    c.args.prepend(span.from);
    return c;
}

// Applied to finished sums, so the cents of single sales are not rounded before they are added up.
double money(const QVariant& v) { return roundMoney(readDouble(v)); }

// Fills names and the returned arguments in one pass, which keeps the two lists in step. The
// columns decide what is written: an extra key in the row is ignored, and a missing one is passed
// on as an invalid QVariant.
QVariantList insertArgs(const QVariantMap& row, const QStringList& columns, QStringList& names) {
    QVariantList args;
    for (const QString& c : columns) {
        names << SqlRunner::quoteIdentifier(c);
        args << bindable(row.value(c));
    }
    return args;
}

// Has no conflict clause, so a clash on a unique key makes the insert fail and a stored reading is
// not replaced.
void plainInsert(AppDatabase& db, const QString& table, const QVariantMap& row, const QStringList& columns) {
    QStringList names;
    const QVariantList args = insertArgs(row, columns, names);
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               args);
}

}  // namespace

// The reprint counter is optional and not owned. Without one, correctionFigures reports no invoice
// reprints.
ReadingRepository::ReadingRepository(AppDatabase& db, ReprintCounter* reprints) : db_(db), reprints_(reprints) {}

// Apart from activeSeries, which ensures the invoice series, the methods here take their tables
// for granted. Run this for the kind in question before them.
void ReadingRepository::ensureSchema(Kind kind) {
    if (kind == Kind::x)
        db_.ensureXReadingSchema();
    else
        db_.ensureZReadingSchema();
    db_.ensureCorrectionSchema();
}

// Looks first for the active series assigned to the device's terminal, then for the best match
// among all active series. The result is empty only when no series is active.
std::optional<ReadingRepository::SeriesIdentity> ReadingRepository::activeSeries(const QString& deviceId) {
    db_.ensureInvoiceSeriesSchema();
    // The series this device's terminal numbers from, when it has one: a
    // terminal registered anew under another code reads under that code.
    try {
        const auto own = db_.rawQuery(
            QStringLiteral("SELECT s.branch_id, s.terminal_id FROM terminals t JOIN invoice_series s ON s.id = "
                           "t.assigned_invoice_series_id WHERE t.device_id = ? AND s.status = 'active' LIMIT 1"),
            {deviceId});
        if (!own.isEmpty())
            return SeriesIdentity{readText(own.first().value(QStringLiteral("branch_id"))),
                                  readText(own.first().value(QStringLiteral("terminal_id")))};
    } catch (const AppError& e) {
        // A database without the terminals table reads the series alone.
        if (!e.isDatabaseFailure()) throw;
    }
    // A series of this device and one of terminal '001' share the first rank, so the one updated
    // last wins between them. Any other active series is still taken when neither exists.
    const auto rows =
        db_.rawQuery(QStringLiteral("SELECT branch_id, terminal_id FROM invoice_series WHERE status = 'active' "
                                    "ORDER BY CASE WHEN terminal_id = ? OR terminal_id = '001' THEN 0 ELSE 1 END, "
                                    "updated_at DESC LIMIT 1"),
                     {deviceId});
    if (rows.isEmpty()) return std::nullopt;
    return SeriesIdentity{readText(rows.first().value(QStringLiteral("branch_id"))),
                          readText(rows.first().value(QStringLiteral("terminal_id")))};
}

namespace {

// These names serve both as columns of tax_breakdowns and as result names in salesFigures, where
// taxOf picks them up. A name added here needs its line there too.
const QStringList& taxColumns() {
    static const QStringList columns = {QStringLiteral("vatable_sales"), QStringLiteral("vat_amount"),
                                        QStringLiteral("vat_exempt_sales"), QStringLiteral("zero_rated_sales"),
                                        QStringLiteral("non_vat_sales")};
    return columns;
}

// Sets these five amounts only; the other fields of the breakdown keep their defaults.
TaxBreakdown taxOf(const QVariantMap& r) {
    TaxBreakdown t;
    t.vatableSales = money(r.value(QStringLiteral("vatable_sales")));
    t.vatAmount = money(r.value(QStringLiteral("vat_amount")));
    t.vatExemptSales = money(r.value(QStringLiteral("vat_exempt_sales")));
    t.zeroRatedSales = money(r.value(QStringLiteral("zero_rated_sales")));
    t.nonVatSales = money(r.value(QStringLiteral("non_vat_sales")));
    return t;
}

}  // namespace

// Builds one statement from the shared conditions, runs it and copies the rounded results out. The
// tax join is added only when the caller passes a place for it, and the item count takes a second
// query.
ReadingRepository::SalesFigures ReadingRepository::salesFigures(const Span& span, bool unlockedOnly, bool withItemCount,
                                                                TaxBreakdown* tax) {
    const Condition terminal = ofTerminal(span.terminal);
    // One pass over the span's rows of the terminal: whether the sale is
    // selected, the share that counts and the method group are worked out
    // once per row (a materialised step), then the selected rows are summed.
    // Cancelled sales are counted over every row of the step, locked or not.
    // The tax breakdown rows of the selected sales are joined to that step,
    // sale by sale in the same order as taxFigures reads them, so the sums
    // are the same. The plain values every sale rung at the counter holds
    // ("completed", a method named as the counter names it) are tested
    // before the rules that trim and lower-case.
    QString counted = sales_figures::countedSql();
    // The lock test goes into the flag c and not into the WHERE of the step. There it would remove
    // locked rows altogether, and the count of cancelled sales would miss them.
    if (unlockedOnly) counted += QStringLiteral(" AND ") + unlockedSql();
    // Both stay empty when no tax is wanted, and their places in the statement then vanish.
    QString taxStep, taxSums;
    if (tax) {
        QStringList sums, picks;
        // Each column is summed under its own name in step x and then fetched from there as a
        // single value, so the join to the breakdown rows cannot multiply the sums of the sales.
        for (const QString& c : taxColumns()) {
            sums << QStringLiteral("TOTAL(b.%1 * s.sh) AS %1").arg(c);
            picks << QStringLiteral("(SELECT %1 FROM x) AS %1").arg(c);
        }
        // SQLite does not reorder a CROSS JOIN, so the step s stays the outer loop and fixes the
        // order in which the amounts are added.
        taxStep = QStringLiteral(
                      ", x AS MATERIALIZED (SELECT %1 FROM s CROSS JOIN tax_breakdowns b "
                      "ON b.transaction_id = s.id WHERE s.c) ")
                      .arg(sums.join(QStringLiteral(", ")));
        taxSums = QStringLiteral(", ") + picks.join(QStringLiteral(", "));
    }
    // The step s gives every row its flag c, its share sh and its method group g. A grand_total of
    // 200 with a share of 0.5 adds 100 to net_sales and to the group's total. "Cash" is group 1 at
    // once, " GCASH " becomes 3 after trimming and lower-casing, "Bank Transfer" is 5 because it
    // contains "bank", and a NULL or other method ends in 6. The beginning and ending invoices are
    // the lowest and highest numbers, not the first and last by time.
    const QString sql =
        QStringLiteral(
            "WITH s AS MATERIALIZED (SELECT t.id, t.invoice_number, t.subtotal, t.discount_total, t.grand_total, "
            "CASE WHEN %1 THEN 1 ELSE 0 END AS c, %2 AS sh, "
            "CASE WHEN t.status = 'completed' THEN 0 WHEN lower(trim(t.status)) IN ('cancelled', 'canceled') THEN 1 "
            "ELSE 0 END AS cancelled, "
            "CASE t.payment_method WHEN 'Cash' THEN 1 WHEN 'Card' THEN 2 WHEN 'GCash' THEN 3 WHEN 'Maya' THEN 4 ELSE "
            "CASE lower(trim(IFNULL(t.payment_method, ''))) WHEN 'cash' THEN 1 WHEN 'card' THEN 2 WHEN 'gcash' THEN 3 "
            "WHEN 'maya' THEN 4 ELSE CASE WHEN instr(lower(t.payment_method), 'bank') > 0 THEN 5 ELSE 6 END END "
            "END AS g FROM transactions t WHERE t.created_at >= ? AND t.created_at <= ? AND %3)%4 "
            "SELECT MIN(invoice_number) AS beginning_invoice, MAX(invoice_number) AS ending_invoice, "
            "TOTAL(c) AS n, "
            "TOTAL(subtotal * sh) AS gross_sales, "
            "TOTAL(discount_total * sh) AS discount_total, "
            "TOTAL(grand_total * sh) AS net_sales, "
            "MAX(grand_total * sh) AS largest_sale, "
            "MIN(grand_total * sh) AS smallest_sale, "
            "TOTAL(CASE WHEN g = 1 THEN grand_total * sh END) AS cash_total, "
            "TOTAL(CASE WHEN g = 2 THEN grand_total * sh END) AS card_total, "
            "TOTAL(CASE WHEN g = 3 THEN grand_total * sh END) AS gcash_total, "
            "TOTAL(CASE WHEN g = 4 THEN grand_total * sh END) AS maya_total, "
            "TOTAL(CASE WHEN g = 5 THEN grand_total * sh END) AS bank_total, "
            "TOTAL(CASE WHEN g = 6 THEN grand_total * sh END) AS other_total, "
            "(SELECT TOTAL(cancelled) FROM s) AS cancelled%5 FROM s WHERE c")
            .arg(counted, sales_figures::remainingShareSql(), terminal.sql, taxStep, taxSums);
    // In the text the two bounds come first and the terminal's marks after them. The counted
    // condition and the share stand before both, so neither may contain a question mark, or the
    // arguments would shift.
    QVariantList args{span.from, span.to};
    args += terminal.args;
    // An aggregate without GROUP BY gives one row even when no sale matches. TOTAL is then 0,
    // while MIN and MAX are NULL.
    const QVariantMap r = db_.rawQuery(sql, args).value(0);
    SalesFigures f;
    f.beginningInvoice = readText(r.value(QStringLiteral("beginning_invoice")));
    f.endingInvoice = readText(r.value(QStringLiteral("ending_invoice")));
    f.count = readInt(r.value(QStringLiteral("n")));
    f.grossSales = money(r.value(QStringLiteral("gross_sales")));
    f.discountTotal = money(r.value(QStringLiteral("discount_total")));
    f.netSales = money(r.value(QStringLiteral("net_sales")));
    // Divides the unrounded sum, so rounding happens once. Without a sale the average is 0 and
    // nothing is divided.
    f.averageSale = f.count > 0 ? roundMoney(readDouble(r.value(QStringLiteral("net_sales"))) / f.count) : 0;
    f.largestSale = money(r.value(QStringLiteral("largest_sale")));
    f.smallestSale = money(r.value(QStringLiteral("smallest_sale")));
    f.cash = money(r.value(QStringLiteral("cash_total")));
    f.card = money(r.value(QStringLiteral("card_total")));
    f.gcash = money(r.value(QStringLiteral("gcash_total")));
    f.maya = money(r.value(QStringLiteral("maya_total")));
    f.bank = money(r.value(QStringLiteral("bank_total")));
    f.other = money(r.value(QStringLiteral("other_total")));
    f.cancelledCount = readInt(r.value(QStringLiteral("cancelled")));
    if (tax) *tax = taxOf(r);
    // A separate query, because joining the items to the sales above would repeat a sale for each
    // of its items and inflate the amounts. Quantities are added as stored, without the share.
    if (withItemCount && f.count > 0) {
        const Condition sel = selected(span, unlockedOnly);
        const auto items = db_.rawQuery(QStringLiteral("SELECT TOTAL(i.quantity) AS q FROM transactions t "
                                                       "JOIN transaction_items i ON i.transaction_id = t.id WHERE %1")
                                            .arg(sel.sql),
                                        sel.args);
        f.itemCount = readDouble(items.value(0).value(QStringLiteral("q")));
    }
    return f;
}

// Returns unrounded sums, each breakdown row weighted with the share of its sale that still
// counts. A sale without a breakdown row adds nothing, because the join drops it.
TaxBreakdown ReadingRepository::taxTotals(const Span& span, bool unlockedOnly) {
    static const QStringList kAmounts = {
        QStringLiteral("gross_sales"),      QStringLiteral("vatable_sales"),    QStringLiteral("vat_amount"),
        QStringLiteral("vat_exempt_sales"), QStringLiteral("zero_rated_sales"), QStringLiteral("non_vat_sales"),
        QStringLiteral("discount_total"),   QStringLiteral("regular_discount"), QStringLiteral("senior_discount"),
        QStringLiteral("pwd_discount"),     QStringLiteral("promo_discount"),   QStringLiteral("manual_discount"),
        QStringLiteral("net_due")};
    QStringList sums;
    for (const QString& c : kAmounts)
        sums << QStringLiteral("TOTAL(b.%1 * %2) AS %1").arg(c, sales_figures::remainingShareSql());
    const Condition sel = selected(span, unlockedOnly);
    const auto rows = db_.rawQuery(QStringLiteral("SELECT %1 FROM transactions t "
                                                  "JOIN tax_breakdowns b ON b.transaction_id = t.id WHERE %2")
                                       .arg(sums.join(QStringLiteral(", ")), sel.sql),
                                   sel.args);
    return TaxBreakdown::fromMap(rows.value(0));
}

// Rounds the five amounts that taxOf also fills. Gross, discounts and net due of taxTotals are not
// carried over.
TaxBreakdown ReadingRepository::taxFigures(const Span& span, bool unlockedOnly) {
    const TaxBreakdown all = taxTotals(span, unlockedOnly);
    TaxBreakdown t;
    t.vatableSales = roundMoney(all.vatableSales);
    t.vatAmount = roundMoney(all.vatAmount);
    t.vatExemptSales = roundMoney(all.vatExemptSales);
    t.zeroRatedSales = roundMoney(all.zeroRatedSales);
    t.nonVatSales = roundMoney(all.nonVatSales);
    return t;
}

ReadingRepository::CorrectionFigures ReadingRepository::correctionFigures(const Span& span) {
    CorrectionFigures f;
    // A correction whose sale is missing counts as this terminal's, as a sale
    // stored without ids does.
    const Condition terminal = ofTerminal(span.terminal);
    // Used for both queries below, whose marks follow the same order: the two bounds, then the
    // terminal.
    QVariantList args{span.from, span.to};
    args += terminal.args;
    // A void belongs to the span by the time it was made, not by the time of its sale. When the
    // sale is missing, the LEFT JOIN leaves grand_total NULL, which TOTAL skips: such a void
    // raises the count but not the total.
    const QVariantMap voids =
        db_.rawQuery(QStringLiteral("SELECT COUNT(*) AS n, TOTAL(t.grand_total) AS total FROM void_transactions v "
                                    "LEFT JOIN transactions t ON t.id = v.sale_id "
                                    "WHERE v.voided_at >= ? AND v.voided_at <= ? AND (t.id IS NULL OR %1)")
                         .arg(terminal.sql),
                     args)
            .value(0);
    f.voidCount = readInt(voids.value(QStringLiteral("n")));
    f.voidTotal = money(voids.value(QStringLiteral("total")));
    // The amount comes from the refund row itself, so a refund whose sale is missing still adds
    // its full amount.
    const QVariantMap refunds =
        db_.rawQuery(QStringLiteral("SELECT COUNT(*) AS n, TOTAL(r.refund_amount) AS total FROM refund_transactions r "
                                    "LEFT JOIN transactions t ON t.id = r.sale_id "
                                    "WHERE r.refunded_at >= ? AND r.refunded_at <= ? AND (t.id IS NULL OR %1)")
                         .arg(terminal.sql),
                     args)
            .value(0);
    f.refundCount = readInt(refunds.value(QStringLiteral("n")));
    f.refundTotal = money(refunds.value(QStringLiteral("total")));
    // Only the bounds of the span are passed on, not its terminal.
    f.invoiceReprintCount = reprints_ ? reprints_->salesDocumentReprints(span.from, span.to) : 0;
    return f;
}

double ReadingRepository::previousAccumulatedTotal() {
    // Takes the highest total of all Z-Readings, whatever their terminal or time, and not that of
    // the latest one.
    const auto rows = db_.rawQuery(QStringLiteral("SELECT MAX(current_accumulated_total) AS m FROM z_readings"));
    return money(rows.value(0).value(QStringLiteral("m")));
}

// Must run inside the caller's transaction: the number is raised by one statement and read back by
// another, and a second connection in between could make both read the same value.
QString ReadingRepository::nextNumber(Kind kind, int year) {
    const Tables& t = tablesOf(kind);
    // Creates the year's row at 0 when it is not there and leaves an existing one alone. The first
    // X-Reading of 2026 thus goes from 0 to 1 and is named "XR-2026-000001"; each kind and each
    // year has its own count.
    db_.execute(QStringLiteral("INSERT INTO %1 (year, current_number) VALUES (?, 0) ON CONFLICT(year) DO NOTHING")
                    .arg(t.sequences),
                {year});
    db_.execute(QStringLiteral("UPDATE %1 SET current_number = current_number + 1 WHERE year = ?").arg(t.sequences),
                {year});
    const auto rows =
        db_.rawQuery(QStringLiteral("SELECT current_number FROM %1 WHERE year = ?").arg(t.sequences), {year});
    const qint64 n = readInt64(rows.value(0).value(QStringLiteral("current_number")));
    return t.prefix + QString::number(year) + QLatin1Char('-') + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

void ReadingRepository::insert(const XReading& reading) {
    plainInsert(db_, tablesOf(Kind::x).readings, reading.toMap(), XReading::columns());
}

void ReadingRepository::insert(const ZReading& reading, const QString& createdAt) {
    QVariantMap row = reading.toMap();
    // Both stamps start out equal, and a value the reading itself brings under these names is
    // overwritten. The names also have to join the column list, since plainInsert writes only what
    // is listed.
    row.insert(QStringLiteral("created_at"), createdAt);
    row.insert(QStringLiteral("updated_at"), createdAt);
    QStringList columns = ZReading::columns();
    columns << QStringLiteral("created_at") << QStringLiteral("updated_at");
    plainInsert(db_, tablesOf(Kind::z).readings, row, columns);
}

// Lists the device's shifts, newest first, that are closed, have no Z-Reading of their own and
// still have a counted, unlocked sale within their hours. A shift without such a sale does not
// appear.
QList<CashierShift> ReadingRepository::closedShiftsToRead(const QString& deviceId, const Terminal& terminal) {
    // The bounds are columns of the outer shift row, so each shift is tested against its own
    // hours. They bring no arguments, and only the terminal's follow the device id.
    const Condition sales =
        selectedBetween(QStringLiteral("s.opened_at"), QStringLiteral("s.closed_at"), terminal, true);
    QVariantList args{deviceId};
    args += sales.args;
    QList<CashierShift> out;
    for (const auto& row :
         db_.rawQuery(QStringLiteral("SELECT s.* FROM cashier_shifts s WHERE s.device_id = ? AND s.status <> 'open' "
                                     "AND trim(IFNULL(s.closed_at, '')) <> '' "
                                     "AND NOT EXISTS (SELECT 1 FROM z_readings z WHERE z.shift_id = s.id) "
                                     "AND EXISTS (SELECT 1 FROM transactions t WHERE %1) ORDER BY s.opened_at DESC")
                          .arg(sales.sql),
                      args))
        out << CashierShift::fromMap(row);
    return out;
}

bool ReadingRepository::hasZReadingOfShift(const QString& shiftId) {
    return !db_.rawQuery(QStringLiteral("SELECT 1 FROM z_readings WHERE shift_id = ? LIMIT 1"), {shiftId}).isEmpty();
}

// The newest report of the shift wins, with rowid deciding between equal stamps. An empty result
// means there is no report, which is not the same as a report of 0 in cash.
std::optional<double> ReadingRepository::closingReportCash(const QString& shiftId) {
    const auto rows = db_.rawQuery(QStringLiteral("SELECT actual_cash FROM shift_closing_reports WHERE shift_id = ? "
                                                  "ORDER BY created_at DESC, rowid DESC LIMIT 1"),
                                   {shiftId});
    if (rows.isEmpty()) return std::nullopt;
    return readDouble(rows.first().value(QStringLiteral("actual_cash")));
}

// Locks the sales that salesFigures selects for the same span with unlockedOnly, and returns how
// many were locked. To lock exactly what was summed, both have to run in one transaction.
int ReadingRepository::lockSales(const Span& span, const QString& zReadingId, const QString& closedAt) {
    const Condition sel = selected(span, true);
    // closedAt appears twice because it fills both closed_at and updated_at. The arguments of the
    // selection follow, since its marks stand in the WHERE.
    QVariantList args{zReadingId, closedAt, closedAt};
    args += sel.args;
    // A sale already sent goes again, so the copies elsewhere (the shop's
    // host, the backend) carry the lock too. The sales not yet sent keep
    // their sync state: their UPDATE leaves sync_status out of its SET, so
    // the index of pending sales is not rewritten for each of them.
    static const QString lock = QStringLiteral(
        "UPDATE transactions AS t SET z_reading_id = ?, closed_at = ?, is_locked = 1, updated_at = ?%1 WHERE %2 AND %3");
    // This statement has to come first. It turns sent sales into pending ones, which the test of
    // the second statement would accept, but by then their lock is set and the unlocked condition
    // keeps them out, so no sale is counted twice.
    const int sent = db_.execute(
        lock.arg(QStringLiteral(", sync_status = 'pending'"), sel.sql, QStringLiteral("t.sync_status = 'synced'")), args);
    // IS NOT also takes in sales whose sync_status is NULL, which <> would pass over.
    const int unsent =
        db_.execute(lock.arg(QString(), sel.sql, QStringLiteral("t.sync_status IS NOT 'synced'")), args);
    return sent + unsent;
}

void ReadingRepository::addAudit(Kind kind, const AuditRow& a) {
    const Tables& t = tablesOf(kind);
    // %2 stands for the stem of the kind, so "%2_id" becomes x_reading_id or z_reading_id.
    db_.execute(
        QStringLiteral("INSERT INTO %1 (id, %2_id, %2_number, action, user_id, user_name, details, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(t.audit, t.auditKey),
        bindableList({a.id, a.readingId, a.readingNumber, a.action, a.userId, a.userName, a.details, a.createdAt}));
}

QList<QVariantMap> ReadingRepository::auditRows(Kind kind, const QString& readingId) {
    const Tables& t = tablesOf(kind);
    // Oldest first; entries written at the same stamp keep the order in which they were inserted.
    return db_.rawQuery(
        QStringLiteral("SELECT * FROM %1 WHERE %2_id = ? ORDER BY created_at, rowid").arg(t.audit, t.auditKey),
        {readingId});
}

// Returns true when exactly one row changed, so an unknown id gives false. The count is raised
// inside the SQL and not from a value read earlier, so no reprint is lost. updatedAt is written
// for Z-Readings only.
bool ReadingRepository::markReprinted(Kind kind, const QString& id, const QString& userName, const QString& at,
                                      const QString& updatedAt) {
    const Tables& t = tablesOf(kind);
    if (kind == Kind::z)
        return db_.execute(QStringLiteral("UPDATE %1 SET reprint_count = reprint_count + 1, last_reprinted_by = ?, "
                                          "last_reprinted_at = ?, updated_at = ? WHERE id = ?")
                               .arg(t.readings),
                           bindableList({userName, at, updatedAt, id})) == 1;
    return db_.execute(QStringLiteral("UPDATE %1 SET reprint_count = reprint_count + 1, last_reprinted_by = ?, "
                                      "last_reprinted_at = ? WHERE id = ?")
                           .arg(t.readings),
                       bindableList({userName, at, id})) == 1;
}

std::optional<XReading> ReadingRepository::findX(const QString& id) {
    const auto rows = db_.rawQuery(QStringLiteral("SELECT * FROM x_readings WHERE id = ?"), {id});
    if (rows.isEmpty()) return std::nullopt;
    return XReading::fromMap(rows.first());
}

std::optional<ZReading> ReadingRepository::findZ(const QString& id) {
    const auto rows = db_.rawQuery(QStringLiteral("SELECT * FROM z_readings WHERE id = ?"), {id});
    if (rows.isEmpty()) return std::nullopt;
    return ZReading::fromMap(rows.first());
}

// Collects conditions and arguments side by side, so each added condition must append its
// arguments at once and in the same order. With an empty filter it returns the whole table, newest
// first.
QList<QVariantMap> ReadingRepository::history(Kind kind, const HistoryFilter& filter) {
    const Tables& t = tablesOf(kind);
    QStringList where;
    QVariantList args;
    const QString search = filter.search.trimmed();
    if (!search.isEmpty()) {
        // The person is stored under a different column in each kind: the one who generated an
        // X-Reading, the cashier of a Z-Reading.
        const QStringList columns{
            t.number,
            kind == Kind::x ? QStringLiteral("generated_by_name") : QStringLiteral("cashier_name"),
            QStringLiteral("terminal_name"),
            QStringLiteral("terminal_id"),
            QStringLiteral("branch_name"),
            QStringLiteral("branch_code")};
        QStringList any;
        // LIKE finds the text anywhere in a column. A "%" or "_" typed into the search acts as a
        // wildcard.
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        for (const QString& c : columns) {
            any << QStringLiteral("%1 LIKE ?").arg(c);
            args << pattern;
        }
        where << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // Both bounds are inclusive and apply to generated_at for X and closed_at for Z.
    if (filter.from) {
        where << QStringLiteral("%1 >= ?").arg(t.time);
        args << *filter.from;
    }
    if (filter.to) {
        where << QStringLiteral("%1 <= ?").arg(t.time);
        args << *filter.to;
    }
    QString sql = QStringLiteral("SELECT * FROM %1").arg(t.readings);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY %1 DESC").arg(t.time);
    return db_.rawQuery(sql, args);
}

QList<XReading> ReadingRepository::xHistory(const HistoryFilter& filter) {
    QList<XReading> out;
    for (const auto& row : history(Kind::x, filter)) out << XReading::fromMap(row);
    return out;
}

QList<ZReading> ReadingRepository::zHistory(const HistoryFilter& filter) {
    QList<ZReading> out;
    for (const auto& row : history(Kind::z, filter)) out << ZReading::fromMap(row);
    return out;
}

// Gives an empty map when the table has no reading yet.
QVariantMap ReadingRepository::latestRow(Kind kind) {
    const Tables& t = tablesOf(kind);
    const auto rows = db_.rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY %2 DESC LIMIT 1").arg(t.readings, t.time));
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// The aliases number, cashier and date give both kinds the same keys, so one caller can show
// either; status comes with Z-Readings only. SQLite reads a negative limit as no limit.
QList<QVariantMap> ReadingRepository::recentSummaries(Kind kind, int limit) {
    if (kind == Kind::x)
        return db_.rawQuery(
            QStringLiteral("SELECT x_reading_number AS number, terminal_id, terminal_name, generated_by_name AS "
                           "cashier, gross_sales, net_sales, generated_at AS date FROM x_readings "
                           "ORDER BY generated_at DESC LIMIT ?"),
            {limit});
    return db_.rawQuery(
        QStringLiteral("SELECT z_reading_number AS number, terminal_id, terminal_name, cashier_name AS cashier, "
                       "gross_sales, net_sales, closed_at AS date, status FROM z_readings "
                       "ORDER BY closed_at DESC LIMIT ?"),
        {limit});
}

}  // namespace qpos
