/*
 * Runs the selected report through a runner and offers the answer page by page to a table model.
 * load() takes a request number, builds the filter from the current fields and starts the run; the
 * callbacks accept only the newest request. A successful answer is stored in result_, the page
 * goes back to the first, and showPage() hands the model a pointer into that stored result. The
 * model therefore depends on the view model's data, and any change to the result, page or page
 * size must be followed by showPage(). Exports use the whole stored result, not the visible page.
 */
#include "viewmodels/report_pack_viewmodel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>

#include "local_db/app_database.h"
#include "local_db/worker_connection.h"
#include "services/documents/compliance_report_renderer.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/worker.h"

namespace qpos {

// ---- Runner ----

void ThreadedComplianceReportRunner::run(ComplianceReportType type, const ComplianceReportFilter& filter,
                                         std::function<void(ComplianceReportResult)> done,
                                         std::function<void(QString)> failed) {
    // The callers guard their own callbacks; the answer is delivered while the application runs.
    runOnWorkerConnection(
        QCoreApplication::instance(), QStringLiteral("compliance report"), path_,
        [type, filter](AppDatabase& db) { return ComplianceReportService(db).generateHeld(type, filter); },
        [done](ComplianceReportResult result) { done(std::move(result)); },
        [failed](const AppError& error) {
            // An error without text still gets a sentence, so the screen has something to show.
            failed(error.message().isEmpty() ? QStringLiteral("The report could not be generated.") : error.message());
        });
}

// ---- Page model ----

void ReportPageModel::show(const ComplianceReportResult* result, qsizetype first, qsizetype count) {
    // Rows, columns and headings can all change together, so the whole model is reset and views
    // drop their old indexes. The model keeps the pointer and copies nothing; the result must
    // outlive its use here.
    beginResetModel();
    result_ = result;
    // The money columns are worked out once per shown page rather than for each cell that data()
    // is asked for.
    money_ = result ? complianceMoneyColumns(*result) : QList<bool>{};
    first_ = first;
    // The last page may be short: with 26 records, first 25 and count 25, one row is left. A start
    // beyond the end gives 0 instead of a negative count.
    count_ = result ? std::max<qsizetype>(0, std::min(count, result->rowCount() - first)) : 0;
    endResetModel();
}

// The table is flat, so a valid parent, meaning a cell, has no children.
int ReportPageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(count_); }

int ReportPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !result_ ? 0 : int(result_->columns.size());
}

QVariant ReportPageModel::data(const QModelIndex& index, int role) const {
    if (!result_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const QString& column = result_->columns.at(index.column());
    // Row numbers from the view are relative to the page, so first_ is added to reach the record
    // in the full result.
    return report_pack::cellText(column, result_->cell(first_ + index.row(), index.column()),
                                 money_.value(index.column()));
}

QVariant ReportPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !result_) return {};
    if (orientation == Qt::Horizontal) return result_->columns.value(section);
    // Row headings number the records across pages: the second page of 25 starts at 26.
    return QVariant(qlonglong(first_ + section + 1));
}

// ---- View model ----

ReportPackViewModel::ReportPackViewModel(ComplianceReportRunner& runner, QObject* parent)
    : QObject(parent), runner_(runner) {}

void ReportPackViewModel::setDateRange(const DateRange& range) {
    range_ = range;
    load();
}

// Neither a load nor changed() follows, so the caller must start load() for the emptied fields to
// affect the result.
void ReportPackViewModel::clearGlobalFilters() {
    branch.clear();
    terminal.clear();
    cashier.clear();
    paymentMethod.clear();
    customer.clear();
    invoiceNumber.clear();
}

bool ReportPackViewModel::filtersApplied() const {
    if (range_) return true;
    // Fields holding only spaces do not count as filters.
    for (const QString* t : {&search, &branch, &terminal, &cashier, &paymentMethod, &customer, &invoiceNumber})
        if (!t->trimmed().isEmpty()) return true;
    return false;
}

ComplianceReportFilter ReportPackViewModel::filter() const {
    ComplianceReportFilter f;
    if (range_) {
        f.from = range_->first.startOfDay();
        // The range ends at the last millisecond of its second date, not at its midnight, so times
        // during that day fall inside it.
        f.to = QDateTime(range_->second, QTime(23, 59, 59, 999));
    }
    f.branch = branch;
    f.terminal = terminal;
    f.cashier = cashier;
    f.paymentMethod = paymentMethod;
    f.customer = customer;
    f.invoiceNumber = invoiceNumber;
    f.search = search;
    return f;
}

void ReportPackViewModel::selectReport(ComplianceReportType type) {
    // Because of this return, retrying a failed report has to go through load().
    if (type == selected_) return;
    selected_ = type;
    load();
}

void ReportPackViewModel::load() {
    loading_ = true;
    loadError_.clear();
    // Each load gets a new number, which makes the answers of earlier loads stale even if they
    // arrive later.
    const quint64 request = answers_.ask();
    const ComplianceReportType type = selected_;
    // Announced before the run starts, since a runner may answer at once and the loading state
    // would otherwise be signalled after the answer.
    emit changed();
    // The view model can be destroyed while a report runs; the guarded pointer then becomes null
    // and the callbacks return.
    QPointer<ReportPackViewModel> self(this);
    runner_.run(
        type, filter(),
        [self, request, type](ComplianceReportResult result) {
            if (!self || !self->answers_.isNewest(request)) return;
            // The result must be in place and the page reset before showPage() runs, because it
            // reads both.
            self->result_ = std::move(result);
            self->loading_ = false;
            self->page_ = 0;
            self->recent_ = report_pack::withRecent(self->recent_, type);
            self->showPage();
            emit self->changed();
        },
        [self, request](const QString& message) {
            if (!self || !self->answers_.isNewest(request)) return;
            // The result, the page and the recent list are left alone, so the earlier report stays
            // readable beside the error.
            self->loading_ = false;
            self->loadError_ = message.isEmpty() ? QStringLiteral("The report could not be generated.") : message;
            emit self->changed();
        });
}

QString ReportPackViewModel::workspaceLine() const {
    return report_pack::businessCategory(selected_) + QStringLiteral(" | %1 records").arg(recordCount());
}

void ReportPackViewModel::setPageSize(int size) {
    pageSize_ = size > 0 ? size : 25;
    page_ = 0;
    showPage();
    emit changed();
}

void ReportPackViewModel::nextPage() {
    // page_ counts from zero, so with 2 pages the step from 0 to 1 is allowed and the next is
    // refused. Without records the page count is 0 and nothing moves.
    if (page_ + 1 >= pageCount()) return;
    ++page_;
    showPage();
    emit changed();
}

void ReportPackViewModel::previousPage() {
    if (page_ <= 0) return;
    --page_;
    showPage();
    emit changed();
}

void ReportPackViewModel::showPage() {
    pageModel_.show(result_ ? &*result_ : nullptr, qsizetype(page_) * pageSize_, pageSize_);
}

void ReportPackViewModel::setCategory(const QString& chip) {
    category_ = chip;
    emit changed();
}

void ReportPackViewModel::toggleFavorite(ComplianceReportType type) {
    // remove() returns false when the type was not in the set, and only then is it added.
    if (!favorites_.remove(int(type))) favorites_.insert(int(type));
    emit changed();
}

QByteArray ReportPackViewModel::exportBytes(const QString& format) const {
    if (!result_) return {};
    namespace r = compliance_report_renderer;
    if (format == QLatin1String("csv")) return r::buildCsv(*result_);
    if (format == QLatin1String("xls")) return r::buildExcel(*result_);
    // Any format other than "csv" and "xls" produces a PDF.
    return r::buildPdf(*result_, Clock::system().now().toDateTime());
}

bool ReportPackViewModel::exportTo(const QString& path, const QString& format) {
    exportError_.clear();
    if (!result_) {
        exportError_ = QStringLiteral("There is no report to export.");
        return false;
    }
    namespace r = compliance_report_renderer;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    // The text files are written as they are made; a long report never has
    // its whole file in memory.
    if (written && format == QLatin1String("csv"))
        written = r::writeCsv(*result_, file);
    else if (written && format == QLatin1String("xls"))
        written = r::writeExcel(*result_, file);
    else if (written) {
        const QByteArray bytes = exportBytes(format);
        written = file.write(bytes) == bytes.size();
    }
    // After a failed write commit() is skipped, and the temporary file is discarded when file goes
    // out of scope.
    if (!written || !file.commit()) {
        exportError_ = QStringLiteral("The file could not be saved: %1").arg(file.errorString());
        return false;
    }
    return true;
}

}  // namespace qpos
