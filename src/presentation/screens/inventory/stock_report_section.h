#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "viewmodels/stock_report.h"
#include "viewmodels/stock_report_actions.h"

class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace qpos {

class ChipRow;
class Clock;
class EmptyState;
class ResponsiveDataView;
class SettingsViewModel;

// The save-file dialog of the desktop (QFileDialog); writes nothing itself.
class DialogSaveFileChooser : public stock_report::SaveFileChooser {
public:
    explicit DialogSaveFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<QString> chooseSavePath(const QString& title, const QString& suggestedName,
                                          const QString& extension) override;

private:
    QPointer<QWidget> parent_;
};

// The rows of one report table (products or ingredients).
class StockReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { FlaggedRole = Qt::UserRole + 1, RowIndexRole };
    explicit StockReportTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setRows(QList<stock_report::Row> rows);
    const stock_report::Row& rowAt(int row) const { return rows_.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<stock_report::Row> rows_;
};

// The "Stock Report" section of the inventory screen: the count line, the
// filter and period chips, the CSV and print actions (on the rows shown),
// the summary pills and a table per section, or the empty state.
class StockReportSection : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        SettingsViewModel* settings = nullptr;
        stock_report::SaveFileChooser* files = nullptr;
        stock_report::PrintTargets printers{};
        const Clock* clock = nullptr;  // default: Clock::system()
    };
    explicit StockReportSection(Dependencies deps, QWidget* parent = nullptr);

    // The rows on screen (after the filter chip and the item limit) and the
    // count before the limit.
    void setRows(const QList<stock_report::Row>& shown, int total);
    const QList<stock_report::Row>& shownRows() const { return rows_; }
    stock_report::Filter filter() const { return filter_; }
    stock_report::Range range() const { return range_; }
    // The panel's height follows the window height.
    void setWindowHeight(int height);

    QLabel* showingLabel() const { return showing_; }
    QPushButton* exportButton() const { return export_; }
    QToolButton* moreButton() const { return more_; }
    ChipRow* filterChips() const { return filterChips_; }
    ChipRow* rangeChips() const { return rangeChips_; }
    ResponsiveDataView* productTable() const { return productView_; }
    ResponsiveDataView* ingredientTable() const { return ingredientView_; }

    // The two actions; each shows its message bar.
    void exportCsv();
    void print();

signals:
    void filterChanged(stock_report::Filter filter);
    void rangeChanged(stock_report::Range range);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePills();
    void applyActionLayout();
    QDateTime now() const;

    Dependencies deps_;
    QList<stock_report::Row> rows_;
    stock_report::Filter filter_ = stock_report::Filter::all;
    stock_report::Range range_ = stock_report::Range::today;
    QLabel* showing_;
    ChipRow* filterChips_;
    ChipRow* rangeChips_;
    QWidget* actions_;
    QBoxLayout* actionsLayout_;
    QPushButton* export_;
    QToolButton* more_;
    QMenu* menu_;
    QStackedLayout* body_;
    QWidget* panel_;
    EmptyState* empty_;
    QList<QLabel*> pills_;
    QLabel* productTitle_;
    QLabel* ingredientTitle_;
    StockReportTableModel* productModel_;
    StockReportTableModel* ingredientModel_;
    ResponsiveDataView* productView_;
    ResponsiveDataView* ingredientView_;
};

}  // namespace qpos
