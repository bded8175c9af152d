#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "services/compliance_report_service.h"
#include "utils/worker.h"
#include "viewmodels/report_pack_rules.h"

namespace qpos {

// Runs one report somewhere (a worker thread in the application, at once in
// tests) and answers exactly once on the caller's thread: done with the
// result or failed with a message.
class ComplianceReportRunner {
public:
    virtual ~ComplianceReportRunner() = default;
    virtual void run(ComplianceReportType type, const ComplianceReportFilter& filter,
                     std::function<void(ComplianceReportResult)> done, std::function<void(QString)> failed) = 0;
};

// The runner of the application: each run opens its own connection to the
// database file on a worker thread, so a report over many sales never holds
// the counter's connection or the event loop.
class ThreadedComplianceReportRunner final : public ComplianceReportRunner {
public:
    explicit ThreadedComplianceReportRunner(QString databasePath) : path_(std::move(databasePath)) {}
    void run(ComplianceReportType type, const ComplianceReportFilter& filter,
             std::function<void(ComplianceReportResult)> done, std::function<void(QString)> failed) override;

private:
    QString path_;
};

// The rows of the shown page as cell texts.
class ReportPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void show(const ComplianceReportResult* result, qsizetype first, qsizetype count);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ComplianceReportResult* result_ = nullptr;
    QList<bool> money_;  // per column: whether it holds money
    qsizetype first_ = 0;
    qsizetype count_ = 0;
};

// The state of the report pack: the chosen report and filters, the last
// result with its page, the catalogue chip, favourites and recent reports
// (kept only while the screen lives). A load that fails keeps the previous
// result and says why (loadError) so the screen can offer a retry; only the
// newest load's answer is taken.
class ReportPackViewModel : public QObject {
    Q_OBJECT
public:
    using DateRange = std::pair<QDate, QDate>;
    explicit ReportPackViewModel(ComplianceReportRunner& runner, QObject* parent = nullptr);

    // ---- Filters (take effect at the next load) ----
    QString search, branch, terminal, cashier, paymentMethod, customer, invoiceNumber;
    void setDateRange(const DateRange& range);
    const std::optional<DateRange>& dateRange() const { return range_; }
    // Empties the six global filter fields (not the search, not the dates).
    void clearGlobalFilters();
    bool filtersApplied() const;
    ComplianceReportFilter filter() const;

    // ---- Running ----
    ComplianceReportType selected() const { return selected_; }
    // Selects and loads; the selected report again does nothing.
    void selectReport(ComplianceReportType type);
    void load();
    bool isLoading() const { return loading_; }
    const QString& loadError() const { return loadError_; }
    const std::optional<ComplianceReportResult>& result() const { return result_; }
    qsizetype recordCount() const { return result_ ? result_->rowCount() : 0; }
    bool hasRows() const { return recordCount() > 0; }
    // "Sales | 26 records".
    QString workspaceLine() const;

    // ---- Paging ----
    int page() const { return page_; }
    int pageSize() const { return pageSize_; }
    int pageCount() const { return report_pack::pageCount(recordCount(), pageSize_); }
    void setPageSize(int size);  // back to the first page
    void nextPage();
    void previousPage();
    QString pagerText() const { return report_pack::pagerText(page_, recordCount(), pageSize_); }
    ReportPageModel* pageModel() { return &pageModel_; }

    // ---- Catalogue ----
    const QString& category() const { return category_; }
    void setCategory(const QString& chip);
    bool isFavorite(ComplianceReportType type) const { return favorites_.contains(int(type)); }
    void toggleFavorite(ComplianceReportType type);
    const QList<ComplianceReportType>& recent() const { return recent_; }

    // ---- Files ----
    // The bytes of the current result in "pdf", "csv" or "xls"; empty without a result.
    QByteArray exportBytes(const QString& format) const;
    // Writes them to `path` (replacing it). False with exportError() set when
    // it could not be written.
    bool exportTo(const QString& path, const QString& format);
    QString exportFileNameFor(const QString& format) const { return report_pack::exportFileName(selected_, format); }
    const QString& exportError() const { return exportError_; }

signals:
    void changed();

private:
    void showPage();

    ComplianceReportRunner& runner_;
    ComplianceReportType selected_ = ComplianceReportType::dailySales;
    std::optional<DateRange> range_;
    std::optional<ComplianceReportResult> result_;
    bool loading_ = true;
    QString loadError_;
    QString exportError_;
    NewestAnswer answers_;
    int page_ = 0;
    int pageSize_ = 25;
    QString category_ = QStringLiteral("All Reports");
    QSet<int> favorites_;
    QList<ComplianceReportType> recent_;
    ReportPageModel pageModel_;
};

}  // namespace qpos
