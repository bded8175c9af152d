/*
 * Turns the view model's current sales query into a profit report and shows it as metric chips, a
 * note and a cashier table, with PDF and CSV exports. refresh() starts a build at construction, on
 * listReset and on "Retry"; the result goes through answer() to show() or showFailure(). report_
 * holds what is on screen and both exports write from it without building again, so show() is the
 * one place that replaces it. The table is sized by fitColumns() and fitTable(), which count on
 * model_ and report_ holding the same rows.
 */
#include "presentation/screens/sales/sales_profit_section.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <tuple>

#include "services/financial_report_service.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/shown_text.h"
#include "viewmodels/sales_profit_rules.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/banner.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace rules = sales_profit_rules;

namespace {

constexpr int kChipWidth = 150;
// Used for the header and for the body rows alike, because fitTable() works out the table's height
// by multiplying it.
constexpr int kRowHeight = 40;

// Asks for a file name with the desktop's dialog; the filter comes from the extension, so "pdf"
// gives "PDF (*.pdf)". Without a parent the active window owns the dialog. A cancelled dialog
// returns an empty path, passed on as nullopt.
std::optional<QString> desktopSavePath(QWidget* parent, const QString& title, const QString& suggested,
                                       const QString& extension) {
    const QString path = QFileDialog::getSaveFileName(parent ? parent : QApplication::activeWindow(), title, suggested,
                                                      QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

// Creates every widget before the first setCompact() and refresh() at the end: both reach into the
// table, the model and the buttons, whose pointers have no initial value.
SalesProfitSection::SalesProfitSection(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("salesProfitSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    outer->addWidget(themedLabel(QStringLiteral("Sales & Profit Report"), TextStyle::titleMedium, 700, false, this));

    // The narrow page's tile: the title over its subtitle, both wrapping.
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("salesProfitDetailsToggle"));
    toggle_->setProperty("variant", QStringLiteral("outlined"));
    toggle_->setAccessibleName(QStringLiteral("View report details"));
    toggle_->setCheckable(true);
    // The button's own size hint knows nothing of the labels laid out inside it, so the width is
    // left to the page and the height is fixed below.
    toggle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* tile = new QVBoxLayout(toggle_);
    tile->setContentsMargins(14, 8, 14, 8);
    tile->setSpacing(2);
    for (const auto& [text, style, muted] :
         {std::tuple{QStringLiteral("View report details"), TextStyle::titleSmall, false},
          std::tuple{QStringLiteral("Totals, profit, cashier report, and export actions"), TextStyle::bodySmall,
                     true}}) {
        QLabel* label = themedLabel(text, style, muted ? 400 : 700, muted, toggle_);
        // Mouse events pass through to the button beneath, so a click on the text toggles the tile
        // as well.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile->addWidget(label);
    }
    toggle_->setFixedHeight(64);
    // The choice is kept in expanded_, apart from compact_, so a tile opened on a narrow page is
    // still open after the page has been wide and turns narrow again.
    connect(toggle_, &QPushButton::toggled, this, [this](bool on) {
        expanded_ = on;
        content_->setVisible(!compact_ || expanded_);
    });
    outer->addWidget(toggle_);

    content_ = new QWidget(this);
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    progress_ = new QProgressBar(content_);
    progress_->setObjectName(QStringLiteral("salesProfitProgress"));
    // An empty range makes Qt draw a busy indicator, as a build reports no steps on its way.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    progress_->hide();
    v->addWidget(progress_);

    // A failed build: its error line and "Retry" in place of the figures.
    auto* errorBar = new Banner(Banner::Kind::error, QString(), content_);
    errorBar_ = errorBar;
    errorBar_->setObjectName(QStringLiteral("salesProfitErrorBar"));
    errorText_ = errorBar->textLabel();
    errorText_->setObjectName(QStringLiteral("salesProfitError"));
    retry_ = new QPushButton(QStringLiteral("Retry"), errorBar_);
    retry_->setObjectName(QStringLiteral("salesProfitRetry"));
    retry_->setMinimumHeight(40);
    errorBar->addTrailing(retry_);
    connect(retry_, &QPushButton::clicked, this, &SalesProfitSection::refresh);
    errorBar_->hide();
    v->addWidget(errorBar_);

    chipBox_ = new QWidget(content_);
    QWidget* chipBox = chipBox_;
    auto* wrap = new WrapLayout(8, 8, chipBox);
    wrap->setContentsMargins(0, 0, 0, 0);
    // An empty summary is enough here: only the labels and highlights are taken from it. The
    // values are filled in later by show(), which matches them by position, so metricChips() must
    // give the same chips in the same order for every summary.
    for (const rules::MetricChip& chip : rules::metricChips({})) {
        auto* box = new QWidget(chipBox);
        box->setObjectName(chip.highlight ? QStringLiteral("salesProfitChipHighlight")
                                          : QStringLiteral("salesProfitChip"));
        box->setAttribute(Qt::WA_StyledBackground);
        setSurface(box, chip.highlight ? Surface::marked(StatusTone::primary) : Surface::raised);
        box->setMinimumWidth(kChipWidth);
        auto* cv = new QVBoxLayout(box);
        cv->setContentsMargins(12, 8, 12, 8);
        cv->setSpacing(2);
        auto* label = new QLabel(chip.label, box);
        label->setObjectName(QStringLiteral("chipLabel"));
        setTextStyle(label, TextStyle::bodySmall, 600, chip.highlight ? TextTone::primary : TextTone::muted);
        auto* value = new QLabel(box);
        value->setObjectName(QStringLiteral("chipValue"));
        setTextStyle(value, TextStyle::titleSmall, 800, chip.highlight ? TextTone::primary : TextTone::onSurface);
        value->setAccessibleName(chip.label);
        cv->addWidget(label);
        cv->addWidget(value);
        wrap->addWidget(box);
        chips_ << box;
        chipValues_ << value;
    }
    v->addWidget(chipBox);

    note_ = themedLabel(QString(), TextStyle::bodySmall, 400, true, content_);
    note_->setObjectName(QStringLiteral("salesProfitNote"));
    v->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    pdf_ = new QPushButton(QStringLiteral("Export PDF"), content_);
    pdf_->setObjectName(QStringLiteral("salesProfitExportPdf"));
    csv_ = new QPushButton(QStringLiteral("Export CSV"), content_);
    csv_->setObjectName(QStringLiteral("salesProfitExportCsv"));
    for (QPushButton* b : {pdf_, csv_}) {
        b->setProperty("variant", QStringLiteral("outlined"));
        b->setMinimumHeight(40);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    connect(pdf_, &QPushButton::clicked, this, &SalesProfitSection::exportPdf);
    connect(csv_, &QPushButton::clicked, this, &SalesProfitSection::exportCsv);
    v->addLayout(buttons);

    empty_ = new EmptyState(QStringLiteral("No cashier profit rows yet"),
                            QStringLiteral("Completed sales in the selected range will appear here."), "account-group",
                            nullptr, content_);
    empty_->setObjectName(QStringLiteral("salesProfitEmpty"));
    v->addWidget(empty_);
    tableTitle_ =
        themedLabel(QStringLiteral("Users / Cashier Sales & Profit"), TextStyle::titleSmall, 700, false, content_);
    v->addWidget(tableTitle_);
    model_ = new QStandardItemModel(0, int(rules::cashierColumns().size()), this);
    model_->setHorizontalHeaderLabels(rules::cashierColumns());
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("salesProfitCashierTable"));
    table_->setModel(model_);
    table_->verticalHeader()->setVisible(false);
    // Must equal the row height that fitTable() reckons with.
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->horizontalHeader()->setFixedHeight(kRowHeight);
    // fitTable sizes the columns: each at least as wide as its header and its
    // widest cell as the delegate draws it (the view's own measure counts only
    // the rows in sight, which a table sized to its rows may not have yet).
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setShowGrid(false);
    // An amount stays on one line: its column is sized to it, so a wrapped
    // figure would only stand beside empty space.
    table_->setWordWrap(false);
    // The columns' widths and the table's own follow the contents and the
    // page; the scroll range follows both.
    connect(table_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fitTable(); });
    // The viewport is watched, not the table, since its width is the room that fitColumns() shares
    // out.
    table_->viewport()->installEventFilter(this);
    v->addWidget(table_);
    outer->addWidget(content_);

    setCompact(false);
    // Connected before the first build below, so a list fetched while that build is under way
    // starts a newer one.
    if (deps_.sales) connect(deps_.sales, &SalesViewModel::listReset, this, &SalesProfitSection::refresh);
    refresh();
}

// Wide pages show the content whatever expanded_ says; compact pages show it only while the tile
// is open. The table is fitted again because its room may have changed.
void SalesProfitSection::setCompact(bool compact) {
    compact_ = compact;
    toggle_->setVisible(compact_);
    content_->setVisible(!compact_ || expanded_);
    fitTable();
}

// Starts a build and returns at once when it runs in the background; otherwise the answer is on
// screen when this returns. Without a view model, or with neither way of building, the empty
// report is shown and this does not count as a failure.
void SalesProfitSection::refresh() {
    if (!deps_.sales || (!deps_.reports && !deps_.buildInBackground)) return show(FinancialReport::empty());
    // The figures on screen stay until the new report replaces them.
    progress_->show();
    // report_ still holds the old figures, so exporting now would write a report that is about to
    // be replaced. show() enables the buttons again if the new report allows it.
    pdf_->setEnabled(false);
    csv_->setEnabled(false);
    retry_->setEnabled(false);
    // Each build takes its own number. If a second build starts before the first has answered, the
    // first answer is dropped even when it arrives last, and the progress bar keeps running until
    // the second one answers.
    const quint64 build = builds_.ask();
    if (deps_.buildInBackground) {
        // The section may be destroyed before the answer comes, so the callback holds a guarded
        // pointer and tests it before touching builds_.
        QPointer<SalesProfitSection> self(this);
        deps_.buildInBackground(deps_.sales->currentQuery(), [self, build](Result<FinancialReport> built) {
            if (!self || !self->builds_.isNewest(build)) return;
            self->answer(built);
        });
        return;
    }
    // An exception becomes a failed Result here, so both ways of building end in answer() and
    // failures look the same to the user.
    try {
        answer(Result<FinancialReport>::success(deps_.reports->buildReport(deps_.sales->currentQuery())));
    } catch (const std::exception& e) {
        answer(Result<FinancialReport>::failure(shownErrorText(e)));
    }
}

// The single end of every build that counts. A success that carries no data is treated as a
// failure as well, since there would be nothing to show.
void SalesProfitSection::answer(const Result<FinancialReport>& built) {
    progress_->hide();
    retry_->setEnabled(true);
    if (built.isSuccess() && built.data())
        show(*built.data());
    else
        showFailure(built.message());
}

// show() has to come first: it clears failed_, hides the error bar and brings back the chips and
// the note, so calling it after the lines below would undo them. It also replaces report_, which
// leaves report() with the empty report after a failure.
void SalesProfitSection::showFailure(const QString& error) {
    // Nothing of an older report stays: its figures belong to another list.
    show(FinancialReport::empty());
    failed_ = true;
    errorText_->setText(rules::buildFailureLine(error));
    errorBar_->show();
    // show() has just made the empty state visible if there are no cashier rows; beside an error
    // it would read as a period without sales.
    for (QWidget* w : {chipBox_, static_cast<QWidget*>(note_), static_cast<QWidget*>(empty_)}) w->hide();
}

// Replaces the report and everything drawn from it in one go, and ends any failure state. report_
// is set first because the export check and fitTable() below read it.
void SalesProfitSection::show(const FinancialReport& report) {
    report_ = report;
    failed_ = false;
    errorBar_->hide();
    chipBox_->show();
    note_->show();
    const QList<rules::MetricChip> chips = rules::metricChips(report_.summary);
    // Stops at the shorter of the two lists, so a chip without a label on screen is skipped
    // instead of read out of bounds.
    for (qsizetype i = 0; i < chips.size() && i < chipValues_.size(); ++i) chipValues_[i]->setText(chips[i].value);
    note_->setText(rules::reportNote(report_.summary));
    // exportCsv() and exportPdf() ask the same question again, because they are public and can be
    // called while the buttons are disabled.
    const bool enabled = rules::exportsEnabled(report_, false);
    pdf_->setEnabled(enabled);
    csv_->setEnabled(enabled);
    const bool none = report_.cashiers.isEmpty();
    empty_->setVisible(none);
    tableTitle_->setVisible(!none);
    table_->setVisible(!none);
    // Removing the rows keeps the header labels, which clear() would drop too.
    model_->removeRows(0, model_->rowCount());
    for (const CashierProfitRow& row : report_.cashiers) {
        QList<QStandardItem*> items;
        for (const QString& cell : rules::cashierCells(row)) {
            auto* item = new QStandardItem(cell);
            item->setToolTip(cell);
            items << item;
        }
        // The model takes ownership of the items and deletes them when the rows are removed.
        model_->appendRow(items);
    }
    // Comes last, as the widths are measured from the model's new cells and the height from the
    // new number of cashiers.
    fitTable();
}

// Only the columns are fitted on a resize; the height follows through the scroll bar's
// rangeChanged when the range moves. The event itself is passed on, so the view still handles it.
bool SalesProfitSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

// Measures every cell of every row, so its cost grows with the number of cashiers on each resize.
void SalesProfitSection::fitColumns() {
    // Each column as wide as its header and its widest cell; while they
    // leave room, the room is shared out so the rows span the table. When
    // they do not fit, the table scrolls sideways instead of cutting cells.
    QHeaderView* header = table_->horizontalHeader();
    const int columns = model_->columnCount();
    QList<int> widths;
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        int w = header->sectionSizeHint(c);
        for (int r = 0; r < model_->rowCount(); ++r) w = std::max(w, table_->sizeHintForIndex(model_->index(r, c)).width());
        widths << w;
        total += w;
    }
    const int room = table_->viewport()->width();
    if (columns > 0 && total < room) {
        const int extra = room - total;
        // The remainder goes to the first columns, one pixel each, so the sum is exactly the room.
        // With 5 columns, a total of 500 and a room of 513, extra is 13: three columns gain 3 and
        // two gain 2. The check for columns above also keeps this from dividing by zero.
        for (int c = 0; c < columns; ++c) widths[c] += extra / columns + (c < extra % columns ? 1 : 0);
    }
    for (int c = 0; c < columns; ++c)
        if (header->sectionSize(c) != widths.at(c)) header->resizeSection(c, widths.at(c));
}

// Columns go first, since whether the table scrolls depends on the widths they end up with.
void SalesProfitSection::fitTable() {
    fitColumns();
    // As tall as its rows, plus the horizontal scroll bar whenever the columns
    // are wider than the table (any page narrower than their sum, not only the
    // compact one): the bar takes its room below the rows, never over them.
    const bool scrolls = table_->horizontalHeader()->length() > table_->viewport()->width();
    const int bar = scrolls ? table_->horizontalScrollBar()->sizeHint().height() : 0;
    // The added 1 is the header. Three cashiers without a scroll bar give 40 * 4 + 0 + 2 = 162.
    // The vertical scroll bar is switched off, so a smaller height would hide rows with no bar to
    // show it.
    table_->setFixedHeight(kRowHeight * (int(report_.cashiers.size()) + 1) + bar + 2);
}

// Writes the figures on screen. It needs neither the view model nor the report service's instance,
// as buildCsv() works from the report alone.
void SalesProfitSection::exportCsv() {
    if (!rules::exportsEnabled(report_, false)) return;
    saveBytes(FinancialReportService::buildCsv(report_), QStringLiteral("csv"),
              QStringLiteral("Sales & Profit CSV exported."));
}

void SalesProfitSection::exportPdf() {
    // The view model is needed only for the date range label, which the report is not asked for.
    if (!rules::exportsEnabled(report_, false) || !deps_.sales) return;
    const QDateTime now = (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime();
    const QString range = rules::dateRangeLabel(deps_.sales->filter(), deps_.sales->customRange());
    const QString user = deps_.userName ? deps_.userName() : QString();
    const QString store = deps_.storeName ? deps_.storeName().trimmed() : QString();
    QByteArray bytes;
    try {
        bytes = FinancialReportService::buildPdf(range, user, report_, store, now);
    } catch (const std::exception& e) {
        // Nothing has been built to save, so the user hears of it before any dialog opens.
        AppMessenger::showMessage(QStringLiteral("Export failed: ") + shownErrorText(e), true);
        return;
    }
    saveBytes(bytes, QStringLiteral("pdf"), QStringLiteral("Sales & Profit PDF exported."));
}

// Shared end of both exports: picks a path, lets saveReport() write the bytes and shows the
// message it returns. No message means nothing is shown.
void SalesProfitSection::saveBytes(const QByteArray& bytes, const QString& extension, const QString& success) {
    const QDateTime now = (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime();
    QPointer<SalesProfitSection> self(this);
    // Copied into a local because the dialog can run an event loop in which the section, and deps_
    // with it, is destroyed.
    rules::SavePathChooser choose = deps_.chooseSavePath;
    if (!choose)
        choose = [self](const QString& title, const QString& suggested, const QString& ext) {
            return desktopSavePath(self, title, suggested, ext);
        };
    const auto message = rules::saveReport(choose, bytes, rules::exportFileName(now, extension), extension, success);
    // The page may have closed while the dialog was open.
    if (!self || !message) return;
    // Failure is told from success by the start of the text alone, so this prefix must stay in
    // step with the wording saveReport() uses.
    AppMessenger::showMessage(*message, message->startsWith(QLatin1String("Export failed")));
}

}  // namespace qpos
