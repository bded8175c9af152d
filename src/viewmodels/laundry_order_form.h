#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/laundry_computation.h"
#include "models/laundry_models.h"
#include "viewmodels/laundry_customer_history.h"

namespace qpos {

class Clock;
class CustomerViewModel;
class LaundryViewModel;

// The rules of the laundry order dialog: its state while it is open, what it
// derives from the typed texts on every change (the price, the summary, the
// suggestions, the field errors), how each control reacts, and the order a
// save stores. No widgets: the dialog shows what this holds.
//
// Amounts and quantities are read with the shared typed-number reader. A
// blank fee, discount or add-on price counts as 0 and a blank add-on quantity
// as 1, but a text that cannot be read is refused under its field, never
// taken as 0; the preview meanwhile prices it as 0.
class LaundryOrderForm {
public:
    static constexpr const char* kNoServices = "No laundry services found. Please ask Admin to add services first.";
    static constexpr const char* kInactiveService = "This order uses an inactive service and cannot be edited safely.";
    static constexpr const char* kCompleteFields = "Please complete the required fields.";
    static constexpr const char* kSaveFailed =
        "Cannot save laundry order right now. Check the required fields and try again.";
    static constexpr const char* kMissingRecipeCost =
        "Some linked supplies have no cost per unit. Set supply costs so laundry totals include complete recipe "
        "pricing.";
    static constexpr const char* kPayLaterNote = "Order will be saved as unpaid and shown in the Unpaid tab.";
    static constexpr const char* kAddCustomerRefused =
        "Your role cannot add customers. Choose an existing customer or turn off \"Save as new customer\".";

    // What the dialog works with, read when it opens.
    struct Setup {
        QList<LaundryService> services{};  // the active ones, by name
        QList<LaundrySupply> supplies{};
        LaundrySmsSettings sms{};
        QStringList paymentMethods{QStringLiteral("Cash")};
        LaundryCustomerSearch customers{};
        LaundryCustomerHistory history{};
        QDateTime now{};
    };

    // Why the dialog may not open for this order (none: a new order), or nothing.
    static std::optional<QString> openRefusal(const QList<LaundryService>& services,
                                              const std::optional<LaundryOrder>& order);

    // The initial state of a new order or of the order being edited (which
    // must pass openRefusal). The recipe comes later (setRecipe).
    LaundryOrderForm(Setup setup, const std::optional<LaundryOrder>& order = std::nullopt);

    // ---- state --------------------------------------------------------------
    bool isEditing() const { return original_.has_value(); }
    const std::optional<LaundryOrder>& original() const { return original_; }
    const LaundryService& service() const { return service_; }
    const Setup& setup() const { return setup_; }

    QString quantityType() const { return quantityType_; }
    QString nameText() const { return name_; }
    QString phoneText() const { return phone_; }
    QString quantityText() const { return quantity_; }
    QString rateText() const { return rate_; }
    QString discountText() const { return discount_; }
    QString paidText() const { return paid_; }
    QString notesText() const { return notes_; }
    QString addressText() const { return address_; }
    QString deliveryNoteText() const { return deliveryNote_; }
    QString feeText() const { return fee_; }
    QString addOnNameText() const { return addOnName_; }
    QString addOnPriceText() const { return addOnPrice_; }
    QString addOnQuantityText() const { return addOnQuantity_; }
    QString linkedCustomerId() const { return linkedCustomerId_; }
    const QList<LaundryAddOn>& addOns() const { return addOns_; }
    QString addOnType() const { return addOnType_; }
    QString selectedSupplyId() const { return selectedSupplyId_; }
    QString paymentMethod() const { return paymentMethod_; }
    QString paymentStatus() const { return paymentStatus_; }
    QString paymentOption() const { return paymentOption_; }
    QString orderType() const { return orderType_; }
    bool saveAsNewCustomer() const { return saveAsNew_; }
    const QList<LaundryRecipeItem>& recipe() const { return recipe_; }
    QDateTime pickupAt() const { return pickupAt_; }
    std::optional<QDateTime> schedule() const { return schedule_; }
    bool isSaving() const { return saving_; }
    bool isSubmitted() const { return submitted_; }
    bool payingNow() const { return paymentOption_ == QLatin1String("pay_now"); }

    // ---- derived --------------------------------------------------------------
    struct Derived {
        int visitCount = 0;
        double quantity = 0;
        double fee = 0;
        double discount = 0;
        double rate = 0;
        LaundryComputation computation{};
        double gross = 0;  // before the discount
        double total = 0;
        double paid = 0;  // clamped to 0 .. total
        double balance = 0;
        bool missingRecipeCost = false;
        bool phoneRequired = false;
        // Field name ("name", "phone", "quantity", "address", "paid", "method",
        // "fee", "discount") → message; filled only once a save was refused.
        QHash<QString, QString> errors{};
    };
    Derived derive() const;
    // The first 3 customers whose name and number hold the typed name and
    // phone (none while both are blank).
    QList<Customer> suggestions() const;
    // "Previous laundry orders: N" or "New customer".
    QString visitText() const;
    // "Included supplies: N items" and the supply count line; empty without a recipe.
    QStringList recipeLines() const;
    // The pricing preview's lines (heading excluded) and the summary rows.
    QStringList previewLines() const;
    QList<QPair<QString, double>> summaryRows() const;

    // ---- reactions ---------------------------------------------------------------
    void setNameText(const QString& text);  // unlinks the customer
    void setPhoneText(const QString& text) { phone_ = text; }
    void linkCustomer(const Customer& customer);
    void unlinkCustomer() { linkedCustomerId_.clear(); }
    // Links a customer just created from the typed texts (they stay as typed).
    void setLinkedCustomerId(const QString& id) { linkedCustomerId_ = id; }
    void setSaveAsNewCustomer(bool on) { saveAsNew_ = on; }
    // Chooses the service: its quantity type and price, the recipe emptied
    // until setRecipe brings the new one. False for an unknown id.
    bool chooseService(const QString& serviceId);
    void setRecipe(const QString& serviceId, const QList<LaundryRecipeItem>& recipe);
    void setQuantityType(const QString& type) { quantityType_ = type; }
    void setQuantityText(const QString& text) { quantity_ = text; }
    void setRateText(const QString& text) { rate_ = text; }
    void setDiscountText(const QString& text) { discount_ = text; }
    void setNotesText(const QString& text) { notes_ = text; }
    void setAddressText(const QString& text) { address_ = text; }
    void setDeliveryNoteText(const QString& text) { deliveryNote_ = text; }
    void setFeeText(const QString& text) { fee_ = text; }
    void setPaymentOption(const QString& option);
    void setPaymentStatus(const QString& status);
    void setPaidText(const QString& text);
    void setPaymentMethod(const QString& method) { paymentMethod_ = method; }
    void setOrderType(const QString& type) { orderType_ = type; }
    // The date pickers: the picked day at 00:00.
    void setScheduleDay(const QDate& day);
    void setPickupDay(const QDate& day);
    // The date pickers' range: yesterday to 365 days ahead.
    QDate firstPickableDay() const;
    QDate lastPickableDay() const;
    void setAddOnType(const QString& type) { addOnType_ = type; }
    void chooseSupply(const QString& supplyId);
    void setAddOnNameText(const QString& text) { addOnName_ = text; }
    void setAddOnPriceText(const QString& text) { addOnPrice_ = text; }
    void setAddOnQuantityText(const QString& text);
    // Adds the add-on being typed; what is missing or cannot be read when
    // it cannot be added (nothing changes then).
    std::optional<QString> addAddOn();
    void removeAddOn(int index);

    // ---- saving -------------------------------------------------------------------
    // Marks the form submitted; true when every required value is there and
    // readable (then derive().errors is empty).
    bool checkRequired();
    void setSaving(bool saving) { saving_ = saving; }
    // The order a save stores, at `now`, with these ids for a new order.
    LaundryOrder buildOrder(const QDateTime& now, const QString& newId, const QString& orderNumber) const;
    // "L-" and the milliseconds since the epoch without their first 5 digits.
    static QString newOrderNumber(const QDateTime& now);

private:
    void applyPaidText();

    Setup setup_;
    std::optional<LaundryOrder> original_;
    LaundryService service_;
    QString quantityType_;
    QString name_;
    QString phone_;
    QString quantity_;
    QString rate_;
    QString discount_ = QStringLiteral("0.00");
    QString paid_ = QStringLiteral("0.00");
    QString notes_;
    QString address_;
    QString deliveryNote_;
    QString fee_ = QStringLiteral("0.00");
    QString addOnName_;
    QString addOnPrice_;
    QString addOnQuantity_ = QStringLiteral("1");
    QString linkedCustomerId_;
    QList<LaundryAddOn> addOns_;
    QString addOnType_ = QStringLiteral("manual");
    QString selectedSupplyId_;
    QString paymentMethod_;
    QString paymentStatus_ = QStringLiteral("unpaid");
    QString paymentOption_ = QStringLiteral("pay_later");
    QString orderType_ = QStringLiteral("drop_off");
    bool saveAsNew_ = false;
    QList<LaundryRecipeItem> recipe_;
    QDateTime pickupAt_;
    std::optional<QDateTime> schedule_;
    bool saving_ = false;
    bool submitted_ = false;
};

// The save of the order dialog: links or creates the customer when asked,
// then creates or saves the order. A customer saved before a failure stays
// linked, so a second attempt uses it instead of creating another.
//
// "Save as new customer" links the customer on file with the same mobile
// number (however it was written); otherwise it adds a new customer, which
// any user who may operate the laundry may do from here (not only those who
// manage the customer directory). It only ever adds: a stored customer is
// never edited from this dialog. A user who may not add is refused before
// anything is written.
struct LaundryOrderSaveOutcome {
    bool saved = false;
    QString message;  // the message bar's text
    std::optional<LaundryOrder> order{};
};
struct LaundryOrderSaveDeps {
    LaundryViewModel& laundry;
    CustomerViewModel* customers = nullptr;
    const Clock* clock = nullptr;     // default: Clock::system()
    std::function<QString()> uuid{};  // default: QUuid v4
    // Who may add a customer here; default: the laundry's operate rule.
    std::function<bool()> mayAddCustomer{};
};
LaundryOrderSaveOutcome saveLaundryOrder(LaundryOrderForm& form, const LaundryOrderSaveDeps& deps);

}  // namespace qpos
