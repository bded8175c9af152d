/*
 * Holds the product catalogue in memory for the screens and keeps it in step with the repository.
 * The rows in all_, the search texts in haystacks_, the index codes_ and the row numbers in
 * filtered_ describe the same positions and must change together. Readers get lists rebuilt on
 * demand, with costs set to 0 for a user who may not see them. Loads replace the catalogue and
 * patches change single rows; a worker's answer is dropped or redone when the catalogue has moved
 * on. Writes check the user's rights, go to the repository, then update or reload the rows.
 */
#include "viewmodels/product_viewmodel.h"

#include <QPromise>
#include <QTimer>
#include <memory>
#include <utility>
#include <algorithm>

#include "repositories/permission_checker.h"
#include "services/app_refresh_controller.h"
#include "utils/app_error.h"
#include "utils/money.h"

namespace qpos {

namespace {

const QString kAll = QStringLiteral("All");

// Lets saveProduct report an early error through the same future as a late one, so callers have
// one place to look. The future is finished before it is returned.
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
    // The separator stops a match from running across two fields: name "ab" and barcode "cd" are
    // not found by "bc". The name must stay first, because upsertCachedProduct reads its sort key
    // from the text before the first separator.
    return (p.name + sep + p.barcode + sep + p.sku + sep + p.categoryName + sep + p.brandName).toLower();
}

// Whether `hay` holds `needle`. The needle's first letter is found with the
// vectorised character search and the rest compared in place: on the short
// texts of a catalogue this is several times quicker than QString::contains,
// which hashes every position, and a keystroke searches 20,000 of them.
bool holds(QStringView hay, QStringView needle) {
    const qsizetype n = needle.size();
    if (n == 0) return true;
    const QChar first = needle.front();
    const QStringView rest = needle.mid(1);
    // The last position where the needle still fits; it is negative for a needle longer than the
    // text, and the loop is then skipped. For "lk" in "milk" it is 2: the search finds "l" at 2,
    // and the one letter after it equals the rest.
    const qsizetype last = hay.size() - n;
    for (qsizetype from = 0; from <= last;) {
        const qsizetype at = hay.indexOf(first, from);
        if (at < 0 || at > last) return false;
        if (hay.mid(at + 1, n - 1) == rest) return true;
        from = at + 1;
    }
    return false;
}

// Changes a copy, so the rows in all_ keep their costs for saving and for users who may see them.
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

void ProductViewModel::rebuildVisibleAll() const {
    const bool withCost = canViewCost();
    // The right to see costs is asked at every read, so a list built for another right is not
    // handed out even if nobody reported the change.
    if (withCost != visibleWithCost_) visibleAllDirty_ = true;
    if (!visibleAllDirty_) return;
    // The filtered list is made from this one and has to be rebuilt after it.
    visibleDirty_ = true;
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

void ProductViewModel::rebuildVisible() const {
    rebuildVisibleAll();
    if (!visibleDirty_) return;
    visibleDirty_ = false;
    // filtered_ holds distinct row numbers in ascending order, so equal sizes mean that every row
    // passes and the whole list can be shared.
    if (filtered_.size() == visibleAll_.size()) {
        visibleFiltered_ = visibleAll_;  // shared, not copied
        return;
    }
    QList<Product> out;
    out.reserve(filtered_.size());
    for (qsizetype i : filtered_) out.append(visibleAll_.at(i));
    visibleFiltered_ = std::move(out);
}

// The reference is to a member that a later change replaces; a reader that needs these rows longer
// keeps a copy of the list, which shares them.
const QList<Product>& ProductViewModel::products() const {
    rebuildVisibleAll();
    return visibleAll_;
}

const QList<Product>& ProductViewModel::filteredProducts() const {
    rebuildVisible();
    return visibleFiltered_;
}

// Reads one row through filtered_ without building the filtered list. The index must be within
// filtered_, as neither lookup checks it.
const Product& ProductViewModel::filteredAt(qsizetype i) const {
    rebuildVisibleAll();
    return visibleAll_.at(filtered_.at(i));
}

std::optional<Product> ProductViewModel::findByCode(const QString& code) const {
    const auto index = codes_.find(code);
    if (!index) return std::nullopt;
    // The index gives a row number in all_, so it has to be rebuilt whenever rows move or codes
    // change. The cost is masked for this one product alone.
    const Product& p = all_.at(*index);
    return canViewCost() ? p : withoutCost(p);
}

// Replaces the rows and all that is derived from them on the calling thread. It does not emit
// changed; the callers do so once their other state is settled.
void ProductViewModel::setAll(QList<Product> products) {
    all_ = std::move(products);
    haystacks_.clear();
    haystacks_.reserve(all_.size());
    for (const Product& p : all_) haystacks_.append(haystackOf(p));
    codes_.rebuild(all_);
    visibleAllDirty_ = true;
    ++catalogueVersion_;
    refreshFilteredProducts();
}

bool ProductViewModel::passesFilter(qsizetype i, const QString& query) const {
    if (selectedCategory_ != kAll && all_.at(i).categoryName != selectedCategory_) return false;
    return query.isEmpty() || holds(haystacks_.at(i), query);
}

// Tests only the given rows again and leaves the rest of filtered_ as it is. That holds only while
// the other rows have kept their positions and texts, so a change that moves rows goes through
// refreshFilteredProducts instead.
void ProductViewModel::refilterRows(const QList<qsizetype>& rows) {
    if (!filteredForValid_ || filteredForCategory_ != selectedCategory_) {
        refreshFilteredProducts();
        return;
    }
    const QString& query = filteredForQuery_;
    for (qsizetype i : rows) {
        // filtered_ is ascending, so this is both where the row is and where it would go: with 2,
        // 5, 9 listed, a row 7 that now passes is put before 9.
        const auto at = std::lower_bound(filtered_.begin(), filtered_.end(), i);
        const bool listed = at != filtered_.end() && *at == i;
        const bool passes = passesFilter(i, query);
        if (passes && !listed)
            filtered_.insert(at, i);
        else if (!passes && listed)
            filtered_.erase(at);
    }
    visibleDirty_ = true;
}

// mayNarrow may be set only when filtered_ still fits the rows in all_, as when just the query
// changed. After a new catalogue its numbers belong to the old rows, and narrowing would search
// the wrong ones.
void ProductViewModel::refreshFilteredProducts(bool mayNarrow) {
    const QString query = searchQuery_.trimmed().toLower();
    // A query searched lately (a letter taken back, a query typed again)
    // takes its rows as they were: cheaper than narrowing, which searches
    // every row the last query matched.
    const auto recent = std::find_if(recentSearches_.cbegin(), recentSearches_.cend(), [&](const RecentSearch& r) {
        // The version is part of the match, because stored row numbers mean nothing in a changed
        // catalogue.
        return r.catalogueVersion == catalogueVersion_ && r.query == query && r.category == selectedCategory_;
    });
    // A query that holds the last one (typing on) can only match rows the
    // last one matched, so only those are searched again.
    const bool narrow = mayNarrow && filteredForValid_ && filteredForCategory_ == selectedCategory_ &&
                        !filteredForQuery_.isEmpty() && query.contains(filteredForQuery_);
    if (recent != recentSearches_.cend()) {
        filtered_ = recent->rows;
    } else if (narrow) {
        QList<qsizetype> kept;
        kept.reserve(filtered_.size());
        // The category is not tested again: these rows passed it, and narrow requires it to be
        // unchanged. Going from "mil" to "milk" searches only the rows that hold "mil".
        for (qsizetype i : std::as_const(filtered_))
            if (holds(haystacks_.at(i), query)) kept.append(i);
        filtered_ = std::move(kept);
    } else {
        filtered_.clear();
        filtered_.reserve(all_.size());
        for (qsizetype i = 0; i < all_.size(); ++i)
            if (passesFilter(i, query)) filtered_.append(i);
    }
    constexpr qsizetype kRecentSearches = 8;
    // This ends the life of the iterator recent, so it must follow the copy into filtered_ above.
    // Removing the same query first keeps it from being listed twice; it then goes to the front,
    // and a ninth entry pushes out the oldest.
    recentSearches_.removeIf([&](const RecentSearch& r) {
        return r.catalogueVersion != catalogueVersion_ || (r.query == query && r.category == selectedCategory_);
    });
    recentSearches_.prepend(RecentSearch{query, selectedCategory_, catalogueVersion_, filtered_});
    if (recentSearches_.size() > kRecentSearches) recentSearches_.resize(kRecentSearches);
    filteredForQuery_ = query;
    filteredForCategory_ = selectedCategory_;
    filteredForValid_ = true;
    visibleDirty_ = true;
}

// ---- loading ------------------------------------------------------------------

ProductViewModel::Prepared ProductViewModel::prepare(Catalogue catalogue) {
    // Works only on its argument, which lets a worker do the costly part of a load. The products
    // are moved into place first, and the texts and index are built from them there.
    Prepared out{std::move(catalogue), {}, {}};
    out.haystacks.reserve(out.catalogue.products.size());
    for (const Product& p : std::as_const(out.catalogue.products)) out.haystacks.append(haystackOf(p));
    out.codes.rebuild(out.catalogue.products);
    return out;
}

// The counterpart of setAll for a catalogue read on a worker: rows, texts and index come from the
// same list and are only moved in, so little is left for this thread.
void ProductViewModel::applyPrepared(Prepared prepared) {
    categories_ = std::move(prepared.catalogue.categories);
    brands_ = std::move(prepared.catalogue.brands);
    all_ = std::move(prepared.catalogue.products);
    haystacks_ = std::move(prepared.haystacks);
    codes_ = std::move(prepared.codes);
    visibleAllDirty_ = true;
    ++catalogueVersion_;
    refreshFilteredProducts();
}

void ProductViewModel::applyCatalogue(Catalogue catalogue) {
    categories_ = std::move(catalogue.categories);
    brands_ = std::move(catalogue.brands);
    setAll(std::move(catalogue.products));
}

// A first load shows loading; a later one keeps the rows and shows refreshing.
void ProductViewModel::beginLoad(const QString& reason) {
    const bool hasData = !all_.isEmpty() || !categories_.isEmpty() || !brands_.isEmpty();
    isLoading_ = !hasData;
    isRefreshing_ = hasData;
    lastLoadReason_ = reason;
    revisions_.markCurrent();
    emit changed();
}

void ProductViewModel::loadProducts(const QString& reason) {
    // beginLoad emits changed, and a listener may ask for a load again; the flag set below makes
    // that call return at once.
    if (syncLoading_) return;
    answers_.forget();  // this load is newer than any answer on its way
    backgroundInFlight_ = false;
    syncLoading_ = true;
    beginLoad(reason);
    try {
        Catalogue read;
        read.products = repository_.getProducts();
        read.categories = repository_.getCategories();
        read.brands = repository_.getBrands();
        // Applied only after all three reads have succeeded, so a failed read leaves the old rows
        // in place.
        applyCatalogue(std::move(read));
    } catch (...) {
        // Cleared on failure as well; a flag left set would turn away later loads.
        syncLoading_ = isLoading_ = isRefreshing_ = false;
        emit changed();
        throw;
    }
    syncLoading_ = isLoading_ = isRefreshing_ = false;
    emit changed();
}

void ProductViewModel::loadProductsInBackground(const QString& reason) {
    if (!backgroundRead_) {
        loadProducts(reason);
        return;
    }
    if (syncLoading_) return;
    // Each request takes a new ticket, so when two loads overlap only the later one's answer is
    // used.
    const quint64 ticket = answers_.ask();
    backgroundInFlight_ = true;
    beginLoad(reason);
    const auto done = [this, ticket](std::optional<Prepared> read) {
        // An outdated answer leaves the flags alone too, as they now belong to the newer load.
        if (!answers_.isNewest(ticket)) return;
        backgroundInFlight_ = false;
        isLoading_ = isRefreshing_ = false;
        // A failed read arrives here without a value: loading ends and the rows stay as they were.
        if (read) applyPrepared(std::move(*read));
        emit changed();
    };
    // The worker gets a copy of the read function and no pointer to this object; the members
    // change only in done.
    runOnWorker(
        this, QStringLiteral("catalogue load"),
        [read = backgroundRead_] { return std::optional<Prepared>(prepare(read())); }, done,
        [done](const QString&) { done(std::nullopt); });
}

void ProductViewModel::refreshProducts(const QStringList& ids) {
    if (ids.isEmpty() || all_.isEmpty()) return;
    QHash<QString, std::optional<Product>> fresh;
    // A product no longer stored is entered without a value, which patchProducts takes as a
    // removal.
    for (const QString& id : ids) fresh.insert(id, repository_.getProductById(id));
    patchProducts(ids, fresh);
}

// Gives the last patch only while it leads to the current version. A reader may use it only if its
// own copy is at the patch's from version; one that is further behind has to take the whole list.
std::optional<ProductViewModel::CataloguePatch> ProductViewModel::patchToCurrent() const {
    if (lastPatch_.to != catalogueVersion_ || lastPatch_.from < 0) return std::nullopt;
    return lastPatch_;
}

void ProductViewModel::notePatch(QList<qsizetype> rows, bool codesMoved, bool categoriesMoved) {
    // Must follow the version's increase: after going from 7 to 8 the patch is noted as from 7 to
    // 8.
    lastPatch_ = CataloguePatch{catalogueVersion_ - 1, catalogueVersion_, std::move(rows), categoriesMoved, codesMoved};
}

// Finds the rows a set of fresh products affects, in ascending order: the products themselves and
// those that use them in a combo or variant. It changes nothing, so it can run on shared lists.
// When gone is set the rows cannot be patched in place, since removing one shifts those after it.
QList<qsizetype> ProductViewModel::rowsToPatch(const QList<Product>& all,
                                              const QHash<QString, std::optional<Product>>& fresh, bool& gone,
                                              bool& codesMoved, bool& categoriesMoved) {
    QList<qsizetype> touched;
    gone = false;
    codesMoved = false;
    categoriesMoved = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Product& p = all.at(i);
        const auto it = fresh.constFind(p.id);
        if (it != fresh.constEnd()) {
            if (!it->has_value()) {
                gone = true;
                continue;
            }
            codesMoved = codesMoved || (*it)->barcode != p.barcode || (*it)->sku != p.sku;
            categoriesMoved = categoriesMoved || (*it)->categoryName != p.categoryName;
            touched.append(i);
            continue;
        }
        // A combo or variant row shows its components' stock, so it has to change even when it was
        // not itself read again.
        bool refers = false;
        for (const ProductComboComponent& c : p.comboComponents)
            refers = refers || fresh.contains(c.componentProductId);
        for (const auto& [option, componentId] : p.variantComponentProductIds)
            refers = refers || fresh.contains(componentId);
        if (refers) touched.append(i);
    }
    return touched;
}

void ProductViewModel::patchRows(QList<Product>& all, QList<QString>& haystacks, QList<Product>* masked,
                                 const QList<qsizetype>& touched,
                                 const QHash<QString, std::optional<Product>>& fresh) {
    // Products read again are replaced first, keeping their combo rows and variant stock; the
    // second loop then brings that stock up to date.
    for (qsizetype i : touched) {
        Product& p = all[i];
        if (const auto it = fresh.constFind(p.id); it != fresh.constEnd()) {
            QList<ProductComboComponent> combo = p.comboComponents;  // the rows are the same; their stock follows
            OrderedMap<double> variantStock = p.variantComponentStockQty;
            OrderedMap<bool> variantTracked = p.variantComponentTrackStock;
            p = **it;
            p.comboComponents = std::move(combo);
            p.variantComponentStockQty = std::move(variantStock);
            p.variantComponentTrackStock = std::move(variantTracked);
            haystacks[i] = haystackOf(p);
        }
    }
    // Components not in fresh keep the stock they had. The masked copy is made last, so it holds
    // both the replaced fields and the new stock.
    for (qsizetype i : touched) {
        Product& p = all[i];
        for (ProductComboComponent& c : p.comboComponents)
            if (const auto it = fresh.constFind(c.componentProductId); it != fresh.constEnd() && it->has_value()) {
                c.componentStockQty = (*it)->stockQty;
                c.componentTrackStockQuantity = (*it)->trackStockQuantity;
            }
        for (const auto& [option, componentId] : p.variantComponentProductIds)
            if (const auto it = fresh.constFind(componentId); it != fresh.constEnd() && it->has_value()) {
                p.variantComponentStockQty.insert(option, (*it)->stockQty);
                p.variantComponentTrackStock.insert(option, (*it)->trackStockQuantity);
            }
        if (masked) (*masked)[i] = withoutCost(p);
    }
}

void ProductViewModel::patchProducts(const QStringList& ids, const QHash<QString, std::optional<Product>>& fresh) {
    if (ids.isEmpty() || all_.isEmpty()) return;
    restartBackgroundLoad();
    // Read first, change after: the lists handed out share these rows, and
    // writing into a shared list would copy the whole catalogue.
    bool gone = false;
    bool codesMoved = false;
    bool categoriesMoved = false;
    const QList<qsizetype> touched = rowsToPatch(all_, fresh, gone, codesMoved, categoriesMoved);
    if (gone) {
        // A product no longer stored leaves the list: rebuilt once.
        QList<Product> next;
        next.reserve(all_.size());
        for (const Product& p : std::as_const(all_)) {
            const auto it = fresh.constFind(p.id);
            if (it == fresh.constEnd()) {
                next.append(p);
            } else if (it->has_value()) {
                Product updated = **it;
                updated.comboComponents = p.comboComponents;
                next.append(updated);
            }
        }
        // Rows move here, so texts, index and filter are all built anew.
        setAll(ProductRepository::hydrateVariantComponents(std::move(next)));
        // The stock of combos and variants that use the products follows.
        QStringList still;
        for (const QString& id : ids)
            if (fresh.value(id).has_value()) still << id;
        // The removed ids are left out; with them this call would come back to the removal branch.
        refreshProducts(still);
        // Needed because refreshProducts returns without a signal when no ids are left.
        emit changed();
        return;
    }
    const bool withCost = canViewCost();
    // The masked list can be patched only if it is up to date and was built without costs;
    // otherwise it is rebuilt whole at the next read.
    const bool patchMasked = !withCost && !visibleAllDirty_ && !visibleWithCost_;
    // Both lists may share rows with the ones about to be written. Letting go of them first lets
    // patchRows write in place instead of copying the catalogue. refilterRows marks the filtered
    // list for rebuilding.
    visibleFiltered_ = {};
    if (!patchMasked) visibleAll_ = {};
    patchRows(all_, haystacks_, patchMasked ? &visibleAll_ : nullptr, touched, fresh);
    if (codesMoved) codes_.rebuild(all_);
    if (!patchMasked) visibleAllDirty_ = true;
    ++catalogueVersion_;
    notePatch(touched, codesMoved, categoriesMoved);
    refilterRows(touched);
    emit changed();
}

// Does the work of patchProducts on a worker with copies, then swaps the results in on this
// thread. The fresh rows are kept until then, so that any case the worker cannot finish falls back
// to patchProducts.
void ProductViewModel::patchProductsInBackground(const QStringList& ids,
                                                 const QHash<QString, std::optional<Product>>& fresh) {
    if (ids.isEmpty() || all_.isEmpty()) return;
    if (backgroundInFlight_) {
        patchProducts(ids, fresh);  // restarts that load
        return;
    }
    struct Patched {
        QList<Product> all;
        QList<QString> haystacks;
        QList<Product> masked;
        QList<qsizetype> touched;
        std::optional<ProductCodeIndex> codes;
        bool codesMoved = false;
        bool categoriesMoved = false;
    };
    const bool patchMasked = !canViewCost() && !visibleAllDirty_ && !visibleWithCost_;
    const int version = catalogueVersion_;
    const bool withCost = canViewCost();
    // Shared copies: the worker's writes detach its own.
    auto work = [all = all_, haystacks = haystacks_, masked = patchMasked ? visibleAll_ : QList<Product>{},
                 patchMasked, fresh]() mutable -> std::optional<Patched> {
        bool gone = false;
        bool codesMoved = false;
        Patched out;
        out.touched = rowsToPatch(all, fresh, gone, codesMoved, out.categoriesMoved);
        out.codesMoved = codesMoved;
        if (gone) return std::nullopt;
        patchRows(all, haystacks, patchMasked ? &masked : nullptr, out.touched, fresh);
        // Without changed codes the old index stays right, because a patch does not move rows.
        if (codesMoved) {
            out.codes.emplace();
            out.codes->rebuild(all);
        }
        out.all = std::move(all);
        out.haystacks = std::move(haystacks);
        out.masked = std::move(masked);
        return out;
    };
    const auto done = [this, ids, fresh, version, patchMasked, withCost](std::optional<Patched> patched) {
        // The result replaces whole lists, so it fits only the state it was copied from. If a
        // product is gone, the catalogue has changed, a load has begun, or the cost right or the
        // masked list's state differs, the fresh rows are patched into the present lists instead.
        if (!patched || version != catalogueVersion_ || backgroundInFlight_ || withCost != canViewCost() ||
            patchMasked != (!canViewCost() && !visibleAllDirty_ && !visibleWithCost_)) {
            patchProducts(ids, fresh);
            return;
        }
        // The rows replaced here are still held by the lists handed out until
        // their readers take the new ones; they are let go on a worker after,
        // and so are the old search texts (20,000 strings to let go).
        struct Retired {
            QList<QList<Product>> rows;
            QList<QString> haystacks;
        };
        auto retired = std::make_shared<Retired>();
        retired->rows.append(std::exchange(all_, std::move(patched->all)));
        retired->rows.append(std::exchange(visibleAll_, {}));
        retired->rows.append(std::exchange(visibleFiltered_, {}));
        retired->haystacks = std::exchange(haystacks_, std::move(patched->haystacks));
        if (patched->codes) codes_ = std::move(*patched->codes);
        if (patchMasked)
            visibleAll_ = std::move(patched->masked);
        else
            visibleAllDirty_ = true;
        visibleDirty_ = true;
        ++catalogueVersion_;
        notePatch(patched->touched, patched->codesMoved, patched->categoriesMoved);
        // filtered_ was not part of the worker's copy; its row numbers still hold, and only the
        // touched rows need a new test.
        refilterRows(patched->touched);
        emit changed();
        // Waits for the event loop, so readers can first take the new lists in answer to changed.
        // The worker empties the struct rather than dropping its pointer, so the contents are
        // released there whichever thread lets go of the pointer last.
        QTimer::singleShot(0, this, [this, retired] {
            runOnWorker(
                this, QStringLiteral("retired catalogue rows"),
                [retired] {
                    *retired = {};
                    return true;
                },
                [](bool) {});
        });
    };
    runOnWorker(this, QStringLiteral("catalogue patch"), std::move(work), done,
                [this, ids, fresh](const QString&) { patchProducts(ids, fresh); });
}

void ProductViewModel::adoptNextRevision() { revisions_.expectOwn(); }

void ProductViewModel::releaseAdoptedRevision() { revisions_.releaseOwn(); }

void ProductViewModel::userChanged() {
    // The rows that pass the filter do not depend on the user, so only the lists with or without
    // costs are made again.
    visibleAllDirty_ = true;
    emit changed();
}

void ProductViewModel::setSearchQuery(const QString& text) {
    if (text == searchQuery_) return;
    searchQuery_ = text;
    // Only the query has changed, so the rows found for the last one may be narrowed.
    refreshFilteredProducts(true);
    emit changed();
}

void ProductViewModel::setCategory(const QString& name) {
    if (name == selectedCategory_) return;
    selectedCategory_ = name;
    refreshFilteredProducts();
    emit changed();
}

// ---- writes -------------------------------------------------------------------

void ProductViewModel::bumpAfterLocalWrite() { revisions_.bumpOwn(); }

void ProductViewModel::upsertCachedProduct(const Product& product) {
    restartBackgroundLoad();
    // The list is kept in the order of the lower-cased names; the saved
    // product moves to where a stable sort would put it. A list in another
    // order (as loaded) is sorted whole once.
    const QChar sep(u'\x1f');
    const auto keyAt = [&](qsizetype i) {
        const QString& h = haystacks_.at(i);
        const qsizetype end = h.indexOf(sep);
        return QStringView(h).left(end < 0 ? h.size() : end);
    };
    bool ordered = haystacks_.size() == all_.size();
    // Compares neighbouring keys as views into the search texts, so the check makes no new
    // strings.
    for (qsizetype i = 1; ordered && i < all_.size(); ++i) ordered = keyAt(i - 1) <= keyAt(i);
    if (!ordered) {
        QList<Product> copy = all_;
        auto it = std::find_if(copy.begin(), copy.end(), [&](const Product& p) { return p.id == product.id; });
        if (it != copy.end())
            *it = product;
        else
            copy.append(product);
        std::stable_sort(copy.begin(), copy.end(),
                         [](const Product& a, const Product& b) { return a.name.toLower() < b.name.toLower(); });
        setAll(std::move(copy));
        return;
    }
    qsizetype at = all_.size();
    for (qsizetype i = 0; i < all_.size(); ++i)
        if (all_.at(i).id == product.id) {
            at = i;
            break;
        }
    if (at < all_.size()) {
        // Removed before the place is searched, so its old name cannot disturb the order the
        // binary searches rely on.
        all_.removeAt(at);
        haystacks_.removeAt(at);
    }
    const QString key = product.name.toLower();
    // Among equal names the product keeps its place (new ones go last).
    qsizetype lo = 0, hi = all_.size();
    {
        qsizetype a = 0, b = all_.size();
        while (a < b) {
            const qsizetype m = (a + b) / 2;
            if (keyAt(m) < QStringView(key))
                a = m + 1;
            else
                b = m;
        }
        lo = a;
        // The second search starts at lo, since the end of the equal names cannot lie before their
        // beginning.
        b = all_.size();
        while (a < b) {
            const qsizetype m = (a + b) / 2;
            if (QStringView(key) < keyAt(m))
                b = m;
            else
                a = m + 1;
        }
        hi = a;
    }
    // With a, b, b, c, saving the second b removes it from 2 and finds 1 to 2, so it returns to 2.
    // A new b has at 4 and a range of 1 to 3, so it goes to 3, after the others.
    const qsizetype pos = std::clamp(at, lo, hi);
    all_.insert(pos, product);
    haystacks_.insert(pos, haystackOf(product));
    // Rows after the insertion may have shifted, so the index is rebuilt and the filter runs over
    // all rows below.
    codes_.rebuild(all_);
    visibleAllDirty_ = true;
    ++catalogueVersion_;
    refreshFilteredProducts();
}

// Asking again takes a new ticket, which makes the answer on its way outdated. Called when the
// write is already stored, so the new read can see it.
void ProductViewModel::restartBackgroundLoad() {
    // An answer read before this write would bring the old rows back: read again after it.
    if (backgroundInFlight_) loadProductsInBackground(lastLoadReason_);
}

// Checks the text, the rights and the hidden costs before any image work begins. Errors from these
// checks come back in the future, not as a throw, and the caller's product is left unchanged.
QFuture<Product> ProductViewModel::saveProduct(const Product& input, const QList<QVariantMap>& branchAssignments,
                                               const QSet<QString>& pickedImagePaths) {
    Product product = input;
    try {
        if (const QString problem = product.variantTextProblem(); !problem.isEmpty()) throw AppError::plain(problem);
        std::optional<Product> stored;
        // What is stored decides between editing and adding: an id that is not found needs the
        // right to add.
        if (!product.id.trimmed().isEmpty()) stored = repository_.getProductById(product.id);
        if (stored) {
            requireRight(permission_keys::kEditProduct, QStringLiteral("You do not have permission to edit products."));
            // A user who cannot see costs edits a form whose cost shows 0: keep the stored cost.
            if (!canViewCost()) product.costPrice = stored->costPrice;
        } else {
            requireRight(permission_keys::kAddProduct, QStringLiteral("You do not have permission to add products."));
        }
        // Such a user's bundle was priced from components whose costs read 0:
        // its cost is worked out again from the stored ones.
        if (!canViewCost() && product.isCombo()) keepHiddenComboCost(product);
    } catch (...) {
        return failedFuture<Product>(std::current_exception());
    }
    // The continuation runs on this object's thread, where the members may be changed, and is
    // skipped if preparing the images fails. The cached rows change only after the repository has
    // saved, so a failed save leaves them alone.
    return repository_.prepareProductImages(product, pickedImagePaths)
        .then(this, [this, branchAssignments, pickedImagePaths](Product prepared) {
            const Product saved = repository_.saveProduct(prepared, branchAssignments, pickedImagePaths);
            upsertCachedProduct(saved);
            bumpAfterLocalWrite();
            emit changed();
            // The cache got the full product above; the caller gets one without costs if the user
            // may not see them.
            return canViewCost() ? saved : withoutCost(saved);
        });
}

void ProductViewModel::keepHiddenComboCost(Product& bundle) {
    qint64 centavos = 0;
    for (ProductComboComponent& line : bundle.comboComponents) {
        const std::optional<Product> component = repository_.getProductById(line.componentProductId);
        line.componentCost = component ? component->costPrice : 0;
        // Each line is turned into whole centavos before adding, so the sum gathers no
        // floating-point error: 2 at 12.50 and 1 at 3.25 give 2500 + 325 = 2825, or 28.25. A
        // component that is not found counts as 0.
        centavos += toCentavos(line.componentCost * line.qtyUsed);
    }
    bundle.costPrice = fromCentavos(centavos);
}

void ProductViewModel::deleteProduct(const QString& productId) {
    requireRight(permission_keys::kDeleteProduct, QStringLiteral("You do not have permission to delete products."));
    repository_.deleteProduct(productId);
    // This load also makes a background answer on its way outdated, so the deleted row cannot come
    // back with it.
    loadProducts(QStringLiteral("delete_product"));
    bumpAfterLocalWrite();
}

Category ProductViewModel::saveCategory(const Category& category) {
    // Either right is enough, which requireRight cannot express, as it tests a single key.
    if (!user_ || !(user_->can(permission_keys::kAddProduct) || user_->can(permission_keys::kEditProduct)))
        throw AppError::plain(QStringLiteral("You do not have permission to edit categories."));
    const Category saved = repository_.saveCategory(category);
    // Products carry the category's name, which is also in their search texts, so the whole
    // catalogue is read again.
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
    // Brands and categories have no right of their own here; the one for deleting products covers
    // them.
    requireRight(permission_keys::kDeleteProduct, QStringLiteral("You do not have permission to delete brands."));
    repository_.deleteBrand(brandId);
    loadProducts(QStringLiteral("delete_brand"));
    bumpAfterLocalWrite();
}

QString ProductViewModel::applyPriceMarkup(const PriceMarkupRequest& request) {
    // Tested before the right to edit, so someone signed out is told to sign in and not that a
    // permission is missing.
    if (!user_ || !user_->isSignedIn()) throw AppError::plain(QStringLiteral("Sign in to apply a price markup."));
    requireRight(permission_keys::kEditProduct, QStringLiteral("You do not have permission to edit products."));
    const QString batchId = repository_.applyPriceMarkup(request);
    loadProducts(QStringLiteral("apply_price_markup"));
    bumpAfterLocalWrite();
    return batchId;
}

double ProductViewModel::previewMarkedUpPrice(const QString& markupType, const QString& roundingMode,
                                              double markupValue, double oldPrice) {
    // The same function gives the new prices in the markup dialog's preview rows, so both show the
    // same amount.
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
QString ProductViewModel::currentBranchId() { return repository_.currentBranchId(); }

}  // namespace qpos
