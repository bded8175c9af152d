/*
 * Holds one sale in progress, from the product list through the cart, discounts and totals to the
 * stored transaction. Setters change the fields and finish with notify(), which recomputes an
 * applied promotion, drops the cached tax breakdown and emits changed(), so listeners read figures
 * that agree with the cart. Products come from the shared catalogue or, without one, from the
 * repository, and a filtered list is derived from them. checkout() and payLater() both end in
 * store(), which checks rights and discount approvals, saves the sale, empties the cart and queues
 * the follow-up work. Sales that could not be linked to their shift are kept in memory and tried
 * again before the next sale.
 */
#include "viewmodels/pos_viewmodel.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/role_registry.h"
#include "models/store_settings.h"
#include "repositories/audit_recorder.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/product_repository.h"
#include "repositories/settings_repository.h"
#include "services/app_refresh_controller.h"
#include "services/sale_recorder.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/money.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/product_viewmodel.h"

namespace qpos {

namespace {

// Codes revisions are never handed out twice, by any view model: an index
// kept for one view model never takes another's revision for its own.
int nextCodesRevision() {
    // Atomic and shared by the whole process, so two view models asking at the same moment still
    // get different numbers; the first one handed out is 1.
    static std::atomic<int> last{0};
    return ++last;
}

const QString kAll = QStringLiteral("All");

// The fields are joined by single spaces, so a query can run across two of them: "cola 480" finds
// a product named "Cola" whose barcode starts with 480. The result is in lower case, so the query
// must be too.
QString searchTextOf(const Product& p) {
    return QStringList{p.name, p.barcode, p.sku, p.categoryName, p.brandName}.join(QLatin1Char(' ')).toLower();
}

// No name, an empty name and a name of blanks all become the same empty text. Line lookup, removal
// and approval keys all go through here, so they agree on which line is meant.
QString trimmedName(const std::optional<QString>& name) { return name.value_or(QString()).trimmed(); }

// Customers are compared by id alone, and two empty choices count as equal. Once both are known to
// be set or both unset, testing one is enough before reading the ids.
bool sameCustomer(const std::optional<Customer>& a, const std::optional<Customer>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->id == b->id;
}

}  // namespace

PosViewModel::PosViewModel(QObject* parent) : QObject(parent) {}

PosViewModel::PosViewModel(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    revisions_.follow(deps_.refresh);
    // The catalogue loaded or patched (not a search or filter of its screen).
    if (deps_.catalog)
        connect(deps_.catalog, &ProductViewModel::changed, this, [this] {
            if (deps_.catalog->catalogueVersion() != catalogueVersion_) takeCatalogue();
        });
}

PosViewModel::~PosViewModel() = default;

QString PosViewModel::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString PosViewModel::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

// Both the promotion and the cache are dealt with before the signal, because listeners read the
// totals while handling it. A setter that skipped this call would leave total() answering from the
// old breakdown.
void PosViewModel::notify() {
    reevaluatePromotion();
    cachedBreakdown_.reset();
    emit changed();
}

// ---- catalog

void PosViewModel::takeCatalogue() {
    // The patch is only usable when it starts at the version this copy holds and the list has the
    // same length, since its row numbers would otherwise point at other products. Moved categories
    // need the full path, because patchDerived() does not touch categories_.
    const auto patch = deps_.catalog->patchToCurrent();
    const QList<Product>& fresh = deps_.catalog->products();
    // A patch of the rows this copy was taken from (a sale's stock) patches
    // the derived lists for those rows: nothing here depends on the
    // catalogue's size. Any other change derives them again.
    if (patch && patch->from == catalogueVersion_ && fresh.size() == products_.size() && !patch->categoriesMoved)
        patchDerived(fresh, patch->rows, patch->codesMoved);
    else
        setProducts(fresh);
    // Recorded after the comparison above, which needs the old version, and before notify(), so
    // that a later changed signal for the same version is ignored.
    catalogueVersion_ = deps_.catalog->catalogueVersion();
    notify();
}

// Leaves catalogueVersion_ and the notification to the caller. A full replacement takes a new
// codes revision, as any barcode or SKU may differ.
void PosViewModel::setProducts(const QList<Product>& products) {
    products_ = products;
    codesRevision_ = nextCodesRevision();
    rebuildDerived();
}

// Keeps filteredRows_, the ascending row numbers of the listed products, and filteredProducts_ in
// step: entry k of one belongs to entry k of the other. Only the given rows are tested again, so a
// sale of three products costs three checks.
void PosViewModel::patchDerived(const QList<Product>& fresh, const QList<qsizetype>& rows, bool codesMoved) {
    products_ = fresh;
    if (codesMoved) codesRevision_ = nextCodesRevision();
    if (unfiltered_) {
        filteredProducts_ = products_;  // the whole list, shared, not copied
        return;
    }
    const QString q = searchQuery_.trimmed().toLower();
    for (qsizetype row : rows) {
        const Product& p = products_.at(row);
        const bool passes = passesFilter(p, q);
        // Finds where the row is or would go. With rows 2, 5 and 9 listed, row 7 gives position 2:
        // if it now passes it is inserted there, giving 2, 5, 7, 9; if it fails, nothing happens,
        // because it was not listed.
        const auto at = std::lower_bound(filteredRows_.begin(), filteredRows_.end(), row);
        const qsizetype k = at - filteredRows_.begin();
        const bool listed = at != filteredRows_.end() && *at == row;
        if (passes && listed) {
            filteredProducts_[k] = p;
        } else if (passes) {
            filteredRows_.insert(k, row);
            filteredProducts_.insert(k, p);
        } else if (listed) {
            filteredRows_.removeAt(k);
            filteredProducts_.removeAt(k);
        }
    }
}

// The query must already be trimmed and in lower case, as both callers prepare it; an empty one
// matches every product. Text and category must both pass.
bool PosViewModel::passesFilter(const Product& p, const QString& query) const {
    if (!query.isEmpty() && !searchTextOf(p).contains(query)) return false;
    return selectedCategory_ == kAll || p.categoryName == selectedCategory_;
}

void PosViewModel::refreshSoldProducts(const QStringList& ids) {
    // The catalogue patches its own rows (PosCatalogFollower); without one the
    // products are read again here.
    if (deps_.catalog || !deps_.products || ids.isEmpty()) return;
    initialize();
}

// Loads products and settings afresh and derives everything from them. It leaves the cart alone,
// so it can run in the middle of a sale; notify() then works out the totals again under the new
// tax settings.
void PosViewModel::initialize() {
    if (deps_.catalog) {
        // The version is taken along with the products, so the constructor's handler does not take
        // the same catalogue a second time.
        catalogueVersion_ = deps_.catalog->catalogueVersion();
        products_ = deps_.catalog->products();
    } else if (deps_.products) {
        products_ = deps_.products->getProducts();
    }
    codesRevision_ = nextCodesRevision();
    if (deps_.settings) {
        const StoreSettings s = deps_.settings->getSettings();
        // With the kitchen display on, the mode "print_kot" still turns this off; store() then
        // marks the sale's kitchen work as completed from the start.
        sendsToKitchen_ = s.enableKitchenDisplay && s.kitchenOutputMode != QLatin1String("print_kot");
        settingsLoaded_ = true;
        vatRate_ = s.taxRate;
        isVatRegistered_ = s.taxMode == QLatin1String("vat_registered");
        // Any value other than "exclusive" counts as inclusive pricing, so an empty or unknown
        // setting does not add VAT on top of the prices.
        vatPricingMode_ =
            s.taxPricingMode == QLatin1String("exclusive") ? VatPricingMode::exclusive : VatPricingMode::inclusive;
    }
    rebuildDerived();
    notify();
}

void PosViewModel::setSearch(const QString& text) {
    if (text == searchQuery_) return;
    searchQuery_ = text;
    rebuildDerived();
    notify();
}

void PosViewModel::setCategory(const QString& name) {
    if (name == selectedCategory_) return;
    selectedCategory_ = name;
    rebuildDerived();
    notify();
}

// Builds the category list and the filtered list from products_, searchQuery_ and
// selectedCategory_. It does not notify; each caller does so once its own changes are complete.
void PosViewModel::rebuildDerived() {
    QStringList names;
    QSet<QString> seen;
    for (const Product& p : std::as_const(products_)) {
        const QString c = p.categoryName.trimmed();
        if (c.isEmpty() || seen.contains(c)) continue;
        seen.insert(c);
        names << c;
    }
    // Names are made distinct with their letter case kept, so "Food" and "food" both stay. They
    // compare equal in this sort, and being stable it leaves them in the order the products
    // brought them.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    categories_ = QStringList{kAll} + names;
    // A category that vanished from the catalogue falls back to "All"; otherwise the grid would
    // stay empty under a filter that can no longer be seen. This must happen before unfiltered_ is
    // worked out.
    if (!categories_.contains(selectedCategory_)) selectedCategory_ = kAll;
    const QString q = searchQuery_.trimmed().toLower();
    // While unfiltered, this list stays empty and row numbers are not needed; patchDerived()
    // returns before it would use them.
    filteredRows_.clear();
    unfiltered_ = q.isEmpty() && selectedCategory_ == kAll;
    if (unfiltered_) {
        filteredProducts_ = products_;  // shared, not copied
        return;
    }
    filteredProducts_.clear();
    for (qsizetype i = 0; i < products_.size(); ++i) {
        const Product& p = products_.at(i);
        if (!passesFilter(p, q)) continue;
        filteredRows_ << i;
        filteredProducts_ << p;
    }
}

// Tries three searches and returns the first that finds anything: an exact barcode or SKU over all
// products, then part of the text within the filtered list, then part of the text over all
// products. A scan therefore works whatever category is open. Several products can come back when
// they share a code, so the caller must not assume one; blank text gives none.
QList<Product> PosViewModel::findProductsForSearchOrScan(const QString& text) const {
    const QString q = text.trimmed().toLower();
    if (q.isEmpty()) return {};
    QList<Product> out;
    for (const Product& p : products_)
        if (p.barcode.trimmed().toLower() == q || p.sku.trimmed().toLower() == q) out << p;
    if (!out.isEmpty()) return out;
    for (const Product& p : filteredProducts_)
        if (searchTextOf(p).contains(q)) out << p;
    if (!out.isEmpty()) return out;
    for (const Product& p : products_)
        if (searchTextOf(p).contains(q)) out << p;
    return out;
}

// ---- cart

double PosViewModel::currentPriceForProduct(const Product& product, double variantPrice) const {
    // A wholesale price of 0 means there is none, and the selling price is used. With a selling
    // price of 20, a wholesale price of 18 and an add-on of 5, wholesale mode gives 23; without a
    // wholesale price it gives 25.
    if (wholesaleMode_ && product.wholesalePrice > 0) return product.wholesalePrice + variantPrice;
    return product.sellingPrice + variantPrice;
}

double PosViewModel::priceForCartItem(const CartItem& item) const {
    return currentPriceForProduct(item.product, item.addOnTotal());
}

int PosViewModel::indexOfLine(const QString& productId, const std::optional<QString>& variantName) const {
    const QString name = trimmedName(variantName);
    for (int i = 0; i < cart_.size(); ++i)
        if (cart_.at(i).product.id == productId && trimmedName(cart_.at(i).variantName) == name) return i;
    return -1;
}

// Adds a new line or raises the matching one, holding tracked products to their stock. With a
// stock of 5, asking for 8 gives a new line of 5, and adding 4 to a line of 3 also stops at 5. The
// stock is read from the product passed in, for the named variant.
void PosViewModel::addToCartWithQuantity(const Product& product, double quantity,
                                         const std::optional<QString>& variantName, std::optional<double> addOnPrice) {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // quantities.
    if (!(quantity > 0)) return;
    const QString name = trimmedName(variantName);
    const double stock = product.availableStockForVariant(variantName.value_or(QString()));
    const bool tracked = product.trackStockQuantity;
    const int index = indexOfLine(product.id, variantName);
    if (index < 0) {
        if (tracked && stock <= 0) return;
        if (tracked && quantity > stock) quantity = stock;
        CartItem line{.product = product,
                      .quantity = quantity,
                      .unitPrice = currentPriceForProduct(product, addOnPrice.value_or(0)),
                      .discount = 0,
                      .variantName = name.isEmpty() ? std::nullopt : std::optional<QString>(name)};
        cart_.append(line);
    } else {
        const CartItem& line = cart_.at(index);
        double newQuantity = line.quantity + quantity;
        if (tracked && newQuantity > stock) newQuantity = std::max(0.0, stock);
        // Without an add-on price from the caller the line keeps its own, so raising the quantity
        // does not lose what the variant adds to the price.
        const double addOn = addOnPrice.value_or(line.addOnTotal());
        cart_[index] = line.copyWith({.quantity = newQuantity, .unitPrice = currentPriceForProduct(product, addOn)});
    }
    notify();
}

// Sets the quantity rather than adding to it. Zero, a negative number or NaN removes the line, and
// removeFromCart() then does the notifying. Other values are held to tracked stock, and the unit
// price is worked out again for the current price mode.
void PosViewModel::updateQuantity(const Product& product, const std::optional<QString>& variantName, double quantity) {
    const int index = indexOfLine(product.id, variantName);
    if (index < 0) return;
    if (!(quantity > 0)) {
        removeFromCart(product.id, variantName);
        return;
    }
    if (product.trackStockQuantity) {
        const double stock = product.availableStockForVariant(variantName.value_or(QString()));
        if (quantity > stock) quantity = std::max(0.0, stock);
    }
    const CartItem& line = cart_.at(index);
    cart_[index] = line.copyWith({.quantity = quantity, .unitPrice = priceForCartItem(line)});
    notify();
}

void PosViewModel::removeFromCart(const QString& productId, const std::optional<QString>& variantName) {
    const QString name = trimmedName(variantName);
    cart_.erase(std::remove_if(cart_.begin(), cart_.end(),
                               [&](const CartItem& line) {
                                   return line.product.id == productId && trimmedName(line.variantName) == name;
                               }),
                cart_.end());
    notify();
}

void PosViewModel::updateItemDiscount(const QString& productId, const std::optional<QString>& variantName,
                                      double discount) {
    const int index = indexOfLine(productId, variantName);
    if (index < 0) return;
    // Negative, infinite and NaN amounts are stored as 0, so one bad number cannot spread into
    // every total.
    const double value = std::isfinite(discount) && discount > 0 ? discount : 0.0;
    cart_[index] = cart_.at(index).copyWith({.discount = value});
    notify();
}

// A discount chosen by hand takes the place of a promotion. The promotion has to be reset before
// notify(), or reevaluatePromotion() would write its own amount over the new one. An amount of 0
// goes back to the manual type, so no special type lingers without a discount.
void PosViewModel::setOrderDiscount(double amount, DiscountType type) {
    if (!std::isfinite(amount) || amount < 0) amount = 0;
    const DiscountType kind = amount == 0 ? DiscountType::manual : type;
    if (amount == orderDiscount_ && kind == orderDiscountType_ && !promotion_) return;
    promotion_.reset();
    orderDiscount_ = amount;
    orderDiscountType_ = kind;
    notify();
}

// Only stores the rule: notify() works out the amount. A rule that gives nothing at the present
// subtotal is dropped again in that same call.
void PosViewModel::applyPromotion(const PromoRule& promo) {
    promotion_ = promo;
    notify();
}

void PosViewModel::clearPromotion() {
    // Without a promotion this returns early, which keeps a manually entered discount from being
    // wiped.
    if (!promotion_) return;
    promotion_.reset();
    orderDiscount_ = 0;
    orderDiscountType_ = DiscountType::manual;
    notify();
}

// Runs on each notify(), so the amount follows the cart: under a 10 percent rule, a subtotal
// rising from 200 to 300 moves the discount from 20 to 30. When the rule no longer gives anything
// it is removed for good, and growing the cart again does not bring it back.
void PosViewModel::reevaluatePromotion() {
    if (!promotion_) return;
    const double discount = promotion_->discountFor(subtotal());
    if (discount > 0) {
        orderDiscount_ = discount;
        orderDiscountType_ = DiscountType::promo;
    } else {
        promotion_.reset();
        orderDiscount_ = 0;
        orderDiscountType_ = DiscountType::manual;
    }
}

// A user without the discount right needs approval whatever the PIN setting says. With the right,
// approval is needed only when the PIN is required and the user is neither owner nor admin. If no
// permission checker is set, the role is empty and a required PIN still applies.
bool PosViewModel::discountNeedsApproval() const {
    if (deps_.permissions && !deps_.permissions->can(QStringLiteral("sales.apply_discount"))) return true;
    if (!deps_.discountPinRequired || !deps_.discountPinRequired()) return false;
    const QString role = deps_.permissions ? RoleRegistry::normalize(deps_.permissions->currentUserRole()) : QString();
    return role != QLatin1String("owner") && role != QLatin1String("admin");
}

// Must be called before the discount or the approved amounts change: an exception from here then
// leaves both as they were. For users who need no approval it returns without an audit entry, and
// callers carry on as if approved.
void PosViewModel::approveDiscount(const ApprovalEntry& approval, const QString& what, double amount) {
    if (!discountNeedsApproval()) return;
    if (!deps_.approver) throw AppError::state(QString::fromLatin1(ManagerApprover::kFailed));
    const QString requesterId = deps_.permissions ? deps_.permissions->currentUserId() : QString();
    const QString requesterName = deps_.permissions ? deps_.permissions->currentUserName() : QString();
    const PrivilegedApprover approver =
        deps_.approver->approve(QStringLiteral("discount"), approval, requesterId, requesterName);
    if (!deps_.audit) return;
    AuditRecordOptions o;
    // The entry is recorded under the approver; the cashier who asked goes into the details.
    o.userId = approver.id;
    o.userName = approver.name;
    o.role = approver.role;
    o.afterValue = QVariantMap{{QStringLiteral("discount"), what},
                               {QStringLiteral("amount"), amount},
                               {QStringLiteral("requested_by_id"), requesterId},
                               {QStringLiteral("requested_by"), requesterName}};
    o.reason = QStringLiteral("Discount override approved");
    o.securityEvent = true;
    // An override that cannot be audited is not applied: the failure reaches the caller.
    deps_.audit->record(QStringLiteral("DISCOUNT_OVERRIDE_APPROVED"), QStringLiteral("sales"), o);
}

void PosViewModel::setApprovedOrderDiscount(double amount, DiscountType type, const ApprovalEntry& approval) {
    approveDiscount(approval, QStringLiteral("order"), amount);
    // The approved amount is replaced, not raised: after 50, setting 20 lowers the ceiling to 20.
    // It is set before setOrderDiscount() notifies, so listeners do not see the new discount as
    // unapproved.
    if (std::isfinite(amount)) approvedOrderDiscount_ = std::max(0.0, amount);
    setOrderDiscount(amount, type);
}

void PosViewModel::updateApprovedItemDiscount(const QString& productId, const std::optional<QString>& variantName,
                                              double discount, const ApprovalEntry& approval) {
    if (indexOfLine(productId, variantName) < 0) return;
    approveDiscount(approval, QStringLiteral("line ") + productId, discount);
    if (std::isfinite(discount))
        approvedLineDiscounts_.insert(lineKey(productId, variantName), std::max(0.0, discount));
    updateItemDiscount(productId, variantName, discount);
}

// The line break keeps the two parts apart: id "a" with variant "bc" and id "ab" with variant "c"
// would otherwise share one key, and so one approval.
QString PosViewModel::lineKey(const QString& productId, const std::optional<QString>& variantName) {
    return productId + QLatin1Char('\n') + trimmedName(variantName);
}

bool PosViewModel::discountAboveApproval() const {
    // Half a centavo of slack absorbs rounding: with 50.00 approved, 50.004 still passes and 50.01
    // does not.
    constexpr double kCentavo = 0.005;
    // Only these two types are held against the approved amount; a promotion's amount comes from
    // its rule.
    const bool chosenDiscount =
        orderDiscountType_ == DiscountType::manual || orderDiscountType_ == DiscountType::regular;
    if (chosenDiscount && orderDiscount_ > approvedOrderDiscount_ + kCentavo) return true;
    for (const CartItem& line : cart_)
        if (line.discount > approvedLineDiscounts_.value(lineKey(line.product.id, line.variantName), 0.0) + kCentavo)
            return true;
    return false;
}

bool PosViewModel::hasUnapprovedDiscount() const { return discountAboveApproval() && discountNeedsApproval(); }

void PosViewModel::requireApprovedDiscounts() const {
    if (hasUnapprovedDiscount()) throw AppError::state(QString::fromLatin1(kDiscountNeedsApproval));
}

// Approves all discounts now in the cart with a single approval. An order discount of 30 with line
// discounts of 20 is recorded as "cart" with 50; with only one kind present the entry says "order"
// or "lines".
void PosViewModel::approveCartDiscounts(const ApprovalEntry& approval) {
    if (!hasUnapprovedDiscount()) return;
    const bool chosenDiscount =
        orderDiscountType_ == DiscountType::manual || orderDiscountType_ == DiscountType::regular;
    const double order = chosenDiscount ? orderDiscount_ : 0.0;
    double lines = 0;
    for (const CartItem& line : cart_) lines += line.discount;
    QString what = QStringLiteral("cart");
    if (order > 0 && lines <= 0) what = QStringLiteral("order");
    if (order <= 0 && lines > 0) what = QStringLiteral("lines");
    approveDiscount(approval, what, order + lines);
    // Taking the larger value means this approval does not lower an earlier one. Both ceilings are
    // raised only after approveDiscount() has returned.
    approvedOrderDiscount_ = std::max(approvedOrderDiscount_, order);
    for (const CartItem& line : cart_) {
        const QString key = lineKey(line.product.id, line.variantName);
        approvedLineDiscounts_.insert(key, std::max(approvedLineDiscounts_.value(key, 0.0), line.discount));
    }
    notify();
}

void PosViewModel::whenDiscountApprovalPrepared(QObject* guard, const ApprovalEntry& approval,
                                                std::function<void()> check) {
    if (!check) return;
    // Without an approver there is nothing to prepare, so the check runs at once, before this call
    // returns.
    if (!deps_.approver) {
        check();
        return;
    }
    deps_.approver->whenPrepared(guard, approval, std::move(check));
}

// Lists the supported promotions that would give a discount at the current subtotal, highest
// priority first. The sort is stable, so equal priorities keep the order in which they were
// supplied.
QList<PromoRule> PosViewModel::eligiblePromotions() const {
    QList<PromoRule> out;
    if (!deps_.activePromos) return out;
    const double base = subtotal();
    for (const PromoRule& p : deps_.activePromos())
        if (p.isSupported() && p.discountFor(base) > 0) out << p;
    std::stable_sort(out.begin(), out.end(),
                     [](const PromoRule& a, const PromoRule& b) { return a.priority > b.priority; });
    return out;
}

void PosViewModel::setWholesaleMode(bool wholesale) {
    if (wholesaleMode_ == wholesale) return;
    // The mode must change before the loop, because the price calculation reads it. Lines already
    // in the cart are repriced too, so one cart does not mix retail and wholesale prices.
    wholesaleMode_ = wholesale;
    for (CartItem& line : cart_) line = line.copyWith({.unitPrice = priceForCartItem(line)});
    notify();
}

void PosViewModel::setOrderType(const QString& type) {
    QString t = type.trimmed();
    if (t.isEmpty()) t = QStringLiteral("dine_in");
    if (t == orderType_) return;
    orderType_ = t;
    // Leaving delivery drops the partner, rider and typed fee; deliveryFee() and the markup do not
    // look at the order type and would go on charging them.
    if (t != QLatin1String("delivery")) {
        selectedDeliveryPartner_.reset();
        riderName_.clear();
        deliveryFeeOverride_.reset();
    }
    notify();
}

// Choosing a partner discards a typed fee, so the partner's own fee applies, and switches the
// order to delivery. Clearing the partner leaves the order type as it is.
void PosViewModel::selectDeliveryPartner(const std::optional<DeliveryPartner>& partner) {
    if (partner == selectedDeliveryPartner_ && !deliveryFeeOverride_) return;
    selectedDeliveryPartner_ = partner;
    deliveryFeeOverride_.reset();
    if (partner && orderType_ != QLatin1String("delivery")) orderType_ = QStringLiteral("delivery");
    notify();
}

void PosViewModel::setDeliveryFeeOverride(std::optional<double> fee) {
    // An unusable fee becomes "no override", while 0 is kept as a real one: with a partner fee of
    // 50, an override of 0 charges nothing and no override charges 50.
    if (fee && (!std::isfinite(*fee) || *fee < 0)) fee.reset();
    if (fee == deliveryFeeOverride_) return;
    deliveryFeeOverride_ = fee;
    notify();
}

void PosViewModel::setRiderName(const QString& name) {
    const QString t = name.trimmed();
    if (t == riderName_) return;
    riderName_ = t;
    notify();
}

void PosViewModel::setNotes(const QString& text) {
    if (text == notes_) return;
    notes_ = text;
    notify();
}

void PosViewModel::selectCustomer(const std::optional<Customer>& customer) {
    if (sameCustomer(customer, selectedCustomer_)) return;
    selectedCustomer_ = customer;
    notify();
}

// Resets the sale, including the approved amounts, so an approval does not carry over to the next
// customer. The price mode, search and category stay. A caller passing false has to notify by
// itself, as store() does; the cached breakdown is dropped here because that path skips notify().
void PosViewModel::clearCart(bool notifyListeners) {
    cart_.clear();
    orderDiscount_ = 0;
    orderDiscountType_ = DiscountType::manual;
    promotion_.reset();
    approvedOrderDiscount_ = 0;
    approvedLineDiscounts_.clear();
    notes_.clear();
    orderType_ = QStringLiteral("dine_in");
    selectedCustomer_.reset();
    selectedDeliveryPartner_.reset();
    deliveryFeeOverride_.reset();
    riderName_.clear();
    cachedBreakdown_.reset();
    if (notifyListeners) notify();
}

// The first user seen is only remembered. A later change of user empties the cart, so one
// cashier's sale and approvals do not pass to the next.
void PosViewModel::followSessionUser(const QString& userId) {
    if (sessionUserId_ && *sessionUserId_ == userId) return;
    const bool changed = sessionUserId_.has_value();
    sessionUserId_ = userId;
    if (changed) clearCart();
}

// ---- totals

double PosViewModel::subtotal() const {
    double sum = 0;
    for (const CartItem& line : cart_) sum += line.grossAmount();
    return sum;
}

double PosViewModel::itemDiscountTotal() const {
    double sum = 0;
    for (const CartItem& line : cart_) sum += line.discount;
    return sum;
}

double PosViewModel::deliveryFee() const {
    if (deliveryFeeOverride_) return *deliveryFeeOverride_;
    return selectedDeliveryPartner_ ? selectedDeliveryPartner_->deliveryFee : 0.0;
}

// The partner's percentage is taken of what remains after line and order discounts, never of less
// than 0. A subtotal of 500 with line discounts of 50, an order discount of 50 and a markup of 10
// percent gives 40.
double PosViewModel::deliveryMarkupAmount() const {
    if (!selectedDeliveryPartner_) return 0;
    const double base = std::max(0.0, subtotal() - itemDiscountTotal() - orderDiscount_);
    return base * selectedDeliveryPartner_->markupPercent / 100.0;
}

TaxBreakdown PosViewModel::computeBreakdown() const {
    TaxEngineService::Input input;
    input.lines.reserve(cart_.size());
    for (const CartItem& line : cart_)
        input.lines.append(
            TaxLineInput{line.grossAmount(), line.discount, productTaxTypeFromValue(line.product.taxType)});
    input.orderDiscountType = orderDiscountType_;
    input.pricingMode = vatPricingMode_;
    input.vatRegistered = isVatRegistered_;
    input.orderDiscount = orderDiscount_;
    input.vatRate = vatRate_;
    return TaxEngineService::calculate(input);
}

// Calculated on first use and kept until the next notify() or clearCart(). The returned reference
// points into that cache, so it must not be held across a change to the sale.
const TaxBreakdown& PosViewModel::taxBreakdown() const {
    if (!cachedBreakdown_) cachedBreakdown_ = computeBreakdown();
    return *cachedBreakdown_;
}

// The delivery fee and the markup are added after the tax calculation and do not enter the VAT
// figures: a net due of 400, a fee of 50 and a markup of 40 make 490.
double PosViewModel::total() const { return taxBreakdown().netDue + deliveryFee() + deliveryMarkupAmount(); }

int PosViewModel::loyaltyPoints() const {
    return deps_.loyaltySettings ? deps_.loyaltySettings().pointsForTotal(total()) : 0;
}

// ---- checkout and pay later

void PosViewModel::requireRight(const QString& key, const char* message) const {
    // Without a permission checker the call passes; a missing right is thrown with the given
    // message.
    if (deps_.permissions && !deps_.permissions->can(key)) throw AppError::state(QString::fromLatin1(message));
}

QString PosViewModel::checkout(const QString& cashierId, const QString& cashierName, const QString& dueDate,
                               const QString& paymentMethod, const PaymentMethodConfig& config, double amountReceived,
                               const QString& referenceNumber, const BuyerDetails& buyer) {
    return store(cashierId, cashierName, false, dueDate, paymentMethod, config, amountReceived, referenceNumber, buyer);
}

// An open bill has no method configuration, no due date and nothing received; store() skips the
// shift and payment details for it.
QString PosViewModel::payLater(const QString& cashierId, const QString& cashierName, const BuyerDetails& buyer) {
    return store(cashierId, cashierName, true, {}, QStringLiteral("Pay Later"), PaymentMethodConfig{}, 0, {}, buyer);
}

// Everything that can refuse the sale comes before saveTransaction(), so a failure up to and
// including that call leaves the cart as it was for another try. Returns the id of the stored
// sale.
QString PosViewModel::store(const QString& cashierId, const QString& cashierName, bool openBill, const QString& dueDate,
                            const QString& paymentMethod, const PaymentMethodConfig& config, double amountReceived,
                            const QString& referenceNumber, const BuyerDetails& buyer) {
    if (!deps_.recorder || !deps_.shifts || !deps_.settings)
        throw AppError::state(QStringLiteral("Sales are not available on this terminal."));
    isProcessing_ = true;
    emit processingStarted();
    // Ends the processing state on every exit by exception, so the screen does not stay locked in
    // it. The normal path disarms the guard and notifies by itself.
    struct ProcessingGuard {
        PosViewModel* self;
        bool armed = true;
        ~ProcessingGuard() {
            if (!armed) return;
            self->isProcessing_ = false;
            emit self->changed();
        }
    } guard{this};

    if (openBill)
        requireRight(QStringLiteral("sales.open_bill"), kNoOpenBillRight);
    else
        requireRight(QStringLiteral("sales.complete"), kNoCompleteRight);
    requireApprovedDiscounts();
    // Older sales still waiting for their shift link get another try before this one starts.
    // Failures are kept for later and do not stop the new sale.
    retryPendingFollowUps();

    const QString saleId = newId();
    const QString now = nowText();
    // The settings as the last load saw them (every sale and refresh revision reloads them).
    if (!settingsLoaded_) initialize();
    // Only the shift's identity is needed here; its totals are recounted when the sale is linked.
    const CashierShift shift = deps_.shifts->requireStoredActiveShift(cashierId);

    // The configured method's code; a method named without its configuration
    // is judged by its name folded to a code, never by the words in it.
    const QString methodCode =
        config.code.trimmed().isEmpty() ? PaymentMethodConfig::foldedCode(paymentMethod) : config.code.trimmed();
    // A credit sale needs a known customer and a due date, since the amount stays owed. An open
    // bill is never treated as credit, whatever its method.
    const bool credit = !openBill && PaymentMethodConfig::isCreditPayment(methodCode, config.type);
    if (credit) {
        if (!selectedCustomer_) throw AppError::state(QString::fromLatin1(kSelectCustomerForCredit));
        if (dueDate.trimmed().isEmpty()) throw AppError::state(QString::fromLatin1(kDueDateRequired));
    }
    const TaxBreakdown breakdown = computeBreakdown();
    const bool toKitchen = sendsToKitchen_;
    // Asked for only after the rights, approvals, shift and credit details have passed.
    const QString invoiceNumber = deps_.recorder->nextInvoiceNumber();
    const double grandTotal = total();

    PosTransaction sale;
    sale.id = saleId;
    sale.invoiceNumber = invoiceNumber;
    sale.cashierId = cashierId;
    sale.cashierName = cashierName;
    sale.orderType = orderType_;
    if (selectedCustomer_) sale.customerId = selectedCustomer_->id;
    const QString typedName = buyer.name.trimmed();
    // A name typed for the buyer wins over the selected customer's name, while the customer id
    // still comes from the selection.
    if (!typedName.isEmpty())
        sale.customerName = typedName;
    else if (selectedCustomer_)
        sale.customerName = selectedCustomer_->name;
    sale.customerTin = buyer.tin.trimmed();
    sale.customerAddress = buyer.address.trimmed();
    sale.customerContact = buyer.contact.trimmed();
    sale.customerBusinessName = buyer.businessName.trimmed();
    sale.customerEmail = buyer.email.trimmed();
    if (selectedDeliveryPartner_) sale.deliveryPartner = selectedDeliveryPartner_->name;
    if (!riderName_.isEmpty()) sale.riderName = riderName_;
    sale.deliveryFee = deliveryFee();
    sale.partnerMarkupPercent = selectedDeliveryPartner_ ? selectedDeliveryPartner_->markupPercent : 0.0;
    sale.partnerMarkupAmount = deliveryMarkupAmount();
    sale.subtotal = subtotal();
    // Stored as the tax engine counted it: line discounts up to their lines,
    // the order discount up to what is left.
    sale.discountTotal = breakdown.discountTotal;
    sale.taxTotal = breakdown.vatAmount;
    sale.grandTotal = grandTotal;
    sale.paymentMethod = paymentMethod;
    sale.cashReceived = openBill || credit ? 0.0 : amountReceived;
    // In centavos, as the change was shown: 2.00 for a total shown as 1.27 is 0.73.
    sale.changeAmount = openBill || credit ? 0.0 : fromCentavos(toCentavos(amountReceived) - toCentavos(grandTotal));
    sale.status = openBill ? QStringLiteral("unpaid") : QStringLiteral("completed");
    sale.createdAt = now;
    if (!notes_.isEmpty()) sale.notes = notes_;
    sale.syncStatus = QStringLiteral("local");
    // Without a kitchen display the order counts as finished at once, so it does not wait for a
    // kitchen step that will not happen.
    sale.kitchenStatus = toKitchen ? QStringLiteral("new") : QStringLiteral("completed");
    if (toKitchen)
        sale.kitchenSentAt = now;
    else
        sale.kitchenCompletedAt = now;
    // An open bill has not been paid, so it is stored without a shift, method or payment status of
    // its own.
    if (!openBill) {
        sale.shiftId = shift.id;
        sale.deviceId = shift.deviceId;
        sale.deviceName = shift.deviceName;
        sale.paymentMethodId = methodCode;
        sale.paymentMethodName = config.name;
        sale.paymentType = config.type;
        sale.paymentReference = referenceNumber.trimmed();
        sale.dueDate = credit ? dueDate.trimmed() : QString();
        sale.balanceStatus = credit ? QStringLiteral("open") : QStringLiteral("paid");
        sale.paymentStatus = credit ? QStringLiteral("credit") : QStringLiteral("paid");
        sale.amountDue = credit ? grandTotal : 0.0;
    }

    Payment payment;
    payment.id = newId();
    payment.transactionId = saleId;
    payment.method = paymentMethod;
    // This is the price of the sale, not the money handed over: for a total of 1.27 paid with 2.00
    // the amount is 1.27, the received amount 2.00 and the change 0.73.
    payment.amount = grandTotal;
    payment.receivedAmount = sale.cashReceived;
    payment.changeAmount = sale.changeAmount;
    payment.createdAt = now;
    if (!notes_.isEmpty()) payment.notes = notes_;
    if (!openBill) {
        payment.paymentMethodId = methodCode;
        payment.paymentMethodName = config.name;
        payment.paymentType = config.type;
        payment.referenceNumber = referenceNumber.trimmed();
        payment.paidAt = now;
        payment.cashierId = cashierId;
    }

    // Cart, payment, tax breakdown and sale are handed over together, all worked out from the same
    // cart contents. If this throws, the cart is still intact and the guard ends the processing
    // state.
    deps_.recorder->saveTransaction(cart_, payment, breakdown, sale);

    // The sale is stored: from here on nothing turns it into a failure.
    const QStringList sold = PosCatalogFollower::changedProductIds(cart_);
    lastTransactionId_ = saleId;
    // Quiet, because the processing flag is still set; the notify() below reports the empty cart
    // and the end of processing in one signal. The sold ids had to be read before this.
    clearCart(false);
    guard.armed = false;
    isProcessing_ = false;
    notify();
    // The follow-ups run once the checkout has returned, so the cashier never
    // waits for them: the shift's totals (the sale already carries its shift),
    // the send to the local host (of the sale as linked: a sale whose link
    // failed waits for the next bulk send) and the sold products with their
    // new stock. The sale's own revision comes last, so that the screens
    // following it read the sale as linked, with its shift's kept totals
    // current (the products it changed are patched, nothing reloads).
    QMetaObject::invokeMethod(
        this,
        [this, cashierId, saleId, sold] {
            // The local host is told only if the link succeeded. The values are captured as
            // copies, since the cart and the caller's arguments are gone by then, and Qt drops the
            // queued call if this object is destroyed first.
            if (linkToShift(cashierId, saleId) && deps_.submitToLocalHost) deps_.submitToLocalHost(saleId);
            try {
                refreshSoldProducts(sold);
            } catch (const std::exception& e) {
                qCWarning(lcSales).noquote() << QStringLiteral("Catalog reload after a sale failed: ") + errorText(e);
            }
            revisions_.bumpOwn();
        },
        Qt::QueuedConnection);
    return saleId;
}

// Returns false instead of throwing, because the sale is already stored. A failed link is
// remembered together with its cashier, as the user may have changed by the time it is retried.
bool PosViewModel::linkToShift(const QString& cashierId, const QString& saleId) {
    try {
        deps_.shifts->attachTransactionToActiveShift(cashierId, saleId);
        return true;
    } catch (const std::exception& e) {
        pendingShiftLinks_.ids << saleId;
        pendingShiftLinks_.cashiers << cashierId;
        const QString message = QStringLiteral("The sale was saved, but linking it to the shift failed: ") +
                                errorText(e) + QStringLiteral(" It will be retried.");
        qCWarning(lcSales).noquote() << message;
        emit followUpWarning(message);
        return false;
    }
}

// Tries each waiting link once and returns how many are still waiting. The ids and cashiers are
// parallel lists, so both must be extended together; one failure does not keep the later ones from
// being tried.
int PosViewModel::retryPendingFollowUps() {
    if (!deps_.shifts) return static_cast<int>(pendingShiftLinks_.ids.size());
    PendingLinks still;
    for (int i = 0; i < pendingShiftLinks_.ids.size(); ++i) {
        try {
            deps_.shifts->attachTransactionToActiveShift(pendingShiftLinks_.cashiers.at(i),
                                                         pendingShiftLinks_.ids.at(i));
        } catch (const std::exception& e) {
            qCDebug(lcSales).noquote() << QStringLiteral("Shift link retry failed: ") + errorText(e);
            still.ids << pendingShiftLinks_.ids.at(i);
            still.cashiers << pendingShiftLinks_.cashiers.at(i);
        }
    }
    // The list is replaced only after the loop, which reads it by index.
    pendingShiftLinks_ = still;
    return static_cast<int>(still.ids.size());
}

}  // namespace qpos
