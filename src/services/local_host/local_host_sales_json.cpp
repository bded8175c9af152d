#include "services/local_host/local_host_sales_json.h"

#include <QHash>
#include <QJsonArray>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/read_connection.h"
#include "models/detail/sale_values.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/compact_json.h"
#include "utils/json_out.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

using namespace detail::sale;

// How a record reads a column and writes it back (the records' fromMap and
// toMap of utils' lenient rules, one column at a time).
enum class Kind {
    Text,               // text
    TextOr,             // textOr(fallback)
    TrimmedOr,          // trimmedOr(fallback)
    Optional,           // optionalText, or null
    Number,             // number
    Flag,               // flag as 1 or 0
    OptionalNumber,     // number, or null when missing
    SaleCreatedAt,      // text; the clock's time when missing
    SaleUpdatedAt,      // optionalText, else the sale's created_at
    SaleMethodName,     // the text, else payment_method's; empty: payment_method (textOr "Cash")
    PaymentCreatedAt,   // text; the system clock's time when missing
    PaymentMethodName,  // textOr(method's textOr ""); empty: method (textOr "Cash")
    PaymentPaidAt,      // textOr(created_at's textOr ""); empty: the payment's created_at
};

struct Field {
    const char* name;
    Kind kind;
    const char* fallback = "";
};

// In the records' column order (PosTransaction, TransactionItem and Payment::columns()).
const Field kSaleFields[] = {
    {"id", Kind::Text},
    {"invoice_number", Kind::Text},
    {"invoice_type", Kind::TrimmedOr, "normal"},
    {"branch_id", Kind::Optional},
    {"terminal_id", Kind::Optional},
    {"invoice_status", Kind::TrimmedOr, "normal"},
    {"cashier_id", Kind::Text},
    {"cashier_name", Kind::TextOr, "Cashier"},
    {"order_type", Kind::TrimmedOr, "dine_in"},
    {"customer_id", Kind::Optional},
    {"customer_name", Kind::Optional},
    {"customer_tin", Kind::Text},
    {"customer_address", Kind::Text},
    {"customer_contact", Kind::Text},
    {"customer_business_name", Kind::Text},
    {"customer_email", Kind::Text},
    {"delivery_partner", Kind::Optional},
    {"rider_name", Kind::Optional},
    {"delivery_fee", Kind::Number},
    {"partner_markup_percent", Kind::Number},
    {"partner_markup_amount", Kind::Number},
    {"subtotal", Kind::Number},
    {"discount_total", Kind::Number},
    {"tax_total", Kind::Number},
    {"grand_total", Kind::Number},
    {"payment_method", Kind::TextOr, "Cash"},
    {"cash_received", Kind::Number},
    {"change_amount", Kind::Number},
    {"status", Kind::TextOr, "completed"},
    {"created_at", Kind::SaleCreatedAt},
    {"updated_at", Kind::SaleUpdatedAt},
    {"notes", Kind::Optional},
    {"sync_status", Kind::TextOr, "local"},
    {"kitchen_status", Kind::TextOr, "new"},
    {"kitchen_sent_at", Kind::Optional},
    {"kitchen_completed_at", Kind::Optional},
    {"shift_id", Kind::Optional},
    {"device_id", Kind::Optional},
    {"device_name", Kind::Optional},
    {"payment_method_id", Kind::Text},
    {"payment_method_name", Kind::SaleMethodName},
    {"payment_type", Kind::Text},
    {"payment_reference", Kind::Text},
    {"z_reading_id", Kind::Text},
    {"closed_at", Kind::Text},
    {"is_locked", Kind::Flag},
    {"due_date", Kind::Text},
    {"balance_status", Kind::Text},
    {"payment_status", Kind::Text},
    {"amount_due", Kind::Number},
};

const Field kLineFields[] = {
    {"id", Kind::Text},
    {"transaction_id", Kind::Text},
    {"product_id", Kind::Text},
    {"product_name", Kind::Text},
    {"category_id", Kind::Text},
    {"category_name", Kind::Text},
    {"variant_name", Kind::Optional},
    {"variant_details", Kind::Optional},
    {"sku", Kind::Text},
    {"barcode", Kind::Text},
    {"quantity", Kind::Number},
    {"price", Kind::Number},
    {"discount", Kind::Number},
    {"total", Kind::Number},
    {"unit_cost_snapshot", Kind::OptionalNumber},
};

const Field kPaymentFields[] = {
    {"id", Kind::TextOr},
    {"transaction_id", Kind::TextOr},
    {"method", Kind::TextOr, "Cash"},
    {"amount", Kind::Number},
    {"received_amount", Kind::Number},
    {"change_amount", Kind::Number},
    {"created_at", Kind::PaymentCreatedAt},
    {"notes", Kind::Optional},
    {"payment_method_id", Kind::TextOr},
    {"payment_method_name", Kind::PaymentMethodName},
    {"payment_type", Kind::TextOr},
    {"reference_number", Kind::TextOr},
    {"paid_at", Kind::PaymentPaidAt},
    {"cashier_id", Kind::TextOr},
};

bool readsAsNumber(Kind kind) { return kind == Kind::Number || kind == Kind::Flag || kind == Kind::OptionalNumber; }

bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

// A text cell as the rules read it: its bytes, and whether it is blank (only
// ASCII white space: a text with other characters and no ASCII letter is
// left to QString's idea of white space).
struct TextCell {
    const char* data;
    qsizetype size;
    bool blank;
    QByteArrayView bytes() const { return QByteArrayView(data, size); }
};

// A cell of a row read plainly: NULL, a number in a number column, a text
// that reads as spelled in a text column. Only the members of its column's
// kind are set (a row is read a million times a reply).
struct PlainCell {
    bool null;
    double number;  // a number column's value, already finite or 0
    bool flag;      // a flag column's value
    TextCell text;
};

// One table's record as a JSON object: its keys in a map's (sorted) order,
// each written as `"key":` once.
class RecordWriter {
public:
    template <size_t N>
    RecordWriter(const char* table, const Field (&fields)[N]) : fields_(fields, fields + N) {
        static_assert(N <= kMaxColumns);
        QStringList names;
        for (const Field& f : fields_) names << QString::fromLatin1(f.name);
        select_ = QStringLiteral("SELECT %1 FROM %2 ").arg(names.join(QStringLiteral(", ")), QLatin1String(table));
        table_ = QString::fromLatin1(table);
        for (const QString& name : names) qualified_ << QStringLiteral("r.") + name;
        for (int i = 0; i < int(N); ++i) order_.push_back(i);
        std::sort(order_.begin(), order_.end(), [&](int a, int b) { return names.at(a) < names.at(b); });
        for (int i : order_) {
            QByteArray key = i == order_.front() ? "{" : ",";
            appendCompactJson(key, names.at(i));
            keys_.push_back(key + ':');
        }
        const auto at = [&](const char* name) { return int(names.indexOf(QLatin1String(name))); };
        createdAt_ = at("created_at");
        paymentMethod_ = at("payment_method");
        method_ = at("method");
        for (const Field& f : fields_) {
            QByteArray text;
            appendCompactJson(text, QString::fromLatin1(f.fallback));
            fallbacks_.push_back(text);
        }
    }

    const QString& select() const { return select_; }
    // The SELECT of the records of the sale ids of a JSON array (?1) whose
    // own id (`idColumn`) is one of them: the writer's columns, then the
    // position of the sale id in the array, then the row's rowid; the rows of
    // one sale id one after the other, the sale ids in the array's order.
    QString selectByIdArray(const char* idColumn) const {
        return QStringLiteral("SELECT %1, j.key, r.rowid FROM json_each(?1) AS j CROSS JOIN %2 AS r ON r.%3 = j.value")
            .arg(qualified_.join(QStringLiteral(", ")), table_, QLatin1String(idColumn));
    }
    int columns() const { return int(fields_.size()); }
    int column(const char* name) const {
        for (int i = 0; i < columns(); ++i)
            if (qstrcmp(fields_[size_t(i)].name, name) == 0) return i;
        return -1;
    }

    // Appends the record of a row's values (in field order).
    void write(QByteArray& out, const std::vector<QVariant>& v, const Clock& clock) const {
        QString created;
        if (createdAt_ >= 0) {
            const QVariant& c = v[size_t(createdAt_)];
            if (fields_[size_t(createdAt_)].kind == Kind::SaleCreatedAt)
                created = (!c.isValid() || c.isNull()) ? clock.now().toIso() : textOf(c);
            else
                created = isMissing(c) ? Clock::system().now().toIso() : textOf(c);
        }
        for (size_t k = 0; k < order_.size(); ++k) {
            const int i = order_[k];
            out += keys_[k];
            appendCompactJson(out, value(i, v, created));
        }
        out += '}';
    }

    // Appends the record of a statement's current row (its columns those of
    // select()): straight from the cells when every one reads plainly, else
    // through the driver's values.
    void write(JsonOut& out, const ReadStatement& row, const Clock& clock) const {
        std::array<PlainCell, kMaxColumns> cells;  // set by plainCells, column by column
        if (plainCells(row, cells)) {
            writePlain(out, cells, clock);
            return;
        }
        std::vector<QVariant> values(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i) values[i] = row.value(int(i));
        QByteArray text;
        write(text, values, clock);
        out += text;
    }

    // The row a received record is stored as: the record's toMap values of
    // fromMap of the object's keys.
    QVariantList row(const QJsonObject& object) const {
        std::vector<QVariant> v(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i) v[i] = object.value(QLatin1String(fields_[i].name)).toVariant();
        QString created;
        if (createdAt_ >= 0) {
            const QVariant& c = v[size_t(createdAt_)];
            if (fields_[size_t(createdAt_)].kind == Kind::SaleCreatedAt)
                created = (!c.isValid() || c.isNull()) ? Clock::system().now().toIso() : textOf(c);
            else
                created = isMissing(c) ? Clock::system().now().toIso() : textOf(c);
        }
        QVariantList out;
        out.reserve(qsizetype(fields_.size()));
        for (int i = 0; i < int(fields_.size()); ++i) out << value(i, v, created);
        return out;
    }

    static constexpr size_t kMaxColumns = 64;

private:
    // Reads every cell of the row plainly; false when one does not read so.
    bool plainCells(const ReadStatement& row, std::array<PlainCell, kMaxColumns>& cells) const {
        using Cell = ReadStatement::Cell;
        for (size_t i = 0; i < fields_.size(); ++i) {
            const Kind kind = fields_[i].kind;
            PlainCell& c = cells[i];
            const ReadStatement::Stored stored = row.stored(int(i));
            c.null = stored.kind == Cell::null;
            if (c.null) continue;
            if (readsAsNumber(kind)) {
                // numberOf: a finite number as it is, any other 0; flag: not 0.
                if (stored.kind == Cell::integer) {
                    c.number = double(stored.integer);
                    c.flag = stored.integer != 0;
                } else if (stored.kind == Cell::real) {
                    c.number = std::isfinite(stored.real) ? stored.real : 0.0;
                    c.flag = c.number != 0;
                } else {
                    return false;
                }
                continue;
            }
            if (stored.kind != Cell::text || !stored.exact) return false;
            const QByteArrayView text = stored.text;
            c.text.data = text.data();
            c.text.size = text.size();
            if (kind == Kind::Optional || kind == Kind::SaleUpdatedAt) {
                bool other = false, letter = false;
                for (const char ch : text) {
                    const auto u = static_cast<unsigned char>(ch);
                    if (u >= 0x80)
                        other = true;
                    else if (!isAsciiSpace(u))
                        letter = true;
                }
                if (!letter && other) return false;
                c.text.blank = !letter;
            } else if (kind == Kind::TrimmedOr) {
                const QByteArrayView t = trimmed(text);
                if (!t.isEmpty() &&
                    (static_cast<unsigned char>(t.front()) >= 0x80 || static_cast<unsigned char>(t.back()) >= 0x80))
                    return false;
            }
        }
        return true;
    }

    static QByteArrayView trimmed(QByteArrayView t) {
        while (!t.isEmpty() && isAsciiSpace(static_cast<unsigned char>(t.front()))) t = t.sliced(1);
        while (!t.isEmpty() && isAsciiSpace(static_cast<unsigned char>(t.back()))) t.chop(1);
        return t;
    }

    // value() of plainly read cells, written as appendCompactJson writes it.
    void writePlain(JsonOut& out, const std::array<PlainCell, kMaxColumns>& cells, const Clock& clock) const {
        QByteArray clockTime;
        QByteArrayView created;
        if (createdAt_ >= 0) {
            const PlainCell& c = cells[size_t(createdAt_)];
            if (c.null) {
                const Clock& time = fields_[size_t(createdAt_)].kind == Kind::SaleCreatedAt ? clock : Clock::system();
                clockTime = time.now().toIso().toUtf8();
                created = clockTime;
            } else {
                created = c.text.bytes();
            }
        }
        // The method column's text, else "Cash" (textOrOf(method, "Cash")).
        const auto methodOr = [&](int column) {
            const PlainCell& m = cells[size_t(column)];
            if (m.null)
                out += "\"Cash\"";
            else
                appendJsonText(out, m.text.bytes());
        };
        for (size_t k = 0; k < order_.size(); ++k) {
            const int i = order_[k];
            const Field& f = fields_[size_t(i)];
            const PlainCell& c = cells[size_t(i)];
            out += keys_[k];
            switch (f.kind) {
            case Kind::Text:
                if (c.null)
                    out += "\"\"";
                else
                    appendJsonText(out, c.text.bytes());
                break;
            case Kind::TextOr:
                if (c.null)
                    out += fallbacks_[size_t(i)];
                else
                    appendJsonText(out, c.text.bytes());
                break;
            case Kind::TrimmedOr: {
                const QByteArrayView t = c.null ? QByteArrayView() : trimmed(c.text.bytes());
                if (t.isEmpty())
                    out += fallbacks_[size_t(i)];
                else
                    appendJsonText(out, t);
                break;
            }
            case Kind::Optional:
                if (c.null || c.text.blank)
                    out += "null";
                else
                    appendJsonText(out, c.text.bytes());
                break;
            case Kind::Number: appendJsonNumber(out, c.null ? 0.0 : c.number); break;
            case Kind::Flag: out += (!c.null && c.flag) ? '1' : '0'; break;
            case Kind::OptionalNumber:
                if (c.null)
                    out += "null";
                else
                    appendJsonNumber(out, c.number);
                break;
            case Kind::SaleCreatedAt:
            case Kind::PaymentCreatedAt: appendJsonText(out, created); break;
            case Kind::SaleUpdatedAt: appendJsonText(out, c.null || c.text.blank ? created : c.text.bytes()); break;
            // The cell's text when not empty; else the method's text; else "Cash".
            case Kind::SaleMethodName:
                if (!c.null && !c.text.bytes().isEmpty())
                    appendJsonText(out, c.text.bytes());
                else
                    methodOr(paymentMethod_);
                break;
            case Kind::PaymentMethodName:
                if (!c.null && !c.text.bytes().isEmpty())
                    appendJsonText(out, c.text.bytes());
                else
                    methodOr(method_);
                break;
            // The cell's text when not empty; else the payment's created_at.
            case Kind::PaymentPaidAt:
                appendJsonText(out, !c.null && !c.text.bytes().isEmpty() ? c.text.bytes() : created);
                break;
            }
        }
        out += '}';
    }

    QVariant value(int i, const std::vector<QVariant>& v, const QString& created) const {
        const Field& f = fields_[size_t(i)];
        const QVariant& x = v[size_t(i)];
        switch (f.kind) {
        case Kind::Text: return textOf(x);
        case Kind::TextOr: return textOrOf(x, QString::fromLatin1(f.fallback));
        case Kind::TrimmedOr: {
            const QString t = plainText(x).trimmed();
            return t.isEmpty() ? QString::fromLatin1(f.fallback) : t;
        }
        case Kind::Optional: return nullable(optionalTextOf(x));
        case Kind::Number: return numberOf(x);
        case Kind::Flag: return flag(x) ? 1 : 0;
        case Kind::OptionalNumber: return isMissing(x) ? QVariant() : QVariant(numberOf(x));
        case Kind::SaleCreatedAt:
        case Kind::PaymentCreatedAt: return created;
        case Kind::SaleUpdatedAt: return optionalTextOf(x).value_or(created);
        case Kind::SaleMethodName: {
            const QVariant& method = v[size_t(paymentMethod_)];
            const QString name = (!x.isValid() || x.isNull()) ? textOf(method) : textOf(x);
            return name.isEmpty() ? textOrOf(method, QStringLiteral("Cash")) : name;
        }
        case Kind::PaymentMethodName: {
            const QVariant& method = v[size_t(method_)];
            const QString name = textOrOf(x, textOrOf(method, QString::fromLatin1("")));
            return name.isEmpty() ? textOrOf(method, QStringLiteral("Cash")) : name;
        }
        case Kind::PaymentPaidAt: {
            const QString paid = textOrOf(x, textOrOf(v[size_t(createdAt_)], QString::fromLatin1("")));
            return paid.isEmpty() ? created : paid;
        }
        }
        return {};
    }

    std::vector<Field> fields_;
    QString select_;
    QString table_;
    QStringList qualified_;              // the columns as r.<name>
    std::vector<int> order_;             // field indexes in key order
    std::vector<QByteArray> keys_;       // `{"key":` / `,"key":`, in key order
    std::vector<QByteArray> fallbacks_;  // each field's fallback as a JSON string, in field order
    int createdAt_ = -1, paymentMethod_ = -1, method_ = -1;
};

const RecordWriter& saleWriter() {
    static const RecordWriter w("transactions", kSaleFields);
    return w;
}
const RecordWriter& lineWriter() {
    static const RecordWriter w("transaction_items", kLineFields);
    return w;
}
const RecordWriter& paymentWriter() {
    static const RecordWriter w("payments", kPaymentFields);
    return w;
}

QString marks(qsizetype n) {
    QString m;
    m.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i) m += i ? QLatin1String(",?") : QLatin1String("?");
    return m;
}

// Runs the writer's SELECT with `where` over the ids and hands each row's
// values (as the Qt driver gives them) to `row`.
template <typename Row>
void eachRow(ReadConnection& connection, const RecordWriter& writer, const QString& where, const QStringList& ids,
             Row&& row) {
    ReadStatement& q = connection.statement(writer.select() + where.arg(marks(ids.size())));
    for (qsizetype i = 0; i < ids.size(); ++i) q.bind(int(i) + 1, ids.at(i));
    std::vector<QVariant> values(size_t(writer.columns()));
    while (q.next()) {
        for (int c = 0; c < writer.columns(); ++c) values[size_t(c)] = q.value(c);
        row(values);
    }
}

// The slice read as the records read it: the rows of all its ids at once,
// each sale, line and payment found under readText of its (sale) id.
QByteArray writeThroughValues(ReadConnection& connection, const QStringList& ids, const Clock& time) {
    QByteArray out;
    const RecordWriter& sales = saleWriter();
    const RecordWriter& lines = lineWriter();
    const RecordWriter& payments = paymentWriter();

    QHash<QString, QByteArray> saleTexts;
    saleTexts.reserve(ids.size());
    const int saleId = sales.column("id");
    eachRow(connection, sales, QStringLiteral("WHERE id IN (%1)"), ids, [&](const std::vector<QVariant>& v) {
        QByteArray text;
        sales.write(text, v, time);
        saleTexts.insert(readText(v[size_t(saleId)]), std::move(text));
    });
    QHash<QString, QByteArray> lineTexts;
    const int lineSale = lines.column("transaction_id");
    eachRow(connection, lines, QStringLiteral("WHERE transaction_id IN (%1) ORDER BY rowid"), ids,
            [&](const std::vector<QVariant>& v) {
                QByteArray& text = lineTexts[readText(v[size_t(lineSale)])];
                if (!text.isEmpty()) text += ',';
                lines.write(text, v, time);
            });
    QHash<QString, QByteArray> paymentTexts;
    const int paymentSale = payments.column("transaction_id");
    eachRow(connection, payments, QStringLiteral("WHERE transaction_id IN (%1) ORDER BY rowid"), ids,
            [&](const std::vector<QVariant>& v) {
                const QString id = readText(v[size_t(paymentSale)]);
                if (paymentTexts.contains(id)) return;  // the first payment only
                QByteArray text;
                payments.write(text, v, time);
                paymentTexts.insert(id, std::move(text));
            });

    for (const QString& id : ids) {
        const auto sale = saleTexts.constFind(id);
        if (sale == saleTexts.constEnd()) continue;  // deleted since its id was read
        if (!out.isEmpty()) out += ',';
        out += "{\"items\":[";
        if (const auto l = lineTexts.constFind(id); l != lineTexts.constEnd()) out += *l;
        out += "],\"payment\":";
        if (const auto p = paymentTexts.constFind(id); p != paymentTexts.constEnd())
            out += *p;
        else
            out += "null";
        out += ",\"transaction\":";
        out += *sale;
        out += '}';
    }
    return out;
}

// An id whose rows a lookup by that id finds exactly: the stored id that
// equals it as bound is the one whose readText equals it, and every other
// stored id differs from it both ways. True for a text neither empty nor
// "null" (which readText reads as missing) whose UTF-16 is well formed
// without U+FFFE or U+FFFF (which SQLite does not read back as written), and
// without control characters (json_each ends a text at an escaped U+0000).
bool foundExactlyById(const QString& id) {
    if (id.isEmpty() || id.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(id.utf16());
    const char16_t* const end = p + id.size();
    for (; p != end; ++p) {
        const char16_t u = *p;
        if (u < 0x20 || u >= 0xfffe) return false;
        if (u < 0xd800 || u >= 0xe000) continue;
        if (QChar::isHighSurrogate(u) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            ++p;
            continue;
        }
        return false;
    }
    return true;
}

// The statements a slice is read with, prepared once per connection: every
// sale of the slice's ids, every line and every payment of them, each in
// one pass. A sale's id is its primary key; the lines and payments are found
// by a transaction_id index, whichever the planner takes, so a sale's lines
// come in that index's order (put in storing order here).
const QString& salesOfIds() {
    static const QString sql = saleWriter().selectByIdArray("id");
    return sql;
}
const QString& linesOfIds() {
    static const QString sql = lineWriter().selectByIdArray("transaction_id");
    return sql;
}
const QString& paymentsOfIds() {
    static const QString sql = paymentWriter().selectByIdArray("transaction_id");
    return sql;
}

// The rows of one of those statements, one at a time, with the position of
// their sale id. `disordered` once a position went back (or, with `unique`,
// came again): the join was not run outer loop first.
struct KeyedRows {
    ReadStatement& q;
    int keyColumn;
    bool unique;
    bool has = false;
    bool disordered = false;
    qint64 key = -1;
    qint64 rowid() const { return q.integer(keyColumn + 1); }
    void advance() {
        has = q.next();
        if (!has) return;
        const qint64 k = q.integer(keyColumn);
        if (k < key || (unique && k == key)) disordered = true;
        key = k;
    }
};

// Room for a slice's text: a sale with its two lines and payment takes about 2 KB.
constexpr qsizetype kBytesPerSale = 2304;

// Writes the sales of the slice from the three passes; false when a pass did
// not come in the order of the ids.
bool writeByIdArray(JsonOut& out, ReadConnection& connection, const QStringList& ids, const Clock& time) {
    const RecordWriter& sales = saleWriter();
    const RecordWriter& lines = lineWriter();
    const RecordWriter& payments = paymentWriter();
    QByteArray idArray;
    appendCompactJson(idArray, ids);
    KeyedRows sale{connection.statement(salesOfIds()), sales.columns(), true};
    KeyedRows line{connection.statement(linesOfIds()), lines.columns(), false};
    KeyedRows payment{connection.statement(paymentsOfIds()), payments.columns(), false};
    for (KeyedRows* rows : {&sale, &line, &payment}) {
        rows->q.bindUtf8(1, idArray);
        rows->advance();
    }
    struct Written {
        qint64 rowid;
        qsizetype from, to;
    };
    std::vector<Written> written;
    QByteArray reordered;
    const auto disordered = [&] { return sale.disordered || line.disordered || payment.disordered; };
    for (; sale.has && !disordered(); sale.advance()) {
        const qint64 k = sale.key;
        while (line.has && line.key < k) line.advance();
        while (payment.has && payment.key < k) payment.advance();
        if (!out.isEmpty()) out += ',';
        out += "{\"items\":[";
        const qsizetype itemsAt = out.size();
        written.clear();
        bool inOrder = true;
        for (; line.has && line.key == k; line.advance()) {
            if (!written.empty()) out += ',';
            const qsizetype from = out.size();
            lines.write(out, line.q, time);
            const qint64 rowid = line.rowid();
            inOrder = inOrder && (written.empty() || rowid > written.back().rowid);
            written.push_back({rowid, from, out.size()});
        }
        if (!inOrder) {
            std::sort(written.begin(), written.end(),
                      [](const Written& a, const Written& b) { return a.rowid < b.rowid; });
            reordered.resize(0);
            for (const Written& w : written) {
                if (!reordered.isEmpty()) reordered += ',';
                reordered.append(out.constData() + w.from, w.to - w.from);
            }
            out.truncate(itemsAt);
            out += reordered;
        }
        out += "],\"payment\":";
        // The first payment in storing order.
        const qsizetype paymentAt = out.size();
        qint64 first = 0;
        bool paid = false;
        for (; payment.has && payment.key == k; payment.advance()) {
            const qint64 rowid = payment.rowid();
            if (paid && rowid > first) continue;
            out.truncate(paymentAt);
            payments.write(out, payment.q, time);
            first = rowid;
            paid = true;
        }
        if (!paid) out += "null";
        out += ",\"transaction\":";
        sales.write(out, sale.q, time);
        out += '}';
    }
    return !disordered();
}

}  // namespace

QByteArray writeSaleBundlesJson(ReadConnection& connection, const QStringList& ids, const Clock* clock) {
    if (ids.isEmpty()) return {};
    const Clock& time = clock ? *clock : Clock::system();
    const ReadSnapshot snapshot(connection);
    if (std::all_of(ids.cbegin(), ids.cend(), foundExactlyById)) {
        JsonOut out(ids.size() * kBytesPerSale);
        if (writeByIdArray(out, connection, ids, time)) return out.take();
    }
    connection.resetStatements();
    return writeThroughValues(connection, ids, time);
}

QByteArray writeSaleBundlesJson(AppDatabase& db, const QStringList& ids, const Clock* clock) {
    ReadConnection connection(db);
    return writeSaleBundlesJson(connection, ids, clock);
}

SaleElement readSaleRows(const QJsonObject& element, ReceivedSaleRows& rows) {
    const QJsonValue sale = element.value(QLatin1String("transaction"));
    const QJsonValue items = element.value(QLatin1String("items"));
    const QJsonValue payment = element.value(QLatin1String("payment"));
    // fromMap looks further (the element itself, transaction_items,
    // payments) when one of these is missing or of another kind.
    if (!sale.isObject() || !items.isArray()) return SaleElement::Other;
    if (!payment.isObject() && !(payment.isNull() || payment.isUndefined())) return SaleElement::Other;
    if (!payment.isObject() && element.contains(QLatin1String("payments"))) return SaleElement::Other;

    rows.sale = saleWriter().row(sale.toObject());
    const QString id = rows.sale.at(0).toString().trimmed();
    if (id.isEmpty()) return SaleElement::NoSale;
    rows.sale[0] = id;
    const QJsonArray lines = items.toArray();
    rows.lines.clear();
    rows.lines.reserve(lines.size());
    for (const QJsonValue& line : lines)
        if (line.isObject()) rows.lines << lineWriter().row(line.toObject());
    rows.payment.reset();
    if (payment.isObject()) rows.payment = paymentWriter().row(payment.toObject());
    return SaleElement::Rows;
}

}  // namespace qpos

namespace qpos {

namespace {

// ---- A sale element read from its text ----

// A value of a received record as its text holds it.
struct JsonCell {
    enum Type : unsigned char { Missing, Null, String, Number, True, False };
    Type type = Missing;
    QByteArrayView text;  // a string's bytes between its quotes, or a number's text
};

bool absent(const JsonCell& c) { return c.type == JsonCell::Missing || c.type == JsonCell::Null; }
bool isText(const JsonCell& c) { return c.type == JsonCell::String; }

// A number's text as the parser reads it: the closest double, a whole one
// kept as an integer (so -0.0 reads as 0). False for a value the parser
// refuses or reads apart from the closest double (too large, or so small it
// is rounded to zero or below the normal range): left to the parser.
bool numberValue(const JsonCell& c, double& out) {
    double d = 0;
    const auto [end, error] = std::from_chars(c.text.data(), c.text.data() + c.text.size(), d);
    if (error != std::errc() || end != c.text.data() + c.text.size() || !std::isfinite(d)) return false;
    if (d == 0 || std::fabs(d) < std::numeric_limits<double>::min()) {
        for (const char ch : c.text) {
            if (ch == 'e' || ch == 'E') break;
            if (ch >= '1' && ch <= '9') return false;
        }
        d = 0.0;
    }
    out = d;
    return true;
}

// A text's bytes trimmed as QString::trimmed trims it; nothing when a byte
// at its ends is not ASCII (it may be white space of another kind). The
// reader lets no ASCII control character into a text, so only ' ' is
// white space of ASCII's here.
std::optional<QByteArrayView> trimmedExactly(QByteArrayView t) {
    while (!t.isEmpty() && t.front() == ' ') t = t.sliced(1);
    while (!t.isEmpty() && t.back() == ' ') t.chop(1);
    if (!t.isEmpty() && (static_cast<unsigned char>(t.front()) >= 0x80 || static_cast<unsigned char>(t.back()) >= 0x80))
        return std::nullopt;
    return t;
}

// Whether the text is blank as the records read it (trimmed empty); nothing
// when only characters other than ASCII's stand between it and blank.
std::optional<bool> blankExactly(QByteArrayView t) {
    bool other = false;
    for (const char ch : t) {
        if (ch == ' ') continue;
        if (static_cast<unsigned char>(ch) < 0x80) return false;
        other = true;
    }
    if (other) return std::nullopt;
    return true;
}

// The fields of one table as the reader finds them by key: an open
// addressed table of their names, and where the fields the rules read
// together are.
class TextTable {
public:
    template <size_t N>
    explicit TextTable(const Field (&fields)[N]) : fields_(fields), size_(N) {
        static_assert(N <= RecordWriter::kMaxColumns && N < kSlots / 2);
        for (int i = 0; i < int(N); ++i) {
            const QByteArrayView name(fields[i].name);
            size_t at = hash(name) & (kSlots - 1);
            while (slots_[at].index >= 0) at = (at + 1) & (kSlots - 1);
            slots_[at] = {name, i};
            if (name == "created_at") createdAt_ = i;
            if (name == "payment_method") paymentMethod_ = i;
            if (name == "method") method_ = i;
            sorted_.push_back(i);
            names_.push_back(name);
            fallbacks_.push_back(QByteArrayView(fields[i].fallback));
        }
        std::sort(sorted_.begin(), sorted_.end(),
                  [&](int a, int b) { return QByteArrayView(fields[a].name) < QByteArrayView(fields[b].name); });
        placeInSorted_.resize(N);
        for (size_t k = 0; k < N; ++k) placeInSorted_[size_t(sorted_[k])] = int(k);
    }
    size_t size() const { return size_; }
    int find(QByteArrayView key) const {
        for (size_t at = hash(key) & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
            const Slot& s = slots_[at];
            if (s.index < 0) return -1;
            if (sameText(s.name, key)) return s.index;
        }
    }
    // The field of a key, the key expected next (at `next` in key order, as
    // the records write their keys) tried first; `next` moves past the
    // field found.
    int find(QByteArrayView key, size_t& next) const {
        if (next < size_) {
            const int expected = sorted_[next];
            if (sameText(names_[size_t(expected)], key)) {
                ++next;
                return expected;
            }
        }
        const int f = find(key);
        if (f >= 0) next = size_t(placeInSorted_[size_t(f)]) + 1;
        return f;
    }

    // The row of a record's cells (in field order), each value as
    // RecordWriter::row gives it and BoundRow binds it; false when a cell
    // holds what only the tree reads as the record does.
    bool write(const JsonCell* cells, BoundRow& out) const {
        qsizetype bytes = 64;
        for (size_t i = 0; i < size_; ++i) bytes += cells[i].text.size();
        out = BoundRow();
        out.reserve(qsizetype(size_), bytes);
        QByteArray now;
        QByteArrayView created;
        if (createdAt_ >= 0) {
            const JsonCell& c = cells[createdAt_];
            if (absent(c)) {
                now = Clock::system().now().toIso().toLatin1();
                created = now;
            } else if (isText(c)) {
                created = c.text;
            } else {
                return false;
            }
        }
        for (size_t i = 0; i < size_; ++i) {
            const Field& f = fields_[i];
            const JsonCell& c = cells[i];
            if (!absent(c) && !isText(c) && f.kind != Kind::Number && f.kind != Kind::Flag &&
                f.kind != Kind::OptionalNumber)
                return false;
            switch (f.kind) {
            case Kind::Text: out.appendText(c.text); break;
            case Kind::TextOr: out.appendText(isText(c) ? c.text : fallbacks_[i]); break;
            case Kind::TrimmedOr: {
                const auto t = trimmedExactly(c.text);
                if (!t) return false;
                out.appendText(t->isEmpty() ? fallbacks_[i] : *t);
                break;
            }
            case Kind::Optional: {
                const auto blank = blankExactly(c.text);
                if (!blank) return false;
                if (*blank)
                    out.appendNull();
                else
                    out.appendText(c.text);
                break;
            }
            case Kind::Number:
            case Kind::OptionalNumber: {
                if (absent(c)) {
                    if (f.kind == Kind::Number)
                        out.appendDouble(0.0);
                    else
                        out.appendNull();
                    break;
                }
                double d = 0;
                if (c.type != JsonCell::Number || !numberValue(c, d)) return false;
                out.appendDouble(d);
                break;
            }
            case Kind::Flag: {
                double d = 0;
                if (c.type == JsonCell::Number && !numberValue(c, d)) return false;
                if (isText(c)) return false;
                out.appendInt(c.type == JsonCell::True || d != 0 ? 1 : 0);
                break;
            }
            case Kind::SaleCreatedAt:
            case Kind::PaymentCreatedAt: out.appendText(created); break;
            case Kind::SaleUpdatedAt: {
                const auto blank = blankExactly(c.text);
                if (!blank) return false;
                out.appendText(*blank ? created : c.text);
                break;
            }
            // The cell's text, else the method's; when that is empty the
            // method's text, else "Cash".
            case Kind::SaleMethodName:
            case Kind::PaymentMethodName: {
                const JsonCell& m = cells[f.kind == Kind::SaleMethodName ? paymentMethod_ : method_];
                if (!absent(m) && !isText(m)) return false;
                const QByteArrayView name = isText(c) ? c.text : m.text;
                out.appendText(!name.isEmpty() ? name : isText(m) ? m.text : QByteArrayView("Cash"));
                break;
            }
            // The cell's text, else created_at's as received; when that is
            // empty the payment's created_at.
            case Kind::PaymentPaidAt: {
                const QByteArrayView paid = isText(c) ? c.text : cells[createdAt_].text;
                out.appendText(paid.isEmpty() ? created : paid);
                break;
            }
            }
        }
        return true;
    }

private:
    static constexpr size_t kSlots = 128;
    static size_t hash(QByteArrayView t) {
        size_t h = 14695981039346656037ULL;
        for (const char c : t) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return h;
    }
    struct Slot {
        QByteArrayView name;
        int index = -1;
    };
    static bool sameText(QByteArrayView a, QByteArrayView b) {
        if (a.size() != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        qsizetype n = a.size();
        for (; n >= 8; n -= 8, p += 8, q += 8) {
            quint64 x, y;
            std::memcpy(&x, p, 8);
            std::memcpy(&y, q, 8);
            if (x != y) return false;
        }
        for (; n > 0; --n)
            if (*p++ != *q++) return false;
        return true;
    }
    const Field* fields_;
    size_t size_;
    std::array<Slot, kSlots> slots_{};
    std::vector<QByteArrayView> names_;
    std::vector<QByteArrayView> fallbacks_;
    std::vector<int> sorted_;          // field indexes in key order
    std::vector<int> placeInSorted_;   // each field's place in sorted_
    int createdAt_ = -1, paymentMethod_ = -1, method_ = -1;
};

const TextTable& saleTextTable() {
    static const TextTable t(kSaleFields);
    return t;
}
const TextTable& lineTextTable() {
    static const TextTable t(kLineFields);
    return t;
}
const TextTable& paymentTextTable() {
    static const TextTable t(kPaymentFields);
    return t;
}

// The bytes a text runs on without a second look: printable ASCII but the
// quote and the backslash.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlainBytes;

// A JSON text read a token at a time, accepting only what the tree's parser
// reads the same way (strict JSON, texts without escapes); any false leaves
// the text to the parser.
class SaleTextReader {
public:
    explicit SaleTextReader(QByteArrayView text) : at_(text.data()), end_(text.data() + text.size()) {}

    // The next byte after white space ('\0' at the end).
    char peek() {
        if (at_ != end_ && static_cast<unsigned char>(*at_) > ' ') return *at_;  // compact JSON: no space
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
        return at_ != end_ ? *at_ : '\0';
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    bool atEnd() { return peek() == '\0' && at_ == end_; }

    // A string at the reader: its bytes between the quotes.
    bool string(QByteArrayView& out) {
        if (!take('"')) return false;
        const char* const start = at_;
        const char* p = at_;
        for (;;) {
            // Eight bytes at a time up to the first that is not plain.
            while (end_ - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                const quint64 special = specialBytes(qFromLittleEndian(word));
                if (special != 0) {
                    p += std::countr_zero(special) / 8;
                    break;
                }
                p += 8;
            }
            while (p != end_ && kPlainBytes.plain[static_cast<unsigned char>(*p)]) ++p;
            if (p == end_) return false;
            if (*p == '"') {
                out = QByteArrayView(start, p - start);
                at_ = p + 1;
                return true;
            }
            at_ = p;
            if (!utf8Character()) return false;  // an escape, a control character, DEL, or not UTF-8
            p = at_;
        }
    }
    // A number in JSON's own grammar.
    bool number(QByteArrayView& out) {
        const char* const start = at_;
        if (at_ != end_ && *at_ == '-') ++at_;
        if (at_ == end_) return false;
        if (*at_ == '0')
            ++at_;
        else if (!digits())
            return false;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (!digits()) return false;
        }
        out = QByteArrayView(start, at_ - start);
        return true;
    }
    bool word(QByteArrayView w) {
        if (end_ - at_ < w.size() || QByteArrayView(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    // A value of any kind, passed over (nested no deeper than a tree of a
    // sale needs).
    bool skip(int depth = 0) {
        switch (peek()) {
        case '"': {
            QByteArrayView s;
            return string(s);
        }
        case '{':
        case '[': {
            const char close = *at_ == '{' ? '}' : ']';
            if (depth >= 16) return false;
            ++at_;
            if (take(close)) return true;
            do {
                if (close == '}') {
                    QByteArrayView key;
                    if (!string(key) || !take(':')) return false;
                }
                if (!skip(depth + 1)) return false;
            } while (take(','));
            return take(close);
        }
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: {
            QByteArrayView n;
            return number(n);
        }
        }
    }
    // A record's column value: a string, number, true, false or null.
    bool cell(JsonCell& out) {
        switch (peek()) {
        case '"': out.type = JsonCell::String; return string(out.text);
        case 't': out.type = JsonCell::True; return word("true");
        case 'f': out.type = JsonCell::False; return word("false");
        case 'n': out.type = JsonCell::Null; return word("null");
        case '{':
        case '[': return false;
        default: out.type = JsonCell::Number; return number(out.text);
        }
    }
    // A record's object at the reader: each key of `table` into its cell
    // (a key given twice, which the tree reads as its last, is left to it),
    // any other passed over.
    bool record(const TextTable& table, JsonCell* cells) {
        std::fill(cells, cells + table.size(), JsonCell{});
        if (!take('{')) return false;
        if (take('}')) return true;
        size_t next = 0;
        do {
            QByteArrayView key;
            if (!string(key) || !take(':')) return false;
            const int f = table.find(key, next);
            if (f < 0) {
                if (!skip()) return false;
            } else if (cells[f].type != JsonCell::Missing || !cell(cells[f])) {
                return false;
            }
        } while (take(','));
        return take('}');
    }

private:
    // The bytes of a word (its first byte lowest) that are a quote, a
    // backslash, a control character, DEL or part of a character beyond
    // ASCII, as the high bit of each: exact for the lowest such byte (a
    // borrow or carry only marks bytes above one).
    static quint64 specialBytes(quint64 x) {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        const quint64 quote = x ^ (ones * '"');
        const quint64 backslash = x ^ (ones * '\\');
        return (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((x - ones * 0x20) & ~x) |
                ((x + ones) | x)) &
               highs;
    }
    bool digits() {
        const char* const start = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        return at_ != start;
    }
    // A character of two to four bytes, well formed and not a noncharacter.
    bool utf8Character() {
        const auto* p = reinterpret_cast<const unsigned char*>(at_);
        const qsizetype left = end_ - at_;
        const unsigned char b = p[0];
        int n = 0;
        char32_t c = 0;
        if (b >= 0xc2 && b <= 0xdf) {
            n = 2;
            c = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            n = 3;
            c = b & 0x0f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            n = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (left < n) return false;
        for (int i = 1; i < n; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3f);
        }
        if (n == 3 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) return false;
        if (n == 4 && (c < 0x10000 || c > 0x10ffff)) return false;
        if ((c & 0xfffe) == 0xfffe || (c >= 0xfdd0 && c <= 0xfdef)) return false;
        at_ += n;
        return true;
    }

    const char* at_;
    const char* const end_;
};

}  // namespace

SaleElement readSaleText(QByteArrayView text, ReceivedSaleBoundRows& rows) {
    const TextTable& sales = saleTextTable();
    const TextTable& lines = lineTextTable();
    const TextTable& payments = paymentTextTable();
    std::array<JsonCell, RecordWriter::kMaxColumns> sale;
    std::array<JsonCell, RecordWriter::kMaxColumns> payment;
    // The cells of each line, one after another.
    thread_local std::vector<JsonCell> lineCells;
    qsizetype lineCount = 0;

    SaleTextReader in(text);
    bool saleSeen = false, itemsSeen = false, paymentSeen = false, paid = false, paymentsSeen = false;
    if (!in.take('{')) return SaleElement::Other;
    if (!in.take('}')) {
        do {
            QByteArrayView key;
            if (!in.string(key) || !in.take(':')) return SaleElement::Other;
            if (key == "transaction") {
                if (saleSeen || in.peek() != '{' || !in.record(sales, sale.data())) return SaleElement::Other;
                saleSeen = true;
            } else if (key == "items") {
                if (itemsSeen || !in.take('[')) return SaleElement::Other;
                itemsSeen = true;
                if (in.take(']')) continue;
                do {
                    if (in.peek() == '{') {
                        const size_t at = size_t(lineCount) * lines.size();
                        if (lineCells.size() < at + lines.size()) lineCells.resize(at + lines.size());
                        if (!in.record(lines, lineCells.data() + at)) return SaleElement::Other;
                        ++lineCount;
                    } else if (!in.skip(1)) {  // not a line: passed over, as by the records
                        return SaleElement::Other;
                    }
                } while (in.take(','));
                if (!in.take(']')) return SaleElement::Other;
            } else if (key == "payment") {
                if (paymentSeen) return SaleElement::Other;
                paymentSeen = true;
                if (in.peek() == '{') {
                    if (!in.record(payments, payment.data())) return SaleElement::Other;
                    paid = true;
                } else if (!in.word("null")) {
                    return SaleElement::Other;
                }
            } else {
                if (key == "payments") {
                    if (paymentsSeen) return SaleElement::Other;
                    paymentsSeen = true;
                }
                if (!in.skip()) return SaleElement::Other;
            }
        } while (in.take(','));
        if (!in.take('}')) return SaleElement::Other;
    }
    if (!in.atEnd()) return SaleElement::Other;
    // The records read their other places when these are missing.
    if (!saleSeen || !itemsSeen || (!paid && paymentsSeen)) return SaleElement::Other;

    // The sale's id as readSaleRows trims it.
    const JsonCell& id = sale[0];
    if (!absent(id) && !isText(id)) return SaleElement::Other;
    const auto trimmedId = trimmedExactly(id.text);
    if (!trimmedId) return SaleElement::Other;
    if (trimmedId->isEmpty()) return SaleElement::NoSale;
    sale[0].text = *trimmedId;

    if (!sales.write(sale.data(), rows.sale)) return SaleElement::Other;
    rows.lines.clear();
    rows.lines.resize(lineCount);
    for (qsizetype i = 0; i < lineCount; ++i)
        if (!lines.write(lineCells.data() + size_t(i) * lines.size(), rows.lines[i])) return SaleElement::Other;
    rows.payment.reset();
    if (paid && !payments.write(payment.data(), rows.payment.emplace())) return SaleElement::Other;
    return SaleElement::Rows;
}

}  // namespace qpos
