/*
 * Collects an administrator's secret and reports the approver that the check returns. Enter in the
 * field and "Continue" both lead to submit(), which empties the field, passes the secret to the
 * check and then either shows the refusal or emits approved() and accepts the enclosing panel.
 * ask() puts the prompt in a panel and links two signals: approved() stores the approver, and the
 * panel's finished() reads it.
 */
#include "presentation/screens/auth/device_admin_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "services/device_admin_check.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {
constexpr int kPromptWidth = 400;
}

// `check` is kept as a reference, so it must outlive the prompt.
DeviceAdminPrompt::DeviceAdminPrompt(DeviceAdminCheck& check, const QString& purpose, QWidget* parent)
    : QWidget(parent), check_(check) {
    setObjectName(QStringLiteral("deviceAdminPrompt"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(12);

    auto* title = themedLabel(QStringLiteral("Administrator Approval"), TextStyle::titleLarge, 700, false, this);
    title->setObjectName(QStringLiteral("deviceAdminPromptTitle"));
    col->addWidget(title);
    auto* text = themedLabel(
        purpose.isEmpty() ? QStringLiteral("An administrator of this terminal must approve this.") : purpose,
        TextStyle::bodyMedium, 400, true, this);
    text->setObjectName(QStringLiteral("deviceAdminPromptText"));
    text->setWordWrap(true);
    col->addWidget(text);

    secret_ = new AppTextField(QStringLiteral("Administrator password or PIN"),
                               {.hint = QStringLiteral("quorveladmin password, or owner / admin PIN"),
                                .prefixIcon = "key",
                                .obscureText = true,
                                .name = QStringLiteral("deviceAdminSecretField")},
                               this);
    col->addWidget(secret_);
    connect(secret_, &AppTextField::submitted, this, [this] { submit(); });

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("deviceAdminPromptMessage"));
    message_->setWordWrap(true);
    message_->setVisible(false);
    setTextStyle(message_, TextStyle::bodyMedium, 600, TextTone::error);
    col->addWidget(message_);

    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("deviceAdminPromptCancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    confirm_ = new AppButton(AppButton::Role::filled, QStringLiteral("deviceAdminPromptConfirm"),
                             QStringLiteral("Continue"), "shield-outline", this);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        emit cancelled();
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(confirm_, &QPushButton::clicked, this, [this] { submit(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    col->addLayout(row);
}

// isVisible() also depends on the parents being shown, so this is empty while the prompt itself is
// hidden, even after a refusal.
QString DeviceAdminPrompt::message() const { return message_->isVisible() ? message_->text() : QString(); }

// Enter in the field gets here even while "Continue" is disabled, so checking_, not the button,
// stops a second attempt.
void DeviceAdminPrompt::submit() {
    if (checking_) return;
    const QString secret = secret_->text();
    // The text is copied first and the field emptied at once, so a refused attempt has to be typed
    // afresh.
    secret_->setText(QString());
    // Flag and button change before the call, so an answer that arrives before the call returns
    // still leaves both reset.
    checking_ = true;
    confirm_->setEnabled(false);
    check_.verifyWhileAlive(this, secret, [this](const Result<PrivilegedApprover>& result) {
        checking_ = false;
        confirm_->setEnabled(true);
        if (!result.isSuccess() || !result.data()) {
            message_->setText(result.message());
            message_->setVisible(true);
            if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->relayout();
            secret_->lineEdit()->setFocus(Qt::OtherFocusReason);
            return;
        }
        message_->setVisible(false);
        // Emitted before accept(), because ask() reads the stored approver when the panel
        // finishes.
        emit approved(*result.data());
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->accept();
    });
}

ModalPanel* DeviceAdminPrompt::ask(QWidget* host, DeviceAdminCheck& check, const QString& purpose,
                                   Approved onApproved) {
    auto* prompt = new DeviceAdminPrompt(check, purpose);
    // Shared by the two handlers below. It stays empty on a cancel, so the finished handler tells
    // the outcomes apart without the panel's result code.
    auto approver = std::make_shared<std::optional<PrivilegedApprover>>();
    connect(prompt, &DeviceAdminPrompt::approved, prompt,
            [approver](const PrivilegedApprover& who) { *approver = who; });
    ModalPanel* panel = ModalPanel::openCentred(host, prompt, QStringLiteral("deviceAdminPromptPanel"), kPromptWidth);
    // The host may go while the panel is open; the approved step is then dropped. The timer is
    // bound to the host too, which covers the time until it fires.
    QPointer<QWidget> guard(host);
    connect(panel, &ModalPanel::finished, panel, [approver, onApproved = std::move(onApproved), guard](int) {
        if (!*approver || !onApproved) return;
        const PrivilegedApprover who = **approver;
        if (!guard) return;
        // After the panel is gone, so the approved step may open a panel of its own.
        QTimer::singleShot(0, guard.data(), [onApproved, who] { onApproved(who); });
    });
    prompt->secret_->lineEdit()->setFocus(Qt::OtherFocusReason);
    return panel;
}

}  // namespace qpos
