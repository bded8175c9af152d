/*
 * Exercises the purchase order repository against a real table store: numbering, saving, status
 * changes, listing and the printable text. Tests build a `PurchasingFixture`, add products, save
 * orders through `f.orders`, and then check the returned order against stored rows, history rows
 * and recorded audit calls. The fixture's clock drives number years and timestamps, and its user
 * supplies the identity and role that the repository checks. Where a test needs a state that the
 * normal calls would not give directly, it writes SQL to `purchase_orders` first, so that setup
 * must come before the call under test.
 */
#include <gtest/gtest.h>

#include "purchasing_fixture.h"

using namespace qpos;
using qpos::test::errorOf;
using qpos::test::PurchasingFixture;

namespace {

// Writes the row directly, so a test can store numbers that the repository would not produce, such
// as `PO-2026-ABC`, and no history row or audit call comes with it.
void insertOrder(PurchasingFixture& f, const QString& id, const QString& number, const QString& branch = "MAIN",
                 const QString& status = "draft") {
    f.db().execute(
        "INSERT INTO purchase_orders (id, po_number, branch_code, supplier_name, status, created_at, "
        "updated_at) VALUES (?, ?, ?, 'Old Supplier', ?, '2026-01-01T00:00:00.000', "
        "'2026-01-01T00:00:00.000')",
        {id, number, branch, status});
}

}  // namespace

TEST(PurchaseOrderNumbers, FollowTheBranchSequencePerYearAndNeverTakeAnotherOrdersNumber) {
    // `stored` is inserted before the call and `today` sets the clock, so `expected` depends on
    // both the rows present and the current year.
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> stored;  // number, branch
        QDate today;
        QString branch;
        QString expected;
    };
    // The sequence is the branch's highest for the year plus one: with 41 and 7 stored the next is
    // 42, whatever the insertion order. The last case shows the second rule: NORTH has no orders
    // and would start at 1, but MAIN holds 1 and 2, so the number moves on to 3. Numbers are
    // therefore unique across branches although each branch counts for itself.
    const QList<Case> cases{
        {"first of the year", {}, QDate(2026, 3, 1), "MAIN", "PO-2026-000001"},
        {"after 41",
         {{"PO-2026-000041", "MAIN"}, {"PO-2026-000007", "MAIN"}},
         QDate(2026, 3, 1),
         "MAIN",
         "PO-2026-000042"},
        {"new year starts again", {{"PO-2026-000041", "MAIN"}}, QDate(2027, 1, 2), "MAIN", "PO-2027-000001"},
        {"blank branch is MAIN", {{"PO-2026-000003", "MAIN"}}, QDate(2026, 3, 1), "  ", "PO-2026-000004"},
        {"unreadable sequence counts as 0", {{"PO-2026-ABC", "MAIN"}}, QDate(2026, 3, 1), "MAIN", "PO-2026-000001"},
        {"other branch's number is passed over",
         {{"PO-2026-000001", "MAIN"}, {"PO-2026-000002", "MAIN"}},
         QDate(2026, 3, 1),
         "NORTH",
         "PO-2026-000003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case lets the ids `old-1`, `old-2` be reused and keeps one case's
        // numbers out of the next case's sequence.
        PurchasingFixture f;
        // The clock has to be set before asking for a number, because the year in the number comes
        // from it.
        f.clock.set(QDateTime(c.today, QTime(9, 0)));
        int i = 0;
        for (const auto& [number, branch] : c.stored) insertOrder(f, QString("old-%1").arg(++i), number, branch);
        EXPECT_EQ(f.orders.nextPoNumber(c.branch), c.expected);
    }
}

// Saves for NORTH while MAIN already holds number 1, so the new order must skip to 2 and leave
// `main-1` in place.
TEST(PurchaseOrderSave, ANewOrderTakesItsNumberTotalsAndHistoryWithoutDisplacingAnother) {
    PurchasingFixture f;
    f.product("soap");
    f.product("rice");
    insertOrder(f, "main-1", "PO-2026-000001");
    auto in = f.input({{"soap", 2, 50}, {"rice", 3, 10.5}});
    // The soap line is 2 x 50 = 100, less than its discount of 120, so its subtotal stops at 0
    // instead of becoming -20.
    in.items[0].discount = 120;  // clamps the line at 0
    in.items[1].tax = 1.2;
    in.supplierName = "  Acme Trading  ";
    in.contactPerson = " Ben ";
    in.notes = " rush ";
    in.branchCode = "NORTH";
    const PurchaseOrder o = f.orders.save(in);

    EXPECT_EQ(o.poNumber, "PO-2026-000002");
    EXPECT_EQ(o.branchCode, "NORTH");
    EXPECT_EQ(o.supplierName, "Acme Trading");
    EXPECT_EQ(o.contactPerson, "Ben");
    EXPECT_EQ(o.notes, "rush");
    EXPECT_EQ(o.status, "draft");
    // Subtotal is the gross 100 + 31.5. The discount total keeps the full 120, even though just
    // 100 of it could take effect.
    EXPECT_DOUBLE_EQ(o.subtotal, 131.5);
    EXPECT_DOUBLE_EQ(o.discountTotal, 120);
    EXPECT_DOUBLE_EQ(o.taxTotal, 1.2);
    // The grand total adds up the clamped lines: 0 for soap plus 31.5 + 1.2 for rice gives 32.7.
    // Working it out from the order totals, 131.5 - 120 + 1.2, would give 12.7, so the two ways
    // are not interchangeable.
    EXPECT_DOUBLE_EQ(o.grandTotal, 32.7);
    ASSERT_EQ(o.items.size(), 2);
    EXPECT_EQ(o.items[0].productName, "Rice");  // by product name
    // Soap was entered first but sorts after Rice, so the clamped line is now at index 1.
    EXPECT_DOUBLE_EQ(o.items[1].subtotal, 0);
    EXPECT_EQ(f.count("purchase_orders", "id = 'main-1'"), 1);

    const auto history = f.db().query("purchase_order_history", {}, "purchase_order_id = ?", {o.id});
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].value("action").toString(), "created");
    EXPECT_EQ(history[0].value("status").toString(), "draft");
    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "PO_CREATED");
    EXPECT_EQ(f.audit.calls[0].module, "purchase_orders");
    EXPECT_EQ(f.audit.calls[0].options.userId, "u-1");
    EXPECT_EQ(f.audit.calls[0].options.referenceNumber, "PO-2026-000002");
    // The audit call is expected outside the database transaction that stores the order.
    EXPECT_FALSE(f.audit.calls[0].inTransaction);
}

TEST(PurchaseOrderSave, AnEditKeepsIdentityReplacesLinesAndNamesTheEditor) {
    PurchasingFixture f;
    f.product("soap");
    f.product("rice");
    const PurchaseOrder first = f.orders.save(f.input({{"soap", 2, 50}, {"rice", 1, 40}}));
    // Moves time on so that `updatedAt` must differ while `createdAt` stays as it was.
    f.clock.advance(std::chrono::hours(2));

    auto edit = f.input({{"soap", 5, 50}});
    edit.id = first.id;
    // Looks the line up by product because returned lines are sorted by name, which puts Rice
    // ahead of Soap here.
    const QString soapLine =
        std::find_if(first.items.begin(), first.items.end(), [](const auto& i) { return i.productId == "soap"; })->id;
    // Sending the stored line id back keeps that id on the edited line. The rice line is left out
    // of the input, and the save removes it.
    edit.items[0].id = soapLine;
    edit.userName = "Carl Clerk";
    f.user.userName = "Carl Clerk";
    const PurchaseOrder edited = f.orders.save(edit);

    EXPECT_EQ(edited.id, first.id);
    EXPECT_EQ(edited.poNumber, first.poNumber);
    EXPECT_EQ(edited.createdAt, first.createdAt);
    EXPECT_NE(edited.updatedAt, first.updatedAt);
    // `createdBy` follows the latest editor, unlike the id, number and creation time, which
    // survive an edit.
    EXPECT_EQ(edited.createdBy, "Carl Clerk");
    const auto items = f.orders.getItems(first.id);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, soapLine);
    EXPECT_DOUBLE_EQ(items[0].quantity, 5);
    EXPECT_EQ(f.count("purchase_orders"), 1);
    EXPECT_EQ(f.count("purchase_order_history", "action = 'updated'"), 1);
    EXPECT_EQ(f.auditActions(), QStringList({"PO_CREATED", "PO_UPDATED"}));
}

TEST(PurchaseOrderSave, RefusesWhatTheOrderMayNotBecome) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder approved = f.approvedOrder({{"soap", 2, 50}});
    const PurchaseOrder other = f.orders.save(f.input({{"soap", 1, 50}}));
    // `change` spoils one aspect of an otherwise valid input, so the message can be tied to that
    // one rule.
    struct Case {
        const char* name;
        std::function<void(PurchaseOrderInput&)> change;
        QString message;
    };
    const QList<Case> cases{
        {"blank supplier", [](auto& in) { in.supplierName = "   "; }, "Supplier is required."},
        {"no lines", [](auto& in) { in.items.clear(); }, "Add at least one PO item."},
        {"saved as approved", [](auto& in) { in.status = "approved"; },
         "A purchase order is saved as a draft or for approval."},
        {"edit of an approved order", [&](auto& in) { in.id = approved.id; },
         "Only draft or pending purchase orders can be edited."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = f.input({{"soap", 1, 10}});
        c.change(in);
        // `errorOf` gives the message of the failure, and an empty string would mean that the save
        // went through.
        EXPECT_EQ(errorOf([&] { f.orders.save(in); }), c.message);
    }
    // A line id of another order fails instead of taking that line over.
    auto stolen = f.input({{"soap", 9, 10}});
    stolen.items[0].id = other.items[0].id;
    EXPECT_FALSE(errorOf([&] { f.orders.save(stolen); }).isEmpty());
    // The other order keeps its quantity of 1, not the 9 that was sent, and the count of 2 below
    // shows that the failed save left no order header behind.
    EXPECT_DOUBLE_EQ(f.orders.getItems(other.id).value(0).quantity, 1);
    EXPECT_EQ(f.count("purchase_orders"), 2);
    EXPECT_EQ(f.statusOf(approved.id), "approved");

    // Comes last because clearing the user id makes saves fail on the sign-in rule, which would
    // hide the other messages.
    f.user.userId.clear();
    EXPECT_EQ(errorOf([&] {
                  f.orders.save(f.input({{"soap", 1, 10}}));
              }),
              "You must be signed in to change purchase orders.");
}

// An unknown id is not an error: the save keeps the caller's id, assigns a number and audits a
// creation rather than an update.
TEST(PurchaseOrderSave, AnIdThatNamesNoOrderIsSavedAsANewMainOrder) {
    PurchasingFixture f;
    f.product("soap");
    auto in = f.input({{"soap", 1, 10}});
    in.id = "kept-id";
    in.branchCode = "NORTH";
    const PurchaseOrder o = f.orders.save(in);
    EXPECT_EQ(o.id, "kept-id");
    EXPECT_EQ(o.poNumber, "PO-2026-000001");
    EXPECT_EQ(f.auditActions(), QStringList({"PO_CREATED"}));
}

TEST(PurchaseOrderStatus, ChangesFollowTheStoredStatusAndTheApproversRole) {
    using Op = PurchaseOrder (PurchaseOrderRepository::*)(const PurchaseOrder&, const QString&);
    struct Case {
        const char* name;
        QString from;
        Op op;
        QString role;
        QString expectedStatus;  // empty: refused with `message`
        QString message;
    };
    // Role matters for approval and is compared without regard to case, as `MANAGER` shows, while
    // a cashier may submit, close or cancel. A partially received order can be cancelled but not
    // closed.
    const QList<Case> cases{
        {"submit a draft", "draft", &PurchaseOrderRepository::submitForApproval, "cashier", "pending_approval", {}},
        {"submit twice",
         "pending_approval",
         &PurchaseOrderRepository::submitForApproval,
         "cashier",
         {},
         "Only draft purchase orders can be submitted for approval."},
        {"manager approves", "pending_approval", &PurchaseOrderRepository::approve, "MANAGER", "approved", {}},
        {"owner approves", "pending_approval", &PurchaseOrderRepository::approve, "owner", "approved", {}},
        {"cashier may not approve",
         "pending_approval",
         &PurchaseOrderRepository::approve,
         "cashier",
         {},
         "Only an owner, admin or manager can approve purchase orders."},
        {"approve a draft",
         "draft",
         &PurchaseOrderRepository::approve,
         "admin",
         {},
         "Only purchase orders pending approval can be approved."},
        {"close approved", "approved", &PurchaseOrderRepository::close, "cashier", "closed", {}},
        {"close partial",
         "partially_received",
         &PurchaseOrderRepository::close,
         "admin",
         {},
         "Only approved purchase orders can be closed."},
        {"cancel partial", "partially_received", &PurchaseOrderRepository::cancel, "cashier", "cancelled", {}},
        {"cancel received",
         "received",
         &PurchaseOrderRepository::cancel,
         "admin",
         {},
         "This purchase order can no longer be cancelled."},
        {"cancel closed",
         "closed",
         &PurchaseOrderRepository::cancel,
         "admin",
         {},
         "This purchase order can no longer be cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PurchasingFixture f;
        f.product("soap");
        PurchaseOrder o = f.orders.save(f.input({{"soap", 1, 10}}));
        // Sets the starting status behind the repository's back, which also leaves no history row
        // for it, so the history count below sees just the operation's own entry.
        f.db().execute("UPDATE purchase_orders SET status = ? WHERE id = ?", {c.from, o.id});
        f.user.role = c.role;
        // Drops the creation entry recorded by the save, so that what remains belongs to the
        // operation under test.
        f.audit.calls.clear();
        // Passing the outdated copy proves that the decision rests on the stored row. In "submit
        // twice" the copy says draft, yet the call must be refused.
        const PurchaseOrder stale = o;  // the caller's copy still says "draft"
        if (c.expectedStatus.isEmpty()) {
            // The parentheses around `f.orders.*c.op` are required, since a call binds tighter
            // than `.*`.
            EXPECT_EQ(errorOf([&] { (f.orders.*c.op)(stale, "Mara Manager"); }), c.message);
            EXPECT_EQ(f.statusOf(o.id), c.from);
            EXPECT_TRUE(f.audit.calls.isEmpty());
            continue;
        }
        const PurchaseOrder updated = (f.orders.*c.op)(stale, "Mara Manager");
        EXPECT_EQ(updated.status, c.expectedStatus);
        EXPECT_EQ(f.statusOf(o.id), c.expectedStatus);
        EXPECT_EQ(f.count("purchase_order_history", "purchase_order_id = ? AND status = ?", {o.id, c.expectedStatus}),
                  1);
        ASSERT_EQ(f.audit.calls.size(), 1);
        EXPECT_EQ(f.audit.calls[0].options.userName, "Mara Manager");
        EXPECT_EQ(f.audit.calls[0].options.role, c.role);
    }
}

TEST(PurchaseOrderStatus, ApprovalStampsTheApproverAndTheTime) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder o = f.approvedOrder({{"soap", 1, 10}});
    EXPECT_EQ(o.approvedBy, "Mara Manager");
    // Equals the fixture's starting time, as nothing here advances the clock between saving and
    // approving.
    EXPECT_EQ(o.approvedAt, "2026-03-01T10:00:00.000");
    const auto row = f.db().query("purchase_orders", {}, "id = ?", {o.id}).value(0);
    EXPECT_EQ(row.value("approved_by").toString(), "Mara Manager");
    EXPECT_EQ(f.auditActions(), QStringList({"PO_CREATED", "PO_SUBMITTED_FOR_APPROVAL", "PO_APPROVED"}));
}

TEST(PurchaseOrderList, FiltersReadsLinesByNameAndSummarises) {
    PurchasingFixture f;
    f.product("soap");
    f.product("apple");
    // With no orders stored, the list is empty and the summary value must be a plain 0.
    EXPECT_TRUE(f.orders.getPurchaseOrders().isEmpty());
    const PurchaseOrderSummary none = f.orders.summary();
    EXPECT_EQ(none.total, 0);
    EXPECT_DOUBLE_EQ(none.value, 0);

    auto a = f.input({{"soap", 1, 100}, {"apple", 1, 100}}, "Acme Trading");
    a.phone = "0917-555";
    const PurchaseOrder first = f.orders.save(a);
    // Separates the creation times; without these steps the newest-first order checked below would
    // rest on equal timestamps.
    f.clock.advance(std::chrono::minutes(1));
    const PurchaseOrder second = f.approvedOrder({{"soap", 2, 100}}, "Bayan Supply");
    f.clock.advance(std::chrono::minutes(1));
    const PurchaseOrder third = f.orders.save(f.input({{"soap", 3, 100}}, "Cebu Goods"));
    f.orders.cancel(third, "Mara Manager");
    f.db().execute("UPDATE purchase_orders SET status = 'partially_received' WHERE id = ?", {second.id});

    const auto all = f.orders.getPurchaseOrders();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].id, third.id);  // newest first
    ASSERT_EQ(all[2].items.size(), 2);
    EXPECT_EQ(all[2].items[0].productName, "Apple");
    // The search ignores case and matches supplier names, and the next line matches part of a
    // phone number. `value(0)` yields a default order when nothing matches, so a miss fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(f.orders.getPurchaseOrders("acme").value(0).id, first.id);
    EXPECT_EQ(f.orders.getPurchaseOrders("555").size(), 1);
    // A blank search means no text filter, and the status is trimmed before it is compared.
    EXPECT_EQ(f.orders.getPurchaseOrders(" ", " cancelled ").value(0).id, third.id);

    const PurchaseOrderSummary s = f.orders.summary();
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.draft, 1);
    EXPECT_EQ(s.pendingApproval, 0);
    EXPECT_EQ(s.approved, 0);
    EXPECT_EQ(s.open, 1);  // the partly received one
    EXPECT_EQ(s.cancelled, 1);
    // The first two orders count 200 each; the cancelled one, worth 300, is in `total` but left
    // out of `value`.
    EXPECT_DOUBLE_EQ(s.value, 400);
}

TEST(PurchaseOrderPrint, ListsOnlyTheDetailsGivenAndMarksTheCopy) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder o = f.orders.save(f.input({{"soap", 2, 1250}}));
    const QString internal = f.orders.buildPrintablePurchaseOrder(o, false);
    // Phone, contact and notes were not given, so the text has no lines for them, not even empty
    // labels.
    EXPECT_EQ(internal,
              "PURCHASE ORDER\nINTERNAL COPY\nPO-2026-000001\nStatus: Draft\nBranch: MAIN\nSupplier: Acme Trading\n\n"
              "ITEMS\nSoap (Piece)\n  2 x PHP 1,250.00 = PHP 2,500.00\n\nSubtotal: PHP 2,500.00\n"
              "Discount: PHP 0.00\nTax: PHP 0.00\nTotal: PHP 2,500.00\n\nCreated by: Mara Manager\n"
              "Created: 2026-03-01T10:00:00.000\n");
    PurchaseOrder withoutLines = o;
    // The text must still list the soap line, so items missing from the passed order are read from
    // storage.
    withoutLines.items.clear();
    QString supplier = f.orders.buildPrintablePurchaseOrder(withoutLines, true);
    // `replace` changes `supplier` in place, which is why it is not const. After swapping the
    // heading both texts must match exactly, so the copies differ in that line alone.
    EXPECT_EQ(supplier.replace("SUPPLIER COPY", "INTERNAL COPY"), internal);
}
