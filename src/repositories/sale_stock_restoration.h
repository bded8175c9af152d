#pragma once

#include <QSet>
#include <QString>
#include <functional>

namespace qpos {

class AppDatabase;

// Gives back the product stock of a stored sale's lines when the sale is
// voided or refunded: combo components, linked component options, or the
// product's own and variant stock. Recipe ingredients and expiry batches
// stay deducted. Runs inside the caller's open AppDatabase::transaction.
class SaleStockRestoration {
public:
    SaleStockRestoration(AppDatabase& db, std::function<QString()> uuid);

    // Restores every line of the sale; answers the ids of the products whose
    // stock grew. status names the movement ("voided", "refunded").
    QSet<QString> restoreSale(const QString& saleId, const QString& invoiceNumber, const QString& status,
                              const QString& now);

private:
    QSet<QString> restoreLine(const QVariantMap& line, const QString& invoiceNumber, const QString& status,
                              const QString& now);
    void addStock(const QString& productId, double amount);
    void movement(const QString& productId, const QString& productName, double quantity, const QString& note,
                  const QString& now);

    AppDatabase& db_;
    std::function<QString()> uuid_;
};

}  // namespace qpos
