/*
 * Lists, pays and voids open bills, which are rows of the transactions table whose status is still
 * unpaid. Paying and voiding follow one pattern: check the right and input, do all bill, stock,
 * payment and audit writes in one transaction, then run the follow-ups once it has committed. A
 * throw inside the transaction undoes everything, while a standard exception from a follow-up is
 * only logged because the bill is already settled. The inventory_deducted_at column links the two
 * paths: paying deducts stock only when it is empty, and voiding restores stock only when it is
 * filled.
 */
#include "repositories/open_bill_repository.h"

#include <QUuid>

#include "local_db/app_database.h"
#include "models/payment_method_config.h"
#include "models/transaction_item.h"
#include "repositories/audit_recorder.h"
#include "repositories/permission_checker.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/sale_stock_restoration.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// Tolerates null, stray spaces and mixed case in the stored status. The listing, the recovery and
// the claim before payment share it, so a bill that is listed also meets the status condition for
// being paid.
const QString kUnpaidWhere = QStringLiteral("lower(trim(COALESCE(status, ''))) = 'unpaid'");

// Either sign is enough: the flag set to 1, or a reading id on the row.
bool lockedByZReading(const QVariantMap& row) {
    return decimalOr(row.value(QStringLiteral("is_locked")), 0) == 1 ||
           !cleanText(row.value(QStringLiteral("z_reading_id"))).isEmpty();
}

QString lowerText(const QVariantMap& row, const char* key) {
    return cleanText(row.value(QString::fromLatin1(key))).toLower();
}

}  // namespace

OpenBillRepository::OpenBillRepository(Dependencies deps) : deps_(std::move(deps)) {}

// Uses the injected generator when there is one, else a random UUID without braces.
QString OpenBillRepository::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString OpenBillRepository::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

// The check applies only when a user object was given; without one the call goes through.
void OpenBillRepository::requireRight(const char* key, const QString& message) const {
    if (deps_.user && !deps_.user->can(QString::fromLatin1(key))) throw AppError::state(message);
}

// Names the signed-in user as the actor and falls back to the bill's own cashier when nobody is
// signed in. The id and name switch on the same test, so they always describe the same person, and
// deps_.user is not touched when it is null.
AuditRecordOptions OpenBillRepository::auditOf(const PosTransaction& bill) const {
    const QString actorId = deps_.user ? deps_.user->currentUserId() : QString();
    AuditRecordOptions audit;
    audit.userId = actorId.isEmpty() ? bill.cashierId : actorId;
    audit.userName = actorId.isEmpty() ? bill.cashierName : deps_.user->currentUserName();
    audit.branchId = bill.branchId.value_or(QString());
    audit.terminalId = bill.terminalId.value_or(QString());
    audit.deviceId = bill.deviceId.value_or(QString());
    audit.referenceNumber = bill.invoiceNumber;
    return audit;
}

// Must run after the transaction, since the alert check should see committed stock and must not be
// able to undo the sale.
void OpenBillRepository::afterCommit(const QSet<QString>& productIds, const QString& source) {
    if (!deps_.stockAlertCheck || productIds.isEmpty()) return;
    QStringList ids(productIds.cbegin(), productIds.cend());
    // A QSet has no fixed order, so sorting gives the check the same list for the same products.
    ids.sort();
    try {
        deps_.stockAlertCheck(ids, source);
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << QStringLiteral("Inventory alert check failed (") + source +
                                            QStringLiteral("): ") + errorText(e);
    }
}

// Releases unpaid bills left in "processing", which markTransactionPaid would otherwise refuse.
// "recovered" passes its checks, so the bill can be paid again. Bills with a paid_from_bill_at
// time are left alone. Returns the number of bills released.
int OpenBillRepository::recoverInterruptedOpenBills() {
    deps_.db.ensureOpenBillSchema();
    return deps_.db.execute(
        QStringLiteral("UPDATE transactions SET bill_status = 'recovered', bill_locked_by = '', bill_locked_at = '', "
                       "updated_at = ? WHERE ") +
            kUnpaidWhere +
            QStringLiteral(" AND lower(trim(COALESCE(bill_status, ''))) = 'processing' "
                           "AND trim(COALESCE(paid_from_bill_at, '')) = ''"),
        {nowText()});
}

// Listing also writes: the recovery runs first, so the rows read below no longer show a bill stuck
// in processing.
QList<PosTransaction> OpenBillRepository::getOpenBills() {
    recoverInterruptedOpenBills();
    QList<PosTransaction> bills;
    // Oldest bills come first, and rowid settles bills created at the same time.
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE ") + kUnpaidWhere +
                                        QStringLiteral(" ORDER BY created_at ASC, rowid ASC"));
    for (const QVariantMap& row : rows) bills << PosTransaction::fromMap(row, deps_.clock);
    return bills;
}

// Turns an unpaid bill into a completed sale. Within one transaction it claims the bill, deducts
// stock if that has not happened yet, updates the sale, writes the payment, posts any credit and
// records the audit entry. The order matters: the claim comes before any stock is touched, and
// credit is posted from the sale as already updated.
void OpenBillRepository::markTransactionPaid(const BillPayment& pay) {
    requireRight(kPayRight, QStringLiteral("You do not have permission to close open bills."));
    AppDatabase& db = deps_.db;
    db.ensureOpenBillSchema();
    // Credit needs someone to owe the money and a date to pay it, so both are checked before the
    // transaction opens and a refusal writes nothing.
    const bool credit = PaymentMethodConfig::isCreditPayment(pay.paymentMethodId, pay.paymentType, pay.paymentMethod);
    if (credit) {
        if (pay.customerId.trimmed().isEmpty())
            throw AppError::state(QStringLiteral("Select a customer before using Utang / Credit."));
        if (pay.dueDate.trimmed().isEmpty())
            throw AppError::state(QStringLiteral("Due date is required for Utang / Credit sale."));
    }
    // Taken once so that the claim, stock movements, payment and paid time all carry the same
    // moment.
    const QString now = nowText();
    const QString methodName = pay.paymentMethodName.trimmed().isEmpty() ? pay.paymentMethod : pay.paymentMethodName;
    QSet<QString> touched;
    // Carries the refusal out of the transaction. Throwing inside it would roll back the audit
    // entry that records the blocked attempt.
    bool duplicate = false;

    db.transaction([&] {
        const auto rows = db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {pay.saleId});
        if (rows.isEmpty()) throw AppError::state(QStringLiteral("Open bill was not found."));
        const QVariantMap& row = rows.first();
        const PosTransaction bill = PosTransaction::fromMap(row, deps_.clock);
        const AuditRecordOptions audit = auditOf(bill);
        // Checked ahead of the status, so a bill covered by a Z reading is refused without an
        // audit entry even if it is already paid.
        if (lockedByZReading(row)) throw AppError::state(QString::fromLatin1(kLocked));
        const QString status = lowerText(row, "status");
        if (status != QLatin1String("unpaid")) {
            AuditRecordOptions blocked = audit;
            // The whole row as read is kept as evidence of the state the bill was in when the
            // second payment was tried.
            blocked.beforeValue = row;
            blocked.reason = QStringLiteral("Attempted to pay a bill that is already ") + status + QLatin1Char('.');
            deps_.audit.record(QStringLiteral("OPEN_BILL_DUPLICATE_PAYMENT_BLOCKED"), QStringLiteral("open_bills"),
                               blocked);
            duplicate = true;
            return;  // commits the audit entry alone
        }
        if (lowerText(row, "bill_status") == QLatin1String("processing"))
            throw AppError::state(QStringLiteral("This open bill is already being processed."));
        // Repeats the conditions within the UPDATE itself, so testing and claiming the bill are
        // one statement. The row count then tells whether the claim succeeded: 0 means the bill no
        // longer met the conditions, or was already marked as paid from a bill.
        const int locked = db.execute(
            QStringLiteral(
                "UPDATE transactions SET bill_status = 'processing', bill_locked_by = ?, bill_locked_at = ?, "
                "updated_at = ? WHERE id = ? AND ") +
                kUnpaidWhere +
                QStringLiteral(" AND lower(trim(COALESCE(bill_status, ''))) <> 'processing' "
                               "AND trim(COALESCE(paid_from_bill_at, '')) = ''"),
            {audit.userId, now, now, pay.saleId});
        if (locked == 0) {
            // The row is read again only to choose the message. A settled bill is tested before a
            // processing one, because the user can wait for the second but not for the first.
            const auto again = db.rawQuery(
                QStringLiteral("SELECT status, bill_status, paid_from_bill_at FROM transactions WHERE id = ?"),
                {pay.saleId});
            if (!again.isEmpty() && (lowerText(again.first(), "status") != QLatin1String("unpaid") ||
                                     !cleanText(again.first().value(QStringLiteral("paid_from_bill_at"))).isEmpty()))
                throw AppError::state(QString::fromLatin1(kNotOpen));
            if (!again.isEmpty() && lowerText(again.first(), "bill_status") == QLatin1String("processing"))
                throw AppError::state(
                    QStringLiteral("This open bill is already being processed. Please wait or refresh open bills."));
            throw AppError::state(
                QStringLiteral("Payment cannot be completed because this bill could not be locked for processing."));
        }

        // A filled time means the stock left earlier, so the whole block is skipped and the old
        // time is written back below. Deducting again would take the goods twice.
        QString deductedAt = cleanText(row.value(QStringLiteral("inventory_deducted_at")));
        if (deductedAt.isEmpty()) {
            const auto lines =
                db.rawQuery(QStringLiteral("SELECT * FROM transaction_items WHERE transaction_id = ? ORDER BY rowid"),
                            {pay.saleId});
            if (lines.isEmpty()) throw AppError::state(QStringLiteral("Open bill has no items to pay."));
            // Read once before the loop so that all lines of the bill are deducted under the same
            // switches.
            const SaleModuleSwitches modules = deps_.deduction.readModuleSwitches();
            for (const QVariantMap& lineRow : lines) {
                const TransactionItem item = TransactionItem::fromMap(lineRow);
                // The negated form also refuses NaN. A bad line late in the list undoes the
                // deductions of the lines before it, since the throw rolls the transaction back.
                if (!(item.quantity > 0))
                    throw AppError::state(QStringLiteral("Open bill has an invalid item quantity."));
                // The line keeps its own copy of the product name, so the message can still name a
                // product whose row is gone.
                if (db.rawQuery(QStringLiteral("SELECT id FROM products WHERE id = ?"), {item.productId}).isEmpty())
                    throw AppError::state(item.productName + QStringLiteral(" no longer exists."));
                // The sale and line ids go along with each deduction to tie it to its bill, and
                // deductLine returns the ids to be checked for stock alerts afterwards.
                SaleLineDeduction line;
                line.movementTime = now;
                line.reference = bill.invoiceNumber;
                line.saleId = bill.id;
                line.lineId = item.id;
                line.productId = item.productId;
                line.productName = item.productName;
                line.variantName = item.variantName.value_or(QString());
                line.quantity = item.quantity;
                line.modules = modules;
                touched.unite(deps_.deduction.deductLine(line));
            }
            deductedAt = now;
        }

        // What the shop keeps: 500 received with 120 change is 380. A credit sale does not use
        // this figure.
        const double amount = pay.receivedAmount - pay.changeAmount;
        // Completing the sale also clears the claim, so no lock outlives the payment. Setting
        // paid_from_bill_at keeps both the claim and the recovery from matching this bill again.
        QVariantMap saleChanges{{QStringLiteral("status"), QStringLiteral("completed")},
                                {QStringLiteral("bill_status"), QStringLiteral("paid")},
                                {QStringLiteral("bill_locked_by"), QString()},
                                {QStringLiteral("bill_locked_at"), QString()},
                                {QStringLiteral("paid_from_bill_at"), now},
                                {QStringLiteral("inventory_deducted_at"), deductedAt},
                                {QStringLiteral("payment_method"), pay.paymentMethod},
                                {QStringLiteral("payment_method_id"), pay.paymentMethodId},
                                {QStringLiteral("payment_method_name"), methodName},
                                {QStringLiteral("payment_type"), pay.paymentType},
                                {QStringLiteral("payment_reference"), pay.reference.trimmed()},
                                {QStringLiteral("cash_received"), credit ? 0.0 : pay.receivedAmount},
                                {QStringLiteral("change_amount"), credit ? 0.0 : pay.changeAmount},
                                {QStringLiteral("sync_status"), QStringLiteral("pending")},
                                {QStringLiteral("updated_at"), now}};
        // The customer chosen at payment becomes the one who owes, but a name already written on
        // the bill is kept; the new one only fills a blank.
        if (credit) {
            saleChanges.insert(QStringLiteral("customer_id"), pay.customerId.trimmed());
            if (!pay.customerName.trimmed().isEmpty() && bill.customerName.value_or(QString()).trimmed().isEmpty())
                saleChanges.insert(QStringLiteral("customer_name"), pay.customerName.trimmed());
            saleChanges.insert(QStringLiteral("due_date"), pay.dueDate.trimmed());
            saleChanges.insert(QStringLiteral("balance_status"), QStringLiteral("open"));
            saleChanges.insert(QStringLiteral("payment_status"), QStringLiteral("credit"));
            // The full total is owed, as no money changes hands: a bill of 380 on credit has
            // amount_due 380 and cash_received 0.
            saleChanges.insert(QStringLiteral("amount_due"), bill.grandTotal);
        } else {
            saleChanges.insert(QStringLiteral("balance_status"), QStringLiteral("paid"));
            saleChanges.insert(QStringLiteral("payment_status"), QStringLiteral("paid"));
        }
        db.update(QStringLiteral("transactions"), withEmptyTexts(saleChanges), QStringLiteral("id = ?"), {pay.saleId});

        // For credit the amount is the bill's total while received and change stay 0, so the
        // payment row still covers the sale without claiming cash.
        Payment payment;
        payment.transactionId = pay.saleId;
        payment.method = pay.paymentMethod;
        payment.amount = credit ? bill.grandTotal : amount;
        payment.receivedAmount = credit ? 0.0 : pay.receivedAmount;
        payment.changeAmount = credit ? 0.0 : pay.changeAmount;
        payment.notes = QStringLiteral("Paid from open bill");
        payment.createdAt = now;
        payment.paidAt = now;
        payment.paymentMethodId = pay.paymentMethodId;
        payment.paymentMethodName = methodName;
        payment.paymentType = pay.paymentType;
        payment.referenceNumber = pay.reference.trimmed();
        payment.cashierId = audit.userId;
        // Holds the columns for updating an existing payment. The row's id and transaction_id are
        // left out so they stay as they are. Dereferencing notes relies on it being set just
        // above.
        const QVariantMap fields{{QStringLiteral("method"), payment.method},
                                 {QStringLiteral("payment_method_id"), payment.paymentMethodId},
                                 {QStringLiteral("payment_method_name"), payment.paymentMethodName},
                                 {QStringLiteral("payment_type"), payment.paymentType},
                                 {QStringLiteral("reference_number"), payment.referenceNumber},
                                 {QStringLiteral("amount"), payment.amount},
                                 {QStringLiteral("received_amount"), payment.receivedAmount},
                                 {QStringLiteral("change_amount"), payment.changeAmount},
                                 {QStringLiteral("notes"), *payment.notes},
                                 {QStringLiteral("cashier_id"), payment.cashierId},
                                 {QStringLiteral("created_at"), now},
                                 {QStringLiteral("paid_at"), now}};
        // A bill may already have a payment row; it is overwritten rather than joined by a second
        // one, which would count the sale twice. The update matches by transaction_id, so it
        // reaches all payment rows of this bill.
        if (db.rawQuery(QStringLiteral("SELECT id FROM payments WHERE transaction_id = ? LIMIT 1"), {pay.saleId})
                .isEmpty()) {
            payment.id = newId();
            db.insert(QStringLiteral("payments"), withEmptyTexts(payment.toMap()), AppDatabase::Conflict::Abort);
        } else {
            db.update(QStringLiteral("payments"), withEmptyTexts(fields), QStringLiteral("transaction_id = ?"),
                      {pay.saleId});
        }

        if (credit) {
            // Throwing this late is harmless to the data: the claim, stock, sale and payment
            // written so far are rolled back together.
            if (!deps_.postCreditSale)
                throw AppError::state(
                    QStringLiteral("Utang / Credit is not available for open bills on this terminal."));
            // The bill object from the start still holds the unpaid values, so the row is read
            // again to hand over the customer, due date and amount due just written.
            const auto paid = db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {pay.saleId});
            deps_.postCreditSale(PosTransaction::fromMap(paid.first(), deps_.clock), payment);
        }

        // Adds the bill's own products even when the deduction was skipped, in which case the set
        // would be empty and no stock alert check would run.
        const auto ids =
            db.rawQuery(QStringLiteral("SELECT DISTINCT product_id FROM transaction_items WHERE transaction_id = ? "
                                       "AND trim(COALESCE(product_id, '')) <> ''"),
                        {pay.saleId});
        for (const QVariantMap& r : ids) touched.insert(cleanText(r.value(QStringLiteral("product_id"))));

        AuditRecordOptions paid = audit;
        paid.afterValue = QVariantMap{{QStringLiteral("payment_method"), pay.paymentMethod},
                                      {QStringLiteral("received_amount"), pay.receivedAmount},
                                      {QStringLiteral("change_amount"), pay.changeAmount},
                                      {QStringLiteral("inventory_deducted_at"), deductedAt}};
        paid.reason = QStringLiteral("Open bill converted to paid sale");
        deps_.audit.record(QStringLiteral("OPEN_BILL_PAID"), QStringLiteral("open_bills"), paid);
    });
    // Comes after the transaction has committed the audit entry, and before the follow-ups, which
    // must not run for a payment that did not happen.
    if (duplicate) throw AppError::state(QString::fromLatin1(kNotOpen));
    afterCommit(touched, QStringLiteral("open_bill_pay_now"));
    // The sale stands at this point, so a failing callback is logged and the caller still sees a
    // successful payment.
    if (deps_.paid) {
        try {
            deps_.paid(pay.saleId);
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << QStringLiteral("Open bill sync failed: ") + errorText(e);
        }
    }
}

// Cancels an unpaid bill and returns its stock if any was taken. The reason is required because it
// goes into the audit entry. Voiding an already cancelled bill succeeds quietly, while a bill in
// any other settled state is refused.
void OpenBillRepository::voidOpenBill(const QString& saleId, const QString& reason) {
    requireRight(kVoidRight, QStringLiteral("You do not have permission to void open bills."));
    const QString why = reason.trimmed();
    if (why.isEmpty()) throw AppError::state(QStringLiteral("Void reason is required."));
    AppDatabase& db = deps_.db;
    db.ensureOpenBillSchema();
    const QString now = nowText();
    // Both are filled inside the transaction and read after it. On the early return they stay
    // empty, so no restock alert or invoice marking runs a second time.
    QSet<QString> restored;
    std::optional<PosTransaction> voided;

    db.transaction([&] {
        const auto rows = db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {saleId});
        if (rows.isEmpty()) throw AppError::state(QStringLiteral("Open bill was not found."));
        const QVariantMap& row = rows.first();
        if (lockedByZReading(row)) throw AppError::state(QString::fromLatin1(kLocked));
        const QString status = lowerText(row, "status");
        if (status == QLatin1String("voided") && lowerText(row, "bill_status") == QLatin1String("cancelled"))
            return;  // already cancelled: nothing more to do
        if (status != QLatin1String("unpaid")) throw AppError::state(QString::fromLatin1(kNotOpen));
        const PosTransaction bill = PosTransaction::fromMap(row, deps_.clock);
        db.execute(QStringLiteral("UPDATE transactions SET status = 'voided', invoice_status = 'voided', "
                                  "bill_status = 'cancelled', bill_locked_by = '', bill_locked_at = '', "
                                  "updated_at = ?, sync_status = 'pending' WHERE id = ?"),
                   {now, saleId});
        // Only a bill whose stock had been deducted gets it back; restoring without this test
        // would add goods that never left.
        if (!cleanText(row.value(QStringLiteral("inventory_deducted_at"))).isEmpty()) {
            SaleStockRestoration restoration(db, [this] { return newId(); });
            restored = restoration.restoreSale(saleId, bill.invoiceNumber, QStringLiteral("voided"), now);
        }
        // The row was read before the update, so beforeValue shows the bill as it was before it
        // was voided.
        AuditRecordOptions audit = auditOf(bill);
        audit.beforeValue = row;
        audit.afterValue = QVariantMap{{QStringLiteral("status"), QStringLiteral("voided")},
                                       {QStringLiteral("bill_status"), QStringLiteral("cancelled")}};
        audit.reason = why;
        deps_.audit.record(QStringLiteral("OPEN_BILL_VOIDED"), QStringLiteral("open_bills"), audit);
        // The copy names whoever voided the bill in place of its cashier. Its other fields keep
        // the values read before the update, so its status is still the unpaid one.
        voided = bill;
        voided->cashierId = audit.userId;
        voided->cashierName = audit.userName;
    });
    // Runs outside the transaction, so a failure here is logged and leaves the bill voided.
    if (voided && deps_.markInvoiceVoided) {
        try {
            deps_.markInvoiceVoided(*voided);
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << QStringLiteral("Marking the invoice number voided failed: ") + errorText(e);
        }
    }
    afterCommit(restored, QStringLiteral("voided_restock"));
}

}  // namespace qpos
