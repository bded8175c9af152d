#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QVariantMap>
#include <functional>

#include "widgets/page_scaffold.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace qpos {

class AppButton;
class AppTextField;
class InventoryCenterNav;
class ModalPanel;
class ProductViewModel;
class SettingsViewModel;
class StockTransferViewModel;

// The transfer queue's rows.
class StockTransferQueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setTransfers(QList<QVariantMap> transfers, bool busy);
    const QVariantMap& transferAt(int row) const { return transfers_.at(row); }
    bool isBusy() const { return busy_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<QVariantMap> transfers_;
    bool busy_ = false;
};

// The queue's tiles: an open transfer carries a "Receive" button (R on the
// current tile does the same), a received one the done-all icon.
class StockTransferQueueList : public QListView {
    Q_OBJECT
public:
    explicit StockTransferQueueList(QWidget* parent = nullptr);
    QRect receiveRect(const QModelIndex& index) const;

signals:
    void receiveRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// "/stock-transfers": a manual transfer from one branch to another (the
// create card) above the transfer queue, where open transfers are received.
// Loads once shown and from the refresh button; a failed load, send or
// receipt shows its message with a "Retry".
class StockTransferScreen : public PageScaffold {
    Q_OBJECT
public:
    struct Dependencies {
        StockTransferViewModel* transfers = nullptr;
        ProductViewModel* products = nullptr;   // the "Add Product" choices
        SettingsViewModel* settings = nullptr;  // keyboard shortcuts of the dialog
        std::function<void(const QString& route)> openRoute{};
        std::function<void()> close{};
    };
    explicit StockTransferScreen(Dependencies deps, QWidget* parent = nullptr);

    void reload();
    // Opens "Add Product"; the panel (null without products to choose from).
    ModalPanel* openAddProduct();

    QToolButton* refreshButton() const { return refresh_; }
    QComboBox* fromBox() const { return from_; }
    QComboBox* toBox() const { return to_; }
    AppButton* addProductButton() const { return addProduct_; }
    AppButton* sendButton() const { return send_; }
    QWidget* linesArea() const { return lines_; }
    StockTransferQueueList* queue() const { return queue_; }
    StockTransferQueueModel* queueModel() const { return model_; }
    QStackedWidget* bodyStack() const { return stack_; }
    QStackedWidget* queueStack() const { return queueStack_; }
    QWidget* errorBanner() const { return errorBanner_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void fillBranches(QComboBox* box, const QString& selected);
    void rebuildLines();

    Dependencies deps_;
    bool loadedOnce_ = false;
    QToolButton* refresh_ = nullptr;
    InventoryCenterNav* nav_ = nullptr;
    QWidget* errorBanner_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QComboBox* from_ = nullptr;
    QComboBox* to_ = nullptr;
    QWidget* lines_ = nullptr;
    AppButton* addProduct_ = nullptr;
    AppButton* send_ = nullptr;
    QStackedWidget* queueStack_ = nullptr;
    StockTransferQueueList* queue_ = nullptr;
    StockTransferQueueModel* model_ = nullptr;
};

// The "Add Product" dialog's form.
class StockTransferLineForm : public QWidget {
    Q_OBJECT
public:
    StockTransferLineForm(StockTransferViewModel& transfers, ProductViewModel* products, QWidget* parent = nullptr);
    QComboBox* productBox() const { return product_; }
    AppTextField* quantityField() const { return quantity_; }
    AppButton* addButton() const { return add_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    // Adds the line and closes; false (the dialog stays open) without a
    // product or a quantity above 0.
    bool confirm();
    void cancel();

private:
    StockTransferViewModel& transfers_;
    QPointer<ProductViewModel> products_;
    QComboBox* product_;
    AppTextField* quantity_;
    AppButton* add_;
    QPointer<ModalPanel> panel_;
};

}  // namespace qpos
