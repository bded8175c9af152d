#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "services/manager_approver.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qpos {

class AppTextField;
class PosViewModel;
class SettingsViewModel;

// A manager who may approve a discount, as the approver list offers them.
struct DiscountApprover {
    QString id;
    QString name;
};

// "Approve Discount": the approving manager and that manager's PIN, the way a
// void asks for them. The form checks nothing itself; a refusal is shown
// under the PIN field, which is emptied and takes the focus.
class DiscountApprovalDialog : public QWidget {
    Q_OBJECT
public:
    // `preferredId`: the approver chosen at first when listed (the signed-in
    // manager, who may approve their own discount).
    DiscountApprovalDialog(double discount, const QList<DiscountApprover>& approvers, const QString& preferredId,
                           QWidget* parent = nullptr);

    ApprovalEntry entry() const;
    void showRefusal(const QString& text);
    // While an attempt is being checked the approve button is disabled.
    void setChecking(bool checking);

    QComboBox* approverBox() const { return approver_; }
    AppTextField* pinField() const { return pin_; }
    QPushButton* approveButton() const { return approve_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void approveRequested();
    void cancelled();

private:
    QComboBox* approver_;
    AppTextField* pin_;
    QPushButton* approve_;
    QPushButton* cancel_;
    QString refusal_;
};

// Where the counter's discounts get their manager's approval: the checkout,
// pay later, the cart line's discount and the payment screen.
namespace discount_approval {

struct Dependencies {
    // The owners, administrators and managers who may approve.
    std::function<QList<DiscountApprover>()> approvers;
    // The signed-in user's id (chosen first when they may approve).
    std::function<QString()> requesterId;
    SettingsViewModel* settings = nullptr;
};

// Runs `approved` at once when the cart's discounts need no approval.
// Otherwise opens the approval over host's window: the PIN is checked on a
// worker first, then by the view model (throttled and audited by the
// manager approver); once approved the form closes and `approved` runs. A
// refused PIN keeps the form open with the refusal under the field; Cancel
// (or Escape) closes it, runs `cancelled` and leaves the cart as it was.
// Nothing runs once host is gone.
void ensureApproved(QWidget* host, PosViewModel& pos, const Dependencies& deps, std::function<void()> approved,
                    std::function<void()> cancelled = {});

}  // namespace discount_approval

}  // namespace qpos
