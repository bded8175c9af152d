#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "models/product_expiry_batch.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class PermissionChecker;

// Expired and soon-expiring stock: only batches with a quantity above 0 count.
struct ExpiryDashboardSummary {
    int expiredCount = 0;
    int expiringCount = 0;
    int criticalCount = 0;  // expiring within 7 days, whatever the warning days
    double expiredQuantity = 0;
    double expiringQuantity = 0;
};

// What receiving passes for one new expiry batch.
struct NewExpiryBatch {
    QString productId{};
    QString productName{};
    QString expiryDate{};
    QString manufacturingDate{};
    QString bestBeforeDate{};
    double quantity = 0;
    QString stockReceiptId{};
    QString stockReceiptNumber{};
    QString supplierName{};
    QString createdBy{};
};

// Product expiry batches, sold first-expiry-first-out. Every operation runs
// inside the caller's AppDatabase::transaction (the sale's or the receipt's):
// it refuses to run outside one, and its own work becomes a savepoint of it.
class ExpiryRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
        AuditRecorder* audit = nullptr;           // none: disposals and returns are not audited
        const PermissionChecker* user = nullptr;  // none: disposals and returns are refused
    };
    static constexpr int kCriticalDays = 7;
    explicit ExpiryRepository(Dependencies deps);

    static const QString& expiredMessage();

    // Fails with expiredMessage() when the product tracks expiry and its
    // sellable batches hold less than the quantity.
    void validateCanSellProduct(const QString& productId, double quantity);
    // A sale's stock out of the sellable batches, earliest expiry first, for a
    // product whose row is already read (tracksExpiry: its
    // track_expiry_date; false takes nothing). Checks first that the batches
    // hold the quantity, then writes one "sold" movement per batch touched.
    // Opens no savepoint: a refusal throws expiredMessage() before anything is
    // written, and the caller's rollback takes back the rest of the sale.
    void sellFefoForProduct(const QString& createdBy, const QString& productId, const QString& referenceNumber,
                            double quantity, bool tracksExpiry);
    // The same for a coffee recipe ingredient; an ingredient without batch
    // rows is not limited.
    void validateCoffeeIngredientAvailable(const QString& ingredientId, double quantity);
    void deductFefoForCoffeeIngredient(const QString& ingredientId, const QString& referenceNumber, double quantity);

    ProductExpiryBatch addProductBatch(const NewExpiryBatch& batch);
    void setProductExpiryTracking(const QString& productId);

    // Active, non-expired batches with stock, in first-expiry-first-out order.
    QList<ProductExpiryBatch> activeSellableBatches(const QString& productId);

    // Every batch whatever its status or quantity, earliest expiry first.
    QList<ProductExpiryBatch> getAllBatches();
    ExpiryDashboardSummary getDashboardSummary(int warningDays);

    // Take a quantity out of one batch as thrown away or as sent back. The
    // batch, the product's stock (never below 0), a "stock_out" movement and
    // an expiry movement change in one transaction whose batch quantity is
    // read inside it; the audit entry follows the commit. Needs "inventory.adjust".
    void disposeBatch(const QString& batchId, const QString& reason, const QString& createdBy, double quantity);
    void returnBatchToSupplier(const QString& batchId, const QString& reason, const QString& createdBy,
                               double quantity);

private:
    struct BatchAction;
    void takeFromBatch(const BatchAction& action, const QString& batchId, const QString& reason,
                       const QString& createdBy, double quantity);
    struct CoffeeBatch {
        QString id;
        QString ingredientName;
        double quantity = 0;
    };
    // nullopt: the ingredient has no sellable-status batch rows at all.
    std::optional<QList<CoffeeBatch>> coffeeBatches(const QString& ingredientId);
    void requireTransaction() const;
    bool tracksExpiry(const QString& productId);
    void insertMovement(const ProductExpiryBatch& batch, const QString& type, double quantity, const QString& reference,
                        const QString& note, const QString& createdBy, const QString& createdAt);
    QString newId() const;
    QString nowText() const;
    QDate today() const;

    Dependencies deps_;
};

}  // namespace qpos
