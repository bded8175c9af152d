#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "viewmodels/reports_center_rules.h"

class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace qpos {

class CustomerViewModel;
class LaundryViewModel;
class InventoryViewModel;
class SalesViewModel;

// "/reports-center": the reports the user's permissions and modules allow,
// a few headline figures of the selected one from what the view models
// already hold, and the way into the screen where that report lives. It
// reloads no list when it opens (only its refresh button does); the sales
// history's Discounts, Tax and payment figures are summed by the database
// over the history's whole current filter while the screen is open.
class ReportsCenterScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<reports_center::Access()> access;
        // Objects whose changed() signal may change the access (the signed-in
        // user, the store settings).
        QList<QObject*> accessNotifiers;
        // The figure sources; a missing one shows as empty.
        SalesViewModel* sales = nullptr;
        InventoryViewModel* inventory = nullptr;
        CustomerViewModel* customers = nullptr;
        std::function<void(const QString& route)> openRoute;
        std::function<void()> close;
        LaundryViewModel* laundry = nullptr;
    };
    explicit ReportsCenterScreen(Dependencies deps, QWidget* parent = nullptr);

    reports_center::ReportArea selectedArea() const { return selected_; }
    const QList<reports_center::ReportDefinition>& reports() const { return reports_; }
    void select(reports_center::ReportArea area);
    // Reloads the sales, the stock and the customers behind the figures.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onAccessChanged();

private:
    void rebuild();
    void rebuildFigures();
    QWidget* buildNavigation(QWidget* parent);
    QWidget* buildPicker(QWidget* parent);
    QWidget* buildWorkspace(const reports_center::ReportDefinition& report, QWidget* parent);
    void openSelected();

    Dependencies deps_;
    reports_center::ReportArea selected_ = reports_center::ReportArea::sales;
    QList<reports_center::ReportDefinition> reports_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QWidget* content_ = nullptr;
    QGridLayout* figures_ = nullptr;
    QWidget* figuresBox_ = nullptr;
    int figureColumns_ = 0;
    bool wide_ = false;
    bool dark_ = false;
};

}  // namespace qpos
