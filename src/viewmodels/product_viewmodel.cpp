#include "viewmodels/product_viewmodel.h"

#include <QPromise>
#include <algorithm>

#include "repositories/permission_checker.h"
#include "services/app_refresh_controller.h"
#include "utils/app_error.h"

namespace qpos {

namespace {

const QString kAll = QStringLiteral("All");

template <typename T>
QFuture<T> failedFuture(std::exception_ptr error) {
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

QString haystackOf(const Product& p) {
    const QChar sep(u'\x1f');  // never typed into a search box
    return (p.name + sep + p.barcode + sep + p.sku + sep + p.categoryName + sep + p.brandName).toLower();
}

Product withoutCost(const Product& p) {
    Product c = p;
    c.costPrice = 0;
    for (auto& line : c.comboComponents) line.componentCost = 0;
    return c;
}

}  // namespace

ProductViewModel::ProductViewModel(ProductRepository& repository, const PermissionChecker* user, QObject* parent)
    : QObject(parent), repository_(repository), user_(user) {}

bool ProductViewModel::canViewCost() const { return user_ && user_->can(permission_keys::kViewCost); }

void ProductViewModel::requireRight(const QString& key, const QString& message) const {
    if (!user_ || !user_->can(key)) throw AppError::plain(message);
}

// ---- what the screens read ------------------------------------------------------

void ProductViewModel::rebuildVisible() const {
    const bool withCost = canViewCost();
    if (withCost != visibleWithCost_) visibleAllDirty_ = true;
    if (!visibleDirty_ && !visibleAllDirty_) return;
    if (visibleAllDirty_) {
        visibleWithCost_ = withCost;
        if (withCost) {
            visibleAll_ = all_;
        } else {
            QList<Product> masked;
            masked.reserve(all_.size());
            for (const Product& p : all_) masked.append(withoutCost(p));
            visibleAll_ = std::move(masked);
        }
        visibleAllDirty_ = false;
    }
    visibleDirty_ = false;
    if (filtered_.size() == visibleAll_.size()) {
        visibleFiltered_ = visibleAll_;  // shared, not copied
        return;
    }
    QList<Product> out;
    out.reserve(filtered_.size());
    for (qsizetype i : filtered_) out.append(visibleAll_.at(i));
    visibleFiltered_ = std::move(out);
}

const QList<Product>& ProductViewModel::products() const {
    rebuildVisible();
    return visibleAll_;
}

const QList<Product>& ProductViewModel::filteredProducts() const {
    rebuildVisible();
    return visibleFiltered_;
}

std::optional<Product> ProductViewModel::findByCode(const QString& code) const {
    const auto index = codes_.find(code);
    if (!index) return std::nullopt;
    const Product& p = all_.at(*index);
    return canViewCost() ? p : withoutCost(p);
}

void ProductViewModel::setAll(QList<Product> products) {
    all_ = std::move(products);
    haystacks_.clear();
    haystacks_.reserve(all_.size());
    for (const Product& p : all_) haystacks_.append(haystackOf(p));
    codes_.rebuild(all_);
    visibleAllDirty_ = true;
    refreshFilteredProducts();
}

void ProductViewModel::refreshFilteredProducts() {
    const QString query = searchQuery_.trimmed().toLower();
    const bool anyCategory = selectedCategory_ == kAll;
    filtered_.clear();
    filtered_.reserve(all_.size());
    for (qsizetype i = 0; i < all_.size(); ++i) {
        if (!anyCategory && all_.at(i).categoryName != selectedCategory_) continue;
        if (!query.isEmpty() && !haystacks_.at(i).contains(query)) continue;
        filtered_.append(i);
    }
    visibleDirty_ = true;
}

// ---- loading ------------------------------------------------------------------

void ProductViewModel::setRefreshController(AppRefreshController* controller) {
    if (refresh_ == controller) return;
    if (refresh_) disconnect(refresh_, nullptr, this, nullptr);
    refresh_ = controller;
    if (refresh_) {
        connect(refresh_, &AppRefreshController::revisionChanged, this, &ProductViewModel::refreshFromRevision);
        refreshFromRevision(refresh_->revision());
    }
}

void ProductViewModel::loadProducts(const QString& reason) {
    if (isLoading_ || isRefreshing_) return;
    const bool hasData = !all_.isEmpty() || !categories_.isEmpty() || !brands_.isEmpty();
    (hasData ? isRefreshing_ : isLoading_) = true;
    lastLoadReason_ = reason;
    emit changed();
    try {
        QList<Product> products = repository_.getProducts();
        QList<Category> categories = repository_.getCategories();
        QList<Brand> brands = repository_.getBrands();
        categories_ = std::move(categories);
        brands_ = std::move(brands);
        setAll(std::move(products));
    } catch (...) {
        isLoading_ = isRefreshing_ = false;
        pendingRevision_ = 0;
        emit changed();
        throw;
    }
    isLoading_ = isRefreshing_ = false;
    emit changed();
    // A revision from another writer arrived while this load ran: its change
    // may have missed the rows just read, so load once more.
    if (const int pending = std::exchange(pendingRevision_, 0); pending != 0) {
        lastRefreshRevision_ = pending;
        loadProducts(QStringLiteral("refresh_revision_%1").arg(pending));
    }
}

void ProductViewModel::refreshProducts(const QStringList& ids) {
    if (ids.isEmpty() || all_.isEmpty()) return;
    QSet<QString> wanted(ids.begin(), ids.end());
    QHash<QString, std::optional<Product>> fresh;
    for (const QString& id : std::as_const(wanted)) fresh.insert(id, repository_.getProductById(id));
    QList<Product> next;
    next.reserve(all_.size());
    for (const Product& p : std::as_const(all_)) {
        const auto it = fresh.constFind(p.id);
        if (it == fresh.constEnd()) {
            next.append(p);
            continue;
        }
        if (!it->has_value()) continue;
        Product updated = **it;
        updated.comboComponents = p.comboComponents;  // the rows are the same; their stock follows below
        next.append(updated);
    }
    QHash<QString, const Product*> byId;
    for (const Product& p : std::as_const(next)) byId.insert(p.id, &p);
    for (Product& p : next)
        for (ProductComboComponent& c : p.comboComponents)
            if (wanted.contains(c.componentProductId))
                if (const Product* component = byId.value(c.componentProductId)) {
                    c.componentStockQty = component->stockQty;
                    c.componentTrackStockQuantity = component->trackStockQuantity;
                }
    setAll(ProductRepository::hydrateVariantComponents(std::move(next)));
    emit changed();
}

void ProductViewModel::adoptNextRevision() {
    if (!refresh_) return;
    ownBeforeAdopt_ = ownRevision_;
    adoptedRevision_ = refresh_->revision() + 1;
    ownRevision_ = adoptedRevision_;
}

void ProductViewModel::releaseAdoptedRevision() {
    if (!refresh_ || adoptedRevision_ == 0) return;
    // Not arrived yet: the next revision belongs to whoever bumps it.
    if (refresh_->revision() < adoptedRevision_ && ownRevision_ == adoptedRevision_) ownRevision_ = ownBeforeAdopt_;
    adoptedRevision_ = 0;
}

void ProductViewModel::refreshFromRevision(int revision) {
    if (revision == 0 || revision == lastRefreshRevision_) return;
    if (isLoading_ || isRefreshing_) {
        if (revision == ownRevision_)
            lastRefreshRevision_ = revision;
        else
            pendingRevision_ = revision;
        return;
    }
    lastRefreshRevision_ = revision;
    if (revision == adoptedRevision_) adoptedRevision_ = 0;
    if (revision == ownRevision_) return;
    loadProducts(QStringLiteral("refresh_revision_%1").arg(revision));
}

void ProductViewModel::userChanged() {
    visibleAllDirty_ = true;
    emit changed();
}

void ProductViewModel::setSearchQuery(const QString& text) {
    if (text == searchQuery_) return;
    searchQuery_ = text;
    refreshFilteredProducts();
    emit changed();
}

void ProductViewModel::setCategory(const QString& name) {
    if (name == selectedCategory_) return;
    selectedCategory_ = name;
    refreshFilteredProducts();
    emit changed();
}

// ---- writes -------------------------------------------------------------------

void ProductViewModel::bumpAfterLocalWrite() {
    if (!refresh_) return;
    ownRevision_ = refresh_->revision() + 1;
    refresh_->bump();
}

void ProductViewModel::upsertCachedProduct(const Product& product) {
    QList<Product> copy = all_;
    auto it = std::find_if(copy.begin(), copy.end(), [&](const Product& p) { return p.id == product.id; });
    if (it != copy.end())
        *it = product;
    else
        copy.append(product);
    std::stable_sort(copy.begin(), copy.end(),
                     [](const Product& a, const Product& b) { return a.name.toLower() < b.name.toLower(); });
    setAll(std::move(copy));
}

QFuture<Product> ProductViewModel::saveProduct(const Product& input, const QList<QVariantMap>& branchAssignments,
                                               const QSet<QString>& pickedImagePaths) {
    Product product = input;
    try {
        if (const QString problem = product.variantTextProblem(); !problem.isEmpty()) throw AppError::plain(problem);
        std::optional<Product> stored;
        if (!product.id.trimmed().isEmpty()) stored = repository_.getProductById(product.id);
        if (stored) {
            requireRight(permission_keys::kEditProduct, QStringLiteral("You do not have permission to edit products."));
            // A user who cannot see costs edits a form whose cost shows 0: keep the stored cost.
            if (!canViewCost()) product.costPrice = stored->costPrice;
        } else {
            requireRight(permission_keys::kAddProduct, QStringLiteral("You do not have permission to add products."));
        }
    } catch (...) {
        return failedFuture<Product>(std::current_exception());
    }
    return repository_.prepareProductImages(product, pickedImagePaths)
        .then(this, [this, branchAssignments, pickedImagePaths](Product prepared) {
            const Product saved = repository_.saveProduct(prepared, branchAssignments, pickedImagePaths);
            upsertCachedProduct(saved);
            bumpAfterLocalWrite();
            emit changed();
            return canViewCost() ? saved : withoutCost(saved);
        });
}

void ProductViewModel::deleteProduct(const QString& productId) {
    requireRight(permission_keys::kDeleteProduct, QStringLiteral("You do not have permission to delete products."));
    repository_.deleteProduct(productId);
    loadProducts(QStringLiteral("delete_product"));
    bumpAfterLocalWrite();
}

Category ProductViewModel::saveCategory(const Category& category) {
    if (!user_ || !(user_->can(permission_keys::kAddProduct) || user_->can(permission_keys::kEditProduct)))
        throw AppError::plain(QStringLiteral("You do not have permission to edit categories."));
    const Category saved = repository_.saveCategory(category);
    loadProducts(QStringLiteral("save_category"));
    bumpAfterLocalWrite();
    return saved;
}

void ProductViewModel::deleteCategory(const QString& categoryId) {
    requireRight(permission_keys::kDeleteProduct, QStringLiteral("You do not have permission to delete categories."));
    repository_.deleteCategory(categoryId);
    loadProducts(QStringLiteral("delete_category"));
    bumpAfterLocalWrite();
}

Brand ProductViewModel::saveBrand(const Brand& brand) {
    if (!user_ || !(user_->can(permission_keys::kAddProduct) || user_->can(permission_keys::kEditProduct)))
        throw AppError::plain(QStringLiteral("You do not have permission to edit brands."));
    const Brand saved = repository_.saveBrand(brand);
    loadProducts(QStringLiteral("save_brand"));
    bumpAfterLocalWrite();
    return saved;
}

void ProductViewModel::deleteBrand(const QString& brandId) {
    requireRight(permission_keys::kDeleteProduct, QStringLiteral("You do not have permission to delete brands."));
    repository_.deleteBrand(brandId);
    loadProducts(QStringLiteral("delete_brand"));
    bumpAfterLocalWrite();
}

QString ProductViewModel::applyPriceMarkup(const PriceMarkupRequest& request) {
    if (!user_ || !user_->isSignedIn()) throw AppError::plain(QStringLiteral("Sign in to apply a price markup."));
    requireRight(permission_keys::kEditProduct, QStringLiteral("You do not have permission to edit products."));
    const QString batchId = repository_.applyPriceMarkup(request);
    loadProducts(QStringLiteral("apply_price_markup"));
    bumpAfterLocalWrite();
    return batchId;
}

double ProductViewModel::previewMarkedUpPrice(const QString& markupType, const QString& roundingMode,
                                              double markupValue, double oldPrice) {
    return ProductRepository::markedUpPrice(markupType, roundingMode, markupValue, oldPrice);
}

QList<QVariantMap> ProductViewModel::getMarkupBatches() { return repository_.getMarkupBatches(); }
QList<QVariantMap> ProductViewModel::getMarkupItems(const QString& batchId) {
    return repository_.getMarkupItems(batchId);
}
QList<QVariantMap> ProductViewModel::getProductBranchAssignments(const QString& productId) {
    return repository_.getProductBranchAssignments(productId);
}
QList<QVariantMap> ProductViewModel::getActiveBranches() { return repository_.getActiveBranches(); }

}  // namespace qpos
