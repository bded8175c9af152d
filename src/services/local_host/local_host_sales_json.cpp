#include "services/local_host/local_host_sales_json.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/read_connection.h"
#include "models/detail/sale_values.h"
#include "services/local_host/local_host_sale_columns.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/compact_json.h"
#include "utils/json_out.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

using namespace detail::sale;
using namespace detail::sale_columns;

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
