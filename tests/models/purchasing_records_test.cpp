/*
 * Checks the purchasing records: status labels, reading from and writing to maps, received
 * quantities, and what an order's status allows. Records are read leniently, with a default for a
 * missing column, and the quantity and status answers are then derived from the fields on each
 * call. A changed field therefore shows at once, which the quantity test uses by altering one line
 * several times.
 */
#include <gtest/gtest.h>

#include "models/purchase_order.h"
#include "models/stock_receipt.h"
#include "models/supplier_ledger.h"

using namespace qpos;

TEST(PurchasingLabels, NameEveryStatusAndKeepUnknownTexts) {
    struct Case {
        // A function pointer lets one table cover the label functions of four separate status
        // types.
        QString (*label)(const QString&);
        QString status;
        QString expected;
    };
    // A blank status takes the type's own default label, for example "Received" for a receipt but
    // "Not Due" for a payable. An unknown status is shown as it is stored, so unfamiliar data
    // stays visible.
    const QList<Case> cases{
        {&PurchaseOrderStatus::label, "pending_approval", "Pending Approval"},
        {&PurchaseOrderStatus::label, "partially_received", "Partially Received"},
        {&PurchaseOrderStatus::label, "on_hold", "on_hold"},
        {&StockReceiptStatus::label, "partial", "Partially Received"},
        {&StockReceiptStatus::label, " ", "Received"},
        {&StockReceiptStatus::label, "disputed", "disputed"},
        {&SupplierStatus::label, "blocked", "Blocked"},
        {&SupplierStatus::label, "", "Active"},
        {&SupplierPayableStatus::label, "due_today", "Due Today"},
        {&SupplierPayableStatus::label, "", "Not Due"},
        {&SupplierPayableStatus::label, "written_off", "written_off"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.label(c.status), c.expected) << c.status.toStdString();
}

TEST(PurchasingRecords, ReadMissingColumnsAsTheirDefaultsAndAttachmentsLeniently) {
    const PurchaseOrder empty = PurchaseOrder::fromMap({});
    EXPECT_EQ(empty.branchCode, "MAIN");
    EXPECT_EQ(empty.status, "draft");
    EXPECT_TRUE(empty.attachments.isEmpty());
    // Non-text entries in the JSON list are turned into text, so 12 becomes "12". Valid JSON that
    // is not a list gives no attachments, just like broken JSON.
    EXPECT_EQ(PurchaseOrder::fromMap({{"attachments_json", "[\"a.pdf\", 12]"}}).attachments,
              QStringList({"a.pdf", "12"}));
    EXPECT_TRUE(PurchaseOrder::fromMap({{"attachments_json", "{\"a\":1}"}}).attachments.isEmpty());
    EXPECT_TRUE(PurchaseOrder::fromMap({{"attachments_json", "not json"}}).attachments.isEmpty());

    const PurchaseOrderItem item = PurchaseOrderItem::fromMap({{"quantity", "4"}});
    EXPECT_EQ(item.unit, "Piece");
    // A missing conversion must be 1, not 0, or the base quantity would vanish.
    EXPECT_DOUBLE_EQ(item.conversionQty, 1);
    EXPECT_DOUBLE_EQ(item.quantity, 4);

    PurchaseOrder o;
    o.id = "po-1";
    o.attachments = {"x.jpg"};
    const PurchaseOrder back = PurchaseOrder::fromMap(o.toMap());
    EXPECT_EQ(back.attachments, QStringList({"x.jpg"}));
    // These sizes fix the number of columns each record writes. Adding or removing a field in
    // toMap needs the matching number changed here.
    EXPECT_EQ(o.toMap().size(), 23);
    EXPECT_EQ(StockReceipt().toMap().size(), 16);
    EXPECT_EQ(StockReceiptItem().toMap().size(), 15);
    EXPECT_EQ(SupplierProfile::fromMap({}).creditTerms, "Cash");
    EXPECT_EQ(SupplierProfile::fromMap({{"default_due_days", 30.0}}).defaultDueDays, 30);
}

TEST(PurchasingRecords, AcceptedQuantityIgnoresMissingAndNeverGoesBelowZero) {
    StockReceiptItem line;
    line.receivedQty = 6;
    line.damagedQty = 1;
    line.rejectedQty = 1;
    line.missingQty = 2;
    line.conversionQty = 12;
    // Damaged and rejected units are taken off the received ones: 6 - 1 - 1 = 4. The 2 missing
    // units are not subtracted, as they were never part of the received count. In base units that
    // is 4 * 12 = 48.
    EXPECT_DOUBLE_EQ(line.acceptedQty(), 4);
    EXPECT_DOUBLE_EQ(line.baseQty(), 48);
    // Now 6 - 9 - 1 would be -4, which is held at 0 so that stock is not reduced by a receipt.
    line.damagedQty = 9;
    EXPECT_DOUBLE_EQ(line.acceptedQty(), 0);
    // A conversion of 0 falls back to 1.
    line.conversionQty = 0;
    EXPECT_DOUBLE_EQ(line.conversion(), 1);
}

TEST(PurchaseOrderRules, TheDerivedTestsFollowTheStatus) {
    struct Case {
        QString status;
        bool draft, edit, approve, cancel, receivable;
    };
    // Editing ends once an order is approved, and approval is possible only from
    // "pending_approval". Cancelling stays open through "partially_received", while goods can be
    // received from "approved" and "partially_received". The last three statuses allow nothing
    // more.
    const QList<Case> cases{
        {"draft", true, true, false, true, false},       {"pending_approval", false, true, true, true, false},
        {"approved", false, false, false, true, true},   {"partially_received", false, false, false, true, true},
        {"received", false, false, false, false, false}, {"cancelled", false, false, false, false, false},
        {"closed", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        PurchaseOrder o;
        o.status = c.status;
        SCOPED_TRACE(c.status.toStdString());
        EXPECT_EQ(o.isDraft(), c.draft);
        EXPECT_EQ(o.canEdit(), c.edit);
        EXPECT_EQ(o.canApprove(), c.approve);
        EXPECT_EQ(o.canCancel(), c.cancel);
        EXPECT_EQ(o.isReceivable(), c.receivable);
    }
}
