/*
 * Turns a laundry order into a claim stub or a final receipt and prints it on the thermal printer
 * or through the system print dialog. LaundryTicketPrinter::input gathers settings, charges and
 * times into an Input, entries lays that out as one list, and lines and document each shape the
 * same list, so a change of content reaches both outputs. print holds the order's key in running_
 * while a job runs and frees it in its end lambda, which also tells the listener.
 */
#include "viewmodels/laundry_ticket.h"

#include <QRegularExpression>
#include <cmath>

#include "models/laundry_computation.h"
#include "platform/print_service.h"
#include "services/documents/document_support.h"
#include "services/documents/receipt_pdf_service.h"
#include "services/thermal_printer_service.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"
#include "utils/money.h"
#include "viewmodels/laundry_board_rules.h"

namespace qpos {

namespace laundry_ticket {

// Only lines() works with this column count; document() takes its sizes from the paper size
// itself.
int receiptWidth(const QString& paperSize) { return paperSize.toLower().contains(QLatin1String("80")) ? 48 : 32; }

QString centerText(const QString& text, int width) {
    const QString t = text.trimmed();
    if (t.size() >= width) return t;
    // The division drops an odd blank: 15 characters in 32 columns leave 17, so 8 go in front.
    return QString((width - t.size()) / 2, QLatin1Char(' ')) + t;
}

QString labelValueLine(const QString& label, const QString& value, int width) {
    const QString left = label + QLatin1Char(':');
    // The 1 keeps at least one blank between the two. At width 32, a left part of 10 and a value
    // of 21 just fit with one blank; a value of 22 takes this branch and gives 33 characters.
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
        // Splitting on runs of white space collapses repeated blanks and tabs. At width 10, "wash
        // and fold" gives "wash and" (8 characters) and then "fold", since 8 + 1 + 4 is 13.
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
        // The last line of a piece is still pending when its words run out; a blank piece has none
        // to add.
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

// A timestamp that cannot be parsed is printed as it stands, so the ticket still shows what was
// stored.
QString dateTimeOrText(const QString& text) {
    const QDateTime parsed = parseTimestamp(text);
    return parsed.isValid() ? AppFormatters::dateTime(parsed) : text;
}

// Takes the first of the completed, updated and created times that is not blank, so an order
// without a completion time still prints a date.
QString completionText(const LaundryOrder& order) {
    QString text = order.completedAt.value_or(QString());
    if (text.trimmed().isEmpty()) text = order.updatedAt.value_or(QString());
    if (text.trimmed().isEmpty()) text = order.createdAt;
    return dateTimeOrText(text);
}

// The quantity appears only together with a unit. The price is printed as held, not multiplied by
// the quantity, which matches how chargesFor adds it up.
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
    // A stored total of 0 or less counts as absent and the rate decides instead.
    if (serviceTotal && *serviceTotal > 0)
        c.serviceAmount = *serviceTotal;
    else if (order.quantityType == QLatin1String("fixed"))
        c.serviceAmount = order.rate;
    else
        c.serviceAmount = roundMoney(order.quantity * order.rate);
    // Sums run in whole centavos so that adding many prices gathers no floating-point error.
    qint64 addOns = 0;
    for (const LaundryAddOn& a : order.addOns) addOns += toCentavos(a.price);
    c.addOnsTotal = fromCentavos(addOns);
    c.orderFee = metaNumber(meta, "fee").value_or(0);
    qint64 included = 0;
    for (const LaundryRecipeItem& row : recipe) {
        for (const LaundrySupply& s : supplies) {
            // The first supply with the row's id settles the row. One without a cost adds nothing,
            // and neither does a row whose supply is not in the list.
            if (s.id != row.supplyId) continue;
            if (s.costPerUnit > 0)
                included +=
                    toCentavos(LaundryComputationHelper::supplyDeductionQuantity(row, order.quantity) * s.costPerUnit);
            break;
        }
    }
    // With no priced recipe supplies, the rest of the subtotal stands in. A subtotal of 250 with
    // service 180, add-ons 30 and fee 20 leaves 25000 - 18000 - 3000 - 2000 = 2000 centavos, so
    // 20. The floor at 0 covers a subtotal smaller than its parts.
    if (included <= 0)
        included = std::max<qint64>(
            0, toCentavos(order.subtotal) - toCentavos(c.serviceAmount) - addOns - toCentavos(c.orderFee));
    c.includedSupplies = fromCentavos(included);
    return c;
}

// Decides the content and order of the ticket: entries print in the order they are added. Blank
// optional fields add no entry, so they leave no bare label behind.
QList<Entry> entries(const Input& in) {
    using K = Entry::Kind;
    const LaundryOrder& o = in.order;
    const bool receipt = in.finalReceipt;
    // The order type, address and schedule have no fields of their own here; they are read out of
    // the notes text, and visibleNotes supplies the part printed as notes further down.
    const QMap<QString, QString> meta = laundry_board::orderMeta(o.notes);
    QList<Entry> out;
    const auto add = [&out](K kind, const QString& label, const QString& value = {}) {
        out.append({kind, label, value});
    };
    const auto money = [&add](const QString& label, double amount) {
        add(K::labelValue, label, AppFormatters::currency(amount));
    };
    if (!in.storeName.trimmed().isEmpty()) add(K::title, in.storeName);
    if (!in.storeAddress.trimmed().isEmpty()) add(K::wrapped, in.storeAddress);
    if (!in.storeContact.trimmed().isEmpty()) add(K::wrapped, QStringLiteral("Contact: ") + in.storeContact);
    add(K::rule, {});
    add(K::heading, receipt ? QStringLiteral("LAUNDRY FINAL RECEIPT") : QStringLiteral("LAUNDRY CLAIM STUB"));
    add(K::rule, {});
    // document() recognises this entry by its exact label to give it the number style, so the two
    // texts must change together.
    add(K::labelValue, QStringLiteral("Order #"), o.orderNumber);
    if (receipt) {
        add(K::labelValue, QStringLiteral("Date Paid"), in.paidAt ? dateTimeOrText(*in.paidAt) : QStringLiteral("-"));
        add(K::labelValue, QStringLiteral("Completed"), completionText(o));
    } else {
        add(K::labelValue, QStringLiteral("Date"), AppFormatters::dateTime(in.printedAt));
    }
    add(K::wrapped, QStringLiteral("Customer: ") + o.customerName);
    if (!o.contactNumber.trimmed().isEmpty()) add(K::wrapped, QStringLiteral("Contact: ") + o.contactNumber);
    if (in.visitNumber > 0) add(K::labelValue, QStringLiteral("Laundry Visit No."), QString::number(in.visitNumber));
    add(K::rule, {});
    add(K::heading, QStringLiteral("SERVICE DETAILS"));
    add(K::wrapped, o.serviceName);
    add(K::labelValue, QStringLiteral("Quantity"),
        AppFormatters::quantity(o.quantity) + QLatin1Char(' ') + laundry_board::quantityUnit(o.quantityType));
    if (o.pickupAt && !o.pickupAt->trimmed().isEmpty())
        add(K::labelValue, receipt ? QStringLiteral("Pickup Schedule") : QStringLiteral("Pickup"),
            laundry_board::shortDate(*o.pickupAt));
    add(K::labelValue, QStringLiteral("Order Type"),
        laundry_board::orderTypeLabel(meta.value(QStringLiteral("order_type"))));
    add(K::labelValue, QStringLiteral("Status"), laundry_board::stageLabel(laundry_board::displayStatus(o.status)));
    add(K::rule, {});
    add(K::heading, QStringLiteral("CHARGES"));
    const Charges& c = in.charges;
    money(QStringLiteral("Service Amount"), c.serviceAmount);
    // Optional amounts are compared in centavos, so one that would print as zero, such as 0.004,
    // gives no line.
    if (toCentavos(c.includedSupplies) > 0) money(QStringLiteral("Included Supplies"), c.includedSupplies);
    for (const LaundryAddOn& a : o.addOns) add(K::wrapped, QStringLiteral("Add-on: ") + addOnLabel(a));
    if (toCentavos(c.addOnsTotal) > 0) money(QStringLiteral("Add-ons"), c.addOnsTotal);
    if (toCentavos(c.orderFee) > 0) money(QStringLiteral("Order Fee"), c.orderFee);
    money(QStringLiteral("Subtotal"), o.subtotal);
    // The discount is held as a positive amount and negated only for print.
    if (toCentavos(o.discount) > 0) money(QStringLiteral("Discount"), -o.discount);
    // Totals, payments and balance belong to the receipt alone; a stub's charges end with the
    // subtotal or the discount.
    if (receipt) {
        add(K::rule, {});
        money(QStringLiteral("Total"), o.total);
        money(QStringLiteral("Paid"), o.paidAmount);
        money(QStringLiteral("Balance"), o.balance);
        add(K::labelValue, QStringLiteral("Payment"),
            laundry_board::paymentLabel(o.paymentStatus) + QStringLiteral(" / ") + o.paymentMethod);
    }
    add(K::rule, {});
    const QString address = meta.value(QStringLiteral("address")).trimmed();
    if (!address.isEmpty()) add(K::wrapped, QStringLiteral("Address: ") + address);
    const QString schedule = meta.value(QStringLiteral("schedule")).trimmed();
    if (!schedule.isEmpty()) add(K::labelValue, QStringLiteral("Schedule"), laundry_board::shortDate(schedule));
    const QString notes = laundry_board::visibleNotes(o.notes);
    if (!notes.isEmpty()) add(K::wrapped, QStringLiteral("Notes: ") + notes);
    add(K::rule, {});
    if (receipt) {
        add(K::centred, QStringLiteral("Thank you for choosing us."));
    } else {
        add(K::centred, QStringLiteral("Please present this stub"));
        add(K::centred, QStringLiteral("when claiming your laundry."));
    }
    add(K::rule, {});
    return out;
}

// Shapes the entries for the thermal printer. A wrapped entry may add several lines and each other
// kind adds exactly one. Long titles and values are not cut, so a line can be wider than the
// width.
QStringList lines(const Input& in) {
    const int w = in.width;
    QStringList out;
    for (const Entry& e : entries(in)) {
        switch (e.kind) {
        case Entry::Kind::title:
        case Entry::Kind::heading:
        case Entry::Kind::centred: out << centerText(e.text, w); break;
        case Entry::Kind::labelValue: out << labelValueLine(e.text, e.value, w); break;
        case Entry::Kind::wrapped: out << wrapText(e.text, w); break;
        case Entry::Kind::rule: out << QString(w, QLatin1Char('-')); break;
        }
    }
    return out;
}

// Shapes the entries into layout blocks, ignoring the column width in the input: long text is left
// to the layout.
doc::Document document(const Input& in, const QString& paperSize, const std::optional<QImage>& logo) {
    using namespace doc;
    const bool a4 = ReceiptPdfService::isA4Paper(paperSize);
    // The other sizes build on this one: a title is 14 on A4 and 12 on a roll, a heading 12 and
    // 10.
    const double size = a4 ? 11 : 9;
    std::vector<BlockPtr> blocks;
    if (logo) blocks.push_back(pad(image(*logo, a4 ? 168 : 120, a4 ? 76 : 52), 0, 6));
    for (const Entry& e : entries(in)) {
        switch (e.kind) {
        case Entry::Kind::title: blocks.push_back(ReceiptPdfService::_center(e.text, true, size + 3)); break;
        case Entry::Kind::heading: blocks.push_back(ReceiptPdfService::_center(e.text, true, size + 1)); break;
        case Entry::Kind::centred: blocks.push_back(ReceiptPdfService::_center(e.text, false, size)); break;
        case Entry::Kind::labelValue:
            blocks.push_back(e.text == QLatin1String("Order #")
                                 ? ReceiptPdfService::_numberLine(e.text + QLatin1Char(':'), e.value, true, size)
                                 : ReceiptPdfService::_line(e.text + QLatin1Char(':'), e.value, false, size));
            break;
        case Entry::Kind::wrapped: blocks.push_back(pad(text(e.text, TextStyle{size}), 1.5, 1.5)); break;
        case Entry::Kind::rule: blocks.push_back(ReceiptPdfService::_divider()); break;
        }
    }
    Document d;
    // Both branches move the blocks into the one section, so the list must not be used after this.
    if (a4)
        d.addSection({documents::kA4Width, documents::kA4Height, QMarginsF(32, 32, 32, 32), std::move(blocks)});
    else
        d.addSection({ReceiptPdfService::_paperFormat(paperSize).width(), 0, QMarginsF(10, 10, 10, 10),
                      std::move(blocks)});
    return d;
}

QString jobName(const LaundryOrder& order, bool finalReceipt) {
    return documents::documentFileName(finalReceipt ? QStringLiteral("laundry_receipt")
                                                    : QStringLiteral("laundry_claim_stub"),
                                       order.orderNumber);
}

QString printedMessage(bool finalReceipt) {
    return finalReceipt ? QStringLiteral("Laundry receipt printed.") : QStringLiteral("Laundry claim stub printed.");
}

}  // namespace laundry_ticket

LaundryTicketPrinter::LaundryTicketPrinter(Dependencies deps) : deps_(std::move(deps)) {}

// The suffix keeps the two forms apart, so a stub and a receipt of the same order do not block
// each other.
QString LaundryTicketPrinter::keyOf(const QString& orderId, bool finalReceipt) {
    return orderId + (finalReceipt ? QStringLiteral(":receipt") : QStringLiteral(":stub"));
}

// Reads everything anew on each call. Only missing settings stop it; each other dependency may be
// unset and has a fallback: no visit line, no recipe or supplies (chargesFor then uses the rest of
// the subtotal), the current time, or no paid time.
std::optional<laundry_ticket::Input> LaundryTicketPrinter::input(const LaundryOrder& order, bool finalReceipt) const {
    const std::optional<StoreSettings> settings = deps_.settings ? deps_.settings() : std::nullopt;
    if (!settings) return std::nullopt;
    laundry_ticket::Input in;
    in.storeName = settings->storeName;
    in.storeAddress = settings->address;
    in.storeContact = settings->contactNumber;
    in.order = order;
    in.finalReceipt = finalReceipt;
    in.width = laundry_ticket::receiptWidth(settings->printerPaperSize);
    // An order without a customer id keeps visit number 0, since there is no customer to count
    // orders for.
    if (!order.customerId.trimmed().isEmpty() && deps_.visitCount) in.visitNumber = deps_.visitCount(order.customerId);
    const QList<LaundryRecipeItem> recipe = deps_.recipe ? deps_.recipe(order.serviceId) : QList<LaundryRecipeItem>{};
    const QList<LaundrySupply> supplies = deps_.supplies ? deps_.supplies() : QList<LaundrySupply>{};
    in.charges = laundry_ticket::chargesFor(order, recipe, supplies);
    in.printedAt = deps_.now ? deps_.now() : QDateTime::currentDateTime();
    // A sale is looked up only for a receipt whose order carries a sale id; otherwise paidAt stays
    // empty.
    if (finalReceipt && order.salesTransactionId && !order.salesTransactionId->trimmed().isEmpty() && deps_.saleTime)
        in.paidAt = deps_.saleTime(*order.salesTransactionId);
    return in;
}

std::optional<QStringList> LaundryTicketPrinter::compose(const LaundryOrder& order, bool finalReceipt) const {
    const std::optional<laundry_ticket::Input> in = input(order, finalReceipt);
    if (!in) return std::nullopt;
    return laundry_ticket::lines(*in);
}

// The path through the system dialog, taken when there is no thermal printer or it did not
// connect. It runs to its outcome before returning, and standard exceptions become a logged
// failure.
LaundryTicketPrinter::Outcome LaundryTicketPrinter::printOnOffice(const LaundryOrder& order, bool finalReceipt,
                                                                  const StoreSettings& settings) {
    if (!deps_.office) return Outcome::noPrinter;
    try {
        const std::optional<laundry_ticket::Input> in = input(order, finalReceipt);
        // input() fetches the settings itself, apart from the ones passed in, so it can still come
        // back empty here.
        if (!in) return Outcome::failed;
        // The callback borrows the input and the settings by reference, so it is valid only while
        // this function runs. A false answer is reported as cancelled, not as failed.
        const bool printed = deps_.office->printDocument(laundry_ticket::jobName(order, finalReceipt), [&] {
            return laundry_ticket::document(*in, settings.printerPaperSize,
                                            ReceiptPdfService::_loadReceiptLogo(settings));
        });
        return printed ? Outcome::printed : Outcome::cancelled;
    } catch (const std::exception& e) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Laundry ticket print failed: ") + errorText(e);
        return Outcome::failed;
    }
}

// Starts a job and picks its route: the dialog at once when no thermal printer is set, otherwise
// the thermal printer, with the dialog as fallback if connecting fails.
QFuture<LaundryTicketPrinter::Outcome> LaundryTicketPrinter::print(const LaundryOrder& order, bool finalReceipt) {
    const QString key = keyOf(order.id, finalReceipt);
    // This return must not go through end, which would remove the key of the print still running.
    if (running_.contains(key)) return QtFuture::makeReadyFuture(Outcome::busy);
    running_.insert(key);
    if (deps_.changed) deps_.changed();
    // Frees the key before calling changed, so a listener that asks isPrinting already sees the
    // job as over. It returns a ready future so that each branch has the same return type.
    const auto end = [this, key](Outcome outcome) {
        running_.remove(key);
        if (deps_.changed) deps_.changed();
        return QtFuture::makeReadyFuture(outcome);
    };
    try {
        const std::optional<StoreSettings> settings = deps_.settings ? deps_.settings() : std::nullopt;
        if (!settings) return end(Outcome::noSettings);
        if (!deps_.printer) return end(printOnOffice(order, finalReceipt, *settings));
        BluetoothPrinterService* printer = deps_.printer;
        // The answer may arrive after print has returned, so the order and the settings are
        // captured by value. Tying the continuation to context_ keeps it from running on a
        // destroyed LaundryTicketPrinter, because Qt drops it once that object is gone.
        return printer->ensureConnected(*settings)
            .then(context_.get(),
                  [this, printer, order, finalReceipt, settings = *settings, end](bool connected) {
                      if (!connected) return end(printOnOffice(order, finalReceipt, settings));
                      std::optional<QStringList> composed;
                      // The outer try no longer covers this code when the answer comes later. An
                      // exception escaping from here would end up in the future without end being
                      // called, and the key would stay in running_.
                      try {
                          composed = compose(order, finalReceipt);
                      } catch (...) {
                          return end(Outcome::failed);
                      }
                      if (!composed) return end(Outcome::failed);
                      // The last argument is true only when a logo path is set. The inner unwrap
                      // turns the nested future into a plain one, as this lambda's other returns
                      // are; the outer unwrap does the same for the caller.
                      return printer
                          ->printLines(*composed, settings.printerConnectionType, settings.printerPaperSize, settings,
                                       !settings.receiptLogoPath.trimmed().isEmpty())
                          .then(context_.get(),
                                [end](bool sent) { return end(sent ? Outcome::printed : Outcome::failed); })
                          .unwrap();
                  })
            .unwrap();
    } catch (...) {
        // Covers what throws before a future exists, such as reading the settings or starting the
        // connection, so the key is freed then too.
        return end(Outcome::failed);
    }
}

}  // namespace qpos
