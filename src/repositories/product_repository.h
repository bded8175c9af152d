#pragma once

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "models/brand.h"
#include "models/category.h"
#include "models/product.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class BatchStatement;
class Clock;
class CatalogSyncHook;
class PermissionChecker;
class ProductImageStore;

// The arguments of a bulk price markup. The applier is always the signed-in
// user, taken from the PermissionChecker, never from the caller.
struct PriceMarkupRequest {
    QString title{};
    QString markupType{};  // "percentage" or "fixed"
    double markupValue = 0;
    QString targetType{};    // the dialog's scope, stored unchanged
    QString priceField{};    // "retail" or "wholesale"
    QString roundingMode{};  // "nearest_1", "nearest_5", "nearest_10", else none
    QString notes{};
    QList<Product> products{};
};

// The SQL of the catalogue: products, categories, brands, combo components,
// branch assignments and price-markup batches. Calls are synchronous on the
// database's thread; image scaling runs on a worker (prepareProductImages).
class ProductRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        ProductImageStore& images;
        CatalogSyncHook* sync = nullptr;          // none: nothing is pushed
        const PermissionChecker* user = nullptr;  // the signed-in user, for audit and markups
        std::function<QString()> deviceId{};      // SessionService::getOrCreateDeviceId
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
        // InventoryAlertService::checkProductsByIds(ids, source) after a save.
        std::function<void(const QStringList&, const QString&)> stockAlertCheck{};
    };

    explicit ProductRepository(Dependencies deps);
    // What this repository was built with (a worker builds its own from it).
    const Dependencies& dependencies() const { return deps_; }
    virtual ~ProductRepository() = default;
    ProductRepository(const ProductRepository&) = delete;
    ProductRepository& operator=(const ProductRepository&) = delete;

    // ---- reading ----
    // Every product, active or not, by name (byte order), with variant component
    // data and combo components filled in; a combo's stock comes from its components.
    virtual QList<Product> getProducts();
    // One stored row as read (no hydration), or nothing.
    virtual std::optional<Product> getProductById(const QString& productId);
    virtual QList<Category> getCategories();
    virtual QList<Brand> getBrands();
    virtual QList<QVariantMap> getActiveBranches();
    // The branch this terminal sells from (branch_lookup::currentBranchId); "" without branches.
    virtual QString currentBranchId();
    virtual QList<QVariantMap> getProductBranchAssignments(const QString& productId);

    // ---- saving and deleting ----
    // Gives a new product its id and stores its images on a worker thread;
    // the result is ready for saveProduct, which then keeps the stored files.
    // pickedImagePaths: the paths the user picked in this edit (any folder);
    // every other path is only copied from inside the application-data folder.
    QFuture<Product> prepareProductImages(const Product& product, const QSet<QString>& pickedImagePaths = {});
    // Stores the product, its combo components, a price audit entry and its
    // branch assignments in one transaction. An empty assignment list leaves the
    // assignments untouched. Returns the saved product (id, stored image paths).
    virtual Product saveProduct(const Product& product, const QList<QVariantMap>& branchAssignments = {},
                                const QSet<QString>& pickedImagePaths = {});
    // Deletes the product and its combo lines (as combo and as component) with
    // its audit entry in one transaction.
    virtual void deleteProduct(const QString& productId);
    virtual Category saveCategory(const Category& category);
    virtual void deleteCategory(const QString& categoryId);
    virtual Brand saveBrand(const Brand& brand);
    virtual void deleteBrand(const QString& brandId);

    // ---- price markup ----
    // Applies the markup to the active products in one transaction, with the
    // batch, its items and an audit entry; returns the batch id.
    virtual QString applyPriceMarkup(const PriceMarkupRequest& request);
    static double markedUpPrice(const QString& markupType, const QString& roundingMode, double markupValue,
                                double oldPrice);
    virtual QList<QVariantMap> getMarkupBatches();
    virtual QList<QVariantMap> getMarkupItems(const QString& batchId);

    // While one lives, this repository's saves write each product row (and
    // clear its combo lines) through statements prepared once for them on
    // the database's open connection and bound straight to SQLite, instead of
    // a lookup in the connection's statement cache and the driver's copy of
    // every value: for an import saving thousands of products on a
    // connection of its own. The rows written are the same. Made and ended on
    // the connection's thread, while the connection stays open; one made
    // while another lives changes nothing.
    class BulkSaves {
    public:
        explicit BulkSaves(ProductRepository& repository);
        ~BulkSaves();
        BulkSaves(const BulkSaves&) = delete;
        BulkSaves& operator=(const BulkSaves&) = delete;

    private:
        friend class ProductRepository;
        ProductRepository& repository_;
        bool owns_ = false;  // false while another one was already in place
        std::unique_ptr<BatchStatement> upsert_;
        std::unique_ptr<BatchStatement> clearCombo_;
    };

    // ---- hydration steps (public for tests and callers that read rows themselves) ----
    static QList<Product> hydrateVariantComponents(QList<Product> products);
    QList<Product> hydrateComboComponents(QList<Product> products);
    static double availableComboStock(const QList<ProductComboComponent>& components);

private:
    void ensureProductSchema();
    QString newId() const;
    QString nowText() const;
    QString deviceId() const;
    Product withStoredImages(const Product& product, const QSet<QString>& picked, bool runStores) const;
    void ensureUniqueProductCodes(const Product& product);
    void recordAudit(const QString& action, const QString& reference, const std::optional<QVariantMap>& before,
                     const std::optional<QVariantMap>& after, const QString& reason);

    Dependencies deps_;
    BulkSaves* bulk_ = nullptr;
};

}  // namespace qpos
