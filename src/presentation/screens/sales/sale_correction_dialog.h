#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace qpos {

class AppTextField;
class ModalPanel;

// A manager who may approve a correction, as the approver list offers them.
struct CorrectionApprover {
    QString id;
    QString name;
};

// What the void or refund form hands on; the form itself checks nothing
// (the correction service refuses an empty PIN, reason or amount with its
// own message).
struct SaleCorrectionInput {
    QString approverId;  // empty when no PIN was asked for
    QString managerPin;  // trimmed; empty when no PIN was asked for
    QString reason;      // the custom reason (trimmed) for "Other"
    double amount = 0;   // refunds only: 0 when the text does not read as a number
    QString refundMethod;
};

// The "Void Transaction" or "Refund Transaction" form: the approving manager
// and their PIN (only when asked for), the refund amount (filled with the
// sale's grand total, "Maximum: " below it) and method, the reason, and a
// custom reason while "Other" is chosen.
class SaleCorrectionDialog : public QWidget {
    Q_OBJECT
public:
    enum class Kind { voidSale, refund };
    SaleCorrectionDialog(Kind kind, bool requiresManagerPin, const QList<CorrectionApprover>& approvers,
                         double maxAmount, QWidget* parent = nullptr);

    SaleCorrectionInput input() const;
    // While an attempt is being checked the confirm button is disabled.
    void setChecking(bool checking);

    QComboBox* reasonBox() const { return reason_; }
    QComboBox* approverBox() const { return approver_; }
    QComboBox* methodBox() const { return method_; }
    AppTextField* pinField() const { return pin_; }
    AppTextField* amountField() const { return amount_; }
    AppTextField* customReasonField() const { return custom_; }

signals:
    void confirmed(const qpos::SaleCorrectionInput& input);
    void cancelled();

private:
    void followReason();

    Kind kind_;
    QComboBox* approver_ = nullptr;
    AppTextField* pin_ = nullptr;
    AppTextField* amount_ = nullptr;
    QComboBox* method_ = nullptr;
    QComboBox* reason_;
    AppTextField* custom_;
    QPushButton* confirm_ = nullptr;
};

// The choice boxes of the sales screens: the theme's drop-down mark, and the
// mouse wheel changes them only while they hold the focus.
QComboBox* salesChoiceBox(QWidget* parent);

// One confirmation of the form: `answered(true)` closes it, `answered(false)`
// keeps it open for another try. `form` is the form the input came from
// (the guard of work the attempt runs later); answered is safe to call once
// the form is gone.
using SaleCorrectionAttempt =
    std::function<void(QObject* form, const SaleCorrectionInput& input, std::function<void(bool close)> answered)>;

// Opens the form as a centred dialog, 420 wide, over host's window. Each
// confirmation hands the input to `attempt`, the confirm button disabled
// until it answers; the dialog closes when it answers true and stays open
// for another try when it answers false (a refused PIN: the PIN field is
// emptied and takes the focus). Escape or a tap outside cancels without an
// attempt.
ModalPanel* openSaleCorrection(QWidget* host, SaleCorrectionDialog::Kind kind, bool requiresManagerPin,
                               const QList<CorrectionApprover>& approvers, double maxAmount,
                               SaleCorrectionAttempt attempt);

}  // namespace qpos
