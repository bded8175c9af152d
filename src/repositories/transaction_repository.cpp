#include "repositories/transaction_repository.h"

#include <QDebug>
#include <QUuid>
#include <cmath>

#include "local_db/app_database.h"
#include "models/detail/lenient_values.h"
#include "models/detail/sale_values.h"
#include "models/payment_method_config.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/offline_compliance_service.h"
#include "services/invoice_number_service.h"
#include "services/sale_sync_hook.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/number_text.h"
#include "utils/sql_values.h"

namespace qpos {

TransactionRepository::TransactionRepository(Dependencies deps)
    : deps_(std::move(deps)),
      ownAudit_(deps_.audit ? nullptr : std::make_unique<AuditTrailService>(deps_.db)),
      audit_(deps_.audit ? *deps_.audit : *ownAudit_) {}

TransactionRepository::~TransactionRepository() = default;

QString TransactionRepository::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const Clock& TransactionRepository::clock() const { return deps_.clock ? *deps_.clock : Clock::system(); }

QString TransactionRepository::nowText() const { return clock().now().toIso(); }

void TransactionRepository::startInBackground(const QString& name, std::function<void()> task) const {
    if (deps_.background) deps_.background(name, std::move(task));
    else runInBackground(name, std::move(task), FailureMode::DebugLine);
}

bool TransactionRepository::toBool(const QVariant& value, bool defaultValue) {
    return detail::sale::flag(value, defaultValue);
}

QVariantMap TransactionRepository::pickPreferredSettingsRow(const QList<QVariantMap>& rows) {
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QVariant endpoint = rows.at(i).value(QStringLiteral("api_endpoint"));
        if (!detail::textOf(endpoint).trimmed().isEmpty()) return rows.at(i);
    }
    return rows.isEmpty() ? QVariantMap{} : rows.last();
}

InvoiceNumberService TransactionRepository::invoiceNumbers() const {
    InvoiceNumberService::Dependencies invoiceDeps{deps_.db, &audit_, deps_.deviceId, deps_.uuid};
    if (deps_.clock) invoiceDeps.now = [c = deps_.clock] { return c->nowDateTime(); };
    return InvoiceNumberService(invoiceDeps);
}

QString TransactionRepository::nextInvoiceNumber() { return invoiceNumbers().reserveInvoiceNumber(); }

bool TransactionRepository::shouldAutoSyncOnSaleCompleted() {
    const auto rows = deps_.db.query(QStringLiteral("settings"),
                                     {QStringLiteral("id"), QStringLiteral("api_endpoint"),
                                      QStringLiteral("enable_backend_sync"),
                                      QStringLiteral("auto_sync_sales_to_backend"),
                                      QStringLiteral("sync_on_sale_completed")},
                                     {}, {}, QStringLiteral("rowid"));
    if (rows.isEmpty()) return true;
    const QVariantMap row = pickPreferredSettingsRow(rows);
    return toBool(row.value(QStringLiteral("enable_backend_sync")), false) &&
           toBool(row.value(QStringLiteral("auto_sync_sales_to_backend")), true) &&
           toBool(row.value(QStringLiteral("sync_on_sale_completed")), true);
}

void TransactionRepository::validateCartForTransaction(const QList<CartItem>& items) {
    if (items.isEmpty()) throw AppError::state(QStringLiteral("Cart is empty. Add products before holding a bill."));
    QStringList productIds;
    for (const CartItem& item : items) {
        const QString id = item.product.id.trimmed();
        if (id.isEmpty() || item.product.name.trimmed().isEmpty())
            throw AppError::state(QStringLiteral("Invalid product found in cart."));
        // NaN and infinite quantities are as invalid as zero.
        if (!std::isfinite(item.quantity) || item.quantity <= 0)
            throw AppError::state(QStringLiteral("Invalid quantity for ") + item.product.name + QStringLiteral("."));
        if (!productIds.contains(item.product.id)) productIds << item.product.id;
    }
    for (const QString& id : productIds) {
        if (deps_.db.query(QStringLiteral("products"), {QStringLiteral("id")}, QStringLiteral("id = ?"), {id}, {}, 1)
                .isEmpty())
            throw AppError::state(QStringLiteral("A product in this bill no longer exists."));
    }
}

QVariantMap TransactionRepository::lineRow(const CartItem& item, const QString& transactionId) const {
    TransactionItem line;
    line.id = newId();
    line.transactionId = transactionId;
    line.productId = item.product.id;
    line.productName = item.product.name;
    line.categoryId = item.product.categoryId;
    line.categoryName = item.product.categoryName;
    line.variantName = item.variantName;
    const QString details = item.variantDetailLines().join(QStringLiteral(" | "));
    if (!details.isEmpty()) line.variantDetails = details;
    line.sku = item.product.sku;
    line.barcode = item.product.barcode;
    line.quantity = item.quantity;
    line.price = item.unitPrice;
    line.discount = item.discount;
    line.total = item.lineTotal();
    line.unitCostSnapshot = item.product.costPrice;
    return line.toMap();
}

void TransactionRepository::recordSaleAudit(const PosTransaction& sale, const QVariantMap& saleMap,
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
    audit_.record(sale.isOpenBill() ? QStringLiteral("OPEN_BILL") : QStringLiteral("COMPLETE_SALE"),
                  QStringLiteral("sales"), saleEntry);

    static const QStringList buyerKeys{QStringLiteral("customer_name"),    QStringLiteral("customer_tin"),
                                       QStringLiteral("customer_address"), QStringLiteral("customer_contact"),
                                       QStringLiteral("customer_business_name"), QStringLiteral("customer_email")};
    bool hasBuyer = false;
    QVariantMap buyer;
    for (const QString& key : buyerKeys) {
        buyer.insert(key, saleMap.value(key));
        if (!detail::textOf(saleMap.value(key)).trimmed().isEmpty()) hasBuyer = true;
    }
    if (hasBuyer) {
        buyer.insert(QStringLiteral("customer_id"), saleMap.value(QStringLiteral("customer_id")));
        AuditRecordOptions entry = base;
        entry.afterValue = buyer;
        audit_.record(QStringLiteral("CUSTOMER_INFO_ADDED"), QStringLiteral("sales_invoice"), entry);
    }

    if (!sale.customerId.value_or(QString()).trimmed().isEmpty()) {
        AuditRecordOptions entry = base;
        entry.beforeValue = QVariantMap{{QStringLiteral("customer_id"), QVariant()}};
        entry.afterValue = QVariantMap{{QStringLiteral("customer_id"), saleMap.value(QStringLiteral("customer_id"))},
                                       {QStringLiteral("customer_name"), saleMap.value(QStringLiteral("customer_name"))}};
        entry.reason = QStringLiteral("Customer linked during checkout");
        audit_.record(QStringLiteral("INVOICE_CUSTOMER_CHANGED"), QStringLiteral("sales_invoice"), entry);
    }

    AuditRecordOptions paymentEntry = base;
    paymentEntry.afterValue = paymentMap;
    paymentEntry.reason = payment.method;
    audit_.record(QStringLiteral("PAYMENT_RECEIVED"), QStringLiteral("payment"), paymentEntry);
}

void TransactionRepository::insertDiscountAudit(const PosTransaction& sale, const TaxBreakdown& breakdown) {
    if (!(breakdown.discountTotal > 0)) return;
    QString action = QStringLiteral("discount_applied");
    if (breakdown.seniorDiscount > 0) action = QStringLiteral("senior_discount");
    else if (breakdown.pwdDiscount > 0) action = QStringLiteral("pwd_discount");
    else if (breakdown.promoDiscount > 0) action = QStringLiteral("promo_discount");
    else if (breakdown.manualDiscount > 0) action = QStringLiteral("manual_discount");
    deps_.db.insert(QStringLiteral("tax_audit_logs"),
                    withEmptyTexts({{QStringLiteral("id"), newId()},
                                    {QStringLiteral("transaction_id"), sale.id},
                                    {QStringLiteral("user_id"), sale.cashierId},
                                    {QStringLiteral("user_name"), sale.cashierName},
                                    {QStringLiteral("action"), action},
                                    {QStringLiteral("new_value"), numberText(breakdown.discountTotal)},
                                    {QStringLiteral("reason"), sale.notes.value_or(QString())},
                                    {QStringLiteral("created_at"), sale.createdAt}}),
                    AppDatabase::Conflict::Abort);
}

void TransactionRepository::markInvoiceUsedAfterSale(const PosTransaction& sale) {
    try {
        invoiceNumbers().markInvoiceNumberUsed(sale.invoiceNumber, sale.id, sale.cashierId, sale.cashierName);
        offline().enqueueLocalRecord(QStringLiteral("invoice"), sale.invoiceNumber, sale.invoiceNumber,
                                     QStringLiteral("invoice_number_logs"),
                                     QVariantMap{{QStringLiteral("transaction_id"), sale.id},
                                                 {QStringLiteral("invoice_number"), sale.invoiceNumber}});
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Post-sale invoice log failed: ") + errorText(e);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Post-sale invoice log failed: unknown error");
    }
}

OfflineComplianceService TransactionRepository::offline() const {
    return OfflineComplianceService({deps_.db, deps_.uuid, deps_.clock});
}

QString TransactionRepository::saveTransaction(const QList<CartItem>& items, const Payment& payment,
                                               const TaxBreakdown& taxBreakdown, const PosTransaction& transaction) {
    if (!deps_.db.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    QSet<QString> affectedProductIds;
    validateCartForTransaction(items);
    deps_.db.ensureCustomerLedgerSchema();
    deps_.db.ensureOpenBillSchema();
    const bool openBill = transaction.isOpenBill();

    Payment salePayment = payment;
    if (salePayment.transactionId.isEmpty()) salePayment.transactionId = transaction.id;

    deps_.db.transaction([&] {
        OfflineComplianceService queue = offline();
        ExpiryRepository expiry({deps_.db, deps_.uuid, deps_.clock});
        SaleStockDeduction deduction({deps_.db, expiry, queue, deps_.deviceId, deps_.uuid, deps_.clock});
        const SaleModuleSwitches modules = deduction.readModuleSwitches();

        // A plain insert: an id or an invoice number that another stored sale
        // already holds fails the whole sale and touches nothing stored.
        const QVariantMap saleMap = transaction.toMap();
        deps_.db.insert(QStringLiteral("transactions"), saleMap, AppDatabase::Conflict::Abort);
        queue.enqueueLocalRecord(openBill ? QStringLiteral("open_bill") : QStringLiteral("sale"),
                                 transaction.invoiceNumber, transaction.id, QStringLiteral("transactions"), saleMap);
        if (openBill) {
            deps_.db.update(QStringLiteral("transactions"),
                            {{QStringLiteral("hold_bill_uuid"), transaction.id},
                             {QStringLiteral("bill_status"), QStringLiteral("held")},
                             {QStringLiteral("inventory_deducted_at"), QString::fromLatin1("")},
                             {QStringLiteral("paid_from_bill_at"), QString::fromLatin1("")},
                             {QStringLiteral("sync_status"), QStringLiteral("pending")}},
                            QStringLiteral("id = ?"), {transaction.id});
        }

        const QVariantMap paymentMap = salePayment.toMap();
        deps_.db.insert(QStringLiteral("payments"), paymentMap, AppDatabase::Conflict::Abort);
        queue.enqueueLocalRecord(QStringLiteral("payment"), transaction.invoiceNumber, salePayment.id,
                                 QStringLiteral("payments"), paymentMap);

        CustomerLedgerService ledger({deps_.db, audit_, deps_.uuid, deps_.clock});
        ledger.createCreditSaleEntry(creditSaleOf(transaction, salePayment));

        recordSaleAudit(transaction, saleMap, paymentMap, salePayment);

        // One breakdown per sale: an earlier row of this sale is replaced
        // explicitly, never through the unique key of another row.
        deps_.db.remove(QStringLiteral("tax_breakdowns"), QStringLiteral("transaction_id = ?"), {transaction.id});
        deps_.db.insert(QStringLiteral("tax_breakdowns"),
                        taxBreakdown.toMap(newId(), transaction.id, transaction.createdAt),
                        AppDatabase::Conflict::Abort);
        insertDiscountAudit(transaction, taxBreakdown);

        for (const CartItem& item : items) {
            const QVariantMap row = lineRow(item, transaction.id);
            deps_.db.insert(QStringLiteral("transaction_items"), row, AppDatabase::Conflict::Abort);
            if (openBill) continue;
            SaleLineDeduction line;
            line.movementTime = transaction.createdAt;
            line.reference = transaction.invoiceNumber;
            line.saleId = transaction.id;
            line.lineId = row.value(QStringLiteral("id")).toString();
            line.productId = item.product.id;
            line.productName = item.product.name;
            line.variantName = item.variantName.value_or(QString());
            line.quantity = item.quantity;
            line.userName = transaction.cashierName;
            line.modules = modules;
            affectedProductIds.unite(deduction.deductLine(line));
        }
    });

    // Follow-up work: none of it undoes the committed sale.
    bool autoSync = false;
    try {
        autoSync = shouldAutoSyncOnSaleCompleted();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Sale auto-sync check failed: ") + errorText(e);
    }
    if (autoSync && deps_.sync) {
        try {
            deps_.sync->syncTransactionInBackground(transaction.id);
            deps_.sync->syncStockMovements();
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Sale background sync failed: ") + errorText(e);
        }
    }
    startInBackground(QStringLiteral("Post-sale invoice log"), [this, transaction] { markInvoiceUsedAfterSale(transaction); });
    if (deps_.stockAlertCheck) {
        QStringList ids(affectedProductIds.cbegin(), affectedProductIds.cend());
        ids.sort();
        const QString source = openBill ? QStringLiteral("open_bill_stock_change") : QStringLiteral("checkout");
        try {
            deps_.stockAlertCheck(ids, source);
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Inventory alert check failed (") + source + QStringLiteral("): ") +
                                        errorText(e);
        }
    }
    return transaction.id;
}

CreditSale TransactionRepository::creditSaleOf(const PosTransaction& sale, const Payment& payment) {
    CreditSale credit;
    credit.saleId = sale.id;
    credit.invoiceNumber = sale.invoiceNumber;
    credit.customerId = sale.customerId.value_or(QString());
    credit.dueDate = sale.dueDate;
    credit.grandTotal = sale.grandTotal;
    // The method's code decides; a sale without one (older callers) is judged
    // by the code its display name stands for ("Utang / Credit" → utang_credit).
    QString code = sale.paymentMethodId.trimmed();
    if (code.isEmpty()) code = payment.paymentMethodId.trimmed();
    if (code.isEmpty()) code = PaymentMethodConfig::normalizeCode(sale.paymentMethod);
    credit.paymentMethod = code;
    credit.paymentType = sale.paymentType.trimmed().isEmpty() ? payment.paymentType : sale.paymentType;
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
