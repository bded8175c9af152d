#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/laundry_computation.h"
#include "models/laundry_models.h"

namespace qpos {

struct StoreSettings;

// The rules the laundry order views share: the tagged block an order's notes
// carry after the text the user typed, Philippine mobile numbers, the edit
// lock, the payment methods, the labels and badges, the card's menu and the
// SMS texts with the check that decides whether one may go out.
namespace laundry_rules {

// ---- the notes block ----------------------------------------------------------
//
// An order's notes hold the typed text (trimmed), a line feed, then
// "[LaundryMeta]key=value|key=value…[/LaundryMeta]" (the block alone when
// nothing was typed). Values are trimmed and percent-encoded as URI
// components, so "|" and "=" in an address survive.

inline const QString kMetaStart = QStringLiteral("[LaundryMeta]");
inline const QString kMetaEnd = QStringLiteral("[/LaundryMeta]");

// The pick-up and delivery details stored in the block beside the pricing.
struct OrderMetaInput {
    QString orderType = QStringLiteral("drop_off");  // "drop_off", "pickup" or "delivery"
    QString address{};
    QString schedule{};  // ISO-8601 local date-time, "" for none
    double fee = 0;
    QString note{};
    QString billingMode = QStringLiteral("actual_weight");
};

// The key=value pairs of the first block, values decoded; empty when a
// marker is missing or the end comes before the start. A part without "="
// (or with "=" first) is skipped; a later key replaces an earlier one; a
// value that is not valid percent-encoding keeps its undecodable bytes.
QHash<QString, QString> orderMeta(const QString& notes);
// The notes without the first block, trimmed (the whole notes, trimmed, when
// there is no well-formed block).
QString visibleNotes(const QString& notes);
// The typed notes (any block in them dropped) followed by a fresh block.
QString notesWithMeta(const QString& typedNotes, const OrderMetaInput& meta, const LaundryComputation& computation);
// encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay, every other
// UTF-8 byte becomes %XX.
QString encodeUriComponent(const QString& text);

// ---- phone numbers ------------------------------------------------------------

// Blanks and hyphens dropped, then "09" and nine digits, "639" and nine
// digits or "+639" and nine digits give "+639…"; anything else nothing.
std::optional<QString> normalizePhPhone(const QString& text);
inline const QString kInvalidPhone = QStringLiteral("Please enter a valid Philippine mobile number.");

// ---- orders -------------------------------------------------------------------

// The store's enabled payment method names, trimmed, blanks and repeats
// dropped; "Cash" alone when nothing is left. No settings: the defaults.
QStringList paymentMethods(const StoreSettings* settings);

// Nobody has started on the order: not completed, not cancelled, no supplies
// deducted, no sale recorded.
bool canEditOrder(const LaundryOrder& order);
inline const QString kEditLocked =
    QStringLiteral("This order is already processed. Create an adjustment instead of editing it.");

// "Fabcon 2 pcs PHP 20.00": the name, the quantity and unit when there is a
// unit, and the price.
QString addOnLabel(const LaundryAddOn& addOn);
std::optional<LaundrySupply> supplyForId(const QList<LaundrySupply>& supplies, const QString& id);
// A recipe line whose supply is unknown or has no cost per unit.
bool hasMissingRecipeCost(const QList<LaundryRecipeItem>& recipe, const QList<LaundrySupply>& supplies);

// A local ISO-8601 text as "Jan 05, 2025"; a text that does not parse is
// given back unchanged.
QString shortDate(const QString& text);

// ---- labels -------------------------------------------------------------------

QString quantityTypeForService(const QString& pricingType);  // "piece", "fixed" or "kilo"
QString quantityUnit(const QString& quantityType);           // "pcs", "fixed" or "kg"
QString orderTypeLabel(const QString& orderType);            // "Pick-up", "Delivery" or "Store Drop-off"
QString billingModeLabel(const QString& billingMode);        // "Fixed / Round Up" or "Actual / Range"
QString paymentLabel(const QString& paymentStatus);          // "Paid", "Partial" or "Unpaid"

// The colour roles of the order badges; the widgets map them to the theme.
enum class Tone { green, orange, red, blue, indigo, primary, blueGrey, teal, deepPurple };
Tone paymentTone(const QString& paymentStatus);

// The status as the board groups it: "received" is "new", "claimed" is
// "completed", anything else as stored.
QString displayStatus(const QString& status);
// "New", "Washing", "Drying", "Folding", "Ready for Pickup", "Completed",
// "Cancelled"; anything else as given.
QString stageLabel(const QString& status);
// "Start" for a new order, "To Complete" for a ready one, else "Next Stage".
QString stageButtonLabel(const LaundryOrder& order);
// One stage forward from the display status; nothing after ready.
std::optional<QString> nextStageFor(const LaundryOrder& order);

// For a completed order not kept on the board, with a positive auto-remove
// time and a completion time that parses: "Hides in N min" while whole
// minutes remain, then "Ready to archive". Nothing otherwise.
std::optional<QString> completedHideText(const LaundryOrder& order, int autoRemoveMinutes, const QDateTime& now);

// One badge of the compact card.
struct Badge {
    QString text;
    Tone tone;
    bool operator==(const Badge&) const = default;
};
// The card's badges in order: the stage ("Processing" and "Stage: …" while
// washing, drying or folding), the total, the pickup day, the order type and
// the hide text.
QList<Badge> cardBadges(const LaundryOrder& order, int autoRemoveMinutes, const QDateTime& now);

// ---- the order menu -------------------------------------------------------------

struct MenuEntry {
    QString key;
    QString label;
    bool operator==(const MenuEntry&) const = default;
};
// The "More" menu of an order: "View Details" always; for users who may
// operate the laundry the entries the order's state allows.
QList<MenuEntry> menuEntries(const LaundryOrder& order, bool canOperate, bool canSendSms,
                             const LaundrySmsSettings& sms);
inline const QString kReceiptAfterCompletion = QStringLiteral("Final receipt is available after completion.");

// ---- SMS ------------------------------------------------------------------------

inline const QString kSmsDisabled = QStringLiteral("SMS Alerts is disabled.");
inline const QString kSmsTypeDisabled = QStringLiteral("This SMS alert type is disabled.");
inline const QString kSmsUnsupported = QStringLiteral("SMS sending is only supported on Android devices with SIM.");
inline const QString kDefaultShopName = QStringLiteral("Quorvel Laundry");

// Whether the settings allow the message type ("custom" always; an unknown
// type never).
bool smsTypeAllowed(const LaundrySmsSettings& settings, const QString& messageType);
// Why an attempt may not go out, or nothing when the transport may be asked:
// alerts off, then the type's switch, then a transport without a SIM.
std::optional<QString> smsSendBlocker(const LaundrySmsSettings& settings, const QString& messageType,
                                      bool transportSupported);
// Whether the settings want an automatic text of this type after a stage
// move or a new order. Nothing is ever sent automatically; the answer only
// says whether an alert would be due.
bool smsAlertWanted(const LaundrySmsSettings& settings, const QString& messageType);
// The text of a message type for the order ("ready" for any unknown type).
QString smsTemplate(const QString& messageType, const LaundryOrder& order, const LaundrySmsSettings& settings);

// The templates offered, as (value, label).
QList<QPair<QString, QString>> smsTemplateChoices();

}  // namespace laundry_rules

}  // namespace qpos
