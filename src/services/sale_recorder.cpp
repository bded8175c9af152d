/*
 * Stores a sale or an open bill with its payment, lines, tax breakdown, audit entries and sync
 * queue records in one database transaction. saveTransaction validates the cart and amounts first,
 * then writes through the injected repositories and services, deducts stock unless the bill is
 * open, and marks the invoice number used last. saveServiceSale follows the same path without the
 * stock, customer ledger and shift total steps. Background sync and the stock alert check start
 * after the transaction, and their exceptions are logged rather than passed on, because the sale
 * is already stored by then.
 */
#include "services/sale_recorder.h"

#include "repositories/cashier_shift_repository.h"

#include <QDebug>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "local_db/app_database.h"
#include "models/payment_method_config.h"
#include "models/transaction_item.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/sale_sync_hook.h"
#include "utils/app_error.h"
#include "utils/compact_json.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/money.h"
#include "utils/number_text.h"
#include "utils/service_support.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// Runs the sale's one transaction. A database failure in it (its commit
// included) comes out told of the sale by its number ("Sale SI-1 was not
// stored: the computer's disk is full. ..."), the engine's words in the log;
// any other refusal as it was.
template <typename Store>
void storeTellingTheSale(AppDatabase& db, const PosTransaction& sale, Store&& store) {
    try {
        db.flatTransaction(std::forward<Store>(store));
    } catch (const AppError& e) {
        // A refusal such as a missing product already says what is wrong, so it is rethrown
        // unchanged; only database failures get the lead built below.
        if (!e.isDatabaseFailure()) throw;
        const QString number = sale.invoiceNumber.trimmed();
        const QString what = sale.isOpenBill() ? QStringLiteral("Open bill") : QStringLiteral("Sale");
        // A blank number leaves nothing to name the sale by, so the lead becomes "The sale was not
        // stored" or "The open bill was not stored".
        const QString lead = number.isEmpty() ? QStringLiteral("The %1 was not stored").arg(what.toLower())
                                              : QStringLiteral("%1 %2 was not stored").arg(what, number);
        qCWarning(lcSales).noquote() << lead + QLatin1Char(':') << e.databaseDetail();
        throw e.restated(lead);
    }
}

}  // namespace

SaleRecorder::SaleRecorder(Dependencies deps) : deps_(std::move(deps)) {}

// Gives the ids of sale lines, tax breakdowns and discount audit rows. An injected generator takes
// precedence over the random one.
QString SaleRecorder::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return newUuidV4();
}

bool SaleRecorder::settingsFlag(const QVariant& value, bool defaultValue) { return flagOr(value, defaultValue); }

// This only reserves the number. It becomes used in markInvoiceUsedInSale, within the transaction
// that stores the sale.
QString SaleRecorder::nextInvoiceNumber() { return deps_.invoiceNumbers.reserveInvoiceNumber(); }

// With no settings row at all the answer is yes. Once a row exists, all three switches must be on,
// and their defaults differ: enable_backend_sync falls back to off, the other two to on. E.g. a
// row that holds only enable_backend_sync = on syncs, while a row that lacks that key does not.
bool SaleRecorder::shouldAutoSyncOnSaleCompleted() {
    const QVariantMap row = SettingsRepository::preferredSettingsRow(deps_.db);
    if (row.isEmpty()) return true;
    return settingsFlag(row.value(QStringLiteral("enable_backend_sync")), false) &&
           settingsFlag(row.value(QStringLiteral("auto_sync_sales_to_backend")), true) &&
           settingsFlag(row.value(QStringLiteral("sync_on_sale_completed")), true);
}

// Throws at the first bad line. saveTransaction calls it before opening its transaction, so a
// refused cart has written nothing.
void SaleRecorder::validateCartForTransaction(const QList<CartItem>& items) {
    if (items.isEmpty()) throw AppError::state(QStringLiteral("Cart is empty. Add products before holding a bill."));
    for (const CartItem& item : items) {
        // Trimmed for the blank check only; the lookup and the stored line use the id as the cart
        // gave it.
        const QString id = item.product.id.trimmed();
        if (id.isEmpty() || item.product.name.trimmed().isEmpty())
            throw AppError::state(QStringLiteral("Invalid product found in cart."));
        // NaN and infinite quantities are as invalid as zero.
        if (!std::isfinite(item.quantity) || item.quantity <= 0)
            throw AppError::state(QStringLiteral("Invalid quantity for ") + item.product.name + QStringLiteral("."));
        // No screen sends a negative or unreadable amount: one would be
        // stored and counted as negative takings.
        const auto amount = [](double v) { return isMoneyAmount(v) && v >= 0; };
        if (!amount(item.unitPrice))
            throw AppError::state(QStringLiteral("Invalid unit price for ") + item.product.name + QStringLiteral("."));
        if (!amount(item.discount))
            throw AppError::state(QStringLiteral("Invalid discount for ") + item.product.name + QStringLiteral("."));
        // The quantity has no upper limit above, so a valid price and discount do not prove a
        // valid total; it is tested on its own.
        if (!amount(item.lineTotal()))
            throw AppError::state(QStringLiteral("Invalid line total for ") + item.product.name + QStringLiteral("."));
    }
}

// Zero is accepted for all three, so a sale discounted down to 0 with a payment of 0 passes. The
// payment is not compared with the total here: a smaller payment is no error.
void SaleRecorder::validateSaleAmounts(const PosTransaction& sale, const Payment& payment) {
    const auto amount = [](double v) { return isMoneyAmount(v) && v >= 0; };
    if (!amount(sale.grandTotal)) throw AppError::state(QStringLiteral("Invalid sale total."));
    if (!amount(sale.subtotal)) throw AppError::state(QStringLiteral("Invalid sale subtotal."));
    if (!amount(payment.amount)) throw AppError::state(QStringLiteral("Invalid payment amount."));
}

// Copies the product's name, category, codes and price into the line, so the stored line keeps
// them as they were at the sale. The unit cost comes in separately because the cart's product may
// not carry the real one.
TransactionItem SaleRecorder::lineOf(const CartItem& item, const QString& transactionId, double unitCost) const {
    TransactionItem line;
    line.id = newId();
    line.transactionId = transactionId;
    line.productId = item.product.id;
    line.productName = item.product.name;
    line.categoryId = item.product.categoryId;
    line.categoryName = item.product.categoryName;
    line.variantName = item.variantName;
    // Several details become one text, e.g. "Large" and "No ice" give "Large | No ice"; without
    // details the field stays unset rather than empty.
    const QString details = item.variantDetailLines().join(QStringLiteral(" | "));
    if (!details.isEmpty()) line.variantDetails = details;
    line.sku = item.product.sku;
    line.barcode = item.product.barcode;
    line.quantity = item.quantity;
    line.price = item.unitPrice;
    line.discount = item.discount;
    line.total = item.lineTotal();
    line.unitCostSnapshot = unitCost;
    return line;
}

// Writes two to four entries: the sale and the payment each time, the buyer details and the
// customer link only when present. They all start from `base`, so they share the cashier, branch,
// terminal, device and invoice number. It runs inside the sale's transaction, and the maps are the
// very ones queued for sync, which keeps the audit and the queue in agreement.
void SaleRecorder::recordSaleAudit(const PosTransaction& sale, const QVariantMap& saleMap,
                                   const QVariantMap& paymentMap, const Payment& payment) {
    AuditRecordOptions base;
    base.userId = sale.cashierId;
    base.userName = sale.cashierName;
    base.branchId = sale.branchId.value_or(QString());
    base.terminalId = sale.terminalId.value_or(QString());
    base.deviceId = sale.deviceId.value_or(QString());
    base.referenceNumber = sale.invoiceNumber;

    AuditRecordOptions saleEntry = base;
    saleEntry.afterValue = saleMap;
    saleEntry.reason = sale.notes.value_or(QString());
    deps_.audit.record(sale.isOpenBill() ? QStringLiteral("OPEN_BILL") : QStringLiteral("COMPLETE_SALE"),
                       QStringLiteral("sales"), saleEntry);

    static const QStringList buyerKeys{QStringLiteral("customer_name"),          QStringLiteral("customer_tin"),
                                       QStringLiteral("customer_address"),       QStringLiteral("customer_contact"),
                                       QStringLiteral("customer_business_name"), QStringLiteral("customer_email")};
    bool hasBuyer = false;
    QVariantMap buyer;
    // One filled field is enough for an entry, and the blank ones go in with it. E.g. a sale with
    // only customer_tin set records all six keys, plus the customer_id added below.
    for (const QString& key : buyerKeys) {
        buyer.insert(key, saleMap.value(key));
        if (!saleMap.value(key).toString().trimmed().isEmpty()) hasBuyer = true;
    }
    if (hasBuyer) {
        buyer.insert(QStringLiteral("customer_id"), saleMap.value(QStringLiteral("customer_id")));
        AuditRecordOptions entry = base;
        entry.afterValue = buyer;
        deps_.audit.record(QStringLiteral("CUSTOMER_INFO_ADDED"), QStringLiteral("sales_invoice"), entry);
    }

    // Separate from the buyer details: a name typed in without a linked customer gives the entry
    // above but not this one.
    if (!sale.customerId.value_or(QString()).trimmed().isEmpty()) {
        AuditRecordOptions entry = base;
        // The null id states that the sale had no customer before, so the entry reads as a change
        // from none to this one.
        entry.beforeValue = QVariantMap{{QStringLiteral("customer_id"), QVariant()}};
        entry.afterValue =
            QVariantMap{{QStringLiteral("customer_id"), saleMap.value(QStringLiteral("customer_id"))},
                        {QStringLiteral("customer_name"), saleMap.value(QStringLiteral("customer_name"))}};
        entry.reason = QStringLiteral("Customer linked during checkout");
        deps_.audit.record(QStringLiteral("INVOICE_CUSTOMER_CHANGED"), QStringLiteral("sales_invoice"), entry);
    }

    AuditRecordOptions paymentEntry = base;
    paymentEntry.afterValue = paymentMap;
    paymentEntry.reason = payment.method;
    deps_.audit.record(QStringLiteral("PAYMENT_RECEIVED"), QStringLiteral("payment"), paymentEntry);
}

// Writes at most one row per sale, labelled by the first discount kind above zero in the order
// below but carrying the whole discount. E.g. a senior discount of 20 with a promo discount of 5
// and a total of 25 is stored as "senior_discount" with the value 25. If none of the four kinds is
// above zero, the label stays "discount_applied".
void SaleRecorder::insertDiscountAudit(const PosTransaction& sale, const TaxBreakdown& breakdown) {
    // Written as a negation so that a NaN total is skipped along with zero and negative ones.
    if (!(breakdown.discountTotal > 0)) return;
    QString action = QStringLiteral("discount_applied");
    if (breakdown.seniorDiscount > 0)
        action = QStringLiteral("senior_discount");
    else if (breakdown.pwdDiscount > 0)
        action = QStringLiteral("pwd_discount");
    else if (breakdown.promoDiscount > 0)
        action = QStringLiteral("promo_discount");
    else if (breakdown.manualDiscount > 0)
        action = QStringLiteral("manual_discount");
    deps_.sales.insertTaxAuditRow(withEmptyTexts({{QStringLiteral("id"), newId()},
                                                  {QStringLiteral("transaction_id"), sale.id},
                                                  {QStringLiteral("user_id"), sale.cashierId},
                                                  {QStringLiteral("user_name"), sale.cashierName},
                                                  {QStringLiteral("action"), action},
                                                  {QStringLiteral("new_value"), numberText(breakdown.discountTotal)},
                                                  {QStringLiteral("reason"), sale.notes.value_or(QString())},
                                                  {QStringLiteral("created_at"), sale.createdAt}}));
}

// The queue record follows only when the number service reports the number as marked; otherwise
// nothing is queued and the sale goes on.
void SaleRecorder::markInvoiceUsedInSale(const PosTransaction& sale) {
    if (!deps_.invoiceNumbers.markInvoiceNumberUsedInSale(sale.invoiceNumber, sale.id, sale.cashierId,
                                                          sale.cashierName))
        return;
    queueInvoiceRecord(deps_.offline, sale.invoiceNumber, sale.id);
}

// Shared by the normal sale path and repairInterruptedSales, so a repaired number is queued with
// the same payload as one marked in time.
void SaleRecorder::queueInvoiceRecord(OfflineRecordQueue& offline, const QString& invoiceNumber,
                                      const QString& transactionId) {
    offline.enqueueLocalRecord(QStringLiteral("invoice"), invoiceNumber, invoiceNumber,
                               QStringLiteral("invoice_number_logs"),
                               QVariantMap{{QStringLiteral("transaction_id"), transactionId},
                                           {QStringLiteral("invoice_number"), invoiceNumber}});
}

// The number service finds the stored sales whose numbers need repair; the callback given here
// adds the queue record that markInvoiceUsedInSale would have added.
QStringList SaleRecorder::repairInterruptedSales() {
    return deps_.invoiceNumbers.repairNumbersOfStoredSales(
        [this](const QString& number, const QString& saleId) { queueInvoiceRecord(deps_.offline, number, saleId); });
}

// Returns null when there are no kept totals to add to: no shift source, a blank shift id, no
// repository, or totals that are not current. Adding a share to stale totals would make them look
// right while staying wrong. saveTransaction asks this before the sale's rows exist and adds the
// share after they do. A non-null result also proves that sale.shiftId holds a value, which
// saveTransaction relies on when it dereferences it.
CashierShiftRepository* SaleRecorder::keptShiftTotals(const PosTransaction& sale) {
    const QString shiftId = sale.shiftId.value_or(QString());
    if (!deps_.shifts || shiftId.trimmed().isEmpty()) return nullptr;
    CashierShiftRepository* shifts = deps_.shifts();
    return shifts && shifts->keptTotalsCurrent(shiftId) ? shifts : nullptr;
}

// Returns the id of the stored sale, or throws with nothing of it stored. The order is validation,
// schema checks, the one transaction, then follow-up work. An exception therefore means that the
// sale was not stored, which is why the steps after the transaction catch their own.
QString SaleRecorder::saveTransaction(const QList<CartItem>& items, const Payment& payment,
                                      const TaxBreakdown& taxBreakdown, const PosTransaction& transaction) {
    AppDatabase& db = deps_.db;
    if (!db.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    QSet<QString> affectedProductIds;
    validateCartForTransaction(items);
    validateSaleAmounts(transaction, payment);
    // Both schema checks come before the transaction opens, so the tables the sale needs are in
    // place before its first write.
    db.ensureCustomerLedgerSchema();
    db.ensureOpenBillSchema();
    const bool openBill = transaction.isOpenBill();

    // A copy, so the caller's payment stays as it was. An empty transaction id is filled with this
    // sale's; one already set is kept.
    Payment salePayment = payment;
    if (salePayment.transactionId.isEmpty()) salePayment.transactionId = transaction.id;

    // Distinct ids, because the check below compares their number with the rows found. E.g. lines
    // for A, A and B give two ids; counting three lines against two products would refuse a valid
    // bill.
    QStringList productIds;
    for (const CartItem& item : items)
        if (!productIds.contains(item.product.id)) productIds << item.product.id;

    // One transaction without savepoints: nothing in it is rolled back alone,
    // and any refusal takes the whole sale back.
    storeTellingTheSale(db, transaction, [&] {
        // Every product of the bill, read once; the deduction keeps these rows current.
        const auto keeper = keptShiftTotals(transaction);
        // Read inside the transaction, so the costs and stock used below belong to the same unit
        // of work as the writes.
        QHash<QString, Product> products = deps_.deduction.readSaleProducts(productIds);
        if (products.size() < productIds.size())
            throw AppError::state(QStringLiteral("A product in this bill no longer exists."));
        // Read once, so all lines of the bill are deducted under the same switches.
        const SaleModuleSwitches modules = deps_.deduction.readModuleSwitches();

        // The sale's and the payment's rows are bound from the records; their
        // maps are the queue records' payloads and the audit entries' values.
        const QVariantMap saleMap = transaction.toMap();
        deps_.sales.insertSale(transaction);
        deps_.offline.enqueueNewSourceRecordText(openBill ? QStringLiteral("open_bill") : QStringLiteral("sale"),
                                                 transaction.invoiceNumber, transaction.id,
                                                 QStringLiteral("transactions"), compactJsonText(saleMap));
        // Comes after insertSale because it works on the row just stored, found by its id.
        if (openBill) deps_.sales.markOpenBillHeld(transaction.id);

        const QVariantMap paymentMap = salePayment.toMap();
        deps_.sales.insertPayment(salePayment);
        deps_.offline.enqueueNewSourceRecordText(QStringLiteral("payment"), transaction.invoiceNumber, salePayment.id,
                                                 QStringLiteral("payments"), compactJsonText(paymentMap));
        // The sale's share of its shift, once its sale and payment rows are
        // stored; a later refusal takes it back with the sale.
        if (keeper) keeper->addKeptSaleShare(*transaction.shiftId, transaction.id);

        // Called for each sale, whatever the payment method; creditSaleOf supplies the method code
        // and payment type that describe it.
        deps_.ledger.createCreditSaleEntry(creditSaleOf(transaction, salePayment));

        recordSaleAudit(transaction, saleMap, paymentMap, salePayment);

        deps_.sales.replaceTaxBreakdown(transaction.id, taxBreakdown, newId(), transaction.createdAt);
        insertDiscountAudit(transaction, taxBreakdown);

        for (const CartItem& item : items) {
            // The cost as stored, never the caller's copy of the product: a
            // cashier's catalogue does not carry costs.
            const auto stored = products.constFind(item.product.id);
            const TransactionItem row =
                lineOf(item, transaction.id, stored != products.cend() ? stored->costPrice : Product{}.costPrice);
            // The line is stored before its deduction, which refers to it through row.id.
            deps_.sales.insertLine(row);
            // An open bill keeps its lines but takes no stock, so affectedProductIds stays empty
            // for it.
            if (openBill) continue;
            SaleLineDeduction line;
            // The movement carries the sale's own creation time, not the moment of the deduction,
            // so both show the same time.
            line.movementTime = transaction.createdAt;
            line.reference = transaction.invoiceNumber;
            line.saleId = transaction.id;
            line.lineId = row.id;
            line.productId = item.product.id;
            line.productName = item.product.name;
            line.variantName = item.variantName.value_or(QString());
            line.quantity = item.quantity;
            line.userName = transaction.cashierName;
            line.modules = modules;
            // All lines share one map, so a second line of the same product starts from what the
            // first left. E.g. with 10 in stock and lines of 3 and 4, the second deducts from 7.
            // The map lives until the transaction body ends, which covers each use of this
            // pointer.
            line.products = &products;
            // A set, so a product touched by several lines is checked for alerts once.
            affectedProductIds.unite(deps_.deduction.deductLine(line));
        }

        // In the same commit as the sale, so no interruption leaves the number
        // "reserved" on a stored sale.
        markInvoiceUsedInSale(transaction);
    });

    // Follow-up work: none of it undoes the committed sale. The settings are
    // read only when there is a push to start.
    bool autoSync = false;
    // The settings read can throw too. Without this catch the caller would take a stored sale for
    // a failed one and might enter it again.
    if (deps_.sync) {
        try {
            autoSync = shouldAutoSyncOnSaleCompleted();
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << QStringLiteral("Sale auto-sync check failed: ") + errorText(e);
        }
    }
    // The two pushes share one try: if the first throws, the second is not started.
    if (autoSync) {
        try {
            deps_.sync->syncTransactionInBackground(transaction.id);
            deps_.sync->syncStockMovements();
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << QStringLiteral("Sale background sync failed: ") + errorText(e);
        }
    }
    if (deps_.stockAlertCheck) {
        // A QSet has no fixed iteration order; sorting gives the check the same list for the same
        // products each time. For an open bill the list is empty.
        QStringList ids(affectedProductIds.cbegin(), affectedProductIds.cend());
        ids.sort();
        const QString source = openBill ? QStringLiteral("open_bill_stock_change") : QStringLiteral("checkout");
        try {
            deps_.stockAlertCheck(ids, source);
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << QStringLiteral("Inventory alert check failed (") + source +
                                                QStringLiteral("): ") + errorText(e);
        }
    }
    return transaction.id;
}

// Stores a sale of lines that bring their own name, category and price. No product is looked up,
// so a line needs a name but its product id is not checked. Open bills are refused, since the
// lines go in as completed. It may run inside a transaction the caller has already opened.
QString SaleRecorder::saveServiceSale(const QList<ServiceLine>& lines, const Payment& payment,
                                      const TaxBreakdown& taxBreakdown, const PosTransaction& transaction) {
    AppDatabase& db = deps_.db;
    if (!db.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    if (lines.isEmpty()) throw AppError::state(QStringLiteral("Cart is empty. Add products before holding a bill."));
    if (transaction.isOpenBill()) throw AppError::state(QStringLiteral("A service sale is stored completed."));
    const auto amount = [](double v) { return isMoneyAmount(v) && v >= 0; };
    for (const ServiceLine& line : lines) {
        if (line.productName.trimmed().isEmpty())
            throw AppError::state(QStringLiteral("Invalid product found in cart."));
        if (!std::isfinite(line.quantity) || line.quantity <= 0)
            throw AppError::state(QStringLiteral("Invalid quantity for ") + line.productName + QStringLiteral("."));
        if (!amount(line.unitPrice) || !amount(line.discount))
            throw AppError::state(QStringLiteral("Invalid unit price for ") + line.productName + QStringLiteral("."));
    }
    validateSaleAmounts(transaction, payment);
    // Must be read before storing. If the caller already has a transaction open, the sale is not
    // final when this method returns, and pushing it could send a sale that is later rolled back;
    // the caller then has to call pushCommittedSale after its own commit.
    const bool ownCommit = !db.inTransaction();
    Payment salePayment = payment;
    if (salePayment.transactionId.isEmpty()) salePayment.transactionId = transaction.id;

    // The steps keep saveTransaction's order: sale, payment, audit, tax, lines, then the invoice
    // number. All of them fail or succeed together.
    storeTellingTheSale(db, transaction, [&] {
        const QVariantMap saleMap = transaction.toMap();
        deps_.sales.insertSale(transaction);
        deps_.offline.enqueueNewSourceRecordText(QStringLiteral("sale"), transaction.invoiceNumber, transaction.id,
                                                 QStringLiteral("transactions"), compactJsonText(saleMap));
        const QVariantMap paymentMap = salePayment.toMap();
        deps_.sales.insertPayment(salePayment);
        deps_.offline.enqueueNewSourceRecordText(QStringLiteral("payment"), transaction.invoiceNumber, salePayment.id,
                                                 QStringLiteral("payments"), compactJsonText(paymentMap));
        recordSaleAudit(transaction, saleMap, paymentMap, salePayment);
        deps_.sales.replaceTaxBreakdown(transaction.id, taxBreakdown, newId(), transaction.createdAt);
        insertDiscountAudit(transaction, taxBreakdown);
        for (const ServiceLine& line : lines) {
            TransactionItem item;
            item.id = newId();
            item.transactionId = transaction.id;
            item.productId = line.productId;
            item.productName = line.productName;
            item.categoryId = line.categoryId;
            item.categoryName = line.categoryName;
            if (!line.variantDetails.isEmpty()) item.variantDetails = line.variantDetails;
            item.quantity = line.quantity;
            item.price = line.unitPrice;
            item.discount = line.discount;
            // A discount larger than the line's price gives 0, not a negative total: 50 × 2 − 120
            // would be −20 and is stored as 0.
            item.total = std::max(0.0, line.unitPrice * line.quantity - line.discount);
            deps_.sales.insertLine(item);
        }
        markInvoiceUsedInSale(transaction);
    });
    if (ownCommit) pushCommittedSale(transaction.id);
    return transaction.id;
}

// Call it only once the sale is committed. Without a sync hook it does nothing. A failing settings
// read or push is logged and swallowed, as the sale stands either way. Unlike saveTransaction it
// pushes no stock movements, because a service sale makes none.
void SaleRecorder::pushCommittedSale(const QString& transactionId) {
    if (!deps_.sync) return;
    try {
        if (shouldAutoSyncOnSaleCompleted()) deps_.sync->syncTransactionInBackground(transactionId);
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << QStringLiteral("Sale background sync failed: ") + errorText(e);
    }
}

// Gathers what the customer ledger needs from the sale and its payment. The sale's own values come
// first, and for the method and payment type the payment's fill the gaps.
CreditSale SaleRecorder::creditSaleOf(const PosTransaction& sale, const Payment& payment) {
    CreditSale credit;
    credit.saleId = sale.id;
    credit.invoiceNumber = sale.invoiceNumber;
    credit.customerId = sale.customerId.value_or(QString());
    credit.dueDate = sale.dueDate;
    credit.grandTotal = sale.grandTotal;
    // The method's code decides; a sale without one (older callers) is judged
    // by the code its display name stands for ("Utang / Credit" → utang_credit).
    QString code = sale.paymentMethodId.trimmed();
    // The sale's code wins, then the payment's; the display name is converted only when both are
    // blank. E.g. a blank code on the sale and "cash" on the payment gives "cash", whatever the
    // display name says.
    if (code.isEmpty()) code = payment.paymentMethodId.trimmed();
    if (code.isEmpty()) code = PaymentMethodConfig::normalizeCode(sale.paymentMethod);
    // This field carries the code, while the text for display goes into paymentMethodName below.
    credit.paymentMethod = code;
    credit.paymentType = sale.paymentType.trimmed().isEmpty() ? payment.paymentType : sale.paymentType;
    // The ledger shows the method as the cashier chose it.
    credit.paymentMethodName = !sale.paymentMethod.trimmed().isEmpty()       ? sale.paymentMethod
                               : !sale.paymentMethodName.trimmed().isEmpty() ? sale.paymentMethodName
                                                                             : payment.method;
    // The payment's own reference, kept apart from the invoice number set above.
    credit.referenceNumber = payment.referenceNumber;
    credit.notes = sale.notes.value_or(QString());
    credit.cashierId = sale.cashierId;
    credit.cashierName = sale.cashierName;
    credit.branchId = sale.branchId.value_or(QString());
    credit.terminalId = sale.terminalId.value_or(QString());
    credit.deviceId = sale.deviceId.value_or(QString());
    credit.createdAt = sale.createdAt;
    return credit;
}

}  // namespace qpos
