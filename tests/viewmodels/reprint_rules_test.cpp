/*
 * Covers the reprint dialog's answer, the cards of the reprint history and the view model that
 * lists them. The rules are plain functions over strings and row maps, so they are checked from
 * tables. The view model test goes through the service: a reprint is recorded, load() reads it
 * back, and each row becomes a card that the list model also hands out by role.
 */
#include <gtest/gtest.h>

#include "support/reprint_fixture.h"
#include "utils/app_formatters.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/reprint_rules.h"

using namespace qpos;
namespace rr = qpos::reprint_rules;

namespace {

TEST(ReprintAuthorizationRules, ReasonListAndAnswer) {
    const QStringList standard{"Customer Lost Copy", "Customer Requested Copy", "Printer Error",
                               "Damaged Receipt",    "Accounting Copy",         "Other"};
    EXPECT_EQ(rr::reasonList({}), standard);
    // Extra reasons follow the standard ones. Printer Error is already standard and the second Tax
    // audit repeats the first, so three extras add one entry.
    EXPECT_EQ(rr::reasonList({"Printer Error", "Tax audit", "Tax audit"}), standard + QStringList{"Tax audit"});
    EXPECT_EQ(rr::shownReason(standard, "Gone"), "Customer Lost Copy");
    EXPECT_EQ(rr::shownReason(standard, "Printer Error"), "Printer Error");

    const struct {
        const char* selected;
        const char* custom;
        const char* pin;
        const char* reason;
        const char* trimmedPin;
    } cases[] = {{"Customer Lost Copy", "", "", "Customer Lost Copy", ""},
                 {"Printer Error", "typed but unused", " 12 ", "Printer Error", "12"},
                 {"Other", "  Stapled to the wrong bag ", "", "Stapled to the wrong bag", ""},
                 {"Other", "   ", "", "", ""}};
    for (const auto& c : cases) {
        // The typed text counts only when Other is selected; with Printer Error it is ignored.
        // Reason, approver and PIN are trimmed, so Other with only spaces gives an empty reason,
        // which a caller can recognise as unanswered.
        const ReprintAuthorizationInput a = rr::answer(c.selected, c.custom, " m1 ", c.pin);
        EXPECT_EQ(a.reason, c.reason) << c.selected;
        EXPECT_EQ(a.managerPin, c.trimmedPin) << c.selected;
        EXPECT_EQ(a.approverId, "m1");
    }
}

// User and reason lines are always there, with a dash when empty, while approver, branch and
// terminal lines appear only when the row has them. An unknown document type is shown by its raw
// key, an empty reference drops the separator from the title, an unreadable date becomes a dash
// and a missing count reads #0.
TEST(ReprintHistoryRules, CardOfARow) {
    const struct {
        QVariantMap row;
        const char* title;
        QStringList details;
        const char* chip;
    } cases[] = {
        {{{"document_type", "invoice"},
          {"reference_number", "INV-1"},
          {"created_at", "2026-12-15T09:05:00.000"},
          {"user_name", "Ana"},
          {"reason", "Printer Error"},
          {"reprint_count", 2}},
         "Sales Invoice - INV-1",
         {AppFormatters::dateTime(QDateTime(QDate(2026, 12, 15), QTime(9, 5))), "User: Ana", "Reason: Printer Error"},
         "#2"},
        {{{"document_type", "z_reading"},
          {"reference_number", ""},
          {"created_at", "yesterday"},
          {"approved_by", "Marco"},
          {"branch_id", "main"},
          {"terminal_id", "T1"}},
         "Z-Reading",
         {"-", "User: -", "Reason: -", "Approved: Marco", "Branch: main", "Terminal: T1"},
         "#0"},
        {{{"document_type", "delivery_slip"}, {"reference_number", "D-9"}},
         "delivery_slip - D-9",
         {"-", "User: -", "Reason: -"},
         "#0"},
        {{}, "Document", {"-", "User: -", "Reason: -"}, "#0"},
    };
    for (const auto& c : cases) {
        const rr::HistoryCard card = rr::historyCard(c.row);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.details, c.details) << c.title;
        EXPECT_EQ(card.chip, c.chip) << c.title;
    }
    ASSERT_EQ(rr::documentFilters().size(), 7);
    // The first filter has an empty key, the value that selects all documents.
    EXPECT_EQ(rr::documentFilters().first(), qMakePair(QString("All Documents"), QString()));
}

TEST(ReprintHistoryViewModelTest, LoadsThroughTheFilterAndTheSearch) {
    test::ReprintFixture f;
    ReprintHistoryViewModel vm(*f.service);
    EXPECT_TRUE(vm.isLoading());
    vm.load();
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(vm.model()->rowCount(), 0);
    f.service->recordReprint(f.request("receipt", "INV-1"));
    f.service->recordReprint(f.request("z_reading", "ZR-2026-000001"));
    // Recording through the service does not refresh the list; it takes another load().
    vm.load();
    EXPECT_EQ(vm.model()->rowCount(), 2);
    // Changing the document filter reloads by itself, with no load() call.
    vm.setDocumentFilter("z_reading");
    ASSERT_EQ(vm.model()->rowCount(), 1);
    EXPECT_EQ(vm.model()->card(0).title, "Z-Reading - ZR-2026-000001");
    vm.setSearchText("inv");
    // The search text stays in force when the filter is cleared, so one of the two rows is left.
    // It ignores case: inv finds INV-1.
    vm.setDocumentFilter("");
    EXPECT_EQ(vm.model()->rowCount(), 1);
    EXPECT_EQ(vm.model()->index(0).data(ReprintHistoryListModel::TitleRole).toString(), "Receipt - INV-1");
}

}  // namespace
