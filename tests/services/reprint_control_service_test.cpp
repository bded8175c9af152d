/*
 * Exercises reprint control from request to stored row: who may reprint, when a reason or an
 * approver's PIN is demanded, what is written, and how reprints are counted, listed and
 * configured. Tests change the fixture's configuration, policy, refused rights or clock, call the
 * service, then read the tables back. Recording has two halves: authorize turns a request into an
 * approval and record writes it, while recordReprint takes the request directly. Counts, audit
 * entries and the throttle live in the fixture, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "repositories/audit_recorder.h"
#include "support/reprint_fixture.h"

using namespace qpos;

namespace {

// Inheriting the fixture lets tests name its members directly. GoogleTest builds a new object for
// each test, so policy and configuration set in one do not reach the next.
struct ReprintControl : ::testing::Test, test::ReprintFixture {
    int reprintRows() { return rows(QStringLiteral("invoice_reprints")); }
};

// Every refusal, in the order the checks run; none writes a reprint.
TEST_F(ReprintControl, RefusalsCarryTheirOwnMessageAndWriteNothing) {
    struct Case {
        const char* name;
        // Runs after the sale and an otherwise acceptable request exist, and may alter both the
        // fixture and the request. Each case can therefore spoil just what its message is about.
        std::function<void(test::ReprintFixture&, ReprintRequest&)> arrange;
        const char* message;
    };
    // An absent feature key counts as off, the same as an explicit false. Feature, policy and mode
    // share one message, so the text alone does not tell which of them blocked the reprint.
    const QList<Case> cases{
        {"feature off", [](auto& f, auto&) { f.compliance.configuration.features.insert("reprint_tracking", false); },
         ReprintControlService::kDisabled},
        {"feature missing", [](auto& f, auto&) { f.compliance.configuration.features.clear(); },
         ReprintControlService::kDisabled},
        {"policy off",
         [](auto& f, auto&) {
             ReprintControlSettings s;
             s.allowReprint = false;
             f.setPolicy(s);
         },
         ReprintControlService::kDisabled},
        {"mode disabled", [](auto& f, auto&) { f.compliance.configuration.reprintMode = "disabled"; },
         ReprintControlService::kDisabled},
        {"no right for invoices", [](auto& f, auto&) { f.refusedKeys << "compliance.reprint"; },
         ReprintControlService::kNoPermission},
        {"no right for receipts",
         [](auto& f, auto& r) {
             // Receipts have a right of their own. Only that key is refused here, so the refusal
             // shows that the document type selects the key.
             f.refusedKeys << "compliance.reprint_receipt";
             r.documentType = "receipt";
         },
         ReprintControlService::kNoPermission},
        {"no right for z readings",
         [](auto& f, auto& r) {
             f.refusedKeys << "compliance.reprint_z_reading";
             r.documentType = "z_reading";
         },
         ReprintControlService::kNoPermission},
        {"blank reason", [](auto&, auto& r) { r.reason = "   "; }, ReprintControlService::kReasonRequired},
        {"mode demands a reason",
         [](auto& f, auto& r) {
             // The stricter source wins: the policy waives the reason, the mode demands it, and
             // the empty reason is still refused.
             ReprintControlSettings s;
             s.requireReason = false;
             f.setPolicy(s);
             f.compliance.configuration.reprintMode = "reason_required";
             r.reason.clear();
         },
         ReprintControlService::kReasonRequired},
        {"policy PIN, none given",
         [](auto& f, auto&) {
             // The reverse of the mode case below: the policy alone is enough to demand a PIN.
             ReprintControlSettings s;
             s.requireManagerPin = true;
             f.setPolicy(s);
         },
         ReprintControlService::kPinRequired},
        {"mode PIN, none given", [](auto& f, auto&) { f.compliance.configuration.reprintMode = "manager_pin"; },
         ReprintControlService::kPinRequired},
        {"PIN without approver",
         [](auto& f, auto& r) {
             // A PIN does not identify its owner to the service. Without an approver id the
             // request is refused, even though this PIN belongs to the manager.
             f.compliance.configuration.reprintMode = "manager_pin";
             r.managerPin = "4321";
         },
         ReprintControlService::kApproverRequired},
        {"requester approves self",
         [](auto& f, auto& r) {
             // The PIN is the right one for this manager, so the refusal comes from requester and
             // approver being the same user.
             f.compliance.configuration.reprintMode = "manager_pin";
             r.requester = f.manager;
             r.approverId = f.manager.id;
             r.managerPin = "4321";
         },
         ReprintControlService::kSelfApproval},
        {"PIN of another manager",
         [](auto& f, auto& r) {
             f.compliance.configuration.reprintMode = "manager_pin";
             r.approverId = f.manager.id;
             r.managerPin = "9999";  // the owner's PIN, not the chosen approver's
         },
         ReprintControlService::kApprovalFailed},
        {"approver who is a cashier",
         [](auto& f, auto& r) {
             f.compliance.configuration.reprintMode = "manager_pin";
             // This PIN matches the chosen account, but a cashier cannot approve. The message is
             // the same as for a wrong PIN.
             const User other = f.auth.addUser("Ben", "ben", "cashier", "ben-pass", "5555");
             r.approverId = other.id;
             r.managerPin = "5555";
         },
         ReprintControlService::kApprovalFailed},
        {"nobody signed in", [](auto&, auto& r) { r.requester.reset(); }, ReprintControlService::kSignInRequired},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one case's configuration, refused rights and extra
        // users from deciding the next one.
        test::ReprintFixture f;
        f.addSale("s1", "INV-1");
        ReprintRequest r = f.request("invoice", "INV-1");
        c.arrange(f, r);
        EXPECT_EQ(test::refusalOf([&] { f.service->recordReprint(r); }), QString::fromUtf8(c.message)) << c.name;
        // A matching message is not sufficient: the reprint table, the counter on the sale and the
        // audit log must all be untouched too.
        EXPECT_EQ(f.rows("invoice_reprints"), 0) << c.name;
        EXPECT_EQ(f.saleRow("s1").value("reprint_count").toInt(), 0) << c.name;
        EXPECT_EQ(f.auth.auditRows("REPRINT_REQUEST").size(), 0) << c.name;
    }
}

// With a limit of 2, two invoice reprints return 1 and 2 and the third is refused. The receipt for
// the same INV-1 starts again at 1, because the count is kept per type and reference together.
TEST_F(ReprintControl, TheMaximumCountsEachDocumentTypeOnItsOwn) {
    addSale("s1", "INV-1");
    ReprintControlSettings s;
    s.maximumReprints = 2;
    setPolicy(s);
    EXPECT_EQ(service->recordReprint(request("invoice", "INV-1")), 1);
    EXPECT_EQ(service->recordReprint(request("invoice", "INV-1")), 2);
    EXPECT_EQ(test::refusalOf([&] { service->recordReprint(request("invoice", "INV-1")); }),
              ReprintControlService::kMaximumReached);
    // The precheck applies the limit without being given a reason or PIN, so a caller can stop
    // before asking for them.
    EXPECT_EQ(test::refusalOf([&] { service->precheck("invoice", "INV-1", cashier); }),
              ReprintControlService::kMaximumReached);
    EXPECT_EQ(service->recordReprint(request("receipt", "INV-1")), 1);
    // Still 2: the refused third attempt and the precheck did not add to the count.
    EXPECT_EQ(service->countFor("invoice", "INV-1"), 2);
    EXPECT_EQ(service->countFor("receipt", "INV-1"), 1);
}

TEST_F(ReprintControl, ARecordedReprintWritesTheRowTheSaleAndBothAuditEntries) {
    addSale("s1", "INV-1");
    // A fixed clock lets the timestamps below be compared as exact text, milliseconds included.
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
    // The spaces around the reason are there to be trimmed; the stored text is checked below.
    EXPECT_EQ(service->recordReprint(request("receipt", "INV-1", "  Printer Error ")), 1);

    const auto row = db.rawQuery("SELECT * FROM invoice_reprints").value(0);
    EXPECT_EQ(row.value("document_type").toString(), "receipt");
    EXPECT_EQ(row.value("reference_number").toString(), "INV-1");
    EXPECT_EQ(row.value("user_id").toString(), cashier.id);
    EXPECT_EQ(row.value("user_name").toString(), "Ana Cruz");
    EXPECT_EQ(row.value("branch_id").toString(), "main");
    EXPECT_EQ(row.value("terminal_id").toString(), "T1");
    EXPECT_EQ(row.value("reason").toString(), "Printer Error");
    EXPECT_EQ(row.value("reprint_count").toInt(), 1);
    // No PIN was demanded, so the approver stays empty.
    EXPECT_EQ(row.value("approved_by").toString(), "");
    EXPECT_EQ(row.value("created_at").toString(), "2026-12-15T10:30:00.000");

    // The reprinted document is a receipt, yet the sale is updated too, found through its number
    // INV-1.
    const QVariantMap sale = saleRow("s1");
    EXPECT_EQ(sale.value("reprint_count").toInt(), 1);
    EXPECT_EQ(sale.value("last_reprint_at").toString(), "2026-12-15T10:30:00.000");
    EXPECT_EQ(sale.value("last_reprinted_by").toString(), "Ana Cruz");

    const auto requests = auth.auditRows("REPRINT_REQUEST");
    const auto completed = auth.auditRows("REPRINT_COMPLETED");
    ASSERT_EQ(requests.size(), 1);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(requests.first().value("module").toString(), "compliance");
    EXPECT_EQ(requests.first().value("reference_number").toString(), "INV-1");
    // This looks for compact JSON text. Writing the value with a space after the colon would fail
    // here although the data is the same.
    EXPECT_TRUE(completed.first().value("after_value").toString().contains("\"reprint_count\":1"));
}

// The writes of one reprint commit together: a failure at the last of them
// leaves no row, no sale change and no request entry.
class FailingOn : public AuditRecorder {
public:
    // The wrapped recorder is held by reference and not owned, so it must outlive this object.
    FailingOn(AuditRecorder& inner, QString action) : inner_(inner), action_(std::move(action)) {}
    // Other actions go through to the real recorder. The request entry is therefore really written
    // before the completed entry throws, which gives the transaction something to undo.
    AuditLog record(const QString& action, const QString& module, const AuditRecordOptions& o) override {
        if (action == action_) throw std::runtime_error("disk full");
        return inner_.record(action, module, o);
    }

private:
    AuditRecorder& inner_;
    QString action_;
};

TEST_F(ReprintControl, AFailureInsideTheRecordLeavesNothing) {
    addSale("s1", "INV-1");
    FailingOn failing(auth.audit, "REPRINT_COMPLETED");
    // A second service over the same database and configuration, with only the recorder replaced,
    // so the fixture's own queries see whatever it leaves behind.
    ReprintControlService::Dependencies deps{db, failing, compliance};
    // This service has its own rights lookup; answering yes keeps a missing right from ending the
    // test before the writes.
    deps.userCan = [](const QString&, const QString&) { return true; };
    ReprintControlService broken(deps);
    // Authorised outside the refusal check, so that a refusal at this stage fails the test instead
    // of passing for the write failure.
    const ReprintApproval approval = broken.authorize(request("invoice", "INV-1"));
    EXPECT_FALSE(test::refusalOf([&] { broken.record(approval); }).isEmpty());
    EXPECT_EQ(reprintRows(), 0);
    EXPECT_EQ(saleRow("s1").value("reprint_count").toInt(), 0);
    EXPECT_EQ(saleRow("s1").value("last_reprinted_by").toString(), "");
    EXPECT_EQ(auth.auditRows("REPRINT_REQUEST").size(), 0);
}

// Switching counting off does not stop the recording: the second reprint still adds a row, but it
// returns 0 and the sale's counter goes from 1 back to 0.
TEST_F(ReprintControl, CountingOffStoresZeroAndOtherTypesLeaveTheSaleAlone) {
    addSale("s1", "INV-1");
    EXPECT_EQ(service->recordReprint(request("invoice", "INV-1")), 1);
    ReprintControlSettings s;
    s.trackReprintCount = false;
    setPolicy(s);
    EXPECT_EQ(service->recordReprint(request("invoice", "INV-1")), 0);
    EXPECT_EQ(saleRow("s1").value("reprint_count").toInt(), 0);
    EXPECT_EQ(reprintRows(), 2);

    // A type outside the table needs the general right and touches no sale.
    refusedKeys << "compliance.reprint";
    // The type has no right of its own and falls back to compliance.reprint, the same key that
    // invoices use.
    EXPECT_EQ(test::refusalOf([&] { service->recordReprint(request("delivery_slip", "INV-1")); }),
              ReprintControlService::kNoPermission);
    refusedKeys.clear();
    s.trackReprintCount = true;
    setPolicy(s);
    const QVariantMap before = saleRow("s1");
    // Counting is on again and this is the first slip recorded, so the result is 1 in spite of the
    // two invoice rows with the same reference.
    EXPECT_EQ(service->recordReprint(request("delivery_slip", "INV-1")), 1);
    EXPECT_EQ(saleRow("s1").value("last_reprint_at"), before.value("last_reprint_at"));
}

TEST_F(ReprintControl, AChosenApproverWithTheirPinApprovesAndFailuresAreThrottled) {
    addSale("s1", "INV-1");
    compliance.configuration.reprintMode = "manager_pin";
    // The choices offered to a cashier include the manager and the owner but not the cashier.
    const auto choices = service->approverChoices(cashier.id);
    QStringList names;
    for (const auto& c : choices) names << c.name;
    EXPECT_TRUE(names.contains("Marco Reyes"));
    EXPECT_TRUE(names.contains("Olivia Santos"));
    EXPECT_FALSE(names.contains("Ana Cruz"));
    // Requesters are left out of their own list, which agrees with the refusal of self approval.
    for (const auto& c : service->approverChoices(manager.id)) EXPECT_NE(c.id, manager.id);
    // The policy was not changed here; the configured mode alone turns the PIN on. The dialog
    // settings thus show the combined rule and not just the stored policy.
    EXPECT_TRUE(service->dialogSettings().requireManagerPin);

    ReprintRequest r = request("invoice", "INV-1");
    r.approverId = manager.id;
    // Spaces around the PIN are ignored.
    r.managerPin = " 4321 ";
    EXPECT_EQ(service->recordReprint(r), 1);
    const auto row = db.rawQuery("SELECT approved_by, approved_by_id FROM invoice_reprints").value(0);
    EXPECT_EQ(row.value("approved_by").toString(), "Marco Reyes");
    EXPECT_EQ(row.value("approved_by_id").toString(), manager.id);
    EXPECT_EQ(rows("approval_logs", "status = 'approved' AND approver_id = ?", {manager.id}), 1);

    r.managerPin = "0000";
    // Three wrong PINs are enough to lock. Each one still reports a failed approval and leaves its
    // own denied row; the lock message first appears on the next try.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::refusalOf([&] { service->authorize(r); }), ReprintControlService::kApprovalFailed);
    EXPECT_EQ(rows("approval_logs", "status = 'denied'"), 3);
    r.managerPin = "4321";  // right, but the lock holds
    EXPECT_EQ(test::refusalOf([&] { service->authorize(r); }), throttle.lockMessage());
    // The throttle follows the fixture's clock, so moving it 31 seconds ends the lock without
    // waiting.
    clock.advance(std::chrono::seconds(31));
    EXPECT_NO_THROW(service->authorize(r));
    EXPECT_EQ(reprintRows(), 1);  // authorising alone records nothing
}

TEST_F(ReprintControl, HistoryFiltersByTypeAndSearchesNewestFirst) {
    EXPECT_TRUE(service->history({}, {}).isEmpty());
    // One minute between entries gives each its own creation time, so newest first has exactly one
    // right order.
    const struct {
        const char* type;
        const char* reference;
        const char* reason;
        int minute;
    } rowsToAdd[] = {{"invoice", "INV-1", "Customer Lost Copy", 1},
                     {"receipt", "INV-1", "Printer Error", 2},
                     {"z_reading", "ZR-2026-000001", "Accounting Copy", 3},
                     {"invoice", "INV-2", "50% faded", 4}};
    for (const auto& a : rowsToAdd) {
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, a.minute)));
        // No sale has been added in this test: a reprint is recorded even when its reference
        // matches no sale.
        service->recordReprint(request(a.type, a.reference, a.reason));
    }
    // Reduces each history row to type:reference, so order and content are compared in one go.
    auto refs = [&](const QString& type, const QString& search) {
        QStringList out;
        for (const auto& row : service->history(type, search))
            out << row.value("document_type").toString() + ":" + row.value("reference_number").toString();
        return out;
    };
    EXPECT_EQ(refs({}, {}),
              QStringList({"invoice:INV-2", "z_reading:ZR-2026-000001", "receipt:INV-1", "invoice:INV-1"}));
    EXPECT_EQ(refs("z_reading", {}), QStringList({"z_reading:ZR-2026-000001"}));
    // Type and search must both match, and letter case is ignored. The receipt with the same INV-1
    // is left out by its type.
    EXPECT_EQ(refs("invoice", "inv-1"), QStringList({"invoice:INV-1"}));
    // Filters made only of spaces count as no filter.
    EXPECT_EQ(refs(" ", "   "), refs({}, {}));
    EXPECT_EQ(refs({}, "printer"), QStringList({"receipt:INV-1"}));
    EXPECT_EQ(refs({}, "ana"), refs({}, {}));  // the user name
    EXPECT_EQ(refs({}, "50%"), QStringList({"invoice:INV-2"}));
    EXPECT_EQ(refs({}, "%"), QStringList({"invoice:INV-2"}));  // a wildcard matches itself only
}

TEST_F(ReprintControl, SettingsAreSavedWholeAndAudited) {
    EXPECT_TRUE(service->settings().allowReprint);
    // Zero means no limit, not no reprints: other tests record reprints under this default.
    EXPECT_EQ(service->settings().maximumReprints, 0);
    ReprintControlSettings s;
    // A negative maximum is stored as 0, as the read-back below shows.
    s.maximumReprints = -1;
    s.requireManagerPin = true;
    s.customReasons = {"Tax audit"};
    service->saveSettings(s, owner);
    const ReprintControlSettings stored = service->settings();
    EXPECT_EQ(stored.maximumReprints, 0);
    EXPECT_TRUE(stored.requireManagerPin);
    EXPECT_EQ(stored.customReasons, QStringList({"Tax audit"}));
    // The settings occupy a single row.
    EXPECT_EQ(rows("reprint_control_settings"), 1);
    const auto audit = auth.auditRows("REPRINT_CONTROL_SETTINGS_CHANGED");
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit.first().value("user_name").toString(), "Olivia Santos");

    refusedKeys << "admin.manage_settings";
    // Differs from the stored settings in a visible way, so a refused save that still wrote
    // something would show up in allowReprint below.
    ReprintControlSettings loose;
    loose.allowReprint = false;
    EXPECT_EQ(test::refusalOf([&] { service->saveSettings(loose, cashier); }), ReprintControlService::kSettingsRefused);
    // Without an acting user the save is refused with the same message as for a user who lacks the
    // right.
    EXPECT_EQ(test::refusalOf([&] { service->saveSettings(loose, std::nullopt); }),
              ReprintControlService::kSettingsRefused);
    EXPECT_TRUE(service->settings().allowReprint);
    // Still the one entry from the owner's save; refused saves add none under this action.
    EXPECT_EQ(auth.auditRows("REPRINT_CONTROL_SETTINGS_CHANGED").size(), 1);
}

TEST(ReprintDocumentTypes, PermissionAndLabelPerType) {
    const struct {
        const char* type;
        const char* key;
        const char* label;
    } cases[] = {{"receipt", "compliance.reprint_receipt", "Receipt"},
                 {"invoice", "compliance.reprint", "Sales Invoice"},
                 {"x_reading", "compliance.reprint_x_reading", "X-Reading"},
                 {"z_reading", "compliance.reprint_z_reading", "Z-Reading"},
                 {"void_document", "compliance.reprint_void_document", "Void Document"},
                 {"refund_document", "compliance.reprint_refund_document", "Refund Document"},
                 {"delivery_slip", "compliance.reprint", "delivery_slip"},
                 {"", "compliance.reprint", "Document"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReprintControlService::permissionForDocumentType(c.type), c.key) << c.type;
        EXPECT_EQ(ReprintControlService::documentLabel(c.type), c.label) << c.type;
    }
}

}  // namespace
