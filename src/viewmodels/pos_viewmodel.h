#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/cart_item.h"
#include "models/customer.h"
#include "models/delivery_partner.h"
#include "models/loyalty_settings.h"
#include "models/payment_method_config.h"
#include "models/product.h"
#include "models/promo_rule.h"
#include "models/tax_breakdown.h"
#include "services/manager_approver.h"
#include "services/tax_engine_service.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AppRefreshController;
class AuditRecorder;
class CashierShiftRepository;
class Clock;
class PermissionChecker;
class ProductRepository;
class ProductViewModel;
class SaleRecorder;
class SettingsRepository;
struct StoreSettings;

// The cashier's cart and the order around it: the catalog as the cashier sees
// it, the lines with their prices, the stock cap, the discounts (a manual one
// or one promotion at a time), delivery, the VAT breakdown and the amount due;
// and the two ways a cart leaves the counter, checkout (a paid or credit sale)
// and payLater (an open bill). Every operation runs on the UI thread.
//
// A chosen promotion is re-evaluated on every change of the cart: its
// discount follows the current subtotal and is dropped once the cart no
// longer qualifies. Once a sale is stored, checkout succeeds: the cart clears
// and the follow-ups run from the event loop after checkout has returned
// (linking the sale to the shift with its totals, then, on a client of a
// local host, the sale's send to the host, and the catalog reload with the
// new stock). A follow-up that fails is reported through
// followUpWarning and retried, never turned into a failure.
class PosViewModel : public QObject {
    Q_OBJECT
public:
    // Every collaborator is optional so the shell can hold the price mode
    // before the sale services exist; checkout needs the recorder, the shift
    // repository and the settings.
    struct Dependencies {
        ProductRepository* products = nullptr;
        // The catalogue the screens show: when given, the counter reads its
        // products from it (shared, never read twice) and follows its changes.
        ProductViewModel* catalog = nullptr;
        SettingsRepository* settings = nullptr;
        CashierShiftRepository* shifts = nullptr;
        SaleRecorder* recorder = nullptr;
        const PermissionChecker* permissions = nullptr;  // none: no right is checked (tests, tools)
        AppRefreshController* refresh = nullptr;
        std::function<QList<PromoRule>()> activePromos{};
        std::function<LoyaltySettings()> loyaltySettings{};
        // Discount overrides: the chosen manager's approval, the compliance
        // switch that asks for it on every discount, and where it is audited.
        ManagerApprover* approver = nullptr;
        std::function<bool()> discountPinRequired{};
        AuditRecorder* audit = nullptr;
        // Sends a stored sale to the local host this terminal is joined to,
        // in the background; it handles its own failures. Started once the
        // sale is linked to its shift. None: nothing is sent.
        std::function<void(const QString& saleId)> submitToLocalHost{};
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };

    static constexpr const char* kSelectCustomerForCredit = "Select a customer before using Utang / Credit.";
    static constexpr const char* kDueDateRequired = "Due date is required for Utang / Credit sale.";
    static constexpr const char* kNoCompleteRight = "You do not have permission to complete sales.";
    static constexpr const char* kNoOpenBillRight = "You do not have permission to save open bills.";
    static constexpr const char* kDiscountNeedsApproval = "A manager must approve this discount.";

    explicit PosViewModel(QObject* parent = nullptr);
    explicit PosViewModel(Dependencies deps, QObject* parent = nullptr);
    ~PosViewModel() override;

    // ---- catalog
    // Loads the products (the catalogue's, else the repository's) and the
    // tax settings, rebuilds the derived lists, notifies.
    void initialize();
    // The refresh revision this view model follows (RevisionFollower's
    // rules); a reload runs initialize, never while a checkout runs, and the
    // revision of its own sale reloads nothing.
    RevisionFollower& revisions() { return revisions_; }
    void setSearch(const QString& text);
    void setCategory(const QString& name);
    // Exact barcode/SKU matches, else the filtered products containing the
    // text, else all products containing it; catalog order.
    QList<Product> findProductsForSearchOrScan(const QString& text) const;
    const QList<Product>& products() const { return products_; }
    // Moves whenever products() may hold other barcodes or SKUs than before
    // (a load, or a patch that changed a code); a patch of stock or prices
    // leaves it: an index of the codes built at this revision still holds.
    int codesRevision() const { return codesRevision_; }
    const QList<Product>& filteredProducts() const { return filteredProducts_; }
    const QStringList& categories() const { return categories_; }
    const QString& selectedCategory() const { return selectedCategory_; }
    const QString& searchQuery() const { return searchQuery_; }

    // ---- cart
    // addOnPrice: the sum of the chosen options' prices (not a full unit price).
    void addToCartWithQuantity(const Product& product, double quantity,
                               const std::optional<QString>& variantName = std::nullopt,
                               std::optional<double> addOnPrice = std::nullopt);
    void updateQuantity(const Product& product, const std::optional<QString>& variantName, double quantity);
    void removeFromCart(const QString& productId, const std::optional<QString>& variantName);
    void updateItemDiscount(const QString& productId, const std::optional<QString>& variantName, double discount);
    // A manual (or any non-promotion) order discount; replaces a chosen promotion.
    void setOrderDiscount(double amount, DiscountType type = DiscountType::manual);
    // Chooses a promotion: the order discount becomes its discount for the
    // subtotal, kind promo, and follows the cart from now on. A promotion
    // that gives nothing for this cart is not kept.
    void applyPromotion(const PromoRule& promo);
    void clearPromotion();
    // Checkout and payLater refuse (kDiscountNeedsApproval) a manual or
    // regular order discount, or a line discount, above what a manager
    // approved while discountNeedsApproval() holds; promotions and the senior
    // and PWD discounts need no approval.
    //
    // Whether a discount needs a manager's approval: the compliance switch
    // asks for a PIN on discounts (an owner or administrator signed in
    // approves their own), or the signed-in user lacks sales.apply_discount.
    bool discountNeedsApproval() const;
    // A discount the chosen manager approves. The approval is verified first
    // (a refusal throws AppError and changes nothing); then the discount is
    // set as setOrderDiscount / updateItemDiscount set it, and a
    // DISCOUNT_OVERRIDE_APPROVED entry names the approver. Without a need
    // for approval the entry is not looked at.
    void setApprovedOrderDiscount(double amount, DiscountType type, const ApprovalEntry& approval);
    void updateApprovedItemDiscount(const QString& productId, const std::optional<QString>& variantName,
                                    double discount, const ApprovalEntry& approval);
    // Whether checkout or payLater would refuse the cart as it stands with
    // kDiscountNeedsApproval: a discount above what a manager approved while
    // discountNeedsApproval() holds.
    bool hasUnapprovedDiscount() const;
    // The cart's discounts as they stand (the order discount and every line's)
    // approved at once by the chosen manager: verified and audited as
    // setApprovedOrderDiscount does, and a refusal throws AppError and
    // changes nothing. The amounts themselves stay as they are.
    void approveCartDiscounts(const ApprovalEntry& approval);
    // Runs `check` (which calls approveCartDiscounts with this entry) on
    // guard's thread while the guard lives, once the PIN check's derivations
    // are worked out on a worker (ManagerApprover::whenPrepared); at once
    // without an approver.
    void whenDiscountApprovalPrepared(QObject* guard, const ApprovalEntry& approval, std::function<void()> check);
    const std::optional<PromoRule>& activePromotion() const { return promotion_; }
    // The active promotions that give this cart a discount, highest priority first.
    QList<PromoRule> eligiblePromotions() const;
    double currentPriceForProduct(const Product& product, double variantPrice = 0) const;
    bool wholesaleMode() const { return wholesaleMode_; }
    // Stores a new mode, reprices every line and notifies; the same mode again changes nothing.
    void setWholesaleMode(bool wholesale);
    void setOrderType(const QString& type);
    void selectDeliveryPartner(const std::optional<DeliveryPartner>& partner);
    void setDeliveryFeeOverride(std::optional<double> fee);
    void setRiderName(const QString& name);
    void setNotes(const QString& text);
    void selectCustomer(const std::optional<Customer>& customer);
    void clearCart(bool notify = true);
    // The cart belongs to the session of the user who filled it: when the
    // signed-in user changes (another user, or nobody after a sign-out) the
    // cart, its customer and its discounts start empty. "" is nobody.
    void followSessionUser(const QString& userId);

    const QList<CartItem>& cart() const { return cart_; }
    double orderDiscount() const { return orderDiscount_; }
    DiscountType orderDiscountType() const { return orderDiscountType_; }
    bool isVatRegistered() const { return isVatRegistered_; }
    double vatRate() const { return vatRate_; }
    VatPricingMode vatPricingMode() const { return vatPricingMode_; }
    const QString& notes() const { return notes_; }
    const QString& orderType() const { return orderType_; }
    const std::optional<Customer>& selectedCustomer() const { return selectedCustomer_; }
    const std::optional<DeliveryPartner>& selectedDeliveryPartner() const { return selectedDeliveryPartner_; }
    const QString& riderName() const { return riderName_; }
    std::optional<double> deliveryFeeOverride() const { return deliveryFeeOverride_; }
    const std::optional<QString>& lastTransactionId() const { return lastTransactionId_; }
    bool isProcessing() const { return isProcessing_; }

    // ---- totals
    double subtotal() const;
    double itemDiscountTotal() const;
    double deliveryFee() const;
    double deliveryMarkupAmount() const;
    // Computed once between two notifications.
    const TaxBreakdown& taxBreakdown() const;
    double taxAmount() const { return taxBreakdown().vatAmount; }
    // net due + delivery fee + markup: delivery carries no VAT.
    double total() const;
    // Loyalty points the current total earns (0 with loyalty off).
    int loyaltyPoints() const;

    // ---- leaving the counter
    struct BuyerDetails {
        QString name, tin, address, contact, businessName, email;
    };
    // Completes a paid or credit sale and returns its id. Refusals throw
    // AppError and leave the cart as it was; see the class comment for what
    // happens once the sale is stored.
    QString checkout(const QString& cashierId, const QString& cashierName, const QString& dueDate,
                     const QString& paymentMethod, const PaymentMethodConfig& config, double amountReceived,
                     const QString& referenceNumber, const BuyerDetails& buyer = {});
    // Saves the cart as an open bill and returns its id.
    QString payLater(const QString& cashierId, const QString& cashierName, const BuyerDetails& buyer = {});
    // Sales stored whose link to the shift has not been written yet.
    const QStringList& pendingShiftLinks() const { return pendingShiftLinks_.ids; }
    // Tries the pending shift links again; answers how many are still pending.
    int retryPendingFollowUps();

signals:
    void changed();
    // A checkout or open bill has begun storing the cart (isProcessing). No
    // screen can show that moment: storing runs to its end before the event
    // loop turns, so only changed redraws (once the cart is stored or refused).
    void processingStarted();
    // A stored sale's follow-up failed; it is retried later. The sale stands.
    void followUpWarning(const QString& message);

private:
    std::optional<QString> sessionUserId_;
    struct PendingLinks {
        QStringList ids;
        QStringList cashiers;
    };
    void notify();
    void rebuildDerived();
    void reevaluatePromotion();
    void requireRight(const QString& key, const char* message) const;
    void approveDiscount(const ApprovalEntry& approval, const QString& what, double amount);
    void requireApprovedDiscounts() const;
    bool discountAboveApproval() const;
    static QString lineKey(const QString& productId, const std::optional<QString>& variantName);
    TaxBreakdown computeBreakdown() const;
    double priceForCartItem(const CartItem& item) const;
    int indexOfLine(const QString& productId, const std::optional<QString>& variantName) const;
    QString store(const QString& cashierId, const QString& cashierName, bool openBill, const QString& dueDate,
                  const QString& paymentMethod, const PaymentMethodConfig& config, double amountReceived,
                  const QString& referenceNumber, const BuyerDetails& buyer);
    // True once the sale is linked; a failed link is kept for a retry.
    bool linkToShift(const QString& cashierId, const QString& saleId);
    void takeCatalogue();
    // The products and everything derived from them, from this list.
    void setProducts(const QList<Product>& products);
    // The catalogue's patch of these rows (ascending) taken: the derived
    // lists follow those rows only.
    void patchDerived(const QList<Product>& fresh, const QList<qsizetype>& rows, bool codesMoved);
    bool passesFilter(const Product& product, const QString& query) const;
    void refreshSoldProducts(const QStringList& ids);
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
    QList<Product> products_;
    QList<Product> filteredProducts_;
    // Where filteredProducts_ rows are in products_; none while the filter
    // lets every product through (unfiltered_) and the two lists are one.
    QList<qsizetype> filteredRows_;
    bool unfiltered_ = true;
    int codesRevision_ = 0;
    QStringList categories_{QStringLiteral("All")};
    QString selectedCategory_ = QStringLiteral("All");
    QString searchQuery_;
    QList<CartItem> cart_;
    double orderDiscount_ = 0;
    DiscountType orderDiscountType_ = DiscountType::manual;
    std::optional<PromoRule> promotion_;
    // What a manager approved for this cart: the order discount and each line's.
    double approvedOrderDiscount_ = 0;
    QHash<QString, double> approvedLineDiscounts_;
    bool isVatRegistered_ = false;
    double vatRate_ = 0.12;
    VatPricingMode vatPricingMode_ = VatPricingMode::inclusive;
    bool wholesaleMode_ = false;
    bool settingsLoaded_ = false;
    bool sendsToKitchen_ = false;
    QString notes_;
    QString orderType_ = QStringLiteral("dine_in");
    std::optional<Customer> selectedCustomer_;
    std::optional<DeliveryPartner> selectedDeliveryPartner_;
    QString riderName_;
    std::optional<double> deliveryFeeOverride_;
    std::optional<QString> lastTransactionId_;
    bool isProcessing_ = false;
    int catalogueVersion_ = -1;
    PendingLinks pendingShiftLinks_;
    mutable std::optional<TaxBreakdown> cachedBreakdown_;
    RevisionFollower revisions_{[this] {
        if (isProcessing_)
            revisions_.markStale();
        else
            initialize();
    }};
};

}  // namespace qpos
