/*
 * Stateless helpers that turn a laundry order, its notes and the settings into the texts, choices
 * and yes/no answers the order views need. Pick-up and pricing details travel inside the notes:
 * notesWithMeta writes them as an encoded block, orderMeta reads them back and visibleNotes cuts
 * them out again, so the three must agree on the markers. The edit lock, next stage, stage button
 * and card badges fold the stored status through displayStatus first, while the menu and the hide
 * text ask the order itself whether it is completed. The SMS checks share one switch per message
 * type. Only constant tables and patterns outlive a call, and the current time is passed in by the
 * caller.
 */
#include "viewmodels/laundry_order_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cmath>

#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/number_text.h"

namespace qpos::laundry_rules {

namespace {

QString two(double value) { return fixedText(value, 2); }

// Gives 0 to 15 for a hex digit of either case and -1 for any other character, which the decoder
// uses to tell a real escape from a plain percent sign.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// decodeURIComponent, except that a "%" not followed by two hex digits
// stays as it is instead of failing the whole value.
QString decodeUriComponent(const QString& text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Both digits must lie inside the array, so a "%" or "%4" at the very end is copied as it
        // stands. For "%7C" the digits give 7 * 16 + 12 = 124, the code of "|".
        if (in[i] == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out += char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            // Steps over the two digits; the loop's own increment then passes the percent sign's
            // place.
            i += 2;
        } else {
            out += in[i];
        }
    }
    // UTF-8 is decoded only once all bytes are together, because one character may be spread over
    // several escapes: "%C3%B1" is a single "ñ".
    return QString::fromUtf8(out);
}

}  // namespace

// ---- the notes block ------------------------------------------------------------

QHash<QString, QString> orderMeta(const QString& notes) {
    QHash<QString, QString> out;
    // Each marker is looked up on its own from the beginning of the text, so an end marker
    // standing before the first start marker means no block is recognised.
    const qsizetype start = notes.indexOf(kMetaStart);
    const qsizetype end = notes.indexOf(kMetaEnd);
    if (start < 0 || end < 0 || start >= end) return out;
    const qsizetype from = start + kMetaStart.size();
    if (from > end) return out;  // the markers overlap: not a block
    const QString body = notes.mid(from, end - from).trimmed();
    // Splitting comes before decoding. A "|" inside a value is still "%7C" here and cannot be
    // taken for a separator.
    for (const QString& part : body.split(QLatin1Char('|'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // The first "=" ends the key. A part with no "=" gives -1 and one with an empty key gives
        // 0, and both are passed over.
        if (eq <= 0) continue;
        // Only the value is decoded; the key is taken literally, as notesWithMeta writes it.
        out.insert(part.left(eq), decodeUriComponent(part.mid(eq + 1)));
    }
    return out;
}

QString visibleNotes(const QString& notes) {
    const qsizetype start = notes.indexOf(kMetaStart);
    const qsizetype end = notes.indexOf(kMetaEnd);
    // Same marker test as in orderMeta. If the two differed, a block could be read as details and
    // still be shown to the user as typed text, or the reverse.
    if (start < 0 || end < 0 || start >= end) return notes.trimmed();
    QString rest = notes;
    // The length runs from the start marker through the end marker. In "Hi", a line feed, then
    // "[LaundryMeta]a=1[/LaundryMeta]", start is 3 and end is 19, so 19 + 14 - 3 = 30 characters
    // go and the trim leaves "Hi".
    rest.remove(start, end + kMetaEnd.size() - start);
    return rest.trimmed();
}

QString encodeUriComponent(const QString& text) {
    // Qt already leaves letters, digits and "-._~" alone; the second argument adds the other marks
    // to keep. Brackets are not among them, so a value containing "[/LaundryMeta]" is escaped and
    // cannot end the block early. The result is pure ASCII, which makes the Latin-1 conversion
    // lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString notesWithMeta(const QString& typedNotes, const OrderMetaInput& meta, const LaundryComputation& computation) {
    // A list rather than a hash keeps the written order fixed. Keys go out unencoded, so a new key
    // must contain neither "|" nor "=". cardBadges reads "order_type" back by this exact name.
    const QList<QPair<QString, QString>> entries{
        {QStringLiteral("order_type"), meta.orderType},
        {QStringLiteral("address"), meta.address},
        {QStringLiteral("schedule"), meta.schedule},
        {QStringLiteral("fee"), two(meta.fee)},
        {QStringLiteral("note"), meta.note},
        {QStringLiteral("billing_mode"), meta.billingMode},
        {QStringLiteral("actual_weight"), two(computation.quantity)},
        {QStringLiteral("billable_weight"), two(computation.billableQuantity)},
        {QStringLiteral("supply_counted_weight"), two(LaundryComputationHelper::roundedUp(computation.quantity))},
        {QStringLiteral("service_total"), two(computation.serviceTotal)},
        {QStringLiteral("included_supply_total"), two(computation.supplyTotal)},
    };
    QStringList parts;
    parts.reserve(entries.size());
    for (const auto& [key, value] : entries) parts << key + QLatin1Char('=') + encodeUriComponent(value.trimmed());
    const QString block = kMetaStart + parts.join(QLatin1Char('|')) + kMetaEnd;
    // Text that already carries a block loses it here, so saving an edited order replaces the old
    // details instead of adding a second block behind them.
    const QString visible = visibleNotes(typedNotes);
    return visible.isEmpty() ? block : visible + QLatin1Char('\n') + block;
}

// ---- phone numbers ----------------------------------------------------------------

std::optional<QString> normalizePhPhone(const QString& text) {
    // Without Unicode properties \s covers ASCII white space only. A no-break space in the middle
    // of a number therefore stays in and the check below refuses it.
    static const QRegularExpression blanks(QStringLiteral("[\\s-]"));
    static const QRegularExpression local(QStringLiteral("^09\\d{9}$"));
    static const QRegularExpression country(QStringLiteral("^639\\d{9}$"));
    static const QRegularExpression full(QStringLiteral("^\\+639\\d{9}$"));
    QString compact = text.trimmed();
    compact.remove(blanks);
    // \d would take other scripts' digits too; a mobile number is ASCII.
    for (const QChar c : compact)
        if (c.unicode() > 127) return std::nullopt;
    // Drops the leading zero before adding the country code: "0917-000 0000" becomes "09170000000"
    // and then "+639170000000".
    if (local.match(compact).hasMatch()) return QStringLiteral("+63") + compact.mid(1);
    if (country.match(compact).hasMatch()) return QLatin1Char('+') + compact;
    if (full.match(compact).hasMatch()) return compact;
    return std::nullopt;
}

// ---- orders ---------------------------------------------------------------------

QStringList paymentMethods(const StoreSettings* settings) {
    const QStringList names = settings ? settings->paymentMethods() : StoreSettings{}.paymentMethods();
    QStringList out;
    QSet<QString> seen;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        // Names are compared after trimming but with their case, so " Cash" repeats "Cash" while
        // "cash" stays a separate method. The first occurrence fixes the position in the list.
        if (name.isEmpty() || seen.contains(name)) continue;
        seen.insert(name);
        out << name;
    }
    if (out.isEmpty()) out << QStringLiteral("Cash");
    return out;
}

bool canEditOrder(const LaundryOrder& order) {
    // Trimming and lower-casing come first because displayStatus compares exactly. A claimed order
    // is folded into completed and so is locked too.
    const QString status = displayStatus(order.status.trimmed().toLower());
    if (status == laundry_vocab::completed() || status == laundry_vocab::cancelled()) return false;
    // Either deduction alone locks the order. The stage does not: an order in washing with nothing
    // deducted and no sale can still be edited.
    if (order.washingSuppliesDeducted || order.packagingSuppliesDeducted) return false;
    // A missing transaction id and a blank one both count as no sale.
    return order.salesTransactionId.value_or(QString()).trimmed().isEmpty();
}

QString addOnLabel(const LaundryAddOn& addOn) {
    QString label = addOn.name;
    // The quantity appears only together with a unit; without one the label is just the name and
    // the price.
    if (!addOn.unit.trimmed().isEmpty())
        label += QLatin1Char(' ') + AppFormatters::quantity(addOn.quantity) + QLatin1Char(' ') + addOn.unit;
    return label + QLatin1Char(' ') + AppFormatters::currency(addOn.price);
}

std::optional<LaundrySupply> supplyForId(const QList<LaundrySupply>& supplies, const QString& id) {
    // The first supply with the id wins, and the caller gets a copy that does not follow later
    // changes to the list.
    for (const LaundrySupply& s : supplies)
        if (s.id == id) return s;
    return std::nullopt;
}

bool hasMissingRecipeCost(const QList<LaundryRecipeItem>& recipe, const QList<LaundrySupply>& supplies) {
    for (const LaundryRecipeItem& line : recipe) {
        const auto supply = supplyForId(supplies, line.supplyId);
        // Written as a negated "greater than" so that zero, negative and NaN costs all count as
        // missing. An empty recipe never gets here and reports nothing missing.
        if (!supply || !(supply->costPerUnit > 0)) return true;
    }
    return false;
}

QString shortDate(const QString& text) {
    const QDateTime time = parseTimestamp(text);
    return time.isValid() ? AppFormatters::date(time) : text;
}

// ---- labels ---------------------------------------------------------------------

QString quantityTypeForService(const QString& pricingType) {
    // Any other pricing type, an empty one included, falls through to "kilo". The results are the
    // values quantityUnit expects, so "per_piece" leads to "piece" and then to "pcs".
    if (pricingType == QLatin1String("per_piece")) return QStringLiteral("piece");
    if (pricingType == QLatin1String("fixed")) return QStringLiteral("fixed");
    return QStringLiteral("kilo");
}

QString quantityUnit(const QString& quantityType) {
    if (quantityType == QLatin1String("piece")) return QStringLiteral("pcs");
    if (quantityType == QLatin1String("fixed")) return QStringLiteral("fixed");
    return QStringLiteral("kg");
}

QString orderTypeLabel(const QString& orderType) {
    if (orderType == QLatin1String("pickup")) return QStringLiteral("Pick-up");
    if (orderType == QLatin1String("delivery")) return QStringLiteral("Delivery");
    return QStringLiteral("Store Drop-off");
}

QString billingModeLabel(const QString& billingMode) {
    return billingMode == QLatin1String("round_up_weight") ? QStringLiteral("Fixed / Round Up")
                                                           : QStringLiteral("Actual / Range");
}

QString paymentLabel(const QString& paymentStatus) {
    if (paymentStatus == QLatin1String("paid")) return QStringLiteral("Paid");
    if (paymentStatus == QLatin1String("partial")) return QStringLiteral("Partial");
    return QStringLiteral("Unpaid");
}

Tone paymentTone(const QString& paymentStatus) {
    // Uses the same cases as paymentLabel, so an unknown status is both "Unpaid" and red. A new
    // payment status has to be added to both.
    if (paymentStatus == QLatin1String("paid")) return Tone::green;
    if (paymentStatus == QLatin1String("partial")) return Tone::orange;
    return Tone::red;
}

QString displayStatus(const QString& status) {
    // The comparison is exact. Callers that accept stray blanks or capitals must normalise the
    // status before the call, as canEditOrder and nextStageFor do.
    if (status == laundry_vocab::received()) return laundry_vocab::newStage();
    if (status == laundry_vocab::claimed()) return laundry_vocab::completed();
    return status;
}

QString stageLabel(const QString& status) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("new"), QStringLiteral("New")},
        {QStringLiteral("washing"), QStringLiteral("Washing")},
        {QStringLiteral("drying"), QStringLiteral("Drying")},
        {QStringLiteral("folding"), QStringLiteral("Folding")},
        {QStringLiteral("ready"), QStringLiteral("Ready for Pickup")},
        {QStringLiteral("completed"), QStringLiteral("Completed")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelled")},
    };
    return labels.value(status, status);
}

QString stageButtonLabel(const LaundryOrder& order) {
    const QString status = displayStatus(order.status);
    if (status == laundry_vocab::newStage()) return QStringLiteral("Start");
    if (status == laundry_vocab::ready()) return QStringLiteral("To Complete");
    return QStringLiteral("Next Stage");
}

std::optional<QString> nextStageFor(const LaundryOrder& order) {
    // The list order is the workflow itself, and inserting a stage here changes what follows its
    // neighbours.
    static const QStringList stages{laundry_vocab::newStage(), laundry_vocab::washing(), laundry_vocab::drying(),
                                    laundry_vocab::folding(),  laundry_vocab::ready(),   laundry_vocab::completed()};
    const qsizetype at = stages.indexOf(displayStatus(order.status.trimmed().toLower()));
    // Ready still moves on to completed. Completed is last and cancelled is not in the list, so
    // both give nothing, as does an unknown status.
    if (at < 0 || at + 1 >= stages.size()) return std::nullopt;
    return stages.at(at + 1);
}

std::optional<QString> completedHideText(const LaundryOrder& order, int autoRemoveMinutes, const QDateTime& now) {
    if (!order.isCompleted() || order.keepOnBoard || autoRemoveMinutes <= 0) return std::nullopt;
    const QDateTime completed = parseTimestamp(order.completedAt.value_or(QString()));
    if (!completed.isValid()) return std::nullopt;
    // Started minutes are not counted: 12.5 minutes after completion gives 12, so a limit of 30
    // shows 18 left. Floor also rounds down below zero, so a completion time 30 seconds ahead of
    // now gives -1 and 31 minutes left.
    const qint64 elapsedMinutes =
        static_cast<qint64>(std::floor(static_cast<double>(completed.msecsTo(now)) / 60000.0));
    const qint64 remaining = autoRemoveMinutes - elapsedMinutes;
    // Exactly at the limit the remainder is 0, which already counts as ready to archive.
    if (remaining > 0) return QStringLiteral("Hides in %1 min").arg(remaining);
    return QStringLiteral("Ready to archive");
}

QList<Badge> cardBadges(const LaundryOrder& order, int autoRemoveMinutes, const QDateTime& now) {
    QList<Badge> out;
    const QString status = displayStatus(order.status);
    // The three working stages share one general badge, and a second one names the actual stage;
    // every other status gets a single badge.
    if (status == laundry_vocab::washing() || status == laundry_vocab::drying() || status == laundry_vocab::folding()) {
        out.append({QStringLiteral("Processing"), Tone::blue});
        out.append({QStringLiteral("Stage: ") + stageLabel(status), Tone::indigo});
    } else {
        out.append({stageLabel(status), Tone::primary});
    }
    out.append({AppFormatters::currency(order.total), Tone::green});
    const QString pickup = order.pickupAt.value_or(QString());
    if (!pickup.trimmed().isEmpty()) out.append({QStringLiteral("Pickup ") + shortDate(pickup), Tone::blueGrey});
    // Notes without a block, or a block without this key, count as a store drop-off.
    out.append({orderTypeLabel(orderMeta(order.notes).value(QStringLiteral("order_type"), QStringLiteral("drop_off"))),
                Tone::teal});
    if (const auto hide = completedHideText(order, autoRemoveMinutes, now)) out.append({*hide, Tone::deepPurple});
    return out;
}

// ---- the order menu ---------------------------------------------------------------

QList<MenuEntry> menuEntries(const LaundryOrder& order, bool canOperate, bool canSendSms,
                             const LaundrySmsSettings& sms) {
    QList<MenuEntry> out{{QStringLiteral("details"), QStringLiteral("View Details")}};
    if (!canOperate) return out;
    // Balances up to and including 0.01 count as settled, so a rounding remainder such as 0.004
    // offers no payment entry.
    const bool owing = order.balance > 0.01;
    if (canEditOrder(order)) out.append({QStringLiteral("edit"), QStringLiteral("Edit Order")});
    if (canSendSms) out.append({QStringLiteral("sms"), QStringLiteral("Send SMS")});
    if (owing) out.append({QStringLiteral("mark_paid"), QStringLiteral("Pay Now / Settle Payment")});
    // A reminder needs more than the plain SMS entry above: a balance, the alerts switched on, the
    // reminder switch and the right to send.
    if (owing && sms.enabled && sms.sendPaymentReminder && canSendSms)
        out.append({QStringLiteral("payment_sms"), QStringLiteral("Send Payment Reminder")});
    if (order.isCompleted() && !order.keepOnBoard)
        out.append({QStringLiteral("keep_board"), QStringLiteral("Keep on Board")});
    out.append({QStringLiteral("stub"), QStringLiteral("Print Claim Stub")});
    if (order.isCompleted()) out.append({QStringLiteral("receipt"), QStringLiteral("Print Receipt")});
    if (!order.isCompleted() && !order.isCancelled())
        out.append({QStringLiteral("cancel"), QStringLiteral("Cancel Order")});
    return out;
}

// ---- SMS ----------------------------------------------------------------------------

bool smsTypeAllowed(const LaundrySmsSettings& settings, const QString& messageType) {
    // The keys must match those in smsTemplateChoices and smsTemplate. A type added there but not
    // here is refused by smsSendBlocker.
    if (messageType == QLatin1String("created")) return settings.sendOrderCreated;
    if (messageType == QLatin1String("ready")) return settings.sendReady;
    if (messageType == QLatin1String("payment")) return settings.sendPaymentReminder;
    if (messageType == QLatin1String("completed")) return settings.sendCompleted;
    return messageType == QLatin1String("custom");
}

std::optional<QString> smsSendBlocker(const LaundrySmsSettings& settings, const QString& messageType,
                                      bool transportSupported) {
    // The first failing check decides the message shown, so with alerts off the user reads that
    // even on a device that could not send anyway.
    if (!settings.enabled) return kSmsDisabled;
    if (!smsTypeAllowed(settings, messageType)) return kSmsTypeDisabled;
    if (!transportSupported) return kSmsUnsupported;
    return std::nullopt;
}

bool smsAlertWanted(const LaundrySmsSettings& settings, const QString& messageType) {
    // A custom text passes smsTypeAllowed without a switch, so it has to be excluded here or it
    // would count as an alert that is due.
    return settings.enabled && messageType != QLatin1String("custom") && smsTypeAllowed(settings, messageType);
}

QString smsTemplate(const QString& messageType, const LaundryOrder& order, const LaundrySmsSettings& settings) {
    // Blanks only decide whether the default name is used; a name with other characters goes in as
    // stored.
    const QString shop = settings.shopName.trimmed().isEmpty() ? kDefaultShopName : settings.shopName;
    const QString pickupAt = order.pickupAt.value_or(QString());
    const QString pickup = pickupAt.trimmed().isEmpty() ? QStringLiteral("TBA") : shortDate(pickupAt);
    const QString footer = settings.footer.trimmed();
    // With shop "Shop" and footer "Open daily" this gives "- Shop Open daily"; a blank footer adds
    // nothing, not even the space.
    const QString signature = QStringLiteral("- ") + shop + (footer.isEmpty() ? QString() : QLatin1Char(' ') + footer);
    const QString hi = QStringLiteral("Hi ") + order.customerName;
    if (messageType == QLatin1String("created"))
        return hi + QStringLiteral(", your laundry order ") + order.orderNumber +
               QStringLiteral(" has been received. Service: ") + order.serviceName + QStringLiteral(". Total: ") +
               AppFormatters::currency(order.total) + QStringLiteral(". Pickup: ") + pickup + QStringLiteral(". ") +
               signature;
    if (messageType == QLatin1String("payment"))
        return hi + QStringLiteral(", reminder: your laundry order ") + order.orderNumber +
               QStringLiteral(" has a balance of ") + AppFormatters::currency(order.balance) +
               QStringLiteral(". Please settle upon pickup. ") + signature;
    // This text names the shop in the sentence and leaves out the signature, so the footer does
    // not appear in it.
    if (messageType == QLatin1String("completed"))
        return hi + QStringLiteral(", thank you for choosing ") + shop + QStringLiteral(". Your laundry order ") +
               order.orderNumber + QStringLiteral(" is completed.");
    // Reached for "ready" and also for "custom", which therefore starts from the ready text.
    return hi + QStringLiteral(", your laundry order ") + order.orderNumber +
           QStringLiteral(" is ready for pickup. Balance: ") + AppFormatters::currency(order.balance) +
           QStringLiteral(". Please bring your claim stub. ") + signature;
}

QList<QPair<QString, QString>> smsTemplateChoices() {
    // The first of each pair is the message type the other SMS functions compare with; the second
    // is only for display.
    return {{QStringLiteral("created"), QStringLiteral("Order Created")},
            {QStringLiteral("ready"), QStringLiteral("Ready for Pickup")},
            {QStringLiteral("payment"), QStringLiteral("Payment Reminder")},
            {QStringLiteral("completed"), QStringLiteral("Completed")},
            {QStringLiteral("custom"), QStringLiteral("Custom Message")}};
}

}  // namespace qpos::laundry_rules
