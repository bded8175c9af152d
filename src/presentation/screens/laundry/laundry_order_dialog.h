#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "presentation/screens/laundry/laundry_order_screens.h"
#include "viewmodels/laundry_order_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qpos {

class AppButton;
class AppTextField;
class ModalPanel;

// The content of the laundry order dialog: a thin view over
// LaundryOrderForm. Every change goes into the form and the shown figures,
// suggestions and errors are read back from it; the text fields stay put so
// typing keeps its place.
class LaundryOrderDialog : public QWidget {
    Q_OBJECT
public:
    LaundryOrderDialog(const LaundryOrderScreenContext& context, LaundryOrderForm form, QWidget* parent = nullptr);

    LaundryOrderForm& form() { return form_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }

    // "Save": true when the order was stored (the dialog then closes).
    bool save();
    void cancel();
    // Opens the customer picker over the dialog.
    void openCustomerPicker();
    void chooseSuggestion(int index);

    AppTextField* nameField() const { return name_; }
    AppTextField* phoneField() const { return phone_; }
    AppTextField* quantityField() const { return quantity_; }
    AppTextField* paidField() const { return paid_; }
    AppTextField* addressField() const { return address_; }
    AppTextField* feeField() const { return fee_; }
    AppTextField* discountField() const { return discount_; }
    AppTextField* rateField() const { return rate_; }
    AppTextField* notesField() const { return notes_; }
    AppTextField* addOnNameField() const { return addOnName_; }
    AppTextField* addOnQuantityField() const { return addOnQuantity_; }
    AppTextField* addOnPriceField() const { return addOnPrice_; }
    QComboBox* serviceBox() const { return service_; }
    QComboBox* paymentOptionBox() const { return paymentOption_; }
    QComboBox* paymentStatusBox() const { return paymentStatus_; }
    QComboBox* methodBox() const { return method_; }
    QComboBox* orderTypeBox() const { return orderType_; }
    QComboBox* quantityTypeBox() const { return quantityType_; }
    QComboBox* addOnTypeBox() const { return addOnType_; }
    QComboBox* supplyBox() const { return supply_; }
    QCheckBox* saveAsNewBox() const { return saveAsNew_; }
    QPushButton* addAddOnButton() const { return addAddOn_; }
    AppButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    AppButton* pickupButton() const { return pickup_; }
    AppButton* scheduleButton() const { return schedule_; }
    QLabel* visitsLabel() const { return visits_; }
    QWidget* linkedChip() const { return linked_; }
    QStringList suggestionTexts() const;
    QStringList summaryTexts() const;
    QStringList previewTexts() const;
    QStringList addOnTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The dialog's sections, top to bottom, each with its reactions; the
    // texts the form starts with are put in before the reactions listen.
    void buildCustomer(QVBoxLayout* v, QWidget* body);
    void buildService(QVBoxLayout* v, QWidget* body);
    void buildOrderDetails(QVBoxLayout* v, QWidget* body);
    void buildPayment(QVBoxLayout* v, QWidget* body);
    void buildOrderType(QVBoxLayout* v, QWidget* body);
    void buildMoreOptions(QVBoxLayout* v, QWidget* body);
    // The add-on rows of More Options.
    void buildAddOns(QVBoxLayout* m);
    void buildSummary(QVBoxLayout* v, QWidget* body);
    void buildActions(QVBoxLayout* outer);
    // Typing into the field (not the form's own write-back) sets the form's
    // text and redraws; a choice sets the form's value and redraws.
    void bindText(AppTextField* field, void (LaundryOrderForm::*set)(const QString&));
    void bindChoice(QComboBox* box, void (LaundryOrderForm::*set)(const QString&));
    void refresh();
    // Cuts each suggestion's "name  number" with an ellipsis to the width the
    // dialog has, so a long name never widens the dialog past its window.
    void fitSuggestions();
    void refreshErrors();
    void rebuildSuggestions();
    void rebuildAddOns();
    void rebuildPreview();
    void chooseService(const QString& id);
    void syncText(AppTextField* field, const QString& text);
    AppTextField* addField(QVBoxLayout* column, const QString& label, const QString& name, int keyboard,
                           const QString& errorKey = {});

    LaundryOrderScreenContext context_;
    LaundryOrderForm form_;
    QPointer<ModalPanel> panel_;
    bool syncing_ = false;

    AppTextField* name_ = nullptr;
    AppTextField* phone_ = nullptr;
    QWidget* suggestions_ = nullptr;
    QList<Customer> shownSuggestions_;
    QList<AppButton*> suggestionButtons_;  // children of suggestions_, at most 3
    // What the preview, the summary and the add-on chips show now.
    QStringList shownPreview_;
    QStringList shownSummary_;
    QStringList shownAddOns_;
    QWidget* linked_ = nullptr;
    QCheckBox* saveAsNew_ = nullptr;
    QLabel* visits_ = nullptr;
    QComboBox* service_ = nullptr;
    QLabel* recipeInfo_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* recipeWarning_ = nullptr;
    QComboBox* quantityType_ = nullptr;
    AppTextField* quantity_ = nullptr;
    QComboBox* paymentOption_ = nullptr;
    QWidget* payNowBox_ = nullptr;
    QComboBox* paymentStatus_ = nullptr;
    AppTextField* paid_ = nullptr;
    QComboBox* method_ = nullptr;
    QLabel* payLaterNote_ = nullptr;
    QComboBox* orderType_ = nullptr;
    QWidget* deliveryBox_ = nullptr;
    AppTextField* address_ = nullptr;
    AppTextField* fee_ = nullptr;
    AppButton* schedule_ = nullptr;
    AppTextField* deliveryNote_ = nullptr;
    AppButton* pickup_ = nullptr;
    AppButton* moreToggle_ = nullptr;
    QWidget* more_ = nullptr;
    AppTextField* rate_ = nullptr;
    QComboBox* addOnType_ = nullptr;
    QWidget* supplyRow_ = nullptr;
    QComboBox* supply_ = nullptr;
    AppTextField* addOnName_ = nullptr;
    AppTextField* addOnQuantity_ = nullptr;
    AppTextField* addOnPrice_ = nullptr;
    QPushButton* addAddOn_ = nullptr;
    QWidget* addOns_ = nullptr;
    AppTextField* discount_ = nullptr;
    AppTextField* notes_ = nullptr;
    QWidget* summary_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    AppButton* saveButton_ = nullptr;
    QList<QPair<AppTextField*, QString>> errorFields_;
};

}  // namespace qpos
