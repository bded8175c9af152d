#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "models/laundry_models.h"
#include "viewmodels/laundry_sms_flow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace qpos {

class AppButton;
class AppTextField;
class LaundryViewModel;
class ModalPanel;
class SwitchButton;

// "Send Laundry SMS" for one order: the phone, the template, the preview and
// the send button. The settings are those of the moment it opened.
class LaundrySmsDialog : public QWidget {
    Q_OBJECT
public:
    LaundrySmsDialog(LaundryViewModel& laundry, LaundrySmsService& sender, const LaundryOrder& order,
                     const QString& messageType, QWidget* parent = nullptr);

    AppTextField* phoneField() const { return phone_; }
    QComboBox* templateBox() const { return template_; }
    AppTextField* customField() const { return custom_; }
    QPlainTextEdit* preview() const { return preview_; }
    AppButton* sendButton() const { return send_; }
    QString messageType() const { return type_; }
    QString message() const;

    void chooseTemplate(const QString& type);
    // The send action; gives the message shown.
    QString send();

private:
    void refresh();

    LaundryViewModel& laundry_;
    LaundrySmsService& sender_;
    LaundryOrder order_;
    LaundrySmsSettings settings_;
    QString type_;
    bool sending_ = false;
    AppTextField* phone_;
    QComboBox* template_;
    AppTextField* custom_;
    QPlainTextEdit* preview_;
    AppButton* send_;
};

// "Laundry SMS Settings": alerts, SIM, the four alert types, shop name,
// footer and a test send.
class LaundrySmsSettingsSheet : public QWidget {
    Q_OBJECT
public:
    LaundrySmsSettingsSheet(LaundryViewModel& laundry, LaundrySmsService& sender, QWidget* parent = nullptr);

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    const LaundrySmsSettingsForm& form() const { return form_; }
    SwitchButton* enableSwitch() const { return enable_; }
    QLabel* permissionLabel() const { return permission_; }
    QLabel* simLabel() const { return sim_; }
    QComboBox* simBox() const { return simBox_; }
    QCheckBox* createdBox() const { return created_; }
    QCheckBox* readyBox() const { return ready_; }
    QCheckBox* paymentBox() const { return payment_; }
    QCheckBox* completedBox() const { return completed_; }
    AppTextField* shopField() const { return shop_; }
    AppTextField* footerField() const { return footer_; }
    AppTextField* testPhoneField() const { return testPhone_; }
    AppButton* testButton() const { return test_; }
    AppButton* saveButton() const { return save_; }

    void toggleEnabled(bool on);
    // "Save": true when stored (the sheet then closes).
    bool save();

private:
    void refresh();

    LaundryViewModel& laundry_;
    LaundrySmsSettingsForm form_;
    QPointer<ModalPanel> panel_;
    bool testing_ = false;
    SwitchButton* enable_;
    QLabel* permission_;
    QLabel* sim_;
    QComboBox* simBox_;
    QCheckBox* created_;
    QCheckBox* ready_;
    QCheckBox* payment_;
    QCheckBox* completed_;
    AppTextField* shop_;
    AppTextField* footer_;
    AppTextField* testPhone_;
    AppButton* test_;
    AppButton* save_;
};

}  // namespace qpos
