// The settings screen's "Compliance" section: the compliance configuration
// panel, the invoice settings (texts, tax, customer information), the BIR
// profile panel and the invoice series panel, each block shown as the
// store's compliance configuration offers it. The invoice settings are
// working values of the form; the series panel reads the series and the
// number report once when it opens (again only after "Retry" or a saved
// series) and its dialog saves a series at once.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "presentation/screens/settings/invoice_series_dialog.h"
#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/invoice_number_service.h"
#include "utils/log_categories.h"
#include "utils/worker.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_invoice_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/choice_field.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace si = settings_invoice;

namespace {

// Builds a text field bound to one string of the form. Each text change is written straight
// through the target pointer, so the string must outlive the field; callers pass members of form_,
// whose addresses stay the same even when the form is assigned anew. The text is stored as typed,
// with no trimming or conversion.
AppTextField* invoiceText(const QString& label, const QString& name, const QString& value, QString* target,
                          KeyboardType keyboard = KeyboardType::text) {
    AppTextFieldOptions options;
    options.name = name;
    options.keyboard = keyboard;
    auto* f = new AppTextField(label, options);
    // Set before the connection below, so filling the field does not write back to the form.
    f->setText(value);
    QObject::connect(f, &AppTextField::textChanged, f, [target](const QString& text) { *target = text; });
    return f;
}

// A switch with its icon, title and optional subtitle on one row.
SwitchButton* switchRow(const char* icon, const QString& title, const QString& subtitle, const QString& name, bool on,
                        QVBoxLayout* column, QWidget* parent) {
    auto* row = new QWidget(parent);
    // The row's name comes from the switch's: "settingsPrintPreviewSwitch" sits in
    // "settingsPrintPreviewSwitchRow".
    row->setObjectName(name + QStringLiteral("Row"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(12);
    // A null icon leaves out the glyph and its spacing, so the texts start at the row's left edge.
    // The rows inside the collapsed customer group use this.
    if (icon) {
        auto* glyph = new IconLabel(icon, 20, row);
        glyph->setTone(TextTone::muted);
        h->addWidget(glyph, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* t = new QLabel(title, row);
    t->setWordWrap(true);
    setTextStyle(t, TextStyle::bodyMedium, 600);
    texts->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* s = new QLabel(subtitle, row);
        s->setWordWrap(true);
        setTextStyle(s, TextStyle::bodySmall, 400, TextTone::muted);
        texts->addWidget(s);
    }
    auto* sw = new SwitchButton(row);
    sw->setObjectName(name);
    sw->setAccessibleName(title);
    // The initial state is set before the switch is returned, so the caller's toggled handler is
    // connected afterwards and runs only for later changes.
    sw->setChecked(on);
    t->setBuddy(sw);
    h->addLayout(texts, 1);
    h->addWidget(sw, 0, Qt::AlignVCenter);
    column->addWidget(row);
    return sw;
}

QWidget* seriesChip(const QString& name, const QString& text, QWidget* parent) {
    QLabel* chip = statusPill(text, StatusTone::neutral, parent, PillSize::small);
    chip->setObjectName(name);
    return chip;
}

// Lays the texts out as pills that wrap onto further lines when the row is narrow. Each pill is
// named by its position: with the prefix "settingsSeriesChip" the first is "settingsSeriesChip0"
// and the second "settingsSeriesChip1". An empty list gives an empty row.
QWidget* chipRow(const QString& name, const QString& prefix, const QStringList& texts, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* wrap = new WrapLayout(6, 6, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < texts.size(); ++i) wrap->addWidget(seriesChip(prefix + QString::number(i), texts[i], row));
    return row;
}

}  // namespace

// Builds every block once, whatever the configuration offers, and leaves it to applyInvoiceBlocks
// to show or hide them, so a configuration change needs no rebuild. Controls take their value from
// form_ when built and write each change back to it; nothing is saved here. The two service panels
// may be null and are then left out of the column. The series block starts empty and is filled by
// showInvoiceSeries.
QWidget* SettingsScreen::buildCompliance() {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("settingsComplianceContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // 1. The compliance configuration (with the reprint control), when offered.
    if (QWidget* configuration = buildComplianceConfigurationPanel()) column->addWidget(configuration);

    // 2. Invoice title and footer under the BIR-ready note.
    invoiceTextsBlock_ = new QWidget(content);
    invoiceTextsBlock_->setObjectName(QStringLiteral("settingsInvoiceTextsBlock"));
    {
        auto* v = new QVBoxLayout(invoiceTextsBlock_);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        auto* note = new QLabel(si::kBirReadyNote, invoiceTextsBlock_);
        note->setObjectName(QStringLiteral("settingsBirReadyNote"));
        note->setWordWrap(true);
        note->setContentsMargins(Spacing::md, Spacing::sm + 2, Spacing::md, Spacing::sm + 2);
        setSurface(note, Surface::tinted(StatusTone::primary));
        v->addWidget(note);
        auto* row = new SettingsFieldRow(
            {invoiceText(QStringLiteral("Invoice Title"), QStringLiteral("settingsInvoiceTitleField"),
                         form_.invoiceTitle, &form_.invoiceTitle),
             invoiceText(QStringLiteral("Default Footer"), QStringLiteral("settingsInvoiceFooterField"),
                         form_.invoiceDefaultFooter, &form_.invoiceDefaultFooter)},
            10, invoiceTextsBlock_);
        // The follower holds a bare pointer to the row, so the row must stay alive for as long as
        // the list may be run. Deleting this page earlier would leave the pointer dangling.
        twoColumnFollowers_ << [row](bool two) { row->setTwoColumns(two); };
        v->addWidget(row);
    }
    column->addWidget(invoiceTextsBlock_);

    // 3. Tax mode, pricing mode and VAT rate.
    {
        taxMode_ = new GlyphComboBox();
        ChoiceField(taxMode_, QStringLiteral("settingsTaxModeBox"), QStringLiteral("Tax Mode"))
            .choices(si::taxModeChoices(), form_.taxMode, false);
        pricingMode_ = new GlyphComboBox();
        ChoiceField(pricingMode_, QStringLiteral("settingsPricingModeBox"), QStringLiteral("Pricing Mode"))
            .choices(si::pricingModeChoices(), form_.taxPricingMode, false);
        // Pricing mode can be edited only under some tax modes. The same rule is applied here for
        // the initial value and again at each change of tax mode; disabling the box leaves
        // form_.taxPricingMode as it was.
        pricingMode_->setEnabled(si::pricingModeEnabled(form_.taxMode));
        // Connected after the choices are filled, so building the list does not count as a choice.
        // The form is updated first because the enabled state is worked out from its new value.
        connect(taxMode_, &QComboBox::currentIndexChanged, this, [this] {
            form_.taxMode = si::chosenTaxMode(taxMode_->currentData().toString());
            pricingMode_->setEnabled(si::pricingModeEnabled(form_.taxMode));
        });
        connect(pricingMode_, &QComboBox::currentIndexChanged, this,
                [this] { form_.taxPricingMode = si::chosenPricingMode(pricingMode_->currentData().toString()); });
        // The rate stays text in the form and is a fraction, so 12 percent is entered as 0.12.
        vatRate_ = invoiceText(QStringLiteral("VAT Rate (decimal, e.g. 0.12)"), QStringLiteral("settingsVatRateField"),
                               form_.taxRate, &form_.taxRate, KeyboardType::decimal);
        // The rule gives an optional message; no message becomes an empty string. The validator
        // does not stand between the field and the form: the connection made in invoiceText stores
        // whatever text the field reports.
        vatRate_->setValidator([](const QString& text) { return si::vatRateError(text).value_or(QString()); });
        auto* row = new SettingsFieldRow({field(QStringLiteral("Tax Mode"), {}, taxMode_),
                                          field(QStringLiteral("Pricing Mode"), {}, pricingMode_), vatRate_},
                                         10, content);
        row->setObjectName(QStringLiteral("settingsTaxBlock"));
        twoColumnFollowers_ << [row](bool two) { row->setTwoColumns(two); };
        // The whole row is the block, so hiding it takes the tax mode, pricing mode and VAT rate
        // away together.
        taxBlock_ = row;
        column->addWidget(taxBlock_);
    }

    // 4. Customer information on sales invoices.
    customerBlock_ = new QWidget(content);
    customerBlock_->setObjectName(QStringLiteral("settingsCustomerInvoiceBlock"));
    {
        auto* v = new QVBoxLayout(customerBlock_);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto* show = switchRow(
            "account", QStringLiteral("Show Customer Information"),
            QStringLiteral("Show optional customer name, TIN, and address blocks on sales invoices."),
            QStringLiteral("settingsShowCustomerInfoSwitch"), form_.invoiceShowCustomerInfo, v, customerBlock_);
        connect(show, &QAbstractButton::toggled, this, [this](bool on) { form_.invoiceShowCustomerInfo = on; });

        // "Customer Invoice Info": collapsed at first.
        auto* group = new QWidget(customerBlock_);
        group->setObjectName(QStringLiteral("settingsCustomerInvoiceGroup"));
        auto* gv = new QVBoxLayout(group);
        gv->setContentsMargins(0, 0, 0, 0);
        gv->setSpacing(2);
        auto* header = new QPushButton(group);
        header->setObjectName(QStringLiteral("settingsCustomerInvoiceInfoToggle"));
        // The button has no text of its own, since its labels are child widgets, so it needs an
        // explicit accessible name.
        header->setAccessibleName(QStringLiteral("Customer Invoice Info"));
        header->setCheckable(true);
        header->setCursor(Qt::PointingHandCursor);
        // A push button takes its size hint from its own text and icon, not from a layout placed
        // inside it. Without this minimum the two lines of text could be squashed.
        header->setMinimumHeight(52);
        setBareButton(header);
        auto* hr = new QHBoxLayout(header);
        hr->setContentsMargins(0, 4, 0, 4);
        hr->setSpacing(12);
        auto* badge = new IconLabel("account-card-details", 20, header);
        badge->setTone(TextTone::muted);
        auto* htexts = new QVBoxLayout();
        htexts->setSpacing(2);
        auto* ht = new QLabel(QStringLiteral("Customer Invoice Info"), header);
        setTextStyle(ht, TextStyle::bodyMedium, 600);
        // One line inside the button: cut with an ellipsis on a phone.
        auto* hs = new ElidedLabel(QStringLiteral("Optional buyer details and checkout requirements."), 1, header);
        setTextStyle(hs, TextStyle::bodySmall, 400, TextTone::muted);
        htexts->addWidget(ht);
        htexts->addWidget(hs);
        auto* arrow = new IconLabel("chevron-down", 20, header);
        // The children let mouse events through, so a click on the icon or the texts reaches the
        // button and toggles it.
        for (QWidget* w : std::initializer_list<QWidget*>{badge, ht, hs, arrow})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        hr->addWidget(badge);
        hr->addLayout(htexts, 1);
        hr->addWidget(arrow);
        gv->addWidget(header);
        auto* body = new QWidget(group);
        body->setObjectName(QStringLiteral("settingsCustomerInvoiceBody"));
        auto* bv = new QVBoxLayout(body);
        // The indent lines the switches up with the header's title: 20 for the badge plus 12 of
        // spacing makes 32.
        bv->setContentsMargins(32, 0, 0, 0);
        bv->setSpacing(2);
        auto* checkout =
            switchRow(nullptr, QStringLiteral("Show Customer Info During Checkout"), {},
                      QStringLiteral("settingsCustomerCheckoutSwitch"), form_.customerInvoiceCheckoutEnabled, bv, body);
        QList<SwitchButton*> dependants;
        // This list and the names below are matched by index, so an entry must be added, removed
        // or moved in both. Index 1, for example, joins "Require Customer TIN",
        // customerInvoiceRequireTin and "settingsRequireCustomerTinSwitch". The pointers lead into
        // form_, a member of the screen, and so remain valid after this function returns.
        const QList<std::pair<QString, bool*>> rows = {
            {QStringLiteral("Require Customer Name"), &form_.customerInvoiceRequireName},
            {QStringLiteral("Require Customer TIN"), &form_.customerInvoiceRequireTin},
            {QStringLiteral("Require Customer Address"), &form_.customerInvoiceRequireAddress},
            {QStringLiteral("Save Customer To Customer List"), &form_.customerInvoiceSaveToList}};
        const QStringList names = {
            QStringLiteral("settingsRequireCustomerNameSwitch"), QStringLiteral("settingsRequireCustomerTinSwitch"),
            QStringLiteral("settingsRequireCustomerAddressSwitch"), QStringLiteral("settingsSaveCustomerToListSwitch")};
        for (int i = 0; i < rows.size(); ++i) {
            bool* target = rows[i].second;
            auto* sw = switchRow(nullptr, rows[i].first, {}, names[i], *target, bv, body);
            // The pointer is captured by value, so each switch keeps its own target after the loop
            // moves on.
            connect(sw, &QAbstractButton::toggled, this, [target](bool on) { *target = on; });
            // Sets the starting state from the form, because the handler below runs only when the
            // checkout switch is toggled.
            sw->setEnabled(form_.customerInvoiceCheckoutEnabled);
            dependants << sw;
        }
        // The four requirements change only while checkout asks for the customer; they keep their values.
        connect(checkout, &QAbstractButton::toggled, this, [this, dependants](bool on) {
            form_.customerInvoiceCheckoutEnabled = on;
            for (SwitchButton* sw : dependants) sw->setEnabled(on);
        });
        // Matches the header, which starts unchecked. Toggled is not emitted for that starting
        // state, so the body has to be hidden by hand.
        body->hide();
        connect(header, &QPushButton::toggled, body, [body, arrow](bool open) {
            body->setVisible(open);
            arrow->setIcon(open ? "chevron-up" : "chevron-down");
        });
        gv->addWidget(body);
        v->addWidget(group);

        // Added to the outer column and not to the group's body, so it stays in view while the
        // group is collapsed.
        auto* preview = switchRow("eye", QStringLiteral("Enable Print Preview"),
                                  QStringLiteral("Show invoice preview before printing sales invoice copies."),
                                  QStringLiteral("settingsPrintPreviewSwitch"), form_.invoicePrintPreviewEnabled, v,
                                  customerBlock_);
        connect(preview, &QAbstractButton::toggled, this, [this](bool on) { form_.invoicePrintPreviewEnabled = on; });
    }
    column->addWidget(customerBlock_);

    // 5. The BIR profile, when offered.
    birBlock_ = buildBirProfilePanel();
    // Null when the screen has no BIR profile service; applyInvoiceBlocks checks the pointer again
    // for the same reason.
    if (birBlock_) column->addWidget(birBlock_);

    // 6. The invoice series.
    seriesBlock_ = new QWidget(content);
    seriesBlock_->setObjectName(QStringLiteral("settingsInvoiceSeriesBlock"));
    auto* seriesColumn = new QVBoxLayout(seriesBlock_);
    seriesColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(seriesBlock_);

    // A change of configuration while the page exists only switches the visibility of blocks, so
    // edits not yet saved are kept.
    if (deps_.compliance)
        connect(deps_.compliance, &ComplianceConfigurationViewModel::changed, this, [this] { applyInvoiceBlocks(); });
    // Must come after all blocks are created, since it uses their pointers. It may also start the
    // first read of the series.
    applyInvoiceBlocks();
    return sectionCard("file-check", si::kSectionTitle, content);
}

// Works out from the current configuration which blocks are offered. Without a compliance service
// the rules receive no configuration at all and decide what to offer in that case.
si::SectionBlocks SettingsScreen::invoiceBlocks() const {
    return si::sectionBlocks(deps_.compliance ? deps_.compliance->configuration() : std::nullopt);
}

// Shows the blocks the configuration offers; the series are read the first
// time their panel shows.
void SettingsScreen::applyInvoiceBlocks() {
    // The series block is the last one buildCompliance creates, so once it exists the others it
    // sets up have been assigned too.
    if (!seriesBlock_) return;
    const si::SectionBlocks blocks = invoiceBlocks();
    invoiceTextsBlock_->setVisible(blocks.invoiceTexts);
    taxBlock_->setVisible(blocks.taxControls);
    customerBlock_->setVisible(blocks.customerSwitches);
    if (birBlock_) birBlock_->setVisible(blocks.birProfile);
    seriesBlock_->setVisible(blocks.invoiceSeries);
    // seriesRead_ is set as soon as a read starts, so further change signals do not start another
    // while one is running or after one has failed. Hiding the panel and showing it again keeps
    // what was read.
    if (blocks.invoiceSeries && !seriesRead_) loadInvoiceSeries();
}

// Reads the series and the number report, then has showInvoiceSeries draw the result. It is
// started by the first showing of the panel, by "Retry" and by a saved series. Old results are
// dropped at the start, so a failed read leaves no outdated series behind. With a readSeriesPanel
// dependency the read goes to a worker; otherwise it runs right here.
void SettingsScreen::loadInvoiceSeries() {
    seriesRead_ = true;
    // Counts reads started, so failed and repeated ones are included.
    ++seriesLoads_;
    seriesFailed_ = false;
    series_.clear();
    seriesReport_.reset();
    // Both handlers clear the loading flag before redrawing, because showInvoiceSeries tests that
    // flag first and would otherwise keep the loading view.
    auto take = [this](si::SeriesPanelRead read) {
        seriesLoading_ = false;
        series_ = std::move(read.series);
        seriesReport_ = std::move(read.report);
        showInvoiceSeries();
    };
    auto fail = [this](const QString& error) {
        qCWarning(lcUi).noquote() << "Invoice series not loaded:" << error;
        seriesLoading_ = false;
        seriesFailed_ = true;
        showInvoiceSeries();
    };
    if (deps_.readSeriesPanel) {
        // The flag is set and the loading view drawn before the work is handed over, so the panel
        // is not blank while waiting.
        seriesLoading_ = true;
        showInvoiceSeries();
        runOnWorker(seriesBlock_, QStringLiteral("invoice series panel"), deps_.readSeriesPanel, take, fail);
        return;
    }
    try {
        // A missing service is thrown as an error so that it ends in the same handler as a failed
        // read, with a log line and the error panel.
        if (!deps_.invoiceNumbers) throw std::runtime_error("no invoice number service");
        // This read is done before the function returns, so no loading view is shown. Drawing
        // happens inside the try as well: a standard exception thrown by it also ends in the error
        // panel.
        take(si::readSeriesPanel(*deps_.invoiceNumbers));
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
}

// Redraws the series block from the members, replacing its whole content. Exactly one state is
// drawn: loading, failed, or the panel itself, tested in that order. It needs the layout that
// buildCompliance gave the block.
void SettingsScreen::showInvoiceSeries() {
    QLayout* column = seriesBlock_->layout();
    // takeAt hands over the layout item, which must be deleted here; deleting it does not delete
    // the widget it holds, so the two are handled separately. The loop ends when takeAt returns
    // null for an empty layout.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Detached at once, deleted later: "Retry" is inside it.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (seriesLoading_) {
        auto* loading = new LoadingView(QStringLiteral("Loading invoice series..."), seriesBlock_);
        loading->setObjectName(QStringLiteral("settingsInvoiceSeriesLoading"));
        column->addWidget(loading);
        return;
    }
    if (seriesFailed_) {
        // "Retry" starts the read again, which redraws the block and removes this very panel while
        // its click is still being handled. That is why the clearing above defers the deletion.
        column->addWidget(settingsLoadErrorPanel(
            QStringLiteral("settingsInvoiceSeriesLoadError"), si::kSeriesLoadFailed, [this] { loadInvoiceSeries(); },
            seriesBlock_));
        return;
    }
    // Picks the one series to display from those read; empty when there is none to show. This one
    // value decides the button's label, what the dialog opens with and which content follows.
    const std::optional<InvoiceSeries> shown = si::shownSeries(series_);
    auto* box = new QWidget(seriesBlock_);
    box->setObjectName(QStringLiteral("settingsInvoiceSeriesPanel"));
    setSurface(box, Surface::outlined);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(14, 12, 14, 14);
    v->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* icon = new IconLabel("ticket", 20, box);
    icon->setTone(TextTone::primary);
    auto* title = new QLabel(si::kSeriesTitle, box);
    setTextStyle(title, TextStyle::titleSmall, 800);
    auto* edit = new AppButton(AppButton::Role::tonal, QStringLiteral("settingsInvoiceSeriesButton"),
                               si::seriesButtonLabel(shown.has_value()), "pencil", box);
    // The series is captured by value, so the dialog gets the one shown beside this button even if
    // series_ has been cleared for a new read.
    connect(edit, &QPushButton::clicked, this, [this, shown] { showInvoiceSeriesDialog(shown); });
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(edit);
    v->addLayout(header);
    // Without a series only the notice appears; the report chips are left out too, even if a
    // report was read.
    if (!shown) {
        auto* none = new QLabel(si::kNoActiveSeries, box);
        none->setObjectName(QStringLiteral("settingsNoActiveSeries"));
        none->setWordWrap(true);
        setTextStyle(none, TextStyle::bodyMedium, 500, TextTone::muted);
        v->addWidget(none);
    } else {
        v->addWidget(chipRow(QStringLiteral("settingsSeriesChips"), QStringLiteral("settingsSeriesChip"),
                             si::seriesChips(*shown), box));
        v->addWidget(chipRow(QStringLiteral("settingsReportChips"), QStringLiteral("settingsReportChip"),
                             si::reportChips(seriesReport_), box));
    }
    column->addWidget(box);
}

// Opens the dialog for the given series, or with none when the panel shows no series. A save is
// followed by a fresh read, so the panel shows stored values and not the dialog's input. If that
// read runs on a worker, the saved message can appear while the panel is still loading.
void SettingsScreen::showInvoiceSeriesDialog(const std::optional<InvoiceSeries>& series) {
    auto* dialog = new InvoiceSeriesDialog(deps_.invoiceNumbers, series);
    QPointer<SettingsScreen> alive(this);
    connect(dialog, &InvoiceSeriesDialog::saved, this, [this, alive] {
        if (!alive) return;
        loadInvoiceSeries();
        AppMessenger::showMessage(si::kSeriesSaved);
    });
    // Opened only after the connection is made, so a save cannot be missed.
    openInvoiceSeriesDialog(this, dialog);
}

}  // namespace qpos
