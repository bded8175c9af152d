#include "services/local_host/local_host_sales_json.h"

#include <QHash>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

#include "local_db/app_database.h"
#include "models/detail/sale_values.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/compact_json.h"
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

// One table's record as a JSON object: its keys in a map's (sorted) order,
// each written as `"key":` once.
class RecordWriter {
public:
    template <size_t N>
    RecordWriter(const char* table, const Field (&fields)[N]) : fields_(fields, fields + N) {
        QStringList names;
        for (const Field& f : fields_) names << QString::fromLatin1(f.name);
        select_ = QStringLiteral("SELECT %1 FROM %2 ").arg(names.join(QStringLiteral(", ")), QLatin1String(table));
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
    }

    const QString& select() const { return select_; }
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
    std::vector<int> order_;        // field indexes in key order
    std::vector<QByteArray> keys_;  // `{"key":` / `,"key":`, in key order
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
// values to `row`.
template <typename Row>
void eachRow(AppDatabase& db, const RecordWriter& writer, const QString& where, const QStringList& ids, Row&& row) {
    QSqlQuery q(db.instance().connection());
    q.setForwardOnly(true);
    const QString sql = writer.select() + where.arg(marks(ids.size()));
    if (!q.prepare(sql))
        throw AppError::plain(QStringLiteral("DatabaseException(%1) sql '%2'").arg(q.lastError().databaseText(), sql));
    for (qsizetype i = 0; i < ids.size(); ++i) q.bindValue(int(i), ids.at(i));
    if (!q.exec())
        throw AppError::plain(QStringLiteral("DatabaseException(%1) sql '%2'").arg(q.lastError().databaseText(), sql));
    std::vector<QVariant> values(size_t(writer.columns()));
    while (q.next()) {
        for (int c = 0; c < writer.columns(); ++c) values[size_t(c)] = q.value(c);
        row(values);
    }
    if (q.lastError().isValid())
        throw AppError::plain(QStringLiteral("DatabaseException(%1) sql '%2'").arg(q.lastError().databaseText(), sql));
}

}  // namespace

QByteArray writeSaleBundlesJson(AppDatabase& db, const QStringList& ids, const Clock* clock) {
    QByteArray out;
    if (ids.isEmpty()) return out;
    const Clock& time = clock ? *clock : Clock::system();
    const RecordWriter& sales = saleWriter();
    const RecordWriter& lines = lineWriter();
    const RecordWriter& payments = paymentWriter();

    // Each sale's own text, keyed as the records would be (readText of the id).
    QHash<QString, QByteArray> saleTexts;
    saleTexts.reserve(ids.size());
    const int saleId = sales.column("id");
    eachRow(db, sales, QStringLiteral("WHERE id IN (%1)"), ids, [&](const std::vector<QVariant>& v) {
        QByteArray text;
        text.reserve(1600);
        sales.write(text, v, time);
        saleTexts.insert(readText(v[size_t(saleId)]), std::move(text));
    });
    QHash<QString, QByteArray> lineTexts;
    lineTexts.reserve(ids.size());
    const int lineSale = lines.column("transaction_id");
    eachRow(db, lines, QStringLiteral("WHERE transaction_id IN (%1) ORDER BY rowid"), ids,
            [&](const std::vector<QVariant>& v) {
                QByteArray& text = lineTexts[readText(v[size_t(lineSale)])];
                if (!text.isEmpty()) text += ',';
                lines.write(text, v, time);
            });
    QHash<QString, QByteArray> paymentTexts;
    paymentTexts.reserve(ids.size());
    const int paymentSale = payments.column("transaction_id");
    eachRow(db, payments, QStringLiteral("WHERE transaction_id IN (%1) ORDER BY rowid"), ids,
            [&](const std::vector<QVariant>& v) {
                const QString id = readText(v[size_t(paymentSale)]);
                if (paymentTexts.contains(id)) return;  // the first payment only
                QByteArray text;
                payments.write(text, v, time);
                paymentTexts.insert(id, std::move(text));
            });

    qsizetype size = 0;
    for (const QByteArray& t : std::as_const(saleTexts)) size += t.size();
    for (const QByteArray& t : std::as_const(lineTexts)) size += t.size();
    for (const QByteArray& t : std::as_const(paymentTexts)) size += t.size();
    out.reserve(size + ids.size() * 48);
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
