/*
 * Checks how sales are voided and refunded, from the till through to the stored rows. Sales are
 * rung up through the inherited checkout helpers, corrected through CorrectionService, and judged
 * by sale status, stock, ledger and audit rows, or by the text of the error thrown. The service
 * keeps reading the fixture's switches and rights, so a test changes them between two calls to
 * steer the next one. Tests and table cases build their own fixture, so stock and references start
 * afresh.
 */
#include <gtest/gtest.h>

#include "services/correction_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/manager_approver.h"
#include "services/privileged_fakes.h"
#include "utils/app_error.h"
#include "viewmodels/checkout_fixture.h"

using namespace qpos;
using qpos::test::CheckoutFixture;
using qpos::test::errorOf;

namespace {

// Sales rung up at the counter, corrected by the service with its approver,
// the requester's rights and the users' roles under the test's hand.
struct CorrectionFixture : CheckoutFixture {
    CorrectionFixture() {
        openShift();
        addCustomer("c1", 5000, 100);
        stocked("p-can", 50, 10);
        pins.approvers.insert("m1", {"m1", "Mara", "manager"});
        pins.approvers.insert("m2", {"m2", "Nico", "manager"});
        pins.pinsById = {{"m1", "1111"}, {"m2", "2222"}};
        // The approver list and the roles are separate: m2 can be chosen as approver but has no
        // role, so findUser does not know it.
        roles = {{kCashier, "cashier"}, {"m1", "manager"}, {"o1", "owner"}};
        CorrectionService::Dependencies deps{db(), trail, compliance};
        deps.approver = &approver;
        deps.userCan = [this](const QString& userId, const QString& key) {
            // Only a cashier can be refused a right. An id with no role gives empty text here,
            // which is not "cashier", so it passes.
            return roles.value(userId) != "cashier" || !withheld.contains(key);
        };
        deps.findUser = [this](const QString& id) -> std::optional<User> {
            if (!roles.contains(id)) return std::nullopt;
            User u;
            u.id = id;
            u.name = id;
            u.role = roles.value(id);
            return u;
        };
        deps.markInvoiceVoided = [this](const PosTransaction& sale) {
            if (failInvoiceMarking) throw AppError::state("invoice log is busy");
            markedVoided << sale.invoiceNumber;
        };
        deps.clock = &clock;
        corrections = std::make_unique<CorrectionService>(deps);
    }
    // A cash sale of two cans (100).
    TransactionBundle cashSale() {
        pos->addToCartWithQuantity(repo->getProductById("p-can").value(), 2);
        return bundle(checkoutCash(100));
    }
    // A sale of two cans (100) on the customer's credit.
    TransactionBundle creditSale() {
        pos->addToCartWithQuantity(repo->getProductById("p-can").value(), 2);
        pos->selectCustomer(customer("c1"));
        return bundle(checkoutCredit());
    }
    QString status(const TransactionBundle& b) {
        return row("transactions", "id = ?", {b.transaction.id}).value("status").toString();
    }
    // The requester id also serves as the requester's name. The empty default entry is enough
    // while the PIN rule is off, or when the requester is an owner.
    VoidRecord voidAs(const TransactionBundle& b, const QString& requester = kCashier, const ApprovalEntry& a = {}) {
        return corrections->voidSale(b, a, "Wrong item", requester, requester);
    }
    RefundRecord refund(const TransactionBundle& b, double amount, const ApprovalEntry& a = {}) {
        return corrections->refundSale(b, a, "Damaged", {}, amount, kCashier, "Carla");
    }
    // The column name is put into the SQL text because a placeholder can only stand for a value,
    // so pass literals only. With no WHERE clause the update reaches each settings row.
    void setFlag(const char* column, int on) {
        db().execute(QStringLiteral("UPDATE settings SET %1 = ?").arg(QLatin1String(column)), {on});
    }

    test::FakePinVerifier pins;
    QDateTime throttleNow{QDate(2025, 1, 6), QTime(9, 0)};
    // Members are built top to bottom, and approver takes pins and throttle, so both must stand
    // above it. The throttle reads throttleNow, which does not move when the service's clock is
    // advanced.
    FailedAttemptThrottle throttle{[this] { return throttleNow; }, 3, 30};
    ManagerApprover approver{{pins, trail, &throttle}};
    QMap<QString, QString> roles;
    QSet<QString> withheld;
    bool failInvoiceMarking = false;
    QStringList markedVoided;
};

// Follows one sale of 100 down to nothing: 60 leaves 40, and the second refund closes it. Stock
// goes from 10 to 8 at the sale and returns only with the closing refund, and only when the
// setting allows.
TEST(Corrections, RefundsMoveThroughPartialToFullAndOnlyAFullOneRestoresStock) {
    struct Case {
        const char* name;
        int restoreOnRefund;
        double stockAfterFull;
    };
    for (const Case& c : {Case{"restore on", 1, 10}, Case{"restore off", 0, 8}}) {
        SCOPED_TRACE(c.name);
        CorrectionFixture f;
        f.setFlag("restore_stock_on_refund", c.restoreOnRefund);
        const auto sale = f.cashSale();
        EXPECT_DOUBLE_EQ(f.stockOf("p-can"), 8);
        const RefundRecord first = f.refund(sale, 60);
        EXPECT_EQ(f.status(sale), "partially_refunded");
        EXPECT_FALSE(first.restoreStock);
        EXPECT_DOUBLE_EQ(f.stockOf("p-can"), 8);
        EXPECT_EQ(first.refundMethod, "Cash");
        // Exactly 40 remains. An excess of 0.001 is refused while the 0.00005 on the next line
        // passes, so the tolerance for rounding noise lies between the two.
        EXPECT_EQ(errorOf([&] { f.refund(sale, 40.001); }), "Refund amount cannot exceed remaining sale amount.");
        const RefundRecord second = f.refund(sale, 40.00005);
        EXPECT_EQ(f.status(sale), "refunded");
        EXPECT_EQ(second.restoreStock, c.restoreOnRefund == 1);
        EXPECT_DOUBLE_EQ(f.stockOf("p-can"), c.stockAfterFull);
        // Nothing remains to refund, yet the message speaks of the sale's state: the status check
        // wins over the amount check.
        EXPECT_EQ(errorOf([&] { f.refund(sale, 1); }), "Only completed paid sales can be corrected.");
        EXPECT_EQ(errorOf([&] { f.voidAs(sale); }), "A refunded transaction cannot be voided.");
        // Two rows for two accepted refunds: the refused attempts left neither a refund nor an
        // audit row.
        EXPECT_EQ(f.count("refund_transactions"), 2);
        EXPECT_EQ(f.auditCount("REFUND_TRANSACTION"), 2);
    }
}

TEST(Corrections, VoidReferenceRestoresStockAndRefusesWhatMayNotBeVoided) {
    CorrectionFixture f;
    const auto sale = f.cashSale();
    // Marking the invoice throws during this void, yet the void stands: the error does not reach
    // the caller, and status and stock are changed all the same.
    f.failInvoiceMarking = true;
    const VoidRecord record = f.voidAs(sale);
    EXPECT_EQ(record.voidReference, "VOID-2025-000001");
    EXPECT_EQ(f.status(sale), "voided");
    EXPECT_DOUBLE_EQ(f.stockOf("p-can"), 10);
    EXPECT_EQ(f.count("correction_audit_logs", "sale_id = ?", {sale.transaction.id}), 2);
    EXPECT_EQ(errorOf([&] { f.voidAs(sale); }), "This transaction is already voided.");
    EXPECT_EQ(errorOf([&] { f.refund(sale, 10); }), "Only completed paid sales can be corrected.");

    // The stored row decides, whatever the copy given says.
    const auto locked = f.cashSale();
    f.db().execute("UPDATE transactions SET z_reading_id = 'z-1' WHERE id = ?", {locked.transaction.id});
    EXPECT_EQ(errorOf([&] { f.voidAs(locked); }), "This transaction is locked by a Z-Reading.");
    EXPECT_EQ(errorOf([&] { f.refund(locked, 10); }), "This transaction is locked by a Z-Reading.");

    const auto other = f.cashSale();
    f.compliance.voidOn = false;
    EXPECT_EQ(errorOf([&] { f.voidAs(other); }), "Void control is disabled in Compliance Configuration.");
    f.compliance.refundOn = false;
    EXPECT_EQ(errorOf([&] { f.refund(other, 10); }), "Refund control is disabled in Compliance Configuration.");
    // Void control goes back on so that the missing right is the only reason left to refuse.
    f.compliance.voidOn = true;
    f.withheld = {CorrectionService::kVoidRight};
    EXPECT_EQ(errorOf([&] { f.voidAs(other); }), "You do not have permission to void sales.");
    EXPECT_EQ(f.status(other), "completed");
    EXPECT_EQ(f.count("void_transactions"), 1);
}

// Correcting a credit sale credits the customer's ledger in the same
// transaction and lowers what the sale still owes, so it is never owed twice.
TEST(Corrections, CreditSalesAreCreditedBackOnTheLedger) {
    CorrectionFixture f;
    const auto refunded = f.creditSale();
    // The customer's opening 100 plus the sale's 100. The refund of 30 then comes off both
    // figures: 100 to 70 due on the sale, 200 to 170 on the ledger.
    EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), 200);
    const RefundRecord r = f.refund(refunded, 30);
    QVariantMap sale = f.row("transactions", "id = ?", {refunded.transaction.id});
    EXPECT_DOUBLE_EQ(sale.value("amount_due").toDouble(), 70);
    EXPECT_EQ(sale.value("balance_status").toString(), "open");
    const QVariantMap credit =
        f.row("customer_ledger_entries", "sale_id = ? AND entry_type = 'credit'", {refunded.transaction.id});
    EXPECT_DOUBLE_EQ(credit.value("amount").toDouble(), 30);
    EXPECT_EQ(credit.value("reference_number").toString(), r.refundReference);
    EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), 170);

    const auto voided = f.creditSale();
    EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), 270);
    f.voidAs(voided);
    sale = f.row("transactions", "id = ?", {voided.transaction.id});
    EXPECT_DOUBLE_EQ(sale.value("amount_due").toDouble(), 0);
    EXPECT_EQ(sale.value("balance_status").toString(), "paid");
    EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), 170);
    EXPECT_DOUBLE_EQ(f.row("customers", "id = 'c1'", {}).value("current_balance").toDouble(), 170);
}

// With the PIN rule on, only the approver the cashier chose can approve, by
// their own PIN; another manager's PIN approves nothing.
TEST(Corrections, TheChosenApproverAndOnlyTheirPinApproves) {
    struct Case {
        const char* name;
        QString requester;
        ApprovalEntry entry;
        QString message;       // "" approved
        QString approvedById;  // when approved
    };
    // The PIN is trimmed, so spaces around it do no harm and a PIN of only spaces counts as none.
    // m1 with 2222 fails although 2222 is a valid PIN, because it belongs to m2.
    const std::vector<Case> cases = {
        {"chosen manager, own PIN", CheckoutFixture::kCashier, {"m1", "1111"}, "", "m1"},
        {"chosen manager, PIN with spaces", CheckoutFixture::kCashier, {"m1", " 1111 "}, "", "m1"},
        {"another manager's PIN", CheckoutFixture::kCashier, {"m1", "2222"}, ManagerApprover::kFailed, ""},
        {"wrong PIN", CheckoutFixture::kCashier, {"m2", "9999"}, ManagerApprover::kFailed, ""},
        {"no PIN", CheckoutFixture::kCashier, {"m1", " "}, ManagerApprover::kPinRequired, ""},
        {"nobody chosen", CheckoutFixture::kCashier, {"", "1111"}, ManagerApprover::kApproverRequired, ""},
        {"a cashier as approver",
         CheckoutFixture::kCashier,
         {CheckoutFixture::kCashier, "1111"},
         ManagerApprover::kFailed,
         ""},
        {"manager approves own request", "m1", {"m1", "1111"}, "", "m1"},
        {"owner needs no PIN", "o1", {}, "", "o1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionFixture f;
        f.compliance.pinForCorrections = true;
        const auto sale = f.cashSale();
        std::optional<VoidRecord> record;
        EXPECT_EQ(errorOf([&] { record = f.voidAs(sale, c.requester, c.entry); }), c.message);
        if (c.message.isEmpty()) {
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ(record->approvedById, c.approvedById);
            // The audit row names the approver, not the requester: a cashier's void approved by m1
            // is stored under m1.
            EXPECT_EQ(f.row("audit_logs", "action = 'VOID_TRANSACTION'", {}).value("user_id").toString(),
                      c.approvedById);
        } else {
            EXPECT_EQ(f.status(sale), "completed");
            EXPECT_EQ(f.count("void_transactions"), 0);
            EXPECT_DOUBLE_EQ(f.stockOf("p-can"), 8);
        }
        // Only an attempt that ends in kFailed is logged as a PIN failure. Leaving out the
        // approver or the PIN gives another message and adds no such row.
        const bool checked = c.message == QString::fromLatin1(ManagerApprover::kFailed);
        EXPECT_EQ(f.auditCount("MANAGER_PIN_FAILED"), checked ? 1 : 0);
    }
}

// The third failure starts the lock. A fourth attempt with the right PIN is still refused, and the
// same PIN passes once the throttle's time has moved 31 seconds, past the 30 it was given.
TEST(Corrections, RepeatedPinFailuresLockApprovalEvenForTheRightPin) {
    CorrectionFixture f;
    f.compliance.pinForCorrections = true;
    const auto sale = f.cashSale();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(errorOf([&] { f.refund(sale, 10, {"m1", "0000"}); }), ManagerApprover::kFailed);
    // Taken before the locked attempt, to prove that no PIN is even looked up while the lock
    // holds.
    const int lookups = f.pins.lookups;
    EXPECT_TRUE(errorOf([&] { f.refund(sale, 10, {"m1", "1111"}); }).startsWith("Too many failed attempts."));
    EXPECT_EQ(f.pins.lookups, lookups);
    EXPECT_EQ(f.count("refund_transactions"), 0);
    f.throttleNow = f.throttleNow.addSecs(31);
    EXPECT_EQ(f.refund(sale, 10, {"m1", "1111"}).approvedBy, "Mara");
}

// The count does not come from the calls to recordPrint. The first print, with no reprint record
// yet, leaves 0; the second, after one record, gives 1.
TEST(Corrections, PrintingADocumentTwiceKeepsTheCountFromTheReprintRecords) {
    CorrectionFixture f;
    const auto sale = f.cashSale();
    const VoidRecord v = f.voidAs(sale);
    f.corrections->recordPrint(v.id, v.voidReference, sale.transaction, "void", "u-cash", "Carla");
    EXPECT_EQ(f.row("void_transactions", "id = ?", {v.id}).value("reprint_count").toInt(), 0);
    // A reprint of the document is recorded by the reprint control; the count follows those records.
    f.db().execute(
        "INSERT INTO invoice_reprints (id, document_type, reference_number, created_at) "
        "VALUES ('r1', 'void', ?, '2025-01-06T09:01:00.000')",
        {v.voidReference});
    // The stored time is the service clock at the second print, 09:05, and not the 09:01 of the
    // reprint record.
    f.clock.advance(std::chrono::minutes(5));
    f.corrections->recordPrint(v.id, v.voidReference, sale.transaction, "void", "u-cash", "Carla");
    const QVariantMap row = f.row("void_transactions", "id = ?", {v.id});
    EXPECT_EQ(row.value("reprint_count").toInt(), 1);
    EXPECT_EQ(row.value("last_reprinted_at").toString(), "2025-01-06T09:05:00.000");
    EXPECT_EQ(f.count("correction_audit_logs", "action = 'VOID_PRINT'"), 2);
}

}  // namespace
