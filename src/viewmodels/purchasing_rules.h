#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/payment_method_config.h"
#include "models/product.h"
#include "models/purchase_order.h"
#include "models/stock_receipt.h"
#include "models/supplier_ledger.h"

namespace qpos::purchasing {

// ---- number fields

// The typed numbers of the purchasing sheets, through the one reader of typed
// amounts (utils/typed_number.h: "1,250.50" reads 1250.5; "1,5", "-2" and
// "abc" do not read). A blank field reads `blank`. A text that does not read
// gives NaN, which the save refuses with the field's message ("Quantity and
// cost must be valid.", "Payment amount is required.", "Return quantity is
// required.", ...) instead of storing a number in its place.
double typedNumber(const QString& text, double blank = 0);

// ---- purchase order cards

enum class PoAction { edit, submit, approve, print, close, cancel };

// The buttons of an order card in their order on screen; an action the
// order's status or the user may not take is left out. Printing is always there.
QList<PoAction> poActions(const PurchaseOrder& order, bool userMayApprove);
QString poActionLabel(PoAction action);
const char* poActionIcon(PoAction action);
// Owners, administrators and managers approve (any letter case).
bool userMayApprove(const QString& role);

// ---- the keystroke filter

// The text an order is searched by: its number, supplier, contact person and
// phone, with ASCII letters in lower case (other letters keep their case, as
// SQL LIKE treats them).
QString poSearchKey(const PurchaseOrder& order);
QString receiptSearchKey(const StockReceipt& receipt);
QString supplierSearchKey(const SupplierProfile& supplier);
// ASCII letters to lower case, nothing else changed.
QString asciiLower(const QString& text);

// A list held with its search keys: filtering by a search text (trimmed;
// blank matches everything) and an exact status ("" any) reads no database.
template <typename T>
class KeyedList {
public:
    template <typename KeyOf>
    void assign(const QList<T>& items, KeyOf keyOf) {
        items_ = items;
        keys_.clear();
        keys_.reserve(items.size());
        for (const T& item : items) keys_ << keyOf(item);
    }
    const QList<T>& all() const { return items_; }
    // The items whose key contains the needle, in list order; `accept` may
    // refuse an item besides (the status filter).
    template <typename Accept>
    QList<T> filtered(const QString& search, Accept accept) const {
        const QString needle = asciiLower(search.trimmed());
        QList<T> out;
        for (qsizetype i = 0; i < items_.size(); ++i) {
            if (!accept(items_.at(i))) continue;
            if (needle.isEmpty() || keys_.at(i).contains(needle)) out << items_.at(i);
        }
        return out;
    }

private:
    QList<T> items_;
    QStringList keys_;
};

QList<PurchaseOrder> filterPurchaseOrders(const KeyedList<PurchaseOrder>& orders, const QString& search,
                                          const QString& status);

// ---- the purchase order editor

// The units an order line may be ordered in.
const QStringList& poUnits();

// One line as the editor holds it: the texts as typed.
struct PoLineDraft {
    QString lineId{};
    QString productId{};
    std::optional<Product> product{};
    QString unit = QStringLiteral("Piece");
    QString quantityText = QStringLiteral("1");
    QString conversionText = QStringLiteral("1");
    QString costText = QStringLiteral("0");
    QString discountText = QStringLiteral("0");
    QString taxText = QStringLiteral("0");

    // A stored line: its numbers in the quantity format (at most three
    // decimals); the product is resolved later from the product list.
    static PoLineDraft fromItem(const PurchaseOrderItem& item);

    // The typed numbers (typedNumber: NaN when the text does not read).
    double quantity() const { return typedNumber(quantityText); }
    double conversion() const { return typedNumber(conversionText, 1); }
    double cost() const { return typedNumber(costText); }
    double discount() const { return typedNumber(discountText); }
    double tax() const { return typedNumber(taxText); }
    // Whether every number of the line reads, the quantity is above 0 and the cost not below 0.
    bool numbersValid() const;
    // quantity x cost - discount + tax, never below 0 (the stored subtotal);
    // a number that does not read counts as 0 here.
    double total() const;

    // Finds the line's product in the list (active or not) when it has an
    // id but no product yet; a found product fills a cost that reads 0 or less.
    void resolveProduct(const QList<Product>& products);
    // The user chose a product: its cost price replaces whatever was typed.
    void chooseProduct(const QString& productId, const QList<Product>& products);
};

struct PoTotals {
    double subtotal = 0;
    double discount = 0;
    double tax = 0;
    double total = 0;
};
PoTotals poTotals(const QList<PoLineDraft>& lines);

inline const QString kSelectProduct = QStringLiteral("Select a product for every PO item.");
inline const QString kBadQuantityOrCost = QStringLiteral("Quantity and cost must be valid.");
inline const QString kUnableToSave = QStringLiteral("Unable to save purchase order.");

// The first refusal of the lines in display order, none when all may be saved.
std::optional<QString> validatePoLines(const QList<PoLineDraft>& lines);

// What the editor hands to the save.
struct PoEditorHeader {
    QString supplier, contactPerson, phone, address, terms, notes;
    bool submitForApproval = false;
};
// The edited order's id, branch, attachments and status (pending when the
// switch is on, else the order's own; "draft" for a new order).
PurchaseOrderInput buildPoInput(const std::optional<PurchaseOrder>& edited, const PoEditorHeader& header,
                                const QList<PoLineDraft>& lines, const QString& userName);

// ---- the receive sheet

// The fields of one order line as the receive sheet starts them.
struct ReceiveLineTexts {
    QString received{};
    QString damaged = QStringLiteral("0");
    QString missing = QStringLiteral("0");
    QString rejected = QStringLiteral("0");
    QString actualCost{};
    QString reason{};
    QString expiry{};
    QString manufactured{};
    QString bestBefore{};
    static ReceiveLineTexts startFor(const PurchaseOrderItem& item);
};
ReceivingItemDraft receivingDraft(const PurchaseOrderItem& item, const ReceiveLineTexts& texts);
// "Ordered 10 Box | Conversion 12".
QString orderedLine(const PurchaseOrderItem& item);

// ---- the supplier ledger

// Paying needs a balance above 0 and the payment right; the statement its right.
bool mayPay(const SupplierProfile& supplier, bool hasPaymentRight);
// The label of the reference field for the method.
QString referenceLabel(const PaymentMethodConfig& method);
// The settings' methods without duplicates, enabled ones only; the default
// methods when none are set or none is left.
QList<PaymentMethodConfig> offeredPaymentMethods(const QList<PaymentMethodConfig>& configured);

}  // namespace qpos::purchasing
