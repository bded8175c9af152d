/*
 * Turns the counter's notifications into the start and the end of a sale, and acts on those two
 * moments alone. At the start it notes the last sale and the products in the cart and has the
 * catalogue adopt the next revision. At the end a changed sale id means the sale was stored, so
 * the noted products are re-read; otherwise the revision is released. The re-read goes through a
 * worker when a database path is set, with a direct refresh as the fallback.
 */
#include "viewmodels/pos_catalog_follower.h"

#include <QSet>

#include "local_db/sql_runner.h"
#include "local_db/worker_connection.h"
#include "utils/log_categories.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

namespace qpos {

PosCatalogFollower::PosCatalogFollower(PosViewModel& pos, ProductViewModel& catalog, QObject* parent)
    : QObject(parent), catalog_(&catalog) {
    // The guarded pointer turns null once the view model is destroyed, so a late notification does
    // nothing.
    QPointer<PosViewModel> source(&pos);
    const auto notified = [this, source] {
        if (source) follow(source->isProcessing(), source->lastTransactionId(), source->cart());
    };
    connect(&pos, &PosViewModel::processingStarted, this, notified);
    connect(&pos, &PosViewModel::changed, this, notified);
}

// Ids are trimmed, blanks are dropped and repeats are skipped, so a component shared by two lines
// is read once. The order is that of first appearance.
QStringList PosCatalogFollower::changedProductIds(const QList<CartItem>& cart) {
    QStringList ids;
    QSet<QString> seen;
    auto add = [&](const QString& id) {
        const QString t = id.trimmed();
        if (t.isEmpty() || seen.contains(t)) return;
        seen.insert(t);
        ids << t;
    };
    for (const CartItem& line : cart) {
        add(line.product.id);
        for (const ProductComboComponent& c : line.product.comboComponents) add(c.componentProductId);
        for (const auto& [option, componentId] : line.product.variantComponentProductIds) add(componentId);
    }
    return ids;
}

// processing_ remembers the previous state, so repeated notifications within one sale change
// nothing. The ids are taken at the start; the cart passed at the end is not read.
void PosCatalogFollower::follow(bool processing, const std::optional<QString>& lastSale, const QList<CartItem>& cart) {
    if (!catalog_) return;
    if (processing && !processing_) {
        processing_ = true;
        saleBefore_ = lastSale;
        ids_ = changedProductIds(cart);
        catalog_->adoptNextRevision();
        return;
    }
    if (!processing && processing_) {
        processing_ = false;
        // An unchanged or absent sale id means nothing new was stored.
        if (lastSale && lastSale != saleBefore_)
            refreshSold(ids_);
        else
            catalog_->releaseAdoptedRevision();
        ids_.clear();
    }
}

void PosCatalogFollower::refreshSold(const QStringList& ids) {
    if (ids.isEmpty()) return;
    if (databasePath_.isEmpty()) {
        catalog_->refreshProducts(ids);
        return;
    }
    // The callbacks may run after the catalogue is gone, hence the guarded pointer and the copied
    // ids.
    QPointer<ProductViewModel> catalog = catalog_;
    runOnWorkerConnection(
        this, QStringLiteral("sold products"), databasePath_,
        [ids](AppDatabase& db) {
            // As ProductRepository::getProductById reads a product, by its id.
            QStringList columns;
            for (const QString& c : Product::columns()) columns << SqlRunner::quoteIdentifier(c);
            const QString sql = QStringLiteral("SELECT %1 FROM products WHERE id = ? LIMIT 1")
                                    .arg(columns.join(QStringLiteral(", ")));
            QHash<QString, std::optional<Product>> fresh;
            for (const QString& id : ids) {
                const auto rows = db.rawQuery(sql, {id});
                // An id without a row is still entered, with no product, so the patch can tell a
                // missing product from one that was not read.
                fresh.insert(id, rows.isEmpty() ? std::nullopt : std::optional<Product>(Product::fromMap(rows.first())));
            }
            return fresh;
        },
        [catalog, ids](const QHash<QString, std::optional<Product>>& fresh) {
            if (catalog) catalog->patchProductsInBackground(ids, fresh);
        },
        [catalog, ids](const AppError& e) {
            // The sale stands; the catalogue reads the products here instead.
            qCWarning(lcSales).noquote() << QStringLiteral("Reading the sold products failed: ") + e.message();
            if (!catalog) return;
            // The fallback can throw as well; catching it here keeps the error from escaping the
            // callback.
            try {
                catalog->refreshProducts(ids);
            } catch (const std::exception& again) {
                qCWarning(lcSales).noquote() << QStringLiteral("Catalog reload after a sale failed: ") + again.what();
            }
        });
}

}  // namespace qpos
