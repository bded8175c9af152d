/*
 * Turns the compliance configuration, typed text and stored series into what the invoice settings
 * show, and typed series fields into the input of a save. readSeriesPanel fetches the list, lets
 * shownSeries choose one and asks for that one's report; workerSeriesPanelReader wraps the same
 * read for another thread. dialogFields and readSeries are the two directions of the dialog, from
 * series to text and back, and storedPreview continues from readSeries into the service's own
 * cleaning. No state is kept between calls.
 */
#include "viewmodels/settings_invoice_rules.h"

#include <limits>

#include "local_db/app_database.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"
#include "utils/validators.h"

namespace qpos::settings_invoice {

// A missing configuration returns the struct's defaults, which are all true, so nothing is hidden
// before one is loaded. With a configuration every field is assigned, and the defaults no longer
// count.
SectionBlocks sectionBlocks(const std::optional<ComplianceConfiguration>& c) {
    if (!c) return {};
    SectionBlocks b;
    b.invoiceTexts = c->featureEnabled(QStringLiteral("sales_invoice"));
    b.taxControls = c->featureEnabled(QStringLiteral("vat_engine"));
    b.customerSwitches = b.invoiceTexts;
    // Either feature is enough, since both need the profile block.
    b.birProfile =
        c->featureEnabled(QStringLiteral("customer_tin")) || c->featureEnabled(QStringLiteral("terminal_registration"));
    // The series block needs the feature both enabled and visible; the other blocks ask only
    // whether theirs is enabled.
    b.invoiceSeries =
        c->featureEnabled(QStringLiteral("invoice_series")) && c->visible(QStringLiteral("invoice_series"));
    return b;
}

QList<Choice> taxModeChoices() {
    return {{QStringLiteral("vat_registered"), QStringLiteral("VAT Registered")},
            {QStringLiteral("non_vat"), QStringLiteral("Non-VAT Registered")}};
}

QList<Choice> pricingModeChoices() {
    return {{QStringLiteral("inclusive"), QStringLiteral("VAT Inclusive Pricing")},
            {QStringLiteral("exclusive"), QStringLiteral("VAT Exclusive Pricing")}};
}

// Only an empty value is replaced. An unknown one passes through unchanged, and pricingModeEnabled
// then treats it as not VAT registered.
QString chosenTaxMode(const QString& value) { return value.isEmpty() ? QStringLiteral("non_vat") : value; }

QString chosenPricingMode(const QString& value) { return value.isEmpty() ? QStringLiteral("inclusive") : value; }

bool pricingModeEnabled(const QString& taxMode) { return taxMode == QLatin1String("vat_registered"); }

// The validator runs first, so its own message wins; the fraction check then catches numbers that
// are too large. "0.12" gives no error, while "12" ends in the "valid positive number" message.
std::optional<QString> vatRateError(const QString& text) {
    if (auto error = Validators::positiveNumber(text, kVatRateField)) return error;
    // A rate is a fraction: 12 typed for 12 % would store 1200 %.
    if (!vatRate(text)) return kVatRateField + QStringLiteral(" must be a valid positive number");
    return std::nullopt;
}

// Repeats the validator's check instead of calling vatRateError, which itself calls this method
// and would otherwise recurse. It can therefore be called alone on unchecked text.
std::optional<double> vatRate(const QString& text) {
    if (Validators::positiveNumber(text, kVatRateField)) return std::nullopt;
    const auto rate = parseDecimal(text);
    // The range includes 0 and excludes 1: 0.12 passes, while 1 and 12 are refused.
    if (!rate || *rate < 0 || *rate >= 1) return std::nullopt;
    return *rate;
}

// The list order decides when several series are active, so callers must pass newest first. The
// comparison is case-sensitive: "Active" would not match.
std::optional<InvoiceSeries> shownSeries(const QList<InvoiceSeries>& newestFirst) {
    for (const InvoiceSeries& s : newestFirst)
        if (s.status == QLatin1String("active")) return s;
    return std::nullopt;
}

SeriesPanelRead readSeriesPanel(InvoiceNumberService& numbers) {
    SeriesPanelRead read;
    // Stays outside the try so that a failure reaches the caller; only the report may fail
    // quietly.
    read.series = numbers.getSeries();
    // The chosen series only supplies the branch and terminal for the report. The panel still
    // receives the whole list.
    if (const auto shown = shownSeries(read.series)) {
        try {
            read.report = numbers.report(shown->branchId, shown->terminalId);
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << "Invoice number report not read:" << e.what();
        }
    }
    return read;
}

// The path is captured by value, so the function can outlive the caller's string. The database is
// opened when the function runs, hence on the thread that calls it, and it is declared before the
// service so that it is destroyed after it.
std::function<SeriesPanelRead()> workerSeriesPanelReader(const QString& databasePath) {
    return [databasePath] {
        AppDatabase db(databasePath);
        db.openForWorker();
        InvoiceNumberService numbers(InvoiceNumberService::Dependencies{.db = db});
        return readSeriesPanel(numbers);
    };
}

QString chip(const QString& label, const QString& value) {
    const QString v = value.trimmed();
    return label + QStringLiteral(": ") + (v.isEmpty() ? QStringLiteral("-") : v);
}

QStringList seriesChips(const InvoiceSeries& s) {
    return {chip(QStringLiteral("Branch"), s.branchId),
            chip(QStringLiteral("Terminal"), s.terminalId),
            chip(QStringLiteral("Prefix"), s.prefix),
            chip(QStringLiteral("Current"), QString::number(s.currentNumber)),
            chip(QStringLiteral("Next"), s.formatNumber()),
            chip(QStringLiteral("Padding"), QString::number(s.numberPadding)),
            chip(QStringLiteral("Status"), s.status)};
}

// A missing report is replaced by a default one, whose blank numbers chip turns into "-", so the
// row keeps its six chips in the same order.
QStringList reportChips(const std::optional<InvoiceNumberReport>& report) {
    const InvoiceNumberReport r = report.value_or(InvoiceNumberReport{});
    return {chip(QStringLiteral("Beginning"), r.beginningNumber),
            chip(QStringLiteral("Ending"), r.endingNumber),
            chip(QStringLiteral("Used"), QString::number(r.usedCount)),
            chip(QStringLiteral("Cancelled"), QString::number(r.cancelledCount)),
            chip(QStringLiteral("Voided"), QString::number(r.voidedCount)),
            chip(QStringLiteral("Refunded"), QString::number(r.refundedCount))};
}

QString seriesButtonLabel(bool seriesShown) {
    return seriesShown ? QStringLiteral("Edit") : QStringLiteral("Create Series");
}

QString dialogTitle(bool editing) {
    return editing ? QStringLiteral("Edit Invoice Series") : QStringLiteral("Create Invoice Series");
}

QList<Choice> resetPolicyChoices() {
    return {{QStringLiteral("never"), QStringLiteral("Never")},
            {QStringLiteral("yearly"), QStringLiteral("Yearly")},
            {QStringLiteral("monthly"), QStringLiteral("Monthly")}};
}

QList<Choice> statusChoices() {
    return {{QStringLiteral("active"), QStringLiteral("Active")},
            {QStringLiteral("inactive"), QStringLiteral("Inactive")},
            {QStringLiteral("closed"), QStringLiteral("Closed")}};
}

// A new series starts from the defaults of InvoiceSeries itself, so changing them there changes
// what the dialog offers.
SeriesFields dialogFields(const std::optional<InvoiceSeries>& series) {
    const InvoiceSeries s = series.value_or(InvoiceSeries{});
    return {s.branchId,
            s.terminalId,
            s.prefix,
            QString::number(s.startingNumber),
            QString::number(s.currentNumber),
            QString::number(s.numberPadding),
            s.resetPolicy,
            s.status};
}

// Reads all three numbers before returning, so several bad fields are reported together: letters
// in both the starting number and the padding set both errors in one pass. Input is set only when
// all three were read, so callers can test it alone.
SeriesRead readSeries(const SeriesFields& f, const std::optional<QString>& seriesId) {
    const auto starting = readTypedWholeNumber(f.starting);
    const auto current = readTypedWholeNumber(f.current);
    const auto padding = readTypedWholeNumber(f.padding);
    SeriesRead read;
    if (!starting) read.startingError = kStartingUnreadable;
    if (!current) read.currentError = kCurrentUnreadable;
    if (!padding) read.paddingError = kPaddingUnreadable;
    if (!starting || !current || !padding) return read;
    InvoiceNumberService::SeriesInput in;
    in.id = seriesId;
    in.branchId = f.branch;
    in.terminalId = f.terminal;
    in.prefix = f.prefix;
    in.startingNumber = *starting;
    in.currentNumber = *current;
    // The value is capped before the cast because it is read as 64 bits: 5000000000 becomes
    // 2147483647 instead of being cut to an unrelated number.
    in.numberPadding = int(std::min<qint64>(*padding, std::numeric_limits<int>::max()));
    in.resetPolicy = f.resetPolicy;
    in.status = f.status;
    read.input = in;
    return read;
}

// Uses the same reading as a save and the service's static cleaning, so the preview needs no
// service object and follows any change to those rules. The id is left out because the preview is
// not tied to a stored row.
std::optional<InvoiceSeries> storedPreview(const SeriesFields& fields) {
    const SeriesRead read = readSeries(fields, std::nullopt);
    if (!read.input) return std::nullopt;
    return InvoiceNumberService::cleanedSeries(*read.input);
}

// The cast yields null for exceptions of other types. Kind and text must both match, so another
// State error also gets the general message and its own wording is not shown.
QString saveFailureText(const std::exception& error) {
    const auto* app = dynamic_cast<const AppError*>(&error);
    if (app && app->kind() == AppError::Kind::State &&
        app->message() == QLatin1String(InvoiceNumberService::kSeriesRefused))
        return app->message();
    return kSeriesSaveFailed;
}

}  // namespace qpos::settings_invoice
