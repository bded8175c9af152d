#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/product.h"
#include "models/promo_rule.h"
#include "presentation/screens/pos/pos_cart_panel.h"
#include "viewmodels/pos_host_sync.h"
#include "viewmodels/pos_layout_rules.h"
#include "widgets/item_limit_dropdown.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class AccessContext;
class BackendSyncViewModel;
class CartPanel;
class CashierShiftViewModel;
class CashierStatusBar;
class ChipRow;
class EmptyState;
class LoadingView;
class ItemLimitDropdown;
class ModalPanel;
class PosCatalogView;
class PosOrderControls;
class PosScreenFlows;
class PosViewModel;
class ProductViewModel;
class SearchField;
class SectionCard;
class SettingsViewModel;

// Hides and shows the system bars for the screen's full-screen switch. The
// desktop window has none, so the default does nothing visible.
class SystemBars {
public:
    virtual ~SystemBars() = default;
    virtual void hide() {}
    virtual void show() {}
};

// The cashier's working screen: the status strip, the order controls, the
// product catalogue (categories, quick filters, the "Show" limit and the
// tile grid) and the cart, arranged by the window width: desktop (1200 and
// up) with the cart column at the right, tablet (768 up) with a floating
// cart button and sheet, phone with one scrolling column and a checkout bar.
//
// The tiles' products, stock and prices are the product view model's; the
// cart, totals and order are the POS view model's. Choosing variants,
// paying and pay later go to the PosScreenFlows hand-off (ignored while
// none is set).
class PosScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        PosViewModel* pos = nullptr;          // required
        ProductViewModel* catalog = nullptr;  // required: the tiles' data
        SettingsViewModel* settings = nullptr;
        AccessContext* access = nullptr;  // modules and role
        CashierShiftViewModel* shifts = nullptr;
        BackendSyncViewModel* sync = nullptr;
        std::function<QList<Customer>()> customers{};
        // Read once, when the promotion selector is first needed.
        std::function<QList<PromoRule>()> activePromos{};
        // Opens a named route ("/customers", "/open-bills").
        std::function<void(const QString&)> openRoute{};
        SystemBars* systemBars = nullptr;
        PosScreenFlows* flows = nullptr;
        // The sync with the local host on a client terminal ("Sync Host", the
        // empty catalogue's reload and the silent sync every 60 s while the
        // screen is shown); without its calls the sync does nothing.
        PosHostSync::Dependencies hostSync{};
        // Shows a message (default: the message bar).
        std::function<void(const QString&)> notify{};
        // Inside the cashier shell: no title bar of its own.
        bool embedded = false;
    };

    explicit PosScreen(Dependencies deps, QWidget* parent = nullptr);
    ~PosScreen() override;

    // ---- for the dialogs, the scanner and the keys (the flows)
    void setFlows(PosScreenFlows* flows) { deps_.flows = flows; }
    PosScreenFlows* flows() const { return deps_.flows; }
    // Adds a product as a tap does: unavailable stock adds nothing; a product
    // with variants goes to chooseVariant; one that needs a quantity asks for
    // it; otherwise one unit joins the cart and the product becomes recent.
    void addScannedProduct(const Product& product);
    // After the variant choice of the flows: adds with that choice (asking
    // for a quantity first when the product needs one, or when the choice
    // came from a long press). variantName is the comma-separated selection,
    // addOnTotal the options' extra price. A cancelled choice needs no call.
    void addWithVariant(const Product& product, const QString& variantName, double addOnTotal);
    // Moves the product to the front of the recent products.
    void rememberRecentProduct(const Product& product);
    void toggleFullScreen();
    bool isFullScreen() const { return isFullScreen_; }
    // Gives the search / scan field the focus after the next frame, or, while
    // a dialog or sheet is open over the window, once the last one closes.
    void focusSearchField(bool selectAll = false);
    // The search / scan field. What is typed filters the grid once the keys
    // pause (pos_rules::kSearchPauseMsecs) or at Enter, whichever comes
    // first; text set without typing filters at once. Enter submits the
    // text (searchSubmitted) before any filter, so a scanned code that the
    // submit takes never filters the grid.
    SearchField* searchField() const { return search_; }
    // The desktop cart column (null in the other layouts) and the current
    // cart region, if any is shown (desktop column or an open sheet).
    QWidget* cartPanel() const;
    PosCartSection* visibleCartSection() const;
    // The highlighted cart line (an index into the cart; -1 for none), which
    // the numpad keys act on.
    int selectedCartIndex() const { return selectedCartIndex_; }
    void setSelectedCartIndex(int index);
    // Opens the quantity dialog of a cart line ("Enter Quantity" unless the
    // product is weighted or needs a quantity).
    void showLineQuantityDialog(int cartIndex);
    // Asks "Clear current cart?" and clears on yes.
    void confirmClearCart(std::function<void()> cleared = {});
    // Opens the cart in a sheet (tablet and phone layouts).
    void openCartSheet();

    // ---- state, for tests and the screenshot tool
    CashierLayoutMode layoutMode() const { return mode_; }
    bool showOrderOptions() const { return showOrderOptions_; }
    void setShowOrderOptions(bool on);
    const QString& quickFilter() const { return quickFilter_; }
    void setQuickFilter(const QString& filter);
    ItemLimit itemLimit() const;
    void setItemLimit(ItemLimit limit);
    const QStringList& recentProductIds() const { return recentIds_; }
    const QSet<QString>& favoriteProductIds() const { return favoriteIds_; }
    void toggleFavorite(const QString& productId);
    // The products the grid shows, in order.
    const QList<Product>& displayedProducts() const { return displayed_; }
    QString catalogCountText() const;
    PosCatalogView* productGrid() const { return grid_; }
    PosOrderControls* orderBand() const { return band_; }
    PosOrderControls* mobileControls() const { return mobileControls_; }
    CashierStatusBar* statusBar() const { return statusBar_; }
    QWidget* tabletCartButton() const;
    QWidget* mobileCheckoutBar() const { return mobileBar_; }
    EmptyState* catalogEmptyState() const { return catalogEmpty_; }
    LoadingView* catalogLoadingState() const { return catalogLoading_; }
    QPushButton* actionMenuButton() const { return actionMenu_; }
    // The title bar's menu, built as the menu button shows it.
    QMenu* buildActionMenu();
    PosHostSync* hostSync() const { return hostSync_; }
    QAbstractButton* reloadFromHostButton() const;
    // Replaces the phone layout's checkout bar (the flows may bring their own).
    void setMobileCheckoutBar(QWidget* bar);

    // The tile actions, as the grid calls them (by product).
    void tapProduct(const Product& product);
    void longPressProduct(const Product& product);
    void incrementProduct(const Product& product);
    void decrementProduct(const Product& product);

signals:
    // The search field was submitted (Enter): the scanner's barcode path.
    void searchSubmitted(const QString& text);
    // The screen redrew its state after a view model change.
    void refreshed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyThemeStyles();
    void restyle();
    void followThemeSwitches();
    void buildTitleBar();
    void buildCatalogCard();
    void buildCartColumn();
    void buildMobileBar();
    void arrange();
    void refresh();
    void refreshCatalog();
    void refreshCategories();
    void refreshStatus();
    void refreshCart();
    void applyGridGeometry();
    void showActionMenu();
    void refreshEmptyState();
    // The search text handed to the catalogue (the grid's filter).
    void applySearch(const QString& text);
    // A typed search still waiting for its pause is applied now.
    void flushSearch();
    void focusSearchWhenFree(bool selectAll);
    void askQuantityAndAdd(const Product& product, std::optional<QString> variantName, std::optional<double> addOn,
                           bool longPress);
    void addAndRemember(const Product& product, double quantity, std::optional<QString> variantName,
                        std::optional<double> addOn);
    pos_rules::PosGates gates() const;
    const QList<PromoRule>& activePromos();
    int windowWidth() const;
    PosCartContext cartContext();

    Dependencies deps_;
    CashierLayoutMode mode_ = CashierLayoutMode::desktop;
    bool arranged_ = false;
    bool showOrderOptions_ = false;
    bool isFullScreen_ = false;
    int selectedCartIndex_ = -1;
    ItemLimit itemLimit_ = pos_rules::kStartItemLimit;
    QString quickFilter_ = pos_rules::kFilterAll;
    QStringList recentIds_;
    QSet<QString> favoriteIds_;
    QString tableText_;
    QString noteText_;
    std::optional<QString> saleShown_;  // the last stored sale the order controls were cleared for
    std::optional<QList<PromoRule>> promos_;
    QList<Product> displayed_;
    int filteredCount_ = 0;
    QStringList categoryNames_;
    int categoriesVersion_ = -1;  // the catalogue version categoryNames_ were read from
    QString selectedCategory_ = pos_rules::kFilterAll;
    pos_rules::PosGates lastGates_;
    bool pricedWholesale_ = false;
    bool priced_ = false;
    QString longPressVariantId_;  // the variant choice asked for by a long press
    bool shiftWasOpen_ = false;
    QPointer<ModalPanel> waitingForPanel_;  // the search takes the focus once it closes
    QTimer* searchPause_ = nullptr;         // typed text filters the grid once it runs out
    bool searchTyped_ = false;              // the text change under way was typed

    PosCartContext cartContext_;
    QFrame* titleBar_ = nullptr;
    QPushButton* actionMenu_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* wideBody_ = nullptr;
    QWidget* wideMain_ = nullptr;
    QVBoxLayout* wideMainLayout_ = nullptr;
    QScrollArea* mobileScroll_ = nullptr;
    QVBoxLayout* mobileLayout_ = nullptr;
    CashierStatusBar* statusBar_ = nullptr;
    SearchField* search_ = nullptr;
    QFrame* bandFrame_ = nullptr;
    PosOrderControls* band_ = nullptr;
    SectionCard* mobileCard_ = nullptr;
    QPushButton* mobileToggle_ = nullptr;
    PosOrderControls* mobileControls_ = nullptr;
    SectionCard* productsCard_ = nullptr;
    QWidget* catalogContent_ = nullptr;
    QWidget* catalogHeader_ = nullptr;
    QLabel* catalogTitle_ = nullptr;
    QLabel* catalogCount_ = nullptr;
    ItemLimitDropdown* limit_ = nullptr;
    ChipRow* categoryRow_ = nullptr;
    ChipRow* quickRow_ = nullptr;
    PosCatalogView* grid_ = nullptr;
    EmptyState* catalogEmpty_ = nullptr;
    PosHostSync* hostSync_ = nullptr;
    LoadingView* catalogLoading_ = nullptr;
    CartPanel* cartColumn_ = nullptr;
    PosCartSection* cartSection_ = nullptr;
    QPushButton* tabletCart_ = nullptr;
    QWidget* mobileBar_ = nullptr;
    QLabel* mobileBarTotal_ = nullptr;
    QPointer<ModalPanel> sheet_;
    QPointer<PosCartSection> sheetSection_;
};

}  // namespace qpos
