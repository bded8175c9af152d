/*
 * Builds the form for one invoice series and stores it through the service while the dialog is
 * still open. The constructor fills the fields from the given series, or from the defaults of a
 * new one, and save() sends the typed text through the settings_invoice rules before the service
 * sees it. The three error strings link the two: save() writes them and the validators of the
 * number fields read them back. A stored series is announced with saved() before the enclosing
 * panel is accepted, while a failure gives the buttons back and leaves the fields untouched.
 */
#include "presentation/screens/settings/invoice_series_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "services/invoice_number_service.h"
#include "utils/log_categories.h"
#include "viewmodels/settings_invoice_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/choice_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"

namespace qpos {

namespace si = settings_invoice;

namespace {

// The name goes into the options and the value is set afterwards, so every field of the form is
// built the same way. readOnly defaults to false; the current number is the one field that passes
// true.
AppTextField* textField(const QString& label, const QString& name, const QString& value, KeyboardType keyboard,
                        QWidget* parent, bool readOnly = false) {
    AppTextFieldOptions options;
    options.name = name;
    options.keyboard = keyboard;
    options.readOnly = readOnly;
    auto* f = new AppTextField(label, options, parent);
    f->setText(value);
    return f;
}

}  // namespace

// An empty series means a new one: seriesId_ then stays empty, and save() passes it on like that
// to the rules. The fields are built on a separate widget inside the scroll area, while the title
// and the buttons sit in the outer layout.
InvoiceSeriesDialog::InvoiceSeriesDialog(InvoiceNumberService* service, const std::optional<InvoiceSeries>& series,
                                         QWidget* parent)
    : QWidget(parent), service_(service) {
    setObjectName(QStringLiteral("invoiceSeriesDialog"));
    if (series) seriesId_ = series->id;
    const si::SeriesFields start = si::dialogFields(series);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 18);
    outer->setSpacing(10);
    auto* title = new QLabel(si::dialogTitle(series.has_value()), this);
    title->setObjectName(QStringLiteral("invoiceSeriesDialogTitle"));
    setTextStyle(title, TextStyle::titleMedium, 800);
    outer->addWidget(title);

    // The fields scroll on a short window; the actions stay.
    auto* fields = new QWidget();
    auto* v = new QVBoxLayout(fields);
    v->setContentsMargins(0, 0, 4, 0);
    v->setSpacing(10);
    branch_ = textField(QStringLiteral("Branch Code"), QStringLiteral("invoiceSeriesBranchField"), start.branch,
                        KeyboardType::text, fields);
    terminal_ = textField(QStringLiteral("Terminal Code"), QStringLiteral("invoiceSeriesTerminalField"), start.terminal,
                          KeyboardType::text, fields);
    prefix_ = textField(QStringLiteral("Prefix"), QStringLiteral("invoiceSeriesPrefixField"), start.prefix,
                        KeyboardType::text, fields);
    starting_ = textField(QStringLiteral("Starting Number"), QStringLiteral("invoiceSeriesStartingField"),
                          start.starting, KeyboardType::number, fields);
    // Read-only, yet its text still goes through save() with the others, so it has a validator and
    // can show an error too.
    current_ = textField(QStringLiteral("Current Number"), QStringLiteral("invoiceSeriesCurrentField"), start.current,
                         KeyboardType::number, fields, true);
    padding_ = textField(QStringLiteral("Number Padding"), QStringLiteral("invoiceSeriesPaddingField"), start.padding,
                         KeyboardType::number, fields);
    // The validators ignore the text they are given and return the error save() stored last. A new
    // error therefore shows once validate() runs after the strings are set, and typing alone does
    // not work out a new verdict.
    starting_->setValidator([this](const QString&) { return startingError_; });
    current_->setValidator([this](const QString&) { return currentError_; });
    padding_->setValidator([this](const QString&) { return paddingError_; });
    for (AppTextField* f : {branch_, terminal_, prefix_, starting_, current_, padding_}) v->addWidget(f);
    const FormRowLabel boxLabel{TextStyle::bodySmall, TextTone::muted, false};
    resetPolicy_ = ChoiceField(new GlyphComboBox(fields), QStringLiteral("invoiceSeriesResetPolicyBox"),
                               QStringLiteral("Reset Policy"))
                       .choices(si::resetPolicyChoices(), start.resetPolicy)
                       .under(v, boxLabel, true)
                       .box();
    status_ = ChoiceField(new GlyphComboBox(fields), QStringLiteral("invoiceSeriesStatusBox"), QStringLiteral("Status"))
                  .choices(si::statusChoices(), start.status)
                  .under(v, boxLabel, true)
                  .box();
    auto* note = new QLabel(si::kSeriesDialogNote, fields);
    note->setObjectName(QStringLiteral("invoiceSeriesDialogNote"));
    note->setWordWrap(true);
    setTextStyle(note, TextStyle::bodySmall, 400, TextTone::muted);
    v->addWidget(note);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("invoiceSeriesDialogScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields widget was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(fields);
    // The form asks for its natural height up to 420 pixels: a hint of 300 gives 300, a hint of
    // 560 gives 420 and the rest scrolls.
    scroll->setMinimumHeight(std::min(fields->sizeHint().height(), 420));
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::outlined, QStringLiteral("invoiceSeriesCancelButton"),
                            QStringLiteral("Cancel"), nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("invoiceSeriesSaveButton"), QStringLiteral("Save"),
                          "content-save", this);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    outer->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (auto* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

// Keeps the flag, both buttons and the save label in step. save() turns it on before the service
// call and off again only on failure, so after a success the buttons stay disabled while the panel
// closes.
void InvoiceSeriesDialog::setSaving(bool saving) {
    saving_ = saving;
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    save_->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
}

// Returns false while another save runs, when a number cannot be read, when there is no service
// and when the service throws.
bool InvoiceSeriesDialog::save() {
    if (saving_) return false;
    const si::SeriesFields typed{branch_->text(),
                                 terminal_->text(),
                                 prefix_->text(),
                                 starting_->text(),
                                 current_->text(),
                                 padding_->text(),
                                 resetPolicy_->currentData().toString(),
                                 status_->currentData().toString()};
    const si::SeriesRead read = si::readSeries(typed, seriesId_);
    // All three errors are replaced on each attempt, empty ones included, before validate() runs;
    // otherwise a field corrected since the last attempt would keep its old message.
    startingError_ = read.startingError;
    currentError_ = read.currentError;
    paddingError_ = read.paddingError;
    for (AppTextField* f : {starting_, current_, padding_}) f->validate();
    if (!read.input || !service_) return false;
    setSaving(true);
    // The dialog may be destroyed before the service call returns, so members are touched
    // afterwards only if this pointer is still set.
    QPointer<InvoiceSeriesDialog> self(this);
    InvoiceSeries stored;
    try {
        stored = service_->saveSeries(*read.input);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "Invoice series not saved:" << e.what();
        if (!self) return false;
        setSaving(false);
        AppMessenger::showMessage(si::saveFailureText(e), true);
        return false;
    }
    // The series is stored even though the dialog is gone, so the result is true, but saved() is
    // not emitted.
    if (!self) return true;
    emit saved(stored);
    if (auto* panel = ModalPanel::enclosing(this)) panel->accept();
    return true;
}

// Without a host the panel gets no parent window. The panel is already open when it is returned,
// so connect to the dialog's saved() before calling this if no save may be missed.
ModalPanel* openInvoiceSeriesDialog(QWidget* host, InvoiceSeriesDialog* dialog) {
    auto* panel = new ModalPanel(host ? host->window() : nullptr, dialog, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("invoiceSeriesPanel"));
    panel->setMaxContentWidth(480);
    panel->setContentWidth(480);
    panel->open();
    return panel;
}

}  // namespace qpos
