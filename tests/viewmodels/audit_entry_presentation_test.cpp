/*
 * Checks how stored audit records become labels, rows, badges and tiles for display, and how the
 * audit screen's access rule, filters and menus behave. The first half feeds codes and JSON
 * payloads to the presentation functions and compares whole lists of label and value pairs. The
 * second half passes filter states through the rule functions and inspects the state they return.
 * The tests work on plain values and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "viewmodels/audit_entry_presentation.h"
#include "viewmodels/audit_trail_rules.h"

using namespace qpos;
using namespace qpos::audit_presentation;

namespace {

std::vector<PayloadRow> rows(const char* text) { return payloadRows(QString::fromUtf8(text)); }
// Builds an expected pair in the same type that payloadRows returns. Comparing complete vectors
// then also catches a wrong order or a surplus row.
PayloadRow row(const char* l, const char* v) { return {QString::fromUtf8(l), QString::fromUtf8(v)}; }

}  // namespace

TEST(AuditLabel, TurnsCodesIntoWords) {
    // Underscores, hyphens and spaces separate words, and leading or trailing ones disappear, so a
    // code made of separators gives an empty label. VOID is lowered to Void while BIR and VAT keep
    // their capitals. A lower-case vat key, as in the payload test below, becomes Vat.
    const std::pair<const char*, const char*> cases[] = {
        {"BIR_PROFILE_CHANGED", "BIR Profile Changed"},
        {"VOID_TRANSACTION", "Void Transaction"},
        {"X_READING_OUTPUT", "X Reading Output"},
        {"customer_ledger", "Customer Ledger"},
        {"SUPPLIER_PAYMENT_ADDED", "Supplier Payment Added"},
        {"  pin-reset  ", "Pin Reset"},
        {"VAT_pin", "VAT Pin"},
        {"", ""},
        {"  _ - ", ""},
    };
    for (const auto& [code, label] : cases)
        EXPECT_EQ(auditLabel(QString::fromUtf8(code)), QString::fromUtf8(label)) << code;
}

TEST(AuditPayload, FlattensObjectsInStoredOrder) {
    // The amount must come out as 1500.0, just as it was written, so the number's text has to be
    // kept rather than reformatted from a double. The empty payment_reference gives no row.
    EXPECT_EQ(rows(R"({"supplier":"ABC Trading","amount":1500.0,"payment_method":"GCash","payment_reference":""})"),
              (std::vector<PayloadRow>{row("Supplier", "ABC Trading"), row("Amount", "1500.0"),
                                       row("Payment Method", "GCash")}));
    EXPECT_EQ(rows(R"({"customer":{"name":"X","tin":""}})"), (std::vector<PayloadRow>{row("Customer / Name", "X")}));
    // Nested keys are joined with a slash, and zeta stays ahead of alpha. A container that sorts
    // its keys, as QJsonObject does, would break this order.
    EXPECT_EQ(rows(R"({"zeta":1,"totals":{"grand_total":12.5,"vat":"1.34"},"alpha":true})"),
              (std::vector<PayloadRow>{row("Zeta", "1"), row("Totals / Grand Total", "12.5"),
                                       row("Totals / Vat", "1.34"), row("Alpha", "Yes")}));
    // An object stored as a JSON text (and a member holding one) is unwrapped.
    EXPECT_EQ(rows(R"("{\"qty\":3,\"inner\":\"{\\\"ok\\\":false}\"}")"),
              (std::vector<PayloadRow>{row("Qty", "3"), row("Inner / Ok", "No")}));
}

TEST(AuditPayload, EdgeValues) {
    EXPECT_TRUE(rows("").empty());
    EXPECT_TRUE(rows("  -  ").empty());
    EXPECT_TRUE(rows("null").empty());
    // A row needs both a label and a value that are not blank: a and b fail on the value, the last
    // member on its key.
    EXPECT_TRUE(rows(R"({"a":"","b":"  ","  ":"x"})").empty());
    EXPECT_EQ(rows("Price changed"), (std::vector<PayloadRow>{row("Value", "Price changed")}));
    // The first four entries are taken before blanks are dropped: a, b, the blank and d leave "a,
    // b, d", and 6 - 4 gives "+2 more". Exactly four entries get no such suffix.
    EXPECT_EQ(rows(R"(["a","b","","d","e","f"])"), (std::vector<PayloadRow>{row("Value", "a, b, d, +2 more")}));
    EXPECT_EQ(rows(R"(["a","b","c","d"])"), (std::vector<PayloadRow>{row("Value", "a, b, c, d")}));
    // An empty list still yields a row, unlike an empty text or null.
    EXPECT_EQ(rows("[]"), (std::vector<PayloadRow>{row("Value", "0 item(s)")}));
    // An object inside a list is flattened into one line of label and value pairs. The text "true"
    // is shown as Yes, like a JSON boolean.
    EXPECT_EQ(rows(R"({"items":[{"sku":"A1","qty":2}],"flag":"true","n":"12"})"),
              (std::vector<PayloadRow>{row("Items", "Sku: A1, Qty: 2"), row("Flag", "Yes"), row("N", "12")}));
    // Text that does not parse as JSON is shown unchanged instead of being dropped.
    EXPECT_EQ(rows("{broken"), (std::vector<PayloadRow>{row("Value", "{broken")}));
}

TEST(AuditBadge, TonesAndTexts) {
    // Tones are chosen after trimming and without regard to case. A blank status is no error: it
    // gets the warning tone and the text Unknown.
    EXPECT_EQ(statusTone(" Approved "), BadgeTone::success);
    EXPECT_EQ(statusTone("completed"), BadgeTone::success);
    EXPECT_EQ(statusTone("DENIED"), BadgeTone::error);
    EXPECT_EQ(statusTone("error"), BadgeTone::error);
    EXPECT_EQ(statusTone(""), BadgeTone::warning);
    EXPECT_EQ(statusBadgeText(""), "Unknown");
    EXPECT_EQ(statusBadgeText(" Approved "), "Approved");
}

TEST(AuditInfoTiles, LeaveOutBlankValues) {
    AuditLog e;
    e.auditId = "AUD-1";
    e.createdAt = "2026-03-02T10:00:00.000";
    e.userName = "Ana";
    e.module = "sales";
    e.status = "success";
    // A reason of spaces alone counts as blank and gets no tile.
    e.reason = "  ";
    auto tiles = infoTiles(e);
    EXPECT_EQ(tiles, (std::vector<PayloadRow>{row("Audit ID", "AUD-1"), row("Timestamp", "Mar 02, 2026 10:00 AM"),
                                              row("User", "Ana"), row("Module", "Sales"), row("Status", "Success")}));
    e.role = "owner";
    e.deviceId = "D1";
    tiles = infoTiles(e);
    // The role is appended to the user tile instead of getting a tile of its own, so User keeps
    // index 2.
    EXPECT_EQ(tiles[2], row("User", "Ana - owner"));
    EXPECT_EQ(tiles.back(), row("Device", "D1"));
}

TEST(AuditTrailRules, WhoOpensTheScreen) {
    // Roles are matched after trimming and ignoring case. An auditor is refused despite the name
    // of the role, and so is an empty role.
    for (const char* yes : {"Owner", "admin", " Super Admin "})
        EXPECT_TRUE(audit_trail_rules::canOpenAuditTrail(yes)) << yes;
    for (const char* no : {"manager", "auditor", "cashier", ""})
        EXPECT_FALSE(audit_trail_rules::canOpenAuditTrail(no)) << no;
}

TEST(AuditTrailRules, DateRangeCoversWholeDays) {
    audit_trail_rules::FilterState s;
    s.searchText = "  ana ";
    // Both ends are the same day, which must still span midnight to 23:59:59 rather than an empty
    // interval.
    s.range = audit_trail_rules::DateRange{QDate(2026, 3, 2), QDate(2026, 3, 2)};
    const AuditLogFilter f = audit_trail_rules::toFilter(s);
    EXPECT_EQ(f.searchText, "ana");
    EXPECT_EQ(*f.from, QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    EXPECT_EQ(*f.to, QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59)));
    EXPECT_EQ(audit_trail_rules::dateRangeText(s.range), "2026-03-02 to 2026-03-02");
    EXPECT_EQ(audit_trail_rules::dateRangeText(std::nullopt), "All dates");
    // For 9 July 2026 the picker runs from 1 January ten years back to 1 January of the following
    // year.
    const auto bounds = audit_trail_rules::pickerBounds(QDate(2026, 7, 9));
    EXPECT_EQ(bounds.first, QDate(2016, 1, 1));
    EXPECT_EQ(bounds.last, QDate(2027, 1, 1));
}

TEST(AuditTrailRules, AdvancedDialogAnswers) {
    using namespace audit_trail_rules;
    // The state mixes fields that the dialog edits with fields that it does not, so that clearing
    // can be seen to leave search text, module, status and the security switch alone.
    FilterState s;
    s.searchText = "void";
    s.module = "sales";
    s.status = "failed";
    s.securityEventsOnly = true;
    s.branch = "B1";
    s.range = DateRange{QDate(2026, 1, 1), QDate(2026, 1, 31)};
    const AdvancedTexts texts{" B2 ", " T1", "owner ", " VOID "};

    // Applying trims the four texts, so " B2 " becomes "B2", and keeps the date range.
    const auto applied = applyAdvanced(s, AdvancedAnswer::apply, texts);
    EXPECT_TRUE(applied.reload);
    EXPECT_EQ(applied.state.branch, "B2");
    EXPECT_EQ(applied.state.action, "VOID");
    EXPECT_TRUE(applied.state.range.has_value());

    // Clearing ignores the texts handed in: the branch ends up empty although " B2 " was passed.
    // The date range goes too.
    const auto cleared = applyAdvanced(s, AdvancedAnswer::clear, texts);
    EXPECT_TRUE(cleared.reload);
    EXPECT_TRUE(cleared.state.branch.isEmpty() && cleared.state.terminal.isEmpty() && cleared.state.role.isEmpty() &&
                cleared.state.action.isEmpty());
    EXPECT_FALSE(cleared.state.range.has_value());
    EXPECT_EQ(cleared.state.searchText, "void");
    EXPECT_EQ(cleared.state.module, "sales");
    EXPECT_EQ(cleared.state.status, "failed");
    EXPECT_TRUE(cleared.state.securityEventsOnly);

    // A dismissed dialog returns the state untouched and asks for no reload, even though the texts
    // differ from it.
    const auto dismissed = applyAdvanced(s, AdvancedAnswer::dismissed, texts);
    EXPECT_FALSE(dismissed.reload);
    EXPECT_EQ(dismissed.state, s);
}

TEST(AuditTrailRules, MenusAndNames) {
    using namespace audit_trail_rules;
    const auto retention = retentionChoices();
    // An assertion, because the indexing below reaches element 3.
    ASSERT_EQ(retention.size(), 4);
    EXPECT_EQ(retention[0], qMakePair(QStringLiteral("Keep logs: 1 Year"), QStringLiteral("1_year")));
    EXPECT_EQ(retention[3], qMakePair(QStringLiteral("Keep logs: Forever"), QStringLiteral("forever")));
    EXPECT_EQ(moduleChoices().size(), 8);
    EXPECT_EQ(statusChoices().last().second, "denied");
    EXPECT_EQ(exportFileName(QDate(2026, 3, 2), "csv"), "audit_trail_2026-03-02.csv");
    EXPECT_EQ(recordsText(0), "0 records");
    // Resetting everything has to equal a default-constructed state, so a new field with another
    // cleared value would fail here.
    EXPECT_EQ(cleared(), FilterState{});
}
