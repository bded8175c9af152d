#pragma once

#include <QPointer>
#include <QWidget>

#include "viewmodels/laundry_setup_rules.h"

class QCheckBox;

namespace qpos {

class AppButton;
class AppTextField;
class LaundryViewModel;
class ModalPanel;

// The "Reset Laundry Setup" dialog: which of the active services and
// supplies to take out of use, behind the typed phrase.
class LaundryResetDialog : public QWidget {
    Q_OBJECT
public:
    explicit LaundryResetDialog(LaundryViewModel& model, QWidget* parent = nullptr);

    QCheckBox* servicesBox() const { return services_; }
    QCheckBox* suppliesBox() const { return supplies_; }
    AppTextField* confirmField() const { return confirm_; }
    AppButton* resetButton() const { return reset_; }
    AppButton* cancelButton() const { return cancel_; }

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    void reset();
    void cancel();

private:
    void update();

    LaundryViewModel& model_;
    laundry_setup::ResetForm form_;
    QCheckBox* services_;
    QCheckBox* supplies_;
    AppTextField* confirm_;
    AppButton* reset_;
    AppButton* cancel_;
    QPointer<ModalPanel> panel_;
};

}  // namespace qpos
