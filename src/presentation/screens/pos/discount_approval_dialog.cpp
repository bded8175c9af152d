/*
 * Holds back a sale with an unapproved discount until a manager's PIN has been accepted. The form
 * only collects the approver and PIN and shows refusals; ensureApproved() opens it in a panel and
 * drives the check. An attempt first has the view model prepare the approval, then applies it in a
 * callback that may run later, so each step checks again that panel, form and view model still
 * exist. A refusal keeps the form open for another try. Closing without approval leads to the
 * cancelled callback.
 */
#include "presentation/screens/pos/discount_approval_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/log_categories.h"
#include "viewmodels/pos_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/keyboard_action_scope.h"

namespace qpos {

DiscountApprovalDialog::DiscountApprovalDialog(double discount, const QList<DiscountApprover>& approvers,
                                               const QString& preferredId, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("discountApprovalDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(pos_ui::text(QStringLiteral("Approve Discount"), TextStyle::titleLarge, 800, false, this));
    auto* why =
        pos_ui::text(QString::fromLatin1(PosViewModel::kDiscountNeedsApproval), TextStyle::bodyMedium, 500, true, this);
    why->setObjectName(QStringLiteral("discountApprovalReason"));
    v->addWidget(why);
    QLabel* name = nullptr;
    QLabel* amount = nullptr;
    v->addWidget(pos_ui::amountRow(QStringLiteral("Discounts"), name, amount, true, this));
    amount->setText(AppFormatters::currency(discount));
    amount->setObjectName(QStringLiteral("discountApprovalAmount"));
    v->addSpacing(4);

    v->addWidget(pos_ui::text(QStringLiteral("Approving Manager"), TextStyle::bodyMedium, 600, true, this));
    approver_ = new GlyphComboBox(this, 26, true);
    approver_->setObjectName(QStringLiteral("discountApproverBox"));
    approver_->setAccessibleName(QStringLiteral("Approving Manager"));
    approver_->setFocusPolicy(Qt::StrongFocus);
    approver_->setMinimumHeight(44);
    for (const DiscountApprover& a : approvers) approver_->addItem(a.name, a.id);
    // An unknown id gives -1, and the box then stays on its first entry.
    if (const int at = approver_->findData(preferredId); at >= 0) approver_->setCurrentIndex(at);
    v->addWidget(approver_);

    AppTextFieldOptions pinOptions;
    pinOptions.name = QStringLiteral("discountManagerPinField");
    pinOptions.obscureText = true;
    pinOptions.keyboard = KeyboardType::number;
    // Ignores the typed text and hands back the stored refusal. This lets a refusal from the view
    // model appear as the field's own error.
    pinOptions.validator = [this](const QString&) { return refusal_; };
    pin_ = new AppTextField(QStringLiteral("Manager PIN"), pinOptions, this);
    v->addWidget(pin_);
    connect(pin_, &AppTextField::textChanged, this, [this](const QString& text) {
        // Typing again takes the last refusal away.
        if (text.isEmpty() || refusal_.isEmpty()) return;
        refusal_.clear();
        pin_->clearError();
    });

    v->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("discountApprovalCancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    approve_ = new AppButton(AppButton::Role::filled, QStringLiteral("discountApprovalApprove"),
                             QStringLiteral("Approve"), "check", this);
    buttons->addWidget(cancel_);
    buttons->addWidget(approve_);
    v->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &DiscountApprovalDialog::cancelled);
    connect(approve_, &QPushButton::clicked, this, &DiscountApprovalDialog::approveRequested);
}

// The approver is identified by the id stored with the row, not by the name. With no row selected
// the id is empty.
ApprovalEntry DiscountApprovalDialog::entry() const {
    return {approver_->currentData().toString(), pin_->text().trimmed()};
}

// The order matters: the refusal is stored first, the PIN is cleared next, and validate() then
// fetches the stored text through the validator.
void DiscountApprovalDialog::showRefusal(const QString& text) {
    refusal_ = text;
    pin_->setText(QString());
    pin_->validate();
    if (QLineEdit* edit = pin_->lineEdit()) edit->setFocus(Qt::OtherFocusReason);
}

// The button's enabled state also serves as the busy flag that an attempt tests before it starts.
void DiscountApprovalDialog::setChecking(bool checking) { approve_->setEnabled(!checking); }

namespace discount_approval {

// Runs approved at once if no discount awaits approval. Otherwise it returns with the panel open
// and the answer comes through one of the callbacks; without a host neither is called.
void ensureApproved(QWidget* host, PosViewModel& pos, const Dependencies& deps, std::function<void()> approved,
                    std::function<void()> cancelled) {
    if (!pos.hasUnapprovedDiscount()) {
        if (approved) approved();
        return;
    }
    if (!host) return;
    const QList<DiscountApprover> approvers = deps.approvers ? deps.approvers() : QList<DiscountApprover>{};
    // The amount shown is both kinds of discount together: 50 on items and 20 on the order appear
    // as 70.
    auto* form = new DiscountApprovalDialog(pos.itemDiscountTotal() + pos.orderDiscount(), approvers,
                                            deps.requesterId ? deps.requesterId() : QString());
    // The handlers below are built before the panel exists, so they share this holder, which is
    // filled once openPanel() returns.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    // Tells an approval from any other way of closing. It is set before accept(), because the
    // finished handler reads it.
    auto answered = std::make_shared<bool>(false);
    QPointer<DiscountApprovalDialog> formGuard(form);
    QPointer<PosViewModel> vm(&pos);
    auto attempt = [guard, formGuard, vm, answered, approved] {
        // The button is disabled during a check, so a second request from the keyboard or the
        // button does nothing until the first is settled.
        if (!*guard || (*guard)->isClosed() || !formGuard || !vm || !formGuard->approveButton()->isEnabled()) return;
        const ApprovalEntry entry = formGuard->entry();
        formGuard->setChecking(true);
        // The check runs only while the form is still open.
        QPointer<QObject> pending(new QObject(formGuard));
        // Closing the panel disposes of the context object given to the check, which marks the
        // request as no longer wanted.
        QObject::connect(*guard, &ModalPanel::finished, pending.data(), [pending] {
            if (pending) pending->deleteLater();
        });
        vm->whenDiscountApprovalPrepared(pending, entry, [guard, formGuard, vm, pending, entry, answered, approved] {
            // The context object serves one attempt only; the next one creates its own.
            if (pending) pending->deleteLater();
            // Time may have passed since the request, so everything it needs is tested again
            // before the cart is touched.
            if (!*guard || (*guard)->isClosed() || !formGuard || !vm) return;
            // Released before the approval is tried, so that after a refusal the button works
            // again.
            formGuard->setChecking(false);
            try {
                vm->approveCartDiscounts(entry);
            } catch (const AppError& e) {
                // Only a State error shows its own message; other kinds get the general text of
                // ManagerApprover::kFailed.
                formGuard->showRefusal(
                    e.kind() == AppError::Kind::State ? e.message() : QString::fromLatin1(ManagerApprover::kFailed));
                return;
            } catch (const std::exception& e) {
                // The cause goes to the log, while the cashier reads a general sentence and can
                // try again.
                qCWarning(lcSales).noquote() << QStringLiteral("Discount approval failed: ") + errorText(e);
                formGuard->showRefusal(QStringLiteral("The approval could not be saved. Please try again."));
                return;
            }
            *answered = true;
            (*guard)->accept();
            // Comes after accept(), so the caller continues once the panel has been told to close.
            if (approved) approved();
        });
    };
    // Wraps the form and gets the same two actions as its buttons: the attempt, and closing the
    // panel as rejected.
    auto* scope = new KeyboardActionScope(form, deps.settings, attempt, [guard] {
        if (*guard) (*guard)->reject();
    });
    *guard = pos_ui::openPanel(host, scope, QStringLiteral("discountApprovalPanel"), 420, false);
    // The panel is the context of these connections, so they end with it.
    QObject::connect(form, &DiscountApprovalDialog::approveRequested, *guard, attempt);
    QObject::connect(form, &DiscountApprovalDialog::cancelled, *guard, [guard] {
        if (*guard) (*guard)->reject();
    });
    // Covers every way the panel can finish without an approval, not only the Cancel button.
    QObject::connect(*guard, &ModalPanel::finished, *guard, [answered, cancelled](int) {
        if (!*answered && cancelled) cancelled();
    });
    // The PIN first where the approver is chosen already (the usual case).
    QWidget* first = form->approverBox()->count() > 0 ? static_cast<QWidget*>(form->pinField()->lineEdit())
                                                      : static_cast<QWidget*>(form->approverBox());
    if (first) first->setFocus(Qt::PopupFocusReason);
}

}  // namespace discount_approval

}  // namespace qpos
