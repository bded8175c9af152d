/*
 * Turns the purchasing screens' records and typed texts into buttons, search keys, totals,
 * refusals and save inputs, keeping no state between calls. Typed numbers pass through
 * typedNumber(), which marks unreadable text as NaN. validatePoLines() refuses such lines, the
 * running totals count the value as 0, and buildPoInput() hands it on unchecked.
 */
#include "viewmodels/purchasing_rules.h"

#include <cmath>
#include <limits>

#include "repositories/purchase_order_repository.h"
#include "repositories/purchasing_access.h"
#include "utils/app_formatters.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"

namespace qpos::purchasing {

double typedNumber(const QString& text, double blank) {
    if (text.trimmed().isEmpty()) return blank;
    return readTypedNumber(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

namespace {
// A number as the running totals show it: one that does not read counts as 0.
double shown(double value) { return std::isfinite(value) ? value : 0.0; }
}  // namespace

QList<PoAction> poActions(const PurchaseOrder& order, bool mayApprove) {
    QList<PoAction> out;
    if (order.canEdit()) out << PoAction::edit;
    if (order.isDraft()) out << PoAction::submit;
    if (order.canApprove() && mayApprove) out << PoAction::approve;
    out << PoAction::print;
    if (order.canClose()) out << PoAction::close;
    if (order.canCancel()) out << PoAction::cancel;
    return out;
}

QString poActionLabel(PoAction action) {
    switch (action) {
    case PoAction::edit: return QStringLiteral("Edit");
    case PoAction::submit: return QStringLiteral("Submit");
    case PoAction::approve: return QStringLiteral("Approve");
    case PoAction::print: return QStringLiteral("Print");
    case PoAction::close: return QStringLiteral("Close");
    case PoAction::cancel: return QStringLiteral("Cancel");
    }
    return {};
}

// The names are string literals, so the pointer stays valid for the whole run and must not be
// freed.
const char* poActionIcon(PoAction action) {
    switch (action) {
    case PoAction::edit: return "pencil";
    case PoAction::submit: return "send";
    case PoAction::approve: return "check-circle-outline";
    case PoAction::print: return "printer";
    case PoAction::close: return "lock";
    case PoAction::cancel: return "close-circle-outline";
    }
    return "";
}

// The three names match after trimming and lowercasing, so " Owner " passes. Any other role is
// left to purchasing_access::mayApprove(), which receives the text as given.
bool userMayApprove(const QString& role) {
    const QString lower = role.trimmed().toLower();
    return lower == QLatin1String("owner") || lower == QLatin1String("manager") || lower == QLatin1String("admin") ||
           purchasing_access::mayApprove(role);
}

// QString::toLower() would also change letters outside ASCII; here "CAFÉ" becomes "cafÉ". Keys and
// needles both go through this function and so stay comparable.
QString asciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

namespace {
// Number "PO-1" and supplier "Acme" are joined with a line break between them, so the search
// "1acme" finds nothing while "acme" matches.
QString joinedKey(std::initializer_list<QString> parts) {
    QString key;
    for (const QString& p : parts) {
        key += p;
        key += QLatin1Char('\n');  // no typed needle spans two fields
    }
    return asciiLower(key);
}
}  // namespace

QString poSearchKey(const PurchaseOrder& o) {
    return joinedKey({o.poNumber, o.supplierName, o.contactPerson, o.phone});
}
QString receiptSearchKey(const StockReceipt& r) { return joinedKey({r.receiptNumber, r.poNumber, r.supplierName}); }
QString supplierSearchKey(const SupplierProfile& s) { return joinedKey({s.name, s.supplierCode, s.phone}); }

QList<PurchaseOrder> filterPurchaseOrders(const KeyedList<PurchaseOrder>& orders, const QString& search,
                                          const QString& status) {
    // The status must match exactly, letter case included, while the search text ignores ASCII
    // case.
    return orders.filtered(search,
                           [&status](const PurchaseOrder& o) { return status.isEmpty() || o.status == status; });
}

const QStringList& poUnits() {
    static const QStringList units = {QStringLiteral("Piece"), QStringLiteral("Pack"),   QStringLiteral("Box"),
                                      QStringLiteral("Case"),  QStringLiteral("Bundle"), QStringLiteral("Sack")};
    return units;
}

// The product stays empty here, and validatePoLines() refuses the line until resolveProduct() or
// chooseProduct() has set it.
PoLineDraft PoLineDraft::fromItem(const PurchaseOrderItem& item) {
    PoLineDraft d;
    d.lineId = item.id;
    d.productId = item.productId;
    d.unit = item.unit.isEmpty() ? QStringLiteral("Piece") : item.unit;
    d.quantityText = AppFormatters::quantity(item.quantity);
    d.conversionText = AppFormatters::quantity(item.conversionQty);
    d.costText = AppFormatters::quantity(item.cost);
    d.discountText = AppFormatters::quantity(item.discount);
    d.taxText = AppFormatters::quantity(item.tax);
    return d;
}

bool PoLineDraft::numbersValid() const {
    // NaN fails every comparison, so the tests on quantity and cost also refuse unreadable text.
    // The other three have no range test and need isfinite(). A cost of 0 passes, a quantity of 0
    // does not.
    return quantity() > 0 && cost() >= 0 && std::isfinite(conversion()) && std::isfinite(discount()) &&
           std::isfinite(tax());
}

double PoLineDraft::total() const {
    // Quantity 2, cost 50, discount 10 and an unreadable tax give 100 - 10 + 0 = 90, so the total
    // stays a number while the user is typing.
    return PurchaseOrderRepository::lineSubtotal(shown(quantity()), shown(cost()), shown(discount()), shown(tax()));
}

void PoLineDraft::resolveProduct(const QList<Product>& products) {
    if (productId.isEmpty() || product) return;
    for (const Product& p : products) {
        if (p.id != productId) continue;
        product = p;
        // A blank cost reads as 0 and is filled in. An unreadable one is NaN, for which this test
        // is false, so the typed text stays for the user to correct.
        if (cost() <= 0) costText = AppFormatters::quantity(p.costPrice);
        return;
    }
}

void PoLineDraft::chooseProduct(const QString& id, const QList<Product>& products) {
    productId = id;
    // Dropped before the search so that an id missing from the list cannot stay paired with the
    // previous product. In that case the cost text is kept, and validatePoLines() asks for a
    // product.
    product.reset();
    for (const Product& p : products) {
        if (p.id != id) continue;
        product = p;
        costText = AppFormatters::quantity(p.costPrice);
        return;
    }
}

PoTotals poTotals(const QList<PoLineDraft>& lines) {
    PoTotals t;
    for (const PoLineDraft& l : lines) {
        t.subtotal += shown(l.quantity()) * shown(l.cost());
        t.discount += shown(l.discount());
        t.tax += shown(l.tax());
        // Adds the line totals, each already held at 0 or above, so the result can differ from
        // subtotal - discount + tax. Lines of 10 with discount 15 and 20 with none total 0 + 20 =
        // 20, not 30 - 15 = 15.
        t.total += l.total();
    }
    return t;
}

std::optional<QString> validatePoLines(const QList<PoLineDraft>& lines) {
    for (const PoLineDraft& l : lines) {
        if (!l.product) return kSelectProduct;
        if (!l.numbersValid()) return kBadQuantityOrCost;
    }
    return std::nullopt;
}

PurchaseOrderInput buildPoInput(const std::optional<PurchaseOrder>& edited, const PoEditorHeader& header,
                                const QList<PoLineDraft>& lines, const QString& userName) {
    PurchaseOrderInput in;
    in.id = edited ? edited->id : QString();
    in.supplierName = header.supplier;
    in.contactPerson = header.contactPerson;
    in.phone = header.phone;
    in.address = header.address;
    in.terms = header.terms;
    in.notes = header.notes;
    in.branchCode = edited ? edited->branchCode : QStringLiteral("MAIN");
    // The approval switch wins over the edited order's own status; without it, saving an edit
    // leaves the status as it was.
    in.status = header.submitForApproval ? purchase_order_status::kPendingApproval
                : edited                 ? edited->status
                                         : purchase_order_status::kDraft;
    // A blank name becomes "System"; any other is passed on untrimmed.
    in.userName = userName.trimmed().isEmpty() ? QStringLiteral("System") : userName;
    in.attachments = edited ? edited->attachments : QStringList();
    for (const PoLineDraft& l : lines) {
        PurchaseOrderItemDraft d;
        d.id = l.lineId;
        if (l.product) d.product = *l.product;
        d.quantity = l.quantity();
        d.unit = l.unit.isEmpty() ? QStringLiteral("Piece") : l.unit;
        d.conversionQty = l.conversion();
        d.cost = l.cost();
        d.discount = l.discount();
        d.tax = l.tax();
        in.items << d;
    }
    return in;
}

ReceiveLineTexts ReceiveLineTexts::startFor(const PurchaseOrderItem& item) {
    // Only the cost is taken from the order. The received quantity stays blank, which
    // receivingDraft() reads as 0.
    ReceiveLineTexts t;
    t.actualCost = fixedText(item.cost, 2);
    return t;
}

// Nothing is refused here: a blank number field, the actual cost included, becomes 0, and an
// unreadable one goes on as NaN. The reason and the dates are copied as typed.
ReceivingItemDraft receivingDraft(const PurchaseOrderItem& item, const ReceiveLineTexts& t) {
    ReceivingItemDraft d;
    d.item = item;
    d.receivedQty = typedNumber(t.received);
    d.damagedQty = typedNumber(t.damaged);
    d.missingQty = typedNumber(t.missing);
    d.rejectedQty = typedNumber(t.rejected);
    d.actualCost = typedNumber(t.actualCost);
    d.reason = t.reason;
    d.expiryDate = t.expiry;
    d.manufacturingDate = t.manufactured;
    d.bestBeforeDate = t.bestBefore;
    return d;
}

QString orderedLine(const PurchaseOrderItem& item) {
    return QStringLiteral("Ordered ") + AppFormatters::quantity(item.quantity) + QLatin1Char(' ') + item.unit +
           QStringLiteral(" | Conversion ") + AppFormatters::quantity(item.conversionQty);
}

bool mayPay(const SupplierProfile& supplier, bool hasPaymentRight) {
    return hasPaymentRight && supplier.currentPayableBalance > 0;
}

QString referenceLabel(const PaymentMethodConfig& method) {
    // A method that does not require a reference gets this fixed text even when it has a label of
    // its own.
    if (!method.requiresReferenceNumber) return QStringLiteral("Reference Number optional");
    return method.referenceLabel.trimmed().isEmpty() ? QStringLiteral("Reference Number") : method.referenceLabel;
}

QList<PaymentMethodConfig> offeredPaymentMethods(const QList<PaymentMethodConfig>& configured) {
    const QList<PaymentMethodConfig> source = configured.isEmpty() ? PaymentMethodConfig::defaultMethods() : configured;
    QList<PaymentMethodConfig> out;
    for (const PaymentMethodConfig& m : PaymentMethodConfig::deduplicate(source))
        if (m.enabled) out << m;
    // When every configured method is disabled the list would be empty, so the default methods are
    // offered, without the enabled test.
    return out.isEmpty() ? PaymentMethodConfig::defaultMethods() : out;
}

}  // namespace qpos::purchasing
