#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "models/product.h"

namespace qpos {

// Where ProductRepository hands each committed catalogue change to the backend
// push. Every call comes after the local commit and must neither throw nor
// block: an implementation starts its network work and returns. The default
// does nothing, which is what a terminal without backend sync needs.
class CatalogSyncHook {
public:
    virtual ~CatalogSyncHook() = default;

    // A product upsert with the branch assignments given to the save.
    virtual void productSaved(const Product& product, const QList<QVariantMap>& branchAssignments) {}
    // Many product upserts at once, in the order they were saved, none with
    // branch assignments (an import's saves once its run ends). The default
    // hands each to productSaved.
    virtual void productsSaved(const QList<Product>& products);
    // A category or brand upsert; table is "categories" or "brands", data holds id and name.
    virtual void masterDataSaved(const QString& table, const QVariantMap& data) {}
    // A delete; table is "products", "categories" or "brands".
    virtual void masterDataDeleted(const QString& table, const QString& id) {}
};

inline void CatalogSyncHook::productsSaved(const QList<Product>& products) {
    for (const Product& product : products) productSaved(product, {});
}

}  // namespace qpos
