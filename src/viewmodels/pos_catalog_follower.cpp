#include "viewmodels/pos_catalog_follower.h"

#include <QSet>

#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

namespace qpos {

PosCatalogFollower::PosCatalogFollower(PosViewModel& pos, ProductViewModel& catalog, QObject* parent)
    : QObject(parent), catalog_(&catalog) {
    QPointer<PosViewModel> source(&pos);
    connect(&pos, &PosViewModel::changed, this, [this, source] {
        if (source) follow(source->isProcessing(), source->lastTransactionId(), source->cart());
    });
}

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
        if (lastSale && lastSale != saleBefore_)
            catalog_->refreshProducts(ids_);
        else
            catalog_->releaseAdoptedRevision();
        ids_.clear();
    }
}

}  // namespace qpos
