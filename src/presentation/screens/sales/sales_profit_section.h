#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/financial_report.h"
#include "models/sales_history_query.h"
#include "utils/result.h"
#include "utils/worker.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

namespace qpos {

class Clock;
class EmptyState;
class FinancialReportService;
class SalesViewModel;

// The "Sales & Profit Report" section of the sales history: the report of
// the completed sales the page lists (every one of them, whatever the "Show"
// limit), its seven chips, the note, the cashier table and the two exports.
// The report is built again whenever the list is fetched again; a failed
// build shows its error line with "Retry" (never the empty report, which
// reads as a period without sales) and the exports stay disabled. On narrow
// pages the content sits in a collapsed "View report details" tile.
class SalesProfitSection : public QWidget {
    Q_OBJECT
public:
    // Builds the report of the query and answers with it, or with the
    // failure's text.
    using ReportBuilder =
        std::function<void(const SalesHistoryQuery& query, std::function<void(Result<FinancialReport>)> done)>;
    // The platform's save dialog: the chosen path, none when cancelled.
    using SavePathChooser = std::function<std::optional<QString>(const QString& title, const QString& suggestedName,
                                                                 const QString& extension)>;
    struct Dependencies {
        SalesViewModel* sales = nullptr;
        FinancialReportService* reports = nullptr;
        SavePathChooser chooseSavePath{};  // none: the desktop's save dialog
        // Builds the report away from the interface thread and answers on it;
        // none: built in place by `reports`.
        ReportBuilder buildInBackground{};
        std::function<QString()> storeName{};  // trimmed; empty when no settings are loaded
        std::function<QString()> userName{};   // the signed-in user's name; empty when nobody
        const Clock* clock = nullptr;          // default: Clock::system()
    };
    explicit SalesProfitSection(Dependencies deps, QWidget* parent = nullptr);

    void setCompact(bool compact);
    const FinancialReport& report() const { return report_; }
    // Whether the last build failed (its error line and "Retry" are shown).
    bool buildFailed() const { return failed_; }
    // Builds the report of the listed sales again ("Retry" too).
    void refresh();
    // The exports; each shows its outcome in the message bar (nothing when the dialog is cancelled).
    void exportCsv();
    void exportPdf();

    QPushButton* csvButton() const { return csv_; }
    QPushButton* pdfButton() const { return pdf_; }
    QPushButton* detailsToggle() const { return toggle_; }
    QWidget* content() const { return content_; }
    QLabel* errorLine() const { return errorText_; }
    QPushButton* retryButton() const { return retry_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const FinancialReport& report);
    void showFailure(const QString& error);
    void answer(const Result<FinancialReport>& built);
    void fitTable();
    void fitColumns();
    void saveBytes(const QByteArray& bytes, const QString& extension, const QString& success);

    Dependencies deps_;
    NewestAnswer builds_;  // older builds' answers are dropped
    FinancialReport report_;
    bool compact_ = false;
    bool expanded_ = false;
    bool failed_ = false;
    QPushButton* toggle_;
    QWidget* content_;
    QProgressBar* progress_;
    QWidget* errorBar_;
    QLabel* errorText_;
    QPushButton* retry_;
    QWidget* chipBox_;
    QList<QWidget*> chips_;
    QList<QLabel*> chipValues_;
    QLabel* note_;
    QPushButton* pdf_;
    QPushButton* csv_;
    EmptyState* empty_;
    QLabel* tableTitle_;
    QStandardItemModel* model_;
    QTableView* table_;
};

}  // namespace qpos
