#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "services/sale_document_printer.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qpos {

class AppTextField;
class ModalPanel;

// The form shown before a document is reprinted: the reason ("Other" opens
// a field for a custom one) and, when the policy asks for it, the approving
// manager and their PIN. It refuses nothing; reprint control judges the
// answer.
class ReprintAuthorizationDialog : public QWidget {
    Q_OBJECT
public:
    explicit ReprintAuthorizationDialog(const ReprintPrompt& prompt, QWidget* parent = nullptr);

    ReprintAuthorizationInput input() const;
    bool asksForPin() const { return pin_ != nullptr; }

    QComboBox* reasonBox() const { return reason_; }
    AppTextField* customReasonField() const { return custom_; }
    QComboBox* approverBox() const { return approver_; }
    AppTextField* pinField() const { return pin_; }

signals:
    void continued(const qpos::ReprintAuthorizationInput& input);
    void cancelled();

private:
    void followReason();

    QComboBox* reason_;
    AppTextField* custom_;
    QComboBox* approver_ = nullptr;
    AppTextField* pin_ = nullptr;
};

// Opens the form as a centred dialog over host's window; `done` receives the
// answer, or nothing when cancelled (also by Escape or a tap outside). Null
// without a host.
ModalPanel* openReprintAuthorization(QWidget* host, const ReprintPrompt& prompt,
                                     std::function<void(std::optional<ReprintAuthorizationInput>)> done);

// The print path's authoriser: shows the dialog over the current window and
// returns; the answer arrives when the user continues or cancels (nothing
// without a window to show it over).
class DialogReprintAuthorizer : public ReprintAuthorizer {
public:
    explicit DialogReprintAuthorizer(std::function<QWidget*()> host) : host_(std::move(host)) {}
    void askForReprint(const ReprintPrompt& prompt, Answered answered) override;
    // Called with each dialog once it is open.
    std::function<void(ModalPanel*)> opened;

private:
    std::function<QWidget*()> host_;
};

}  // namespace qpos
