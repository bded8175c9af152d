/*
 * Puts the quantities of a sale's stored lines back into stock and logs each gain as a
 * stock_movements row. restoreSale reads the lines and restoreLine sends each one down a single
 * route: the components of a combo, the products linked to the chosen options, or the sold product
 * itself. addStock raises the amount and movement records it, and the ids that grew are collected
 * into one set for the caller. Variant stocks are read, changed and written back as a whole, so
 * the work relies on the caller's open transaction.
 */
#include "repositories/sale_stock_restoration.h"

#include <QVariantMap>

#include "local_db/app_database.h"
#include "models/product.h"
#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// Absent or null counts as on.
bool switchOn(const QVariant& v) { return isMissing(v) || decimalOr(v, 1) != 0; }

}  // namespace

// uuid is called once for each movement row and has no fallback here, so it must hold a callable:
// calling an empty std::function throws.
SaleStockRestoration::SaleStockRestoration(AppDatabase& db, std::function<QString()> uuid)
    : db_(db), uuid_(std::move(uuid)) {}

// Nothing here marks the sale as restored, so a second call for the same sale adds the quantities
// again. A product sold on several lines is raised once per line but appears once in the answer.
QSet<QString> SaleStockRestoration::restoreSale(const QString& saleId, const QString& invoiceNumber,
                                                const QString& status, const QString& now) {
    QSet<QString> restored;
    const auto lines =
        db_.rawQuery(QStringLiteral("SELECT product_id, product_name, variant_name, quantity FROM transaction_items "
                                    "WHERE transaction_id = ? ORDER BY rowid"),
                     {saleId});
    for (const QVariantMap& line : lines) restored.unite(restoreLine(line, invoiceNumber, status, now));
    return restored;
}

// The sum is made in SQL, so repeated calls for one product add up: 5, then +2 and +3, gives 10.
// Without COALESCE a null stock would stay null, because null plus a number is null.
void SaleStockRestoration::addStock(const QString& productId, double amount) {
    db_.execute(QStringLiteral("UPDATE products SET stock_qty = COALESCE(stock_qty, 0) + ? WHERE id = ?"),
                {amount, productId});
}

// Conflict::Abort lets a repeated id fail instead of replacing an earlier movement.
void SaleStockRestoration::movement(const QString& productId, const QString& productName, double quantity,
                                    const QString& note, const QString& now) {
    db_.insert(QStringLiteral("stock_movements"),
               withEmptyTexts({{QStringLiteral("id"), uuid_()},
                               {QStringLiteral("product_id"), productId},
                               {QStringLiteral("product_name"), productName},
                               {QStringLiteral("type"), QStringLiteral("adjustment")},
                               {QStringLiteral("quantity"), quantity},
                               {QStringLiteral("note"), note},
                               {QStringLiteral("created_at"), now},
                               {QStringLiteral("sync_status"), QStringLiteral("pending")}}),
               AppDatabase::Conflict::Abort);
}

QSet<QString> SaleStockRestoration::restoreLine(const QVariantMap& line, const QString& invoiceNumber,
                                                const QString& status, const QString& now) {
    QSet<QString> restored;
    const QString productId = cleanText(line.value(QStringLiteral("product_id")));
    const QString lineName = cleanText(line.value(QStringLiteral("product_name")));
    const double quantity = decimalOr(line.value(QStringLiteral("quantity")), 0);
    // Written as !(quantity > 0) so that NaN is turned away along with zero and negative
    // quantities.
    if (productId.isEmpty() || !(quantity > 0)) return restored;
    const auto rows = db_.rawQuery(
        QStringLiteral("SELECT stock_qty, variant_stocks, track_stock_quantity, track_variant_quantity, product_type, "
                       "variant_component_product_ids, variant_component_quantities FROM products WHERE id = ?"),
        {productId});
    if (rows.isEmpty()) return restored;
    const QVariantMap& product = rows.first();

    // A combo ends here even when no component qualifies; its own stock_qty is not raised. The
    // join leaves out components whose product row is gone.
    if (cleanText(product.value(QStringLiteral("product_type"))).toLower() == QLatin1String("combo")) {
        const auto components = db_.rawQuery(
            QStringLiteral("SELECT c.component_product_id AS id, c.qty_used AS qty_used, p.name AS name, "
                           "p.track_stock_quantity AS track FROM combo_components c "
                           "JOIN products p ON p.id = c.component_product_id WHERE c.combo_product_id = ?"),
            {productId});
        for (const QVariantMap& c : components) {
            const QString id = cleanText(c.value(QStringLiteral("id")));
            // qty_used is per combo sold: 2 per combo on a line of 3 gives back 6.
            const double amount = decimalOr(c.value(QStringLiteral("qty_used")), 0) * quantity;
            if (id.isEmpty() || !(amount > 0) || !switchOn(c.value(QStringLiteral("track")))) continue;
            addStock(id, amount);
            movement(id, cleanText(c.value(QStringLiteral("name"))), amount,
                     QStringLiteral("Restored from void ") + invoiceNumber + QStringLiteral(" as ") + lineName +
                         QStringLiteral(" component"),
                     now);
            restored.insert(id);
        }
        return restored;
    }

    const QStringList options =
        Product::variantNamesFromSelection(cleanText(line.value(QStringLiteral("variant_name"))));
    const auto linked = Product::parseStringMap(product.value(QStringLiteral("variant_component_product_ids")));
    const auto perUnit = Product::parseVariantValues(product.value(QStringLiteral("variant_component_quantities")));
    // One linked option is enough to send the whole line down this route. Options without a link
    // are then skipped, and the sold product's own stock stays as it is.
    bool anyLinked = false;
    for (const QString& option : options)
        if (!linked.value(option).trimmed().isEmpty()) anyLinked = true;
    if (anyLinked) {
        for (const QString& option : options) {
            const QString id = linked.value(option).trimmed();
            if (id.isEmpty()) continue;
            // A missing, zero or negative per-unit amount counts as 1. For a line of 3, an amount
            // of 0.5 gives back 1.5 and no entry gives back 3.
            double each = perUnit.value(option, 1);
            if (!(each > 0)) each = 1;
            const double amount = each * quantity;
            const auto target =
                db_.rawQuery(QStringLiteral("SELECT name, track_stock_quantity FROM products WHERE id = ?"), {id});
            if (!(amount > 0) || target.isEmpty() ||
                !switchOn(target.first().value(QStringLiteral("track_stock_quantity"))))
                continue;
            addStock(id, amount);
            QString name = cleanText(target.first().value(QStringLiteral("name")));
            if (name.isEmpty()) name = option;
            movement(id, name, amount,
                     QStringLiteral("Restored from void ") + invoiceNumber + QStringLiteral(" as ") + lineName +
                         QStringLiteral(": ") + option,
                     now);
            restored.insert(id);
        }
        return restored;
    }

    // With product tracking off, the variant stocks are left alone too.
    if (!switchOn(product.value(QStringLiteral("track_stock_quantity")))) return restored;
    addStock(productId, quantity);
    if (switchOn(product.value(QStringLiteral("track_variant_quantity"))) && !options.isEmpty()) {
        auto stocks = Product::parseVariantValues(product.value(QStringLiteral("variant_stocks")));
        // Each chosen option gets the full quantity, and one without an entry starts at 0. Selling
        // 2 with options at 4 and 1 leaves 6 and 3, while the product's own stock rises by 2 once.
        for (const QString& option : options) stocks.insert(option, stocks.value(option, 0) + quantity);
        db_.execute(QStringLiteral("UPDATE products SET variant_stocks = ? WHERE id = ?"),
                    {Product::encodeVariantValues(stocks), productId});
    }
    movement(productId, lineName, quantity,
             QStringLiteral("Restored from ") + status + QLatin1Char(' ') + invoiceNumber, now);
    restored.insert(productId);
    return restored;
}

}  // namespace qpos
