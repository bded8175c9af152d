#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class QComboBox;
class QGridLayout;

class QChartView;

namespace qpos {

class ChipRow;
class DashboardViewModel;
class IconTile;
class ResponsiveDataView;

namespace doc {
class Document;
}
class EmptyState;
class LoadingView;
class PageScaffold;
class ReportPackViewModel;
class SearchField;

// "/compliance-reports": the report pack. The catalogue of the 23 reports
// with category chips, favourites and recent reports; a workspace with the
// search, a bar chart of the first records, the paged table and the pager;
// the date range and global filter dialogs; print preview and export. All
// state lives in ReportPackViewModel; this widget only shows it. Above the
// reports, six business figures follow the dashboard's view model.
class ReportPackScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        ReportPackViewModel* viewModel = nullptr;
        // The figures of the summary cards; none: they read zero.
        DashboardViewModel* dashboard = nullptr;
        // The save dialog: the chosen path, or empty when cancelled.
        std::function<QString(const QString& title, const QString& suggestedName)> chooseSavePath;
        // Hands the document to the operating system's print preview.
        std::function<void(const QString& jobName, const std::function<doc::Document()>& build)> printPreview;
        // A short notice ("Daily Sales Report exported.").
        std::function<void(const QString& text)> notify;
    };
    explicit ReportPackScreen(Dependencies deps, QWidget* parent = nullptr);

    void exportAs(const QString& format);
    void openFilters();
    void openDateRange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void followDashboard();
    void placeSummary();
    void rebuildCatalog();
    void rebuildChart();
    void placeForWidth();
    void preview();

    Dependencies deps_;
    ReportPackViewModel& vm_;
    PageScaffold* page_;
    QPushButton* refresh_;
    QPushButton* print_;
    QPushButton* export_;
    QPushButton* dates_;
    QPushButton* filters_;
    QPushButton* run_;
    ChipRow* chips_;
    QBoxLayout* split_;
    QWidget* catalogCard_;
    QLabel* catalogHeading_;
    QListWidget* catalog_;
    QLabel* catalogEmpty_;
    QLabel* recentHeading_;
    QWidget* recent_;
    QLabel* title_;
    QLabel* line_;
    SearchField* search_;
    QWidget* errorBar_;
    QLabel* errorText_;
    QStackedWidget* states_;
    LoadingView* loading_;
    EmptyState* empty_;
    QWidget* content_;
    QChartView* chart_;
    QTableView* table_;
    ResponsiveDataView* rows_;
    struct MetricCard {
        QWidget* card;
        IconTile* square;
        QLabel* value;
        QLabel* label;
    };
    QWidget* summary_;
    QGridLayout* summaryGrid_;
    QList<MetricCard> metricCards_;
    int summaryColumns_ = 0;
    QPushButton* previous_;
    QLabel* pager_;
    QPushButton* next_;
    QComboBox* pageSize_;
    bool catalogDirty_ = true;
};

}  // namespace qpos
