/*
 * Builds the kiosk menu from the active products and writes customers' orders with their lines to
 * the local database. Reading the menu and placing an order both run the schema step before they
 * touch a table. An order reads the clock once, and that reading supplies its created_at text, the
 * date in its number and the day whose orders are counted, so these agree even at midnight. The
 * count, the search for a free number and the inserts share one transaction, so a failure in
 * between uses up no number.
 */
#include "repositories/kiosk_repository.h"

#include <QDate>
#include <QDateTime>
#include <QUuid>
#include <cmath>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/row_stream.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {

namespace {

// Compared as exact text in createOrder: "cashier payment" in small letters would get the payment
// status "pending".
const QString kCashierPayment = QStringLiteral("Cashier Payment");

// The columns the menu reads; Product::fromMap gives the others their defaults.
const QString kCatalogSql = QStringLiteral(
    "SELECT id, name, sku, category_name, unit, selling_price, stock_qty, track_stock_quantity, is_active "
    "FROM products WHERE is_active = ? ORDER BY category_name ASC, name ASC");

// A text for a NOT NULL column: a null text (never typed) is stored as "".
QString storedText(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

}  // namespace

// The database is held by reference and the clock by pointer, so both must outlive this object.
KioskRepository::KioskRepository(Dependencies deps) : deps_(std::move(deps)) {}

const QString& KioskRepository::emptyOrderMessage() {
    static const QString message = QStringLiteral("Cannot place an empty kiosk order.");
    return message;
}

// Called once for an order and once more for each of its lines, so an order of three lines takes
// four ids. An injected function has to return a different id on each call.
QString KioskRepository::newId() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString KioskRepository::descriptionFor(const Product& product) {
    QStringList parts;
    const QString sku = product.sku.trimmed();
    if (!sku.isEmpty()) parts << QStringLiteral("SKU ") + sku;
    const QString unit = product.unit.trimmed();
    if (!unit.isEmpty()) parts << QStringLiteral("Unit: ") + unit;
    // Infinity and NaN are left out because llround has no defined result for them. A finite level
    // is rounded half away from zero, so 2.5 is shown as "Stock 3".
    if (product.trackStockQuantity && std::isfinite(product.stockQty))
        parts << QStringLiteral("Stock ") + QString::number(static_cast<qint64>(std::llround(product.stockQty)));
    if (parts.isEmpty()) return QStringLiteral("Available menu item.");
    return parts.join(QStringLiteral(" \u2022 "));
}

QList<KioskCatalogItem> KioskRepository::getCatalogItems() {
    deps_.db.ensureQueueingKioskSchema();
    QList<KioskCatalogItem> items;
    forEachRow(deps_.db, kCatalogSql, {1}, [&](const QVariantMap& row) {
        const Product p = Product::fromMap(row);
        // The query has already limited the rows to is_active = 1; this drops a row only where
        // Product::fromMap reads the flag differently.
        if (!p.isActive) return;
        const QString category = p.categoryName.trimmed();
        // "Retail" is filled in after the database has sorted, so a product with a blank category
        // stands where the blank text sorts, not beside products stored as "Retail".
        items.append({.id = p.id,
                      .name = p.name,
                      .category = category.isEmpty() ? QStringLiteral("Retail") : category,
                      .description = descriptionFor(p),
                      .price = p.sellingPrice,
                      .stockQuantity = p.stockQty,
                      .tracksStock = p.trackStockQuantity});
    });
    return items;
}

// The padding is a minimum width and cuts nothing off: sequence 7 gives "0007", and 12345 stays
// "12345".
QString KioskRepository::orderNumber(const QDate& day, int sequence) {
    return QStringLiteral("K-%1-%2").arg(day.toString(QStringLiteral("yyMMdd"))).arg(sequence, 4, 10, QLatin1Char('0'));
}

// Runs inside the order's transaction: the day's orders are counted, and a
// number that is already taken (an order whose time was stored on another
// day, a clock set back) moves on to the next free one.
QString KioskRepository::nextOrderNumber(const QDateTime& now) {
    // The window is half-open and ends at the next calendar day's midnight, not 24 hours after the
    // start, so a day of 23 or 25 hours is still counted whole. The bounds are ISO texts, which
    // compare in time order.
    const QDate day = now.date();
    const QString start = isoTimestamp(QDateTime(day, QTime(0, 0)));
    const QString end = isoTimestamp(QDateTime(day.addDays(1), QTime(0, 0)));
    const QList<QVariantMap> rows = deps_.db.rawQuery(
        QStringLiteral("SELECT COUNT(*) AS count FROM kiosk_orders WHERE created_at >= ? AND created_at < ?"),
        {start, end});
    // With three orders stored today the first number tried is 4. If that one is taken, the loop
    // below tries 5, then 6, until a lookup finds no row.
    int sequence = rows.isEmpty() ? 1 : rows.first().value(QStringLiteral("count")).toInt() + 1;
    QString number = orderNumber(day, sequence);
    while (
        !deps_.db
             .rawQuery(QStringLiteral("SELECT 1 AS taken FROM kiosk_orders WHERE order_number = ? LIMIT 1"), {number})
             .isEmpty())
        number = orderNumber(day, ++sequence);
    return number;
}

QString KioskRepository::createOrder(const KioskOrderInput& order) {
    deps_.db.ensureQueueingKioskSchema();
    if (order.lines.isEmpty()) throw AppError::state(emptyOrderMessage());
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    const LocalTimestamp now = clock.now();
    const QString createdAt = now.toIso();
    // Taken before the order row is written because the lines store it as their order_id.
    const QString orderId = newId();
    return deps_.db.transaction([&] {
        const QString number = nextOrderNumber(now.toDateTime());
        // The subtotal and total are stored as the caller worked them out; nothing here adds up
        // the lines. The map also fixes the starting state of an order: "received", with tax and
        // discount at 0.
        deps_.db.insert(QStringLiteral("kiosk_orders"),
                        {{QStringLiteral("id"), orderId},
                         {QStringLiteral("order_number"), number},
                         {QStringLiteral("customer_name"), storedText(order.customerName.trimmed())},
                         {QStringLiteral("phone"), storedText(order.phone.trimmed())},
                         {QStringLiteral("order_type"), storedText(order.orderType)},
                         {QStringLiteral("table_number"), storedText(order.tableNumber.trimmed())},
                         {QStringLiteral("notes"), storedText(order.notes.trimmed())},
                         {QStringLiteral("payment_method"), storedText(order.paymentMethod)},
                         {QStringLiteral("payment_status"), order.paymentMethod == kCashierPayment
                                                                ? QStringLiteral("pending_counter_payment")
                                                                : QStringLiteral("pending")},
                         {QStringLiteral("status"), QStringLiteral("received")},
                         {QStringLiteral("subtotal"), order.subtotal},
                         {QStringLiteral("tax"), 0.0},
                         {QStringLiteral("discount"), 0.0},
                         {QStringLiteral("total"), order.total},
                         {QStringLiteral("created_at"), createdAt},
                         {QStringLiteral("updated_at"), createdAt}},
                        AppDatabase::Conflict::Abort);
        // Lines carry the order's created_at, not a time of their own. Their names, category and
        // unit price are copies, so a later change to the product leaves a placed order as it was.
        for (const KioskOrderLineInput& line : order.lines)
            deps_.db.insert(QStringLiteral("kiosk_order_items"),
                            {{QStringLiteral("id"), newId()},
                             {QStringLiteral("order_id"), orderId},
                             {QStringLiteral("product_id"), storedText(line.productId)},
                             {QStringLiteral("product_name"), storedText(line.productName)},
                             {QStringLiteral("category_name"), storedText(line.categoryName)},
                             {QStringLiteral("quantity"), line.quantity},
                             {QStringLiteral("unit_price"), line.unitPrice},
                             {QStringLiteral("line_total"), line.lineTotal},
                             {QStringLiteral("notes"), storedText(line.notes)},
                             {QStringLiteral("created_at"), createdAt}},
                            AppDatabase::Conflict::Abort);
        return number;
    });
}

}  // namespace qpos
