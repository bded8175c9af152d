/*
 * Builds the form for voiding or refunding a sale and runs it as a modal dialog. The form collects
 * what was entered and emits it; openSaleCorrection() passes it to the caller's attempt, which may
 * answer later, after the dialog has closed. For that reason the callbacks hold guarded pointers
 * and test them before use. A fresh object per confirmation stands for the pending work, and
 * deleting it tells the attempt that nobody waits any more.
 */
#include "presentation/screens/sales/sale_correction_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <memory>
#include <QVBoxLayout>

#include "utils/app_formatters.h"
#include "viewmodels/sales_history_rules.h"
#include "widgets/app_text_field.h"
#include "widgets/choice_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace rules = sales_history_rules;

// Strong focus covers Tab and click but not the wheel, so scrolling over a box does not move the
// focus into it.
QComboBox* salesChoiceBox(QWidget* parent) {
    auto* box = new GlyphComboBox(parent, 26, true);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

// Adds just the fields this kind and policy call for. The approver, PIN, amount and method
// pointers stay null otherwise, and input() and the callers rely on that to tell what was asked.
SaleCorrectionDialog::SaleCorrectionDialog(Kind kind, bool requiresManagerPin,
                                           const QList<CorrectionApprover>& approvers, double maxAmount,
                                           QWidget* parent)
    : QWidget(parent), kind_(kind) {
    const bool refund = kind == Kind::refund;
    setObjectName(refund ? QStringLiteral("refundDialog") : QStringLiteral("voidDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(themedLabel(refund ? QStringLiteral("Refund Transaction") : QStringLiteral("Void Transaction"),
                             TextStyle::titleLarge, 800, false, this));
    v->addSpacing(6);

    if (requiresManagerPin) {
        approver_ = ChoiceField(salesChoiceBox(this), QStringLiteral("correctionApproverBox"),
                                QStringLiteral("Approving Manager"))
                        .under(v)
                        .box();
        // The name is shown and the id travels as item data, which input() reads back; two
        // managers of the same name stay distinct.
        for (const CorrectionApprover& a : approvers) approver_->addItem(a.name, a.id);
        AppTextFieldOptions pinOptions;
        pinOptions.name = QStringLiteral("correctionManagerPinField");
        pinOptions.obscureText = true;
        pinOptions.keyboard = KeyboardType::number;
        pin_ = new AppTextField(QStringLiteral("Manager PIN"), pinOptions, this);
        v->addWidget(pin_);
    }
    if (refund) {
        AppTextFieldOptions amountOptions;
        amountOptions.name = QStringLiteral("refundAmountField");
        amountOptions.keyboard = KeyboardType::decimal;
        amount_ = new AppTextField(QStringLiteral("Refund Amount"), amountOptions, this);
        // Written with two decimals, a point and no grouping: 1234.5 becomes "1234.50". The
        // currency format is used only for the hint below.
        amount_->setText(QString::number(maxAmount, 'f', 2));
        v->addWidget(amount_);
        auto* hint = themedLabel(QStringLiteral("Maximum: ") + AppFormatters::currency(maxAmount), TextStyle::bodySmall,
                                 500, true, this);
        hint->setObjectName(QStringLiteral("refundMaximumLabel"));
        v->addWidget(hint);
        method_ = ChoiceField(salesChoiceBox(this), QStringLiteral("refundMethodBox"), QStringLiteral("Refund Method"))
                      .items(rules::refundMethods())
                      .under(v)
                      .box();
    }
    reason_ = ChoiceField(salesChoiceBox(this), QStringLiteral("correctionReasonBox"),
                          refund ? QStringLiteral("Refund Reason") : QStringLiteral("Void Reason"))
                  .items(refund ? rules::refundReasons() : rules::voidReasons())
                  .under(v)
                  .box();
    AppTextFieldOptions customOptions;
    customOptions.name = QStringLiteral("correctionCustomReasonField");
    custom_ = new AppTextField(QStringLiteral("Custom Reason"), customOptions, this);
    v->addWidget(custom_);

    v->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("correctionCancelButton"));
    cancel->setProperty("variant", QStringLiteral("text"));
    confirm_ = new QPushButton(refund ? QStringLiteral("Confirm Refund") : QStringLiteral("Confirm Void"), this);
    QPushButton* confirm = confirm_;
    confirm->setObjectName(QStringLiteral("correctionConfirmButton"));
    for (QPushButton* b : {cancel, confirm}) b->setMinimumHeight(44);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    v->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &SaleCorrectionDialog::cancelled);
    // The input is read at the moment of the click, so it holds the latest edits.
    connect(confirm, &QPushButton::clicked, this, [this] { emit confirmed(input()); });
    connect(reason_, &QComboBox::currentTextChanged, this, &SaleCorrectionDialog::followReason);
    // The signal reports later changes only, so this first call settles whether the custom field
    // is visible for the reason selected at the start.
    followReason();
}

// Only the confirm button is held back; cancelling stays possible during a check.
void SaleCorrectionDialog::setChecking(bool checking) { confirm_->setEnabled(!checking); }

// Compares with the literal text "Other", so the reason lists have to keep that wording. Showing
// or hiding the field changes the form's height, which the panel must lay out again; during
// construction no panel may enclose the form yet.
void SaleCorrectionDialog::followReason() {
    custom_->setVisible(reason_->currentText() == QLatin1String("Other"));
    if (auto* panel = ModalPanel::enclosing(this)) panel->relayout();
}

// A null field means it was not asked for and leaves the member at its default. With an empty
// approver list the box has no current data, which gives an empty id.
SaleCorrectionInput SaleCorrectionDialog::input() const {
    SaleCorrectionInput in;
    if (approver_) in.approverId = approver_->currentData().toString();
    if (pin_) in.managerPin = pin_->text().trimmed();
    in.reason = rules::chosenReason(reason_->currentText(), custom_->text());
    if (amount_) in.amount = rules::refundAmountOf(amount_->text());
    if (method_) in.refundMethod = method_->currentText();
    return in;
}

ModalPanel* openSaleCorrection(QWidget* host, SaleCorrectionDialog::Kind kind, bool requiresManagerPin,
                               const QList<CorrectionApprover>& approvers, double maxAmount,
                               SaleCorrectionAttempt attempt) {
    // Without a host nothing is built and no callback runs, so the attempt is dropped.
    if (!host) return nullptr;
    auto* form = new SaleCorrectionDialog(kind, requiresManagerPin, approvers, maxAmount);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("saleCorrectionScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    // A form 430 high is shown whole; one 700 high gets a minimum of 520 and scrolls for the rest.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), 520));
    auto* panel = new ModalPanel(host, scroll, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("saleCorrectionPanel"));
    panel->setContentWidth(420);
    panel->setMaxContentWidth(420);
    // An answer may arrive after the dialog is destroyed; these pointers turn null then, where
    // plain ones would dangle.
    QPointer<ModalPanel> guard(panel);
    QPointer<SaleCorrectionDialog> formGuard(form);
    QObject::connect(form, &SaleCorrectionDialog::confirmed, panel,
                     [guard, formGuard, attempt = std::move(attempt)](const SaleCorrectionInput& in) {
                         // Without an attempt, confirming simply closes the dialog as accepted.
                         if (!attempt) {
                             if (guard) guard->accept();
                             return;
                         }
                         if (!guard || !formGuard) return;
                         // Disabled before the attempt starts, so a second click cannot send the
                         // same correction again while the first is being checked.
                         formGuard->setChecking(true);
                         // The attempt's guard goes as soon as the dialog closes,
                         // so an attempt still being checked then runs nothing.
                         QPointer<QObject> pending(new QObject(formGuard));
                         // Shared by both callbacks below, so that the closing handler can tell a
                         // dialog closed during the check from one closed by the answer itself.
                         auto answered = std::make_shared<bool>(false);
                         // Closing in the middle of a check deletes the pending object at once,
                         // which cancels work bound to it. After a refused try this connection
                         // remains, but its flag is already true and it does nothing.
                         QObject::connect(guard, &ModalPanel::finished, guard, [pending, answered] {
                             if (!*answered) delete pending.data();
                         });
                         attempt(pending, in, [guard, formGuard, pending, answered](bool close) {
                             *answered = true;
                             // Deleted later, not now, because the answer may be running in a call
                             // delivered through this very object.
                             if (pending) pending->deleteLater();
                             if (formGuard) formGuard->setChecking(false);
                             if (!guard) return;
                             if (close) {
                                 guard->accept();
                             } else if (formGuard && formGuard->pinField()) {
                                 // Reached only for a form that asked for a PIN; the other entries
                                 // are kept, so just the PIN has to be typed again. Without a PIN
                                 // field the form stays as it was.
                                 formGuard->pinField()->setText(QString());
                                 formGuard->pinField()->lineEdit()->setFocus(Qt::OtherFocusReason);
                             }
                         });
                     });
    QObject::connect(form, &SaleCorrectionDialog::cancelled, panel, [guard] {
        if (guard) guard->reject();
    });
    // The focus is set after opening, since a widget takes it properly only once shown. The first
    // choice gets it: the approver if asked for, else the reason.
    panel->open();
    (form->approverBox() ? static_cast<QWidget*>(form->approverBox()) : form->reasonBox())
        ->setFocus(Qt::PopupFocusReason);
    return panel;
}

}  // namespace qpos
