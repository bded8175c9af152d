#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/product.h"

namespace qpos {

class AppDatabase;
class Clock;
class ExpiryRepository;
class OfflineRecordQueue;

// The coffee-shop and laundry-shop switches of the store, read once at the
// start of a sale's (or an open-bill payment's) database transaction.
struct SaleModuleSwitches {
    bool coffeeShop = false;
    bool laundryShop = false;
};

// One sold line as the stock deduction needs it.
struct SaleLineDeduction {
    QString movementTime{};  // written as created_at on stock, recipe and supply movements
    QString reference{};     // the sale's invoice number
    QString saleId{};
    QString lineId{};
    QString productId{};
    QString productName{};
    QString variantName{};  // the variant selection, options joined by ", "
    double quantity = 0;    // above 0
    QString userName{};     // written on expiry movements
    SaleModuleSwitches modules{};
    // The sale's product rows from readSaleProducts(), kept equal to the
    // stored rows as the deduction changes their stock; none: every row is
    // read when it is needed.
    QHash<QString, Product>* products = nullptr;
};

// Takes the stock of one sold line out of the catalogue and the business
// modules' stores: combo components, component options, coffee and laundry
// recipes, module branch balances, the product's own and variant stock and
// its expiry batches. Every operation runs inside the caller's open
// AppDatabase::transaction and opens none of its own; a refusal throws an
// AppError whose message is shown to the cashier, and the caller's rollback
// takes back everything deducted so far.
class SaleStockDeduction {
public:
    struct Dependencies {
        AppDatabase& db;
        ExpiryRepository& expiry;
        OfflineRecordQueue& offline;
        std::function<QString()> deviceId{};  // this device's identifier (terminal lookup)
        std::function<QString()> uuid{};      // default: QUuid v4
        const Clock* clock = nullptr;         // default: Clock::system()
    };
    explicit SaleStockDeduction(Dependencies deps);

    // Reads both module switches from the preferred settings row.
    SaleModuleSwitches readModuleSwitches();

    // The stored rows of these products, read in one statement; a missing id
    // is absent from the answer.
    QHash<QString, Product> readSaleProducts(const QStringList& productIds);

    // Deducts one line; returns the ids of the products whose stock_qty changed.
    QSet<QString> deductLine(const SaleLineDeduction& line);

private:
    Dependencies deps_;
};

}  // namespace qpos
