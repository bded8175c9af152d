#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/brand.h"
#include "models/category.h"
#include "models/product.h"
#include "models/product_code_index.h"
#include "repositories/product_repository.h"
#include "utils/worker.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AppRefreshController;
class PermissionChecker;

// The catalogue as the catalogue screens see it: the loaded products,
// categories and brands, the search and category filter, and every catalogue
// write with its permission check. Emits changed() whenever what it shows
// changes. Cost figures are hidden (0) from users without "financial.view_cost".
class ProductViewModel : public QObject {
    Q_OBJECT
public:
    ProductViewModel(ProductRepository& repository, const PermissionChecker* user, QObject* parent = nullptr);

    // The whole catalogue of the last load, in the repository's order.
    const QList<Product>& products() const;
    // The products that pass the search text and the category filter.
    const QList<Product>& filteredProducts() const;
    // The same rows one by one, without building that list (a keystroke that
    // shows the first few of twenty thousand matches copies only those).
    qsizetype filteredCount() const { return filtered_.size(); }
    const Product& filteredAt(qsizetype i) const;
    const QList<Category>& categories() const { return categories_; }
    const QList<Brand>& brands() const { return brands_; }
    bool isLoading() const { return isLoading_; }
    bool isRefreshing() const { return isRefreshing_; }
    const QString& searchQuery() const { return searchQuery_; }
    const QString& selectedCategory() const { return selectedCategory_; }
    int lastRefreshRevision() const { return revisions_.seenRevision(); }
    // Counts the changes of the loaded catalogue (loads, patches, writes),
    // not of the search or filter: readers that keep something derived from
    // products() rebuild it when this moves.
    int catalogueVersion() const { return catalogueVersion_; }
    // The change that made the current catalogue version when it was a
    // patch in place (refreshProducts, patchProducts, patchProductsInBackground
    // without a product gone): the same rows in the same order, `rows`
    // written again. A reader whose lists were derived from version `from`
    // patches them for those rows instead of deriving them from every
    // product again. None after any other change.
    struct CataloguePatch {
        int from = -1;
        int to = -1;
        QList<qsizetype> rows;         // ascending
        bool categoriesMoved = false;  // a row's category name changed
        bool codesMoved = false;       // a row's barcode or SKU changed
    };
    std::optional<CataloguePatch> patchToCurrent() const;
    const QString& lastLoadReason() const { return lastLoadReason_; }

    // The product whose barcode, else whose SKU, equals the code (trimmed,
    // letter case ignored); a hash lookup over the loaded catalogue.
    std::optional<Product> findByCode(const QString& code) const;

    bool canViewCost() const;

    // The refresh revision this view model follows (RevisionFollower's
    // rules): another writer's revision reloads once (in the background when
    // a background reader is given); this view model's own revision, and the
    // one a sale's caller adopted, are taken without a reload.
    RevisionFollower& revisions() { return revisions_; }

    // What a load reads, as a worker reads it.
    struct Catalogue {
        QList<Product> products;
        QList<Category> categories;
        QList<Brand> brands;
    };
    // Reads the catalogue on a worker thread with its own connection (set by
    // the application); without one every load runs on this thread.
    void setBackgroundReader(std::function<Catalogue()> read) { backgroundRead_ = std::move(read); }

    // Loads products, categories and brands on this thread; an answer of a
    // background load still on its way is dropped.
    void loadProducts(const QString& reason = QStringLiteral("manual"));
    // The same on a worker when a background reader is given (isLoading or
    // isRefreshing until the answer is in; the newest load's answer wins),
    // else loadProducts.
    void loadProductsInBackground(const QString& reason);
    // Re-reads only these products (a sale changed their stock) and updates
    // the cached list in place, with the stock of the variant and combo
    // components that point at them; a product no longer stored leaves the
    // list. Notifies once.
    void refreshProducts(const QStringList& ids);
    // The same with the products already read (`fresh`: each id's stored
    // row, none for a product no longer stored), e.g. on a worker.
    void patchProducts(const QStringList& ids, const QHash<QString, std::optional<Product>>& fresh);
    // The same, with the rows copied and patched on a worker: the lists the
    // screens hold share this catalogue's rows, and patching them here would
    // copy twenty thousand products on this thread. The patched list is taken
    // when it comes back (patchProducts here when the catalogue changed
    // meanwhile or a product is no longer stored), and the rows it replaces
    // are released on a worker.
    void patchProductsInBackground(const QStringList& ids, const QHash<QString, std::optional<Product>>& fresh);
    // The next refresh revision comes from a change whose products the caller
    // refreshes itself (refreshProducts): it is taken without a full reload.
    // releaseAdoptedRevision gives it back when that change did not happen.
    void adoptNextRevision();
    void releaseAdoptedRevision();
    void setSearchQuery(const QString& text);
    void setCategory(const QString& name);

    // Stores the images on a worker, then saves on this thread and updates the
    // cached list in place. Needs "inventory.add_product" for a new product and
    // "inventory.edit_product" for an existing one. pickedImagePaths: the image
    // files the user picked in this edit.
    QFuture<Product> saveProduct(const Product& product, const QList<QVariantMap>& branchAssignments = {},
                                 const QSet<QString>& pickedImagePaths = {});
    void deleteProduct(const QString& productId);
    Category saveCategory(const Category& category);
    void deleteCategory(const QString& categoryId);
    Brand saveBrand(const Brand& brand);
    void deleteBrand(const QString& brandId);
    // Applied as the signed-in user (who needs "inventory.edit_product").
    QString applyPriceMarkup(const PriceMarkupRequest& request);
    static double previewMarkedUpPrice(const QString& markupType, const QString& roundingMode, double markupValue,
                                       double oldPrice);

    QList<QVariantMap> getMarkupBatches();
    QList<QVariantMap> getMarkupItems(const QString& batchId);
    QList<QVariantMap> getProductBranchAssignments(const QString& productId);
    QList<QVariantMap> getActiveBranches();
    QString currentBranchId();

public slots:
    // Re-reads the signed-in user's rights (cost visibility) and notifies.
    void userChanged();

signals:
    void changed();

private:
    void requireRight(const QString& key, const QString& message) const;
    void refreshFilteredProducts(bool mayNarrow = false);
    bool passesFilter(qsizetype i, const QString& query) const;
    // Moves the patched rows in or out of the filtered list; the other rows
    // keep their places, as the row indexes do.
    void refilterRows(const QList<qsizetype>& rows);
    // The rows a patch with `fresh` changes: the products read again and those
    // whose combo or variant components are among them. `gone`: one of them
    // is no longer stored.
    static QList<qsizetype> rowsToPatch(const QList<Product>& all, const QHash<QString, std::optional<Product>>& fresh,
                                        bool& gone, bool& codesMoved, bool& categoriesMoved);
    // Records the patch of these rows that made the current version.
    void notePatch(QList<qsizetype> rows, bool codesMoved, bool categoriesMoved);
    // Writes the fresh rows and their components' stock into those rows (and
    // their masked copies, when given).
    static void patchRows(QList<Product>& all, QList<QString>& haystacks, QList<Product>* masked,
                          const QList<qsizetype>& touched, const QHash<QString, std::optional<Product>>& fresh);
    void rebuildVisible() const;
    void rebuildVisibleAll() const;
    void upsertCachedProduct(const Product& product);
    void bumpAfterLocalWrite();
    void restartBackgroundLoad();
    // The bundle's lines at their components' stored costs and its cost as
    // their sum, in centavos; a component no longer stored counts at 0.
    void keepHiddenComboCost(Product& bundle);
    // The search texts and the code index of a list, built where it was read
    // (a worker), so that taking it on this thread copies nothing.
    struct Prepared {
        Catalogue catalogue;
        QList<QString> haystacks;
        ProductCodeIndex codes;
    };
    static Prepared prepare(Catalogue catalogue);
    void setAll(QList<Product> products);
    void applyCatalogue(Catalogue catalogue);
    void beginLoad(const QString& reason);
    void applyPrepared(Prepared prepared);

    ProductRepository& repository_;
    const PermissionChecker* user_;

    QList<Product> all_;         // full records
    QList<QString> haystacks_;   // lower-cased search text per product, parallel to all_
    QList<qsizetype> filtered_;  // indexes into all_
    // The query and category filtered_ was made for, so typing on narrows it;
    // every other refresh (a load, a patch, a category) searches all rows.
    QString filteredForQuery_;
    QString filteredForCategory_;
    bool filteredForValid_ = false;
    // The last few searches of this catalogue version, newest first: a
    // keystroke that takes a letter back (or a query typed again) finds its
    // rows here instead of searching every row.
    struct RecentSearch {
        QString query;
        QString category;
        int catalogueVersion = 0;
        QList<qsizetype> rows;
    };
    QList<RecentSearch> recentSearches_;
    ProductCodeIndex codes_;
    QList<Category> categories_;
    QList<Brand> brands_;

    // What products() and filteredProducts() hand out, built on demand. The
    // whole list (with or without costs) changes only with a load or a new
    // user, so a keystroke copies at most the filtered subset.
    mutable bool visibleDirty_ = true;     // the filtered list is stale
    mutable bool visibleAllDirty_ = true;  // the whole list is stale
    mutable bool visibleWithCost_ = true;
    mutable QList<Product> visibleAll_;
    mutable QList<Product> visibleFiltered_;

    bool isLoading_ = false;
    bool isRefreshing_ = false;
    bool syncLoading_ = false;
    bool backgroundInFlight_ = false;
    QString searchQuery_;
    QString selectedCategory_ = QStringLiteral("All");
    QString lastLoadReason_;
    int catalogueVersion_ = 0;
    CataloguePatch lastPatch_;
    std::function<Catalogue()> backgroundRead_;
    NewestAnswer answers_;
    RevisionFollower revisions_{
        [this] { loadProductsInBackground(QStringLiteral("refresh_revision_%1").arg(revisions_.seenRevision())); }};
};

}  // namespace qpos
