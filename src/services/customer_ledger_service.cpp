/*
 * Keeps what customers owe on credit as debit, credit and adjustment entries, and recomputes the
 * balance from them whenever a posting is decided. createCreditSaleEntry adds the debit of a sale
 * inside a transaction the caller already holds, while recordCollection opens its own, adds a
 * credit and spreads the money over the sales still owed. Both then copy the new balance, the
 * remaining credit and the status to the customer row and record an audit entry. An exception
 * thrown inside the transaction takes the writes made before it back as well.
 */
#include "services/customer_ledger_service.h"

#include <QUuid>
#include <algorithm>

#include "local_db/app_database.h"
#include "models/payment_method_config.h"
#include "repositories/audit_recorder.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/number_text.h"

namespace qpos {

namespace {

// Slack for comparing sums of doubles, so that rounding noise does not refuse an exact amount.
// With a limit of 1000, a balance of 1000.00005 still passes and 1000.01 does not.
constexpr double kTolerance = 0.0001;

// Two decimals, rounded as money is rounded everywhere (ties away from zero on
// the shortest decimal form), never "-0.00".
QString twoDecimals(double amount) { return fixedText(amount, 2); }

}  // namespace

CustomerLedgerService::CustomerLedgerService(Dependencies deps) : deps_(std::move(deps)) {}

// An injected generator wins over the random UUID, which is written without the braces Qt would
// otherwise add.
QString CustomerLedgerService::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString CustomerLedgerService::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

bool CustomerLedgerService::isCreditPayment(const QString& paymentMethod, const QString& paymentType) {
    return PaymentMethodConfig::isCreditPayment(paymentMethod, paymentType);
}

// Works out the status to store after a posting, in lower case. Apart from the two statuses kept
// as they are, the old status does not matter: an over_limit customer becomes active again once
// the balance is back within the limit. A limit of zero or less means no limit, so it never leads
// to over_limit.
QString CustomerLedgerService::nextCreditStatus(const QString& status, double balance, double creditLimit) {
    // A collection never lifts a block, nor reactivates an inactive customer.
    const QString stored = status.toLower();
    if (stored == QStringLiteral("blocked") || stored == QStringLiteral("inactive")) return stored;
    if (creditLimit > 0 && balance - creditLimit > kTolerance) return QStringLiteral("over_limit");
    return QStringLiteral("active");
}

// Adjustments are added with their own sign, so a negative one lowers the debt: debits of 500,
// credits of 200 and an adjustment of -50 give 250. Entry types are compared in lower case, and an
// entry of another type counts for nothing. COALESCE turns the NULL sum of a customer without
// entries into 0.
double CustomerLedgerService::currentBalance(const QString& customerId) {
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN lower(entry_type) = 'debit' THEN amount ELSE 0 END), 0) "
                       "- COALESCE(SUM(CASE WHEN lower(entry_type) = 'credit' THEN amount ELSE 0 END), 0) "
                       "+ COALESCE(SUM(CASE WHEN lower(entry_type) = 'adjustment' THEN amount ELSE 0 END), 0) "
                       "AS balance FROM customer_ledger_entries WHERE customer_id = ?"),
        {customerId});
    return rows.isEmpty() ? 0.0 : readDouble(rows.first().value(QStringLiteral("balance")), 0);
}

void CustomerLedgerService::createCreditSaleEntry(const CreditSale& sale) {
    // Sales paid in another way leave here without an error, even outside a transaction, so a
    // caller need not test the payment method first.
    if (!isCreditPayment(sale.paymentMethod, sale.paymentType)) return;
    // Without the surrounding transaction, a refusal below could not take the sale itself back.
    if (!deps_.db.inTransaction())
        throw AppError::state(QStringLiteral("A credit sale entry must be written inside the sale's transaction."));
    const QString customerId = sale.customerId.trimmed();
    if (customerId.isEmpty())
        throw CustomerCreditException(QStringLiteral("Customer is required for Utang / Credit sale."));
    if (sale.dueDate.trimmed().isEmpty())
        throw CustomerCreditException(QStringLiteral("Due date is required for Utang / Credit sale."));

    // A savepoint inside the sale's transaction: every read that decides the
    // posting happens on the same transaction as the writes.
    deps_.db.transaction([&] {
        const auto existing = deps_.db.rawQuery(
            QStringLiteral("SELECT id FROM customer_ledger_entries WHERE sale_id = ? AND lower(entry_type) = 'debit' "
                           "LIMIT 1"),
            {sale.saleId});
        // Leaves only the lambda. The sale is already posted, so the customer row and the audit
        // trail must not be touched a second time.
        if (!existing.isEmpty()) return;

        const auto rows =
            deps_.db.query(QStringLiteral("customers"), {}, QStringLiteral("id = ?"), {customerId}, {}, 1);
        if (rows.isEmpty())
            throw CustomerCreditException(QStringLiteral("Customer record was not found for this credit sale."));
        const QVariantMap& customer = rows.first();
        // The fallback of 1 treats a customer without a stored setting as enabled for credit.
        if (readInt(customer.value(QStringLiteral("credit_enabled")), 1) != 1)
            throw CustomerCreditException(
                QStringLiteral("Customer credit is disabled. Enable credit before using Utang."));
        const QString status =
            readText(customer.value(QStringLiteral("credit_status")), QStringLiteral("active")).toLower();
        // Anything but active is refused, which includes over_limit: such a customer has to pay
        // down before buying on credit again.
        if (status != QStringLiteral("active")) {
            if (status == QStringLiteral("blocked"))
                throw CustomerCreditException(
                    QStringLiteral("Customer credit is blocked. Payment cannot be saved as Utang."));
            throw CustomerCreditException(
                QStringLiteral("Customer credit status must be Active before using Utang / Credit."));
        }
        const double limit = readDouble(customer.value(QStringLiteral("credit_limit")), 0);
        const double balance = currentBalance(customerId);
        const double newBalance = balance + sale.grandTotal;
        // Only a positive limit is enforced, and reaching it exactly is allowed. With a limit of
        // 1000 and a balance of 800, a sale of 200 passes, while one of 250 gives 1050 and is
        // refused. The message shows the 800 owed before this sale.
        if (limit > 0 && newBalance - limit > kTolerance)
            throw CustomerCreditException(
                QStringLiteral(
                    "Cannot continue because customer's credit limit will be exceeded. Current balance: PHP ") +
                twoDecimals(balance) + QStringLiteral("."));
        // A customer without a limit also gets 0 here, so a stored 0 does not by itself mean that
        // the credit is used up.
        const double available = limit > 0 ? std::max(0.0, limit - newBalance) : 0.0;

        CustomerLedgerEntry entry;
        entry.id = newId();
        entry.customerId = customerId;
        entry.saleId = sale.saleId;
        entry.invoiceNumber = sale.invoiceNumber;
        entry.entryType = QStringLiteral("debit");
        entry.amount = sale.grandTotal;
        entry.balanceAfter = newBalance;
        entry.dueDate = sale.dueDate;
        // The entry takes the display name of the payment method; the code served only for the
        // credit test at the top.
        entry.paymentMethod = sale.paymentMethodName;
        entry.referenceNumber = sale.referenceNumber;
        entry.notes = sale.notes;
        entry.createdBy = sale.cashierId;
        // The sale's own time, not the current one, so the debit is dated like the sale it belongs
        // to.
        entry.createdAt = sale.createdAt;
        // At most one debit per sale (a unique index): a concurrent second
        // posting is dropped by the conflict clause, which, unlike OR IGNORE,
        // still fails on any other constraint.
        const QVariantMap v = entry.toMap();
        deps_.db.execute(
            QStringLiteral("INSERT INTO customer_ledger_entries (id, customer_id, sale_id, invoice_number, entry_type, "
                           "amount, balance_after, due_date, payment_method, reference_number, notes, created_by, "
                           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
            {v.value(QStringLiteral("id")), v.value(QStringLiteral("customer_id")), v.value(QStringLiteral("sale_id")),
             v.value(QStringLiteral("invoice_number")), v.value(QStringLiteral("entry_type")),
             v.value(QStringLiteral("amount")), v.value(QStringLiteral("balance_after")),
             v.value(QStringLiteral("due_date")), v.value(QStringLiteral("payment_method")),
             v.value(QStringLiteral("reference_number")), v.value(QStringLiteral("notes")),
             v.value(QStringLiteral("created_by")), v.value(QStringLiteral("created_at"))});
        // These columns are a copy for readers of the customer row; the next posting sums the
        // entries again. The status comes out as active here, because the checks above let through
        // neither another status nor a balance beyond the limit.
        deps_.db.update(QStringLiteral("customers"),
                        {{QStringLiteral("current_balance"), newBalance},
                         {QStringLiteral("available_credit"), available},
                         {QStringLiteral("credit_status"), nextCreditStatus(status, newBalance, limit)}},
                        QStringLiteral("id = ?"), {customerId});

        AuditRecordOptions options;
        options.userId = sale.cashierId;
        options.userName = sale.cashierName;
        options.branchId = sale.branchId;
        options.terminalId = sale.terminalId;
        options.deviceId = sale.deviceId;
        options.referenceNumber = sale.invoiceNumber;
        options.afterValue = entry.toMap();
        options.reason = QStringLiteral("Credit sale added to customer ledger");
        deps_.audit.record(QStringLiteral("UTANG_SALE_CREATED"), QStringLiteral("customer_ledger"), options);
    });
}

CustomerLedgerEntry CustomerLedgerService::recordCollection(const QString& userId, const QString& customerId,
                                                            const QString& notes, const QString& paymentMethod,
                                                            const QString& referenceNumber, double amount,
                                                            const QString& userName) {
    deps_.db.ensureCustomerLedgerSchema();
    if (customerId.trimmed().isEmpty()) throw CustomerCreditException(QStringLiteral("Customer is required."));
    // Written as a negation so that NaN is refused too; a test for amount <= 0 would let it pass.
    if (!(amount > 0)) throw CustomerCreditException(QStringLiteral("Payment amount must be greater than zero."));
    // Read once, so the entry and the sales it settles carry the same time.
    const QString now = nowText();

    return deps_.db.transaction([&] {
        const auto rows =
            deps_.db.query(QStringLiteral("customers"), {}, QStringLiteral("id = ?"), {customerId}, {}, 1);
        if (rows.isEmpty()) throw CustomerCreditException(QStringLiteral("Customer record was not found."));
        const QVariantMap& customer = rows.first();
        const double limit = readDouble(customer.value(QStringLiteral("credit_limit")), 0);
        const QString status =
            readText(customer.value(QStringLiteral("credit_status")), QStringLiteral("active")).toLower();
        const double balance = currentBalance(customerId);
        // The ledger balance caps the payment, not the sum of the open sales. A customer who owes
        // nothing therefore cannot pay in advance.
        if (amount - balance > kTolerance)
            throw CustomerCreditException(QStringLiteral("Payment is greater than the customer balance."));
        // The check above lets the amount exceed the balance by the tolerance, so the result is
        // held at zero instead of going slightly negative.
        const double newBalance = std::max(0.0, balance - amount);
        const double available = limit > 0 ? std::max(0.0, limit - newBalance) : 0.0;

        // Only sales still owed take the payment: a voided or refunded sale owes nothing.
        const auto sales = deps_.db.rawQuery(
            QStringLiteral("SELECT id, amount_due, grand_total FROM transactions WHERE customer_id = ? AND "
                           "lower(trim(COALESCE(status, ''))) NOT IN ('voided', 'refunded') AND "
                           "(amount_due > 0 OR (amount_due IS NULL AND (lower(trim(payment_type)) = 'credit' "
                           "OR lower(trim(payment_method)) = 'utang_credit'))) ORDER BY created_at ASC, rowid ASC"),
            {customerId});
        // The payment is used up sale by sale in the order of the query. With 150 paid against
        // dues of 100 and 80, the first sale falls to 0 and is paid, and the second takes the
        // other 50 and stays open with 30. If money is left after the last sale, for instance
        // because an adjustment raised the balance, it belongs to no sale but still lowers the
        // ledger balance.
        double remaining = amount;
        for (const QVariantMap& sale : sales) {
            if (remaining <= 0) break;
            const QString saleId = readText(sale.value(QStringLiteral("id")));
            // A credit sale whose amount due was never stored still owes its whole total. A stored
            // 0 is a real value and does not fall back to the total.
            const double due = readNullableDouble(sale.value(QStringLiteral("amount_due")))
                                   .value_or(readDouble(sale.value(QStringLiteral("grand_total")), 0));
            // A row without a usable id or with nothing due is passed over and uses up none of the
            // payment.
            if (saleId.isEmpty() || due <= 0) continue;
            const double applied = std::min(remaining, due);
            const double newDue = std::max(0.0, due - applied);
            // A rest of up to 0.01 counts as settled for the two status columns, while amount_due
            // keeps the exact rest.
            const bool open = newDue > 0.01;
            deps_.db.update(
                QStringLiteral("transactions"),
                {{QStringLiteral("amount_due"), newDue},
                 {QStringLiteral("balance_status"), open ? QStringLiteral("open") : QStringLiteral("paid")},
                 {QStringLiteral("payment_status"), open ? QStringLiteral("partial") : QStringLiteral("paid")},
                 {QStringLiteral("updated_at"), now}},
                QStringLiteral("id = ?"), {saleId});
            remaining -= applied;
        }

        // The entry names no sale, since one collection can settle several. Its amount is the full
        // payment and is stored as a positive number; the type credit is what makes currentBalance
        // subtract it.
        CustomerLedgerEntry entry;
        entry.id = newId();
        entry.customerId = customerId;
        entry.entryType = QStringLiteral("credit");
        entry.amount = amount;
        entry.balanceAfter = newBalance;
        entry.paymentMethod = paymentMethod;
        entry.referenceNumber = referenceNumber;
        entry.notes = notes;
        entry.createdBy = userId;
        entry.createdAt = now;
        // Unlike the debit of a sale, a conflict here is not passed over: it fails the insert, and
        // the sales settled above are rolled back with it.
        deps_.db.insert(QStringLiteral("customer_ledger_entries"), entry.toMap(), AppDatabase::Conflict::Abort);
        // The status goes through nextCreditStatus with the lowered balance, which is how a
        // collection can end over_limit.
        deps_.db.update(QStringLiteral("customers"),
                        {{QStringLiteral("current_balance"), newBalance},
                         {QStringLiteral("available_credit"), available},
                         {QStringLiteral("credit_status"), nextCreditStatus(status, newBalance, limit)}},
                        QStringLiteral("id = ?"), {customerId});

        AuditRecordOptions options;
        options.userId = userId;
        options.userName = userName;
        options.afterValue = entry.toMap();
        options.reason = notes;
        // Still inside the transaction, so an exception from the recorder undoes the collection
        // too.
        deps_.audit.record(QStringLiteral("CUSTOMER_PAYMENT_CREATED"), QStringLiteral("customer_ledger"), options);
        return entry;
    });
}

}  // namespace qpos
