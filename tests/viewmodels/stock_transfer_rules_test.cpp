/*
 * Checks the rules behind two stock screens without opening either. For transfers these are when
 * sending is refused, which typed quantities count, how tiles read, and which branches are chosen
 * after a load. For the branch stock editor, maps become drafts with text fields, and apply turns
 * the selected drafts back into maps or returns a message. The tables hold input and expected
 * result side by side, so a new edge case is one more row.
 */
#include <gtest/gtest.h>

#include "viewmodels/branch_stock_editor_rules.h"
#include "viewmodels/stock_transfer_rules.h"

using namespace qpos;

TEST(StockTransferRules, SendingNeedsTwoDifferentBranchesAndALine) {
    const struct {
        const char* from;
        const char* to;
        int lines;
        bool refused;
    } cases[] = {{"A", "B", 1, false}, {"A", "", 1, true},  {"", "B", 1, true},
                 {"A", "A", 2, true},  {"A", "B", 0, true}, {"", "", 0, true}};
    // One message covers each refusal: a missing branch on either side, the same branch twice, or
    // no lines.
    for (const auto& c : cases) {
        const auto refusal = stock_transfer_rules::sendRefusal(c.from, c.to, c.lines);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.from << "/" << c.to << "/" << c.lines;
        if (refusal) EXPECT_EQ(*refusal, "Select different branches and at least one product.");
    }
}

TEST(StockTransferRules, OnlyAPositiveNumberAddsALine) {
    const struct {
        const char* text;
        std::optional<double> quantity;
    } cases[] = {
        {"1", 1.0},         {" 2.5 ", 2.5},          {"0", std::nullopt}, {"-3", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"1e400", std::nullopt}, {"0.001", 0.001}};
    // Blanks around the number are ignored. Zero and negatives add nothing, and neither does
    // 1e400, which is too large for a double; a small amount such as 0.001 is accepted.
    for (const auto& c : cases) EXPECT_EQ(stock_transfer_rules::lineQuantity(c.text), c.quantity) << c.text;
}

TEST(StockTransferRules, TilesChipsAndOpenStatuses) {
    for (const char* open : {"pending", "in_transit", "partial"}) EXPECT_TRUE(stock_transfer_rules::isOpen(open));
    // The match is exact and case-sensitive, so an unknown, empty or upper-case status counts as
    // closed.
    for (const char* closed : {"received", "cancelled", "", "IN_TRANSIT"})
        EXPECT_FALSE(stock_transfer_rules::isOpen(closed)) << closed;
    // Whole quantities lose their decimals: 2 is shown as 2, while 1.25 keeps both digits.
    EXPECT_EQ(stock_transfer_rules::chipText("Soap", 2), "Soap x 2");
    EXPECT_EQ(stock_transfer_rules::chipText("Rice", 1.25), "Rice x 1.25");
    const QVariantMap t{{"from_branch_name", "Main"},
                        {"to_branch_name", "North"},
                        {"status", "in_transit"},
                        {"items", QVariantList{QVariantMap{}, QVariantMap{}}}};
    // The item count is the length of the list, so even empty item maps are counted.
    EXPECT_EQ(stock_transfer_rules::subtitle(t), "Main to North - 2 item(s) - in_transit");
}

TEST(StockTransferRules, BranchChoicesAfterALoad) {
    const QList<QVariantMap> one{{{"id", "A"}}};
    const QList<QVariantMap> two{{{"id", "A"}}, {{"id", "B"}}};
    using S = stock_transfer_rules::Selection;
    const struct {
        S current;
        QList<QVariantMap> branches;
        S expected;
    } cases[] = {
        {{}, {}, {}},
        {{}, one, {"A", ""}},  // "To Branch" starts empty with one branch
        {{}, two, {"A", "B"}},
        {{"B", "A"}, two, {"B", "A"}},
        {{"GONE", ""}, two, {"GONE", "B"}},  // a choice made stays
    };
    for (const auto& c : cases) {
        // Only an empty side is filled: From takes the first branch, To the second. With GONE kept
        // as From, To therefore becomes B and not A.
        const S got = stock_transfer_rules::defaultSelection(c.current, c.branches);
        EXPECT_EQ(got.fromBranchId, c.expected.fromBranchId);
        EXPECT_EQ(got.toBranchId, c.expected.toBranchId);
    }
}

TEST(BranchStockEditorRules, DraftsFromAssignmentMaps) {
    const struct {
        QVariantMap map;
        QString title;
        bool selected;
        QString quantity;
        QString low;
    } cases[] = {
        {{{"branch_id", "A"}, {"branch_name", "Main"}, {"branch_code", "M"}, {"quantity", 5}, {"low_stock_level", 2.5}},
         "Main (M)",
         true,
         "5.0",
         "2.5"},
        {{{"branch_id", "B"}, {"is_active", 0}, {"quantity", "12"}}, "Branch", false, "12.0", "0.0"},
        {{{"branch_name", "North"}, {"is_active", true}, {"quantity", "x"}}, "North", true, "0.0", "0.0"},
        {{{"is_active", "1"}}, "Branch", true, "0.0", "0.0"},
        {{{"is_active", false}}, "Branch", false, "0.0", "0.0"},
    };
    for (const auto& c : cases) {
        // Quantities become text with a decimal, so 5 and "12" read 5.0 and 12.0, and a missing or
        // unreadable one reads 0.0. A missing is_active means selected, a missing name reads
        // Branch, and the code is added in brackets only when there is one.
        const auto d = branch_stock_editor::draftFrom(c.map);
        EXPECT_EQ(branch_stock_editor::branchTitle(d), c.title);
        EXPECT_EQ(d.selected, c.selected) << c.title.toStdString();
        EXPECT_EQ(d.quantityText, c.quantity);
        EXPECT_EQ(d.lowStockText, c.low);
    }
}

TEST(BranchStockEditorRules, NoDialogForNoneOrOneBranch) {
    // No branches gives an empty list, which is an answer. The empty optional is kept for two or
    // more branches, where the dialog has to ask.
    EXPECT_EQ(branch_stock_editor::answerWithoutDialog({}), QList<QVariantMap>{});
    const auto one = branch_stock_editor::answerWithoutDialog({{{"branch_id", "A"}, {"is_active", 0}, {"x", 1}}});
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1);
    // The single branch comes back switched on although it was stored as 0, and its unrelated keys
    // survive.
    EXPECT_EQ(one->first()["is_active"].toInt(), 1);
    EXPECT_EQ(one->first()["x"].toInt(), 1);
    EXPECT_FALSE(branch_stock_editor::answerWithoutDialog({{{"branch_id", "A"}}, {{"branch_id", "B"}}}).has_value());
}

TEST(BranchStockEditorRules, ApplyReturnsTheSelectedRowsOrSaysWhatIsWrong) {
    using D = branch_stock_editor::Draft;
    // The fields are id, name, code, selected, stock text and low alert text. The blanks around
    // 4.5 check that the text is trimmed before it is read.
    const D a{"A", "Main", "M", true, " 4.5 ", "1"};
    const D b{"B", "North", "", false, "oops", "x"};  // unselected: never read
    // apply returns either the rows or a message. std::get throws when the other one is held, so a
    // wrong outcome fails the test here.
    auto rows = std::get<QList<QVariantMap>>(branch_stock_editor::apply({a, b}, "kg"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["branch_id"], "A");
    EXPECT_DOUBLE_EQ(rows[0]["quantity"].toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(rows[0]["low_stock_level"].toDouble(), 1);

    const struct {
        D draft;
        QString message;
    } refusals[] = {
        {{"A", "Main", "M", false, "1", "1"}, "Select at least one branch."},
        {{"A", "Main", "M", true, "abc", "1"}, "Enter the stock (kg) of Main (M) as a number."},
        {{"A", "Main", "", true, "", "1"}, "Enter the stock (kg) of Main as a number."},
        {{"A", "Main", "", true, "3", "1,5"}, "Enter the low alert (kg) of Main as a number."},
    };
    // Each draft is applied alone, so the unselected one leaves nothing to save. An empty field is
    // refused and not read as zero, and "1,5" fails because a comma is not accepted as the decimal
    // sign.
    for (const auto& r : refusals) EXPECT_EQ(std::get<QString>(branch_stock_editor::apply({r.draft}, "kg")), r.message);
    EXPECT_TRUE(branch_stock_editor::allSelected({a}));
    EXPECT_FALSE(branch_stock_editor::allSelected({a, b}));
}
