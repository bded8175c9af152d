/*
 * Asks for a reason, and where the settings demand it a manager and PIN, before a document is
 * reprinted. The form emits continued() with the collected input or cancelled();
 * openReprintAuthorization() puts it in a modal panel and turns the panel's result into an
 * optional answer, empty for a cancel. DialogReprintAuthorizer wraps that call so that its caller
 * is answered once, however the panel goes away. The entries are not verified here, only passed
 * on.
 */
#include "presentation/screens/reprint/reprint_authorization_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "viewmodels/reprint_rules.h"
#include "widgets/app_text_field.h"
#include "widgets/choice_field.h"
#include "widgets/modal_panel.h"
#include "widgets/theme_context.h"

namespace qpos {

// Reads the prompt while building and keeps no reference to it. The approver and PIN fields are
// created only when a manager PIN is required, so other methods must test them for null.
ReprintAuthorizationDialog::ReprintAuthorizationDialog(const ReprintPrompt& prompt, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reprintAuthorizationDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(themedLabel(QStringLiteral("Reprint Authorization"), TextStyle::titleLarge, 800, false, this));
    QString subject = ReprintControlService::documentLabel(prompt.documentType);
    if (!prompt.referenceNumber.isEmpty()) subject += QStringLiteral(" - ") + prompt.referenceNumber;
    v->addWidget(themedLabel(subject, TextStyle::bodyMedium, 500, true, this));
    v->addSpacing(6);

    reason_ =
        ChoiceField(new QComboBox(this), QStringLiteral("reprintReasonBox"), QStringLiteral("Reason")).under(v).box();
    const QStringList reasons = reprint_rules::reasonList(prompt.settings.customReasons);
    reason_->addItems(reasons);
    reason_->setCurrentText(reprint_rules::shownReason(reasons, QString::fromUtf8(reprint_rules::kDefaultReason)));

    AppTextFieldOptions customOptions;
    customOptions.name = QStringLiteral("reprintCustomReasonField");
    custom_ = new AppTextField(QStringLiteral("Custom Reason"), customOptions, this);
    v->addWidget(custom_);

    if (prompt.settings.requireManagerPin) {
        approver_ =
            ChoiceField(new QComboBox(this), QStringLiteral("reprintApproverBox"), QStringLiteral("Approving Manager"))
                .under(v)
                .box();
        // The id travels as item data and is what input() returns, so managers with equal names
        // stay distinct.
        for (const ReprintApproverChoice& a : prompt.approvers) approver_->addItem(a.name, a.id);
        AppTextFieldOptions pinOptions;
        pinOptions.name = QStringLiteral("reprintManagerPinField");
        pinOptions.obscureText = true;
        pinOptions.keyboard = KeyboardType::number;
        pin_ = new AppTextField(QStringLiteral("Manager PIN"), pinOptions, this);
        v->addWidget(pin_);
        connect(pin_, &AppTextField::submitted, this, [this] { emit continued(input()); });
    }

    v->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("reprintCancelButton"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* proceed = new QPushButton(QStringLiteral("Continue"), this);
    proceed->setObjectName(QStringLiteral("reprintContinueButton"));
    for (QPushButton* b : {cancel, proceed}) b->setMinimumHeight(44);
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    v->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &ReprintAuthorizationDialog::cancelled);
    connect(proceed, &QPushButton::clicked, this, [this] { emit continued(input()); });
    connect(custom_, &AppTextField::submitted, this, [this] { emit continued(input()); });
    // Connected only now because filling the reason box already changes its text, and
    // followReason() uses custom_, which is created after it. The direct call below then sets the
    // first state.
    connect(reason_, &QComboBox::currentTextChanged, this, &ReprintAuthorizationDialog::followReason);
    followReason();
}

// Shows the custom reason only for the "other" choice and lets the panel adapt to the new height.
// During construction there is no enclosing panel yet, hence the test.
void ReprintAuthorizationDialog::followReason() {
    custom_->setVisible(reason_->currentText() == QLatin1String(reprint_rules::kOtherReason));
    if (auto* panel = ModalPanel::enclosing(this)) panel->relayout();
}

// Hands over the custom text even when its field is hidden; reprint_rules::answer() receives it
// together with the chosen reason. Absent approver and PIN fields give empty strings.
ReprintAuthorizationInput ReprintAuthorizationDialog::input() const {
    return reprint_rules::answer(reason_->currentText(), custom_->text(),
                                 approver_ ? approver_->currentData().toString() : QString(),
                                 pin_ ? pin_->text() : QString());
}

// Returns null without calling done when there is no host, so the caller has to handle that case.
// Otherwise done runs when the panel finishes; a panel destroyed before that does not call it.
ModalPanel* openReprintAuthorization(QWidget* host, const ReprintPrompt& prompt,
                                     std::function<void(std::optional<ReprintAuthorizationInput>)> done) {
    if (!host) return nullptr;
    auto* form = new ReprintAuthorizationDialog(prompt);
    auto* panel = new ModalPanel(host, form, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("reprintAuthorizationPanel"));
    panel->setContentWidth(420);
    // Shared by two handlers: continued() writes it, finished() reads it, and it lives as long as
    // either connection.
    auto answer = std::make_shared<std::optional<ReprintAuthorizationInput>>();
    QPointer<ModalPanel> guard(panel);
    // The input is stored before accept(), because the finished() handler reads it as soon as the
    // panel reports its result.
    QObject::connect(form, &ReprintAuthorizationDialog::continued, panel, [guard, answer](const auto& input) {
        *answer = input;
        if (guard) guard->accept();
    });
    QObject::connect(form, &ReprintAuthorizationDialog::cancelled, panel, [guard] {
        if (guard) guard->reject();
    });
    QObject::connect(panel, &ModalPanel::finished, panel, [answer, done = std::move(done)](int result) {
        if (done) done(result == ModalPanel::Accepted ? *answer : std::nullopt);
    });
    panel->open();
    if (form->reasonBox()) form->reasonBox()->setFocus(Qt::PopupFocusReason);
    return panel;
}

void DialogReprintAuthorizer::askForReprint(const ReprintPrompt& prompt, Answered answered) {
    // The active window stands in only when no host callback is set; a callback that returns null
    // is not replaced. With no host the caller is answered directly, within this call.
    QWidget* host = host_ ? host_() : QApplication::activeWindow();
    if (!host) {
        if (answered) answered(std::nullopt);
        return;
    }
    // The answer goes on from the event loop, once the panel has closed (the
    // print dialog that follows never opens over it).
    auto once = std::make_shared<Answered>(std::move(answered));
    const auto answer = [once](std::optional<ReprintAuthorizationInput> input) {
        if (!*once) return;
        // Takes the callback out and leaves an empty one, so only the first answer counts. After
        // Continue the input is queued, and the later destroyed() signal finds nothing left to
        // call.
        Answered call = std::exchange(*once, Answered());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [call = std::move(call), input = std::move(input)] { call(input); },
            Qt::QueuedConnection);
    };
    ModalPanel* panel = openReprintAuthorization(host, prompt, answer);
    if (!panel) {
        answer(std::nullopt);
        return;
    }
    // A panel that goes without finishing (its window closed) counts as cancelled.
    QObject::connect(panel, &QObject::destroyed, [answer] { answer(std::nullopt); });
    // Runs last, when the handlers for finishing and destruction are in place, so even a panel
    // closed from within this callback still leads to an answer.
    if (opened) opened(panel);
}

}  // namespace qpos
