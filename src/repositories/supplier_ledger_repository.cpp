/*
 * Keeps what the store owes its suppliers in four tables: suppliers, payables, payments and ledger
 * entries. A receipt enters through createPayableFromReceipt, which finds or creates the supplier,
 * opens the payable, writes a purchase entry and raises the supplier's balance inside the caller's
 * transaction. addPayment spreads one amount over the open payables in a transaction of its own,
 * writes a payment entry for each payable touched and stores what is still owed. Statuses depend
 * on the day, so getPayables, summary and addPayment call refreshPayableStatuses before they use
 * them. The private readers check no right; their callers do.
 */
#include "repositories/supplier_ledger_repository.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/purchasing_access.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/money.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

constexpr int kMaxCodeLength = 32;
// The two entry types written here. A purchase entry fills debit and raises what is owed, a
// payment entry fills credit and lowers it; statement() relies on that split.
const QString kPurchase = QStringLiteral("purchase");
const QString kPayment = QStringLiteral("payment");

// Runs a query that yields one sum, which must be named "total" because the value is read by that
// name. The result is rounded as money; no row at all gives 0.
double totalOf(AppDatabase& db, const QString& sql, const QVariantList& args = {}) {
    const auto rows = db.rawQuery(sql, args);
    return rows.isEmpty() ? 0.0 : roundMoney(readDouble(rows.first().value(QStringLiteral("total")), 0));
}

}  // namespace

SupplierLedgerRepository::SupplierLedgerRepository(Dependencies deps) : deps_(std::move(deps)) {}

QString SupplierLedgerRepository::newId() const { return purchasing_access::newId(deps_.uuid); }

QString SupplierLedgerRepository::nowText() const { return purchasing_access::clockOf(deps_.clock).now().toIso(); }

// Read from the same clock as nowText, so replacing the clock moves due dates, statuses and
// timestamps together.
QDate SupplierLedgerRepository::today() const { return purchasing_access::clockOf(deps_.clock).nowDateTime().date(); }

// Checks the right before it touches the database, so a refused user does not even trigger the
// schema setup.
void SupplierLedgerRepository::requireView() const {
    purchasing_access::requireRight(deps_.user, purchasing_rights::kViewSupplierLedger,
                                    QStringLiteral("You do not have permission to view the supplier ledger."));
    deps_.db.ensureSupplierLedgerSchema();
}

// The payable, its ledger entry and the supplier's balance must be stored together with the
// receipt or not at all. This class cannot open that transaction itself, as the receipt is written
// by the caller, so it insists that one is already running.
void SupplierLedgerRepository::requireTransaction() const {
    if (!deps_.db.inTransaction())
        throw AppError::state(
            QStringLiteral("A supplier payable can only be opened inside the receipt's transaction."));
}

// For example " Acme & Sons, Inc. " becomes "ACME & SONS, INC.", then "ACME-SONS-INC-", and after
// the ends are stripped "ACME-SONS-INC". The code is the key by which ensureSupplierFromReceipt
// finds a supplier, so changing these steps would stop new receipts from matching the suppliers
// already stored.
QString SupplierLedgerRepository::supplierCodeFor(const QString& name) {
    // Works on text that is already upper case; without toUpper() first, lower-case letters would
    // be turned into dashes too.
    static const QRegularExpression others(QStringLiteral("[^A-Z0-9]+"));
    QString code = name.trimmed().toUpper();
    code.replace(others, QStringLiteral("-"));
    while (code.startsWith(QLatin1Char('-'))) code.remove(0, 1);
    while (code.endsWith(QLatin1Char('-'))) code.chop(1);
    // A blank name, or one without a single A-Z letter or digit, ends up here, so receipts with
    // such names share one supplier row.
    if (code.isEmpty()) return QStringLiteral("SUPPLIER");
    return code.left(kMaxCodeLength);
}

// Works on calendar days, so the time of day of the receipt does not matter: received on the 20th
// of a 30-day month with 15 days to pay, it is due on the 5th of the next month.
QString SupplierLedgerRepository::computeDueDate(const QString& timestamp, int days) const {
    const auto parsed = LocalTimestamp::parse(timestamp.trimmed());
    const QDate from = parsed ? parsed->toDateTime().date() : today();
    return isoDate(from.addDays(std::max(0, days)));
}

// The dates are compared as text, which gives calendar order only because both are YYYY-MM-DD;
// another format on either side would break the overdue test. The order of the checks matters: a
// payable with something paid on it stays "partial" even after its due date has passed.
QString SupplierLedgerRepository::statusForBalanceAndDue(const QString& dueDate, double balance, double paidAmount,
                                                         const QString& today) {
    using namespace supplier_payable_status;
    // Written as a negated comparison so that a NaN balance also takes this branch.
    if (!(balance > kTolerance)) return kPaid;
    if (paidAmount > 0) return kPartial;
    if (dueDate < today) return kOverdue;
    if (dueDate == today) return kDueToday;
    return kNotDue;
}

// Finds the supplier by code rather than by name, so "Acme Inc" and "ACME, Inc." lead to the same
// row. Requires the transaction itself as well, since it is public and may insert.
SupplierProfile SupplierLedgerRepository::ensureSupplierFromReceipt(const StockReceipt& receipt) {
    requireTransaction();
    const QString code = supplierCodeFor(receipt.supplierName);
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM suppliers WHERE supplier_code = ? LIMIT 1"), {code});
    // An existing supplier comes back as stored: the spelling on a later receipt does not
    // overwrite its name, and its due days and balance are kept.
    if (!rows.isEmpty()) return SupplierProfile::fromMap(rows.first());

    SupplierProfile s;
    s.id = newId();
    s.supplierCode = code;
    const QString name = receipt.supplierName.trimmed();
    s.name = name.isEmpty() ? QStringLiteral("Unnamed Supplier") : name;
    s.createdAt = s.updatedAt = nowText();
    // Abort makes a clash with a table constraint fail the insert, and with it the receipt's work,
    // instead of replacing a supplier row.
    deps_.db.insert(QStringLiteral("suppliers"), s.toMap(), AppDatabase::Conflict::Abort);
    return s;
}

// Copies what links an entry to its payable. Debit or credit, balanceAfter, notes, user and
// createdAt are left for the caller to set before appendLedgerEntry.
SupplierLedgerEntry SupplierLedgerRepository::entryOf(const SupplierPayable& payable, const QString& type) const {
    SupplierLedgerEntry e;
    e.id = newId();
    e.supplierId = payable.supplierId;
    e.supplierName = payable.supplierName;
    e.purchaseOrderId = payable.purchaseOrderId;
    e.stockReceiptId = payable.stockReceiptId;
    e.referenceNumber = payable.referenceNumber;
    e.entryType = type;
    e.dueDate = payable.dueDate;
    return e;
}

void SupplierLedgerRepository::appendLedgerEntry(const SupplierLedgerEntry& entry) {
    deps_.db.insert(QStringLiteral("supplier_ledger_entries"), entry.toMap(), AppDatabase::Conflict::Abort);
}

// Safe to repeat for the same receipt: the lookup by receipt id comes before each write, so a
// second call adds neither a payable nor a ledger entry and does not raise the balance again.
std::optional<SupplierPayable> SupplierLedgerRepository::createPayableFromReceipt(const StockReceipt& receipt,
                                                                                  const QString& userName) {
    requireTransaction();
    const double amount = receipt.totalReceivedCost;
    // Also refuses NaN, which a plain "amount <= 0" would let through. It stands before the
    // supplier lookup, so a receipt without cost creates no supplier.
    if (!(amount > 0)) return std::nullopt;
    const auto existing = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM supplier_payables WHERE stock_receipt_id = ? LIMIT 1"), {receipt.id});
    if (!existing.isEmpty()) return SupplierPayable::fromMap(existing.first());

    const SupplierProfile supplier = ensureSupplierFromReceipt(receipt);
    // One reading of the clock serves the payable, the ledger entry and the supplier's update, so
    // the three carry the same time.
    const QString now = nowText();
    SupplierPayable p;
    p.id = newId();
    p.supplierId = supplier.id;
    p.supplierName = supplier.name;
    p.purchaseOrderId = receipt.purchaseOrderId;
    p.stockReceiptId = receipt.id;
    p.referenceNumber = receipt.receiptNumber;
    // The whole cost is open at the start: balance equals the original amount and paid_amount is
    // stored as 0. addPayment then moves money from balance to paid_amount.
    p.originalAmount = amount;
    p.balance = amount;
    p.dueDate = computeDueDate(receipt.receivedAt, supplier.defaultDueDays);
    // With nothing paid yet the date decides: goods received today from a supplier with 0 due days
    // are "due_today" at once, and a receipt dated further back than the due days starts as
    // "overdue".
    p.status = statusForBalanceAndDue(p.dueDate, amount, 0, isoDate(today()));
    p.createdBy = userName.trimmed();
    p.createdAt = p.updatedAt = now;
    deps_.db.insert(QStringLiteral("supplier_payables"),
                    withEmptyTexts({{QStringLiteral("id"), p.id},
                                    {QStringLiteral("supplier_id"), p.supplierId},
                                    {QStringLiteral("supplier_name"), p.supplierName},
                                    {QStringLiteral("purchase_order_id"), p.purchaseOrderId},
                                    {QStringLiteral("stock_receipt_id"), p.stockReceiptId},
                                    {QStringLiteral("reference_number"), p.referenceNumber},
                                    {QStringLiteral("original_amount"), p.originalAmount},
                                    {QStringLiteral("paid_amount"), 0.0},
                                    {QStringLiteral("balance"), p.balance},
                                    {QStringLiteral("due_date"), p.dueDate},
                                    {QStringLiteral("status"), p.status},
                                    {QStringLiteral("created_by"), p.createdBy},
                                    {QStringLiteral("created_at"), p.createdAt},
                                    {QStringLiteral("updated_at"), p.updatedAt}}),
                    AppDatabase::Conflict::Abort);

    // Builds on the balance read with the supplier: 200 owed plus a receipt of 150 gives 350,
    // stored both as the entry's balanceAfter and as the supplier's new balance. The two must stay
    // equal for the ledger to end on the supplier's balance.
    const double newBalance = supplier.currentPayableBalance + amount;
    SupplierLedgerEntry e = entryOf(p, kPurchase);
    e.debit = amount;
    e.balanceAfter = newBalance;
    e.notes = QStringLiteral("Payable from stock receipt ") + receipt.receiptNumber;
    e.createdBy = p.createdBy;
    e.createdAt = now;
    appendLedgerEntry(e);
    deps_.db.update(QStringLiteral("suppliers"),
                    {{QStringLiteral("current_payable_balance"), newBalance}, {QStringLiteral("updated_at"), now}},
                    QStringLiteral("id = ?"), {supplier.id});
    return p;
}

// Checks no right, since each caller has already checked its own: viewing for the reads, adding
// payments for addPayment. Payables with balance 0 are not read, so their "paid" status stays as
// it is.
void SupplierLedgerRepository::refreshPayableStatuses() {
    deps_.db.ensureSupplierLedgerSchema();
    const QString day = isoDate(today());
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT id, due_date, balance, paid_amount, status FROM supplier_payables WHERE balance > 0"));
    // Changes are collected first, so a day on which nothing moved opens no write transaction, and
    // updated_at changes only on rows whose status really differs.
    QList<std::pair<QString, QString>> changes;
    for (const QVariantMap& row : rows) {
        const QString next = statusForBalanceAndDue(readText(row.value(QStringLiteral("due_date")), QStringLiteral("")),
                                                    readDouble(row.value(QStringLiteral("balance")), 0),
                                                    readDouble(row.value(QStringLiteral("paid_amount")), 0), day);
        if (next != readText(row.value(QStringLiteral("status")), QStringLiteral("")))
            changes.append({readText(row.value(QStringLiteral("id"))), next});
    }
    if (changes.isEmpty()) return;
    const QString now = nowText();
    deps_.db.transaction([&] {
        for (const auto& [id, status] : changes)
            deps_.db.update(QStringLiteral("supplier_payables"),
                            {{QStringLiteral("status"), status}, {QStringLiteral("updated_at"), now}},
                            QStringLiteral("id = ?"), {id});
    });
}

// A blank search lists all suppliers. Otherwise the same term, bound three times, may stand
// anywhere in the name, code or phone.
QList<SupplierProfile> SupplierLedgerRepository::getSuppliers(const QString& search) {
    requireView();
    const QString term = search.trimmed();
    const auto rows = term.isEmpty()
                          ? deps_.db.rawQuery(QStringLiteral("SELECT * FROM suppliers ORDER BY name ASC"))
                          : deps_.db.rawQuery(QStringLiteral("SELECT * FROM suppliers WHERE name LIKE ? OR "
                                                             "supplier_code LIKE ? OR phone LIKE ? ORDER BY name ASC"),
                                              {QStringLiteral("%") + term + QStringLiteral("%"),
                                               QStringLiteral("%") + term + QStringLiteral("%"),
                                               QStringLiteral("%") + term + QStringLiteral("%")});
    QList<SupplierProfile> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(SupplierProfile::fromMap(row));
    return out;
}

// Leaves the right and the status refresh to the caller, so addPayment can use it under its own
// right and inside its transaction. The order is also the order in which a payment settles
// payables, so changing it for display would change which debts are paid first.
QList<SupplierPayable> SupplierLedgerRepository::readPayables(const QString& supplierId) {
    const QString id = supplierId.trimmed();
    const QString order = QStringLiteral(" ORDER BY due_date ASC, created_at DESC, rowid DESC");
    const auto rows =
        id.isEmpty()
            ? deps_.db.rawQuery(QStringLiteral("SELECT * FROM supplier_payables") + order)
            : deps_.db.rawQuery(QStringLiteral("SELECT * FROM supplier_payables WHERE supplier_id = ?") + order, {id});
    QList<SupplierPayable> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(SupplierPayable::fromMap(row));
    return out;
}

// The refresh must come before the read, or the list would show yesterday's statuses after
// midnight.
QList<SupplierPayable> SupplierLedgerRepository::getPayables(const QString& supplierId) {
    requireView();
    refreshPayableStatuses();
    return readPayables(supplierId);
}

// Oldest first, with rowid deciding between equal times, so the running balanceAfter values read
// in the order they were written.
QList<SupplierLedgerEntry> SupplierLedgerRepository::readLedger(const QString& supplierId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral(
            "SELECT * FROM supplier_ledger_entries WHERE supplier_id = ? ORDER BY created_at ASC, rowid ASC"),
        {supplierId});
    QList<SupplierLedgerEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(SupplierLedgerEntry::fromMap(row));
    return out;
}

QList<SupplierLedgerEntry> SupplierLedgerRepository::getLedger(const QString& supplierId) {
    requireView();
    return readLedger(supplierId);
}

std::optional<SupplierProfile> SupplierLedgerRepository::findSupplier(const QString& id) {
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM suppliers WHERE id = ? LIMIT 1"), {id});
    if (rows.isEmpty()) return std::nullopt;
    return SupplierProfile::fromMap(rows.first());
}

// Builds the totals from the ledger entries, not from the supplier's stored balance or the
// payables. An unknown supplier id throws instead of giving an empty statement.
SupplierStatement SupplierLedgerRepository::statement(const QString& supplierId) {
    requireView();
    const auto supplier = findSupplier(supplierId);
    if (!supplier) throw AppError::state(QStringLiteral("Supplier not found."));
    SupplierStatement s;
    s.supplier = *supplier;
    s.entries = readLedger(supplierId);
    // Summed as whole centavos so that many small amounts add up without floating-point drift:
    // debits of 100.10 and 50.20 make 15030, a credit of 30.05 makes 3005, and the ending balance
    // is 12025, or 120.25.
    qint64 debits = 0, credits = 0;
    for (const SupplierLedgerEntry& e : s.entries) {
        debits += toCentavos(e.debit);
        credits += toCentavos(e.credit);
    }
    s.purchases = fromCentavos(debits);
    s.payments = fromCentavos(credits);
    s.endingBalance = fromCentavos(debits - credits);
    return s;
}

// Needs two rights: the export right here and, through statement(), the view right as well.
QString SupplierLedgerRepository::buildStatementText(const QString& supplierId) {
    purchasing_access::requireRight(deps_.user, purchasing_rights::kExportSupplierStatement,
                                    QStringLiteral("You do not have permission to export supplier statements."));
    const SupplierStatement s = statement(supplierId);
    const auto money = [](double v) { return AppFormatters::currency(v); };
    QStringList lines{QStringLiteral("SUPPLIER STATEMENT OF ACCOUNT"),
                      s.supplier.name,
                      QStringLiteral("Code: ") + s.supplier.supplierCode,
                      QString(),
                      QStringLiteral("Opening Balance: ") + money(s.openingBalance),
                      QStringLiteral("Purchases: ") + money(s.purchases),
                      QStringLiteral("Payments: ") + money(s.payments),
                      QStringLiteral("Adjustments: ") + money(s.adjustments),
                      QStringLiteral("Ending Balance: ") + money(s.endingBalance),
                      QString(),
                      QStringLiteral("LEDGER")};
    // One line per entry in ledger order. balanceAfter is printed as stored with the entry and is
    // not recalculated from the lines above it.
    for (const SupplierLedgerEntry& e : s.entries)
        lines << e.createdAt + QStringLiteral(" | ") + e.entryType + QStringLiteral(" | ") + e.referenceNumber +
                     QStringLiteral(" | DR ") + money(e.debit) + QStringLiteral(" | CR ") + money(e.credit) +
                     QStringLiteral(" | BAL ") + money(e.balanceAfter);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The checks run from cheap to costly, and the first that fails decides the message: right,
// blocked supplier, amount, reference, unknown supplier, then the open balance inside the
// transaction. The name and id written come from the stored supplier, not from the input.
SupplierPayment SupplierLedgerRepository::addPayment(const SupplierPaymentInput& input) {
    purchasing_access::requireRight(deps_.user, purchasing_rights::kAddSupplierPayment,
                                    QStringLiteral("You do not have permission to add supplier payments."));
    deps_.db.ensureSupplierLedgerSchema();
    const auto stored = findSupplier(input.supplier.id);
    // A block stored since the sheet loaded the supplier counts as well.
    if (input.supplier.status == supplier_status::kBlocked || (stored && stored->status == supplier_status::kBlocked))
        throw AppError::state(QStringLiteral("Supplier is blocked."));
    const double amount = input.amount;
    // The finite test is needed because infinity is above 0 and would pass the second test.
    if (!std::isfinite(amount) || !(amount > 0)) throw AppError::state(QStringLiteral("Payment amount is required."));
    const QString reference = input.paymentReference.trimmed();
    if (input.requiresReference && reference.isEmpty())
        throw AppError::state(QStringLiteral("Reference number is required for ") + input.paymentMethod +
                              QStringLiteral("."));
    if (!stored) throw AppError::state(QStringLiteral("Supplier not found."));
    const SupplierProfile supplier = *stored;

    // Runs before the payment's transaction, as it opens one of its own when a status has moved.
    refreshPayableStatuses();
    const QString now = nowText();
    const QString notes = input.notes.trimmed();
    const QString userName = purchasing_access::actingName(deps_.user, input.userName);

    // The two refusals in here come before the first insert, so a payment refused for its amount
    // has written no payment, payable or ledger row.
    SupplierPayment payment = deps_.db.transaction([&] {
        // The open payables are read on the payment's own transaction, so
        // the allocation works on the balances it changes.
        QList<SupplierPayable> open;
        for (const SupplierPayable& p : readPayables(supplier.id))
            if (p.balance > 0) open.append(p);
        if (open.isEmpty()) throw AppError::state(QStringLiteral("Supplier has no outstanding payable."));
        double openBalance = 0;
        for (const SupplierPayable& p : open) openBalance += p.balance;
        // The tolerance absorbs rounding in the sum: with 150 open, 150.00005 is accepted and
        // 150.01 is refused.
        if (amount > openBalance + kTolerance)
            throw AppError::state(QStringLiteral("Payment exceeds supplier balance."));

        SupplierPayment row;
        row.id = newId();
        row.supplierId = supplier.id;
        row.supplierName = supplier.name;
        row.amount = amount;
        row.paymentMethod = input.paymentMethod;
        row.paymentReference = reference;
        row.paymentDate = input.paymentDate.trimmed();
        row.notes = notes;
        row.createdBy = userName;
        row.createdAt = now;
        deps_.db.insert(QStringLiteral("supplier_payments"), row.toMap(), AppDatabase::Conflict::Abort);

        // remaining is the part of the payment not yet placed, running what the supplier is still
        // owed. With open balances of 100 and 50, a payment of 120 clears the first (remaining 20,
        // running 50) and puts 20 on the second, which stays "partial" with 30 left; running ends
        // at 30.
        double remaining = amount;
        double running = openBalance;
        for (const SupplierPayable& p : open) {
            if (!(remaining > 0)) break;
            const double applied = std::min(remaining, p.balance);
            remaining -= applied;
            running -= applied;
            const double left = p.balance - applied;
            // A rest below the tolerance is stored as exactly 0, so the "balance > 0" filters no
            // longer pick up this payable.
            const bool paid = left < kTolerance;
            deps_.db.update(
                QStringLiteral("supplier_payables"),
                {{QStringLiteral("balance"), paid ? 0.0 : left},
                 {QStringLiteral("paid_amount"), p.paidAmount + applied},
                 {QStringLiteral("status"), paid ? supplier_payable_status::kPaid : supplier_payable_status::kPartial},
                 {QStringLiteral("updated_at"), now}},
                QStringLiteral("id = ?"), {p.id});
            SupplierLedgerEntry e = entryOf(p, kPayment);
            e.credit = applied;
            // Subtracting doubles can end a hair below 0 when everything is settled; the floor
            // keeps a negative balance out of the ledger.
            e.balanceAfter = std::max(0.0, running);
            e.paymentMethod = input.paymentMethod;
            e.paymentReference = reference;
            e.notes = notes.isEmpty() ? QStringLiteral("Supplier payment") : notes;
            e.createdBy = userName;
            // Taken anew for each entry, while the other rows share now; readLedger falls back to
            // rowid when two entries get the same time.
            e.createdAt = nowText();
            appendLedgerEntry(e);
        }
        // Replaces the stored balance with the sum of the open payables less this payment, so an
        // earlier difference between the two is corrected here.
        deps_.db.update(
            QStringLiteral("suppliers"),
            {{QStringLiteral("current_payable_balance"), std::max(0.0, running)}, {QStringLiteral("updated_at"), now}},
            QStringLiteral("id = ?"), {supplier.id});
        return row;
    });

    // Recorded after the transaction has returned, so a payment that threw leaves no audit record.
    AuditRecordOptions options = purchasing_access::actingUser(deps_.user, input.userName);
    options.referenceNumber = supplier.supplierCode;
    options.afterValue = QVariantMap{{QStringLiteral("supplier"), supplier.name},
                                     {QStringLiteral("amount"), amount},
                                     {QStringLiteral("payment_method"), input.paymentMethod},
                                     {QStringLiteral("payment_reference"), reference}};
    deps_.audit.record(QStringLiteral("SUPPLIER_PAYMENT_ADDED"), QStringLiteral("supplier_ledger"), options);
    return payment;
}

// The refresh has to come first, because the overdue and due-today sums select by the stored
// status.
SupplierLedgerSummary SupplierLedgerRepository::summary() {
    requireView();
    refreshPayableStatuses();
    SupplierLedgerSummary s;
    const auto count = deps_.db.rawQuery(QStringLiteral("SELECT COUNT(*) AS total FROM suppliers"));
    s.suppliers = count.isEmpty() ? 0 : readInt(count.first().value(QStringLiteral("total")), 0);
    const QDate day = today();
    // payment_date is compared as text with the first day of this month, which works for dates
    // written as YYYY-MM-DD. COALESCE turns the NULL that SUM gives over no rows into 0.
    s.paidThisMonth = totalOf(deps_.db,
                              QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS total FROM supplier_payments "
                                             "WHERE payment_date >= ?"),
                              {isoDate(QDate(day.year(), day.month(), 1))});
    s.totalPayables = totalOf(
        deps_.db, QStringLiteral("SELECT COALESCE(SUM(balance), 0) AS total FROM supplier_payables WHERE balance > 0"));
    // Matches the status only, so a late payable that is partly paid is "partial" and counts in
    // totalPayables but not here.
    s.overdue = totalOf(
        deps_.db, QStringLiteral("SELECT COALESCE(SUM(balance), 0) AS total FROM supplier_payables WHERE status = ?"),
        {supplier_payable_status::kOverdue});
    s.dueToday = totalOf(
        deps_.db, QStringLiteral("SELECT COALESCE(SUM(balance), 0) AS total FROM supplier_payables WHERE status = ?"),
        {supplier_payable_status::kDueToday});
    return s;
}

}  // namespace qpos
