/*
 * Checks the rules behind the purchasing screens as plain functions on values, with no database or
 * view model. Typed text goes through one number reader into line drafts, which are validated,
 * totalled and turned into the input for a save. Text that can't be read becomes NaN and is
 * refused by validation, while totals stay finite so that they can still be shown. Other tests
 * cover which actions an order offers, how orders are searched, how receiving lines start, and
 * which supplier payments and methods are offered. Many tests are tables of cases, so a new rule
 * usually means a new row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "viewmodels/purchasing_rules.h"

using namespace qpos;
using namespace qpos::purchasing;

namespace {

PurchaseOrder orderIn(const QString& status) {
    PurchaseOrder o;
    o.status = status;
    return o;
}

// Turning actions into their labels lets one comparison check the choice of actions, their order
// on the card and their wording.
QStringList actionLabels(const QList<PoAction>& actions) {
    QStringList out;
    for (PoAction a : actions) out << poActionLabel(a);
    return out;
}

Product product(const QString& id, double cost, bool active = true) {
    Product p;
    p.id = id;
    p.name = id;
    p.costPrice = cost;
    p.isActive = active;
    return p;
}

}  // namespace

TEST(PurchaseOrderCardActions, FollowTheStatusAndWhetherTheUserMayApprove) {
    struct Case {
        QString status;
        bool approver;
        QStringList expected;
    };
    // Submit appears only for a draft and Approve only for a pending order seen by an approver.
    // Close needs an approved order: once part of the goods has arrived, only Print and Cancel
    // remain, and received, cancelled or closed orders can only be printed.
    const QList<Case> cases = {
        {purchase_order_status::kDraft, true, {"Edit", "Submit", "Print", "Cancel"}},
        {purchase_order_status::kPendingApproval, false, {"Edit", "Print", "Cancel"}},
        {purchase_order_status::kPendingApproval, true, {"Edit", "Approve", "Print", "Cancel"}},
        {purchase_order_status::kApproved, true, {"Print", "Close", "Cancel"}},
        {purchase_order_status::kPartiallyReceived, true, {"Print", "Cancel"}},
        {purchase_order_status::kReceived, true, {"Print"}},
        {purchase_order_status::kCancelled, true, {"Print"}},
        {purchase_order_status::kClosed, true, {"Print"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actionLabels(poActions(orderIn(c.status), c.approver)), c.expected) << c.status.toStdString() << c.approver;
}

TEST(PurchaseOrderCardActions, OwnersAdministratorsAndManagersApproveInAnyLetterCase) {
    // Roles are compared without regard to case, and an empty or unlisted role gets no right to
    // approve.
    for (const char* role : {"owner", "Owner", "admin", "MANAGER", "Manager"})
        EXPECT_TRUE(userMayApprove(role)) << role;
    for (const char* role : {"cashier", "staff", "", "kitchen"}) EXPECT_FALSE(userMayApprove(role)) << role;
}

// The sheets read typed numbers with the one reader; a blank field has its
// default and a text that does not read is NaN, never a stored 0.
TEST(PurchasingNumbers, TypedNumbersReadGroupsAndRefuseTheRest) {
    struct Case {
        const char* text;
        // NaN is not equal to itself, so a row can't hold it as an expected value; the empty
        // optional stands for it and is checked with isnan.
        std::optional<double> value;  // nothing: NaN
    };
    // A comma is accepted only as a thousands separator, so "1,000" reads as 1000 while "1,5" is
    // refused instead of being taken for 15 or 1.5. Signs and exponents are refused as well, and
    // surrounding spaces are ignored.
    const QList<Case> cases = {
        {"1,000", 1000},
        {"1,250.50", 1250.5},
        {" 12.5 ", 12.5},
        {"", 0},
        {"   ", 0},
        {"abc", std::nullopt},
        {"1,5", std::nullopt},
        {"-2", std::nullopt},
        {"1e3", std::nullopt},
        {"12,345,678.9", 12345678.9},
    };
    for (const Case& c : cases) {
        const double v = typedNumber(QString::fromLatin1(c.text));
        if (c.value)
            EXPECT_DOUBLE_EQ(v, *c.value) << c.text;
        else
            EXPECT_TRUE(std::isnan(v)) << c.text;
    }
    // The second argument replaces blank text only. Unreadable text stays NaN whatever the default
    // is.
    EXPECT_DOUBLE_EQ(typedNumber(QString(), 1), 1);
    EXPECT_TRUE(std::isnan(typedNumber(QStringLiteral("x"), 1)));
}

// A line whose numbers do not all read is refused, not saved with a 0.
TEST(PurchasingNumbers, PoLinesWithUnreadableNumbersAreRefused) {
    PoLineDraft line;
    line.product = Product{.id = "p1", .name = "Rice"};
    line.quantityText = "1,200";
    line.costText = "45.50";
    EXPECT_EQ(validatePoLines({line}), std::nullopt);
    // 1200 × 45.50 = 54600, with conversion, discount and tax left at their defaults.
    EXPECT_DOUBLE_EQ(line.total(), 54600);
    // Each round copies the good line and spoils one field through a pointer to member, so a
    // refusal can only come from that field. A new numeric field on the draft should be added to
    // this list.
    for (QString PoLineDraft::*field : {&PoLineDraft::quantityText, &PoLineDraft::conversionText,
                                        &PoLineDraft::costText, &PoLineDraft::discountText, &PoLineDraft::taxText}) {
        PoLineDraft bad = line;
        bad.*field = "1,5";
        EXPECT_EQ(validatePoLines({bad}), kBadQuantityOrCost);
        // Totals are worked out even for a line that can't be saved, so one unreadable field must
        // not spread NaN into the line or the order sum.
        EXPECT_TRUE(std::isfinite(bad.total()));
        EXPECT_TRUE(std::isfinite(poTotals({bad}).total));
    }
}

TEST(PurchaseOrderFilter, MatchesNumberSupplierContactAndPhoneIgnoringAsciiCase) {
    auto order = [](QString number, QString supplier, QString contact, QString phone, QString status) {
        PurchaseOrder o;
        o.id = number;
        o.poNumber = number;
        o.supplierName = supplier;
        o.contactPerson = contact;
        o.phone = phone;
        o.status = status;
        return o;
    };
    KeyedList<PurchaseOrder> orders;
    // The key function supplies the text to search when the list is filled. An order must
    // therefore enter through `assign` with this key for the filter to find it.
    orders.assign({order("PO-2026-000001", "Acme Trading", "Lito", "0917", "draft"),
                   order("PO-2026-000002", "Bayanihan Foods", "Nena", "0999", "received"),
                   order("PO-2026-000003", "Ñora Supply", "Ana", "0922", "approved")},
                  poSearchKey);
    // Orders are reduced to the last digit of their number, which keeps expectations short but
    // works only while those digits differ.
    auto ids = [&](const QString& search, const QString& status = {}) {
        QStringList out;
        for (const PurchaseOrder& o : filterPurchaseOrders(orders, search, status)) out << o.poNumber.right(1);
        return out;
    };
    EXPECT_EQ(ids(""), QStringList({"1", "2", "3"}));
    EXPECT_EQ(ids("  po-2026-000002 "), QStringList({"2"}));
    EXPECT_EQ(ids("ACME"), QStringList({"1"}));
    EXPECT_EQ(ids("nena"), QStringList({"2"}));
    EXPECT_EQ(ids("0922"), QStringList({"3"}));
    EXPECT_EQ(ids("Ñora"), QStringList({"3"}));
    EXPECT_EQ(ids("ñora"), QStringList()) << "only ASCII letters ignore their case";
    // "Lito" and "0917" belong to the same order as contact and phone, so a key that simply joined
    // its fields would match here.
    EXPECT_EQ(ids("lito0917"), QStringList()) << "a needle never spans two fields";
    EXPECT_EQ(ids("", "received"), QStringList({"2"}));
    // Search and status must both hold: the Acme order matches the text but is a draft.
    EXPECT_EQ(ids("acme", "received"), QStringList());
    EXPECT_EQ(ids("%"), QStringList()) << "typed text is literal";
}

TEST(PurchaseOrderEditorLines, StartFillAndTotal) {
    // An untouched line counts as one piece with conversion 1, and its total is 0 because no cost
    // has been entered.
    const PoLineDraft fresh;
    EXPECT_EQ(fresh.unit, "Piece");
    EXPECT_DOUBLE_EQ(fresh.quantity(), 1);
    EXPECT_DOUBLE_EQ(fresh.conversion(), 1);
    EXPECT_DOUBLE_EQ(fresh.total(), 0);
    EXPECT_FALSE(fresh.product.has_value());

    PurchaseOrderItem item;
    item.id = "line-1";
    item.productId = "rice";
    item.quantity = 2;
    item.unit = "Sack";
    item.conversionQty = 25;
    item.cost = 12.3456;
    item.discount = 1.5;
    item.tax = 0.25;
    const PoLineDraft d = PoLineDraft::fromItem(item);
    EXPECT_EQ(d.lineId, "line-1");
    EXPECT_EQ(d.unit, "Sack");
    // Stored numbers become text with at most three decimals and no trailing zeros: 12.3456 gives
    // "12.346", 25 gives "25" and 1.5 gives "1.5".
    EXPECT_EQ(d.costText, "12.346");
    EXPECT_EQ(d.conversionText, "25");
    EXPECT_EQ(d.discountText, "1.5");

    PoLineDraft over;
    over.quantityText = "2";
    over.costText = "10";
    over.discountText = "50";
    // 2 × 10 = 20, less a discount of 50, would be -30 and is held at 0.
    EXPECT_DOUBLE_EQ(over.total(), 0) << "a discount past the amount gives 0, never less";
    PoLineDraft taxed;
    taxed.quantityText = "3";
    taxed.costText = "10";
    taxed.discountText = "5";
    taxed.taxText = "1.2";
    // Subtotal is 20 + 30 = 50 and discount 50 + 5 = 55. The total adds the line totals, 0 + (30 -
    // 5 + 1.2) = 26.2. Working it out from the sums would give 50 - 55 + 1.2 = -3.8, so the floor
    // at 0 has to be applied per line.
    const PoTotals t = poTotals({over, taxed});
    EXPECT_DOUBLE_EQ(t.subtotal, 50);
    EXPECT_DOUBLE_EQ(t.discount, 55) << "the discount still counts in its sum";
    EXPECT_DOUBLE_EQ(t.tax, 1.2);
    EXPECT_DOUBLE_EQ(t.total, 26.2);
    PoLineDraft unreadable;
    unreadable.quantityText = "x";
    unreadable.conversionText = "y";
    EXPECT_TRUE(std::isnan(unreadable.quantity()));
    EXPECT_TRUE(std::isnan(unreadable.conversion()));
    EXPECT_FALSE(unreadable.numbersValid());
    // Blank and unreadable differ: a blank conversion falls back to 1, while "y" above gives NaN
    // and makes the line invalid.
    PoLineDraft blank;
    blank.conversionText = "";
    EXPECT_DOUBLE_EQ(blank.conversion(), 1);
}

TEST(PurchaseOrderEditorLines, ChoosingAProductOverwritesTheCostResolvingFillsOnlyAnEmptyOne) {
    // "old" is inactive and "gone", used below, is not in the list, which gives one product for
    // each lookup outcome.
    const QList<Product> products = {product("rice", 45.5), product("oil", 120), product("old", 9, false)};
    PoLineDraft line;
    line.costText = "99";
    line.chooseProduct("rice", products);
    EXPECT_EQ(line.product->id, "rice");
    EXPECT_EQ(line.costText, "45.5");
    line.costText = "50";
    line.chooseProduct("oil", products);
    EXPECT_EQ(line.costText, "120");
    // An unknown id clears the product, so the line can't keep showing the previous one, but the
    // id itself is kept.
    line.chooseProduct("gone", products);
    EXPECT_FALSE(line.product.has_value());
    EXPECT_EQ(line.productId, "gone");

    PoLineDraft stored;
    stored.productId = "rice";
    stored.costText = "40";
    stored.resolveProduct(products);
    EXPECT_EQ(stored.product->id, "rice");
    EXPECT_EQ(stored.costText, "40") << "a stored cost stays";
    // The cost text is left at its default here, so resolving may fill it with the product's cost
    // of 9. The stored line above had 40 and kept it.
    PoLineDraft zero;
    zero.productId = "old";
    zero.resolveProduct(products);
    ASSERT_TRUE(zero.product.has_value()) << "an inactive product is still resolved";
    EXPECT_EQ(zero.costText, "9");
    PoLineDraft missing;
    // When nothing is found, the typed cost must survive, since there is no product cost to
    // replace it with.
    missing.productId = "gone";
    missing.costText = "7";
    missing.resolveProduct(products);
    EXPECT_FALSE(missing.product.has_value());
    EXPECT_EQ(missing.costText, "7");
}

TEST(PurchaseOrderEditorLines, ValidationStopsAtTheFirstBadLine) {
    auto line = [](bool withProduct, const char* qty, const char* cost) {
        PoLineDraft d;
        if (withProduct) d.product = product("rice", 1);
        d.quantityText = QString::fromLatin1(qty);
        d.costText = QString::fromLatin1(cost);
        return d;
    };
    struct Case {
        QList<PoLineDraft> lines;
        std::optional<QString> expected;
    };
    // A cost of 0 is allowed but a quantity of 0 is not. The last two rows fix the order: lines
    // are checked from the first on, so the bad quantity in line one is reported before the
    // missing product in line two.
    const QList<Case> cases = {
        {{line(true, "1", "0")}, std::nullopt},
        {{line(true, "2.5", "10"), line(true, "1", "3")}, std::nullopt},
        {{line(false, "1", "1")}, kSelectProduct},
        {{line(true, "0", "1")}, kBadQuantityOrCost},
        {{line(true, "abc", "1")}, kBadQuantityOrCost},
        {{line(true, "1", "-1")}, kBadQuantityOrCost},
        {{line(true, "0", "1"), line(false, "1", "1")}, kBadQuantityOrCost},
        {{line(true, "1", "1"), line(false, "1", "1")}, kSelectProduct},
    };
    for (int i = 0; i < cases.size(); ++i) EXPECT_EQ(validatePoLines(cases[i].lines), cases[i].expected) << i;
}

TEST(PurchaseOrderEditorLines, TheSaveInputKeepsTheEditedOrdersIdentityAndPicksTheStatus) {
    PoLineDraft l;
    l.lineId = "line-1";
    l.product = product("rice", 45);
    l.quantityText = "4";
    l.costText = "45";
    // The blank conversion must reach the save input as 1, not as 0 or NaN.
    l.conversionText = "";  // blank: one unit per unit
    const PoEditorHeader header{"  Acme  ", "Lito", "0917", "Cebu", "30 days", "rush", false};
    // Without an existing order the id stays empty and the status is draft. The branch falls back
    // to MAIN, and the empty user name to System.
    const PurchaseOrderInput created = buildPoInput(std::nullopt, header, {l}, "");
    EXPECT_EQ(created.id, "");
    EXPECT_EQ(created.status, "draft");
    EXPECT_EQ(created.branchCode, "MAIN");
    EXPECT_EQ(created.userName, "System");
    EXPECT_EQ(created.supplierName, "  Acme  ") << "the repository trims";
    ASSERT_EQ(created.items.size(), 1);
    EXPECT_EQ(created.items[0].id, "line-1");
    EXPECT_DOUBLE_EQ(created.items[0].quantity, 4);
    EXPECT_DOUBLE_EQ(created.items[0].conversionQty, 1);

    // For an edit, the id, branch and attachments come from the existing order, because the header
    // has no fields for them.
    PurchaseOrder pending;
    pending.id = "po-1";
    pending.branchCode = "CEBU";
    pending.status = "pending_approval";
    pending.attachments = {"a.pdf"};
    const PurchaseOrderInput edited = buildPoInput(pending, header, {l}, "Mara");
    EXPECT_EQ(edited.id, "po-1");
    EXPECT_EQ(edited.branchCode, "CEBU");
    EXPECT_EQ(edited.status, "pending_approval") << "turning the switch off keeps a pending order pending";
    EXPECT_EQ(edited.attachments, QStringList({"a.pdf"}));
    PoEditorHeader submit = header;
    submit.submitForApproval = true;
    // For a new order the switch alone decides between draft and pending approval.
    EXPECT_EQ(buildPoInput(std::nullopt, submit, {l}, "Mara").status, "pending_approval");
}

TEST(ReceiveSheetLines, StartWithTheOrderCostAndReadTypedNumbersWithSeparators) {
    PurchaseOrderItem item;
    item.id = "line-1";
    item.quantity = 10;
    item.unit = "Box";
    item.conversionQty = 12;
    item.cost = 12.5;
    // The cost starts from the order with two decimals, so 12.5 shows as "12.50". The received
    // quantity starts blank, while damaged starts at "0".
    const ReceiveLineTexts start = ReceiveLineTexts::startFor(item);
    EXPECT_EQ(start.actualCost, "12.50");
    EXPECT_EQ(start.received, "");
    EXPECT_EQ(start.damaged, "0");
    EXPECT_EQ(orderedLine(item), "Ordered 10 Box | Conversion 12");
    ReceiveLineTexts typed = start;
    typed.received = "1,000";
    typed.rejected = "abc";
    typed.actualCost = "1,250.50";
    typed.expiry = "2027-01-31";
    // Each text is read on its own: "1,000" becomes 1000 while "abc" beside it becomes NaN. The
    // order line travels along in the draft, so the save knows which line was counted.
    const ReceivingItemDraft d = receivingDraft(item, typed);
    EXPECT_DOUBLE_EQ(d.receivedQty, 1000);
    EXPECT_TRUE(std::isnan(d.rejectedQty)) << "refused by the save, never stored as 0";
    EXPECT_DOUBLE_EQ(d.actualCost, 1250.5);
    EXPECT_EQ(d.expiryDate, "2027-01-31");
    EXPECT_EQ(d.item.id, "line-1");
}

TEST(SupplierPaymentRules, PayNeedsABalanceAndTheRightAndTheReferenceLabelFollowsTheMethod) {
    SupplierProfile owing;
    // Any balance above 0 can be paid, even 0.50, but only by a user with the right. The untouched
    // profile owes nothing and is refused despite the right.
    owing.currentPayableBalance = 0.5;
    SupplierProfile settled;
    EXPECT_TRUE(mayPay(owing, true));
    EXPECT_FALSE(mayPay(owing, false));
    EXPECT_FALSE(mayPay(settled, true));

    PaymentMethodConfig cash = PaymentMethodConfig::fromName("Cash");
    PaymentMethodConfig gcash = PaymentMethodConfig::fromName("GCash");
    // Copied before `gcash` gets its label below. Its own label of one space counts as blank, so
    // the general wording is used.
    PaymentMethodConfig bare = gcash;
    bare.requiresReferenceNumber = true;
    bare.referenceLabel = " ";
    // The flags are set by hand so that the result does not depend on what fromName presets for
    // each method.
    cash.requiresReferenceNumber = false;
    gcash.requiresReferenceNumber = true;
    gcash.referenceLabel = "GCash Reference Number";
    EXPECT_EQ(referenceLabel(cash), "Reference Number optional");
    EXPECT_EQ(referenceLabel(gcash), "GCash Reference Number");
    EXPECT_EQ(referenceLabel(bare), "Reference Number");
}

TEST(SupplierPaymentRules, OfferedMethodsAreTheEnabledOnesOnceEachElseTheDefaults) {
    auto names = [](const QList<PaymentMethodConfig>& methods) {
        QStringList out;
        for (const auto& m : methods) out << m.name;
        return out;
    };
    const QStringList defaults = {"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Utang / Credit"};
    EXPECT_EQ(names(offeredPaymentMethods({})), defaults);
    // With its only method disabled, the configured list offers nothing, so the defaults return,
    // and they include Cash again.
    PaymentMethodConfig off = PaymentMethodConfig::fromName("Cash");
    off.enabled = false;
    EXPECT_EQ(names(offeredPaymentMethods({off})), defaults);
    const PaymentMethodConfig maya = PaymentMethodConfig::fromName("Maya");
    // One enabled method is enough to keep the defaults out. The repeated Maya appears once and
    // the disabled Cash is dropped.
    EXPECT_EQ(names(offeredPaymentMethods({maya, off, maya})), QStringList({"Maya"}));
}
