#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "models/cart_item.h"

namespace qpos {

class PosViewModel;
class ProductViewModel;

// Keeps the catalogue current after a sale without reloading it: while the
// cart is being stored the catalogue takes the sale's refresh revision
// without a full reload, and once the sale is stored it re-reads only the
// products the sale changed (its lines and their combo and variant
// components). A refused sale gives the revision back.
//
// With a database path the products are read on a worker's own connection
// and patched in once read, so the cashier's press never waits for them;
// without one they are read on this thread once the sale is stored.
class PosCatalogFollower : public QObject {
    Q_OBJECT
public:
    PosCatalogFollower(PosViewModel& pos, ProductViewModel& catalog, QObject* parent = nullptr);

    // The products a sale of these lines changes.
    static QStringList changedProductIds(const QList<CartItem>& cart);

    // One notification of the cart: whether a sale is being stored, the last
    // stored sale and the cart at that moment.
    void follow(bool processing, const std::optional<QString>& lastSale, const QList<CartItem>& cart);
    // Reads the sold products from this file on a worker from now on.
    void setDatabasePath(const QString& path) { databasePath_ = path; }

private:
    void refreshSold(const QStringList& ids);

    QPointer<ProductViewModel> catalog_;
    bool processing_ = false;
    std::optional<QString> saleBefore_;
    QStringList ids_;
    QString databasePath_;
};

}  // namespace qpos
