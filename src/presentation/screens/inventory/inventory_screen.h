#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/product.h"
#include "viewmodels/stock_report.h"
#include "viewmodels/stock_report_actions.h"
#include "widgets/page_scaffold.h"

class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class ChipRow;
class Clock;
class InventoryCenterNav;
class InventoryProductModel;
class InventoryViewModel;
class ItemLimitDropdown;
class ModalPanel;
class PageHeader;
class ProductGridView;
class ProductViewModel;
class SearchField;
class SectionCard;
class SettingsViewModel;
class StockReportSection;
enum class ProductCardAction;
enum class InventoryCenterSection;

// The inventory command centre ("/inventory"): the product browser, the
// summary tiles, the product grid, the stock report, the low-stock list and
// the movement log (the whole log, through a paged model). At 600 wide and
// more every section shows; below, a tab row picks one. Everything shown is
// rebuilt from the view models whenever one of them or the screen's own
// state changes.
class InventoryScreen : public PageScaffold {
    Q_OBJECT
public:
    struct Dependencies {
        InventoryViewModel* inventory = nullptr;
        ProductViewModel* products = nullptr;
        SettingsViewModel* settings = nullptr;
        // Whether coffee-shop ingredients take part (the store setting and the
        // user's module); none: they do not.
        std::function<bool()> coffeeShopEnabled{};
        stock_report::SaveFileChooser* files = nullptr;  // none: the desktop's save dialog
        stock_report::PrintTargets printers{};
        std::function<void(const QString& route)> openRoute{};
        std::function<void(const Product& product)> editProduct{};
        std::function<void()> close{};  // the app bar's back button
        const Clock* clock = nullptr;
    };
    explicit InventoryScreen(Dependencies deps, QWidget* parent = nullptr);

    bool isWide() const { return wide_; }
    int mobileTab() const { return mobileTab_; }
    void setMobileTab(int tab);
    const stock_report::Page& page() const { return page_; }

    // The actions a user reaches on the screen.
    ModalPanel* openAdjustStock();  // over the filtered list; null when it is empty
    ModalPanel* openAdjustFor(const Product& product);
    ModalPanel* openAlertSettings();
    ModalPanel* confirmDelete(const Product& product);
    void refresh();
    void chooseSection(InventoryCenterSection section);

    SearchField* searchField() const { return search_; }
    QComboBox* categoryBox() const { return category_; }
    ItemLimitDropdown* limitDropdown() const { return limit_; }
    QLabel* showingLabel() const { return showing_; }
    QPushButton* adjustButton() const { return adjust_; }
    QPushButton* alertSettingsButton() const { return alertButton_; }
    InventoryCenterNav* nav() const { return nav_; }
    ChipRow* tabRow() const { return tabs_; }
    ProductGridView* grid() const { return grid_; }
    QListView* lowStockList() const { return lowList_; }
    QListView* movementList() const { return moveList_; }
    StockReportSection* report() const { return report_; }
    QWidget* errorBanner() const { return errorBanner_; }
    SectionCard* productsCard() const { return productsCard_; }
    SectionCard* reportCard() const { return reportCard_; }
    SectionCard* lowStockCard() const { return lowCard_; }
    SectionCard* movementCard() const { return moveCard_; }
    // The tile value labels, in table order.
    QLabel* tileValue(int index) const { return tileValues_.at(index); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    QWidget* buildBrowser();
    QWidget* buildOverview();
    void rebuild();
    void applyLayout();
    void applySizes();
    void cardAction(int row, ProductCardAction action);
    void updateTiles();
    bool coffeeShopOn() const;
    QDate today() const;

    Dependencies deps_;
    std::unique_ptr<stock_report::SaveFileChooser> ownFiles_;
    stock_report::Page page_;
    QString searchText_;
    QString selectedCategory_ = QStringLiteral("All");
    std::optional<int> itemLimit_ = 20;
    int mobileTab_ = 0;
    bool wide_ = true;
    bool rebuilding_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    PageHeader* header_ = nullptr;
    QPushButton* adjust_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* expiryButton_ = nullptr;
    QPushButton* alertButton_ = nullptr;
    InventoryCenterNav* nav_ = nullptr;
    SearchField* search_ = nullptr;
    QComboBox* category_ = nullptr;
    ItemLimitDropdown* limit_ = nullptr;
    QLabel* showing_ = nullptr;
    QLabel* refreshingPill_ = nullptr;
    QWidget* errorBanner_ = nullptr;
    QList<QLabel*> tileValues_;
    QList<QWidget*> tiles_;
    ChipRow* tabs_ = nullptr;
    SectionCard* productsCard_ = nullptr;
    SectionCard* reportCard_ = nullptr;
    SectionCard* lowCard_ = nullptr;
    SectionCard* moveCard_ = nullptr;
    QStackedWidget* productsStack_ = nullptr;
    QStackedWidget* lowStack_ = nullptr;
    QStackedWidget* moveStack_ = nullptr;
    ProductGridView* grid_ = nullptr;
    InventoryProductModel* gridModel_ = nullptr;
    QListView* lowList_ = nullptr;
    InventoryProductModel* lowModel_ = nullptr;
    QListView* moveList_ = nullptr;
    StockReportSection* report_ = nullptr;
};

}  // namespace qpos
