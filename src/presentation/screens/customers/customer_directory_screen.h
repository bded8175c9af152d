#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include "presentation/screens/customers/customer_screen_hooks.h"
#include "viewmodels/customer_activity_summary.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qpos {

class ChipRow;
class CustomerViewModel;
class EmptyState;
class ModalPanel;
class WrapLayout;

enum class CustomerViewMode { cards, list, compact };

// The visible customers' summaries, in directory order.
class CustomerDirectoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setSummaries(QList<CustomerSummary> summaries);
    const QList<CustomerSummary>& summaries() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CustomerSummary> rows_;
};

// Paints a customer as a card (grid) or a tile (list, compact). A click on
// the card's actions button or the tile's trailing button asks for the
// actions; a click anywhere else opens the profile.
class CustomerDirectoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 176;
    static constexpr int kListHeight = 68;
    static constexpr int kCompactHeight = 52;

    explicit CustomerDirectoryDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void setMode(CustomerViewMode mode) { mode_ = mode; }
    void setCardWidth(int width) { cardWidth_ = width; }
    void setMayManage(bool may) { mayManage_ = may; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // "Customer actions" over a card's actions button; "Edit customer" over
    // a tile's edit button.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QString actionToolTip() const;
    // The actions button inside an item's rectangle.
    QRect actionRect(const QRect& item) const;

signals:
    void openRequested(int row);
    void actionsRequested(int row, const QPoint& globalPos);
    void editRequested(int row);

private:
    void paintCard(QPainter* p, const QRect& r, const CustomerSummary& s, bool selected) const;
    void paintTile(QPainter* p, const QRect& r, const CustomerSummary& s, bool selected) const;

    CustomerViewMode mode_ = CustomerViewMode::cards;
    int cardWidth_ = 320;
    bool mayManage_ = false;
};

// "/customers": store-wide customer figures, then the directory with its
// search (name, phone, TIN, business name or an invoice number), six filters
// and three layouts. Opens the profile panel and the customer form.
class CustomerListScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        CustomerViewModel* customers = nullptr;
        CustomerScreenHooks hooks;
    };
    explicit CustomerListScreen(Dependencies deps, QWidget* parent = nullptr);

    void setSearchText(const QString& text);
    void setFilter(CustomerDirectoryFilter filter);
    void setViewMode(CustomerViewMode mode);
    CustomerViewMode viewMode() const { return mode_; }
    CustomerDirectoryFilter filter() const { return filter_; }
    const CustomerDirectoryModel& model() const { return model_; }
    QListView* listView() const { return list_; }
    QString countText() const;
    // What the area under the directory card shows.
    enum class Body { loading, failed, empty, directory };
    Body body() const;

    ModalPanel* openProfile(const QString& customerId);
    void openForm(const std::optional<Customer>& customer);
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildTiles();
    void applyFilter();
    void updateLayout();
    bool mayManage() const;
    void showActions(int row, const QPoint& globalPos);

    Dependencies deps_;
    CustomerDirectoryModel model_;
    CustomerDirectoryDelegate* delegate_;
    QString search_;
    QSet<QString> invoiceMatches_;
    CustomerDirectoryFilter filter_ = CustomerDirectoryFilter::all;
    CustomerViewMode mode_ = CustomerViewMode::cards;
    QWidget* content_;
    QPushButton* addButton_;
    QWidget* tilesBox_;
    QHBoxLayout* tiles_;
    QLineEdit* searchField_;
    ChipRow* filters_;
    QList<CustomerDirectoryFilter> filterOrder_;
    QButtonGroup* modes_;
    QLabel* count_;
    QStackedWidget* stack_;
    QWidget* loading_;
    EmptyState* failed_;
    EmptyState* empty_;
    QListView* list_;
};

}  // namespace qpos
