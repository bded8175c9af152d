#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/product.h"
#include "models/store_settings.h"
#include "viewmodels/product_list_rules.h"

class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLayout;

namespace qpos {

class PermissionChecker;
class ProductRepository;
class ProductViewModel;
class ChipRow;
class InventoryCenterNav;
class PageScaffold;
class SearchField;

// The effects of the product list: navigation, files, questions and the
// catalogue's followers. The application fills them; tests fake them.
struct ProductListHooks {
    std::function<void(const QString& route, const QVariant& argument)> navigate;
    // A save path for the proposed file name, or empty when cancelled.
    std::function<QString(const QString& title, const QString& suggested)> chooseSavePath;
    // The file to import, or empty when cancelled.
    std::function<QString()> chooseImportFile;
    // Buttons given in order; returns the index chosen, -1 when dismissed.
    std::function<int(const QString& title, const QString& text, const QStringList& buttons)> ask;
    std::function<std::optional<StoreSettings>()> settings;
    // After the catalogue changed (the cashier screen's list reloads).
    std::function<void()> catalogueChanged;
    // Today's local date and the epoch milliseconds for generated label codes.
    std::function<QDate()> today;
    std::function<qint64()> nowMsecs;
};

// The products of the list as the view shows them: grid cards or rows.
class ProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setProducts(QList<Product> products);
    const QList<Product>& products() const { return products_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Product& at(int row) const { return products_.at(row); }

private:
    QList<Product> products_;
};

// Paints one product as a management card or a product row; thumbnails come
// from the shared, cached image loader.
class ProductItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ProductItemDelegate(const QSet<QString>* selection, QObject* parent = nullptr);
    void setMode(product_list_rules::ViewMode mode, bool fullRow, bool wholesale, QSize cardSize);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The tick box and the menu button of an item's rectangle.
    QRect tickRect(const QRect& item) const;
    QRect menuRect(const QRect& item) const;

private:
    const QSet<QString>* selection_;
    product_list_rules::ViewMode mode_ = product_list_rules::ViewMode::grid;
    bool fullRow_ = true;
    bool wholesale_ = false;
    QSize cardSize_{260, 300};
};

// "/products": search, category and quick filters, the item limit, grid /
// list / compact views, selection, and the catalogue tools (CSV, markup,
// labels, categories and brands).
class ProductListScreen : public QWidget {
    Q_OBJECT
public:
    ProductListScreen(ProductViewModel& products, ProductRepository& repository, const PermissionChecker* user,
                      ProductListHooks hooks, QWidget* parent = nullptr);

    // What the screen shows now (for tests).
    const QList<Product>& filtered() const { return filtered_; }
    const QList<Product>& shown() const;
    const QSet<QString>& selection() const { return selection_; }
    InventoryCenterNav* nav() const { return nav_; }
    QString countLine() const;

    void setQuickFilter(const QString& label);
    void setItemLimit(std::optional<int> limit);
    void setViewMode(product_list_rules::ViewMode mode);
    void selectAllShown();
    void clearSelection();
    void toggleSelected(const QString& productId);

    // The tools; each reports in the message bar.
    void exportProducts();
    void downloadTemplate();
    void importProducts();
    void openMarkupDialog(bool selectionFromFiltered);
    void openMarkupHistory();
    void printLabels(const QList<Product>& products, const QString& title, bool requireConfirm);
    void openToolsSheet();
    void runRowAction(const Product& product, const QString& value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildChips();
    // The header's actions beside the title line and the inventory centre
    // strip (below the title on a phone), or in the app bar of a short window
    // or of one where the strip would not show whole beside them.
    void placeHeader();
    void relayoutView();
    void openForm(const std::optional<Product>& product);
    void itemClicked(const QModelIndex& index, const QPoint& pos);
    bool wholesale() const;
    void writeFile(const QString& title, const QString& suggested, const QByteArray& bytes, const QString& done,
                   const QString& failurePrefix);

    ProductViewModel& products_;
    ProductRepository& repository_;
    const PermissionChecker* user_;
    ProductListHooks hooks_;

    QString quickFilter_ = product_list_rules::kAll;
    std::optional<int> limit_ = 20;
    product_list_rules::ViewMode mode_ = product_list_rules::ViewMode::grid;
    QSet<QString> selection_;
    QList<Product> filtered_;

    SearchField* search_;
    QComboBox* category_;
    QComboBox* limitBox_;
    ChipRow* chips_;
    QStringList chipLabels_;
    QWidget* wideTools_;
    QLabel* toolsCaption_;
    QWidget* narrowTools_;
    // The Tools button beside "+ Add Product" while the tools do not fit in one row.
    QPushButton* toolsInHeader_;
    QLabel* count_;
    QLabel* categoryPill_;
    QLabel* refreshing_;
    QWidget* selectionBar_;
    QLabel* selectedCount_;
    QPushButton* selectAll_;
    QPushButton* clear_;
    QPushButton* bulkLabels_;
    QPushButton* printFiltered_;
    QPushButton* addProduct_;
    ChipRow* viewChips_;
    PageScaffold* page_;
    QGridLayout* header_;
    QWidget* titleLine_;
    QBoxLayout* titleLayout_;
    InventoryCenterNav* nav_;
    QWidget* headerActions_;
    enum class HeaderPlacing { none, besideStrip, actionsInAppBar, stacked };
    HeaderPlacing placing_ = HeaderPlacing::none;
    QListView* view_;
    QLabel* empty_;
    ProductListModel* model_;
    ProductItemDelegate* delegate_;
};

// "/categories" and "/brands": the lookup lists as a grid of cards, with
// add, rename and delete (asked first).
class LookupListScreen : public QWidget {
    Q_OBJECT
public:
    enum class Kind { categories, brands };
    LookupListScreen(Kind kind, ProductViewModel& products, ProductListHooks hooks, QWidget* parent = nullptr);

    // The dialog's save: a blank name is refused with the kind's message.
    // Returns the message shown, empty on success.
    QString saveName(const QString& id, const QString& name);
    QString deleteEntry(const QString& id, const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void openDialog(const QString& id, const QString& name);

    Kind kind_;
    ProductViewModel& products_;
    ProductListHooks hooks_;
    QWidget* grid_;
    QLabel* empty_;
};

}  // namespace qpos
