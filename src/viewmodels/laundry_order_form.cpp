/*
 * Holds the typed texts of a laundry order and turns them into prices, field errors and finally a
 * stored order. The setters change only the form's own state; derive recomputes everything from
 * that state on each call, so nothing derived can go stale. checkRequired switches the error
 * checks on, and buildOrder uses the same derived figures that the preview and summary show.
 * saveLaundryOrder runs the whole sequence: check, find or add the customer, build, store.
 */
#include "viewmodels/laundry_order_form.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_viewmodel.h"

namespace qpos {

namespace {

using namespace laundry_rules;

QString two(double v) { return fixedText(v, 2); }

// A typed amount: blank gives the fallback, unreadable gives nothing.
std::optional<double> typedOr(const QString& text, double blank) {
    if (text.trimmed().isEmpty()) return blank;
    return readTypedNumber(text);
}

}  // namespace

std::optional<QString> LaundryOrderForm::openRefusal(const QList<LaundryService>& services,
                                                     const std::optional<LaundryOrder>& order) {
    // Checked first, so an empty service list refuses an edit as well as a new order. For an edit,
    // the order's own service must be in the list, or the constructor would fall back to the first
    // service and reprice the order.
    if (services.isEmpty()) return QString::fromLatin1(kNoServices);
    if (!order) return std::nullopt;
    if (!canEditOrder(*order)) return kEditLocked;
    const bool active = std::any_of(services.begin(), services.end(),
                                    [&](const LaundryService& s) { return s.id == order->serviceId; });
    if (!active) return QString::fromLatin1(kInactiveService);
    return std::nullopt;
}

LaundryOrderForm::LaundryOrderForm(Setup setup, const std::optional<LaundryOrder>& order)
    : setup_(std::move(setup)), original_(order) {
    if (!setup_.now.isValid()) setup_.now = Clock::system().nowDateTime();
    // The list must not be empty from here on: this constructor and setPaymentOption both call
    // first() on it.
    if (setup_.paymentMethods.isEmpty()) setup_.paymentMethods = {QStringLiteral("Cash")};
    // value(0) gives a default service when the list is empty, where first() would be invalid. An
    // edit then replaces it with the order's own service.
    service_ = setup_.services.value(0);
    if (order)
        for (const LaundryService& s : setup_.services)
            if (s.id == order->serviceId) service_ = s;
    if (!setup_.supplies.isEmpty()) selectedSupplyId_ = setup_.supplies.first().id;
    paymentMethod_ = setup_.paymentMethods.first();
    // The turnaround is rounded to whole hours before it is added: 1.5 hours becomes 2, so the
    // pickup is 7200 seconds after now.
    pickupAt_ = setup_.now.addSecs(static_cast<qint64>(std::llround(service_.turnaroundHours)) * 3600);

    // A new order needs only the service's defaults; the other fields keep the initial values from
    // their declarations.
    if (!order) {
        quantityType_ = quantityTypeForService(service_.pricingType);
        quantity_ = AppFormatters::quantity(1);
        rate_ = two(service_.price);
        return;
    }
    const LaundryOrder& o = *order;
    // Address, delivery note, fee, schedule and order type are kept inside the notes text. They
    // are taken out here, visibleNotes gives the part the user edits, and buildOrder puts them
    // back with notesWithMeta.
    const QHash<QString, QString> meta = orderMeta(o.notes);
    quantityType_ = o.quantityType.trimmed().isEmpty() ? quantityTypeForService(service_.pricingType) : o.quantityType;
    name_ = o.customerName;
    phone_ = o.contactNumber;
    quantity_ = AppFormatters::quantity(o.quantity);
    rate_ = two(o.rate);
    discount_ = two(o.discount);
    paid_ = two(o.paidAmount);
    notes_ = visibleNotes(o.notes);
    address_ = meta.value(QStringLiteral("address"));
    deliveryNote_ = meta.value(QStringLiteral("note"));
    fee_ = meta.value(QStringLiteral("fee"), QStringLiteral("0.00"));
    linkedCustomerId_ = o.customerId;
    addOns_ = o.addOns;
    // A stored method that is no longer offered leaves the first offered one selected.
    if (setup_.paymentMethods.contains(o.paymentMethod)) paymentMethod_ = o.paymentMethod;
    paymentStatus_ = o.paymentStatus.trimmed().isEmpty() ? QStringLiteral("unpaid") : o.paymentStatus;
    // The option follows the paid amount, not the stored payment status, so an order with nothing
    // paid opens as pay later.
    paymentOption_ = o.paidAmount > 0 ? QStringLiteral("pay_now") : QStringLiteral("pay_later");
    orderType_ = meta.value(QStringLiteral("order_type"), QStringLiteral("drop_off"));
    if (orderType_.isEmpty()) orderType_ = QStringLiteral("drop_off");
    // A missing or unreadable pickup time keeps the one worked out from the turnaround above.
    const QDateTime pickup = parseTimestamp(o.pickupAt.value_or(QString()));
    if (pickup.isValid()) pickupAt_ = pickup;
    const QDateTime schedule = parseTimestamp(meta.value(QStringLiteral("schedule")));
    if (schedule.isValid()) schedule_ = schedule;
}

// ---- derived ------------------------------------------------------------------

LaundryOrderForm::Derived LaundryOrderForm::derive() const {
    Derived d;
    d.visitCount = setup_.history.visitCount(name_, phone_, linkedCustomerId_);

    // The optionals are kept beside the plain numbers: the checks below need to tell an unreadable
    // text from a real 0, while the pricing needs a number in either case.
    const std::optional<double> quantity = readTypedNumber(quantity_);
    const std::optional<double> fee = typedOr(fee_, 0);
    const std::optional<double> discount = typedOr(discount_, 0);
    const std::optional<double> rate = readTypedNumber(rate_);
    const std::optional<double> paid = typedOr(paid_, 0);
    d.quantity = quantity.value_or(0);
    d.fee = fee.value_or(0);
    d.discount = discount.value_or(0);
    // A rate that cannot be read falls back to the service price and raises no field error, unlike
    // the fee and the discount.
    d.rate = rate.value_or(service_.price);

    LaundryComputationHelper::Input in;
    in.addOns = addOns_;
    in.quantityType = quantityType_;
    in.recipe = recipe_;
    in.service = service_;
    in.supplies = setup_.supplies;
    in.discount = d.discount;
    in.fee = d.fee;
    in.quantity = d.quantity;
    in.rate = d.rate;
    d.computation = LaundryComputationHelper::compute(in);
    // The sum before the discount, with the fee included: service 180, supplies 20, add-ons 15 and
    // fee 50 give 265. buildOrder stores it as the subtotal.
    d.gross = roundMoney(d.computation.serviceTotal + d.computation.supplyTotal + d.computation.addOnTotal + d.fee);
    d.total = roundMoney(d.computation.total);
    // Paying more than the total counts as paying the total: 500 typed against 350 gives paid 350
    // and balance 0. std::clamp requires that the total is not below 0.
    d.paid = roundMoney(std::clamp(paid.value_or(0), 0.0, d.total));
    d.balance = roundMoney(d.total - d.paid);
    d.missingRecipeCost = hasMissingRecipeCost(recipe_, setup_.supplies);

    const LaundrySmsSettings& sms = setup_.sms;
    // A number is needed to create a customer record, to collect or deliver, or when any of the
    // listed messages may be sent.
    d.phoneRequired =
        saveAsNew_ || orderType_ != QLatin1String("drop_off") ||
        (sms.enabled && (sms.sendOrderCreated || sms.sendReady || sms.sendPaymentReminder || sms.sendCompleted));
    // Before the first save attempt the errors stay empty, so a form just opened does not show
    // complaints about fields not yet filled in.
    if (!submitted_) return d;

    auto& e = d.errors;
    if (name_.trimmed().isEmpty()) e.insert(QStringLiteral("name"), QStringLiteral("Customer name is required."));
    if (d.phoneRequired && !normalizePhPhone(phone_)) e.insert(QStringLiteral("phone"), kInvalidPhone);
    // A blank quantity was read as 0 above and gets the second message; only a text that is there
    // but unreadable gets the first. Writing the test as not greater than 0 also refuses a NaN.
    if (!quantity && !quantity_.trimmed().isEmpty())
        e.insert(QStringLiteral("quantity"), QStringLiteral("Enter a valid quantity."));
    else if (!(d.quantity > 0))
        e.insert(QStringLiteral("quantity"), QStringLiteral("Quantity must be greater than 0."));
    if (orderType_ != QLatin1String("drop_off") && address_.trimmed().isEmpty())
        e.insert(QStringLiteral("address"), QStringLiteral("Address is required for Pick-up or Delivery."));
    if (!fee) e.insert(QStringLiteral("fee"), QStringLiteral("Enter a valid service fee."));
    if (!discount) e.insert(QStringLiteral("discount"), QStringLiteral("Enter a valid discount."));
    // The paid text and the method matter only when paying now; with pay later buildOrder stores 0
    // and its own method text.
    if (payingNow()) {
        if (!paid)
            e.insert(QStringLiteral("paid"), QStringLiteral("Enter a valid paid amount."));
        else if (!(d.paid > 0))
            e.insert(QStringLiteral("paid"), QStringLiteral("Paid amount is required."));
        if (paymentMethod_.trimmed().isEmpty())
            e.insert(QStringLiteral("method"), QStringLiteral("Please select a payment method."));
    }
    return d;
}

QList<Customer> LaundryOrderForm::suggestions() const {
    // Joined the same way as the search texts, name, blank, number, so "ana" with "0917" finds
    // "Ana 0917...". Trimming removes the joining blank when just one field is filled; otherwise a
    // phone typed alone would be searched with a blank in front.
    const QString query = (name_ + QLatin1Char(' ') + phone_).trimmed().toLower();
    return query.isEmpty() ? QList<Customer>{} : setup_.customers.find(query, 3);
}

QString LaundryOrderForm::visitText() const {
    const int count = setup_.history.visitCount(name_, phone_, linkedCustomerId_);
    return count > 0 ? QStringLiteral("Previous laundry orders: %1").arg(count) : QStringLiteral("New customer");
}

QStringList LaundryOrderForm::recipeLines() const {
    if (recipe_.isEmpty()) return {};
    const qsizetype n = recipe_.size();
    const double quantity = readTypedNumber(quantity_).value_or(0);
    return {
        QStringLiteral("Included supplies: %1").arg(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items")),
        QStringLiteral("Supply count: ") + AppFormatters::quantity(LaundryComputationHelper::roundedUp(quantity)) +
            QLatin1Char(' ') + quantityUnit(quantityType_) + QStringLiteral(" rounded for bundled supplies")};
}

QStringList LaundryOrderForm::previewLines() const {
    const Derived d = derive();
    const LaundryComputation& c = d.computation;
    // The unit of the actual quantity comes from the service's pricing type, not from the quantity
    // type selected in the form.
    QStringList lines{QStringLiteral("Actual: ") + AppFormatters::quantity(c.quantity) + QLatin1Char(' ') +
                          quantityUnit(quantityTypeForService(service_.pricingType)) + QStringLiteral(" | Billable: ") +
                          AppFormatters::quantity(c.billableQuantity) + QStringLiteral(" | ") +
                          billingModeLabel(service_.billingMode),
                      QStringLiteral("Rate ") + AppFormatters::currency(c.rate) + QStringLiteral(" | Service ") +
                          AppFormatters::currency(c.serviceTotal)};
    // Only the first three supplies are listed, but the totals still cover them all.
    for (qsizetype i = 0; i < c.supplies.size() && i < 3; ++i) {
        const LaundrySupplyComputation& s = c.supplies.at(i);
        lines << s.supply.name + QStringLiteral(": ") + AppFormatters::quantity(s.quantity) + QLatin1Char(' ') +
                     s.supply.unit + QStringLiteral(" (") + AppFormatters::quantity(s.recipeItem.quantityPerUnit) +
                     QStringLiteral(" x ") + AppFormatters::quantity(s.multiplier) + QLatin1Char(')');
    }
    return lines;
}

QList<QPair<QString, double>> LaundryOrderForm::summaryRows() const {
    const Derived d = derive();
    const LaundryComputation& c = d.computation;
    QList<QPair<QString, double>> rows{{QStringLiteral("Service Price"), c.serviceTotal},
                                       {QStringLiteral("Included Supply Cost"), c.supplyTotal}};
    // Add-ons, fee and discount get a row only when above 0, and the discount is negated to read
    // as a deduction. The other rows are present even at 0.
    if (c.addOnTotal > 0) rows.append({QStringLiteral("Add-ons"), c.addOnTotal});
    if (d.fee > 0) rows.append({QStringLiteral("Pick-up / Delivery Fee"), d.fee});
    if (d.discount > 0) rows.append({QStringLiteral("Discount"), -d.discount});
    rows.append({QStringLiteral("Total"), d.total});
    rows.append({QStringLiteral("Paid"), d.paid});
    rows.append({QStringLiteral("Balance"), d.balance});
    return rows;
}

// ---- reactions ------------------------------------------------------------------

void LaundryOrderForm::setNameText(const QString& text) {
    name_ = text;
    // An edited name may mean another person, and keeping the link would store the order under the
    // earlier customer's id.
    linkedCustomerId_.clear();
}

void LaundryOrderForm::linkCustomer(const Customer& customer) {
    linkedCustomerId_ = customer.id;
    // Assigned directly, because setNameText would clear the link made on the line above.
    name_ = customer.name;
    phone_ = customer.mobileNumber;
    // Also lifts the phone requirement that saving a new customer brings.
    saveAsNew_ = false;
}

bool LaundryOrderForm::chooseService(const QString& serviceId) {
    for (const LaundryService& s : setup_.services) {
        if (s.id != serviceId) continue;
        service_ = s;
        quantityType_ = quantityTypeForService(s.pricingType);
        rate_ = two(s.price);
        // Until setRecipe delivers the new recipe, the old one would be priced into the new
        // service. An unknown id returns false with nothing changed.
        recipe_.clear();
        return true;
    }
    return false;
}

void LaundryOrderForm::setRecipe(const QString& serviceId, const QList<LaundryRecipeItem>& recipe) {
    // A recipe that arrives after another service was chosen is not this one's.
    if (serviceId == service_.id) recipe_ = recipe;
}

void LaundryOrderForm::setPaymentOption(const QString& option) {
    paymentOption_ = option;
    if (option == QLatin1String("pay_later")) {
        paymentStatus_ = QStringLiteral("unpaid");
        paid_ = QStringLiteral("0.00");
        paymentMethod_ = QStringLiteral("Pay Later");
    } else if (!setup_.paymentMethods.contains(paymentMethod_)) {
        paymentMethod_ = setup_.paymentMethods.first();
    }
}

void LaundryOrderForm::setPaymentStatus(const QString& status) {
    paymentStatus_ = status;
    // Filling in the total is sound at this point because the total does not depend on paid_.
    // Later price changes do not update the text.
    if (status == QLatin1String("paid")) paid_ = two(derive().total);
}

void LaundryOrderForm::setPaidText(const QString& text) {
    paid_ = text;
    applyPaidText();
}

void LaundryOrderForm::applyPaidText() {
    // Keeps the shown status in step with the amount. With a total of 350, typing 350 gives paid
    // and 100 gives partial, while 0 or an unreadable text leaves the status alone. The stored
    // status is worked out again in buildOrder.
    const std::optional<double> paid = readTypedNumber(paid_);
    if (!paid) return;
    if (roundMoney(*paid) >= derive().total)
        paymentStatus_ = QStringLiteral("paid");
    else if (*paid > 0)
        paymentStatus_ = QStringLiteral("partial");
}

void LaundryOrderForm::setScheduleDay(const QDate& day) { schedule_ = QDateTime(day, QTime(0, 0)); }
void LaundryOrderForm::setPickupDay(const QDate& day) { pickupAt_ = QDateTime(day, QTime(0, 0)); }
// Both limits count from the time held in setup_, so the range does not move if the form stays
// open past midnight.
QDate LaundryOrderForm::firstPickableDay() const { return setup_.now.date().addDays(-1); }
QDate LaundryOrderForm::lastPickableDay() const { return setup_.now.date().addDays(365); }

void LaundryOrderForm::chooseSupply(const QString& supplyId) {
    selectedSupplyId_ = supplyId;
    const auto supply = supplyForId(setup_.supplies, supplyId);
    if (!supply || !(supply->costPerUnit > 0)) return;
    // A price already above 0 is kept, so choosing a supply only fills in a missing one: 4 units
    // at 2.50 suggest 10.00.
    if (readTypedNumber(addOnPrice_).value_or(0) > 0) return;
    const double quantity = readTypedNumber(addOnQuantity_).value_or(1);
    addOnPrice_ = two(quantity * supply->costPerUnit);
}

void LaundryOrderForm::setAddOnQuantityText(const QString& text) {
    addOnQuantity_ = text;
    // Only supply add-ons have a unit cost to follow. Here the price is replaced even if one was
    // typed, since the old one belonged to the old quantity; an unreadable quantity is priced as
    // 1.
    if (addOnType_ != QLatin1String("supply")) return;
    const auto supply = supplyForId(setup_.supplies, selectedSupplyId_);
    if (!supply || !(supply->costPerUnit > 0)) return;
    const double quantity = readTypedNumber(text).value_or(1);
    addOnPrice_ = two(quantity * supply->costPerUnit);
}

std::optional<QString> LaundryOrderForm::addAddOn() {
    // All checks come before the first change, so a refusal leaves the list and the typed texts as
    // they were.
    std::optional<LaundrySupply> supply;
    if (addOnType_ == QLatin1String("supply")) supply = supplyForId(setup_.supplies, selectedSupplyId_);
    const QString name = supply ? supply->name : addOnName_.trimmed();
    if (name.isEmpty())
        return addOnType_ == QLatin1String("supply") ? QStringLiteral("Select a supply for the add-on.")
                                                     : QStringLiteral("Enter the add-on name.");
    const std::optional<double> quantity = typedOr(addOnQuantity_, 1);
    if (!quantity) return QStringLiteral("Enter a valid add-on quantity.");
    if (!(*quantity > 0)) return QStringLiteral("Add-on quantity must be greater than 0.");
    const std::optional<double> typedPrice = typedOr(addOnPrice_, 0);
    if (!typedPrice) return QStringLiteral("Enter a valid add-on price.");
    double price = *typedPrice;
    // The price covers the whole add-on, not one unit. A blank or zero price is filled from the
    // supply: 3 units at 4.50 give 13.50.
    if (supply && !(price > 0) && supply->costPerUnit > 0) price = supply->costPerUnit * *quantity;
    // Rounded before the check, so a price that rounds to 0 is refused too.
    price = roundMoney(price);
    if (!(price > 0)) return QStringLiteral("Enter the add-on total price.");
    LaundryAddOn a;
    a.name = name;
    a.price = price;
    a.supplyId = supply ? supply->id : QString();
    a.quantity = *quantity;
    a.unit = supply ? supply->unit : QString();
    addOns_.append(a);
    // The add-on type and the selected supply stay, ready for another add-on of the same kind.
    addOnName_.clear();
    addOnPrice_.clear();
    addOnQuantity_ = QStringLiteral("1");
    return std::nullopt;
}

void LaundryOrderForm::removeAddOn(int index) {
    if (index >= 0 && index < addOns_.size()) addOns_.removeAt(index);
}

// ---- saving -------------------------------------------------------------------------

bool LaundryOrderForm::checkRequired() {
    // Must be set before derive, which reports no errors without it. It is not reset, so the
    // errors keep following the typing after a refused save.
    submitted_ = true;
    return derive().errors.isEmpty();
}

QString LaundryOrderForm::newOrderNumber(const QDateTime& now) {
    // For example, 1736059500123 gives L-59500123.
    return QStringLiteral("L-") + QString::number(now.toMSecsSinceEpoch()).mid(5);
}

LaundryOrder LaundryOrderForm::buildOrder(const QDateTime& now, const QString& newId,
                                          const QString& orderNumber) const {
    const Derived d = derive();
    const QString nowText = isoTimestamp(now);
    // With pay later, an amount still in the paid text is ignored. The balance below is therefore
    // worked out from this value and not taken from d.balance.
    const double paid = payingNow() ? d.paid : 0.0;
    LaundryOrder o;
    if (original_) {
        // Starting from the original keeps what the form does not edit, such as its id, number,
        // stage, creation time and supply deduction flags. The ids passed in are used only for a
        // new order.
        o = *original_;
    } else {
        o.id = newId;
        o.orderNumber = orderNumber;
        o.status = laundry_vocab::newStage();
        o.createdAt = nowText;
        o.washingSuppliesDeducted = false;
        o.packagingSuppliesDeducted = false;
        o.salesTransactionId.reset();
    }
    o.customerId = linkedCustomerId_;
    o.customerName = name_.trimmed();
    // An optional number that does not normalise is stored as typed instead of being lost.
    o.contactNumber = normalizePhPhone(phone_).value_or(phone_.trimmed());
    o.serviceId = service_.id;
    o.serviceName = service_.name;
    o.quantityType = quantityType_;
    o.quantity = d.quantity;
    o.kilos = quantityType_ == QLatin1String("kilo") ? d.quantity : 0.0;
    o.rate = d.rate;
    o.addOns = addOns_;
    o.subtotal = d.gross;
    o.discount = roundMoney(d.discount);
    o.total = d.total;
    o.paidAmount = paid;
    o.balance = roundMoney(d.total - paid);
    o.paymentMethod = payingNow() ? paymentMethod_ : QStringLiteral("Pay Later");
    o.paymentReference.clear();
    // The stored status follows the amounts, not the status chosen in the form. Of a total of 350,
    // paid 0 is unpaid, 100 is partial and 350 is paid; a remainder of at most 0.01 counts as
    // paid.
    if (!(paid > 0))
        o.paymentStatus = QStringLiteral("unpaid");
    else if (d.total - paid > 0.01)
        o.paymentStatus = QStringLiteral("partial");
    else
        o.paymentStatus = QStringLiteral("paid");
    o.pickupAt = isoTimestamp(pickupAt_);
    OrderMetaInput meta;
    meta.orderType = orderType_;
    meta.address = address_;
    meta.schedule = schedule_ ? isoTimestamp(*schedule_) : QString();
    meta.fee = d.fee;
    meta.note = deliveryNote_;
    meta.billingMode = service_.billingMode;
    o.notes = notesWithMeta(notes_.trimmed(), meta, d.computation);
    o.updatedAt = nowText;
    // These are reset for an edit too, replacing the values copied from the original.
    o.keepOnBoard = false;
    o.completedAt.reset();
    o.cancelledAt.reset();
    o.hiddenFromBoardAt.reset();
    return o;
}

LaundryOrderSaveOutcome saveLaundryOrder(LaundryOrderForm& form, const LaundryOrderSaveDeps& deps) {
    LaundryOrderSaveOutcome out;
    // A second call while a save is running returns with saved false and an empty message, so the
    // order is not stored twice.
    if (form.isSaving()) return out;
    if (!form.checkRequired()) {
        out.message = QString::fromLatin1(LaundryOrderForm::kCompleteFields);
        return out;
    }
    // The customer on file with the typed number, when a new one is asked for.
    std::optional<Customer> existing;
    const bool wantsCustomer = form.saveAsNewCustomer() && form.linkedCustomerId().isEmpty();
    if (wantsCustomer) {
        const auto phone = normalizePhPhone(form.phoneText());
        // The typed number must have normalised before it is compared: two empty optionals are
        // equal, so otherwise any customer with an unreadable number would match.
        if (phone && deps.customers)
            for (const Customer& c : deps.customers->allCustomers())
                if (normalizePhPhone(c.mobileNumber) == phone) {
                    existing = c;
                    break;
                }
        // The right to add matters only when no customer was found; linking an existing one needs
        // no such right.
        const bool mayAdd = deps.mayAddCustomer ? deps.mayAddCustomer() : deps.laundry.canOperateLaundry();
        if (!existing && !mayAdd) {
            const bool signedIn = deps.customers && deps.customers->access().signedIn;
            out.message = signedIn ? QString::fromLatin1(LaundryOrderForm::kAddCustomerRefused)
                                   : QString::fromLatin1(LaundryViewModel::kSignInRequired);
            return out;
        }
    }
    // Set only after the early returns above, none of which would clear it again.
    form.setSaving(true);
    const Clock& clock = deps.clock ? *deps.clock : Clock::system();
    const QDateTime now = clock.nowDateTime();
    auto newId = [&] { return deps.uuid ? deps.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces); };
    QString message = form.isEditing() ? QStringLiteral("Order updated.") : QStringLiteral("Laundry order saved.");
    try {
        if (wantsCustomer) {
            const auto phone = normalizePhPhone(form.phoneText());
            if (existing) {
                // The stored name and number replace the typed ones, so the order built below
                // carries those of the record.
                form.linkCustomer(*existing);
                message = QStringLiteral("Existing customer found. Order linked to customer record.");
            } else {
                // Thrown inside the try, so it ends in the general failure message and no order is
                // created.
                if (!deps.customers) throw AppError::state(QStringLiteral("Customers are not available."));
                Customer c;
                c.id = newId();
                c.name = form.nameText().trimmed();
                c.mobileNumber = phone.value_or(form.phoneText().trimmed());
                c.notes = QStringLiteral("Laundry Customer");
                c.creditEnabled = true;
                c.creditLimit = 0;
                c.currentBalance = 0;
                c.availableCredit = 0;
                c.creditStatus = QStringLiteral("active");
                c.defaultDueDays = 30;
                c.createdAt = isoTimestamp(now);
                // Linked at once: should the order fail, a retry uses this customer.
                form.setLinkedCustomerId(deps.customers->addCustomerAtCounter(c).id);
                message = QStringLiteral("Customer saved and laundry order created.");
            }
        }
        // Built only after the customer step, because buildOrder copies the linked id, name and
        // phone from the form.
        const LaundryOrder order =
            form.buildOrder(now, newId(), form.isEditing() ? QString() : LaundryOrderForm::newOrderNumber(now));
        out.order = form.isEditing() ? deps.laundry.saveOrder(order) : deps.laundry.createOrder(order, form.service());
        // Reached only when the store call returned; if it throws, saved stays false and order
        // stays empty.
        out.saved = true;
        out.message = message;
    } catch (const std::exception&) {
        out.message = QString::fromLatin1(LaundryOrderForm::kSaveFailed);
    }
    // A std::exception is absorbed above, so the form is released after a failure as well and the
    // user can try again.
    form.setSaving(false);
    return out;
}

}  // namespace qpos
