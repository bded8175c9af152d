/*
 * Takes one stored sale out of the application's database and replays its rows through raw SQLite
 * statements on a second file. readFloorSale() turns the rows into FloorValue lists grouped in a
 * FloorSale, and SqliteFloorWriter binds those lists by position to statements it prepared when it
 * was opened. The column lists are the contract between the two halves: a value's place in its
 * list decides which placeholder it fills. The target file needs the sale's open shift, the
 * shift's kept totals and the reserved invoice number before write() runs, which is what
 * copyRows() and before() put there. A missing row or an SQLite error ends the process through
 * qFatal.
 */
#pragma once

// The floor of a sale's write: the rows the application stored for one sale,
// read back from its file (untimed) and written again with SQLite's own C
// API into a file of the same schema (the same tables, indexes and
// triggers, the same catalogue), with the connection set as the
// application sets its own (WAL, synchronous FULL, foreign keys, recursive
// triggers): each statement prepared once and kept, every value bound as it
// is, in one BEGIN IMMEDIATE ... COMMIT. What stays above this in the
// application is its own work: ids, times, JSON, the reads that decide the
// rows, and its binding layer.
//
// The statements are the application's own (its column lists, its SQL),
// except where a row is written behind a check of the application's
// choosing (the invoice number's queue record), which is a plain insert here.
// Without a build against SQLite itself (no <sqlite3.h>) available() is false.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <string>
#include <vector>

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
// Only the writer depends on this macro; the row types and readFloorSale() compile without
// SQLite's header.
#define QPOS_BENCH_FLOOR 1
#endif

#include "local_db/app_database.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/tax_breakdown.h"
#include "models/transaction_item.h"

namespace qpos::bench {

// One value as SQLite stores it; texts in UTF-8.
struct FloorValue {
    // Selects which of the three fields below holds the value; the other two keep their defaults.
    // Reading text from a value that is not Text therefore gives an empty string, not a
    // conversion.
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    std::string text;

    // The variant's type decides the storage class, and nothing is parsed: true becomes Integer 1,
    // 1.5 becomes Real, and the string "12" stays Text. Types not listed in the switch are stored
    // as their string form.
    static FloorValue of(const QVariant& v) {
        FloorValue out;
        if (!v.isValid() || v.isNull()) return out;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool:
            out.kind = Kind::Integer;
            out.integer = v.toLongLong();
            break;
        case QMetaType::Double:
            out.kind = Kind::Real;
            out.real = v.toDouble();
            break;
        default:
            out.kind = Kind::Text;
            out.text = v.toString().toStdString();
            break;
        }
        return out;
    }
};

using FloorRow = std::vector<FloorValue>;

// The rows of one stored sale, in the order the application writes them.
struct FloorSale {
    // Serves as the lookup key while reading; write() doesn't bind it, because the rows already
    // carry the number in their own columns.
    QString invoiceNumber;
    FloorRow sale, saleQueue, payment, paymentQueue, shift, keptTotals, tax, numberLog, numberQueue;
    // Paired by index when written: the mirror at i follows the audit at i, and an audit past the
    // end of the mirrors goes in alone.
    std::vector<FloorRow> audits, auditMirrors;
    struct Line {
        FloorRow line, stock, movement, queue;
    };
    // Each line accounts for four written rows in rows(). A sale with two lines, three audits and
    // three mirrors gives 6 + 6 + 1 + 8 + 2 = 23.
    std::vector<Line> lines;
    // Written before the sale's transaction, untimed: the number as reserved.
    FloorRow reservedNumber;
    // How many rows the timed transaction writes.
    int rows() const { return 6 + int(audits.size() + auditMirrors.size()) + 1 + int(lines.size()) * 4 + 2; }
};

inline const QStringList& floorQueueColumns() {
    // The order must match the placeholders of queue_, which is written out by hand. Status and
    // attempt_count are absent because that statement sets them to 'pending' and 0 itself.
    static const QStringList c{"id",        "local_transaction_id", "source_table",
                               "source_id", "record_type",          "reference_number",
                               "payload",   "created_at",           "updated_at"};
    return c;
}
inline const QStringList& floorAuditColumns() {
    // The INSERT is generated from this same list, so reading and writing stay aligned when a
    // column is added here.
    static const QStringList c{"action",     "after_value",  "application_version",
                               "audit_id",   "before_value", "branch_id",
                               "created_at", "device_id",    "id",
                               "ip_address", "is_archived",  "is_security_event",
                               "module",     "reason",       "reference_number",
                               "role",       "status",       "terminal_id",
                               "user_id",    "user_name"};
    return c;
}
inline const QStringList& floorMirrorColumns() {
    static const QStringList c{"action",           "audit_id",        "created_at", "id",       "module",
                               "reference_number", "source_audit_id", "status",     "synced_at"};
    return c;
}
inline const QStringList& floorMovementColumns() {
    // The id must stay at index 1, since readFloorSale() takes it from there to find the
    // movement's queue record.
    static const QStringList c{"created_at",   "id",       "note",        "product_id",
                               "product_name", "quantity", "sync_status", "type"};
    return c;
}
inline const QStringList& floorShiftColumns() {
    // The id comes last because it fills the WHERE clause of shift_; the five values before it
    // fill the SET clause in this order.
    static const QStringList c{"transaction_count", "cash_sales_total", "non_cash_sales_total",
                               "expected_cash",     "updated_at",       "id"};
    return c;
}
inline const QStringList& floorNumberColumns() {
    // Ordered for the UPDATE in number_, with invoice_number last as its WHERE value.
    static const QStringList c{"transaction_id", "log_date", "user_id",       "user_name",
                               "reason",         "status",   "invoice_number"};
    return c;
}
inline const QStringList& floorReservedColumns() {
    // Status is left out because reserved_ writes 'reserved' as a literal, whatever status the row
    // has when it is read.
    static const QStringList c{"id", "invoice_number", "series_id", "log_date", "terminal_id", "reason"};
    return c;
}

// Reads the stored rows of the sale `saleId` from the application's file.
inline FloorSale readFloorSale(AppDatabase& db, const QString& saleId) {
    // Returns the matching rows in insertion order, each with its values in the order of the given
    // columns. The row map is keyed by name, so the values are picked out column by column again.
    const auto rowsOf = [&](const QStringList& columns, const QString& table, const QString& where,
                            const QVariantList& args) {
        QStringList quoted;
        for (const QString& c : columns) quoted << QLatin1Char('"') + c + QLatin1Char('"');
        std::vector<FloorRow> out;
        for (const QVariantMap& row : db.rawQuery(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid")
                                                      .arg(quoted.join(QStringLiteral(", ")), table, where),
                                                  args)) {
            FloorRow values;
            for (const QString& c : columns) values.push_back(FloorValue::of(row.value(c)));
            out.push_back(std::move(values));
        }
        return out;
    };
    // For tables where the sale must have exactly one row. None or several stop the run, so an
    // incomplete sale is never measured as if it were cheaper.
    const auto one = [&](const QStringList& columns, const QString& table, const QString& where,
                         const QVariantList& args) {
        auto rows = rowsOf(columns, table, where, args);
        if (rows.size() != 1) qFatal("floor: %s holds %d rows of the sale", qPrintable(table), int(rows.size()));
        return rows.front();
    };
    FloorSale s;
    s.sale = one(PosTransaction::columns(), QStringLiteral("transactions"), QStringLiteral("id = ?"), {saleId});
    // Calling first() is fine here because the lookup above has already proved that the sale's row
    // exists.
    const QVariantMap head =
        db.rawQuery(QStringLiteral("SELECT invoice_number, shift_id FROM transactions WHERE id = ?"), {saleId}).first();
    s.invoiceNumber = head.value(QStringLiteral("invoice_number")).toString();
    const QString shiftId = head.value(QStringLiteral("shift_id")).toString();
    const QVariantList number{s.invoiceNumber};
    const auto queueOf = [&](const QString& table, const QString& sourceId) {
        return one(floorQueueColumns(), QStringLiteral("offline_transactions"),
                   QStringLiteral("source_table = ? AND source_id = ?"), {table, sourceId});
    };
    s.saleQueue = queueOf(QStringLiteral("transactions"), saleId);
    s.payment = one(Payment::columns(), QStringLiteral("payments"), QStringLiteral("transaction_id = ?"), {saleId});
    // Relies on Payment::columns() starting with the id and on that id being text; with another
    // first column the queue record would not be found.
    s.paymentQueue = queueOf(QStringLiteral("payments"), QString::fromStdString(s.payment.front().text));
    // The sale has to be linked to a shift already. The totals are read as they stand now, so read
    // the sale before a later one changes them.
    s.shift = one(floorShiftColumns(), QStringLiteral("cashier_shifts"), QStringLiteral("id = ?"), {shiftId});
    s.keptTotals = one({QStringLiteral("counted_to"), QStringLiteral("shift_id")},
                       QStringLiteral("cashier_shift_kept_totals"), QStringLiteral("shift_id = ?"), {shiftId});
    s.audits =
        rowsOf(floorAuditColumns(), QStringLiteral("audit_logs"), QStringLiteral("reference_number = ?"), number);
    s.auditMirrors = rowsOf(floorMirrorColumns(), QStringLiteral("offline_audit_logs"),
                            QStringLiteral("reference_number = ?"), number);
    s.tax =
        one(TaxBreakdown::columns(), QStringLiteral("tax_breakdowns"), QStringLiteral("transaction_id = ?"), {saleId});
    const auto lines = rowsOf(TransactionItem::columns(), QStringLiteral("transaction_items"),
                              QStringLiteral("transaction_id = ?"), {saleId});
    // Movements have no transaction id to search by, so they are found through the note that
    // contains the invoice number.
    const auto movements = rowsOf(floorMovementColumns(), QStringLiteral("stock_movements"), QStringLiteral("note = ?"),
                                  {QStringLiteral("Sold via ") + s.invoiceNumber});
    // Lines and movements are joined by position, both in rowid order, so equal counts are the
    // precondition for the pairing below.
    if (movements.size() != lines.size()) qFatal("floor: a line without its movement");
    for (size_t i = 0; i < lines.size(); ++i) {
        FloorSale::Line l;
        l.line = lines[i];
        // Index 2 must be the product id in TransactionItem::columns(); reordering that list would
        // look up the wrong product.
        const QString productId = QString::fromStdString(l.line[2].text);
        // This is the resulting stock, not the quantity sold: if the product now holds 98, the
        // floor writes 98 and subtracts nothing. Two lines of one product therefore write the same
        // value twice.
        l.stock = one({QStringLiteral("stock_qty"), QStringLiteral("variant_stocks"), QStringLiteral("id")},
                      QStringLiteral("products"), QStringLiteral("id = ?"), {productId});
        l.movement = movements[i];
        l.queue = queueOf(QStringLiteral("stock_movements"), QString::fromStdString(movements[i][1].text));
        s.lines.push_back(std::move(l));
    }
    s.numberLog =
        one(floorNumberColumns(), QStringLiteral("invoice_number_logs"), QStringLiteral("invoice_number = ?"), number);
    s.reservedNumber = one(floorReservedColumns(), QStringLiteral("invoice_number_logs"),
                           QStringLiteral("invoice_number = ?"), number);
    // The number's queue record is keyed by the invoice number itself, not by the id of the log
    // row.
    s.numberQueue = queueOf(QStringLiteral("invoice_number_logs"), s.invoiceNumber);
    return s;
}

#ifdef QPOS_BENCH_FLOOR

// The floor's own connection to a file of the application's schema.
class SqliteFloorWriter {
public:
    explicit SqliteFloorWriter(const QString& path) {
        const QByteArray file = path.toUtf8();
        // Without SQLITE_OPEN_CREATE a wrong path fails here instead of producing an empty
        // database without the schema.
        if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("open");
        for (const char* pragma :
             {"PRAGMA busy_timeout = 5000", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
              "PRAGMA foreign_keys = ON", "PRAGMA recursive_triggers = ON"})
            run(pragma);
        // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here
        // and not in the middle of the sale's rows.
        begin_ = prepare("BEGIN IMMEDIATE");
        commit_ = prepare("COMMIT");
        sale_ = insert("transactions", PosTransaction::columns());
        queue_ = prepare(
            "INSERT INTO offline_transactions (id, local_transaction_id, source_table, source_id, record_type, "
            "reference_number, status, payload, attempt_count, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, 0, ?, ?)");
        payment_ = insert("payments", Payment::columns());
        // Matches only an open shift, so the shift copied into this file must still be open or
        // stepOne() stops the run.
        shift_ = prepare(
            "UPDATE cashier_shifts SET transaction_count = ?, cash_sales_total = ?, non_cash_sales_total = ?, "
            "expected_cash = ?, updated_at = ?, sync_status = 'pending' WHERE id = ? AND status = 'open'");
        // The epoch is taken from the target file's own table, not from the row that was read;
        // only counted_to and shift_id are bound.
        kept_ = prepare(
            "UPDATE cashier_shift_kept_totals SET epoch = (SELECT n FROM cashier_shift_totals_epoch WHERE id = 1), "
            "counted_to = ? WHERE shift_id = ?");
        audit_ = insert("audit_logs", floorAuditColumns());
        // With OR IGNORE, a mirror that collides with a unique key is skipped and the step still
        // succeeds.
        mirror_ = insert("offline_audit_logs", floorMirrorColumns(), "INSERT OR IGNORE");
        tax_ = insert("tax_breakdowns", TaxBreakdown::columns());
        line_ = insert("transaction_items", TransactionItem::columns());
        stock_ = prepare("UPDATE products SET stock_qty = ?, variant_stocks = ? WHERE id = ?");
        movement_ = insert("stock_movements", floorMovementColumns());
        number_ = prepare(
            "UPDATE invoice_number_logs SET transaction_id = ?, log_date = ?, user_id = ?, user_name = ?, "
            "reason = ?, status = ? WHERE invoice_number = ?");
        reserved_ = prepare(
            "INSERT INTO invoice_number_logs (id, invoice_number, series_id, log_date, terminal_id, reason, status) "
            "VALUES (?, ?, ?, ?, ?, ?, 'reserved')");
    }
    // Statements are finalized before the close, because sqlite3_close() refuses a connection that
    // still has statements.
    ~SqliteFloorWriter() {
        for (sqlite3_stmt* s : {begin_, commit_, sale_, queue_, payment_, shift_, kept_, audit_, mirror_, tax_, line_,
                                stock_, movement_, number_, reserved_})
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    // The handles are raw and owned, so a copy would finalize and close them a second time.
    SqliteFloorWriter(const SqliteFloorWriter&) = delete;
    SqliteFloorWriter& operator=(const SqliteFloorWriter&) = delete;

    // Copies rows of the application's file that a sale's rows refer to or
    // change (its shift and the shift's kept totals), as they are stored.
    void copyRows(AppDatabase& app, const QString& table, const QString& where, const QVariantList& args) {
        // The columns come from the row itself, so a table of any width can be copied. REPLACE
        // lets a row already in the target be overwritten. Foreign keys are enforced, so copy a
        // parent row before the rows that refer to it.
        for (const QVariantMap& row :
             app.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where), args)) {
            QStringList columns, marks;
            FloorRow values;
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                columns << QLatin1Char('"') + it.key() + QLatin1Char('"');
                marks << QStringLiteral("?");
                values.push_back(FloorValue::of(it.value()));
            }
            sqlite3_stmt* q =
                prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                            .toUtf8()
                            .constData());
            step(q, values);
            sqlite3_finalize(q);
        }
    }

    // What the application's file held before the sale: its number reserved.
    void before(const FloorSale& s) { step(reserved_, s.reservedNumber); }

    // The sale's rows in one transaction, in the application's order.
    void write(const FloorSale& s) {
        // No rollback is needed on an error: a failed step ends the process, and SQLite discards
        // the uncommitted transaction.
        step(begin_);
        step(sale_, s.sale);
        step(queue_, s.saleQueue);
        step(payment_, s.payment);
        step(queue_, s.paymentQueue);
        // The updates go through stepOne() because an UPDATE that matches nothing is no error to
        // SQLite, and the floor would then be timed with less work than the application did.
        stepOne(shift_, s.shift);
        stepOne(kept_, s.keptTotals);
        for (size_t i = 0; i < s.audits.size(); ++i) {
            step(audit_, s.audits[i]);
            if (i < s.auditMirrors.size()) step(mirror_, s.auditMirrors[i]);
        }
        step(tax_, s.tax);
        for (const FloorSale::Line& l : s.lines) {
            step(line_, l.line);
            stepOne(stock_, l.stock);
            step(movement_, l.movement);
            step(queue_, l.queue);
        }
        stepOne(number_, s.numberLog);
        step(queue_, s.numberQueue);
        step(commit_);
    }

private:
    // The persistent flag tells SQLite that the statement will be kept and reused for long. A
    // length of -1 reads the text up to its terminating zero.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &q, nullptr) != SQLITE_OK) fail(sql);
        return q;
    }
    // Builds one placeholder per column: table "t" with columns id and type gives INSERT INTO "t"
    // ("id", "type") VALUES (?, ?). SQLite keeps its own copy of the text, so the local byte array
    // may go afterwards.
    sqlite3_stmt* insert(const char* table, const QStringList& columns, const char* verb = "INSERT") {
        QStringList quoted, marks;
        for (const QString& c : columns) {
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        const QByteArray sql = QStringLiteral("%1 INTO \"%2\" (%3) VALUES (%4)")
                                   .arg(QLatin1String(verb), QLatin1String(table), quoted.join(QStringLiteral(", ")),
                                        marks.join(QStringLiteral(", ")))
                                   .toUtf8();
        return prepare(sql.constData());
    }
    // Binds the row, runs the statement once and leaves it ready for the next row. The row needs
    // one value per placeholder, because bindings survive a reset and a shorter row would reuse
    // values from the previous run.
    void step(sqlite3_stmt* q, const FloorRow& values = {}) {
        // SQLite numbers placeholders from 1, not 0.
        int at = 1;
        for (const FloorValue& v : values) {
            switch (v.kind) {
            case FloorValue::Kind::Null: sqlite3_bind_null(q, at); break;
            case FloorValue::Kind::Integer: sqlite3_bind_int64(q, at, v.integer); break;
            case FloorValue::Kind::Real: sqlite3_bind_double(q, at, v.real); break;
            case FloorValue::Kind::Text:
                // SQLITE_STATIC avoids a copy, so the row must stay alive and unchanged until the
                // step below has run. An empty string still binds as empty text, not NULL, since
                // data() is never a null pointer.
                sqlite3_bind_text(q, at, v.text.data(), int(v.text.size()), SQLITE_STATIC);
                break;
            }
            ++at;
        }
        // The result is kept before the reset, which must come every time: a statement that is not
        // reset can't be bound again.
        const int rc = sqlite3_step(q);
        sqlite3_reset(q);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(sqlite3_sql(q));
    }
    // An update that must change exactly one row.
    void stepOne(sqlite3_stmt* q, const FloorRow& values) {
        step(q, values);
        // Counts the rows the UPDATE itself matched, even if their values stay the same; changes
        // made by triggers are not included. The stock written twice for one product therefore
        // still counts as one row each time.
        if (sqlite3_changes(db_) != 1) qFatal("floor: %s changed %d rows", sqlite3_sql(q), sqlite3_changes(db_));
    }
    void run(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
    }
    // Marked noreturn because qFatal ends the process, so callers need no path for a failed handle
    // or statement.
    [[noreturn]] void fail(const char* what) { qFatal("floor: %s: %s", what, db_ ? sqlite3_errmsg(db_) : "no file"); }

    sqlite3* db_ = nullptr;
    // Prepared in the constructor and kept until the destructor, so the timed write includes no
    // SQL parsing.
    sqlite3_stmt *begin_ = nullptr, *commit_ = nullptr, *sale_ = nullptr, *queue_ = nullptr, *payment_ = nullptr,
                 *shift_ = nullptr, *kept_ = nullptr, *audit_ = nullptr, *mirror_ = nullptr, *tax_ = nullptr,
                 *line_ = nullptr, *stock_ = nullptr, *movement_ = nullptr, *number_ = nullptr, *reserved_ = nullptr;
};

#endif  // QPOS_BENCH_FLOOR

}  // namespace qpos::bench
