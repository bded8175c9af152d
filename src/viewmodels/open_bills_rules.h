#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/payment_method_config.h"
#include "models/pos_transaction.h"

namespace qpos {

struct StoreSettings;

// The open bills screen: labels of a bill, the search and status filter, and
// the payment dialog of one bill.
namespace open_bills {

// "All", "Unpaid", "Kitchen New", "Kitchen Preparing", "Kitchen Ready", "Kitchen Completed".
const QStringList& statusFilters();
// "Table 12" from a "Table: 12 | …" note, else the order type's label.
QString tableLabel(const PosTransaction& bill);
QString statusLabel(const PosTransaction& bill);
QString kitchenStatusLabel(const PosTransaction& bill);
QString customerLabel(const PosTransaction& bill);  // the customer's name, or "Walk-in"
QList<PosTransaction> filtered(const QList<PosTransaction>& bills, const QString& search, const QString& status);
int gridColumns(int width);  // 3 from 1280, 2 from 900, else 1

// The working state of a bill's payment dialog. Credit is paid like a sale
// on credit: it needs a customer and a due date.
struct PayState {
    QList<PaymentMethodConfig> configs;
    QStringList methods;
    QString method;
    QString amountText;
    QString reference;
    QString dueDate;
    double total = 0;
    bool saving = false;
    QString customerId;  // the bill's customer, or the one picked for credit
    QString customerName;

    static PayState open(const StoreSettings* settings, const PosTransaction& bill);
    PaymentMethodConfig config() const;
    bool isCash() const;
    bool isCredit() const;
    bool referenceRequired() const { return config().requiresReferenceNumber; }
    QString referenceLabel() const;
    double received() const;  // the amount for cash (0 when it does not read), else the total
    double change() const;
    bool payable() const;
    QString lastRowName() const;   // "Change" or "Paid Amount"
    QString lastRowValue() const;  // currency, "Insufficient" or "Invalid amount"
    // Selecting clears the reference; credit fills a blank due date.
    void selectMethod(const QString& name, const QDate& today, int dueDays = 30);
    void typeAmount(const QString& typed);
    void exactAmount();
};

}  // namespace open_bills
}  // namespace qpos
