/*
 * Edits one payment method in a form that works on its own values, without storing anything
 * itself. The constructor turns the method into a MethodEdit and fills the widgets from it; edit()
 * reads the widgets back into the same structure. Both picking a type and saving start from
 * edit(), so the widgets are the single place where the current state lives. The settings_payment
 * rules decide what a type changes and how the final method looks, and saved() carries that method
 * out before the panel closes.
 */
#include "presentation/screens/settings/payment_method_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"

namespace qpos {

namespace sp = settings_payment;

namespace {

// Takes no keyboard or read-only option, so the fields keep the defaults of AppTextFieldOptions.
AppTextField* textField(const QString& label, const QString& name, const QString& value, QWidget* parent) {
    AppTextFieldOptions options;
    options.name = name;
    auto* f = new AppTextField(label, options, parent);
    f->setText(value);
    return f;
}

// Adds a label and a switch as one row to the column; the label takes the spare width, which keeps
// the switches aligned at the right. The caller gets the switch back to read its state later.
SwitchButton* switchRow(const QString& label, const QString& name, bool on, QVBoxLayout* column, QWidget* parent) {
    auto* row = new QHBoxLayout();
    auto* text = new QLabel(label, parent);
    setTextStyle(text, TextStyle::bodyMedium, 600);
    auto* s = new SwitchButton(parent);
    s->setObjectName(name);
    s->setAccessibleName(label);
    s->setChecked(on);
    text->setBuddy(s);
    row->addWidget(text, 1);
    row->addWidget(s);
    column->addLayout(row);
    return s;
}

}  // namespace

// The method is read once, here; later changes to the caller's object do not reach the form.
PaymentMethodDialog::PaymentMethodDialog(const PaymentMethodConfig& method, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paymentMethodDialog"));
    const sp::MethodEdit start = sp::editOf(method);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Edit Payment Method"), this);
    setTextStyle(title, TextStyle::titleMedium, 800);
    v->addWidget(title);
    name_ = textField(QStringLiteral("Name"), QStringLiteral("paymentMethodNameField"), start.name, this);
    code_ = textField(QStringLiteral("Code"), QStringLiteral("paymentMethodCodeField"), start.code, this);
    v->addWidget(name_);
    v->addWidget(code_);
    auto* typeLabel = new QLabel(QStringLiteral("Type"), this);
    setTextStyle(typeLabel, TextStyle::bodySmall, 600, TextTone::muted);
    type_ = new GlyphComboBox(this);
    type_->setObjectName(QStringLiteral("paymentMethodTypeBox"));
    type_->setAccessibleName(QStringLiteral("Type"));
    type_->setMinimumHeight(44);
    typeLabel->setBuddy(type_);
    QStringList types = sp::dialogTypes();
    // A credit method shows its own type until another is picked.
    if (!types.contains(start.type)) types.prepend(start.type);
    // The list has to be complete before the current text is set, because a combo box that is not
    // editable can select only a text it contains.
    type_->addItems(types);
    type_->setCurrentText(start.type);
    v->addWidget(typeLabel);
    v->addWidget(type_);
    enabled_ =
        switchRow(QStringLiteral("Enabled"), QStringLiteral("paymentMethodEnabledSwitch"), start.enabled, v, this);
    reference_ = switchRow(QStringLiteral("Requires Reference Number"), QStringLiteral("paymentMethodReferenceSwitch"),
                           start.requiresReference, v, this);
    referenceLabel_ = textField(QStringLiteral("Reference Label"), QStringLiteral("paymentMethodReferenceLabelField"),
                                start.referenceLabel, this);
    notes_ = textField(QStringLiteral("Notes"), QStringLiteral("paymentMethodNotesField"), start.notes, this);
    v->addWidget(referenceLabel_);
    v->addWidget(notes_);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new AppButton(AppButton::Role::outlined, QStringLiteral("paymentMethodCancelButton"),
                                 QStringLiteral("Cancel"), nullptr, this);
    auto* saveButton = new AppButton(AppButton::Role::filled, QStringLiteral("paymentMethodSaveButton"),
                                     QStringLiteral("Save"), "content-save", this);
    actions->addWidget(cancel);
    actions->addWidget(saveButton);
    v->addLayout(actions);

    // textActivated fires when the user picks an item, not when code sets one. Filling the form
    // above therefore never runs chooseType(), and a stored method opens with its own reference
    // settings.
    connect(type_, &QComboBox::textActivated, this, [this](const QString& type) { chooseType(type); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (auto* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(saveButton, &QPushButton::clicked, this, &PaymentMethodDialog::save);
}

// The values are matched by position, so their order must follow the fields of MethodEdit. The two
// switches are both bool: swapping them would still compile and would exchange "enabled" with
// "requires reference".
sp::MethodEdit PaymentMethodDialog::edit() const {
    return {name_->text(),           code_->text(),           type_->currentText(), enabled_->isChecked(),
            reference_->isChecked(), referenceLabel_->text(), notes_->text()};
}

// Applies the type rule to what is in the form now, unsaved typing included, and copies back only
// the two reference fields.
void PaymentMethodDialog::chooseType(const QString& type) {
    const sp::MethodEdit next = sp::withType(edit(), type);
    reference_->setChecked(next.requiresReference);
    // The text is set only when the rule changed it, so a label the rule leaves alone keeps its
    // cursor and undo history.
    if (next.referenceLabel != referenceLabel_->text()) referenceLabel_->setText(next.referenceLabel);
}

// Nothing is checked here and nothing can be refused: whatever editedMethod() makes of the fields
// is emitted. The signal comes before accept(), so receivers run while the dialog is still open.
void PaymentMethodDialog::save() {
    const PaymentMethodConfig result = sp::editedMethod(edit());
    emit saved(result);
    if (auto* panel = ModalPanel::enclosing(this)) panel->accept();
}

// The panel takes the host's window as parent, or none without a host, and is returned already
// open.
ModalPanel* openPaymentMethodDialog(QWidget* host, PaymentMethodDialog* dialog) {
    auto* panel = new ModalPanel(host ? host->window() : nullptr, dialog, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("paymentMethodPanel"));
    panel->setMaxContentWidth(460);
    panel->setContentWidth(460);
    panel->open();
    return panel;
}

}  // namespace qpos
