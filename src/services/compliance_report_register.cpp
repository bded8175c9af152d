// The sales invoice register: every sale with its flags and reprint count,
// newest first, equal times last stored first.
#include <QHash>
#include <QSet>
#include <array>
#include <functional>

#include "local_db/app_database.h"
#include "local_db/raw_row_reader.h"
#include "models/detail/sale_values.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"
#include "services/report_row_store.h"
#include "utils/text_block.h"

namespace qpos::reports {

namespace {

namespace sale = detail::sale;
using Kind = RawRowReader::Kind;

const QString kCompleted = QStringLiteral("completed");
const QString kVoided = QStringLiteral("voided");

// Texts repeated over many rows, held once.
class SharedTexts {
public:
    QString once(const QString& text) { return *texts_.insert(text); }

private:
    QSet<QString> texts_;
};

// The register's flags of a status: paid, voided, refunded.
struct StatusFlags {
    QVariant paid, voided, refunded;
    static const QVariant& yes() {
        static const QVariant v = QStringLiteral("Yes");
        return v;
    }
    static const QVariant& no() {
        static const QVariant v = QStringLiteral("No");
        return v;
    }
    static StatusFlags of(const QString& status) {
        return {status == kCompleted ? yes() : no(), status == kVoided ? yes() : no(),
                status.contains(QStringLiteral("refund")) ? yes() : no()};
    }
};

// A column whose texts repeat over many rows (a cashier, a status): it
// remembers the stored bytes of a few recent values and the texts they
// gave, so a repeated value is neither converted nor read again. Only stored
// texts and missing values are recognised again (as sameStored has it).
class RepeatedColumn {
public:
    // The column's text on the reader's row; true when it is not the text of
    // the row before. `read` makes the text of a stored value.
    template <typename Read>
    bool read(const RawRowReader& q, int column, SharedTexts& shared, Read&& read) {
        const Kind kind = q.kind(column);
        const bool known = kind == Kind::text || kind == Kind::null;
        const QByteArrayView bytes = kind == Kind::text ? q.text(column) : QByteArrayView();
        if (known)
            for (qsizetype i = 0; i < used_; ++i) {
                const Recent& one = recent_[i];
                if (one.kind != kind || (kind == Kind::text && QByteArrayView(one.stored) != bytes)) continue;
                const bool changed = current_ != i;
                if (changed) {
                    current_ = i;
                    held_ = one.held;
                }
                return changed;
            }
        const QString value = shared.once(read(q.value(column)));
        if (!known) {
            // Never recognised again: held for this row only.
            current_ = -1;
            held_ = value;
            return true;
        }
        const qsizetype slot = next_;
        next_ = (next_ + 1) % qsizetype(recent_.size());
        used_ = std::max(used_, next_ == 0 ? qsizetype(recent_.size()) : next_);
        recent_[slot] = Recent{kind, bytes.toByteArray(), value};
        current_ = slot;
        held_ = value;
        return true;
    }
    const QString& held() const { return held_; }
    // The text written into the store: once as text, then by where it is held.
    void writeTo(ReportRowStore& store) {
        if (current_ < 0) {
            store.addValue(held_);
            return;
        }
        Recent& one = recent_[current_];
        if (one.handle != ReportRowStore::kNotHeld)
            store.addHeld(one.handle);
        else
            one.handle = store.addValue(one.held);
    }

private:
    struct Recent {
        Kind kind = Kind::null;
        QByteArray stored;
        QString held;
        quint64 handle = ReportRowStore::kNotHeld;  // where the store holds it, once written there
    };
    std::array<Recent, 8> recent_;
    qsizetype used_ = 0, next_ = 0, current_ = -1;
    QString held_;
};

// The register for a filter of dates only: the database applies them and
// only the columns the register shows are read, by position, each as the
// sale record reads it. With a store in the sink the rows go straight into
// it. The register's order is that of the time index read backwards. Sales
// are stored in time order almost always, so a read of the whole table
// backwards in stored order, without a lookup per row, is tried first; it is
// kept when its times never rise, else the rows go and the index order is read.
class RegisterByPosition {
public:
    using WholeSale = std::function<void(const PosTransaction&)>;

    RegisterByPosition(AppDatabase& db, const QHash<QString, qint64>& reprints, SharedTexts& shared, const RowSink& out,
                       WholeSale wholeSale)
        : db_(db), reprints_(reprints), shared_(shared), out_(out), wholeSale_(std::move(wholeSale)) {}

    void run(const ComplianceReportFilter& f) {
        window_ = reportsql::exactWindow(f, args_);
        qsizetype expected = 0;
        forEachRow(db_, QStringLiteral("SELECT COUNT(*) AS n FROM transactions t%1").arg(window_), args_,
                   [&](const QVariantMap& row) { expected = row.value(k("n")).toLongLong(); });
        if (out_.expect) out_.expect(expected);
        if (read(window_.isEmpty())) return;
        out_.restart();
        read(false);
    }

private:
    // False when a read in stored order met a time out of order (and stopped).
    bool read(bool storedOrder) {
        // What the store held is gone on a second read.
        customers_ = cashiers_ = terminals_ = statuses_ = RepeatedColumn{};
        yesHeld_ = noHeld_ = ReportRowStore::kNotHeld;
        first_ = true;
        RawRowReader q(db_,
                       QStringLiteral("SELECT t.invoice_number AS invoice_number, t.created_at AS created_at, "
                                      "t.customer_name AS customer_name, t.cashier_name AS cashier_name, "
                                      "t.terminal_id AS terminal_id, t.grand_total AS grand_total, t.status AS "
                                      "status FROM transactions t%1 ORDER BY %2")
                           .arg(window_, storedOrder ? k("t.rowid DESC") : k("t.created_at DESC")),
                       args_);
        while (q.next()) {
            if (storedOrder && !inIndexOrder(q)) return false;
            if (q.kind(1) == Kind::null)
                readWhole(q);
            else
                readRow(q);
        }
        return true;
    }

    // Whether the row's time does not rise from the row before's, as the
    // index orders stored times: missing first, then texts by their bytes;
    // any other value is never in order.
    bool inIndexOrder(const RawRowReader& q) {
        const Kind kind = q.kind(1);
        const QByteArrayView created = kind == Kind::text ? q.text(1) : QByteArrayView();
        // indexOrderLess(previous, created): a missing time never comes after
        // another; a time that is not text is never ordered.
        bool less = false;
        if (kind == Kind::null)
            less = false;
        else if (previousKind_ == Kind::null)
            less = true;
        else if (kind != Kind::text || previousKind_ != Kind::text)
            less = true;
        else
            less = QByteArrayView(previous_).compare(created) < 0;
        const bool inOrder = first_ || !less;
        previousKind_ = kind;
        previous_ = created.toByteArray();
        first_ = false;
        return inOrder;
    }

    // A sale without a stored time: read as the record reads it (its own default time).
    void readWhole(const RawRowReader& q) {
        static const char* const kNames[] = {"invoice_number", "created_at",  "customer_name", "cashier_name",
                                             "terminal_id",    "grand_total", "status"};
        QVariantMap row;
        for (int i = 0; i < 7; ++i) row.insert(k(kNames[i]), q.value(i));
        wholeSale_(PosTransaction::fromMap(row));
    }

    void readRow(const RawRowReader& q) {
        // The invoice number is read as text only for the reprint count.
        const bool plainInvoice = reprints_.isEmpty() && q.kind(0) == Kind::text && ascii(q.text(0));
        const bool plainCreated = q.kind(1) == Kind::text && ascii(q.text(1));
        ReportRowStore* const direct = out_.store;
        QString invoice, createdText;
        if (!direct || !plainInvoice) invoice = textCell(q, 0);
        if (!direct || !plainCreated) createdText = textCell(q, 1);
        const auto optionalOrEmpty = [](const QVariant& v) { return sale::optionalTextOf(v).value_or(QString()); };
        customers_.read(q, 2, shared_, optionalOrEmpty);
        cashiers_.read(q, 3, shared_, [](const QVariant& v) { return sale::textOrOf(v, k("Cashier")); });
        terminals_.read(q, 4, shared_, optionalOrEmpty);
        if (statuses_.read(q, 6, shared_, [](const QVariant& v) { return sale::textOrOf(v, kCompleted); }))
            flags_ = StatusFlags::of(statuses_.held());
        const double amount = sale::numberOf(q.value(5));
        const qint64 reprinted = reprints_.isEmpty() ? 0 : reprints_.value(invoice, 0);
        if (direct) return writeRow(*direct, q, invoice, createdText, amount, reprinted);
        QVariantList cells;
        cells.reserve(11);
        cells.emplace_back(invoice);
        cells.emplace_back(createdText);
        cells.emplace_back(customers_.held());
        cells.emplace_back(cashiers_.held());
        cells.emplace_back(terminals_.held());
        cells.emplace_back(amount);
        cells.emplace_back(statuses_.held());
        cells.append(flags_.paid);
        cells.append(flags_.voided);
        cells.append(flags_.refunded);
        cells.append(count(reprinted));
        out_.row(std::move(cells));
    }

    // The row written into the store; a null invoice or time text is its
    // plain stored bytes.
    void writeRow(ReportRowStore& store, const RawRowReader& q, const QString& invoice, const QString& createdText,
                  double amount, qint64 reprinted) {
        if (invoice.isNull())
            store.addLatin1(q.text(0));
        else
            store.addValue(invoice);
        if (createdText.isNull())
            store.addLatin1(q.text(1));
        else
            store.addValue(createdText);
        customers_.writeTo(store);
        cashiers_.writeTo(store);
        terminals_.writeTo(store);
        store.addReal(amount);
        statuses_.writeTo(store);
        for (const QVariant* flag : {&flags_.paid, &flags_.voided, &flags_.refunded}) {
            quint64& held = *flag == StatusFlags::yes() ? yesHeld_ : noHeld_;
            if (held != ReportRowStore::kNotHeld)
                store.addHeld(held);
            else
                held = store.addValue(*flag);
        }
        store.addInteger(reprinted);
        store.endRow();
    }

    // A stored text read as the sale record reads it. The invoice number and
    // the time are the two texts of their own on every row: they share large
    // buffers instead of taking two allocations a row.
    QString textCell(const RawRowReader& q, int column) {
        if (q.kind(column) == Kind::text) return texts_.hold(q.value(column).toString());
        return texts_.hold(sale::textOf(q.value(column)));
    }

    AppDatabase& db_;
    const QHash<QString, qint64>& reprints_;
    SharedTexts& shared_;
    const RowSink& out_;
    WholeSale wholeSale_;
    QString window_;
    QVariantList args_;
    TextBlock texts_;
    RepeatedColumn customers_, cashiers_, terminals_, statuses_;
    StatusFlags flags_;
    quint64 yesHeld_ = ReportRowStore::kNotHeld, noHeld_ = ReportRowStore::kNotHeld;
    bool first_ = true;
    Kind previousKind_ = Kind::null;
    QByteArray previous_;
};

class InvoiceRegister final : public Report {
public:
    using Report::Report;

    QStringList columns() const override {
        return {k("Invoice Number"), k("Date"), k("Customer"), k("Cashier"),  k("Terminal"), k("Amount"),
                k("Status"),         k("Paid"), k("Voided"),   k("Refunded"), k("Reprints")};
    }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        db().ensureReprintControlSchema();
        QHash<QString, qint64> reprints;
        forEachRow(
            db(),
            QStringLiteral("SELECT reference_number, COUNT(*) AS n FROM invoice_reprints GROUP BY reference_number"),
            {}, [&](const QVariantMap& row) {
                reprints.insert(row.value(QStringLiteral("reference_number")).toString(),
                                row.value(QStringLiteral("n")).toLongLong());
            });
        SharedTexts shared;
        const auto add = [&](const PosTransaction& t) {
            const StatusFlags flags = StatusFlags::of(t.status);
            out.row({t.invoiceNumber, t.createdAt, shared.once(t.customerName.value_or(QString())),
                     shared.once(t.cashierName), shared.once(t.terminalId.value_or(QString())), t.grandTotal,
                     shared.once(t.status), flags.paid, flags.voided, flags.refunded,
                     count(reprints.value(t.invoiceNumber, 0))});
        };
        if (reportsql::onlyDates(f))
            RegisterByPosition(db(), reprints, shared, out, add).run(f);
        else
            forEachSale(db(), f, {}, [&](const PosTransaction& t, const QVariantMap&) { add(t); });
    }
};

}  // namespace

std::unique_ptr<Report> invoiceRegisterReport(const ReportContext& context) {
    return std::make_unique<InvoiceRegister>(context);
}

}  // namespace qpos::reports
