/*
 * Exercises the rules behind the invoice part of the settings screen by calling free functions
 * with plain values. The checks run from which blocks appear for a compliance configuration,
 * through the VAT rate and tax choices, to the series panel and its dialog. In the dialog, text
 * fields go through readSeries for the service and storedPreview for the user, and both must
 * refuse the same unreadable input. The larger tests loop over a table and name the current row
 * with SCOPED_TRACE, so a failure can be traced to its data.
 */
#include "viewmodels/settings_invoice_rules.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "utils/app_error.h"

// Inside the rules' namespace: their names are found before any other
// test's of the same build unit.
namespace qpos::settings_invoice {

// Each row takes a preset and lays its own feature and visibility values over it. The custom rows
// show what one switch brings: customer_tin alone opens the BIR profile but leaves the customer
// switches hidden.
TEST(SettingsInvoiceRules, WhichBlocksShow) {
    struct Case {
        const char* mode;
        // Only the keys given here are overwritten, so an empty map tests the preset as it stands.
        QMap<QString, bool> features;
        QMap<QString, bool> visibility;
        bool texts, tax, customer, bir, series;
    };
    const Case cases[] = {
        // The seeded Business POS preset: no tax controls, no BIR panel.
        {"business_pos", {}, {}, true, false, true, false, true},
        {"bir_ready", {}, {}, true, true, true, true, true},
        {"basic_pos", {}, {}, false, false, false, false, false},
        {"custom", {{"customer_tin", true}}, {}, false, false, false, true, false},
        {"custom", {{"terminal_registration", true}, {"invoice_series", true}}, {}, false, false, false, true, true},
        // A series switched on but hidden from menus is not shown.
        {"custom", {{"invoice_series", true}}, {{"invoice_series", false}}, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The base is a default-constructed configuration, so nothing set by an earlier row
        // carries over into this one.
        ComplianceConfiguration config =
            ComplianceConfiguration::preset(QString::fromLatin1(c.mode), ComplianceConfiguration{});
        // The overrides must come after the preset is built, because they replace its values key
        // by key.
        for (auto it = c.features.begin(); it != c.features.end(); ++it) config.features[it.key()] = it.value();
        for (auto it = c.visibility.begin(); it != c.visibility.end(); ++it)
            config.featureVisibility[it.key()] = it.value();
        const SectionBlocks b = sectionBlocks(config);
        EXPECT_EQ(b.invoiceTexts, c.texts);
        EXPECT_EQ(b.taxControls, c.tax);
        EXPECT_EQ(b.customerSwitches, c.customer);
        EXPECT_EQ(b.birProfile, c.bir);
        EXPECT_EQ(b.invoiceSeries, c.series);
    }
    // Nothing loaded yet: every block shows.
    const SectionBlocks none = sectionBlocks(std::nullopt);
    EXPECT_TRUE(none.invoiceTexts && none.taxControls && none.customerSwitches && none.birProfile &&
                none.invoiceSeries);
}

// A rate is accepted from 0 up to, but not including, 1. Spaces around the number are ignored, so
// " 0 " reads as 0, while a text of spaces alone counts as missing rather than as invalid.
TEST(SettingsInvoiceRules, VatRateIsAFractionBelowOne) {
    struct Case {
        const char* text;
        const char* error;  // "" when valid
        // Compared only in valid rows; the 0 in a refused row is a filler.
        double rate;
    };
    const Case cases[] = {
        {"0.12", "", 0.12},
        {" 0 ", "", 0},
        {"0.999", "", 0.999},
        {"", "VAT rate is required", 0},
        {"   ", "VAT rate is required", 0},
        {"12", "VAT rate must be a valid positive number", 0},  // a percentage, not a fraction
        {"1", "VAT rate must be a valid positive number", 0},
        {"-0.12", "VAT rate must be a valid positive number", 0},
        {"twelve", "VAT rate must be a valid positive number", 0},
        {"0,12", "VAT rate must be a valid positive number", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto error = vatRateError(QString::fromLatin1(c.text));
        // A missing error becomes a null QString, which compares equal to the empty text in the
        // table, so one check covers both outcomes.
        EXPECT_EQ(error.value_or(QString()), QString::fromLatin1(c.error));
        const auto rate = vatRate(QString::fromLatin1(c.text));
        // The two functions must agree: a text has either an error or a rate, never both and never
        // neither.
        EXPECT_EQ(rate.has_value(), !error.has_value());
        if (rate) EXPECT_DOUBLE_EQ(*rate, c.rate);
    }
}

// Choices are looked up by position as well as by label, so reordering a list breaks this test. An
// empty stored mode falls back to "non_vat" for the tax and to "inclusive" for the pricing.
TEST(SettingsInvoiceRules, TaxAndPricingModes) {
    EXPECT_EQ(taxModeChoices().size(), 2);
    EXPECT_EQ(taxModeChoices()[1].label, "Non-VAT Registered");
    EXPECT_EQ(pricingModeChoices()[0].label, "VAT Inclusive Pricing");
    EXPECT_EQ(chosenTaxMode(""), "non_vat");
    EXPECT_EQ(chosenPricingMode(""), "inclusive");
    EXPECT_EQ(chosenTaxMode("vat_registered"), "vat_registered");
    EXPECT_TRUE(pricingModeEnabled("vat_registered"));
    EXPECT_FALSE(pricingModeEnabled("non_vat"));
}

TEST(SettingsInvoiceRules, TheSeriesPanelShowsTheNewestActiveSeries) {
    // A new store's default series.
    const InvoiceSeries fresh;
    // With the current number at 0 the next one is 1, padded to seven digits and joined behind
    // prefix, branch and terminal.
    EXPECT_EQ(seriesChips(fresh), (QStringList{"Branch: MAIN", "Terminal: 001", "Prefix: SI", "Current: 0",
                                               "Next: SI-MAIN-001-0000001", "Padding: 7", "Status: active"}));
    // Without a report the panel still has all its chips: a dash for the two ends and 0 for the
    // counts.
    EXPECT_EQ(reportChips(std::nullopt),
              (QStringList{"Beginning: -", "Ending: -", "Used: 0", "Cancelled: 0", "Voided: 0", "Refunded: 0"}));
    InvoiceNumberReport report{"SI-MAIN-001-0000001", "SI-MAIN-001-0000009", 7, 1, 1, 0};
    EXPECT_EQ(reportChips(report)[1], "Ending: SI-MAIN-001-0000009");
    // A value of spaces alone is shown as a dash, like a missing one.
    EXPECT_EQ(chip("Prefix", "  "), "Prefix: -");

    InvoiceSeries newest, closed, capital, older;
    newest.id = "n";
    newest.status = "inactive";
    closed.id = "c";
    closed.status = "closed";
    capital.id = "A";
    capital.status = "Active";  // another case is not shown
    older.id = "o";
    // The list is searched in the order given and the first exact "active" wins. Three entries are
    // passed over before "o", whose status is the default of a new series.
    EXPECT_EQ(shownSeries({newest, closed, capital, older})->id, "o");
    EXPECT_FALSE(shownSeries({newest, closed, capital}).has_value());
    EXPECT_FALSE(shownSeries({}).has_value());
    EXPECT_EQ(seriesButtonLabel(false), "Create Series");
    EXPECT_EQ(seriesButtonLabel(true), "Edit");
}

// The dialog holds text only. readSeries keeps the codes as typed for the service, while
// storedPreview shows the normalised series and its next number.
TEST(SettingsInvoiceRules, TheSeriesDialogReadsAndNormalisesItsFields) {
    const SeriesFields fresh = dialogFields(std::nullopt);
    EXPECT_EQ(fresh.branch, "MAIN");
    EXPECT_EQ(fresh.terminal, "001");
    EXPECT_EQ(fresh.prefix, "SI");
    EXPECT_EQ(fresh.starting, "1");
    EXPECT_EQ(fresh.current, "0");
    EXPECT_EQ(fresh.padding, "7");
    EXPECT_EQ(fresh.resetPolicy, "never");
    EXPECT_EQ(fresh.status, "active");
    EXPECT_EQ(dialogTitle(false), "Create Invoice Series");
    EXPECT_EQ(storedPreview(fresh)->formatNumber(), "SI-MAIN-001-0000001");

    struct Case {
        const char *branch, *terminal, *prefix, *starting, *padding;
        // Fields starting with e hold what the preview must show for the typed values above.
        const char *eBranch, *eTerminal, *ePrefix;
        qint64 eStarting;
        int ePadding;
        const char* next;
    };
    // "main-2" loses its hyphen and is upper-cased to MAIN2. Padding is held within 4 to 12, so 20
    // becomes 12 and 2 becomes 4. A starting number of 0 is raised to 1, "1,000" reads as 1000,
    // and codes without a usable character fall back to MAIN, 001 and SI.
    const Case cases[] = {
        {"main-2", "2", "or", "1", "7", "MAIN2", "2", "OR", 1, 7, "OR-MAIN2-2-0000001"},
        {"MAIN", "001", "SI", "1", "20", "MAIN", "001", "SI", 1, 12, "SI-MAIN-001-000000000001"},
        {"MAIN", "001", "SI", "1", "2", "MAIN", "001", "SI", 1, 4, "SI-MAIN-001-0001"},
        {"MAIN", "001", "SI", "0", "7", "MAIN", "001", "SI", 1, 7, "SI-MAIN-001-0000001"},
        {" -- ", "", "#", "1,000", "7", "MAIN", "001", "SI", 1000, 7, "SI-MAIN-001-0001000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.branch) + "|" + c.padding);
        SeriesFields f = fresh;
        f.branch = c.branch;
        f.terminal = c.terminal;
        f.prefix = c.prefix;
        f.starting = c.starting;
        f.padding = c.padding;
        const auto shown = storedPreview(f);
        // Stops the test on an empty preview, because the checks below read through the optional.
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->branchId, c.eBranch);
        EXPECT_EQ(shown->terminalId, c.eTerminal);
        EXPECT_EQ(shown->prefix, c.ePrefix);
        EXPECT_EQ(shown->startingNumber, c.eStarting);
        EXPECT_EQ(shown->numberPadding, c.ePadding);
        EXPECT_EQ(shown->formatNumber(), c.next);
        // The codes go to the service as typed.
        EXPECT_EQ(readSeries(f, QString("s1")).input->branchId, c.branch);
        EXPECT_EQ(readSeries(f, QString("s1")).input->id, std::optional<QString>("s1"));
    }

    // A number that cannot be read is refused under its field, never taken as a default.
    struct Bad {
        const char *starting, *current, *padding;
        // The flags are independent: every unreadable field gets its own message, as in the last
        // row, where all three fail together.
        bool startingError, currentError, paddingError;
    };
    // "-1" is refused although "0" is accepted and raised, and an empty padding is refused instead
    // of falling back to 7.
    for (const Bad& b : {Bad{"abc", "0", "7", true, false, false}, Bad{"1", "x", "7", false, true, false},
                         Bad{"1", "0", "", false, false, true}, Bad{"-1", "0", "7.5", true, false, true},
                         Bad{"1.5", "-2", "seven", true, true, true}}) {
        SCOPED_TRACE(std::string(b.starting) + "|" + b.current + "|" + b.padding);
        SeriesFields f = fresh;
        f.starting = b.starting;
        f.current = b.current;
        f.padding = b.padding;
        const SeriesRead read = readSeries(f, std::nullopt);
        // One unreadable field is enough to withhold the whole input, and the preview with it.
        EXPECT_FALSE(read.input.has_value());
        EXPECT_FALSE(storedPreview(f).has_value());
        EXPECT_EQ(read.startingError, b.startingError ? kStartingUnreadable : QString());
        EXPECT_EQ(read.currentError, b.currentError ? kCurrentUnreadable : QString());
        EXPECT_EQ(read.paddingError, b.paddingError ? kPaddingUnreadable : QString());
    }

    InvoiceSeries used;
    used.currentNumber = 5;
    used.prefix = "OR";
    const SeriesFields edit = dialogFields(used);
    EXPECT_EQ(edit.current, "5");
    EXPECT_EQ(edit.prefix, "OR");
    EXPECT_EQ(dialogTitle(true), "Edit Invoice Series");
    EXPECT_EQ(statusChoices()[2].label, "Closed");
    EXPECT_EQ(resetPolicyChoices()[1].value, "yearly");
}

// Only the service's own refusal text reaches the user. The kind of error does not decide this,
// since other state errors also end in the general message; database wording such as a failed
// constraint is replaced the same way.
TEST(SettingsInvoiceRules, AFailedSaveSaysWhy) {
    EXPECT_EQ(saveFailureText(AppError::state(InvoiceNumberService::kSeriesRefused)),
              InvoiceNumberService::kSeriesRefused);
    for (const AppError& e :
         {AppError::state("Used invoice series identity cannot be changed. Close it and create a new series."),
          AppError::plain("UNIQUE constraint failed: invoice_series.branch_id"),
          AppError::state("Database has not been initialized")})
        EXPECT_EQ(saveFailureText(e), kSeriesSaveFailed);
    EXPECT_EQ(saveFailureText(std::runtime_error("disk I/O error")), kSeriesSaveFailed);
}

}  // namespace qpos::settings_invoice
