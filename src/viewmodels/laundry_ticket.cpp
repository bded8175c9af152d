#include "viewmodels/laundry_ticket.h"

#include <QRegularExpression>
#include <cmath>

#include "models/laundry_computation.h"
#include "services/thermal_printer_service.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/money.h"
#include "viewmodels/laundry_board_rules.h"

namespace qpos {

namespace laundry_ticket {

int receiptWidth(const QString& paperSize) { return paperSize.toLower().contains(QLatin1String("80")) ? 48 : 32; }

QString centerText(const QString& text, int width) {
    const QString t = text.trimmed();
    if (t.size() >= width) return t;
    return QString((width - t.size()) / 2, QLatin1Char(' ')) + t;
}

QString labelValueLine(const QString& label, const QString& value, int width) {
    const QString left = label + QLatin1Char(':');
    if (left.size() + value.size() + 1 > width) return left + QLatin1Char(' ') + value;
    return left + QString(width - left.size() - value.size(), QLatin1Char(' ')) + value;
}

QString moneyLine(const QString& label, double amount, int width) {
    return labelValueLine(label, AppFormatters::currency(amount), width);
}

QStringList wrapText(const QString& text, int width) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : piece.trimmed().split(blanks, Qt::SkipEmptyParts)) {
            if (line.isEmpty())
                line = word;
            else if (line.size() + 1 + word.size() <= width)
                line += QLatin1Char(' ') + word;
            else {
                out << line;
                line = word;
            }
        }
        if (!line.isEmpty()) out << line;
    }
    if (out.isEmpty()) out << QString();
    return out;
}

namespace {

std::optional<double> metaNumber(const QMap<QString, QString>& meta, const char* key) {
    const QString text = meta.value(QString::fromLatin1(key)).trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString dateTimeOrText(const QString& text) {
    const QDateTime parsed = parseTimestamp(text);
    return parsed.isValid() ? AppFormatters::dateTime(parsed) : text;
}

QString completionText(const LaundryOrder& order) {
    QString text = order.completedAt.value_or(QString());
    if (text.trimmed().isEmpty()) text = order.updatedAt.value_or(QString());
    if (text.trimmed().isEmpty()) text = order.createdAt;
    return dateTimeOrText(text);
}

QString addOnLabel(const LaundryAddOn& a) {
    QString label = a.name;
    if (!a.unit.trimmed().isEmpty())
        label += QLatin1Char(' ') + AppFormatters::quantity(a.quantity) + QLatin1Char(' ') + a.unit;
    return label + QLatin1Char(' ') + AppFormatters::currency(a.price);
}

}  // namespace

Charges chargesFor(const LaundryOrder& order, const QList<LaundryRecipeItem>& recipe,
                   const QList<LaundrySupply>& supplies) {
    const QMap<QString, QString> meta = laundry_board::orderMeta(order.notes);
    Charges c;
    const std::optional<double> serviceTotal = metaNumber(meta, "service_total");
    if (serviceTotal && *serviceTotal > 0)
        c.serviceAmount = *serviceTotal;
    else if (order.quantityType == QLatin1String("fixed"))
        c.serviceAmount = order.rate;
    else
        c.serviceAmount = roundMoney(order.quantity * order.rate);
    qint64 addOns = 0;
    for (const LaundryAddOn& a : order.addOns) addOns += toCentavos(a.price);
    c.addOnsTotal = fromCentavos(addOns);
    c.orderFee = metaNumber(meta, "fee").value_or(0);
    qint64 included = 0;
    for (const LaundryRecipeItem& row : recipe) {
        for (const LaundrySupply& s : supplies) {
            if (s.id != row.supplyId) continue;
            if (s.costPerUnit > 0)
                included +=
                    toCentavos(LaundryComputationHelper::supplyDeductionQuantity(row, order.quantity) * s.costPerUnit);
            break;
        }
    }
    if (included <= 0)
        included = std::max<qint64>(
            0, toCentavos(order.subtotal) - toCentavos(c.serviceAmount) - addOns - toCentavos(c.orderFee));
    c.includedSupplies = fromCentavos(included);
    return c;
}

QStringList lines(const Input& in) {
    const int w = in.width;
    const QString rule(w, QLatin1Char('-'));
    const LaundryOrder& o = in.order;
    const bool receipt = in.finalReceipt;
    const QMap<QString, QString> meta = laundry_board::orderMeta(o.notes);
    QStringList out;
    if (!in.storeName.trimmed().isEmpty()) out << centerText(in.storeName, w);
    if (!in.storeAddress.trimmed().isEmpty()) out << wrapText(in.storeAddress, w);
    if (!in.storeContact.trimmed().isEmpty()) out << wrapText(QStringLiteral("Contact: ") + in.storeContact, w);
    out << rule;
    out << centerText(receipt ? QStringLiteral("LAUNDRY FINAL RECEIPT") : QStringLiteral("LAUNDRY CLAIM STUB"), w);
    out << rule;
    out << labelValueLine(QStringLiteral("Order #"), o.orderNumber, w);
    if (receipt) {
        out << labelValueLine(QStringLiteral("Date Paid"), in.paidAt ? dateTimeOrText(*in.paidAt) : QStringLiteral("-"),
                              w);
        out << labelValueLine(QStringLiteral("Completed"), completionText(o), w);
    } else {
        out << labelValueLine(QStringLiteral("Date"), AppFormatters::dateTime(in.printedAt), w);
    }
    out << wrapText(QStringLiteral("Customer: ") + o.customerName, w);
    if (!o.contactNumber.trimmed().isEmpty()) out << wrapText(QStringLiteral("Contact: ") + o.contactNumber, w);
    if (in.visitNumber > 0)
        out << labelValueLine(QStringLiteral("Laundry Visit No."), QString::number(in.visitNumber), w);
    out << rule;
    out << centerText(QStringLiteral("SERVICE DETAILS"), w);
    out << wrapText(o.serviceName, w);
    out << labelValueLine(
        QStringLiteral("Quantity"),
        AppFormatters::quantity(o.quantity) + QLatin1Char(' ') + laundry_board::quantityUnit(o.quantityType), w);
    if (o.pickupAt && !o.pickupAt->trimmed().isEmpty())
        out << labelValueLine(receipt ? QStringLiteral("Pickup Schedule") : QStringLiteral("Pickup"),
                              laundry_board::shortDate(*o.pickupAt), w);
    out << labelValueLine(QStringLiteral("Order Type"),
                          laundry_board::orderTypeLabel(meta.value(QStringLiteral("order_type"))), w);
    out << labelValueLine(QStringLiteral("Status"), laundry_board::stageLabel(laundry_board::displayStatus(o.status)),
                          w);
    out << rule;
    out << centerText(QStringLiteral("CHARGES"), w);
    const Charges& c = in.charges;
    out << moneyLine(QStringLiteral("Service Amount"), c.serviceAmount, w);
    if (toCentavos(c.includedSupplies) > 0)
        out << moneyLine(QStringLiteral("Included Supplies"), c.includedSupplies, w);
    for (const LaundryAddOn& a : o.addOns) out << wrapText(QStringLiteral("Add-on: ") + addOnLabel(a), w);
    if (toCentavos(c.addOnsTotal) > 0) out << moneyLine(QStringLiteral("Add-ons"), c.addOnsTotal, w);
    if (toCentavos(c.orderFee) > 0) out << moneyLine(QStringLiteral("Order Fee"), c.orderFee, w);
    out << moneyLine(QStringLiteral("Subtotal"), o.subtotal, w);
    if (toCentavos(o.discount) > 0) out << moneyLine(QStringLiteral("Discount"), -o.discount, w);
    if (receipt) {
        out << rule;
        out << moneyLine(QStringLiteral("Total"), o.total, w);
        out << moneyLine(QStringLiteral("Paid"), o.paidAmount, w);
        out << moneyLine(QStringLiteral("Balance"), o.balance, w);
        out << labelValueLine(QStringLiteral("Payment"),
                              laundry_board::paymentLabel(o.paymentStatus) + QStringLiteral(" / ") + o.paymentMethod,
                              w);
    }
    out << rule;
    const QString address = meta.value(QStringLiteral("address")).trimmed();
    if (!address.isEmpty()) out << wrapText(QStringLiteral("Address: ") + address, w);
    const QString schedule = meta.value(QStringLiteral("schedule")).trimmed();
    if (!schedule.isEmpty()) out << labelValueLine(QStringLiteral("Schedule"), laundry_board::shortDate(schedule), w);
    const QString notes = laundry_board::visibleNotes(o.notes);
    if (!notes.isEmpty()) out << wrapText(QStringLiteral("Notes: ") + notes, w);
    out << rule;
    if (receipt) {
        out << centerText(QStringLiteral("Thank you for choosing us."), w);
    } else {
        out << centerText(QStringLiteral("Please present this stub"), w);
        out << centerText(QStringLiteral("when claiming your laundry."), w);
    }
    out << rule;
    return out;
}

QString printedMessage(bool finalReceipt) {
    return finalReceipt ? QStringLiteral("Laundry receipt printed.") : QStringLiteral("Laundry claim stub printed.");
}

}  // namespace laundry_ticket

LaundryTicketPrinter::LaundryTicketPrinter(Dependencies deps) : deps_(std::move(deps)) {}

QString LaundryTicketPrinter::keyOf(const QString& orderId, bool finalReceipt) {
    return orderId + (finalReceipt ? QStringLiteral(":receipt") : QStringLiteral(":stub"));
}

std::optional<QStringList> LaundryTicketPrinter::compose(const LaundryOrder& order, bool finalReceipt) const {
    const std::optional<StoreSettings> settings = deps_.settings ? deps_.settings() : std::nullopt;
    if (!settings) return std::nullopt;
    laundry_ticket::Input in;
    in.storeName = settings->storeName;
    in.storeAddress = settings->address;
    in.storeContact = settings->contactNumber;
    in.order = order;
    in.finalReceipt = finalReceipt;
    in.width = laundry_ticket::receiptWidth(settings->printerPaperSize);
    if (!order.customerId.trimmed().isEmpty() && deps_.visitCount) in.visitNumber = deps_.visitCount(order.customerId);
    const QList<LaundryRecipeItem> recipe = deps_.recipe ? deps_.recipe(order.serviceId) : QList<LaundryRecipeItem>{};
    const QList<LaundrySupply> supplies = deps_.supplies ? deps_.supplies() : QList<LaundrySupply>{};
    in.charges = laundry_ticket::chargesFor(order, recipe, supplies);
    in.printedAt = deps_.now ? deps_.now() : QDateTime::currentDateTime();
    if (finalReceipt && order.salesTransactionId && !order.salesTransactionId->trimmed().isEmpty() && deps_.saleTime)
        in.paidAt = deps_.saleTime(*order.salesTransactionId);
    return laundry_ticket::lines(in);
}

QFuture<LaundryTicketPrinter::Outcome> LaundryTicketPrinter::print(const LaundryOrder& order, bool finalReceipt) {
    const QString key = keyOf(order.id, finalReceipt);
    if (running_.contains(key)) return QtFuture::makeReadyFuture(Outcome::busy);
    running_.insert(key);
    if (deps_.changed) deps_.changed();
    const auto end = [this, key](Outcome outcome) {
        running_.remove(key);
        if (deps_.changed) deps_.changed();
        return QtFuture::makeReadyFuture(outcome);
    };
    try {
        const std::optional<StoreSettings> settings = deps_.settings ? deps_.settings() : std::nullopt;
        if (!settings) return end(Outcome::noSettings);
        if (!deps_.printer) return end(Outcome::noPrinter);
        BluetoothPrinterService* printer = deps_.printer;
        return printer->ensureConnected(*settings)
            .then(context_.get(),
                  [this, printer, order, finalReceipt, settings = *settings, end](bool connected) {
                      if (!connected) return end(Outcome::noPrinter);
                      std::optional<QStringList> composed;
                      try {
                          composed = compose(order, finalReceipt);
                      } catch (...) {
                          return end(Outcome::failed);
                      }
                      if (!composed) return end(Outcome::failed);
                      return printer
                          ->printLines(*composed, settings.printerConnectionType, settings.printerPaperSize, settings,
                                       !settings.receiptLogoPath.trimmed().isEmpty())
                          .then(context_.get(),
                                [end](bool sent) { return end(sent ? Outcome::printed : Outcome::failed); })
                          .unwrap();
                  })
            .unwrap();
    } catch (...) {
        return end(Outcome::failed);
    }
}

}  // namespace qpos
