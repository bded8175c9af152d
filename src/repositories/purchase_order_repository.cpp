/*
 * Stores purchase orders as a header row, line rows and history rows, and moves them through their
 * statuses. Saving and status changes follow the same path: check the user, ensure the schema,
 * then inside one transaction read the stored row, test it, write the order and add a history row.
 * The audit entry follows once that transaction has returned, so a refused change leaves none. The
 * status methods differ only in the StatusChange they hand to updateStatus(). Lists come from
 * readOrders(), which pairs headers with their lines using two statements however many orders
 * match.
 */
#include "repositories/purchase_order_repository.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/permission_checker.h"
#include "repositories/purchasing_access.h"
#include "repositories/purchasing_numbers.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/money.h"

namespace qpos {

namespace {

// Shared by save(), updateStatus() and approve(), so being signed out reads the same whichever
// change was tried.
const QString kSignInMessage = QStringLiteral("You must be signed in to change purchase orders.");

}  // namespace

// One step of the status machine as data, so that updateStatus() can run each step through the
// same checks and writes.
struct PurchaseOrderRepository::StatusChange {
    QString status;
    // Goes into the order's own history rows, while auditAction names the same step in the audit
    // trail.
    QString action;
    QString auditAction;
    // Tested against the row read inside the transaction; when it returns false, refusal becomes
    // the error text and nothing is written.
    std::function<bool(const PurchaseOrder& stored)> allowed;
    QString refusal;
    // Further columns to write along with the status, keyed by column name. Only approve() fills
    // it.
    QVariantMap extraValues{};
};

PurchaseOrderRepository::PurchaseOrderRepository(Dependencies deps) : deps_(std::move(deps)) {}

QString PurchaseOrderRepository::newId() const { return purchasing_access::newId(deps_.uuid); }

QString PurchaseOrderRepository::nowText() const { return purchasing_access::clockOf(deps_.clock).now().toIso(); }

// Discount and tax are amounts for the whole line, not rates or per-unit values. 3 x 19.99 with
// discount 5 and tax 2 gives 56.97; 1 x 10 with discount 15 would be -5 and gives 0.
double PurchaseOrderRepository::lineSubtotal(double quantity, double cost, double discount, double tax) {
    return std::max(0.0, roundMoney(quantity * cost - discount + tax));
}

// where and orderBy become part of the SQL text, so values belong in args as placeholders. Columns
// in where need the alias "o", because the same filter is reused inside the subquery for the
// lines. orderBy must not be empty, since ORDER BY is always written. The schema is not ensured
// here; that is left to the caller.
QList<PurchaseOrder> PurchaseOrderRepository::readOrders(AppDatabase& db, const QString& where,
                                                         const QVariantList& args, const QString& orderBy) {
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    const auto rows = db.rawQuery(
        QStringLiteral("SELECT o.* FROM purchase_orders o") + filter + QStringLiteral(" ORDER BY ") + orderBy, args);
    // Without orders there are no lines to look for, so the second statement is skipped.
    if (rows.isEmpty()) return {};
    // Every listed order's lines in one statement, grouped here.
    const auto itemRows = db.rawQuery(
        where.isEmpty() ? QStringLiteral("SELECT * FROM purchase_order_items ORDER BY product_name ASC, rowid ASC")
                        : QStringLiteral("SELECT * FROM purchase_order_items WHERE purchase_order_id IN "
                                         "(SELECT o.id FROM purchase_orders o") +
                              filter + QStringLiteral(") ORDER BY product_name ASC, rowid ASC"),
        args);
    // Appending in row order keeps each order's lines sorted by product name, with rowid deciding
    // between equal names.
    QHash<QString, QList<PurchaseOrderItem>> items;
    for (const QVariantMap& row : itemRows) {
        PurchaseOrderItem item = PurchaseOrderItem::fromMap(row);
        items[item.purchaseOrderId].append(std::move(item));
    }
    QList<PurchaseOrder> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        const QString id = readText(row.value(QStringLiteral("id")), QStringLiteral(""));
        // An order without lines gets an empty list from value() and is still returned.
        out.append(PurchaseOrder::fromMap(row, items.value(id)));
    }
    return out;
}

// Blank filters add no condition, so calling it without arguments lists every order. When both are
// given an order has to match both. Orders with the same creation time come out with the higher
// rowid first.
QList<PurchaseOrder> PurchaseOrderRepository::getPurchaseOrders(const QString& search, const QString& status) {
    deps_.db.ensurePurchaseOrderSchema();
    QStringList conditions;
    QVariantList args;
    const QString term = search.trimmed();
    if (!term.isEmpty()) {
        conditions << QStringLiteral(
            "(o.po_number LIKE ? OR o.supplier_name LIKE ? OR o.contact_person LIKE ? OR "
            "o.phone LIKE ?)");
        const QString like = QStringLiteral("%") + term + QStringLiteral("%");
        // One value for each of the four placeholders above; these must stay ahead of the status
        // argument, because binding goes by position.
        args << like << like << like << like;
    }
    if (!status.trimmed().isEmpty()) {
        conditions << QStringLiteral("o.status = ?");
        args << status.trimmed();
    }
    return readOrders(deps_.db, conditions.join(QStringLiteral(" AND ")), args,
                      QStringLiteral("o.created_at DESC, o.rowid DESC"));
}

QList<PurchaseOrderItem> PurchaseOrderRepository::getItems(const QString& purchaseOrderId) {
    deps_.db.ensurePurchaseOrderSchema();
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM purchase_order_items WHERE purchase_order_id = ? "
                                                       "ORDER BY product_name ASC, rowid ASC"),
                                        {purchaseOrderId});
    QList<PurchaseOrderItem> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.append(PurchaseOrderItem::fromMap(row));
    return out;
}

PurchaseOrderSummary PurchaseOrderRepository::summary() {
    deps_.db.ensurePurchaseOrderSchema();
    // A comparison yields 1 or 0 in SQLite, so TOTAL over it counts the matching rows, and unlike
    // SUM it gives 0 rather than NULL on an empty table. The counts overlap: with one draft, two
    // pending and one cancelled order, total is 4, pending 2 and open 2. The CASE without ELSE
    // yields NULL for cancelled orders, which leaves their amounts out of the value.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT COUNT(*) AS total, "
                       "TOTAL(status = 'draft') AS draft, "
                       "TOTAL(status = 'pending_approval') AS pending, "
                       "TOTAL(status = 'approved') AS approved, "
                       "TOTAL(status IN ('pending_approval', 'approved', 'partially_received')) AS open, "
                       "TOTAL(status = 'cancelled') AS cancelled, "
                       "TOTAL(CASE WHEN status <> 'cancelled' THEN grand_total END) AS value FROM purchase_orders"));
    PurchaseOrderSummary s;
    if (rows.isEmpty()) return s;
    const QVariantMap& r = rows.first();
    s.total = readInt(r.value(QStringLiteral("total")), 0);
    s.draft = readInt(r.value(QStringLiteral("draft")), 0);
    s.pendingApproval = readInt(r.value(QStringLiteral("pending")), 0);
    s.approved = readInt(r.value(QStringLiteral("approved")), 0);
    s.open = readInt(r.value(QStringLiteral("open")), 0);
    s.cancelled = readInt(r.value(QStringLiteral("cancelled")), 0);
    // TOTAL adds floating-point amounts, so the sum is rounded back to money precision here.
    s.value = roundMoney(readDouble(r.value(QStringLiteral("value")), 0));
    return s;
}

// Gives a number for display ahead of saving. save() does not take it over but draws its own
// inside its transaction, so the two can differ if another order is saved in between. In 2025 the
// prefix is "PO-2025-", and a blank branch counts as MAIN, just as in save().
QString PurchaseOrderRepository::nextPoNumber(const QString& branchCode) {
    deps_.db.ensurePurchaseOrderSchema();
    const Clock& clock = purchasing_access::clockOf(deps_.clock);
    const QString prefix = QStringLiteral("PO-%1-").arg(clock.nowDateTime().date().year());
    const QString branch = branchCode.trimmed().isEmpty() ? QStringLiteral("MAIN") : branchCode.trimmed();
    return nextPurchasingNumber(deps_.db, PurchasingDocument::PurchaseOrder, branch, prefix);
}

// Called inside the transactions of save() and updateStatus(), so that the history row and the
// change it describes are stored together. The caller passes the time so that it equals the
// order's updated_at. A null user name is written as an empty string.
void PurchaseOrderRepository::appendHistory(const QString& purchaseOrderId, const QString& poNumber,
                                            const QString& action, const QString& userName, const QString& status,
                                            const QString& createdAt) {
    deps_.db.insert(QStringLiteral("purchase_order_history"),
                    {{QStringLiteral("id"), newId()},
                     {QStringLiteral("purchase_order_id"), purchaseOrderId},
                     {QStringLiteral("po_number"), poNumber},
                     {QStringLiteral("action"), action},
                     {QStringLiteral("user_name"), userName.isNull() ? QStringLiteral("") : userName},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("created_at"), createdAt}},
                    AppDatabase::Conflict::Abort);
}

// Records the complete order as the value after the change. The user is resolved by actingUser(),
// which prefers the signed-in user, so the name here can differ from the one on the order and
// history rows, where actingName() prefers the name given.
void PurchaseOrderRepository::audit(const QString& action, const PurchaseOrder& order, const QString& userName) {
    AuditRecordOptions options = purchasing_access::actingUser(deps_.user, userName);
    options.referenceNumber = order.poNumber;
    options.afterValue = order.toMap();
    deps_.audit.record(action, QStringLiteral("purchase_orders"), options);
}

// The checks on the user, supplier, items and status come before the database is touched. The
// input's id then decides: a stored order is edited if its stored status allows it, otherwise a
// new one is created. Totals are computed here from the lines rather than taken from the input.
PurchaseOrder PurchaseOrderRepository::save(const PurchaseOrderInput& input) {
    using namespace purchase_order_status;
    purchasing_access::requireSignedIn(deps_.user, kSignInMessage);
    if (input.supplierName.trimmed().isEmpty()) throw AppError::state(QStringLiteral("Supplier is required."));
    if (input.items.isEmpty()) throw AppError::state(QStringLiteral("Add at least one PO item."));
    // Approval happens only through approve(): a save cannot set it.
    if (input.status != kDraft && input.status != kPendingApproval)
        throw AppError::state(QStringLiteral("A purchase order is saved as a draft or for approval."));
    deps_.db.ensurePurchaseOrderSchema();

    const Clock& clock = purchasing_access::clockOf(deps_.clock);
    // A single reading of the clock supplies the timestamps and the year in the number, so an
    // order saved as the year turns cannot get a creation time from one year and a number from the
    // other.
    const LocalTimestamp nowStamp = clock.now();
    const QString now = nowStamp.toIso();
    const QString prefix = QStringLiteral("PO-%1-").arg(nowStamp.toDateTime().date().year());
    const QString userName = purchasing_access::actingName(deps_.user, input.userName);
    const QString branch = input.branchCode.trimmed().isEmpty() ? QStringLiteral("MAIN") : input.branchCode.trimmed();

    // Set inside the transaction but declared outside, because the audit entry afterwards needs to
    // know which case it was.
    bool isNew = false;
    PurchaseOrder saved = deps_.db.transaction([&] {
        PurchaseOrder o;
        o.id = input.id.trimmed();
        // Read without its lines: only the number, the creation time and whether it can be edited
        // are needed from the stored order.
        std::optional<PurchaseOrder> stored;
        if (!o.id.isEmpty()) {
            const auto rows =
                deps_.db.rawQuery(QStringLiteral("SELECT * FROM purchase_orders WHERE id = ? LIMIT 1"), {o.id});
            if (!rows.isEmpty()) stored = PurchaseOrder::fromMap(rows.first());
        }
        // Judged on the stored row, so an order approved since the caller loaded it is refused
        // here even if the input still says draft.
        if (stored && !stored->canEdit())
            throw AppError::state(QStringLiteral("Only draft or pending purchase orders can be edited."));
        isNew = !stored;
        // Only a blank id is replaced; a given id that matches no row is kept for the new order.
        if (o.id.isEmpty()) o.id = newId();
        // An id that names no stored order is saved as a new order of the
        // main sequence.
        o.poNumber = stored
                         ? stored->poNumber
                         : nextPurchasingNumber(deps_.db, PurchasingDocument::PurchaseOrder,
                                                input.id.trimmed().isEmpty() ? branch : QStringLiteral("MAIN"), prefix);
        o.createdAt = stored ? stored->createdAt : now;
        o.branchCode = branch;
        o.supplierName = input.supplierName.trimmed();
        o.contactPerson = input.contactPerson.trimmed();
        o.phone = input.phone.trimmed();
        o.address = input.address.trimmed();
        o.terms = input.terms.trimmed();
        o.notes = input.notes.trimmed();
        o.status = input.status;
        o.createdBy = userName;
        o.updatedAt = now;
        o.attachments = input.attachments;

        // Totals are added up in whole centavos so that many lines cannot build up floating-point
        // error. The grand total sums the line subtotals, each of which stops at 0. Lines of 1 x
        // 10 with discount 15 and 1 x 20 without one give subtotal 30, discount 15 and grand total
        // 20, not 15.
        qint64 subtotal = 0, discount = 0, tax = 0, grand = 0;
        for (const PurchaseOrderItemDraft& d : input.items) {
            PurchaseOrderItem item;
            // Keeping a given line id is what lets a line retain its identity when an edit deletes
            // and reinserts the lines.
            item.id = d.id.trimmed().isEmpty() ? newId() : d.id.trimmed();
            item.purchaseOrderId = o.id;
            item.productId = d.product.id;
            // Name, SKU and barcode are copied onto the line, so it can be listed and printed
            // without reading the product.
            item.productName = d.product.name;
            item.sku = d.product.sku;
            item.barcode = d.product.barcode;
            item.quantity = d.quantity;
            item.unit = d.unit;
            // Stored with the line only; it plays no part in the subtotal, which uses quantity and
            // cost as given.
            item.conversionQty = d.conversionQty;
            item.cost = d.cost;
            item.discount = d.discount;
            item.tax = d.tax;
            item.subtotal = lineSubtotal(d.quantity, d.cost, d.discount, d.tax);
            subtotal += toCentavos(d.quantity * d.cost);
            discount += toCentavos(d.discount);
            tax += toCentavos(d.tax);
            grand += toCentavos(item.subtotal);
            o.items.append(item);
        }
        o.subtotal = fromCentavos(subtotal);
        o.discountTotal = fromCentavos(discount);
        o.taxTotal = fromCentavos(tax);
        o.grandTotal = fromCentavos(grand);

        QVariantMap header = o.toMap();
        if (isNew) {
            // Abort makes a clash with an existing row an error instead of replacing that row.
            deps_.db.insert(QStringLiteral("purchase_orders"), header, AppDatabase::Conflict::Abort);
        } else {
            // The row of this id only; its number and creation time stay.
            header.remove(QStringLiteral("id"));
            header.remove(QStringLiteral("po_number"));
            header.remove(QStringLiteral("created_at"));
            deps_.db.update(QStringLiteral("purchase_orders"), header, QStringLiteral("id = ?"), {o.id});
        }
        // The old lines must go before the new ones are inserted: a line that keeps its id would
        // otherwise collide with its own earlier row. This is also how lines missing from the
        // input disappear.
        deps_.db.remove(QStringLiteral("purchase_order_items"), QStringLiteral("purchase_order_id = ?"), {o.id});
        // A line id that another order uses fails here rather than taking
        // that order's line over.
        for (const PurchaseOrderItem& item : o.items)
            deps_.db.insert(QStringLiteral("purchase_order_items"), item.toMap(), AppDatabase::Conflict::Abort);
        appendHistory(o.id, o.poNumber, isNew ? QStringLiteral("created") : QStringLiteral("updated"), userName,
                      o.status, now);
        return o;
    });
    audit(isNew ? QStringLiteral("PO_CREATED") : QStringLiteral("PO_UPDATED"), saved, input.userName);
    // Returns the lines by product name, as the reading methods do, rather than in input order.
    std::sort(saved.items.begin(), saved.items.end(),
              [](const PurchaseOrderItem& a, const PurchaseOrderItem& b) { return a.productName < b.productName; });
    return saved;
}

// Only the order's id is used to find and change the row. The result is the caller's copy with the
// new status, times and approval, so its remaining fields are as current as the caller's copy was.
// Throws when the order is gone or the stored status does not allow the step.
PurchaseOrder PurchaseOrderRepository::updateStatus(const PurchaseOrder& order, const StatusChange& change,
                                                    const QString& userName) {
    purchasing_access::requireSignedIn(deps_.user, kSignInMessage);
    deps_.db.ensurePurchaseOrderSchema();
    const QString now = nowText();
    const QString actor = purchasing_access::actingName(deps_.user, userName);
    const PurchaseOrder stored = deps_.db.transaction([&] {
        // The stored status decides, not the caller's copy of the order.
        const auto rows =
            deps_.db.rawQuery(QStringLiteral("SELECT * FROM purchase_orders WHERE id = ? LIMIT 1"), {order.id});
        if (rows.isEmpty()) throw AppError::state(QStringLiteral("Purchase order was not found."));
        const PurchaseOrder current = PurchaseOrder::fromMap(rows.first());
        if (!change.allowed(current)) throw AppError::state(change.refusal);
        QVariantMap values = change.extraValues;
        // Inserted after the extra values, so status and updated_at hold the values set here even
        // if the extras contained the same keys.
        values.insert(QStringLiteral("status"), change.status);
        values.insert(QStringLiteral("updated_at"), now);
        deps_.db.update(QStringLiteral("purchase_orders"), values, QStringLiteral("id = ?"), {order.id});
        appendHistory(order.id, current.poNumber, change.action, actor, change.status, now);
        // This is the row as it was before the update; only its number is used afterwards.
        return current;
    });
    // Gives the value just written for a column, or the caller's present one when this step did
    // not touch it. Cancelling an approved order therefore keeps its approver in the result.
    const auto extra = [&](const char* key, const QString& kept) {
        const auto it = change.extraValues.constFind(QString::fromLatin1(key));
        return it == change.extraValues.constEnd() ? kept : it.value().toString();
    };
    PurchaseOrder updated = order.copyWith(change.status, extra("approved_by", order.approvedBy),
                                           extra("approved_at", order.approvedAt), now);
    // The number comes from the database, so the audit entry refers to the right order even if the
    // caller's copy holds another number.
    updated.poNumber = stored.poNumber;
    audit(change.auditAction, updated, userName);
    return updated;
}

// Sends a draft on for approval. An order saved directly as pending skips this step, and a second
// submission is refused because the stored order is no longer a draft.
PurchaseOrder PurchaseOrderRepository::submitForApproval(const PurchaseOrder& order, const QString& userName) {
    return updateStatus(
        order,
        {purchase_order_status::kPendingApproval, QStringLiteral("submitted_for_approval"),
         QStringLiteral("PO_SUBMITTED_FOR_APPROVAL"), [](const PurchaseOrder& o) { return o.isDraft(); },
         QStringLiteral("Only draft purchase orders can be submitted for approval.")},
        userName);
}

// The only step with a role check, made before the database is read. The sign-in check has to come
// first although updateStatus() repeats it: it rejects a null user, which the role check then
// dereferences.
PurchaseOrder PurchaseOrderRepository::approve(const PurchaseOrder& order, const QString& userName) {
    purchasing_access::requireSignedIn(deps_.user, kSignInMessage);
    if (!purchasing_access::mayApprove(deps_.user->currentUserRole()))
        throw AppError::state(QStringLiteral("Only an owner, admin or manager can approve purchase orders."));
    const QString approver = purchasing_access::actingName(deps_.user, userName);
    return updateStatus(order,
                        {purchase_order_status::kApproved,
                         QStringLiteral("approved"),
                         QStringLiteral("PO_APPROVED"),
                         [](const PurchaseOrder& o) { return o.canApprove(); },
                         QStringLiteral("Only purchase orders pending approval can be approved."),
                         {{QStringLiteral("approved_by"), approver}, {QStringLiteral("approved_at"), nowText()}}},
                        userName);
}

// Needs a signed-in user but no particular role. Whether the order is still cancellable is decided
// by canCancel() on the stored row.
PurchaseOrder PurchaseOrderRepository::cancel(const PurchaseOrder& order, const QString& userName) {
    return updateStatus(order,
                        {purchase_order_status::kCancelled, QStringLiteral("cancelled"), QStringLiteral("PO_CANCELLED"),
                         [](const PurchaseOrder& o) { return o.canCancel(); },
                         QStringLiteral("This purchase order can no longer be cancelled.")},
                        userName);
}

// Like cancelling, this needs no particular role, and it leaves the approval columns as they are.
PurchaseOrder PurchaseOrderRepository::close(const PurchaseOrder& order, const QString& userName) {
    return updateStatus(order,
                        {purchase_order_status::kClosed, QStringLiteral("closed"), QStringLiteral("PO_CLOSED"),
                         [](const PurchaseOrder& o) { return o.canClose(); },
                         QStringLiteral("Only approved purchase orders can be closed.")},
                        userName);
}

// Prints the order as passed in, without reloading its header; the lines are fetched only when it
// carries none, as with a header read alone.
QString PurchaseOrderRepository::buildPrintablePurchaseOrder(const PurchaseOrder& order, bool supplierCopy) {
    const QList<PurchaseOrderItem> items = order.items.isEmpty() ? getItems(order.id) : order.items;
    const auto money = [](double v) { return AppFormatters::currency(v); };
    QStringList lines{QStringLiteral("PURCHASE ORDER"),
                      supplierCopy ? QStringLiteral("SUPPLIER COPY") : QStringLiteral("INTERNAL COPY"),
                      order.poNumber,
                      QStringLiteral("Status: ") + PurchaseOrderStatus::label(order.status),
                      QStringLiteral("Branch: ") + order.branchCode,
                      QStringLiteral("Supplier: ") + order.supplierName};
    // Skips the whole line when the value is empty, whereas the fixed lines above appear even
    // without a value.
    const auto optional = [&](const char* label, const QString& value) {
        if (!value.isEmpty()) lines << QString::fromLatin1(label) + value;
    };
    optional("Contact: ", order.contactPerson);
    optional("Phone: ", order.phone);
    optional("Address: ", order.address);
    optional("Terms: ", order.terms);
    lines << QString() << QStringLiteral("ITEMS");
    for (const PurchaseOrderItem& item : items) {
        lines << item.productName + QStringLiteral(" (") + item.unit + QStringLiteral(")");
        // The amount after "=" is the stored line subtotal with discount and tax included, so it
        // need not equal quantity times cost: 2 x 100 with a discount of 10 shows 190.
        lines << QStringLiteral("  ") + AppFormatters::quantity(item.quantity) + QStringLiteral(" x ") +
                     money(item.cost) + QStringLiteral(" = ") + money(item.subtotal);
    }
    lines << QString() << QStringLiteral("Subtotal: ") + money(order.subtotal)
          << QStringLiteral("Discount: ") + money(order.discountTotal)
          << QStringLiteral("Tax: ") + money(order.taxTotal) << QStringLiteral("Total: ") + money(order.grandTotal);
    lines << QString() << QStringLiteral("Created by: ") + order.createdBy
          << QStringLiteral("Created: ") + order.createdAt;
    optional("Approved by: ", order.approvedBy);
    // join() puts breaks only between lines, so the last one is added to end the text with a
    // newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace qpos
