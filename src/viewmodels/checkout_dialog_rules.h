#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/payment_method_config.h"

namespace qpos {

struct StoreSettings;

// The payment methods the checkout dialog offers: offeredPaymentMethods.
QList<PaymentMethodConfig> quickPaymentMethodConfigs(const StoreSettings* settings);
// The names of the enabled methods of `configs`, in order: blank names and
// repeats (trimmed, any letter case) skipped; "Cash" alone when none is left.
QStringList quickPaymentMethodNames(const QList<PaymentMethodConfig>& configs);
// The first configuration whose normalised code is the normalised name, else
// the configuration made from the name.
PaymentMethodConfig paymentMethodConfigFor(const QList<PaymentMethodConfig>& configs, const QString& name);

// The amount field's filter: digits with at most one decimal point and two
// digits after it; everything else is cut ("12.345" -> "12.34", "1a2" -> "12").
QString filterAmountText(const QString& typed);
// A typed amount as a number (utils/typed_number.h); 0 when blank or it does
// not read: nothing tendered, which never pays a total above 0.
double amountFromText(const QString& text);
// "2025-03-07".
QString formatDateOnly(const QDate& date);

// An error's text with its first "Exception: " removed.
QString withoutExceptionPrefix(const QString& text);
// The checkout refused because the cashier has no open shift.
bool isMissingShiftError(const QString& text);
// The one line a payment failure is shown as.
QString friendlyPaymentError(const QString& errorText);

inline const QString kMissingShiftMessage =
    QStringLiteral("Cannot complete sale because no active cashier shift is open. Open a shift first, then try again.");
// The change row of an amount that cannot be held in centavos.
inline const QString kInvalidAmount = QStringLiteral("Invalid amount");
inline const QString kPermissionDenied = QStringLiteral("Permission denied. Contact an Owner or Admin.");

// One quick-pay chip of the checkout dialog.
struct QuickPayChip {
    enum class Kind { exactCash, method, credit, customAmount, payLater };
    Kind kind = Kind::method;
    QString label;
    QString method;  // the method a tap selects (none for pay later)
    bool selected = false;
    bool enabled = true;
};

// The working state of one checkout dialog and what it derives from it.
// Money is compared in centavos: an amount that covers the total once both
// are rounded to centavos pays it, so a total with fractions of a centavo
// can still be paid exactly.
struct CheckoutDialogState {
    struct Inputs {
        const StoreSettings* settings = nullptr;  // none while not loaded
        double total = 0;
        bool hasLines = false;
        bool hasCustomer = false;
        std::optional<int> customerDueDays;  // the selected customer's default due days
        bool openBillsVisible = false;
    };

    static CheckoutDialogState open(const Inputs& inputs);

    // ---- state
    QList<PaymentMethodConfig> configs;
    QStringList methods;
    double total = 0;
    bool hasLines = false;
    bool hasCustomer = false;
    std::optional<int> customerDueDays;
    bool openBillsVisible = false;
    bool settingsPresent = false;
    QString method;
    QString amountText;
    QString reference;
    QString dueDate;
    bool printReceipt = false;
    bool completing = false;
    bool processing = false;  // the view model's isProcessing

    // ---- derived
    bool isCash() const;
    PaymentMethodConfig config() const;
    bool isCredit() const;
    bool referenceRequired() const;
    // The reference field's label: the method's reference label or "Reference Number".
    QString referenceLabel() const;
    double amountReceived() const;
    double change() const;
    // Whether the amount received is a money amount (utils/money.h): twenty
    // typed digits are not, and such an amount never completes a sale.
    bool amountValid() const;
    bool changeCoversTotal() const;  // change >= 0 in centavos
    // The change row: the change as money, "Insufficient" when the amount
    // does not cover the total, "Invalid amount" when it is not valid.
    QString changeText() const;
    bool changeIsZero() const;
    bool creditReady() const;
    bool canComplete() const;
    QList<QuickPayChip> chips() const;

    // ---- edits
    // Selects a method; exact (or any method but cash) resets the amount to
    // the total; a credit method fills the due date when it is blank.
    void selectMethod(const QString& name, bool exact, const QDate& today);
    // Today plus the customer's default due days (30 without a customer);
    // only when the due date is blank.
    void ensureCreditDueDate(const QDate& today);
    // A customer was chosen in the checkout (due days `days`, none: 30): a
    // due date that is still the default filled without a customer becomes
    // today plus the customer's days; a date the cashier picked stays.
    void customerChosen(std::optional<int> days, const QDate& today);
    void setAmountText(const QString& typed) { amountText = filterAmountText(typed); }
};

// The checkout bar under the catalogue in narrow layouts: compact below 340
// wide (the summary centred over two equal buttons "Cart" and "Pay"), else
// one row with "View Cart" and "Checkout".
struct MobileCheckoutBar {
    bool compact = false;
    QString itemsText;  // "1 item", "3 items"
    QString cartLabel;
    QString payLabel;
    bool enabled = false;  // an empty cart reacts to nothing
};
MobileCheckoutBar mobileCheckoutBar(int width, int lineCount);

}  // namespace qpos
