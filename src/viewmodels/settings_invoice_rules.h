#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

#include "models/compliance_configuration.h"
#include "models/invoice_series.h"
#include "services/invoice_number_service.h"
#include "viewmodels/dropdown_choice.h"

namespace qpos::settings_invoice {

// The rules of the invoice settings of the "Compliance" settings section and
// of its "Invoice Series" panel and dialog. The invoice settings are working
// values of the settings form (stored by its common save); a series is read
// and saved at once through InvoiceNumberService.

using Choice = DropDownChoice;  // value and shown text

inline const QString kSectionTitle = QStringLiteral("Compliance");
inline const QString kBirReadyNote = QStringLiteral(
    "BIR-Ready Mode / POS/CRM Permit to Use Preparation. This prepares invoice templates and fields for future "
    "compliance modules.");
inline const QString kSeriesTitle = QStringLiteral("Invoice Series");
inline const QString kNoActiveSeries =
    QStringLiteral("No active invoice series. POS cannot create sales invoices until an active series is configured.");
inline const QString kSeriesLoadFailed = QStringLiteral("Unable to load invoice series.");
inline const QString kSeriesSaveFailed =
    QStringLiteral("Unable to save invoice series. Check for duplicate active branch/terminal.");
inline const QString kSeriesSaved = QStringLiteral("Invoice series saved.");
inline const QString kSeriesDialogNote =
    QStringLiteral("Cashier users cannot edit invoice numbers. Changes here are logged for compliance preparation.");
inline const QString kRetry = QStringLiteral("Retry");
inline const QString kVatRateField = QStringLiteral("VAT rate");
inline const QString kStartingUnreadable = QStringLiteral("Enter the starting number as a whole number.");
inline const QString kCurrentUnreadable = QStringLiteral("Enter the current number as a whole number.");
inline const QString kPaddingUnreadable = QStringLiteral("Enter the number padding as a whole number.");

// ---- invoice settings ----------------------------------------------------

// Which blocks of the section show. Without a loaded configuration every
// block shows.
struct SectionBlocks {
    bool invoiceTexts = true;      // the BIR-ready note, "Invoice Title" and "Default Footer"
    bool taxControls = true;       // "Tax Mode", "Pricing Mode", "VAT Rate"
    bool customerSwitches = true;  // the customer information switches and "Enable Print Preview"
    bool birProfile = true;
    bool invoiceSeries = true;
};
SectionBlocks sectionBlocks(const std::optional<ComplianceConfiguration>& configuration);

QList<Choice> taxModeChoices();
QList<Choice> pricingModeChoices();
// An empty choice gives the default of the drop-down.
QString chosenTaxMode(const QString& value);
QString chosenPricingMode(const QString& value);
// Pricing Mode changes only for a VAT-registered store; otherwise it shows the kept value.
bool pricingModeEnabled(const QString& taxMode);

// The "VAT Rate (decimal, e.g. 0.12)" field's check: a decimal fraction from
// 0 up to, not including, 1. Blank: "VAT rate is required"; anything else
// (a word, -0.12, or 12 meant as a percentage): "VAT rate must be a valid
// positive number". Nothing when valid.
std::optional<QString> vatRateError(const QString& text);
// The rate a valid field stores; nothing while the check refuses it.
std::optional<double> vatRate(const QString& text);

// ---- the series panel ----------------------------------------------------

// The series the panel shows: the first one, newest first, whose status is
// exactly "active".
std::optional<InvoiceSeries> shownSeries(const QList<InvoiceSeries>& newestFirst);

// What the series panel shows: every series, newest first, and the number
// report of the shown one (none when no series is active or the report
// could not be read: its chips then read "-" and zeros).
struct SeriesPanelRead {
    QList<InvoiceSeries> series;
    std::optional<InvoiceNumberReport> report;
};
// Reads it. A failed series read throws (the panel offers "Retry"); a
// failed report read leaves the report out with a debug line.
SeriesPanelRead readSeriesPanel(InvoiceNumberService& numbers);
// The same read over a connection of its own to the database at `path`, for
// a worker thread.
std::function<SeriesPanelRead()> workerSeriesPanelReader(const QString& databasePath);
// "Label: value"; a value blank after trimming reads "-".
QString chip(const QString& label, const QString& value);
// Branch, Terminal, Prefix, Current, Next, Padding, Status.
QStringList seriesChips(const InvoiceSeries& series);
// Beginning, Ending, Used, Cancelled, Voided, Refunded; while the report is
// missing (loading or failed) "-" and zeros.
QStringList reportChips(const std::optional<InvoiceNumberReport>& report);
QString seriesButtonLabel(bool seriesShown);  // "Edit" or "Create Series"

// ---- the series dialog ---------------------------------------------------

QString dialogTitle(bool editing);  // "Edit Invoice Series" or "Create Invoice Series"
QList<Choice> resetPolicyChoices();
QList<Choice> statusChoices();

// The dialog's fields as typed.
struct SeriesFields {
    QString branch;
    QString terminal;
    QString prefix;
    QString starting;
    QString current;  // read-only in the dialog
    QString padding;
    QString resetPolicy;
    QString status;
};
// The starting values: the series' own, or those of a new series (MAIN, 001,
// SI, 1, 0, 7, never, active).
SeriesFields dialogFields(const std::optional<InvoiceSeries>& series);

// The fields read for InvoiceNumberService::saveSeries. A number that cannot
// be read is refused under its field (never replaced by a default) and there
// is no input then. Codes go as typed; the service cleans them.
struct SeriesRead {
    std::optional<InvoiceNumberService::SeriesInput> input;
    QString startingError;
    QString currentError;
    QString paddingError;
};
SeriesRead readSeries(const SeriesFields& fields, const std::optional<QString>& seriesId);
// What a save would store and the number it would hand out next, e.g.
// "main-2", "2", "or" with padding 20 give MAIN2, 2, OR, padding 12 and
// OR-MAIN2-2-000000000001. Nothing while a number is refused.
std::optional<InvoiceSeries> storedPreview(const SeriesFields& fields);

// The message of a failed save: the service's own refusal of a user without
// the right, else kSeriesSaveFailed whatever the cause.
QString saveFailureText(const std::exception& error);

}  // namespace qpos::settings_invoice
