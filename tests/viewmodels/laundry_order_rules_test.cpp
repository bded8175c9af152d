/*
 * Checks the laundry order rules as pairs of input and expected output: the order details kept as
 * a tagged block inside the notes text, phone numbers, payment choices, edit rights, labels,
 * badges, menus and SMS texts. Many tests loop over a local table and print the input on failure,
 * so a new case is usually a new row. The last tests build a customer visit history and a customer
 * search from plain lists. No test here opens a database.
 */
#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "viewmodels/laundry_customer_history.h"
#include "viewmodels/laundry_order_rules.h"

using namespace qpos;
namespace lr = qpos::laundry_rules;

namespace {

// Supplies the computed amounts that the notes-block tests write out. At 3.5 kilos and a rate of
// 60 the service total is 210.00, while the weight counted for supplies comes out as 4.00. The
// other inputs keep their defaults, so a changed default can break kExampleBlock.
LaundryComputation threeAndAHalfKilos() {
    LaundryService service;
    service.price = 60;
    LaundryComputationHelper::Input in;
    in.service = service;
    in.quantity = 3.5;
    in.rate = 60;
    return LaundryComputationHelper::compute(in);
}

// Fixes the field order, the key names and the two decimals of amounts. Empty values such as
// schedule and note keep their key. The address is percent-encoded, its comma as %2C and its
// spaces as %20, so free text cannot clash with the | and = that separate the fields.
const QString kExampleBlock = QStringLiteral(
    "[LaundryMeta]order_type=drop_off|address=Purok%202%2C%20San%20Isidro|schedule=|fee=0.00|note=|billing_mode="
    "actual_weight|actual_weight=3.50|billable_weight=3.50|supply_counted_weight=4.00|service_total=210.00|included_"
    "supply_total=0.00[/LaundryMeta]");

}  // namespace

TEST(LaundryOrderRules, TheNotesBlockOfTheExampleOrder) {
    lr::OrderMetaInput meta;
    meta.address = "Purok 2, San Isidro";
    EXPECT_EQ(lr::notesWithMeta("  Handle with care ", meta, threeAndAHalfKilos()),
              "Handle with care\n" + kExampleBlock);
    EXPECT_EQ(lr::notesWithMeta("", meta, threeAndAHalfKilos()), kExampleBlock);
}

TEST(LaundryOrderRules, NotesBlockValuesSurviveAWriteAndARead) {
    lr::OrderMetaInput meta;
    meta.orderType = "delivery";
    // Holds both separators, a non-ASCII letter and a bare percent sign. Without encoding, the |
    // would end the field early and the % could be taken for the start of an escape.
    meta.address = "Lot 4 | Blk=7, Ñ St. 100% (rear)";
    meta.note = "gate a=b|c ~!*'()";
    meta.schedule = "2026-03-04T00:00:00.000";
    meta.fee = 45.5;
    const QString notes = lr::notesWithMeta("call first", meta, threeAndAHalfKilos());
    const auto read = lr::orderMeta(notes);
    EXPECT_EQ(read.value("address"), meta.address);
    EXPECT_EQ(read.value("note"), meta.note);
    EXPECT_EQ(read.value("order_type"), "delivery");
    EXPECT_EQ(read.value("schedule"), meta.schedule);
    // The fee comes back as text with two decimals, 45.5 as 45.50, so a caller who needs a number
    // must convert it.
    EXPECT_EQ(read.value("fee"), "45.50");
    EXPECT_EQ(read.size(), 11);
    EXPECT_EQ(lr::visibleNotes(notes), "call first");
    // The characters encodeURIComponent keeps, and the ones it must not.
    EXPECT_EQ(lr::encodeUriComponent("a-_.!~*'()z |=,%"), "a-_.!~*'()z%20%7C%3D%2C%25");
}

TEST(LaundryOrderRules, RewritingReplacesTheBlock) {
    lr::OrderMetaInput first;
    first.address = "Old street";
    const QString once = lr::notesWithMeta("fragile", first, threeAndAHalfKilos());
    lr::OrderMetaInput second;
    second.address = "New street";
    // Strips the old block before writing the new one, so the free text "fragile" is carried over
    // and the old address is not.
    const QString twice = lr::notesWithMeta(lr::visibleNotes(once), second, threeAndAHalfKilos());
    EXPECT_EQ(twice.count(lr::kMetaStart), 1);
    EXPECT_EQ(lr::orderMeta(twice).value("address"), "New street");
    // Even given the whole old notes, only one block is written.
    EXPECT_EQ(lr::notesWithMeta(once, second, threeAndAHalfKilos()), twice);
}

// A block needs its start tag before its end tag. With one missing or the two reversed, orderMeta
// gives an empty map and visibleNotes returns the whole text, trimmed at the ends, so nothing a
// person typed disappears.
TEST(LaundryOrderRules, BrokenBlocksGiveNoMetaAndShowTheNotesWhole) {
    const struct {
        QString notes;
        QString visible;
    } cases[] = {
        {"just a note", "just a note"},
        {" start only [LaundryMeta]address=x ", "start only [LaundryMeta]address=x"},
        {"end only address=x[/LaundryMeta]", "end only address=x[/LaundryMeta]"},
        {"[/LaundryMeta]reversed[LaundryMeta]", "[/LaundryMeta]reversed[LaundryMeta]"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(lr::orderMeta(c.notes).isEmpty()) << c.notes.toStdString();
        EXPECT_EQ(lr::visibleNotes(c.notes), c.visible) << c.notes.toStdString();
    }
    // Parts without a key are skipped; a later key wins.
    const auto meta = lr::orderMeta("[LaundryMeta]=x|plain|fee=1|fee=2|note=%ZZ[/LaundryMeta]");
    // Of the five parts, "=x" has no key and "plain" has no equals sign, so both drop out. The two
    // fee parts share one entry, which leaves fee and note.
    EXPECT_EQ(meta.size(), 2);
    EXPECT_EQ(meta.value("fee"), "2");
    // %ZZ is not a valid escape, so the value is kept as written instead of being emptied.
    EXPECT_EQ(meta.value("note"), "%ZZ");
}

// Accepted are 09 plus nine digits, or 639 plus nine digits with or without a plus sign, and the
// result is +639 plus those nine digits. Spaces and hyphens are removed first but brackets are
// not, so (0917) is refused. One digit too few or too many is refused as well.
TEST(LaundryOrderRules, PhoneNumbersNormalise) {
    const struct {
        const char* typed;
        const char* normal;  // nullptr: nothing
    } cases[] = {
        {"0917 123 4567", "+639171234567"},
        {"0917-123-4567", "+639171234567"},
        {"639171234567", "+639171234567"},
        {"+63 917 123 4567", "+639171234567"},
        {" +639171234567 ", "+639171234567"},
        {"9171234567", nullptr},
        {"(0917) 123 4567", nullptr},
        {"0917123456", nullptr},
        {"08171234567", nullptr},
        {"+6391712345678", nullptr},
        {"", nullptr},
        {"0917１２３4567", nullptr},
    };
    for (const auto& c : cases) {
        // The last row holds full-width digits, which need UTF-8 decoding to arrive intact.
        // Unicode counts them as digits, but the rule must refuse them.
        const auto got = lr::normalizePhPhone(QString::fromUtf8(c.typed));
        if (c.normal)
            EXPECT_EQ(got, QString::fromLatin1(c.normal)) << c.typed;
        else
            EXPECT_EQ(got, std::nullopt) << c.typed;
    }
}

TEST(LaundryOrderRules, PaymentMethodsFallBackToCash) {
    StoreSettings none;
    for (auto& m : none.paymentMethodConfigs) m.enabled = false;
    EXPECT_EQ(lr::paymentMethods(&none), QStringList{"Cash"});

    StoreSettings some;
    some.paymentMethodConfigs = {PaymentMethodConfig::fromName(" GCash "), PaymentMethodConfig::fromName("Cash"),
                                 PaymentMethodConfig::fromName("GCash"), PaymentMethodConfig::fromName("  ")};
    // Names are trimmed, blank ones skipped and repeats dropped, in order of first appearance, so
    // four entries give two names.
    EXPECT_EQ(lr::paymentMethods(&some), (QStringList{"GCash", "Cash"}));
    EXPECT_FALSE(lr::paymentMethods(nullptr).isEmpty());
}

// Editing ends once supplies are deducted, a sale is linked or the order is completed, claimed or
// cancelled. Being in progress is no bar in itself: drying with nothing deducted stays editable,
// and a sale id of blanks counts as no sale.
TEST(LaundryOrderRules, OnlyUntouchedOrdersMayBeEdited) {
    const auto order = [](const QString& status) {
        LaundryOrder o;
        o.status = status;
        return o;
    };
    LaundryOrder washed = order("washing");
    washed.washingSuppliesDeducted = true;
    LaundryOrder bagged = order("ready");
    bagged.packagingSuppliesDeducted = true;
    LaundryOrder sold = order("new");
    sold.salesTransactionId = "sale-1";
    LaundryOrder blankSale = order("new");
    blankSale.salesTransactionId = "  ";
    const struct {
        LaundryOrder order;
        bool editable;
    } cases[] = {{order("new"), true},
                 {order("received"), true},
                 {order("drying"), true},
                 {blankSale, true},
                 {washed, false},
                 {bagged, false},
                 {sold, false},
                 {order("completed"), false},
                 {order("claimed"), false},
                 {order("cancelled"), false}};
    for (const auto& c : cases) EXPECT_EQ(lr::canEditOrder(c.order), c.editable) << c.order.status.toStdString();
}

// Unknown values mostly fall back to a default, as "weird" does to kilo and "x" to Unpaid, but
// stageLabel returns them unchanged. displayStatus folds received into new and claimed into
// completed.
TEST(LaundryOrderRules, Labels) {
    const struct {
        QString (*map)(const QString&);
        const char* in;
        const char* out;
    } cases[] = {
        {lr::quantityTypeForService, "per_piece", "piece"},
        {lr::quantityTypeForService, "fixed", "fixed"},
        {lr::quantityTypeForService, "per_kilo", "kilo"},
        {lr::quantityTypeForService, "weird", "kilo"},
        {lr::quantityUnit, "piece", "pcs"},
        {lr::quantityUnit, "fixed", "fixed"},
        {lr::quantityUnit, "kilo", "kg"},
        {lr::orderTypeLabel, "pickup", "Pick-up"},
        {lr::orderTypeLabel, "delivery", "Delivery"},
        {lr::orderTypeLabel, "", "Store Drop-off"},
        {lr::billingModeLabel, "round_up_weight", "Fixed / Round Up"},
        {lr::billingModeLabel, "actual_weight", "Actual / Range"},
        {lr::paymentLabel, "paid", "Paid"},
        {lr::paymentLabel, "partial", "Partial"},
        {lr::paymentLabel, "x", "Unpaid"},
        {lr::stageLabel, "ready", "Ready for Pickup"},
        {lr::stageLabel, "odd", "odd"},
        {lr::displayStatus, "received", "new"},
        {lr::displayStatus, "claimed", "completed"},
        {lr::displayStatus, "drying", "drying"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.map(c.in), c.out) << c.in;
    EXPECT_EQ(lr::paymentTone("paid"), lr::Tone::green);
    EXPECT_EQ(lr::paymentTone("partial"), lr::Tone::orange);
    EXPECT_EQ(lr::paymentTone(""), lr::Tone::red);
}

TEST(LaundryOrderRules, AddOnLabelsAndRecipeCosts) {
    // The price is printed as given, 20.00, and is not multiplied by the quantity of 2.
    EXPECT_EQ(lr::addOnLabel({"Fabcon", 20, "sup-1", 2, "pcs"}), "Fabcon 2 pcs PHP 20.00");
    EXPECT_EQ(lr::addOnLabel({"Ironing", 35.5, "", 3, " "}), "Ironing PHP 35.50");

    LaundrySupply costed;
    costed.id = "a";
    costed.costPerUnit = 0.5;
    // Its cost per unit stays at the default, which counts as a missing cost and not as a real
    // price.
    LaundrySupply free;
    free.id = "b";
    LaundryRecipeItem onA, onB, onGone;
    onA.supplyId = "a";
    onB.supplyId = "b";
    onGone.supplyId = "gone";
    EXPECT_FALSE(lr::hasMissingRecipeCost({onA}, {costed, free}));
    EXPECT_TRUE(lr::hasMissingRecipeCost({onA, onB}, {costed, free}));
    // A supply id that is not in the list has no known cost, so it is flagged too.
    EXPECT_TRUE(lr::hasMissingRecipeCost({onGone}, {costed, free}));
    EXPECT_FALSE(lr::hasMissingRecipeCost({}, {}));
}

TEST(LaundryOrderRules, StageButtonsAndHideTimes) {
    LaundryOrder o;
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    const struct {
        const char* status;
        const char* button;
        const char* next;  // nullptr: none
    } stages[] = {{"received", "Start", "washing"},      {"new", "Start", "washing"},
                  {"washing", "Next Stage", "drying"},   {"folding", "Next Stage", "ready"},
                  {"ready", "To Complete", "completed"}, {"completed", "Next Stage", nullptr},
                  {"cancelled", "Next Stage", nullptr}};
    // Completed and cancelled orders still get a button label although they have no next stage, so
    // code that shows the button must ask nextStageFor whether there is a step to take.
    for (const auto& s : stages) {
        o.status = s.status;
        EXPECT_EQ(lr::stageButtonLabel(o), s.button) << s.status;
        EXPECT_EQ(lr::nextStageFor(o), s.next ? std::optional<QString>(s.next) : std::nullopt) << s.status;
    }

    const struct {
        const char* status;
        int minutesAgo;
        int setting;
        bool kept;
        const char* text;  // nullptr: none
    } hides[] = {{"completed", 5, 15, false, "Hides in 10 min"},
                 {"claimed", 14, 15, false, "Hides in 1 min"},
                 {"completed", 15, 15, false, "Ready to archive"},
                 {"completed", 90, 15, false, "Ready to archive"},
                 {"completed", 5, 0, false, nullptr},
                 {"completed", 5, 15, true, nullptr},
                 {"ready", 5, 15, false, nullptr}};
    for (const auto& h : hides) {
        o.status = h.status;
        o.keepOnBoard = h.kept;
        // Puts completion half a minute further back than the row says. For 5 minutes that is
        // 09:54:30, and with a setting of 15 there are 9.5 minutes left, shown as 10. For 14
        // minutes half a minute is left, shown as 1, so the text does not announce 0 min.
        o.completedAt = "2026-03-02T" + QTime(10, 0).addSecs(-60 * h.minutesAgo - 30).toString("HH:mm:ss") + ".000";
        const auto got = lr::completedHideText(o, h.setting, now);
        EXPECT_EQ(got, h.text ? std::optional<QString>(h.text) : std::nullopt) << h.status << " " << h.minutesAgo;
    }
    o.keepOnBoard = false;
    o.completedAt = "not a time";
    EXPECT_EQ(lr::completedHideText(o, 15, now), std::nullopt);
}

TEST(LaundryOrderRules, CardBadges) {
    LaundryOrder o;
    o.status = "drying";
    o.total = 210;
    o.pickupAt = "2026-03-03T17:00:00.000";
    o.notes = "[LaundryMeta]order_type=pickup[/LaundryMeta]";
    // The lists are compared in order, so the sequence of badges is part of the rule. A drying
    // order gets the broad Processing badge plus one naming the stage, and the last badge is read
    // from the notes block.
    const QList<lr::Badge> processing{{"Processing", lr::Tone::blue},
                                      {"Stage: Drying", lr::Tone::indigo},
                                      {"PHP 210.00", lr::Tone::green},
                                      {"Pickup Mar 03, 2026", lr::Tone::blueGrey},
                                      {"Pick-up", lr::Tone::teal}};
    EXPECT_EQ(lr::cardBadges(o, 15, QDateTime::currentDateTime()), processing);
    o.status = "received";
    // Without a pickup time that badge disappears, and without a notes block the order type falls
    // back to Store Drop-off.
    o.pickupAt.reset();
    o.notes.clear();
    const QList<lr::Badge> fresh{
        {"New", lr::Tone::primary}, {"PHP 210.00", lr::Tone::green}, {"Store Drop-off", lr::Tone::teal}};
    EXPECT_EQ(lr::cardBadges(o, 15, QDateTime::currentDateTime()), fresh);
}

TEST(LaundryOrderRules, MenuEntriesFollowTheOrderAndTheUser) {
    const auto keys = [](const QList<lr::MenuEntry>& entries) {
        QStringList out;
        for (const auto& e : entries) out << e.key;
        return out.join(',');
    };
    LaundrySmsSettings reminders;
    reminders.enabled = true;
    reminders.sendPaymentReminder = true;
    LaundryOrder owing;
    owing.status = "new";
    owing.balance = 50;
    LaundryOrder done;
    done.status = "completed";
    done.balance = 0.01;
    LaundryOrder doneKept = done;
    doneKept.keepOnBoard = true;
    LaundryOrder cancelled;
    cancelled.status = "cancelled";
    // A user who may not operate gets details alone, whatever the SMS settings. A payment_sms
    // entry needs the reminder settings as well as the SMS flag, while plain sms does not. Once an
    // order is completed or cancelled, edit and cancel are gone.
    const struct {
        LaundryOrder order;
        bool operate;
        bool sms;
        LaundrySmsSettings settings;
        const char* keys;
    } cases[] = {
        {owing, false, true, reminders, "details"},
        {owing, true, false, reminders, "details,edit,mark_paid,stub,cancel"},
        {owing, true, true, reminders, "details,edit,sms,mark_paid,payment_sms,stub,cancel"},
        {owing, true, true, LaundrySmsSettings{}, "details,edit,sms,mark_paid,stub,cancel"},
        {done, true, false, reminders, "details,keep_board,stub,receipt"},
        {doneKept, true, false, reminders, "details,stub,receipt"},
        {cancelled, true, false, reminders, "details,stub"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys(lr::menuEntries(c.order, c.operate, c.sms, c.settings)), c.keys) << c.keys;
    EXPECT_EQ(lr::menuEntries(owing, true, true, reminders).at(3).label, "Pay Now / Settle Payment");
}

// The checks run in a fixed order: main switch, switch of the alert type, SIM. With the main
// switch off and no SIM, the switch is the reason reported. A custom message has no switch of its
// own and passes the second check, while an unknown type such as "bogus" fails it.
TEST(LaundryOrderRules, SmsSendCheck) {
    LaundrySmsSettings off;
    LaundrySmsSettings on;
    on.enabled = true;
    on.sendReady = true;
    on.sendOrderCreated = false;
    const struct {
        LaundrySmsSettings settings;
        const char* type;
        bool sim;
        const char* answer;  // nullptr: may be sent
    } cases[] = {
        {off, "ready", false, "SMS Alerts is disabled."},
        {off, "custom", true, "SMS Alerts is disabled."},
        {on, "created", false, "This SMS alert type is disabled."},
        {on, "bogus", true, "This SMS alert type is disabled."},
        {on, "ready", false, "SMS sending is only supported on Android devices with SIM."},
        {on, "custom", false, "SMS sending is only supported on Android devices with SIM."},
        {on, "ready", true, nullptr},
    };
    for (const auto& c : cases) {
        const auto got = lr::smsSendBlocker(c.settings, c.type, c.sim);
        EXPECT_EQ(got, c.answer ? std::optional<QString>(c.answer) : std::nullopt) << c.type;
    }
    // smsAlertWanted looks at the settings alone and takes no SIM argument, so true does not mean
    // that a message can be sent.
    EXPECT_TRUE(lr::smsAlertWanted(on, "ready"));
    EXPECT_FALSE(lr::smsAlertWanted(on, "created"));
    EXPECT_FALSE(lr::smsAlertWanted(off, "ready"));
}

// The completed text names the shop inside its sentence and has no signature or footer. An unknown
// type gets the ready text, so a misspelt type tells the customer to come for pickup.
TEST(LaundryOrderRules, SmsTexts) {
    LaundryOrder o;
    o.customerName = "Bea";
    o.orderNumber = "L-00000042";
    o.serviceName = "Wash & Fold";
    o.total = 210;
    o.balance = 150;
    LaundrySmsSettings blankShop;
    // A blank shop name falls back to the built-in one, and a blank footer is left out together
    // with the space before it.
    blankShop.shopName = "  ";
    blankShop.footer = "  ";
    LaundrySmsSettings defaults;
    const struct {
        const char* type;
        LaundrySmsSettings settings;
        std::optional<QString> pickup;
        const char* text;
    } cases[] = {
        {"ready", defaults, std::nullopt,
         "Hi Bea, your laundry order L-00000042 is ready for pickup. Balance: PHP 150.00. Please bring your claim "
         "stub. - Quorvel Laundry Thank you for choosing us."},
        {"created", blankShop, std::nullopt,
         "Hi Bea, your laundry order L-00000042 has been received. Service: Wash & Fold. Total: PHP 210.00. Pickup: "
         "TBA. - Quorvel Laundry"},
        {"created", defaults, QString("2026-03-04T17:00:00.000"),
         "Hi Bea, your laundry order L-00000042 has been received. Service: Wash & Fold. Total: PHP 210.00. Pickup: "
         "Mar 04, 2026. - Quorvel Laundry Thank you for choosing us."},
        {"payment", defaults, std::nullopt,
         "Hi Bea, reminder: your laundry order L-00000042 has a balance of PHP 150.00. Please settle upon pickup. - "
         "Quorvel Laundry Thank you for choosing us."},
        {"completed", defaults, std::nullopt,
         "Hi Bea, thank you for choosing Quorvel Laundry. Your laundry order L-00000042 is completed."},
        {"whatever", blankShop, std::nullopt,
         "Hi Bea, your laundry order L-00000042 is ready for pickup. Balance: PHP 150.00. Please bring your claim "
         "stub. - Quorvel Laundry"},
    };
    for (const auto& c : cases) {
        // All rows share one order, so the pickup time is set on each pass, also to none, or an
        // earlier row's date would carry over.
        o.pickupAt = c.pickup;
        EXPECT_EQ(lr::smsTemplate(c.type, o, c.settings), c.text) << c.type;
    }
}

TEST(LaundryOrderRules, ShortDates) {
    EXPECT_EQ(lr::shortDate("2026-03-04T17:00:00.000"), "Mar 04, 2026");
    // A formatted date-time is given back as it is.
    EXPECT_EQ(lr::shortDate("Mar 04, 2026 05:00 PM"), "Mar 04, 2026 05:00 PM");
    EXPECT_EQ(lr::shortDate(""), "");
}

TEST(LaundryCustomerHistory, VisitsAndLastOrders) {
    // Ana linked twice, once unlinked with her number written another way;
    // Ben unlinked only.
    const LaundryCustomerHistory history({
        {"c-ana", "Ana Cruz", "+639171234567", 2, "2026-03-01T09:00:00.000"},
        {"", " ana cruz ", "0917 123 4567", 1, "2026-03-02T08:30:00.000"},
        {"", "Ben", "09981112222", 3, "2026-02-20T10:00:00.000"},
        {"c-other", "Carla", "09171234567", 1, "2026-01-05T10:00:00.000"},
    });
    // The third row adds up to 4: Ana's linked group of 2 and her unlinked group of 1 match by
    // name and number, and Carla's 1 shares the number. A group that matches in both ways is still
    // added once.
    const struct {
        const char* name;
        const char* phone;
        const char* id;
        int visits;
        const char* newest;
    } cases[] = {
        // Linked by id: only the id counts for visits; the newest looks at all three ways.
        {"Ana Cruz", "+639171234567", "c-ana", 2, "2026-03-02T08:30:00.000"},
        {"Nobody", "", "c-ana", 2, "2026-03-01T09:00:00.000"},
        // Unlinked: the same number (any spelling) or the same name; groups counted once.
        {"ana cruz", "639171234567", "", 4, "2026-03-02T08:30:00.000"},
        {"Ben", "", "", 3, "2026-02-20T10:00:00.000"},
        {"", "0998-111-2222", "", 3, "2026-02-20T10:00:00.000"},
        {"Dan", "0999", "", 0, ""},
        {"", "", "c-new", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(history.visitCount(c.name, c.phone, c.id), c.visits) << c.name << "/" << c.id;
        EXPECT_EQ(history.lastOrderCreatedAt(c.name, c.phone, c.id), c.newest) << c.name << "/" << c.id;
    }
    EXPECT_EQ(history.lastOrderDate("Ben", "", ""), "Feb 20, 2026 10:00 AM");
    EXPECT_EQ(history.lastOrderDate("Dan", "", ""), "");

    LaundryCustomerHistory besides = history;
    besides.setNewestBesides("", " ana cruz ", "0917 123 4567", "");
    // The order left out still counts as a visit, but is no longer the newest.
    EXPECT_EQ(besides.visitCount("ana cruz", "", ""), 3);
    // With the order of 2 March out, Ana's linked one of 1 March is the newest left. No number is
    // given here, so Carla's group does not match.
    EXPECT_EQ(besides.lastOrderCreatedAt("ana cruz", "", ""), "2026-03-01T09:00:00.000");
}

TEST(LaundryCustomerSearch, FindsByNameOrNumberAsStored) {
    QList<Customer> list;
    for (int i = 1; i <= 30; ++i) {
        Customer c;
        c.id = QString("c%1").arg(i);
        c.name = QString("Customer %1").arg(i, 2, 10, QChar('0'));
        c.mobileNumber = i == 30 ? "+63 917 123 4567" : "";
        list << c;
    }
    const LaundryCustomerSearch search(list);
    EXPECT_EQ(search.find("", 25).size(), 25);
    EXPECT_EQ(search.find("", 25).last().id, "c25");
    // The limit caps the results, not the customers looked at, so number 26 is still found. On a
    // miss value(0) gives an empty customer, which fails the check without a crash.
    EXPECT_EQ(search.find("customer 26", 25).value(0).id, "c26");
    EXPECT_EQ(search.find("917 123", 25).value(0).id, "c30");
    // Unlike the visit history, the search does not normalise numbers: the stored "+63 917" form
    // does not contain "0917-", so nothing is found.
    EXPECT_TRUE(search.find("0917-", 25).isEmpty());
    EXPECT_EQ(search.find("CUSTOMER", 3).size(), 3);
}
