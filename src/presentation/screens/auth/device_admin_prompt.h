#pragma once

#include <QWidget>
#include <functional>

#include "services/privileged_pin_verifier.h"

class QLabel;

namespace qpos {

class AppButton;
class AppTextField;
class DeviceAdminCheck;
class ModalPanel;

// The one prompt of the device administrator check: one masked field for
// the built-in administrator's password or an owner or admin PIN, the
// service's refusal under it, "Cancel" and "Continue". The service verifies
// and throttles; the prompt only collects the secret and clears it after
// every attempt. It stays open until the check approves or the user cancels.
class DeviceAdminPrompt : public QWidget {
    Q_OBJECT
public:
    using Approved = std::function<void(const PrivilegedApprover&)>;

    DeviceAdminPrompt(DeviceAdminCheck& check, const QString& purpose, QWidget* parent = nullptr);

    // Opens the prompt as a centred panel over `host`'s window. `onApproved`
    // runs after the panel has closed, and only on an approval; a cancel
    // does nothing.
    static ModalPanel* ask(QWidget* host, DeviceAdminCheck& check, const QString& purpose, Approved onApproved);

    // Verifies the field's text (its derivations on a worker; meanwhile
    // "Continue" takes no second attempt). On an approval approved() is
    // emitted and the panel closes; on a refusal the message shows.
    void submit();
    bool isChecking() const { return checking_; }
    QString message() const;
    AppTextField* field() const { return secret_; }

signals:
    void approved(const PrivilegedApprover& approver);
    void cancelled();

private:
    DeviceAdminCheck& check_;
    AppTextField* secret_;
    QLabel* message_;
    AppButton* cancel_;
    AppButton* confirm_;
    bool checking_ = false;
};

}  // namespace qpos
