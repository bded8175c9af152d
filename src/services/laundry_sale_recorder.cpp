/*
 * Turns a finished laundry order into one completed, paid sale with a single service line and a
 * single payment, and hands them to the sale recorder to be stored. recordLaundrySale settles the
 * cashier, the shift and the store's tax settings first, then the amounts, and then fills the
 * sale, the payment and the line from the same values so that the three agree. saleCommitted is a
 * second step, for the caller to run once the sale is committed.
 */
#include "services/laundry_sale_recorder.h"

#include <QStringList>
#include <QUuid>
#include <algorithm>

#include "models/payment.h"
#include "models/payment_method_config.h"
#include "models/pos_transaction.h"
#include "models/store_settings.h"
#include "repositories/cashier_shift_repository.h"
#include "services/sale_recorder.h"
#include "services/tax_engine_service.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

namespace qpos {

LaundrySaleRecorder::LaundrySaleRecorder(Dependencies deps) : deps_(std::move(deps)) {}

QString LaundrySaleRecorder::newId() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString LaundrySaleRecorder::saleNotes(const LaundryOrder& order) {
    return QStringLiteral("Laundry Order: ") + order.serviceName + QStringLiteral(" | ") + order.orderNumber;
}

// The quantity is left out for the type "fixed": such an order with one add-on named Softener
// gives "fixed | Add-ons: Softener".
QString LaundrySaleRecorder::lineDetails(const LaundryOrder& order) {
    QString details = order.quantityType;
    if (order.quantityType != QLatin1String("fixed"))
        details += QLatin1Char(' ') + AppFormatters::quantity(order.quantity);
    QStringList names;
    for (const LaundryAddOn& a : order.addOns) names << a.name;
    if (!names.isEmpty()) details += QStringLiteral(" | Add-ons: ") + names.join(QStringLiteral(", "));
    return details;
}

QString LaundrySaleRecorder::recordLaundrySale(const LaundryOrder& order, const LaundryCashier& cashier) {
    // A user id of blanks counts as not signed in. The throw comes before the shift lookup and the
    // invoice number, so nothing has been used up by then.
    if (cashier.userId.trimmed().isEmpty())
        throw AppError::state(QStringLiteral("Sign in before completing a laundry sale."));
    // One time serves the whole sale, so the sale's createdAt and the payment's createdAt and
    // paidAt are identical.
    const QString now = (deps_.clock ? *deps_.clock : Clock::system()).now().toIso();
    // The signed-in cashier's own shift here; without one, the shift open on
    // this terminal, whose drawer takes the cash.
    std::optional<CashierShift> shift = deps_.shifts.getActiveShiftForCashier(cashier.userId);
    if (!shift) shift = deps_.shifts.getNewestOpenShiftHere();

    StoreSettings settings;
    try {
        if (deps_.settings) settings = deps_.settings();
    } catch (const std::exception& e) {
        // No settings row: the store is not VAT-registered.
        qCWarning(lcSales).noquote() << QStringLiteral("Laundry sale without store settings: ") + errorText(e);
    }

    // One line for the order: its amount before discount, the discount off it.
    const double total = std::max(0.0, order.total);
    // A subtotal of 500 with a total of 450 gives gross 500 and discount 50. A total above the
    // subtotal, say 520 over 500, raises gross to 520 with discount 0, so the discount cannot turn
    // negative.
    const double gross = std::max(order.subtotal, total);
    const struct { double gross, discount; } line{gross, gross - total};

    TaxEngineService::Input tax;
    tax.lines.append(TaxLineInput{line.gross, line.discount, ProductTaxType::vatable});
    // Inclusive pricing treats VAT as part of the line amount, which is why the grand total below
    // can stay the order's own total.
    tax.pricingMode = VatPricingMode::inclusive;
    tax.vatRegistered = settings.taxMode == QLatin1String("vat_registered");
    tax.vatRate = settings.taxRate;
    const TaxBreakdown breakdown = TaxEngineService::calculate(tax);

    PosTransaction sale;
    sale.id = newId();
    // Taken after the settings and the tax calculation, so an exception from either uses up no
    // invoice number.
    sale.invoiceNumber = deps_.recorder.nextInvoiceNumber();
    sale.cashierId = cashier.userId;
    sale.cashierName = cashier.userName.trimmed().isEmpty() ? QStringLiteral("Laundry") : cashier.userName;
    sale.orderType = QStringLiteral("laundry_order");
    if (!order.customerId.trimmed().isEmpty()) sale.customerId = order.customerId;
    sale.customerName = order.customerName;
    sale.subtotal = gross;
    sale.discountTotal = breakdown.discountTotal;
    sale.taxTotal = breakdown.vatAmount;
    sale.grandTotal = total;
    sale.paymentMethod = order.paymentMethod;
    // Kept between 0 and the total: 500 handed over for a total of 450 is stored as 450, which
    // agrees with the change of 0 below.
    sale.cashReceived = std::min(std::max(0.0, order.paidAmount), total);
    sale.changeAmount = 0;
    sale.status = QStringLiteral("completed");
    sale.createdAt = now;
    sale.notes = saleNotes(order);
    sale.syncStatus = QStringLiteral("pending");
    sale.kitchenStatus = QStringLiteral("completed");
    sale.deviceId = deps_.shifts.thisDeviceId();
    if (shift) {
        sale.shiftId = shift->id;
        sale.deviceName = shift->deviceName;
    }
    const PaymentMethodConfig method = PaymentMethodConfig::fromName(order.paymentMethod);
    sale.paymentMethodId = PaymentMethodConfig::normalizeCode(order.paymentMethod);
    sale.paymentMethodName = order.paymentMethod;
    sale.paymentType = method.type;
    sale.paymentReference = order.paymentReference;
    sale.balanceStatus = QStringLiteral("paid");
    sale.paymentStatus = QStringLiteral("paid");

    Payment payment;
    payment.id = newId();
    payment.transactionId = sale.id;
    payment.method = order.paymentMethod;
    payment.amount = total;
    payment.receivedAmount = sale.cashReceived;
    payment.changeAmount = 0;
    payment.createdAt = now;
    if (!order.paymentReference.isEmpty()) payment.notes = order.paymentReference;
    payment.paymentMethodId = sale.paymentMethodId;
    payment.paymentMethodName = order.paymentMethod;
    payment.paymentType = method.type;
    payment.referenceNumber = order.paymentReference;
    payment.paidAt = now;
    payment.cashierId = cashier.userId;

    SaleRecorder::ServiceLine item;
    item.productId = order.serviceId;
    item.productName = QStringLiteral("Laundry - ") + order.serviceName;
    item.categoryId = QStringLiteral("laundry_shop");
    item.categoryName = QStringLiteral("Laundry");
    item.variantDetails = lineDetails(order);
    // The quantity is 1 whatever the order weighs, because the unit price is already the whole
    // order's amount: 3.2 kilos for 160 are stored as 1 at 160, and the 3.2 stays in the details
    // text.
    item.quantity = 1;
    item.unitPrice = line.gross;
    item.discount = line.discount;
    return deps_.recorder.saveServiceSale({item}, payment, breakdown, sale);
}

void LaundrySaleRecorder::saleCommitted(const QString& saleId) { deps_.recorder.pushCommittedSale(saleId); }

}  // namespace qpos
