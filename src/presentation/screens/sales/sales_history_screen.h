#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/user.h"
#include "presentation/screens/sales/sale_correction_dialog.h"
#include "presentation/screens/sales/sales_profit_section.h"
#include "widgets/responsive_data_view.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QBoxLayout;
class QScrollArea;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace qpos {

class ChipRow;
class CorrectionService;
class FinancialReportService;
class TransactionRepository;
class EmptyState;
class ItemLimitDropdown;
class LoadingView;
class ModalPanel;
class PrintService;
class SalesViewModel;
class SearchField;

// A receipt row of the sales history: the receipt icon, the invoice number
// with its status badge, the subtitle, the grand total and the "Actions"
// mark at the right edge.
class SaleRowDelegate : public CardDelegate {
    Q_OBJECT
public:
    static constexpr int kActionsWidth = 40;
    static constexpr int kNarrowCard = 420;  // narrower content: no icon, the badge on the second line
    using CardDelegate::CardDelegate;
    // Whether a click at `x` (in the card's row) falls on the "Actions" mark.
    static bool onActions(const QRect& row, int x);

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;
};

// "/sales-history": the stored sales of the chosen period with their status,
// the search, the period chips, the category filter, the period's category
// figures and totals, and each sale's actions (view, reprint, void, refund).
// All data comes from the application-wide SalesViewModel; the list shows the
// chosen number of receipts and fetches further pages as the page is scrolled
// to its end.
class SalesHistoryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 600;
    static constexpr int kSearchDelayMs = 250;

    struct Dependencies {
        SalesViewModel* sales = nullptr;
        std::function<std::optional<User>()> currentUser{};
        std::function<bool(const QString& key)> can{};  // the signed-in user's permissions
        CorrectionService* corrections = nullptr;
        // The managers who may approve a correction of this requester.
        std::function<QList<CorrectionApprover>(const QString& requesterId)> approvers{};
        // The other screens that show sales and stock reload (products, inventory, dashboard).
        std::function<void()> refreshAfterCorrection{};
        PrintService* print = nullptr;  // the print dialog for correction documents
        // The printer's paper setting ("58mm", "80mm", "A4"); none: 80 mm.
        std::function<QString()> paperSize{};
        // Whether this terminal has a printer set; without one the correction
        // document is printed only once the user says so. None: a printer is set.
        std::function<bool()> printerSet{};
        // The code of a terminal given its id or device id; none or "": the id is printed.
        std::function<QString(const QString& terminalId)> terminalCode{};
        std::function<void(const QString& route, const QVariant& argument)> openRoute{};
        // Whether a route would open for this user now; none: every route does.
        std::function<bool(const QString& route)> routeOpens{};
        // "Print Today Sales"; none: the button is not shown.
        std::function<void(QWidget* page)> printTodaySales{};
        // The "Sales & Profit Report" section (shown to users holding both
        // "financial.view_profit" and "financial.view_cost"); none: no section.
        TransactionRepository* salesRecords = nullptr;
        // Builds that section's report on a worker; none: in place over `salesRecords`.
        SalesProfitSection::ReportBuilder buildProfitReport{};
        SalesProfitSection::SavePathChooser chooseSavePath{};  // none: the desktop's save dialog
        std::function<QString()> storeName{};
    };

    explicit SalesHistoryScreen(Dependencies deps, QWidget* parent = nullptr);
    ~SalesHistoryScreen() override;

    // The row actions, as the "Actions" menu runs them: "view", "reprint",
    // "void" or "refund". Each selects the sale first.
    void runAction(const QString& saleId, const QString& action);
    // A tap on a row: select, then the details page (wide) or the sale sheet (narrow).
    void openSale(const QString& saleId);
    // The "Actions" menu of a listed sale (entries enabled as the rules say).
    QMenu* actionsMenuFor(const QString& saleId);
    bool isWide() const { return wide_; }

    SearchField* searchField() const { return search_; }
    MobileCardList* list() const { return list_; }
    ItemLimitDropdown* limitDropdown() const { return limit_; }
    QLabel* showingLabel() const { return showing_; }
    QToolButton* printTodayButton() const { return printToday_; }
    // None when the user may not see cost and profit.
    SalesProfitSection* profitSection() const { return profit_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void rebuildCategories();
    void placeForWidth();
    void loadMoreIfAtEnd();
    void openSheet();
    void openRangePicker();
    void correct(SaleCorrectionDialog::Kind kind);
    void open(const QString& route, const QVariant& argument);

    Dependencies deps_;
    bool wide_ = true;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    SearchField* search_;
    QComboBox* category_;
    QPushButton* range_;
    QScrollArea* categoryScroll_;
    QHBoxLayout* categoryCards_;
    QLabel* categoryEmpty_;
    QLabel* grossValue_;
    QLabel* countValue_;
    QLabel* showing_;
    ItemLimitDropdown* limit_;
    QStackedWidget* states_;
    LoadingView* loading_;
    EmptyState* empty_;
    MobileCardList* list_;
    QToolButton* printToday_ = nullptr;
    std::unique_ptr<FinancialReportService> reports_;
    SalesProfitSection* profit_ = nullptr;
    QWidget* categoryBox_;
    ChipRow* chipRow_;
    QVBoxLayout* filterLayout_;
    bool following_ = false;
    std::optional<bool> placedWide_;
};

}  // namespace qpos
