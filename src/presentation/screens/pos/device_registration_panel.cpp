/*
 * Asks for a PIN during a refused payment and tries to register the device with it. submit() runs
 * the caller's callback: an exception becomes a message under the field and leaves the panel open,
 * while a result is emitted and closes it. The static offer() hosts the widget in a modal panel
 * and keeps the result until the panel has finished. Only then is the caller told, from the event
 * loop.
 */
#include "presentation/screens/pos/device_registration_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_error.h"
#include "viewmodels/device_registration_offer.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"

namespace qpos {

namespace offer = device_registration_offer;

namespace {
constexpr int kPanelWidth = 440;
}

DeviceRegistrationPanel::DeviceRegistrationPanel(const QString& refusal, Register registerDevice, QWidget* parent)
    : QWidget(parent), register_(std::move(registerDevice)) {
    setObjectName(QStringLiteral("deviceRegistrationOffer"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* title = pos_ui::text(offer::kTitle, TextStyle::titleLarge, 800, false, this);
    title->setObjectName(QStringLiteral("deviceRegistrationTitle"));
    col->addWidget(title);
    auto* text = pos_ui::text(offer::offerText(refusal), TextStyle::bodyMedium, 400, true, this);
    text->setObjectName(QStringLiteral("deviceRegistrationText"));
    text->setWordWrap(true);
    col->addWidget(text);

    pin_ = new AppTextField(offer::kPinLabel,
                            {.prefixIcon = "key",
                             .keyboard = KeyboardType::number,
                             .obscureText = true,
                             .name = QStringLiteral("deviceRegistrationPinField")},
                            this);
    col->addWidget(pin_);
    // Submitting from the field takes the same path as the confirm button.
    connect(pin_, &AppTextField::submitted, this, [this] { submit(); });

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("deviceRegistrationMessage"));
    message_->setWordWrap(true);
    setTextStyle(message_, TextStyle::bodyMedium, 600, TextTone::error);
    // Takes no room until a refusal arrives; message() relies on this visibility to tell whether
    // there is one.
    message_->setVisible(false);
    col->addWidget(message_);

    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("deviceRegistrationCancel"),
                                 QStringLiteral("Cancel"), nullptr, this);
    auto* confirm = new AppButton(AppButton::Role::filled, QStringLiteral("deviceRegistrationConfirm"),
                                  offer::kConfirm, "shield-outline", this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Outside a modal panel there is nothing to close, so the click has no effect.
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(confirm, &QPushButton::clicked, this, [this] { submit(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    col->addLayout(row);
}

// isVisible() also needs the parents to be on screen, so the result is empty once the panel is
// hidden, even after a refusal.
QString DeviceRegistrationPanel::message() const { return message_->isVisible() ? message_->text() : QString(); }

bool DeviceRegistrationPanel::submit() {
    const QString pin = pin_->text();
    // Cleared before the attempt, so the PIN is gone from the field whichever way submit() ends.
    pin_->setText(QString());
    QVariantMap registration;
    try {
        registration = register_ ? register_(pin) : QVariantMap{};
    } catch (const std::exception& e) {
        message_->setText(offer::plainRefusal(errorText(e)));
        message_->setVisible(true);
        // The message has just changed its height, so the panel has to fit itself to the content
        // again.
        if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->relayout();
        // The field is empty again by now, so the next PIN can be typed at once.
        pin_->lineEdit()->setFocus(Qt::OtherFocusReason);
        return false;
    }
    message_->setVisible(false);
    // Must come before accept(): the handler in offer() stores the registration here, and the
    // finished handler reads it when the panel closes.
    emit registered(registration);
    if (ModalPanel* panel = ModalPanel::enclosing(this)) panel->accept();
    return true;
}

ModalPanel* DeviceRegistrationPanel::offer(QWidget* host, const QString& refusal, Register registerDevice,
                                           Registered onRegistered) {
    auto* content = new DeviceRegistrationPanel(refusal, std::move(registerDevice));
    // Shared by the two handlers below. An empty optional means that no registration took place,
    // which keeps a cancel apart from a registration with an empty map.
    auto done = std::make_shared<std::optional<QVariantMap>>();
    connect(content, &DeviceRegistrationPanel::registered, content,
            [done](const QVariantMap& registration) { *done = registration; });
    ModalPanel* panel = pos_ui::openPanel(host, content, QStringLiteral("deviceRegistrationPanel"), kPanelWidth, false);
    // The host may be destroyed while the panel is open; the guard then turns null and the
    // callback is dropped.
    QPointer<QWidget> guard(host);
    connect(panel, &ModalPanel::finished, panel, [done, onRegistered = std::move(onRegistered), guard](int) {
        // A cancel ends here, as *done was never filled.
        if (!*done || !onRegistered || !guard) return;
        const QVariantMap registration = **done;
        // After the panel is gone, so the completed sale may open its own.
        QTimer::singleShot(0, guard.data(), [onRegistered, registration] { onRegistered(registration); });
    });
    content->pin_->lineEdit()->setFocus(Qt::OtherFocusReason);
    return panel;
}

}  // namespace qpos
