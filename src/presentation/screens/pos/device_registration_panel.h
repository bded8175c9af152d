#pragma once

#include <QVariantMap>
#include <QWidget>
#include <functional>

class QLabel;

namespace qpos {

class AppButton;
class AppTextField;
class ModalPanel;
class SettingsViewModel;

// The offer to register this device when numbering refused it during a
// payment: the refusal, what registering does, a masked field for an owner's
// or administrator's PIN, "Cancel" and the confirm button. `registerDevice`
// registers (the service checks and throttles the PIN) and answers the
// registration, or throws with the refusal, which is shown under the field;
// the panel stays open until a registration succeeds or the cashier cancels.
// The PIN is cleared after every attempt.
class DeviceRegistrationPanel : public QWidget {
    Q_OBJECT
public:
    using Register = std::function<QVariantMap(const QString& pin)>;
    using Registered = std::function<void(const QVariantMap& registration)>;

    DeviceRegistrationPanel(const QString& refusal, Register registerDevice, QWidget* parent = nullptr);

    // Opens the offer over `host`'s window. `onRegistered` runs after the
    // panel has closed, and only after a registration; a cancel does nothing.
    static ModalPanel* offer(QWidget* host, const QString& refusal, Register registerDevice,
                             Registered onRegistered);

    // Registers with the field's PIN; true when registered (the panel then closes).
    bool submit();
    QString message() const;
    AppTextField* pinField() const { return pin_; }

signals:
    void registered(const QVariantMap& registration);

private:
    Register register_;
    AppTextField* pin_;
    QLabel* message_;
};

}  // namespace qpos
