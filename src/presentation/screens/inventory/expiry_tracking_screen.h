#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QListView>
#include <QPointer>
#include <functional>

#include "models/product_expiry_batch.h"
#include "viewmodels/expiry_viewmodel.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace qpos {

class AppTextField;
class AuthViewModel;
class InventoryCenterNav;
class InventoryQuickFilterBar;
class ModalPanel;
class SettingsViewModel;

// The batches a filter lets through, for the tile list.
class ExpiryBatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setBatches(QList<ProductExpiryBatch> batches, int warningDays, const QDate& today);
    const ProductExpiryBatch& batchAt(int row) const { return batches_.at(row); }
    int warningDays() const { return warningDays_; }
    QDate today() const { return today_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ProductExpiryBatch> batches_;
    int warningDays_ = 30;
    QDate today_;
};

// The batch tiles: a delegate paints each one with its status chip and the
// "Dispose" and "Return to supplier" buttons (enabled while the batch holds
// stock). D and R on the current tile do the same as the buttons.
class ExpiryBatchList : public QListView {
    Q_OBJECT
public:
    explicit ExpiryBatchList(QWidget* parent = nullptr);
    QRect buttonRect(const QModelIndex& index, expiry_view::Action action) const;

signals:
    void batchAction(int row, qpos::expiry_view::Action action);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The dialog of one disposal or return.
class ExpiryActionForm : public QWidget {
    Q_OBJECT
public:
    ExpiryActionForm(ExpiryViewModel& expiry, AuthViewModel* auth, const ProductExpiryBatch& batch,
                     expiry_view::Action action, QWidget* parent = nullptr);
    AppTextField* quantityField() const { return quantity_; }
    AppTextField* reasonField() const { return reason_; }
    QPushButton* confirmButton() const { return confirm_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    // Runs the action; true when it was saved and the dialog closed.
    bool confirm();
    void cancel();

private:
    ExpiryViewModel& expiry_;
    QPointer<AuthViewModel> auth_;
    ProductExpiryBatch batch_;
    expiry_view::Action action_;
    AppTextField* quantity_;
    AppTextField* reason_;
    QPushButton* confirm_;
    QPointer<ModalPanel> panel_;
};

// "/expiry-tracking": the centre strip, the quick filters, the three
// summary cards and the batch list with its warning-days choice. Loads with
// 30 days once shown; a failed load shows its message with a retry.
class ExpiryTrackingScreen : public PageScaffold {
    Q_OBJECT
public:
    struct Dependencies {
        ExpiryViewModel* expiry = nullptr;
        AuthViewModel* auth = nullptr;  // the created-by name; none: "System"
        SettingsViewModel* settings = nullptr;
        std::function<void(const QString& route)> openRoute{};
        std::function<void()> close{};
    };
    explicit ExpiryTrackingScreen(Dependencies deps, QWidget* parent = nullptr);

    void reload();
    void setWarningDays(int days);
    void setFilter(const QString& label);
    ModalPanel* openAction(const ProductExpiryBatch& batch, expiry_view::Action action);

    int warningDays() const { return warningDays_; }
    expiry_view::Filter filter() const { return filter_; }
    ExpiryBatchModel* model() const { return model_; }
    ExpiryBatchList* list() const { return list_; }
    InventoryQuickFilterBar* filterBar() const { return filterBar_; }
    QComboBox* warningDaysBox() const { return days_; }
    QLabel* metricValue(int index) const { return metricValues_.at(index); }
    QLabel* metricCaption(int index) const { return metricCaptions_.at(index); }
    QStackedWidget* bodyStack() const { return stack_; }
    QWidget* errorBanner() const { return errorBanner_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Dependencies deps_;
    int warningDays_ = 30;
    expiry_view::Filter filter_ = expiry_view::Filter::active;
    bool loadedOnce_ = false;
    InventoryCenterNav* nav_ = nullptr;
    InventoryQuickFilterBar* filterBar_ = nullptr;
    QList<QWidget*> metricCards_;
    QList<QLabel*> metricValues_;
    QList<QLabel*> metricCaptions_;
    QComboBox* days_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    ExpiryBatchModel* model_ = nullptr;
    ExpiryBatchList* list_ = nullptr;
    QWidget* errorBanner_ = nullptr;
};

}  // namespace qpos
