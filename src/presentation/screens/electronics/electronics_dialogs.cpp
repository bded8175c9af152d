/*
 * Builds the modal forms for serial items, warranty claims, repair jobs, trade-ins and print
 * templates on one shared dialog frame. Each open function turns its record into a form of texts,
 * creates fields from it and installs a save action. On save that action copies the form,
 * overwrites it with the field contents and passes it with the original record to ef::apply.
 * saveOutcome() then shows a refusal or calls the caller's save function, and the frame closes the
 * panel only when the action returns true.
 */
#include "presentation/screens/electronics/electronics_dialogs.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>

#include "viewmodels/electronics_forms.h"
#include "viewmodels/electronics_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"

namespace qpos {

namespace ef = electronics_forms;

// Lays out the title, a scrolling area for the fields and the button row. Only the scroll area has
// a stretch, so when the height is limited the fields scroll while the title and the buttons stay
// visible. Callers fill the dialog through fields() after construction.
ElectronicsFormDialog::ElectronicsFormDialog(const QString& objectName, const QString& title, const QString& saveLabel,
                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 16);
    v->setSpacing(12);
    title_ = new QLabel(title, this);
    title_->setObjectName(objectName + QStringLiteral("Title"));
    setTextStyle(title_, TextStyle::titleLarge, 800);
    v->addWidget(title_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(objectName + QStringLiteral("Scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(objectName + QStringLiteral("Fields"));
    fields_ = new QVBoxLayout(content);
    fields_->setContentsMargins(0, 0, 6, 0);
    fields_->setSpacing(10);
    scroll->setWidget(content);
    v->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::text, objectName + QStringLiteral("Cancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, objectName + QStringLiteral("Save"),
                          saveLabel.isEmpty() ? QStringLiteral("Save") : saveLabel, "content-save", this);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    v->addLayout(actions);
    // The panel is looked up at the click because the dialog is created first and put into its
    // panel later, by openElectronicsDialog().
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (auto* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

QString ElectronicsFormDialog::title() const { return title_->text(); }

// Closes the panel only after the save action has returned true. A missing action or a false
// result leaves the dialog open, which is also how a dialog that saves asynchronously keeps
// control of its own closing.
bool ElectronicsFormDialog::save() {
    if (!saveAction_ || !saveAction_()) return false;
    if (auto* panel = ModalPanel::enclosing(this)) panel->accept();
    return true;
}

// More than one line overrides the requested keyboard with the multiline one. The fixed height
// grows by 20 per line from a base of 26, so 3 lines give 86 and 4 lines give 106.
AppTextField* electronicsTextField(QWidget* parent, const QString& label, KeyboardType keyboard, int lines) {
    AppTextFieldOptions options;
    options.keyboard = lines > 1 ? KeyboardType::multiline : keyboard;
    options.maxLines = lines;
    auto* field = new AppTextField(label, options, parent);
    if (lines > 1 && field->textEdit()) field->textEdit()->setFixedHeight(26 + 20 * lines);
    return field;
}

// Each entry shows a label but carries the raw value as its data, so the wording can change
// without touching what is stored. Caption and box sit in a holder of their own, which keeps them
// closer together than the fields around them.
QComboBox* electronicsDropdown(QWidget* parent, QVBoxLayout* into, const QString& objectName, const QString& label,
                               const QStringList& values, const QString& current) {
    auto* caption = new QLabel(label, parent);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    setTextStyle(caption, TextStyle::bodySmall, 600, TextTone::muted);
    auto* box = new GlyphComboBox(parent, 24, true);
    box->setObjectName(objectName);
    for (const QString& v : values) box->addItem(ef::choiceLabel(v), v);
    box->setCurrentIndex(ef::choiceIndex(values, current));
    caption->setBuddy(box);
    auto* holder = new QWidget(parent);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(caption);
    v->addWidget(box);
    into->addWidget(holder);
    return box;
}

// Returns the raw value of the selected entry, not its label. With no selection it returns `kept`,
// so a stored value survives a save in which the user picked nothing.
QString dropdownValue(const QComboBox* box, const QString& kept) {
    return box->currentIndex() < 0 ? kept : box->currentData().toString();
}

namespace {

// The pair row: side by side from 560, stacked below.
class PairRow : public QWidget {
public:
    // Takes over both fields as children and gives them equal stretch, so side by side they share
    // the width evenly.
    PairRow(QWidget* parent, QWidget* first, QWidget* second) : QWidget(parent) {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(10);
        first->setParent(this);
        second->setParent(this);
        layout_->addWidget(first, 1);
        layout_->addWidget(second, 1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // At 560 the fields stand side by side, at 559 the second moves below the first. The
        // direction is set only when it differs, which avoids a new layout pass on each resize.
        const auto direction = event->size().width() >= 560 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (layout_->direction() != direction) layout_->setDirection(direction);
    }

private:
    QBoxLayout* layout_;
};

}  // namespace

QWidget* electronicsPairRow(QWidget* parent, QWidget* first, QWidget* second) {
    return new PairRow(parent, first, second);
}

void showElectronicsFormError(const QString& message) { AppMessenger::showMessage(message, true); }

// Wraps the dialog in a panel over the host's window and opens it; the panel is returned already
// open. Without a host the width rules are worked out for a window 1024 wide and the height is not
// limited.
ModalPanel* openElectronicsDialog(QWidget* host, ElectronicsFormDialog* dialog, int maxWidth) {
    QWidget* window = host ? host->window() : nullptr;
    const int windowWidth = window ? window->width() : 1024;
    const electronics_rules::DialogWidth width = electronics_rules::dialogWidth(windowWidth, maxWidth);
    auto* panel = new ModalPanel(window, dialog, ModalPanel::Placement::centredDialog);
    panel->setObjectName(dialog->objectName() + QStringLiteral("Panel"));
    panel->setMaxContentWidth(width.maximum);
    // The content takes the minimum width when the rules give one above zero, otherwise the
    // maximum.
    panel->setContentWidth(width.minimum > 0 ? width.minimum : width.maximum);
    // A click beside the dialog must not throw away typed input, so the barrier does not close it.
    panel->setBarrierDismisses(false);
    // Leaves 48 of the window height free but does not set the limit below 320: a window 768 high
    // allows 720, one 300 high still allows 320.
    if (window) dialog->setMaximumHeight(std::max(320, window->height() - 48));
    panel->open();
    return panel;
}

namespace {

// Answers whether the dialog may close: a refused form or a failed save shows
// its message and keeps the dialog open with its input.
template <typename Record>
bool saveOutcome(const ef::Outcome<Record>& outcome, const SaveRecord<Record>& save) {
    // The record is read only after this test, since a refused form has an error message in its
    // place.
    if (!outcome.ok()) {
        showElectronicsFormError(outcome.error);
        return false;
    }
    // The save function answers with the reason for a refusal, and an empty text means the record
    // was saved. Without a save function the valid form simply counts as saved.
    const QString refusal = save ? save(*outcome.record) : QString();
    if (!refusal.isEmpty()) {
        showElectronicsFormError(refusal);
        return false;
    }
    return true;
}

// Adds the field to the form's column straight away, so the order of the calls is the order on
// screen.
AppTextField* addText(ElectronicsFormDialog* d, const QString& label, const QString& text,
                      KeyboardType keyboard = KeyboardType::text, int lines = 1) {
    auto* f = electronicsTextField(d, label, keyboard, lines);
    f->setText(text);
    d->fields()->addWidget(f);
    return f;
}

// Creates a field without placing it, for use in addPair(). Its default keyboard is decimal,
// unlike addText(), so pairs with other content must name their keyboard.
AppTextField* looseText(ElectronicsFormDialog* d, const QString& label, const QString& text,
                        KeyboardType keyboard = KeyboardType::decimal) {
    auto* f = electronicsTextField(d, label, keyboard);
    f->setText(text);
    return f;
}

void addPair(ElectronicsFormDialog* d, AppTextField* a, AppTextField* b) {
    d->fields()->addWidget(electronicsPairRow(d, a, b));
}

}  // namespace

// Without an item the form starts from an empty record and the title is the one for a new entry.
// The same `base` goes back to ef::apply on save, so the result is built from the original record
// and the edited form together.
ModalPanel* openSerialDialog(QWidget* host, const std::optional<ElectronicsSerialItem>& item,
                             SaveRecord<ElectronicsSerialItem> save) {
    const ElectronicsSerialItem base = item.value_or(ElectronicsSerialItem{});
    const ef::SerialForm form = ef::SerialForm::of(base);
    auto* d = new ElectronicsFormDialog(QStringLiteral("serialDialog"), ef::SerialForm::title(!item));
    auto* name = addText(d, QStringLiteral("Product name"), form.productName);
    auto* serial = addText(d, QStringLiteral("Serial number"), form.serialNumber);
    auto* imei = addText(d, QStringLiteral("IMEI number"), form.imeiNumber);
    auto* model = addText(d, QStringLiteral("Model"), form.modelNumber);
    auto* supplier = addText(d, QStringLiteral("Supplier / source"), form.supplierName);
    auto* cost = looseText(d, QStringLiteral("Cost"), form.cost, KeyboardType::number);
    auto* price = looseText(d, QStringLiteral("Selling price"), form.sellingPrice, KeyboardType::number);
    addPair(d, cost, price);
    // The dates are plain text fields and go to the form as typed, with the expected pattern given
    // only in the label.
    auto* start = looseText(d, QStringLiteral("Warranty start YYYY-MM-DD"), form.warrantyStartDate, KeyboardType::text);
    auto* end = looseText(d, QStringLiteral("Warranty end YYYY-MM-DD"), form.warrantyEndDate, KeyboardType::text);
    addPair(d, start, end);
    auto* type = addText(d, QStringLiteral("Warranty type / terms"), form.warrantyType);
    auto* status = electronicsDropdown(d, d->fields(), QStringLiteral("statusDropdown"), QStringLiteral("Status"),
                                       ef::serialStatuses(), form.status);
    // The action copies the form, the record and the save function, because it runs long after
    // this function has returned. The field pointers stay valid since the dialog holds both the
    // fields and the action.
    d->setSaveAction([=] {
        // Starting from the original form keeps the values of form members that have no field
        // here.
        ef::SerialForm f = form;
        f.productName = name->text();
        f.serialNumber = serial->text();
        f.imeiNumber = imei->text();
        f.modelNumber = model->text();
        f.supplierName = supplier->text();
        f.cost = cost->text();
        f.sellingPrice = price->text();
        f.warrantyStartDate = start->text();
        f.warrantyEndDate = end->text();
        f.warrantyType = type->text();
        f.status = dropdownValue(status, form.status);
        return saveOutcome(ef::apply(f, base), save);
    });
    return openElectronicsDialog(host, d, electronics_rules::kRecordDialogWidth);
}

// Follows the same path as the serial dialog: record to form, form to fields, and back through
// ef::apply when saving.
ModalPanel* openWarrantyDialog(QWidget* host, const std::optional<ElectronicsWarrantyClaim>& claim,
                               SaveRecord<ElectronicsWarrantyClaim> save) {
    const ElectronicsWarrantyClaim base = claim.value_or(ElectronicsWarrantyClaim{});
    const ef::ClaimForm form = ef::ClaimForm::of(base);
    auto* d = new ElectronicsFormDialog(QStringLiteral("warrantyDialog"), ef::ClaimForm::title(!claim));
    auto* customer = addText(d, QStringLiteral("Customer name"), form.customerName);
    auto* contact = addText(d, QStringLiteral("Contact number"), form.customerContact, KeyboardType::phone);
    auto* product = addText(d, QStringLiteral("Product name"), form.productName);
    auto* serial = addText(d, QStringLiteral("Serial / IMEI"), form.serialNumber);
    auto* issue = addText(d, QStringLiteral("Reported issue"), form.reportedIssue, KeyboardType::multiline, 3);
    // Two drop-downs carry the caption "Status". This one fills warrantyStatus and the later one
    // fills status; their object names tell them apart.
    auto* warranty = electronicsDropdown(d, d->fields(), QStringLiteral("warrantyStatusDropdown"),
                                         QStringLiteral("Status"), ef::warrantyStatuses(), form.warrantyStatus);
    auto* resolution =
        addText(d, QStringLiteral("Resolution / action taken"), form.resolutionAction, KeyboardType::multiline, 2);
    auto* status = electronicsDropdown(d, d->fields(), QStringLiteral("statusDropdown"), QStringLiteral("Status"),
                                       ef::claimStatuses(), form.status);
    d->setSaveAction([=] {
        ef::ClaimForm f = form;
        f.customerName = customer->text();
        f.customerContact = contact->text();
        f.productName = product->text();
        f.serialNumber = serial->text();
        f.reportedIssue = issue->text();
        f.warrantyStatus = dropdownValue(warranty, form.warrantyStatus);
        f.resolutionAction = resolution->text();
        f.status = dropdownValue(status, form.status);
        return saveOutcome(ef::apply(f, base), save);
    });
    return openElectronicsDialog(host, d, electronics_rules::kRecordDialogWidth);
}

// The four amounts are edited as text in two pairs, diagnostic with labor and parts with paid.
// They reach ef::apply as typed, and an error it reports keeps the dialog open with the entries
// unchanged.
ModalPanel* openRepairDialog(QWidget* host, const std::optional<ElectronicsRepairJob>& job,
                             SaveRecord<ElectronicsRepairJob> save) {
    const ElectronicsRepairJob base = job.value_or(ElectronicsRepairJob{});
    const ef::RepairForm form = ef::RepairForm::of(base);
    auto* d = new ElectronicsFormDialog(QStringLiteral("repairDialog"), ef::RepairForm::title(!job));
    auto* customer = addText(d, QStringLiteral("Customer name"), form.customerName);
    auto* contact = addText(d, QStringLiteral("Contact number"), form.customerContact, KeyboardType::phone);
    auto* device = addText(d, QStringLiteral("Device name"), form.deviceName);
    auto* serial = addText(d, QStringLiteral("Serial / IMEI"), form.serialNumber);
    auto* technician = addText(d, QStringLiteral("Technician / handler"), form.technicianName);
    auto* issue = addText(d, QStringLiteral("Reported issue"), form.reportedIssue, KeyboardType::multiline, 3);
    auto* diagnostic = looseText(d, QStringLiteral("Diagnostic"), form.diagnosticFee, KeyboardType::number);
    auto* labor = looseText(d, QStringLiteral("Labor"), form.laborFee, KeyboardType::number);
    addPair(d, diagnostic, labor);
    auto* parts = looseText(d, QStringLiteral("Parts"), form.partsTotal, KeyboardType::number);
    auto* paid = looseText(d, QStringLiteral("Paid"), form.paidAmount, KeyboardType::number);
    addPair(d, parts, paid);
    auto* status = electronicsDropdown(d, d->fields(), QStringLiteral("statusDropdown"), QStringLiteral("Status"),
                                       ef::repairStatuses(), form.status);
    d->setSaveAction([=] {
        ef::RepairForm f = form;
        f.customerName = customer->text();
        f.customerContact = contact->text();
        f.deviceName = device->text();
        f.serialNumber = serial->text();
        f.technicianName = technician->text();
        f.reportedIssue = issue->text();
        f.diagnosticFee = diagnostic->text();
        f.laborFee = labor->text();
        f.partsTotal = parts->text();
        f.paidAmount = paid->text();
        f.status = dropdownValue(status, form.status);
        return saveOutcome(ef::apply(f, base), save);
    });
    return openElectronicsDialog(host, d, electronics_rules::kRecordDialogWidth);
}

// Some captions differ from the form members behind them: "Item name" fills productName and
// "Appraisal / buy value" fills appraisalValue. Keep the reads in the save action matched to the
// members and not to the captions.
ModalPanel* openTradeInDialog(QWidget* host, const std::optional<ElectronicsTradeIn>& tradeIn,
                              SaveRecord<ElectronicsTradeIn> save) {
    const ElectronicsTradeIn base = tradeIn.value_or(ElectronicsTradeIn{});
    const ef::TradeInForm form = ef::TradeInForm::of(base);
    auto* d = new ElectronicsFormDialog(QStringLiteral("tradeInDialog"), ef::TradeInForm::title(!tradeIn));
    auto* customer = addText(d, QStringLiteral("Customer name"), form.customerName);
    auto* contact = addText(d, QStringLiteral("Customer contact"), form.customerContact, KeyboardType::phone);
    auto* item = addText(d, QStringLiteral("Item name"), form.productName);
    auto* brand = addText(d, QStringLiteral("Brand / model"), form.brandModel);
    auto* serial = addText(d, QStringLiteral("Serial number"), form.serialNumber);
    auto* imei = addText(d, QStringLiteral("IMEI"), form.imeiNumber);
    auto* grade = electronicsDropdown(d, d->fields(), QStringLiteral("conditionGradeDropdown"),
                                      QStringLiteral("Condition grade"), ef::conditionGrades(), form.conditionGrade);
    auto* notes = addText(d, QStringLiteral("Condition notes"), form.conditionNotes, KeyboardType::multiline, 3);
    auto* accessories = addText(d, QStringLiteral("Accessories included"), form.accessoriesIncluded);
    // Both prices use addText() and so take a full line each, with the keyboard named because the
    // default there is text.
    auto* appraisal = addText(d, QStringLiteral("Appraisal / buy value"), form.appraisalValue, KeyboardType::decimal);
    auto* resale = addText(d, QStringLiteral("Target resale price"), form.resalePrice, KeyboardType::decimal);
    auto* status = electronicsDropdown(d, d->fields(), QStringLiteral("statusDropdown"), QStringLiteral("Status"),
                                       ef::tradeInStatuses(), form.status);
    d->setSaveAction([=] {
        ef::TradeInForm f = form;
        f.customerName = customer->text();
        f.customerContact = contact->text();
        f.productName = item->text();
        f.brandModel = brand->text();
        f.serialNumber = serial->text();
        f.imeiNumber = imei->text();
        f.conditionGrade = dropdownValue(grade, form.conditionGrade);
        f.conditionNotes = notes->text();
        f.accessoriesIncluded = accessories->text();
        f.appraisalValue = appraisal->text();
        f.resalePrice = resale->text();
        f.status = dropdownValue(status, form.status);
        return saveOutcome(ef::apply(f, base), save);
    });
    return openElectronicsDialog(host, d, electronics_rules::kRecordDialogWidth);
}

namespace {
// Adds a caption and a switch on one line, with the stretch on the caption so that the switch sits
// at the right end. The returned switch is read when the form is saved; toggling it changes
// nothing before that.
SwitchButton* addSwitch(ElectronicsFormDialog* d, const QString& objectName, const QString& label, bool on) {
    auto* row = new QWidget(d);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto* caption = new QLabel(label, row);
    setTextStyle(caption, TextStyle::bodyLarge, 600);
    auto* toggle = new SwitchButton(row);
    toggle->setObjectName(objectName);
    toggle->setCheckable(true);
    toggle->setChecked(on);
    toggle->setAccessibleName(label);
    caption->setBuddy(toggle);
    h->addWidget(caption, 1);
    h->addWidget(toggle);
    d->fields()->addWidget(row);
    return toggle;
}
}  // namespace

// Takes a template and not an optional one, so this dialog only edits and has a single title.
ModalPanel* openPrintTemplateDialog(QWidget* host, const ElectronicsPrintTemplate& printTemplate,
                                    SaveRecord<ElectronicsPrintTemplate> save) {
    const ef::TemplateForm form = ef::TemplateForm::of(printTemplate);
    auto* d = new ElectronicsFormDialog(QStringLiteral("printTemplateDialog"), ef::TemplateForm::kTitle);
    auto* key = addText(d, QStringLiteral("Template type"), form.templateKey);
    // The key is shown for information only. The save action does not read this field, so
    // templateKey keeps the value it had in the form.
    key->setReadOnly(true);
    key->setEnabled(false);
    auto* name = addText(d, QStringLiteral("Display name"), form.name);
    auto* paper = electronicsDropdown(d, d->fields(), QStringLiteral("paperSizeDropdown"), QStringLiteral("Paper size"),
                                      ef::paperSizes(), form.paperSize);
    // Replaces only the visible label of the first entry; its data stays the value from
    // ef::paperSizes(), and that is what dropdownValue() returns. The line relies on the A4 size
    // being first in that list.
    paper->setItemText(0, QStringLiteral("A4"));
    auto* terms = addText(d, QStringLiteral("Terms text"), form.termsText, KeyboardType::multiline, 4);
    auto* exclusions = addText(d, QStringLiteral("Exclusions text"), form.exclusionsText, KeyboardType::multiline, 3);
    auto* signature = addText(d, QStringLiteral("Staff signature label"), form.signatureName);
    auto* qr = addSwitch(d, QStringLiteral("showQrSwitch"), QStringLiteral("Show QR reference"), form.showQr);
    auto* active =
        addSwitch(d, QStringLiteral("activeTemplateSwitch"), QStringLiteral("Active template"), form.isActive);
    // Capturing by copy also copies the template behind the reference parameter, so the caller's
    // object need not outlive this call.
    d->setSaveAction([=] {
        ef::TemplateForm f = form;
        f.name = name->text();
        f.paperSize = dropdownValue(paper, form.paperSize);
        f.termsText = terms->text();
        f.exclusionsText = exclusions->text();
        f.signatureName = signature->text();
        f.showQr = qr->isChecked();
        f.isActive = active->isChecked();
        return saveOutcome(ef::apply(f, printTemplate), save);
    });
    return openElectronicsDialog(host, d, electronics_rules::kRecordDialogWidth);
}

}  // namespace qpos
