// The storing of a sale that another terminal recorded: pulled from the
// backend or submitted to this local host by a client terminal.
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/sale_insert_triggers.h"
#include "local_db/sql_runner.h"
#include "repositories/transaction_repository.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/compact_json.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

QString quotedList(const QStringList& columns) {
    QStringList quoted;
    for (const QString& c : columns) quoted << SqlRunner::quoteIdentifier(c);
    return quoted.join(QStringLiteral(", "));
}

QString marksFor(const QStringList& columns) {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// INSERT of a model's columns that replaces a row with the same id in place.
// The texts are built once, so the connection keeps them prepared.
QString upsertSql(const QString& table, const QStringList& columns) {
    QStringList updates;
    for (const QString& c : columns)
        if (c != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(SqlRunner::quoteIdentifier(c));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(id) DO UPDATE SET %4")
        .arg(table, quotedList(columns), marksFor(columns), updates.join(QStringLiteral(", ")));
}

QVariantList valuesOf(const QVariantMap& map, const QStringList& columns) {
    QVariantList values;
    values.reserve(columns.size());
    for (const QString& c : columns) values << map.value(c);
    return values;
}

bool blank(const std::optional<QString>& value) { return value.value_or(QString()).trimmed().isEmpty(); }

// The sale each of these row ids is stored under.
QHash<QString, QString> ownersOf(AppDatabase& db, const QString& table, const QStringList& ids) {
    QHash<QString, QString> owners;
    if (ids.isEmpty()) return owners;
    for (const QVariantMap& row : db.rawQuery(
             QStringLiteral("SELECT t.id AS id, t.transaction_id AS transaction_id FROM json_each(?) AS j "
                            "CROSS JOIN %1 AS t ON t.id = j.value")
                 .arg(table),
             {compactJsonArray(ids)}))
        owners.insert(readText(row.value(QStringLiteral("id"))), readText(row.value(QStringLiteral("transaction_id"))));
    return owners;
}

// The ids among `saleIds` that rows of the table name as their sale.
QSet<QString> salesHolding(AppDatabase& db, const QString& table, const QStringList& saleIds) {
    QSet<QString> holding;
    if (saleIds.isEmpty()) return holding;
    for (const QVariantMap& row :
         db.rawQuery(QStringLiteral("SELECT DISTINCT t.transaction_id AS transaction_id FROM json_each(?) AS j "
                                    "CROSS JOIN %1 AS t ON t.transaction_id = j.value")
                         .arg(table),
                     {compactJsonArray(saleIds)}))
        holding.insert(row.value(QStringLiteral("transaction_id")).toString());
    return holding;
}

// The ids among `saleIds` that are on file.
QSet<QString> salesStored(AppDatabase& db, const QStringList& saleIds) {
    QSet<QString> stored;
    if (saleIds.isEmpty()) return stored;
    for (const QVariantMap& row : db.rawQuery(QStringLiteral("SELECT t.id AS id FROM json_each(?) AS j "
                                                             "CROSS JOIN transactions AS t ON t.id = j.value"),
                                              {compactJsonArray(saleIds)}))
        stored.insert(readText(row.value(QStringLiteral("id"))));
    return stored;
}

// The sale holding each of these invoice numbers, of those on file.
QHash<QString, QString> invoiceHolders(AppDatabase& db, const QStringList& numbers) {
    QHash<QString, QString> holders;
    if (numbers.isEmpty()) return holders;
    for (const QVariantMap& row :
         db.rawQuery(QStringLiteral("SELECT t.id AS id, t.invoice_number AS invoice_number FROM json_each(?) AS j "
                                    "CROSS JOIN transactions AS t ON t.invoice_number = j.value"),
                     {compactJsonArray(numbers)}))
        holders.insert(readText(row.value(QStringLiteral("invoice_number"))), readText(row.value(QStringLiteral("id"))));
    return holders;
}

QString saleName(const PosTransaction& sale) {
    return sale.invoiceNumber.trimmed().isEmpty() ? sale.id : sale.invoiceNumber.trimmed();
}

// The refusal of a sale one of whose rows `owner` (row id -> sale id) gives
// to another sale.
std::optional<QString> foreignRow(const TransactionBundle& bundle,
                                  const std::function<QString(const QString& table, const QString& id)>& owner) {
    const QString& sale = bundle.transaction.id;
    for (const TransactionItem& line : bundle.items) {
        const QString held = owner(QStringLiteral("transaction_items"), line.id);
        if (!held.isEmpty() && held != sale)
            return QStringLiteral("The received sale %1 was not stored: its line %2 belongs to another sale.")
                .arg(saleName(bundle.transaction), line.id);
    }
    if (bundle.payment) {
        const QString held = owner(QStringLiteral("payments"), bundle.payment->id);
        if (!held.isEmpty() && held != sale)
            return QStringLiteral("The received sale %1 was not stored: its payment %2 belongs to another sale.")
                .arg(saleName(bundle.transaction), bundle.payment->id);
    }
    return std::nullopt;
}

// Runs a received sale's transaction. A database failure in it (its commit
// included) comes out told of the sale ("The received sale SI-1 was not
// stored: ..."); any other refusal as it was.
template <typename Store>
auto storeTellingTheSale(AppDatabase& db, const PosTransaction& sale, Store&& store) {
    try {
        return db.transaction(std::forward<Store>(store));
    } catch (const AppError& e) {
        if (!e.isDatabaseFailure()) throw;
        throw e.restated(QStringLiteral("The received sale %1 was not stored").arg(saleName(sale)));
    }
}

// The lines and payment of a received sale are its own, whatever they name.
TransactionBundle ownRows(TransactionBundle bundle) {
    for (TransactionItem& line : bundle.items) line.transactionId = bundle.transaction.id;
    if (bundle.payment) bundle.payment->transactionId = bundle.transaction.id;
    return bundle;
}

// A sale's terminal as people read it: "this terminal", "terminal 002"
// where a terminal row names the device, else the device's name the sale
// carries, else "another terminal".
QString terminalOfDevice(AppDatabase& db, const QString& deviceId, const QString& ownDeviceId,
                         const QString& deviceName = {}) {
    const QString device = deviceId.trimmed();
    if (!device.isEmpty() && device == ownDeviceId.trimmed()) return QStringLiteral("this terminal");
    if (!device.isEmpty()) {
        try {
            const auto rows = db.rawQuery(QStringLiteral("SELECT code FROM terminals WHERE device_id = ? AND "
                                                         "TRIM(code) <> '' ORDER BY rowid LIMIT 1"),
                                          {device});
            if (!rows.isEmpty())
                return QStringLiteral("terminal ") + readText(rows.first().value(QStringLiteral("code"))).trimmed();
        } catch (const std::exception&) {
            // A file without the terminals table names no code.
        }
    }
    if (!deviceName.trimmed().isEmpty()) return deviceName.trimmed();
    return QStringLiteral("another terminal");
}

QString madeAt(const QString& stored) {
    const QDateTime at = parseTimestamp(stored.trimmed());
    return at.isValid() ? AppFormatters::dateTime(at) : QString();
}

QString describedSale(const QString& number, const QString& terminal, const QString& at) {
    QString text = QStringLiteral("sale %1 of %2").arg(number, terminal);
    if (!at.isEmpty()) text += QStringLiteral(" (") + at + QLatin1Char(')');
    return text;
}

}  // namespace

QString TransactionRepository::invoiceNumberClashText(const PosTransaction& received, const QString& holderId) {
    const QString own = deps_.ownDeviceId ? deps_.ownDeviceId() : QString();
    const QString number = saleName(received);
    const auto held = deps_.db.rawQuery(
        QStringLiteral("SELECT invoice_number, device_id, device_name, created_at FROM transactions WHERE id = ?"),
        {holderId});
    const QVariantMap holder = held.isEmpty() ? QVariantMap() : held.first();
    const QString receivedTerminal =
        terminalOfDevice(deps_.db, received.deviceId.value_or(QString()), own, received.deviceName.value_or(QString()));
    const QString holderNumber = readText(holder.value(QStringLiteral("invoice_number"))).trimmed();
    QString text = describedSale(number, receivedTerminal, madeAt(received.createdAt));
    text[0] = text.at(0).toUpper();
    return text + QStringLiteral(" was not stored: ") +
           describedSale(holderNumber.isEmpty() ? number : holderNumber,
                         terminalOfDevice(deps_.db, readText(holder.value(QStringLiteral("device_id"))), own,
                                          readText(holder.value(QStringLiteral("device_name")))),
                         madeAt(readText(holder.value(QStringLiteral("created_at"))))) +
           QStringLiteral(" already holds its invoice number. Nothing of either sale was changed.");
}

std::optional<QString> TransactionRepository::rowOfAnotherSale(const TransactionBundle& bundle) {
    QStringList lineIds;
    for (const TransactionItem& line : bundle.items) lineIds << line.id;
    const QHash<QString, QString> lines = ownersOf(deps_.db, QStringLiteral("transaction_items"), lineIds);
    const QHash<QString, QString> payments = bundle.payment
                                                 ? ownersOf(deps_.db, QStringLiteral("payments"), {bundle.payment->id})
                                                 : QHash<QString, QString>();
    return foreignRow(bundle, [&](const QString& table, const QString& id) {
        return (table == QLatin1String("payments") ? payments : lines).value(id);
    });
}

const QString TransactionRepository::kRemoteDeviceId = QStringLiteral("remote");

void TransactionRepository::inOneCommit(const std::function<void()>& work) { deps_.db.transaction(work); }

namespace {

const QString& insertSaleSql() {
    static const QString sql = QStringLiteral("INSERT INTO transactions (%1) VALUES (%2)")
                                   .arg(quotedList(PosTransaction::columns()), marksFor(PosTransaction::columns()));
    return sql;
}

const QString& upsertPaymentSql() {
    static const QString sql = upsertSql(QStringLiteral("payments"), Payment::columns());
    return sql;
}

const QString& upsertLineSql() {
    static const QString sql = upsertSql(QStringLiteral("transaction_items"), TransactionItem::columns());
    return sql;
}

QString insertSql(const QString& table, const QStringList& columns, int rows) {
    QStringList values;
    const QString row = QStringLiteral("(%1)").arg(marksFor(columns));
    for (int i = 0; i < rows; ++i) values << row;
    return QStringLiteral("INSERT OR FAIL INTO %1 (%2) VALUES %3")
        .arg(table, quotedList(columns), values.join(QStringLiteral(", ")));
}

// How the batch store writes the rows of a sale not on file: plain inserts
// that end at their first refusal, this many rows to a statement (a
// statement's start and end, a cursor on every index of its table, are then
// paid once for them all), the rest one by one. OR FAIL spares a statement
// from first setting aside every page it is about to change to undo itself
// alone (a sale's row changes a page of every index of the sales table): the
// batch's transaction takes the whole batch back anyway, the refused
// statement included, and a statement that is not refused stores what the
// single store's statements store. An upsert would keep that journal for its
// update, which such a row never takes: its ids were checked first.
struct BatchInsert {
    QString many;
    QString one;
    int rows;
};

BatchInsert batchInsert(const QString& table, const QStringList& columns, int rows) {
    return BatchInsert{insertSql(table, columns, rows), insertSql(table, columns, 1), rows};
}

const BatchInsert& batchSales() {
    static const BatchInsert sql = batchInsert(QStringLiteral("transactions"), PosTransaction::columns(), 32);
    return sql;
}

const BatchInsert& batchPayments() {
    static const BatchInsert sql = batchInsert(QStringLiteral("payments"), Payment::columns(), 64);
    return sql;
}

const BatchInsert& batchLines() {
    static const BatchInsert sql = batchInsert(QStringLiteral("transaction_items"), TransactionItem::columns(), 64);
    return sql;
}

}  // namespace

namespace {

int columnOf(const QStringList& columns, const char* name) { return int(columns.indexOf(QLatin1String(name))); }

QVariantMap mapOf(const QStringList& columns, const QVariantList& values) {
    QVariantMap map;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i) map.insert(columns.at(i), values.at(i));
    return map;
}

bool blankValue(const QVariant& value) { return value.toString().trimmed().isEmpty(); }

// Where the batch store reads a prepared sale's ids.
const int kSaleId = columnOf(PosTransaction::columns(), "id");
const int kSaleInvoice = columnOf(PosTransaction::columns(), "invoice_number");
const int kSaleTerminal = columnOf(PosTransaction::columns(), "terminal_id");
const int kSaleDevice = columnOf(PosTransaction::columns(), "device_id");
const int kSaleSync = columnOf(PosTransaction::columns(), "sync_status");
const int kLineId = columnOf(TransactionItem::columns(), "id");
const int kLineSale = columnOf(TransactionItem::columns(), "transaction_id");
const int kPaymentId = columnOf(Payment::columns(), "id");
const int kPaymentSale = columnOf(Payment::columns(), "transaction_id");

const QString& saleIdOf(const TransactionRepository::PreparedRemoteSale& sale) { return sale.id; }

// A bound value as blankValue reads the value it was made from.
bool blankBound(const BoundRow& row, int i) {
    if (row.isNull(i)) return true;
    if (const auto text = row.utf8At(i)) return QString::fromUtf8(*text).trimmed().isEmpty();
    return blankValue(row.values().at(i));
}

// A bound value's text as QVariant::toString gives it for the value it was made from.
QString boundText(const BoundRow& row, int i) {
    if (row.isNull(i)) return QString();
    if (const auto text = row.utf8At(i)) return QString::fromUtf8(*text);
    return row.values().at(i).toString();
}

std::optional<QString> foreignRow(const TransactionRepository::PreparedRemoteSale& prepared,
                                  const std::function<QString(const QString& table, const QString& id)>& owner) {
    const QString sale = saleIdOf(prepared);
    const QString invoice = prepared.invoiceNumber.trimmed();
    const QString name = invoice.isEmpty() ? sale : invoice;
    for (const QString& lineId : prepared.lineIds) {
        const QString held = owner(QStringLiteral("transaction_items"), lineId);
        if (!held.isEmpty() && held != sale)
            return QStringLiteral("The received sale %1 was not stored: its line %2 belongs to another sale.")
                .arg(name, lineId);
    }
    if (prepared.paymentId) {
        const QString& paymentId = *prepared.paymentId;
        const QString held = owner(QStringLiteral("payments"), paymentId);
        if (!held.isEmpty() && held != sale)
            return QStringLiteral("The received sale %1 was not stored: its payment %2 belongs to another sale.")
                .arg(name, paymentId);
    }
    return std::nullopt;
}

}  // namespace

TransactionBundle TransactionRepository::PreparedRemoteSale::bundle() const {
    TransactionBundle out;
    if (sale.isEmpty()) {
        // Prepared from bound rows: their values are those the rows were made from.
        out.transaction = PosTransaction::fromMap(mapOf(PosTransaction::columns(), boundSale.values()));
        for (const BoundRow& line : boundLines)
            out.items << TransactionItem::fromMap(mapOf(TransactionItem::columns(), line.values()));
        if (boundPayment) out.payment = Payment::fromMap(mapOf(Payment::columns(), boundPayment->values()));
    } else {
        out.transaction = PosTransaction::fromMap(mapOf(PosTransaction::columns(), sale));
        for (const QVariantList& line : lines)
            out.items << TransactionItem::fromMap(mapOf(TransactionItem::columns(), line));
        if (payment) out.payment = Payment::fromMap(mapOf(Payment::columns(), *payment));
    }
    if (remoteDevice) out.transaction.deviceId = std::nullopt;
    return out;
}

TransactionRepository::PreparedRemoteSale TransactionRepository::prepareRemoteSale(TransactionBundle received) {
    const TransactionBundle bundle = ownRows(std::move(received));
    QList<QVariantList> lines;
    lines.reserve(bundle.items.size());
    for (const TransactionItem& line : bundle.items) lines << valuesOf(line.toMap(), TransactionItem::columns());
    return prepareRemoteSale(
        valuesOf(bundle.transaction.toMap(), PosTransaction::columns()),
        bundle.payment ? std::optional(valuesOf(bundle.payment->toMap(), Payment::columns())) : std::nullopt,
        std::move(lines));
}

TransactionRepository::PreparedRemoteSale TransactionRepository::prepareRemoteSale(QVariantList sale,
                                                                                   std::optional<QVariantList> payment,
                                                                                   QList<QVariantList> lines) {
    PreparedRemoteSale out;
    const QVariant id = sale.at(kSaleId);
    for (QVariantList& line : lines) line[kLineSale] = id;
    if (payment) (*payment)[kPaymentSale] = id;
    sale[kSaleSync] = QStringLiteral("synced");
    // Readings count a sale without either id as this terminal's.
    if (blankValue(sale.at(kSaleTerminal)) && blankValue(sale.at(kSaleDevice))) {
        sale[kSaleDevice] = kRemoteDeviceId;
        out.remoteDevice = true;
    }
    // A sale has a few lines: each is compared with those before it.
    bool distinct = !id.toString().isEmpty() && !(payment && payment->at(kPaymentId).toString().isEmpty());
    QVarLengthArray<QString, 8> lineIds;
    for (const QVariantList& line : lines) {
        QString lineId = line.at(kLineId).toString();
        if (lineId.isEmpty() || std::find(lineIds.cbegin(), lineIds.cend(), lineId) != lineIds.cend())
            distinct = false;
        lineIds.append(std::move(lineId));
    }
    out.distinctIds = distinct;
    out.boundSale = BoundRow(sale);
    if (payment) out.boundPayment = BoundRow(*payment);
    out.boundLines.reserve(lines.size());
    for (const QVariantList& line : lines) out.boundLines << BoundRow(line);
    out.id = id.toString();
    out.invoiceNumber = sale.at(kSaleInvoice).toString();
    out.lineIds.reserve(lineIds.size());
    for (QString& lineId : lineIds) out.lineIds << std::move(lineId);
    if (payment) out.paymentId = payment->at(kPaymentId).toString();
    out.sale = std::move(sale);
    out.payment = std::move(payment);
    out.lines = std::move(lines);
    return out;
}

TransactionRepository::PreparedRemoteSale TransactionRepository::prepareRemoteSale(BoundRow sale,
                                                                                   std::optional<BoundRow> payment,
                                                                                   QList<BoundRow> lines) {
    const std::optional<QByteArrayView> boundId = sale.utf8At(kSaleId);
    if (!boundId) {
        QList<QVariantList> values;
        values.reserve(lines.size());
        for (const BoundRow& line : lines) values << line.values();
        return prepareRemoteSale(sale.values(), payment ? std::optional(payment->values()) : std::nullopt,
                                 std::move(values));
    }
    PreparedRemoteSale out;
    const QByteArray id = boundId->toByteArray();
    for (BoundRow& line : lines) line.setText(kLineSale, id);
    if (payment) payment->setText(kPaymentSale, id);
    sale.setText(kSaleSync, "synced");
    // Readings count a sale without either id as this terminal's.
    if (blankBound(sale, kSaleTerminal) && blankBound(sale, kSaleDevice)) {
        sale.setText(kSaleDevice, kRemoteDeviceId.toUtf8());
        out.remoteDevice = true;
    }
    out.id = QString::fromUtf8(id);
    out.invoiceNumber = boundText(sale, kSaleInvoice);
    if (payment) out.paymentId = boundText(*payment, kPaymentId);
    // A sale has a few lines: each is compared with those before it.
    bool distinct = !out.id.isEmpty() && !(out.paymentId && out.paymentId->isEmpty());
    out.lineIds.reserve(lines.size());
    for (const BoundRow& line : lines) {
        QString lineId = boundText(line, kLineId);
        if (lineId.isEmpty() || out.lineIds.contains(lineId)) distinct = false;
        out.lineIds << std::move(lineId);
    }
    out.distinctIds = distinct;
    out.boundSale = std::move(sale);
    out.boundPayment = std::move(payment);
    out.boundLines = std::move(lines);
    return out;
}

namespace {

// From this many sales a batch of new ones sets the insert triggers aside:
// the other connections prepare their statements again after a change of
// the schema, which a few sales would not repay.
constexpr qsizetype kSalesToSetTriggersAside = 200;

// The rows of one table waiting to be written a statement's worth at a time,
// in the order they came. Each is stored as a statement of its own would
// store it: a later row meets the rows before it.
class WaitingRows {
public:
    WaitingRows(QSqlDatabase& connection, const BatchInsert& sql)
        : many_(connection, sql.many), one_(connection, sql.one), perStatement_(sql.rows) {}
    void add(const BoundRow& row) {
        rows_ << &row;
        if (rows_.size() >= perStatement_) write();
    }
    void write() {
        qsizetype at = 0;
        for (; at + perStatement_ <= rows_.size(); at += perStatement_) many_.runRows(rows_.constData() + at, perStatement_);
        for (; at < rows_.size(); ++at) one_.runRows(rows_.constData() + at, 1);
        rows_.clear();
    }

private:
    BatchStatement many_;
    BatchStatement one_;
    int perStatement_;
    QList<const BoundRow*> rows_;
};

}  // namespace

int TransactionRepository::saveRemoteSales(const QList<PreparedRemoteSale>& sales, QStringList* leftOutBecause) {
    AppDatabase& db = deps_.db;
    QStringList saleIds;
    saleIds.reserve(sales.size());
    for (const PreparedRemoteSale& sale : sales) saleIds << saleIdOf(sale);
    const auto storeNew = [&](SaleInsertTriggers::Marks& marks) {
        QSqlDatabase& connection = db.instance().connection();
        WaitingRows newSales(connection, batchSales());
        WaitingRows newPayments(connection, batchPayments());
        WaitingRows newLines(connection, batchLines());
        for (const PreparedRemoteSale& sale : sales) {
            const QString id = saleIdOf(sale);
            newSales.add(sale.boundSale);
            if (sale.boundPayment) newPayments.add(*sale.boundPayment);
            for (const BoundRow& line : sale.boundLines) newLines.add(line);
            // Its lines are the sale's own: the sale's mark is theirs.
            marks.sale(id);
            if (sale.boundPayment) marks.payment();
        }
        newSales.write();
        newPayments.write();
        newLines.write();
    };
    // A batch of new sales only (a first import's) is written with the
    // insert triggers set aside, a statement to each figure they keep, and
    // first as if none of its ids were on file, in a transaction of its own
    // (inside another, a savepoint would set aside every page it changes):
    // the tables' own keys refuse a sale, line or payment id that is, and the
    // batch is then written again with every id looked up first. A sale on
    // file, or a line or payment of another sale, is met that way. A blank id
    // is no key: stored without one (NULL), its row would meet no other,
    // where the checks give it to the first sale that has it.
    bool onlyNew = sales.size() >= kSalesToSetTriggersAside;
    if (onlyNew) {
        const QSet<QString> ids(saleIds.cbegin(), saleIds.cend());
        onlyNew = ids.size() == sales.size() &&
                  std::all_of(sales.cbegin(), sales.cend(), [](const auto& sale) { return sale.distinctIds; });
    }
    if (onlyNew) {
        try {
            bool written = false;
            db.transaction([&] {
                // Rows left on file by sales that are not need clearing first.
                if (!salesHolding(db, QStringLiteral("payments"), saleIds).isEmpty() ||
                    !salesHolding(db, QStringLiteral("transaction_items"), saleIds).isEmpty())
                    return;
                SaleInsertTriggers::runAside(db.instance(), storeNew);
                written = true;
            });
            if (written) return 0;
        } catch (const AppError& e) {
            qCDebug(lcSync).noquote() << "Received sales: the batch is stored again with its ids looked up:"
                                      << e.message();
        }
    }

    int leftOut = 0;
    db.transaction([&] {
        // The sales of the batch that already have lines or payments on file
        // (a first import meets none): only theirs need clearing first.
        const QSet<QString> withPayments = salesHolding(db, QStringLiteral("payments"), saleIds);
        const QSet<QString> withLines = salesHolding(db, QStringLiteral("transaction_items"), saleIds);
        // Who holds each line and payment id of the batch, kept up to date
        // as the batch writes, so a sale later in it meets the earlier ones;
        // and the sales of the batch on file.
        QStringList lineIds, paymentIds;
        for (const PreparedRemoteSale& sale : sales) {
            lineIds << sale.lineIds;
            if (sale.paymentId) paymentIds << *sale.paymentId;
        }
        QHash<QString, QString> lineOwners = ownersOf(db, QStringLiteral("transaction_items"), lineIds);
        QHash<QString, QString> paymentOwners = ownersOf(db, QStringLiteral("payments"), paymentIds);
        QSet<QString> stored = salesStored(db, saleIds);
        // Who holds each invoice number of the batch, kept up to date as the
        // batch writes its new sales.
        QStringList numbers;
        for (const PreparedRemoteSale& sale : sales) {
            const QString& number = sale.invoiceNumber;
            if (!number.trimmed().isEmpty()) numbers << number;
        }
        QHash<QString, QString> numberHolders = invoiceHolders(db, numbers);
        QStringList refusals;
        const auto owner = [&](const QString& table, const QString& id) {
            return (table == QLatin1String("payments") ? paymentOwners : lineOwners).value(id);
        };
        const auto storeAll = [&](SaleInsertTriggers::Marks* marks) {
            QSqlDatabase& connection = db.instance().connection();
            BatchStatement clearPayments(connection, QStringLiteral("DELETE FROM payments WHERE transaction_id = ?"));
            BatchStatement clearLines(connection, QStringLiteral("DELETE FROM transaction_items WHERE transaction_id = ?"));
            // The new sales' rows wait here until a statement's worth has come,
            // and are written before any statement that reads or clears rows of
            // their tables.
            WaitingRows newSales(connection, batchSales());
            WaitingRows newPayments(connection, batchPayments());
            WaitingRows newLines(connection, batchLines());
            const auto writeWaiting = [&] {
                newSales.write();
                newPayments.write();
                newLines.write();
            };
            for (const PreparedRemoteSale& sale : sales) {
                const QString id = saleIdOf(sale);
                if (const auto refused = foreignRow(sale, owner)) {
                    refusals << *refused;
                    continue;
                }
                // A new sale whose number another sale holds is left out
                // before any of its rows is counted as written.
                const QString& number = sale.invoiceNumber;
                const QString holder = number.trimmed().isEmpty() ? QString() : numberHolders.value(number);
                if (!stored.contains(id) && !holder.isEmpty() && holder != id) {
                    writeWaiting();
                    const QString why = invoiceNumberClashText(sale.bundle().transaction, holder);
                    refusals << why;
                    continue;
                }
                // A line id the sale repeats is its line stored again in place,
                // as the single store's upsert stores it.
                bool repeatsALine = false;
                QStringList saleLineIds;
                saleLineIds.reserve(sale.lineIds.size());
                for (const QString& lineId : sale.lineIds) {
                    if (!repeatsALine && saleLineIds.contains(lineId)) repeatsALine = true;
                    lineOwners.insert(lineId, id);
                    saleLineIds << lineId;
                }
                if (sale.paymentId) paymentOwners.insert(*sale.paymentId, id);
                // A stored copy (or the same sale twice in one batch), and a sale
                // that repeats a line, take the checks of a single received sale.
                if (stored.contains(id) || repeatsALine) {
                    stored.insert(id);
                    writeWaiting();
                    QString why;
                    if (saveTransactionBundleFromRemote(sale.bundle(), &why) == RemoteSave::InvoiceNumberInUse)
                        refusals << why;
                    else if (!number.trimmed().isEmpty() && holder.isEmpty())
                        numberHolders.insert(number, id);
                    continue;
                }
                if (!number.trimmed().isEmpty()) numberHolders.insert(number, id);
                stored.insert(id);
                if (withPayments.contains(id) || withLines.contains(id)) {
                    writeWaiting();
                    if (withPayments.contains(id)) clearPayments.run(id);
                    if (withLines.contains(id)) clearLines.run(id);
                }
                newSales.add(sale.boundSale);
                if (sale.boundPayment) newPayments.add(*sale.boundPayment);
                for (const BoundRow& line : sale.boundLines) newLines.add(line);
                if (marks) {
                    marks->sale(id);
                    if (sale.boundPayment) marks->payment();
                    for (qsizetype i = 0; i < sale.boundLines.size(); ++i) marks->line(id);
                }
            }
            writeWaiting();
        };

        if (onlyNew && stored.isEmpty() && withPayments.isEmpty() && withLines.isEmpty())
            SaleInsertTriggers::runAside(db.instance(),
                                         [&](SaleInsertTriggers::Marks& marks) { storeAll(&marks); });
        else
            storeAll(nullptr);
        for (const QString& refused : std::as_const(refusals)) qCWarning(lcSync).noquote() << refused;
        leftOut = int(refusals.size());
        if (leftOutBecause) *leftOutBecause << refusals;
    });
    return leftOut;
}

TransactionRepository::RemoteSave TransactionRepository::saveTransactionBundleFromRemote(TransactionBundle bundle,
                                                                                       QString* leftOutBecause) {
    const QString& insertSale = insertSaleSql();
    static const QString updateSale = [] {
        QStringList sets;
        for (const QString& c : PosTransaction::columns())
            if (c != QLatin1String("id")) sets << QStringLiteral("%1 = ?").arg(SqlRunner::quoteIdentifier(c));
        return QStringLiteral("UPDATE transactions SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", ")));
    }();
    const QString& upsertPayment = upsertPaymentSql();
    const QString& upsertLine = upsertLineSql();

    const TransactionBundle received = ownRows(bundle);
    PosTransaction sale = received.transaction;
    sale.syncStatus = QStringLiteral("synced");
    AppDatabase& db = deps_.db;
    return storeTellingTheSale(db, received.transaction, [&] {
        const auto stored = db.rawQuery(QStringLiteral("SELECT sync_status, is_locked, z_reading_id, closed_at, "
                                                       "terminal_id, device_id FROM transactions WHERE id = ?"),
                                        {sale.id});
        const bool exists = !stored.isEmpty();
        if (exists) {
            const QVariantMap& local = stored.first();
            if (readText(local.value(QStringLiteral("sync_status"))) != QLatin1String("synced"))
                return RemoteSave::KeptLocalChanges;
            // This terminal's own sale stands as it recorded it: a copy that
            // went round another terminal or the backend is older or the same.
            const QString own = deps_.ownDeviceId ? deps_.ownDeviceId().trimmed() : QString();
            if (!own.isEmpty() && (readText(local.value(QStringLiteral("device_id"))).trimmed() == own ||
                                   sale.deviceId.value_or(QString()).trimmed() == own))
                return RemoteSave::KeptOwnSale;
        }
        // A number another sale holds (issued before each terminal had its
        // own series): this one is left out, the other stays.
        if (!sale.invoiceNumber.trimmed().isEmpty()) {
            const auto holder =
                db.rawQuery(QStringLiteral("SELECT id FROM transactions WHERE invoice_number = ? AND id <> ? LIMIT 1"),
                            {sale.invoiceNumber, sale.id});
            if (!holder.isEmpty()) {
                const QString why = invoiceNumberClashText(sale, readText(holder.first().value(QStringLiteral("id"))));
                qCWarning(lcSync).noquote() << why;
                if (leftOutBecause) *leftOutBecause = why;
                return RemoteSave::InvoiceNumberInUse;
            }
        }
        // Checked before anything is written: a refusal leaves both sales as they were.
        if (const auto refused = rowOfAnotherSale(received)) throw AppError::state(*refused);
        if (exists) {
            const QVariantMap& local = stored.first();
            // A Z-Reading's lock is never lifted by a received copy.
            if (flagBit(local.value(QStringLiteral("is_locked")))) sale.isLocked = true;
            if (sale.zReadingId.trimmed().isEmpty())
                sale.zReadingId = readText(local.value(QStringLiteral("z_reading_id")));
            if (sale.closedAt.trimmed().isEmpty()) sale.closedAt = readText(local.value(QStringLiteral("closed_at")));
            if (blank(sale.terminalId) && blank(sale.deviceId)) {
                sale.terminalId = readNullableText(local.value(QStringLiteral("terminal_id")));
                sale.deviceId = readNullableText(local.value(QStringLiteral("device_id")));
            }
        }
        // Readings count a sale without either id as this terminal's.
        if (blank(sale.terminalId) && blank(sale.deviceId)) sale.deviceId = kRemoteDeviceId;

        const QVariantMap row = sale.toMap();
        if (exists) {
            QVariantList args = valuesOf(row, PosTransaction::columns());
            args.removeFirst();  // the id goes last
            args << sale.id;
            db.execute(updateSale, args);
        } else {
            db.execute(insertSale, valuesOf(row, PosTransaction::columns()));
        }
        // Payments are replaced like lines: a payment sent without an id
        // never piles up one more row per pull.
        db.execute(QStringLiteral("DELETE FROM payments WHERE transaction_id = ?"), {sale.id});
        if (received.payment) db.execute(upsertPayment, valuesOf(received.payment->toMap(), Payment::columns()));
        db.execute(QStringLiteral("DELETE FROM transaction_items WHERE transaction_id = ?"), {sale.id});
        for (const TransactionItem& line : received.items)
            db.execute(upsertLine, valuesOf(line.toMap(), TransactionItem::columns()));
        return RemoteSave::Stored;
    });
}

}  // namespace qpos
